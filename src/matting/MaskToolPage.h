// CMaskToolPage: the tool panel at the top of a matting page's right column:
// five display-mode buttons (the first shows the source image while it is
// held), the general mask tools and undo and redo of the mask history. A
// double click on the colour mode's button chooses the backdrop colour of
// that mode, kept in the settings.
#pragma once

#include <cstdint>

#include "core/ImageList.h"
#include "matting/MaskDesatTool.h"
#include "matting/MaskFeatherTool.h"
#include "matting/MaskFreePaint.h"
#include "matting/MaskReMatte.h"
#include "matting/ModifySelectTool.h"
#include "ui/PanelSprite.h"
#include "ui/STabPage.h"

class CMaskPage;

enum MaskToolId : int32_t {
    kMaskItemOriginal = 3000,  // 3000 + display mode up to 3004
    kMaskItemColour = 3004,
    kMaskItemPolygon = 3020,
    kMaskItemPaint = 3021,
    kMaskItemMatting = 3022,
    kMaskItemDesat = 3023,
    kMaskItemFeather = 3024,
    kMaskItemUndo = 3101,
    kMaskItemRedo = 3102,
};

constexpr int32_t kMaskToolPanelId = 1;
constexpr int32_t kMaskToolFrameWidth = 24;

class CMaskToolPage : public CSTabPage {
public:
    CMaskToolPage();
    ~CMaskToolPage() override;

    int32_t OnCreate() override;
    int32_t Draw(uint32_t) override { return 0; }
    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    void UpdateButtons();
    // The general tool of a panel item (3020 to 3024), or null.
    CMaskTool* ToolOfItem(int32_t id);
    // The colour the view's mode 4 shows, from the colour chooser.
    void ChooseBackground();

    CPanelSprite m_panel;
    ImageList m_icons;
    ImageBGRA8 m_colourIcon{};
    CModifySelectTool m_polygonTool;
    CMaskFreePaint m_paintTool;
    CMaskReMatte m_matteTool;
    CMaskDesatTool m_desatTool;
    CMaskFeatherTool m_featherTool;
    int32_t m_savedMode = 1;
    CMaskPage* m_page = nullptr;
};
