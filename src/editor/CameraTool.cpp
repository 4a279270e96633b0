/*
 * Paints by copying layer pixels that lie at a fixed distance from the brush. The atomics hold
 * three stages: no source, a source picked, and an offset fixed. OnButtonDown steps through them,
 * while Activate and button 0 return to the first. Presses reach the stroke handling of CPaintTool
 * only from the third stage on, and ApplyStroke then does the copying. Draw shows the stage, with
 * a circle and a line from the source or with a circle at the point being read.
 */
#include "editor/CameraTool.h"

#include <cstring>

#include "editor/EditView.h"
#include "ui/DrawPrimitives.h"
#include "ui/UIResources.h"

namespace {

constexpr uint32_t kMarkerColour = 0xE6E6E6;

}  // namespace

CCameraTool::CCameraTool() : CPaintTool(u"CameraTool") {}

int32_t CCameraTool::Activate()
{
    const int32_t ok = CPaintTool::Activate();
    if (ok) {
        m_offsetX = 0;
        m_offsetY = 0;
        m_sourceX = -1;
        m_sourceY = -1;
    }
    return ok;
}

void CCameraTool::Redraw()
{
    if (m_view == nullptr) return;
    m_view->m_overlay.MarkDirty();
    m_view->MarkDirty();
}

int32_t CCameraTool::OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags)
{
    if (button == 0) {
        m_offsetX = 0;
        m_offsetY = 0;
        m_sourceX = -1;
        m_sourceY = -1;
        Redraw();
        return 1;
    }
    // Buttons other than 0 and 1 are reported as handled but do nothing.
    if (button != 1) return 1;
    if (!HasOffset()) {
        const SpritePoint p = ToolViewToImage(*this, x, y);
        // The first press only stores the source and does not reach the base class, so it starts
        // no stroke. The pointer is stored too, so the guide line starts with no length.
        if (m_sourceX.load() == -1) {
            m_sourceX = p.x;
            m_sourceY = p.y;
            m_pointerViewX = x;
            m_pointerViewY = y;
            Redraw();
            return 1;
        }
        // Source (300, 200) and a press at (420, 260) give the offset (-120, -60). A press exactly
        // on the source gives (0, 0), which HasOffset treats as none, so the next press sets it
        // again.
        m_offsetX = m_sourceX.load() - p.x;
        m_offsetY = m_sourceY.load() - p.y;
    }
    return CPaintTool::OnButtonDown(button, x, y, flags);
}

int32_t CCameraTool::OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y)
{
    m_pointerViewX = x;
    m_pointerViewY = y;
    return CPaintTool::OnMouseMove(leftHeld, lastX, lastY, x, y);
}

void CCameraTool::Draw(ImageBGRA8& canvas, uint32_t tick)
{
    if (!canvas.HasPixels()) return;
    if (HasOffset()) {
        CPaintTool::Draw(canvas, tick);
        // The offset is in image pixels, so the pointer is converted to the image, shifted and
        // converted back; the circle then stays right at any zoom.
        const SpritePoint d = ToolViewToImage(*this, m_pointerViewX.load(), m_pointerViewY.load());
        const SpritePoint m = ToolImageToView(*this, d.x + m_offsetX.load(), d.y + m_offsetY.load());
        DrawKit& kit = GetUIResources().kit;
        std::lock_guard guard(kit.lock);
        DrawEllipse(kit, canvas, kMarkerColour, m.x - 8, m.y - 8, m.x + 9, m.y + 9);
        return;
    }
    // The base Draw is not called in this stage, so the canvas has to be cleared here.
    std::memset(canvas.data, 0, static_cast<size_t>(canvas.byteSize));
    if (m_sourceX.load() == -1) return;
    const SpritePoint s = ToolImageToView(*this, m_sourceX.load(), m_sourceY.load());
    DrawKit& kit = GetUIResources().kit;
    // The pen position belongs to the shared kit, so the lock covers both setting it and drawing
    // the line from it.
    std::lock_guard guard(kit.lock);
    DrawEllipse(kit, canvas, kMarkerColour, s.x - 8, s.y - 8, s.x + 9, s.y + 9);
    kit.penX = s.x;
    kit.penY = s.y;
    DrawLineTo(kit, canvas, kMarkerColour, 10, false, 255, m_pointerViewX.load(), m_pointerViewY.load());
}

void CCameraTool::ApplyStroke(const LayerRect& frame)
{
    // Reading from the layer as it was at the start of the stroke keeps freshly painted pixels
    // from being copied again when source and destination overlap.
    const ImageBGRA16& start = *m_strokeStart;
    const int32_t ox = m_offsetX.load(), oy = m_offsetY.load();
    ForEachStrokePixel(frame, [&start, ox, oy](Pixel16& out, const Pixel16& here, uint8_t v, int32_t lx, int32_t ly) {
        const int32_t sx = lx + ox, sy = ly + oy;
        if (sx < 0 || sy < 0 || sx >= start.width || sy >= start.height) {
            // Nothing to clone from: the pixel keeps its value from before the stroke.
            out.r = here.r;
            out.g = here.g;
            out.b = here.b;
            return;
        }
        const Pixel16& src = start.Row(sy)[sx];
        // Coverage 128 with a half-transparent source (alpha 32768) gives d = 64 and rest = 191,
        // so a source value of 40000 over 10000 becomes 17529. The two weights add up to 255, so
        // the sum fits in 32 bits.
        const uint32_t d = uint32_t{v} * src.a / 65535;
        const uint32_t rest = 255 - d;
        out.r = static_cast<uint16_t>((src.r * d + here.r * rest) / 255);
        out.g = static_cast<uint16_t>((src.g * d + here.g * rest) / 255);
        out.b = static_cast<uint16_t>((src.b * d + here.b * rest) / 255);
    });
    MarkModified();
}

void CCameraTool::EndStroke()
{
    RecordStrokeStep(u"hisCamera", false);
}

void CCameraTool::RecordLayerStep()
{
    RecordWholeLayerStep(u"hisCamera");
}
