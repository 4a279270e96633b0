// CFreeCropTool: crops a photo by a free quadrilateral. The user drags a
// rectangle, moves each of its four corners on its own onto the corners of a
// shape seen in perspective, and applies it (the OK button at the frame's
// centre, a double click, or Yes when the tool is left); the quadrilateral is
// resampled into an upright picture that becomes the whole document. Only for
// documents of one layer; the selection and the mask channels go, which the
// tool says before it starts. The option panel's button shows a
// demonstration picture.
//
// Pointer positions arrive in picture-area coordinates and become document
// pixels through ToolViewToImage.
//
// Threads: UI thread, except Draw (render thread), which reads the corners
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

// Hot regions of the free crop frame.
enum FreeCropHandle : int32_t {
    kFreeCropNone = -1,
    kFreeCropTopLeft = 0,
    kFreeCropTopRight = 1,
    kFreeCropBottomLeft = 2,
    kFreeCropBottomRight = 3,
    kFreeCropOkButton = 9,
    kFreeCropNewFrame = 10,
};

constexpr int32_t kFreeCropDemoButton = 30001;
// Corners keep this far from the corners across from them.
constexpr int32_t kFreeCropMinGap = 10;

class CFreeCropTool : public CTool {
public:
    CFreeCropTool() = default;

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

    // Applies the frame: 1 done, 0 failed (the document as it was).
    int32_t Apply();
    // The region under a picture-area point; sets the cursor.
    int32_t HitTest(int32_t x, int32_t y);
    void DragCorner(CropPoint p);
    // An upright frame from the rectangle (in order); ignored when it has
    // no width or no height.
    void SetRectFrame(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Keeps the left corners left of the right ones and the top corners above
    // the bottom ones by kFreeCropMinGap, and every corner off the first row
    // and column and inside the document.
    void ConstrainCorners();
    void RemoveFrame();

    CBVDoc* Document() const;
    HistoryStore* History() const;

    // Test and platform seams: the message box (ShowMessageBox by default)
    // and the demonstration (ShowPictureDemo by default).
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> messageBox;
    std::function<int32_t(const char16_t* path, const char16_t* caption)> showDemo;

    CPanelSprite m_panel;
    ImageList m_images;  // ok.png frames
    int32_t m_hotRegion = kFreeCropNone;
    int32_t m_pressed = 0;
    int32_t m_okRect[4]{};  // picture-area coordinates as last drawn
    int32_t m_framePresent = 0;
    int32_t m_newRect[4]{-1, -1, -1, -1};
    CropPoint m_pressPoint{};
    CropPoint m_corners[4]{};
    mutable std::mutex m_shapeLock;  // corners, frame flag and OK rectangle against Draw

private:
    int32_t Ask(const char16_t* key, int32_t icon, int32_t buttons);
    void MarkOverlay();
    void SetCursorKind(int32_t kind);
    void ReleaseCapture();
    // Applies, forgets the frame and leaves the tool.
    void ApplyAndLeave();
};
