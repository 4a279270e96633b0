#include "matting/MaskPaintTool.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/Settings.h"
#include "editor/BrushDlg.h"
#include "matting/MaskView.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kBrushButtonSide = 35;
constexpr const char16_t* kSettingsSection = u"PaintSettings";

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

std::u16string SettingName(const char16_t* prefix, const char16_t* toolName)
{
    return std::u16string(prefix) + toolName;
}

bool Empty(const MaskRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

CMaskPaintTool::CMaskPaintTool(const char16_t* toolName)
{
    std::u16string_view name(toolName != nullptr ? toolName : u"");
    const size_t n = std::min(name.size(), std::size(m_toolName) - 1);
    std::copy_n(name.begin(), n, m_toolName);
    m_brush.size = 1;
    m_brush.softness = 50;
    m_brush.opacity = 100;
    m_brushDialog = [this](PaintBrush& brush, int32_t limit) {
        const SpritePoint corner = m_panel.ClientToWindow(SpritePoint{38, 38});
        return ShowBrushDialog(brush, limit, corner.x, corner.y);
    };
}

CMaskPaintTool::~CMaskPaintTool()
{
    DestroyBrush(m_brush);
}

int32_t CMaskPaintTool::ImageWidth() const
{
    return m_work != nullptr ? m_work->m_result.width : 0;
}

int32_t CMaskPaintTool::ImageHeight() const
{
    return m_work != nullptr ? m_work->m_result.height : 0;
}

int32_t CMaskPaintTool::CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption)
{
    CMaskTool::CreateOptionPanel(id, buttonImage, caption);
    CRenderWindow* window = m_view != nullptr ? m_view->m_window : nullptr;
    if (!m_panel.Create(window, m_view, kMaskOptionPanelBase + id, 0, 0, 200, 40, 5)) return 0;
    m_optionPanel = &m_panel;
    GetBrushMask(m_brush, kBrushButtonSide);
    return m_panel.AddItem(kMaskBrushButton, kPanelPushButton, Text(u"setbrush"), nullptr, m_brush.stamp.get(), 0, 2,
                           115, 38) != 0
               ? 1
               : 0;
}

int32_t CMaskPaintTool::Activate()
{
    m_stroking = 0;
    m_cursorX = -1;
    m_cursorY = -1;
    if (m_toolName[0] != 0) {
        // Stored values come from a file: kept inside what the dialog offers.
        const auto read = [this](const char16_t* prefix, uint32_t def, uint32_t low, uint32_t high) {
            const uint32_t v = ReadRegDword(SettingName(prefix, m_toolName), def, kSettingsSection, true);
            return static_cast<int32_t>(std::clamp(v, low, high));
        };
        m_brush.size = read(u"PaintSize_", 8, 1, kBrushMaxSize);
        m_brush.opacity = read(u"PaintOpacity_", 100, 1, 100);
        m_brush.softness = read(u"PaintSoft_", 50, 0, 100);
    }
    BuildBrushMask(m_brush);
    GetBrushMask(m_brush, kBrushButtonSide);
    m_panel.SetItemImage(kMaskBrushButton, m_brush.stamp.get());
    if (m_work == nullptr || !m_work->m_result.HasPixels()) return 0;
    Gray8& plane = *m_plane;
    if (plane.width != m_work->m_result.width || plane.height != m_work->m_result.height) {
        FreeGray8(plane);
        plane = Gray8{};
        if (!CreateGray8(plane, m_work->m_result.width, m_work->m_result.height)) return 0;
    }
    std::memset(plane.data, 0, static_cast<size_t>(plane.byteSize));
    m_strokeRect = MaskRect{0, 0, 0, 0};
    return 1;
}

void CMaskPaintTool::Deactivate()
{
    if (m_stroking.load()) EndStroke();
    {
        std::lock_guard guard(m_cursorLock);
        FreeImageBuffer(*m_cursor);
        m_cursorZoom = -1.0;
    }
    if (m_toolName[0] != 0) {
        WriteRegDword(kSettingsSection, SettingName(u"PaintSize_", m_toolName), static_cast<uint32_t>(m_brush.size));
        WriteRegDword(kSettingsSection, SettingName(u"PaintOpacity_", m_toolName),
                      static_cast<uint32_t>(m_brush.opacity));
        WriteRegDword(kSettingsSection, SettingName(u"PaintSoft_", m_toolName),
                      static_cast<uint32_t>(m_brush.softness));
    }
    FreeImageBuffer(*m_strokeStart);
    if (m_mouseHeld) ReleaseMouse();
    m_cursorX = -1;
    m_cursorY = -1;
}

void CMaskPaintTool::OnPanelMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.p1 == kMaskBrushButton) OpenBrushDialog();
}

int32_t CMaskPaintTool::BrushSizeLimitFor(int32_t w, int32_t h)
{
    return std::max(std::min(w, h) / 8, std::max(w, h) / 20);
}

int32_t CMaskPaintTool::BrushSizeLimit() const
{
    return BrushSizeLimitFor(ImageWidth(), ImageHeight());
}

void CMaskPaintTool::OpenBrushDialog()
{
    if (!m_brushDialog || !m_brushDialog(m_brush, BrushSizeLimit())) return;
    BuildBrushMask(m_brush);
    GetBrushMask(m_brush, kBrushButtonSide);
    m_panel.SetItemImage(kMaskBrushButton, m_brush.stamp.get());
    BuildBrushCursor();
}

void CMaskPaintTool::BuildBrushCursor()
{
    std::lock_guard guard(m_cursorLock);
    FreeImageBuffer(*m_cursor);
    m_cursorZoom = m_view != nullptr ? m_view->Zoom() : 1.0;
    BuildBrushCursorImage(*m_brush.mask, m_cursorZoom, *m_cursor);
}

