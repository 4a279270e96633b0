/*
 * Builds the settings panel of the chroma key page and reports changes back to it. OnCreate lays
 * out the controls and registers the picker with the owner, which must already be set; OnMessage
 * turns edits into reruns. After a successful run the page calls ApplyMaskLevelCurve and then
 * UpdateKeyStrip, which computes the strip's colours for Draw to paint later.
 */
#include "matting/BlueMaskParamPage.h"

#include <cstdlib>
#include <cstring>

#include "core/ColorConvert.h"
#include "matting/BlueMaskPage.h"
#include "matting/MaskLevelCurve.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

CBlueMaskParamPage::CBlueMaskParamPage()
{
    m_inputFlags = 3;
}

CBlueMaskParamPage::~CBlueMaskParamPage()
{
    FreeImageBuffer(m_thumbnail);
}

int32_t CBlueMaskParamPage::OnCreate()
{
    if (m_owner == nullptr) return 0;
    m_picker.m_id = kBlueParamPicker;
    m_picker.m_owner = &m_pickerButton;
    m_picker.m_ownerKind = kMaskOwnerButton;
    // The picker shares this field by address; OnMessage stores the view mode there when the
    // picker is taken up.
    m_picker.m_savedMode = &m_savedMode;
    // The owner keeps a plain pointer to a member of this panel, so the panel must outlive the use
    // of that list.
    m_owner->m_paramTools.push_back(&m_picker);

    const SpriteRect pick{5, 10, 45, 50};
    if (!m_pickerButton.Create(m_window, this, kBlueParamPicker, pick.left, pick.top, pick.right, pick.bottom, 2) ||
        !m_pickerButton.Init(u"", u"picker.png", 0, SpriteRect{0, 0, 40, 40})) {
        return 0;
    }
    m_pickerButton.SetTipText(Text(u"backgroundpicker"));
    AddChild(&m_pickerButton);
    if (!m_sensitivityText.CreateText(Text(u"maskSensitive"), this, m_window, kBlueParamText, 60, 8, 235, 24)) return 0;
    AddChild(&m_sensitivityText);
    if (!m_sensitivity.Create(m_window, this, kBlueParamSensitivity, 60, 27, 235, 47, 2)) return 0;
    // The same range that StartMatting clamps to. The value is set before UpdateValueText so that
    // the text shows 50.
    m_sensitivity.m_minimum = 0;
    m_sensitivity.m_maximum = 100;
    m_sensitivity.m_scale = 1;
    m_sensitivity.m_value = 50;
    m_sensitivity.UpdateValueText();
    AddChild(&m_sensitivity);

    const ChromakeyParams& params = m_owner->Params();
    // Holds a reference to the member check box, so the loop below sets up the real controls.
    // Their rows are 20 high and follow each other without a gap, from 60 to 120.
    struct Box {
        CSCheckBox& box;
        int32_t id;
        int32_t top;
        const char16_t* key;
        int32_t on;
    };
    const Box boxes[] = {{m_feather, kBlueParamFeather, 60, u"maskFeather", params.feather},
                         {m_edgeRefine, kBlueParamEdgeRefine, 80, u"maskEdgerefine", params.edgeRefine},
                         {m_reflection, kBlueParamReflection, 100, u"maskRemovereflection", params.removeReflection}};
    for (const Box& b : boxes) {
        const SpriteRect r{15, b.top, 235, b.top + 20};
        if (!b.box.Create(m_window, this, b.id, r.left, r.top, r.right, r.bottom, 2) || !b.box.SetText(Text(b.key), r)) {
            return 0;
        }
        b.box.m_checked = b.on != 0 ? 1 : 0;
        AddChild(&b.box);
    }
    if (!m_levelText.CreateText(Text(u"maskMasklevel"), this, m_window, kBlueParamText, 5, 130, 235, 150)) return 0;
    AddChild(&m_levelText);
    if (!m_curve.Create(m_window, this, kBlueParamCurve, 35, 160, 215, 340, 2)) return 0;
    ResetMaskLevelCurve(m_curve);
    AddChild(&m_curve);
    return 1;
}

void CBlueMaskParamPage::Release(int32_t flag)
{
    // Cleared before the thumbnail is freed, so that the curve is not left pointing at a released
    // image.
    m_curve.m_histogramSource = nullptr;
    FreeImageBuffer(m_thumbnail);
    CSTabPage::Release(flag);
}

