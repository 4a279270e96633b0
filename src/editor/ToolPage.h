// CSToolPage: the "tools" panel of an edit page: a 5 x 3 grid of 30 x 30
// toggle buttons, one per editing tool (the button id is the ToolId), and a
// no-tool button (99999) below. A click makes the button's tool current in the
// page's view through SetActiveTool; the checked button always shows the
// current tool. Every 30 frames the buttons whose tools depend on the
// document's layers are enabled or disabled (free crop with exactly one
// layer, move and transform with an upper layer active). A button whose
// tool this build lacks stays disabled.
//
// The third row (crop, free crop, move, transform, text) exists only in an
// ordinary start (start mode 0), not in a host hand-off.
//
// Threads: UI thread, except Draw (render thread), which only counts frames
// and posts the refresh to the page itself.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/PixelBuffers.h"
#include "ui/PanelSprite.h"
#include "ui/STabPage.h"

class CSEditView;
class CTool;

constexpr int32_t kToolPagePanelId = 1;
constexpr int32_t kNoToolButton = 99999;
constexpr int32_t kToolButtonSize = 30;
constexpr int32_t kToolPageWidth = 150;
constexpr int32_t kToolPageHeight = 120;
// Frames between two refreshes of the enabled states.
constexpr uint32_t kToolPageRefreshFrames = 30;

class CSToolPage : public CSTabPage {
public:
    CSToolPage();
    ~CSToolPage() override;

    // Before Create: the view in which the palette's tools become current
    // (not owned) and the main window's start mode.
    void SetView(CSEditView* view) { m_view = view; }
    void SetStartMode(int32_t startMode) { m_startMode = startMode; }

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // The editor's one way to change the current tool (null: none). A busy
    // current tool refuses the switch (0, nothing changes). Otherwise the
    // current tool is deactivated, the new one made current and activated;
    // one that refuses activation leaves no tool current and is not
    // deactivated. Checks the tool's button, unchecks the others and enables
    // the no-tool button exactly while a tool is current. 1 when switched.
    int32_t SetActiveTool(CTool* tool);
    // Applies the enable rules to the buttons.
    void RefreshButtons();

    CPanelSprite m_buttons;
    ImageBGRA8 m_noToolIcon{};
    std::atomic<uint32_t> m_frameCounter{0};

private:
    int32_t AddToolButton(int32_t column, int32_t toolId, int32_t row);
    void EnableButton(int32_t id, bool enabled);

    CSEditView* m_view = nullptr;
    int32_t m_startMode = 0;
};
