// CSPicView: one picture (8-bit image or 16-bit document plane) under a 35 px
// header holding the zoom toolbar, the caption and a zoom label that opens a
// menu of fixed factors. Zoom 10% to 2000%, pan by dragging, arrow keys or an
// overview box drawn while less than half the picture is visible.
//
// Message 98 to the parent: p1 0 zoom or position changed (zoom >= 0.1);
// p1 1 a click without movement (report clicks on), p2 = x + (y << 16);
// p1 10 a pan finished.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/IconToolbar.h"
#include "ui/MessageSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kPicViewHeader = 35;
constexpr int32_t kPicViewNavigatorBox = 150;
constexpr int32_t kPicViewClickSlop = 4;

class CSPicView : public CMessageSprite {
public:
    CSPicView();
    ~CSPicView() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void GetFocusRect(SpriteRect& rect) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t CanFocus() override { return 1; }
    int32_t WantsFocusFrame() override { return 0; }
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    void SetImage(const ImageBGRA8* image, const char16_t* caption);
    void SetPlaneImage(const ImageBGRA16* plane, const char16_t* caption);
    void SetZoom(double factor);
    void FitImage();
    void CopyViewState(const CSPicView& other);
    void SetOrigin(int32_t x, int32_t y);
    SpritePoint ScreenToImage(int32_t x, int32_t y) const;
    // One zoom step in or out, centred on picture point (px, py).
    void StepZoom(bool in, int32_t px, int32_t py);
    SpritePoint CentrePoint() const;
    bool HasPicture() const { return m_image != nullptr || m_plane != nullptr; }
    int32_t ViewWidth() const { return m_view.right - m_view.left; }
    int32_t ViewHeight() const { return m_view.bottom - m_view.top; }

    const ImageBGRA8* m_image = nullptr;
    char16_t m_caption[64]{};
    const ImageBGRA16* m_plane = nullptr;
    SpriteRect m_view{4, kPicViewHeader, 0, 0};
    SpriteRect m_shown{};
    SpriteRect m_visible{};
    SpriteRect m_navigator{};
    SpriteRect m_zoomLabel{};
    int32_t m_pictureWidth = 0, m_pictureHeight = 0;
    double m_zoom = 1.0;
    int32_t m_redrawPicture = 1;
    int32_t m_zoomLocked = 0;
    CSMenu m_zoomMenu;
    ImageBGRA8 m_labelImage{};
    ImageBGRA8 m_captionImage{};
    SpritePoint m_press{};
    int32_t m_cursor = -1;
    int32_t m_reportClicks = 0;
    CSToolBar m_toolbar;
    int32_t m_dragging = 0;
    SpritePoint m_dragAnchor{};
    int32_t m_rebuildLabel = 1;

protected:
    void Notify(int32_t kind, intptr_t p2 = 0);
    void DrawPicture();
    void DrawNavigator();
    void OpenZoomMenu();

private:
    // Takes the 8-bit image or the 16-bit plane (the other is null) and starts
    // over at best fit with a new caption.
    void ShowPicture(const ImageBGRA8* image, const ImageBGRA16* plane, int32_t width, int32_t height,
                     const char16_t* caption);
    // The whole picture at the overview box size, kept until the picture changes.
    ImageBGRA8 m_overview{};
    const void* m_overviewOf = nullptr;
    int32_t m_sizeSeen = 0;
};
