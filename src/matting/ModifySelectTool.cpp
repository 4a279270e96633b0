/*
 * Turns a filled outline into a change of the result's alpha and, on request, its colour.
 * ReadModifiers sets the add and freehand flags from the held keys, and UpdateCursor and
 * ApplyPolygon act on them. The base class hands the finished coverage plane to ApplyShape, which
 * blends it into the shared work data and records the touched rectangle in the view's history.
 */
#include "matting/ModifySelectTool.h"

#include <algorithm>

#include "matting/MaskHistory.h"
#include "matting/MaskView.h"
#include "matting/MaskWorkData.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kOptionPanelBase = 30000;

const char16_t* Text(const char16_t* key)
{
    // A key without a translation is shown as it stands, so the result is null only for a null
    // key.
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

CModifySelectTool::~CModifySelectTool() = default;

int32_t CModifySelectTool::CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption)
{
    CMaskTool::CreateOptionPanel(id, buttonImage, caption);
    CRenderWindow* window = m_view != nullptr ? m_view->m_window : nullptr;
    const SpriteRect rect{0, 0, 200, 40};
    // The caption is rendered at most 165 pixels wide.
    if (!m_colourOption.Create(window, m_view, kOptionPanelBase + id, 0, 0, 200, 40, 5) ||
        !m_colourOption.SetText(Text(u"recovorgcolor"), rect)) {
        return 0;
    }
    // The colour option starts switched on. The panel pointer refers to a member, so it stays
    // valid as long as the tool does.
    m_colourOption.m_checked = 1;
    m_optionPanel = &m_colourOption;
    return 1;
}

int32_t CModifySelectTool::Activate()
{
    CMaskSelectTool::Activate();
    m_freehand = 0;
    m_add = 1;
    MaskHistory* history = m_view != nullptr ? m_view->m_history : nullptr;
    // An empty history gets a whole-patch entry first, so the rectangle entries that ApplyPolygon
    // adds later have one before them.
    if (history != nullptr && history->m_entries.empty()) AddMaskHistory(*history, kMaskWholePatch, nullptr);
    return 1;
}

void CModifySelectTool::Deactivate()
{
    if (m_drawing.load()) DropShape();
}

void CModifySelectTool::ReadModifiers()
{
    const uint32_t held = HeldModifiers();
    m_add = (held & platform::MK_SHIFT) != 0 ? 1 : 0;
    m_freehand = (held & platform::MK_CONTROL) != 0 ? 1 : 0;
}

void CModifySelectTool::UpdateCursor()
{
    // The closing cursor wins over the freehand and add states.
    if (m_closing) SetCursorResource(kMaskCursorClose);
    else if (m_freehand) SetCursorResource(m_add ? kMaskCursorFreehandAdd : kMaskCursorFreehandRemove);
    else SetCursorResource(m_add ? kMaskCursorAdd : kMaskCursorRemove);
}

int32_t CModifySelectTool::OnButtonUp(int32_t isLeft, int32_t, int32_t, uint32_t)
{
    // Releasing the button ends a freehand shape only; a polygon set point by point stays open.
    if (isLeft && m_freehand && m_drawing) EndShape();
    return 1;
}

void CModifySelectTool::ApplyShape(const Gray8& filled)
{
    ApplyPolygon(filled);
}

int32_t CModifySelectTool::ApplyPolygon(const Gray8& filled)
{
    if (m_work == nullptr) return 0;
    ImageBGRA16& result = m_work->m_result;
    const ImageBGRA16& source = m_work->m_source;
    if (!result.HasPixels() || filled.width != result.width || filled.height != result.height) return 0;
    const bool colour = ColourOption() && source.width == result.width && source.height == result.height;
    // The rectangle starts inside out, so the first covered pixel sets all four sides. Right and
    // bottom are exclusive.
    MaskRect touched{result.width, result.height, 0, 0};
    for (int32_t y = 0; y < result.height; ++y) {
        const uint8_t* cover = filled.Row(y);
        Pixel16* row = result.Row(y);
        const Pixel16* src = colour ? source.Row(y) : nullptr;
        for (int32_t x = 0; x < result.width; ++x) {
            const uint32_t d = cover[x];
            if (d == 0) continue;
            Pixel16& p = row[x];
            if (m_add) {
                // Moves alpha towards full by the coverage. With d = 85 and alpha 30000 the result
                // is (85 * 65535 + 170 * 30000) / 255 = 41845; d = 255 gives 65535.
                p.a = static_cast<uint16_t>((d * 65535u + (255u - d) * p.a) / 255u);
                if (colour) {
                    // The colour weight is the new alpha, not the coverage: 41845 gives 163 of
                    // 255, and full alpha replaces the colour by the source's.
                    const uint32_t h = p.a >> 8;
                    p.r = static_cast<uint16_t>((src[x].r * h + p.r * (255u - h)) / 255u);
                    p.g = static_cast<uint16_t>((src[x].g * h + p.g * (255u - h)) / 255u);
                    p.b = static_cast<uint16_t>((src[x].b * h + p.b * (255u - h)) / 255u);
                }
            } else {
                // Coverage 128 takes full alpha down to 127 * 65535 / 255 = 32639. The colour
                // stays, so it is still there if alpha is added again.
                p.a = static_cast<uint16_t>((255u - d) * p.a / 255u);
            }
            touched.left = std::min(touched.left, x);
            touched.top = std::min(touched.top, y);
            touched.right = std::max(touched.right, x + 1);
            touched.bottom = std::max(touched.bottom, y + 1);
        }
    }
    m_work->m_dirty = 1;
    // With no covered pixel the rectangle is still inside out, and no history entry is made.
    if (touched.right <= touched.left) return 0;
    if (m_view != nullptr && m_view->m_history != nullptr) AddMaskHistory(*m_view->m_history, kMaskRectPatch, &touched);
    return 1;
}
