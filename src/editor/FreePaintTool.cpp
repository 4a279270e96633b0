/*
 * Paints with one 16-bit colour that is loaded when the tool is taken up, changed through the
 * panel's colour button and written back when the tool is put down. Each change of colour also
 * redraws the button's swatch. CPaintTool handles the stroke itself; the code here supplies how a
 * pixel takes the colour and the name its history steps carry.
 */
#include "editor/FreePaintTool.h"

#include <algorithm>

#include "app/Settings.h"
#include "core/ColorConvert.h"
#include "ui/ColorPicker.h"
#include "ui/DrawPrimitives.h"
#include "ui/UIResources.h"

CFreePaintTool::CFreePaintTool() : CPaintTool(u"FreePaintTool") {}

int32_t CFreePaintTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    if (!CPaintTool::Init(id, toolbarImage, tooltip)) return 0;
    const char16_t* tip = GetLocalString(u"toolSetcolor");
    return m_panel.AddItem(kFreePaintColorButton, kPanelPushButton, nullptr, tip != nullptr ? tip : u"", nullptr, 35,
                           2, 70, 38) != 0
               ? 1
               : 0;
}

int32_t CFreePaintTool::Activate()
{
    if (!CPaintTool::Activate()) return 0;
    const auto read = [this](const char16_t* name) {
        // Capped before the cast: 70000 would otherwise wrap to 4464.
        return static_cast<uint16_t>(std::min<uint32_t>(ReadRegDword(name, 65535, m_toolName, true), 65535));
    };
    m_color = Pixel16{read(u"B"), read(u"G"), read(u"R"), 65535};
    BuildColorSwatch();
    return 1;
}

void CFreePaintTool::Deactivate()
{
    CPaintTool::Deactivate();
    WriteRegDword(m_toolName, u"R", m_color.r);
    WriteRegDword(m_toolName, u"G", m_color.g);
    WriteRegDword(m_toolName, u"B", m_color.b);
}

void CFreePaintTool::OnPanelMessage(const SpriteMessage* message)
{
    if (message != nullptr && message->code == kSmPanelClicked && message->p1 == kFreePaintColorButton) {
        const Pixel16 chosen = RunColorPicker(m_color);
        // A cancelled picker answers with the colour it started from.
        if (chosen.a != 0) SetPaintColor(chosen);
        return;
    }
    CPaintTool::OnPanelMessage(message);
}

void CFreePaintTool::SetPaintColor(const Pixel16& colour)
{
    // Alpha is forced to full, whatever the given colour holds.
    m_color = Pixel16{colour.b, colour.g, colour.r, 65535};
    BuildColorSwatch();
}

void CFreePaintTool::BuildColorSwatch()
{
    if (!CreateImageBGRA8(*m_swatch, 24, 24)) return;
    Pixel8 fill = ConvertPixelToBGRA8(m_color);
    fill.a = 255;
    std::fill(m_swatch->Pixels(), m_swatch->Pixels() + m_swatch->pixelCount, fill);
    DrawKit& kit = GetUIResources().kit;
    {
        // The drawing kit is shared, so its lock is held for the lines only; the fill above works
        // on the tool's own image.
        std::lock_guard guard(kit.lock);
        DrawRectLines(kit, false, *m_swatch, 0xE6E6E6, 10, 0, 0, 23, 23);
    }
    m_panel.SetItemImage(kFreePaintColorButton, m_swatch.get());
}

void CFreePaintTool::ApplyStroke(const LayerRect& frame)
{
    const Pixel16 c = m_color;
    ForEachStrokePixel(frame, [c](Pixel16& out, const Pixel16& start, uint8_t v, int32_t, int32_t) {
        // The mix starts from the pixel in start, not from out, so going over a pixel again with
        // the same v does not build up. With c.r 65535, start.r 0 and v 128 the result is 65535 *
        // 128 / 255 = 32896.
        const uint32_t rest = 255u - v;
        out.r = static_cast<uint16_t>((c.r * uint32_t{v} + start.r * rest) / 255);
        out.g = static_cast<uint16_t>((c.g * uint32_t{v} + start.g * rest) / 255);
        out.b = static_cast<uint16_t>((c.b * uint32_t{v} + start.b * rest) / 255);
        // Painting never lowers opacity; full coverage gives 65280.
        out.a = std::max<uint16_t>(out.a, static_cast<uint16_t>(v * 256));
    });
    MarkModified();
}

void CFreePaintTool::EndStroke()
{
    RecordStrokeStep(u"hisFreePaint", false);
}

void CFreePaintTool::RecordLayerStep()
{
    RecordWholeLayerStep(u"hisFreePaint");
}
