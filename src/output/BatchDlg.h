// CBatchDlg: converts a list of photos one after the other (layout 183).
// Each photo is loaded, optionally passed through an automation scheme, and
// written as JPEG through the optimiser with a JPEG preset, or as BMP or PNG,
// under a name built from the naming rules, into a chosen folder, the photo's
// own folder or over the photo itself. The scheme and the optimiser run on
// the algorithm thread; loading, BMP and PNG writing on the UI thread. A
// failed photo is marked and the batch goes on with the next.
//
// A converted photo never replaces another photo of the list that has not
// been converted yet without the user's word.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/AlgorithmDialog.h"
#include "core/PhotoInfo.h"
#include "output/JpegOptimize.h"
#include "output/JpegPresets.h"
#include "output/SchemeFile.h"
#include "output/SchemeRunner.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kBatchLayout = 183;

enum BatchControl : int32_t {
    kBatchFolderEdit = 1001,
    kBatchList = 1004,
    kBatchPresetButton = 1052,
    kBatchBrowseButton = 1148,
    kBatchOverwriteCheck = 1173,
    kBatchFormatButton = 1174,
    kBatchPresetTip = 1176,
    kBatchNumberCheck = 1178,
    kBatchNameEdit = 1179,
    kBatchPositionButton = 1180,
    kBatchKeepNameCheck = 1183,
    kBatchSchemeButton = 1185,
    kBatchProgressFrame = 1186,
    kBatchSourceFolderCheck = 1187,
    kBatchSchemeTip = 1188,
    kBatchSaveOnlyButton = 1189,
    kBatchPanelFrame = 1121,
    kBatchPanelId = 9990,
    kBatchAddItem = 9991,
    kBatchRemoveItem = 9992,
};

enum BatchFormat : int32_t { kBatchJpeg = 0, kBatchBmp = 1, kBatchPng = 2 };
enum BatchState : int32_t { kBatchWaiting = 0, kBatchRunning = 1, kBatchDone = 2, kBatchFailed = -1 };

// Completion ids: the item's image is ready to be written / its JPEG was written.
constexpr int32_t kBatchImageReady = 1000;
constexpr int32_t kBatchJpegWritten = 2000;

struct BatchItem {
    std::u16string displayName;  // at most 63 units
    std::u16string path;         // may be empty
    ImageBGRA16 image{};         // preset by a creator (save-only), else loaded
    int32_t hasImage = 0;        // image holds the photo
    int32_t loaded = 0;          // the dialog loaded it (and frees it when done)
    uint32_t saveOnly = 0;
    int32_t state = kBatchWaiting;
};

// The naming rules of a batch.
struct BatchNaming {
    uint32_t overwriteSource = 0;
    uint32_t keepName = 0;
    uint32_t sourceFolder = 0;
    uint32_t numbering = 0;
    std::u16string text;       // the name text (prefix or suffix)
    int32_t prefix = 0;        // 1: the text goes before the name
    int32_t format = kBatchJpeg;
    std::u16string folder;     // the output folder when not the source's
};

// The output path of item index for a source path; type receives the file
// type written (the source's own type when it is overwritten).
std::u16string BatchOutputPath(const BatchNaming& naming, std::u16string_view source, int32_t index,
                               int32_t& type);
// Whether two paths name the same file: the same text, or the same existing
// file (device and inode).
bool SameFile(std::u16string_view a, std::u16string_view b);

class CBatchDlg : public CAlgorithmDialog {
public:
    CBatchDlg();
    ~CBatchDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void OnCancel() override;
    int32_t OnOK() override;
    void OnComputeDone(int32_t callerId, int32_t ok) override;
    void DrawProgress() override;
    void Release(int32_t flag) override;

    void UpdateControls();
    void FillList();
    void AddFiles();
    void RemoveFile();
    void LoadScheme();
    void SelectPreset(int32_t index);
    void ProcessNextItem(int32_t index);
    void SaveItem(int32_t index);
    // Appends a photo by path (no duplicates); 1 when added.
    int32_t AddPath(std::u16string_view path);

    std::unique_ptr<SchemeDefinition> m_scheme;
    std::vector<BatchItem> m_items;
    BatchNaming m_naming;
    int32_t m_overwrite = 0, m_keepName = 0, m_sourceFolder = 0, m_numbering = 0;
    std::u16string m_nameText;
    std::u16string m_folderText;
    CSMenu m_optionMenu;
    CPanelSprite m_panel;
    ImageBGRA8 m_addIcon{};
    ImageBGRA8 m_removeIcon{};
    JpegPresetList m_presets;
    int32_t m_format = kBatchJpeg;
    int32_t m_position = 0;  // 0 suffix, 1 prefix
    int32_t m_preset = 0;
    int32_t m_running = 0;
    int32_t m_current = 0;
    int32_t m_overwriteConfirmed = 0;
    int32_t m_stopRequested = 0;
    int32_t m_outputType = 0;
    PhotoInfo m_info;
    ImageBGRA16 m_schemeOutput{};
    ImageBGRA8 m_result8{};
    ImageBGRA8 m_work{};
    CAutomationScheme m_runner;
    CJpegOptimize m_optimiser;
    JpegOptimizeParams m_block;
    std::u16string m_outputPath;
    std::u16string m_jpegTemporary;

    // Answers of the questions; ShowMessageBox and the platform's choosers by default.
    std::function<int32_t(std::u16string_view text, int32_t icon, int32_t buttons)> messageBox;
    std::function<int32_t(std::u16string_view initial, std::u16string& path)> askFile;

private:
    int32_t Message(std::u16string_view text, int32_t icon, int32_t buttons);
    std::u16string ItemMessage(const char16_t* key, const char16_t* fallback, const BatchItem& item);
    void FinishItem(int32_t index, bool done);
    void StopRun();
    void ShowMenuAt(int32_t buttonId);
    // An unprocessed item other than index whose source is the path; -1 when none.
    int32_t PendingSourceAt(std::u16string_view path, int32_t index) const;
};
