// CMaskView: the left part of a matting page. Shows the page's result (or
// the untouched source) zoomed and scrolled in one of five display modes,
// draws the in/out marks' outlines as marching ants, carries a 40-pixel
// toolbar with the zoom buttons and the zoom percentage, and hosts the
// active mask tool: its overlay, its option panel and every mouse and
// modifier-key event over the image.
//
// Coordinates: view coordinates are the sprite's own; the image area is
// (0, 40) to (width, height); area coordinates are view coordinates less
// the area's top-left; image coordinates are pixels of the result image.
//
// Threads: Draw and AnimateAnts run on the render thread under the view's
// sprite lock; everything else on the UI thread. Compose builds the picture
// aside and swaps it in under the sprite lock, so the render thread never
// sees a half-built one. The work data's dirty flag is the redraw request:
// Draw clears it and posts 10003, which recomposes on the UI thread.
#pragma once

#include <array>
#include <cstdint>

#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"
#include "ui/SOverlay.h"
#include "ui/SScrollBar.h"
#include "matting/MaskTool.h"

class CMaskPage;
class CMaskTool;
class MaskHistory;
class MaskWorkData;

enum MaskViewMode : int32_t {
    kMaskViewOriginal = 0,  // the source image
    kMaskViewNormal = 1,    // the result over a grey checker
    kMaskViewBlackWhite = 2,// the result over a black and white checker
    kMaskViewMask = 3,      // the alpha as a grey picture
    kMaskViewColour = 4,    // the result over the background colour
};

constexpr int32_t kMaskViewToolbarId = 1;
constexpr int32_t kMaskViewVScrollId = 2;
constexpr int32_t kMaskViewHScrollId = 3;
constexpr int32_t kMaskViewMenuId = 4;
constexpr int32_t kMaskViewOverlayId = 103;
constexpr int32_t kMaskViewToolbarHeight = 40;
constexpr int32_t kMaskViewZoomItem = 31;
// Posted by the view to itself: recompose on the UI thread.
constexpr int32_t kSmMaskRecompose = 10003;

inline constexpr std::array<double, 16> kMaskZoomSteps = {
    0.1, 0.25, 0.333333333, 0.5, 0.66666666666, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20};

class CMaskView : public CMessageSprite {
public:
    CMaskView();
    ~CMaskView() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnKeyUp(uint32_t key, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t CanFocus() override { return 1; }
    int32_t WantsFocusFrame() override { return 0; }

    // What the page binds before it creates the view.
    void Bind(CMaskPage* page, MaskWorkData* work, MaskHistory* history);
    void SetImageSize(int32_t width, int32_t height);

    void SetScrollOrigin(int32_t x, int32_t y);
    void Compose();
    void DrawMarkOutlines();
    void AnimateAnts();
    void ZoomStep(bool zoomIn, int32_t x, int32_t y);
    void SetZoomKeepCentre(double zoom);
    void BestFit();
    int32_t ShowZoomMenu();
    void OnToolbarClick(int32_t item);
    void AutoScroll(int32_t x, int32_t y);
    void UpdateScrollBars();
    int32_t SetTool(CMaskTool* tool);
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t Mode() const { return m_mode; }
    // The setting's colour of mode 4, read at creation (low 16 bits each).
    void ReadBackgroundColour();

    CMaskTool* Tool() const { return m_tool; }
    CMaskPage* Page() const { return m_page; }
    MaskWorkData* Work() const { return m_work; }
    double Zoom() const { return m_zoom; }
    const SpriteRect& ImageArea() const { return m_area; }
    const SpriteRect& DestRect() const { return m_dest; }
    const SpriteRect& SourceRect() const { return m_src; }
    const char16_t* ZoomText() const { return m_zoomText; }

    ImageBGRA8 m_composed{};  // m_lock
    Gray8 m_outline{};        // m_lock; 0 none, 255 inside mark, 128 outside mark
    CMessageSprite* m_shownPanel = nullptr;
    int32_t m_buttonState = 0;
    MaskPoint m_previous{};
    int32_t m_mode = kMaskViewNormal;
    uint32_t m_antSecond = 0;
    MaskWorkData* m_work = nullptr;
    MaskHistory* m_history = nullptr;
    CMaskPage* m_page = nullptr;
    CPanelSprite m_toolbar;
    CSScrollBar m_hScroll;
    CSScrollBar m_vScroll;
    CSOverlay m_overlay;
    ImageList m_toolbarImages;
    SpriteRect m_area{0, kMaskViewToolbarHeight, 0, 0};
    SpriteRect m_dest{};
    SpriteRect m_src{};
    int32_t m_imageWidth = 0;
    int32_t m_imageHeight = 0;
    double m_zoom = 1.0;
    int32_t m_panning = 0;
    MaskPoint m_panAnchor{};
    CSMenu m_zoomMenu;
    Pixel16 m_background{0, 0, 0, 0};
    CMaskTool* m_tool = nullptr;
    bool m_spaceHeld = false;
    // Shift and Ctrl as the latest mouse event over the view carried them.
    uint32_t m_eventModifiers = 0;
    char16_t m_zoomText[16]{};
    // Whether the in/out page shows its inside and outside marks.
    bool m_showInside = true;
    bool m_showOutside = true;

private:
    bool ToolTakes(int32_t x, int32_t y);
    bool ChildUnder(int32_t x, int32_t y) { return ChildFromPoint(x, y) != nullptr; }
    bool InDest(int32_t x, int32_t y) const;
    bool WholeImageShown() const;
    MaskPoint ImagePointAt(int32_t x, int32_t y) const;
    void SetZoomText();
    void ScrollBy(bool vertical, int32_t amount);
};

// The ant counter shared by every mask view (render thread only).
uint32_t& MaskAntCounter();
