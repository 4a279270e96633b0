// CCropTool: the crop tool. The user drags a frame over the picture, adjusts
// it by eight handles, moves it by its inside, turns it by dragging outside
// it (in a document of one layer), may lock its width/height ratio through
// the option panel's ratio button (CLockRatioDlg), and applies it by the OK
// button beside the frame, a double click, or Yes when the tool is left. An
// upright frame crops every layer to the rectangle; a turned frame resamples
// the turned rectangle of the one layer into an upright picture. Either way
// the crop is one history step of the whole document.
//
// The class is also the base of the transform tool, which keeps the frame,
// its handles, drawing and pointer handling and changes four flags: clamp to
// image, rotation anywhere, veil and grid (1, 0, 1, 1 here).
//
// Pointer positions arrive in picture-area coordinates and become document
// pixels through ToolViewToImage. A drag never lets the frame jump to a
// refused position: it takes the allowed position nearest to the pointer
// (SearchNearest), looking at the candidates ring by ring around the pointer
// so that the usual drag, whose pointer position is allowed, costs one try.
//
// Threads: UI thread, except Draw (render thread), which reads the frame
// under m_shapeLock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/ImageList.h"
#include "editor/CropGeometry.h"
#include "editor/Tool.h"
#include "ui/PanelSprite.h"

class CBVDoc;
struct HistoryStore;

// Hot regions of the frame.
enum CropHandle : int32_t {
    kCropNoRegion = -1,
    kCropTopLeft = 0,
    kCropTopRight = 1,
    kCropBottomLeft = 2,
    kCropBottomRight = 3,
    kCropTopEdge = 4,
    kCropRightEdge = 5,
    kCropBottomEdge = 6,
    kCropLeftEdge = 7,
    kCropInside = 8,
    kCropOkButton = 9,
    kCropOutside = 10,
    kCropNewFrame = 100,
};

constexpr int32_t kCropRatioButton = 30001;
constexpr int32_t kCropLockFrameWidth = 16;
constexpr int32_t kOkFrameWidth = 24;

class CCropTool : public CTool {
public:
    CCropTool();

    void Draw(ImageBGRA8& canvas, uint32_t tick) override;
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnDoubleClick(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    void Cancel() override;
    int32_t Activate() override;
    void Deactivate() override;
    int32_t Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip) override;
    void OnPanelMessage(const SpriteMessage* message) override;

    // Applies the frame to the document: 1 done, 0 failed (nothing changed).
    virtual int32_t Apply();
    // After every change of the frame during a drag, a release and a lost capture.
    virtual void OnFrameChanged() {}

    // Sets the frame from fixed point p1 and dragged point p2 (document
    // pixels) at the frame's angle, or, with useStored, from the stored
    // unrotated rectangle at `angle`. edge chooses which side the ratio lock
    // recomputes. 0 when a corner would leave the document (with clamping),
    // the frame unchanged.
    int32_t SetCropFrame(int32_t useStored, int32_t edge, CropPoint p1, CropPoint p2, double angle);
    // The region under a picture-area point (no button held); sets the cursor.
    int32_t HitTest(int32_t x, int32_t y);
    // One drag step of the hot region to document point p: 1 when the frame took it.
    int32_t DragHandle(CropPoint p);
    // The drag to document point c from `previous`: the allowed point nearest
    // to c (by |dx| + |dy|) of the rectangle spanned by the start point and
    // c, the first in row order among equals; the frame ends there.
    void SearchNearest(CropPoint previous, CropPoint c);
    // The same search as a plain walk of every point (kept for the tests).
    void SearchNearestByWalk(CropPoint previous, CropPoint c);
    // Sets the ratio kept by the lock and, when the lock is on, the frame again.
    void SetRatio(int32_t lock, int32_t width, int32_t height);

    // The document and history of the view that made the tool current.
    CBVDoc* Document() const;
    HistoryStore* History() const;
    void MarkOverlay();
    bool DocumentHasOneLayer() const;

    // Test and platform seams: the Yes/No question (ShowMessageBox by
    // default), the ratio dialog (lock, width, height in and out; 1 on OK;
    // CLockRatioDlg by default) and the Shift key (the window's key state).
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> messageBox;
    std::function<int32_t(int32_t&, int32_t&, int32_t&)> ratioDialog;
    std::function<bool()> shiftDown;

    CPanelSprite m_panel;
    ImageList m_images;  // lock.png frames (locked, unlocked), then ok.png frames
    int32_t m_okFrame = 2;
    int32_t m_clampToImage = 1;
    int32_t m_rotationAnywhere = 0;
    int32_t m_veil = 1;
    int32_t m_grid = 1;
    int32_t m_framePresent = 0;
    CropPoint m_corners[4]{};
    CropPoint m_midpoints[4]{};
    double m_freeCorners[4][2]{};
    CropPoint m_pressPoint{};
    CropPoint m_centre{};
    int32_t m_pressRect[4]{};
    CropPoint m_pressCorners[4]{};
    double m_angle = 0.0;
    double m_pressAngle = 0.0;
    double m_unrotated[4]{};  // left, top, right, bottom
    double m_ratio = 1.0;
    int32_t m_ratioWidth = 1;
    int32_t m_ratioHeight = 1;
    int32_t m_lock = 0;
    int32_t m_shiftHeld = 0;
    int32_t m_freeMode = 0;
    int32_t m_hotRegion = kCropNoRegion;
    int32_t m_pressed = 0;
    int32_t m_okRect[4]{};  // picture-area coordinates as last drawn
    int32_t m_lastSearchHandle = -1;
    CropPoint m_lastSearchPoint{};
    mutable std::mutex m_shapeLock;  // corners, flags and the OK rectangle against Draw

protected:
    // Free-mode handle drag of the transform tool; refused here.
    virtual int32_t DragFree(CropPoint) { return 0; }
    virtual void ResyncFree() {}
    void SetCursorKind(int32_t kind);
    int32_t DocWidth() const;
    int32_t DocHeight() const;
    bool ShiftIsDown() const;
    // The frame, handles and OK button in picture-area coordinates.
    void DrawFrame(ImageBGRA8& canvas, bool withVeil, bool withGrid, bool edgeHandles, int32_t okFrame);
    // Deselects the tool in its page (or the bare view).
    void DeselectSelf();
    int32_t Ask(const char16_t* key, int32_t icon, int32_t buttons);
};
