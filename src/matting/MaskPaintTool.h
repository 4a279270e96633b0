// CMaskPaintTool: the base of the brush tools of the matting page (paint,
// re-matte, desaturate, feather). It owns the brush with its option-panel
// button and dialog, keeps the brush settings per tool ("PaintSettings",
// values "PaintSize_<name>", "PaintOpacity_<name>", "PaintSoft_<name>"),
// draws the brush cursor, and turns a stroke into a coverage plane: a press
// copies the result (the stroke-start copy) and stamps one dab; every
// pointer move stamps the brush along the segment, keeping the highest
// coverage per pixel (so a stroke never builds up), and the tool recomputes
// the result pixels the segment reached from the stroke-start copy (Apply).
// The release records the stroke's rectangle as one mask history entry.
//
// Threads: UI thread, except Draw (render thread), which reads the cursor
// under its lock and the pointer and stroke flags (atomics).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/PixelBuffers.h"
#include "editor/PaintBrush.h"
#include "editor/ToolBrush.h"
#include "matting/MaskHistory.h"
#include "matting/MaskTool.h"
#include "matting/MaskWorkData.h"
#include "ui/PanelSprite.h"

constexpr int32_t kMaskBrushButton = 30001;
constexpr int32_t kMaskOptionPanelBase = 30000;
// Cursor resources of the brush tools.
constexpr int32_t kMaskCursorPaintIn = 194;
constexpr int32_t kMaskCursorPaintOut = 195;
constexpr int32_t kMaskCursorPick = 196;

class CMaskPaintTool : public CMaskTool {
public:
    // toolName keys the settings.
    explicit CMaskPaintTool(const char16_t* toolName);
    ~CMaskPaintTool() override;

    void Draw(ImageBGRA8& overlay, uint32_t tick) override;
    int32_t OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t buttons, int32_t px, int32_t py, int32_t x, int32_t y) override;
    int32_t Activate() override;
    void OnPanelMessage(const SpriteMessage& message) override;
    int32_t CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption) override;
    void Deactivate() override;
    void OnMouseLeave() override;

    // Recomputes the result pixels inside rect (image pixels, clipped) from
    // the stroke-start copy and the stroke plane.
    virtual void Apply(const MaskRect& rect) = 0;
    virtual void OnStrokeEnd() {}
    virtual void UpdateCursor();
    // A tool whose Apply mixes into the result it wrote before is applied
    // over the whole stroke rectangle after every segment; the others only
    // over what the segment reached (the same result, far less work).
    virtual bool MixesWithCurrent() const { return false; }

    // Starts a stroke: 1 when painting. A stroke whose start copy cannot be
    // made does not start.
    int32_t BeginStroke();
    // Extends the stroke from image point a to b and applies it.
    void StrokeTo(MaskPoint a, MaskPoint b);
    void EndStroke();
    void OpenBrushDialog();
    // The brush dialog's size limit for the result image.
    int32_t BrushSizeLimit() const;
    // max(min(w, h) / 8, max(w, h) / 20).
    static int32_t BrushSizeLimitFor(int32_t w, int32_t h) { return ::BrushSizeLimitFor(w, h); }
    void BuildBrushCursor();
    bool Stroking() const { return m_stroking.load() != 0; }
    bool CursorSet() const { return m_cursorX.load() >= 0; }
    bool OverImage(int32_t x, int32_t y, MaskPoint& p) const;
    int32_t ImageWidth() const;
    int32_t ImageHeight() const;

    // Calls f(result pixel, stroke-start pixel, plane value, x, y) for every
    // pixel inside rect whose plane value is above 0.
    template <class F>
    void ForEachStrokePixel(const MaskRect& rect, F&& f);

    char16_t m_toolName[32]{};
    CPanelSprite m_panel;
    PaintBrush m_brush;
    CBrushCursor m_cursor;
    std::atomic<int32_t> m_cursorX{-1};
    std::atomic<int32_t> m_cursorY{-1};
    std::atomic<int32_t> m_stroking{0};
    ScopedImage<Gray8> m_plane;
    ScopedImage<ImageBGRA16> m_strokeStart;
    MaskRect m_strokeRect{0, 0, 0, 0};
    // The brush dialog (brush, size limit); tests answer it.
    std::function<int32_t(PaintBrush&, int32_t)> m_brushDialog;
};

template <class F>
void CMaskPaintTool::ForEachStrokePixel(const MaskRect& rect, F&& f)
{
    if (m_work == nullptr) return;
    ImageBGRA16& result = m_work->m_result;
    const Gray8& plane = *m_plane;
    const ImageBGRA16& start = *m_strokeStart;
    if (!plane.HasPixels() || !start.HasPixels() || start.width != result.width || start.height != result.height ||
        plane.width != result.width || plane.height != result.height) {
        return;
    }
    const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, result.width), bottom = std::min(rect.bottom, result.height);
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* values = plane.Row(y);
        Pixel16* row = result.Row(y);
        const Pixel16* startRow = start.Row(y);
        for (int32_t x = left; x < right; ++x) {
            const uint8_t v = values[x];
            if (v != 0) f(row[x], startRow[x], v, x, y);
        }
    }
}