int32_t CBlueMaskParamPage::OnMessage(const SpriteMessage& message)
{
    if (m_owner != nullptr) {
        if (message.code == kSmButtonClicked && message.sender == &m_pickerButton) {
            CMaskView& view = m_owner->View();
            if (m_owner->SelectTool(&m_picker)) {
                // Saved only once the tool is really selected, and before SetMode, which would
                // otherwise make the original view the remembered one. The original is shown
                // because PickKeyColor samples the source image.
                m_savedMode = view.Mode();
                view.SetMode(kMaskViewOriginal);
                view.Compose();
                m_owner->ToolPage().UpdateButtons();
            }
        } else if ((message.code == kSmSliderMoved && message.sender == &m_sensitivity) ||
                   message.code == kSmCheckToggled ||
                   (message.code == kSmCurveEdited && message.sender == &m_curve)) {
            m_owner->Rerun();
        }
    }
    return CSTabPage::OnMessage(message);
}

// The leading :: in the body is needed: without it the name would resolve to this method, which
// does not take three arguments.
void CBlueMaskParamPage::ApplyMaskLevelCurve(ImageBGRA16& result)
{
    ::ApplyMaskLevelCurve(m_curve, m_thumbnail, result);
}

void CBlueMaskParamPage::UpdateKeyStrip()
{
    std::vector<Pixel8> colours;
    const uint16_t* gauss = m_owner != nullptr ? m_owner->Algorithm().GaussTable() : nullptr;
    // Without a table or a sample the colour list stays empty and the strip is drawn grey. Only
    // the first sample sets the hue.
    if (gauss != nullptr && !m_owner->m_samples.empty()) {
        Pixel16 key = m_owner->m_samples.front().colour;
        RgbToHsl16(&key, 1);
        const int32_t h0 = key.r;
        const int32_t w = m_strip.right - m_strip.left;
        colours.resize(static_cast<size_t>(w));
        for (int32_t c = 0; c < w; ++c) {
            // Spreads the hue circle over the strip: with w = 200, column 100 gets 32767. After
            // the conversion above, the r field holds the hue.
            const int32_t h = c * 65535 / w;
            const int32_t diff = std::abs(h0 - h);
            // Distance around the circle, since both ends of the range are the same red. For h0 =
            // 1000 and h = 65000 the difference is 64000 but d is 1535. It never exceeds 32767,
            // which bounds the index into the table.
            const int32_t d = std::min(diff, 65535 - diff);
            // At full saturation, half lightness is the pure colour and 0 is black, so halving the
            // table value makes a column brighter the higher its entry is.
            Pixel16 hsl{static_cast<uint16_t>(gauss[d] / 2), 65535, static_cast<uint16_t>(h), 65535};
            HslToRgb16(&hsl, 1);
            Pixel8 rgb = ConvertPixelToBGRA8(hsl);
            rgb.a = 255;
            colours[static_cast<size_t>(c)] = rgb;
        }
    }
    // The colours are computed before the lock is taken, so it is held only for the move.
    platform::CSingleLock guard(m_lock);
    m_stripColours = std::move(colours);
    MarkDirty();
}

void CBlueMaskParamPage::DrawKeyStrip()
{
    const SpriteRect r = m_strip;
    // The rows below are written without clipping, so a strip that does not fit the surface
    // entirely is not drawn at all.
    if (r.left < 0 || r.top < 0 || r.right > m_surface.width || r.bottom > m_surface.height) return;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = r.left; x < r.right; ++x) {
            const auto c = static_cast<size_t>(x - r.left);
            // Columns without a stored colour turn grey, which covers the time before the first
            // run.
            row[x] = c < m_stripColours.size() ? m_stripColours[c] : Pixel8{0x40, 0x40, 0x40, 0xFF};
        }
    }
}

int32_t CBlueMaskParamPage::Draw(uint32_t)
{
    // UpdateKeyStrip marks the panel dirty, which is what lets a new strip through here.
    if (m_dirty.load() == 0 || !m_surface.HasPixels()) return 0;
    DrawKeyStrip();
    // The grey bar under the picker button.
    for (int32_t y = 47; y < 57 && y < m_surface.height; ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = 8; x < 52 && x < m_surface.width; ++x) row[x] = Pixel8{128, 128, 128, 255};
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
