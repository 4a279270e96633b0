// CSAlbumPreview: a photo of the album shown over the whole album page. It
// grows out of its thumbnail, is fitted to the page (never enlarged), zooms
// in fixed steps about the point under the mouse, pans by dragging, steps
// to the previous or next file of its list (wrapping at both ends) with a
// four-frame cross-fade, and closes on Esc, a right click or a click beside
// the picture.
//
// Threads: the file list, the zoom and the view are the UI thread's; the
// picture and the fade images are replaced under the sprite's lock, which
// Draw (render thread) holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

// Preview states (the animation word).
enum AlbumPreviewState : int32_t {
    kPreviewShowing = 0,
    kPreviewOpening = 1,
    kPreviewFading = 2,
    kPreviewFadeDone = 98,
    kPreviewPreparing = 99,
};

// What the mouse is over.
enum AlbumPreviewZone : int32_t {
    kZoneOutside = -1,
    kZonePrevious = 0,
    kZoneNext = 1,
    kZonePartShown = 10,
    kZoneAllShown = 11,
};

struct PreviewRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const PreviewRect&) const = default;
};

// Where a w x h picture is shown in the area: inset by one pixel, 1:1 and
// centred when it fits, else scaled to the full width or height and centred.
PreviewRect CalcPreviewFitRect(int32_t w, int32_t h, const PreviewRect& area);

class CSAlbumPreview : public CMessageSprite {
public:
    CSAlbumPreview();
    ~CSAlbumPreview() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t CanFocus() override { return 1; }

    void ClearFiles() { m_files.clear(); }
    void AddFile(std::u16string_view path);
    const std::vector<std::u16string>& Files() const { return m_files; }
    // Makes the first file equal to path (case-insensitive) current and loads
    // it; an unknown path keeps the index.
    void OpenPath(std::u16string_view path);
    // 1 when the current file was loaded. A file that cannot be read leaves
    // the picture shown before.
    int32_t LoadCurrent();
    PreviewRect CalcFitRect(const PreviewRect& area) const;
    // Shows the preview and grows the picture from one rectangle to another.
    void AnimateOpen(const PreviewRect& from, const PreviewRect& to, const PreviewRect& sprite);
    void FitToView();
    void SetViewOrigin(int32_t x, int32_t y);
    void ZoomStep(bool in, int32_t x, int32_t y);
    // The picture point under a sprite point; (0, 0) outside the picture.
    void ScreenToImage(int32_t x, int32_t y, int32_t& px, int32_t& py) const;
    // The next or previous file, wrapping; a file that fails keeps the
    // current photo. 1 when the photo changed.
    int32_t Step(bool next);
    void Close();

    int32_t CurrentIndex() const { return m_index; }
    std::u16string CurrentPath() const;
    double Zoom() const { return m_zoom; }
    const PreviewRect& SourceRect() const { return m_source; }
    const PreviewRect& PictureRect() const { return m_pictureRect; }
    int32_t State() const { return m_state; }
    int32_t PictureWidth() const { return m_pictureWidth; }
    int32_t PictureHeight() const { return m_pictureHeight; }

    // Whether the opening grows the picture over several frames (off in tests
    // and for the scripted runs, which then see the final frame at once).
    static void SetAnimationEnabled(bool on);

private:
    bool WholePictureShown() const;
    void RenderPicture(ImageBGRA8& target);
    void CrossFadeStep();
    void UpdateZone(int32_t x, int32_t y);

    std::vector<std::u16string> m_files;
    int32_t m_index = 0;
    ImageBGRA8 m_picture{};
    ImageBGRA8 m_fadeFrom{};
    ImageBGRA8 m_fadeTo{};
    int32_t m_fadeStep = 0;
    PreviewRect m_source{};
    PreviewRect m_opening{};
    int32_t m_openingFade = 0;
    int32_t m_pictureWidth = 0, m_pictureHeight = 0;
    double m_zoom = 1.0;
    PreviewRect m_view{};
    PreviewRect m_pictureRect{};
    bool m_panning = false;
    int32_t m_anchorX = 0, m_anchorY = 0;
    int32_t m_zone = kZoneOutside;
    std::atomic<int32_t> m_state{kPreviewShowing};
};
