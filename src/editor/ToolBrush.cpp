/*
 * Stores a tool's brush in the settings, shows it on a panel button and guards the outline cursor
 * that two threads share. ReadToolBrush and WriteToolBrush build the same names from a prefix and
 * the tool name, so renaming a tool loses its saved brush.
 */
#include "editor/ToolBrush.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/Settings.h"

namespace {

std::u16string SettingName(const char16_t* prefix, const char16_t* toolName)
{
    return std::u16string(prefix) + toolName;
}

}  // namespace

void CopyToolName(const char16_t* name, char16_t (&out)[32])
{
    std::u16string_view text(name != nullptr ? name : u"");
    // One unit is kept back for the terminator, so at most 31 units of the name are copied.
    const size_t n = std::min(text.size(), std::size(out) - 1);
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
}

void ReadToolBrush(PaintBrush& brush, const char16_t* toolName)
{
    const auto read = [toolName](const char16_t* prefix, uint32_t def, uint32_t low, uint32_t high) {
        const uint32_t v = ReadRegDword(SettingName(prefix, toolName), def, kPaintSettingsSection, true);
        // Clamping happens while the value is still unsigned, so 0xFFFFFFFF becomes the upper
        // limit and not a negative number; a stored size of 0 becomes 1.
        return static_cast<int32_t>(std::clamp(v, low, high));
    };
    brush.size = read(u"PaintSize_", 8, 1, kBrushMaxSize);
    brush.opacity = read(u"PaintOpacity_", 100, 1, 100);
    brush.softness = read(u"PaintSoft_", 50, 0, 100);
}

void WriteToolBrush(const PaintBrush& brush, const char16_t* toolName)
{
    WriteRegDword(kPaintSettingsSection, SettingName(u"PaintSize_", toolName), static_cast<uint32_t>(brush.size));
    WriteRegDword(kPaintSettingsSection, SettingName(u"PaintOpacity_", toolName), static_cast<uint32_t>(brush.opacity));
    WriteRegDword(kPaintSettingsSection, SettingName(u"PaintSoft_", toolName), static_cast<uint32_t>(brush.softness));
}

int32_t BrushSizeLimitFor(int32_t w, int32_t h)
{
    // The second term helps long, narrow pictures: 1600 x 200 gives max(25, 80) = 80, while 1000 x
    // 1000 gives max(125, 50) = 125.
    return std::max(std::min(w, h) / 8, std::max(w, h) / 20);
}

int32_t AddBrushButton(CPanelSprite& panel, int32_t itemId, PaintBrush& brush, const char16_t* caption,
                       const char16_t* tip, int32_t right)
{
    // Runs before brush.stamp is read, so that the button gets the picture of the present
    // settings.
    GetBrushMask(brush, kPaintStampSide);
    return panel.AddItem(itemId, kPanelPushButton, caption, tip, brush.stamp.get(), 0, 2, right, 38) != 0 ? 1 : 0;
}

void ShowBrushOnButton(CPanelSprite& panel, int32_t itemId, PaintBrush& brush)
{
    GetBrushMask(brush, kPaintStampSide);
    panel.SetItemImage(itemId, brush.stamp.get());
}

void CBrushCursor::Build(const Gray8& mask, double zoom)
{
    std::lock_guard guard(m_lock);
    FreeImageBuffer(*m_image);
    m_zoom = zoom;
    BuildBrushCursorImage(mask, m_zoom, *m_image);
}

void CBrushCursor::Free()
{
    std::lock_guard guard(m_lock);
    FreeImageBuffer(*m_image);
    m_zoom = -1.0;
}

void CBrushCursor::Draw(ImageBGRA8& canvas, int32_t x, int32_t y, int32_t shade)
{
    // Held for the whole drawing, so Build or Free cannot release the image while it is being
    // read.
    std::lock_guard guard(m_lock);
    DrawBrushCursor(canvas, *m_image, x, y, shade);
}
