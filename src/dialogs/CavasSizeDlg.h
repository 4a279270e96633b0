// CCavasSizeDlg: enlarges the canvas of the current document. The new width
// and height (never below the current ones, at most 32768), the anchor cell
// of a 3 x 3 grid where the old picture stays, and the colour of the added
// area. OK resizes the document at once (ResizeDocumentCanvas) and records
// the whole-document step "hisCavasSize", which schemes do not replay. A
// plain dialog: nothing runs on the algorithm thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/DialogSprite.h"
#include "ui/PanelSprite.h"

class CBVDoc;

constexpr int32_t kCavasSizeLayout = 143;
constexpr int32_t kCavasWidthEdit = 1001;
constexpr int32_t kCavasHeightEdit = 1002;
constexpr int32_t kCavasFillLabel = 1063;
constexpr int32_t kCavasSeparator = 1057;
constexpr int32_t kCavasAnchorPanelId = 9999;
constexpr int32_t kCavasColourPanelId = 9998;
constexpr int32_t kCavasColourButton = 100;

// Where the old picture stays: the id of its grid cell.
enum CanvasAnchor : int32_t {
    kAnchorCentre = 0,
    kAnchorTopLeft = 1,
    kAnchorTopCentre = 2,
    kAnchorTopRight = 3,
    kAnchorMiddleLeft = 4,
    kAnchorBottomLeft = 5,
    kAnchorMiddleRight = 6,
    kAnchorBottomRight = 7,
    kAnchorBottomCentre = 8,
};

// The offset of a w x h picture in a W x H canvas for an anchor; a centred
// side takes (W - w) >> 1, an arithmetic shift (rounding down).
void CanvasAnchorOffset(int32_t anchor, int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight,
                        int32_t& x, int32_t& y);

class CCavasSizeDlg : public CDialogSprite {
public:
    CCavasSizeDlg();
    ~CCavasSizeDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnOK() override;

    // Every cell the mark; the anchor's cell checked; its four neighbours
    // the arrow pointing away from it.
    void UpdateAnchorIcons();
    void UpdateColourSwatch();
    void SetAnchor(int32_t anchor);
    void PickColour();

    CPanelSprite m_anchorPanel;
    CPanelSprite m_colourPanel;
    ImageList m_arrows;  // left, up, right, down
    ImageBGRA8 m_cellMark{};
    ImageBGRA8 m_swatch{};
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_anchor = kAnchorCentre;
    Pixel16 m_fill{0, 0, 0, 65535};  // B, G, R, A
    CBVDoc* m_document = nullptr;    // set by the opener

    // The picker (RunColorPicker) and the boxes (ShowMessageBox); tests put their own.
    std::function<Pixel16(const Pixel16&)> m_pickColour;
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> m_messageBox;
};

// The command's launcher: the dialog on the current edit document; its
// result, 0 when there is no document or the dialog could not open.
int32_t RunCavasSizeDialog();