void CMaskPaintTool::Draw(ImageBGRA8& overlay, uint32_t)
{
    if (!overlay.HasPixels()) return;
    if (m_view != nullptr && m_view->Zoom() != m_cursorZoom) BuildBrushCursor();
    std::lock_guard guard(m_cursorLock);
    DrawBrushCursor(overlay, *m_cursor, m_cursorX.load(), m_cursorY.load(), m_stroking.load() ? 32 : 64);
}

void CMaskPaintTool::UpdateCursor()
{
    SetCursorResource(-1);
}

bool CMaskPaintTool::OverImage(int32_t x, int32_t y, MaskPoint& p) const
{
    p = ViewToImage(x, y);
    const int32_t areaHeight = m_view != nullptr ? m_view->ImageArea().bottom - m_view->ImageArea().top : 0;
    return p.x >= 0 && p.y >= 0 && p.x < ImageWidth() && p.y < ImageHeight() && y >= 0 && y < areaHeight;
}

int32_t CMaskPaintTool::OnMouseMove(int32_t, int32_t px, int32_t py, int32_t x, int32_t y)
{
    MaskPoint p{};
    if (!OverImage(x, y, p)) {
        if (CursorSet()) {
            m_cursorX = -1;
            m_cursorY = -1;
            // A stroke keeps the mouse (giving it back would end the stroke);
            // it stamps again when the pointer returns.
            if (!Stroking() && m_mouseHeld) ReleaseMouse();
            MarkOverlayDirty();
        }
        return 1;
    }
    UpdateCursor();
    if (!CursorSet() && !m_mouseHeld) TakeMouse();
    const MaskPoint q = ViewToImage(px, py);
    m_cursorX = x;
    m_cursorY = y;
    MarkOverlayDirty();
    if (Stroking() && q.x >= 0 && q.y >= 0 && q.x < ImageWidth() && q.y < ImageHeight()) StrokeTo(q, p);
    return 1;
}

int32_t CMaskPaintTool::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t)
{
    if (!isLeft || Stroking()) return 1;
    if (!BeginStroke()) return 1;
    const MaskPoint p = ViewToImage(x, y);
    StrokeTo(p, p);
    return 1;
}

int32_t CMaskPaintTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    if (Stroking()) EndStroke();
    return 1;
}

void CMaskPaintTool::OnMouseLeave()
{
    m_mouseHeld = 0;
    if (Stroking()) EndStroke();
    m_cursorX = -1;
    m_cursorY = -1;
    MarkOverlayDirty();
}

int32_t CMaskPaintTool::BeginStroke()
{
    if (m_work == nullptr || !m_plane->HasPixels()) return 0;
    ImageBGRA16& result = m_work->m_result;
    if (m_plane->width != result.width || m_plane->height != result.height) return 0;
    MaskHistory* history = m_view != nullptr ? m_view->m_history : nullptr;
    if (history != nullptr && history->m_entries.empty()) AddMaskHistory(*history, kMaskWholePatch, nullptr);
    // Without its start copy a stroke would mix stale pixels in: it does
    // not start.
    if (!CopyImageBGRA16(*m_strokeStart, &result)) return 0;
    // The plane holds values only inside the last stroke's rectangle.
    const MaskRect& last = m_strokeRect;
    if (!Empty(last)) {
        const int32_t left = std::max(last.left, 0), right = std::min(last.right, m_plane->width);
        for (int32_t row = std::max(last.top, 0); row < std::min(last.bottom, m_plane->height); ++row) {
            if (right > left) std::memset(m_plane->Row(row) + left, 0, static_cast<size_t>(right - left));
        }
    }
    m_strokeRect = MaskRect{0, 0, 0, 0};
    if (!m_mouseHeld) TakeMouse();
    m_stroking = 1;
    return 1;
}

void CMaskPaintTool::StrokeTo(MaskPoint a, MaskPoint b)
{
    if (!Stroking() || !m_plane->HasPixels()) return;
    const int32_t w = m_plane->width, h = m_plane->height;
    if (m_strokeRect.right == m_strokeRect.left) {
        // The segment's own box, clipped so that it never leaves the image.
        m_strokeRect = MaskRect{std::clamp(std::min(a.x, b.x), 0, w), std::clamp(std::min(a.y, b.y), 0, h),
                                std::clamp(std::max(a.x, b.x) + 1, 0, w), std::clamp(std::max(a.y, b.y) + 1, 0, h)};
    }
    const LayerRect t = StampPlaneSegment(*m_plane, *m_brush.mask, m_brush.opacity, a.x, a.y, b.x, b.y);
    const MaskRect touched{t.left, t.top, t.right, t.bottom};
    if (!Empty(touched)) {
        if (Empty(m_strokeRect)) {
            m_strokeRect = touched;
        } else {
            m_strokeRect = MaskRect{std::min(m_strokeRect.left, touched.left), std::min(m_strokeRect.top, touched.top),
                                    std::max(m_strokeRect.right, touched.right),
                                    std::max(m_strokeRect.bottom, touched.bottom)};
        }
    }
    const MaskRect apply = MixesWithCurrent() ? m_strokeRect : touched;
    if (!Empty(apply)) Apply(apply);
    if (m_work != nullptr) m_work->m_dirty = 1;
}

void CMaskPaintTool::EndStroke()
{
    m_stroking = 0;
    MaskHistory* history = m_view != nullptr ? m_view->m_history : nullptr;
    if (!Empty(m_strokeRect) && history != nullptr) AddMaskHistory(*history, kMaskRectPatch, &m_strokeRect);
    OnStrokeEnd();
    MarkOverlayDirty();
}
