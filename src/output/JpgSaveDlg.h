// CJpgSaveDlg: the optimising JPEG save (layout 154). A filter-style dialog
// that never changes the document: it encodes an 8-bit copy of the flattened
// document with the chosen settings on the algorithm thread, shows the
// decoded result beside the source with the estimated file size, and writes
// the file on OK (then closes) or on "save copy" (and stays). Named settings
// are the JPEG presets of jpgsave.set.
//
// A save disables every control until its run has ended, so nothing can
// cancel it half way; the file counts as saved only when it exists, and it
// replaces an existing one only once it is complete, metadata included.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/FilterDialog.h"
#include "output/JpegOptimize.h"
#include "output/JpegPresets.h"
#include "ui/SMenu.h"

struct PhotoInfo;

constexpr int32_t kJpgSaveDlgLayout = 154;

enum JpgSaveControl : int32_t {
    kJpgResizeLimitEdit = 1001,
    kJpgPresetButton = 1052,
    kJpgSavePresetButton = 1082,
    kJpgDeletePresetButton = 1083,
    kJpgQualitySlider = 1084,
    kJpgAdjustButton = 1085,
    kJpgChromaCheck = 1086,
    kJpgChromaTip = 1087,
    kJpgAutoButton = 1088,
    kJpgAdaptiveTip = 1089,
    kJpgMetadataButton = 1090,
    kJpgAdaptiveCheck = 1091,
    kJpgDampingTip = 1092,
    kJpgSmoothingSlider = 1093,
    kJpgDampingCheck = 1094,
    kJpgResizeButton = 1095,
    kJpgTargetEdit = 1096,
    kJpgPolicyButton = 1097,
    kJpgPolicyTip = 1098,
    kJpgInfoFrame = 1099,
};

// Caller ids of the dialog's runs.
constexpr int32_t kJpgPreviewRun = 1;
constexpr int32_t kJpgSaveCopyRun = 100;
constexpr int32_t kJpgSaveCloseRun = 101;

class CJpgSaveDlg : public CFilterDialog {
public:
    CJpgSaveDlg();
    ~CJpgSaveDlg() override;

    int32_t Draw(uint32_t tick) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void OnCancel() override;
    void StartCompute() override;
    void OnComputeDone(int32_t callerId, int32_t ok) override;
    void Apply() override;
    CBVDoc* GetDocument() override { return m_jpegDocument; }
    void Release(int32_t flag) override;

    void UpdateOptionTexts();
    int32_t PrepareImages();
    void SaveJpeg(int32_t close);
    void AdjustToFileSize();
    void SavePreset();
    void DeletePreset();
    void PickPreset(int32_t index);
    void BuildInfoTexts();
    // The optimiser's size target in KB for the typed target.
    int32_t TargetKB(int32_t typedKB) const;
    // The block of a computation (preview or save) from the controls.
    void FillBlock(JpegOptimizeParams& block) const;
    // The name a save proposes: folder and name, "-WxH" after a resize,
    // "-NK" after a size target.
    std::u16string ProposedName() const;

    CBVDoc* m_jpegDocument = nullptr;
    PhotoInfo* m_photoInfo = nullptr;
    JpegPresetList m_presets;
    CJpegOptimize m_optimiser;
    JpegOptimizeParams m_block;
    ImageBGRA8 m_previewSource{};
    ImageBGRA8 m_previewResult{};  // shown; a copy of the optimiser's work
    ImageBGRA8 m_work{};           // the optimiser's, while a run is going
    int32_t m_chroma = 0;
    int32_t m_adaptive = 0;
    int32_t m_damping = 0;
    int32_t m_resizeLimit = 1024;
    int32_t m_targetKB = 200;
    std::u16string m_presetName;
    int32_t m_metadataMode = 2;
    int32_t m_resizeMode = 0;
    int32_t m_sizePolicy = 0;
    SpriteRect m_infoRect{0, 0, 0, 0};
    CSMenu m_optionMenu;
    int32_t m_editChanged = 0;
    int64_t m_sourceSize = 0;
    int32_t m_hasFile = 0;
    int32_t m_computedOnce = 0;
    int32_t m_saving = 0;
    int32_t m_lastPolicy = 0;  // the size policy of the last finished computation
    std::u16string m_saveTarget;
    std::u16string m_saveTemporary;
    std::u16string m_infoLines[4];

    // Asks a file name (initial proposal, 1 and the path, 0 cancelled); the
    // platform's chooser by default.
    std::function<int32_t(std::u16string_view initial, std::u16string& path)> askPath;
    // Asks a text (title, prompt, buffer, length); ShowStringInputDialog by default.
    std::function<int32_t(std::u16string_view, std::u16string_view, std::u16string&, int32_t)> askText;

private:
    void EnableAll(bool enabled);
    void ShowMenuAt(int32_t buttonId);
    void RefreshControls();
    void ResetPresetName();
    int32_t Ask(std::u16string_view title, std::u16string_view prompt, std::u16string& text, int32_t length);
};
