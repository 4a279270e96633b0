// CSelColorDlg: selection by colour range (layout 137). The user picks
// where from (the whole active layer or only the current selection), what
// to select (a hue band, highlights, midtones, shadows; each checked one must
// hold; Edge keeps only edges), presets of hue bands, and how to combine the
// result with the selection. A live preview shows the mask as grey or as
// transparency; it is recomputed at most once per timer period (20 frames)
// after a change. OK writes the selection; no history step is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/PixelBuffers.h"
#include "editor/ColorRangeMask.h"
#include "ui/DialogSprite.h"
#include "ui/PictureView.h"
#include "ui/RangeSelector.h"
#include "ui/SMenu.h"

class CSEditView;

constexpr int32_t kSelColorLayout = 137;
// Controls of the layout.
enum SelColorControl : int32_t {
    kSelColorFromAll = 1034,
    kSelColorFromSelection = 1035,
    kSelColorHue = 1036,
    kSelColorHighlight = 1037,
    kSelColorMidtone = 1038,
    kSelColorShadow = 1039,
    kSelColorReplace = 1040,
    kSelColorAdd = 1041,
    kSelColorSubtract = 1042,
    kSelColorEdge = 1043,
    kSelColorPreset = 1044,
    kSelColorPreviewMask = 1046,
    kSelColorPreviewTransparent = 1047,
    kSelColorPreviewButton = 1048,
};
// Child sprites made by the dialog.
constexpr int32_t kSelColorRangeId = 9999;
constexpr int32_t kSelColorPresetMenuId = 9998;
constexpr int32_t kSelColorPreviewId = 9997;
constexpr int32_t kSelColorTimerFrames = 20;

// A preset: the command id of its menu row, its band, shift and whether the
// midtone box goes with the hue box.
struct ColorRangePreset {
    int32_t command;
    const char16_t* key;
    const char16_t* captionKey;
    int32_t band[4];
    int32_t shift;
    int32_t midtone;
};
extern const ColorRangePreset kColorRangePresets[7];

class CSelColorDlg : public CDialogSprite {
public:
    // The view whose document and page the dialog works on (not owned).
    explicit CSelColorDlg(CSEditView* view);
    ~CSelColorDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnOK() override;
    void Release(int32_t flag) override;

    // The check boxes and the band as they stand (after UpdateData).
    ColorRangeSettings Settings() const;
    void ApplyPreset(int32_t command);
    int32_t ShowPresetMenu();
    // Builds the mask and the preview picture now.
    void ComputePreview();

    int32_t m_fromAll = 1;
    int32_t m_combineMode = 0;
    int32_t m_hue = 0;
    int32_t m_highlight = 0;
    int32_t m_midtone = 0;
    int32_t m_shadow = 0;
    int32_t m_edge = 0;
    CRangeSelector m_range;
    CSMenu m_presetMenu;
    ImageBGRA8 m_previewPicture{};  // m_preview's lock once shown
    CSPicView m_preview;
    int32_t m_previewMode = kColorRangePreviewTransparent;
    int32_t m_previewDue = 0;
    int32_t m_previewShown = 0;

    // Tells the user something (ShowMessageBox by default).
    std::function<void(std::u16string_view)> tell;

private:
    void UpdateControls();
    void SetChecked(int32_t id, bool on);
    bool IsChecked(int32_t id);
    SpriteRect ControlRect(int32_t id) const;

    CSEditView* m_view = nullptr;
};
