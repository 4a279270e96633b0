// What the brush tools of the edit page and of the matting page share: the
// tool's brush kept per tool in the "PaintSettings" section, the brush button
// of the option panel, the dialog's size limit, and the outline cursor under
// the pointer.
#pragma once

#include <cstdint>
#include <mutex>

#include "editor/PaintBrush.h"
#include "ui/PanelSprite.h"

constexpr const char16_t* kPaintSettingsSection = u"PaintSettings";
// The side of the brush picture on the option panel's button.
constexpr int32_t kPaintStampSide = 35;

// Copies a tool name (null as empty), cut to fit with its terminator.
void CopyToolName(const char16_t* name, char16_t (&out)[32]);
// Reads "PaintSize_<name>", "PaintOpacity_<name>" and "PaintSoft_<name>",
// kept inside what the brush dialog offers (stored values come from a file).
void ReadToolBrush(PaintBrush& brush, const char16_t* toolName);
void WriteToolBrush(const PaintBrush& brush, const char16_t* toolName);
// The brush dialog's size limit for a picture: max(min(w, h) / 8, max(w, h) / 20).
int32_t BrushSizeLimitFor(int32_t w, int32_t h);
// The brush button: the brush's picture as the item's image. 0 when the
// item cannot be added.
int32_t AddBrushButton(CPanelSprite& panel, int32_t itemId, PaintBrush& brush, const char16_t* caption,
                       const char16_t* tip, int32_t right);
// The button shows the brush as it is now.
void ShowBrushOnButton(CPanelSprite& panel, int32_t itemId, PaintBrush& brush);

// The brush outline under the pointer, built for one zoom. The UI thread
// builds and frees it, the render thread draws it; both under its lock.
class CBrushCursor {
public:
    void Build(const Gray8& mask, double zoom);
    void Free();
    // The zoom it was built for; -1 when there is none.
    double Zoom() const { return m_zoom; }
    // Clears the overlay canvas and draws the outline centred on (x, y) at
    // shade/256 of its alpha.
    void Draw(ImageBGRA8& canvas, int32_t x, int32_t y, int32_t shade);

private:
    ScopedImage<ImageBGRA8> m_image;  // m_lock
    double m_zoom = -1.0;             // m_lock
    std::mutex m_lock;
};
