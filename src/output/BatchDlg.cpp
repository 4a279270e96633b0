/*
 * Runs a list of photos through an optional scheme and saves each under a name built from the
 * dialog's settings. OnOK copies the settings and starts ProcessNextItem, which loads one photo
 * and starts its run. The end of a run comes back through OnComputeDone, which calls SaveItem and,
 * for JPEG, is called again once the encoder has written. FinishItem then moves on to the next
 * photo. One item is in work at a time, so the image buffers, the photo info and the output path
 * are shared by all items.
 */
#include "output/BatchDlg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "algorithms/ProgressReceiver.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "core/PhotoMetadata.h"
#include "output/MakeBatchDlg.h"
#include "output/SaveOperations.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/PanelItemIcon.h"
#include "ui/RenderWindow.h"
#include "ui/SButton.h"
#include "ui/STree.h"
#include "ui/SpriteMessage.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconWarning = 3;

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// The three format tables share one index, the value m_format holds, so their order must stay the
// same.
const char16_t* const kFormatKeys[] = {u"fmtJpg", u"fmtBmp", u"fmtPng"};
const char16_t* const kFormatExtensions[] = {u".jpg", u".bmp", u".png"};
const int32_t kFormatTypes[] = {kFileTypeJpeg, kFileTypeBmp, kFileTypePng};

// The name may fill its array without a closing zero, so the scan stops at the array's size as
// well.
std::u16string PresetName(const JpegPreset& preset)
{
    size_t n = 0;
    while (n < kJpegPresetNameUnits && preset.name[n] != 0) ++n;
    return std::u16string(preset.name, n);
}

// A missing control, or one that is not a CSButton, is passed over.
void SetButtonText(CDialogControl* control, std::u16string_view text)
{
    if (auto* button = dynamic_cast<CSButton*>(control)) button->SetText(text);
}

void Enable(CDialogControl* control, bool enabled)
{
    if (control == nullptr) return;
    control->m_enabled = enabled ? 1 : 0;
    control->MarkDirty();
}

}  // namespace

// Builds the output path and sets type to the format to write. For index 4, stem IMG, text trip as
// a suffix, numbering and kept name, the JPEG name is IMG.004.trip.jpg; as a prefix it is
// trip.IMG.004.jpg. The index counts from 0, so the first photo of the list gets 000.
std::u16string BatchOutputPath(const BatchNaming& naming, std::u16string_view source, int32_t index, int32_t& type)
{
    const int32_t sourceType = GetImageFileType(source);
    // A raw source is not overwritten; it goes on to the naming rules and is saved in the chosen
    // format.
    if (naming.overwriteSource && !source.empty() && sourceType != kFileTypeRaw) {
        type = sourceType;
        return std::u16string(source);
    }
    const int32_t format = std::clamp(naming.format, 0, 2);
    type = kFormatTypes[format];
    std::u16string folder = naming.sourceFolder ? PathFolder(source) : naming.folder;
    if (!folder.empty() && folder.back() != u'/') folder += u'/';
    std::u16string name;
    // The dot is put in only between pieces, so a name with a single piece has none in front.
    auto part = [&name](std::u16string_view piece) {
        if (!name.empty()) name += u'.';
        name += piece;
    };
    if (naming.prefix && !naming.text.empty()) part(naming.text);
    // With neither the kept name nor numbering chosen the stem is used anyway, so that different
    // photos do not all get the same name.
    if (naming.keepName || !naming.numbering) part(PathStem(source));
    if (naming.numbering) part(FormatText(u"%03d", {index}));
    if (!naming.prefix && !naming.text.empty()) part(naming.text);
    // A name never reaches into another folder.
    for (char16_t& c : name) {
        if (c == u'/') c = u'_';
    }
    // The limit covers the name alone; folder and extension are added after it.
    if (name.size() > 255) name.resize(255);
    return folder + name + kFormatExtensions[format];
}

// Compares device and inode, so links and different spellings of one path count as the same file.
// If either file does not exist, only equal text matches.
bool SameFile(std::u16string_view a, std::u16string_view b)
{
    if (a == b) return true;
    struct stat sa {}, sb {};
    if (stat(platform::ToUtf8(a).c_str(), &sa) != 0 || stat(platform::ToUtf8(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

CBatchDlg::CBatchDlg()
{
    m_autoDocument = 0;
    InitPhotoInfo(m_info);
}

CBatchDlg::~CBatchDlg()
{
    m_optionMenu.Close(false);
    m_optionMenu.Release(0);
    // FinishItem releases only pictures the batch loaded itself; those handed over by the creator
    // are freed here.
    for (BatchItem& item : m_items) FreeImageBuffer(item.image);
    FreeImageBuffer(m_schemeOutput);
    FreeImageBuffer(m_result8);
    FreeImageBuffer(m_work);
    FreeImageBuffer(m_addIcon);
    FreeImageBuffer(m_removeIcon);
    FreePhotoInfo(m_info);
}

void CBatchDlg::Release(int32_t flag)
{
    m_optionMenu.Close(false);
    m_panel.Release(0);
    m_scheme.reset();
    CAlgorithmDialog::Release(flag);
}

int32_t CBatchDlg::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    m_folderText = m_naming.folder;
    // From here UpdateData(1) copies the controls into these members and UpdateData(0) copies them
    // back, so the bindings must exist before the first UpdateData below.
    AddDataExchange(kBatchOverwriteCheck, &m_overwrite, kDdxInt);
    AddDataExchange(kBatchKeepNameCheck, &m_keepName, kDdxInt);
    AddDataExchange(kBatchSourceFolderCheck, &m_sourceFolder, kDdxInt);
    AddDataExchange(kBatchNumberCheck, &m_numbering, kDdxInt);
    AddDataExchange(kBatchNameEdit, &m_nameText, kDdxString);
    AddDataExchange(kBatchFolderEdit, &m_folderText, kDdxString);
    LoadJpegPresets(m_presets);
    JpegPreset fallback;
    fallback.params = ZeroJpegOptimizeParams();
    fallback.params.quality = 95;
    fallback.params.chromaMode = kJpegChromaFull;
    fallback.params.metadataMode = 2;
    fallback.params.outputFlags = kJpegOutputWrite;
    SetJpegPresetName(fallback, Text(u"Defaultjpgpreset"));
    // The built-in preset goes last and is selected, so the list has an entry even when no preset
    // was loaded.
    m_presets.presets.push_back(fallback);
    SelectPreset(static_cast<int32_t>(m_presets.presets.size()) - 1);
    if (!LoadSkinImage(m_addIcon, GetSkinPath(u"add.png")) || !LoadSkinImage(m_removeIcon, GetSkinPath(u"sub.png"))) {
        return 0;
    }
    for (const DialogControlInfo& info : m_controls) {
        // The frame control only marks the place; the panel with its two 30-pixel buttons is put
        // on its corner.
        if (info.controlId == kBatchPanelFrame) {
            if (!m_panel.Create(m_window, this, kBatchPanelId, info.left, info.top, info.left + 60, info.top + 30, 3)) {
                return 0;
            }
            AddChild(&m_panel);
            const SpriteRect add{0, 0, 30, 30}, remove{30, 0, 60, 30};
            if (!m_panel.AddItem(kBatchAddItem, kPanelPushButton, nullptr, Text(u"Addfile"), nullptr, 0, 0, 30, 30) ||
                !SetLastPanelItemIcon(add, m_panel, &m_addIcon) ||
                !m_panel.AddItem(kBatchRemoveItem, kPanelPushButton, nullptr, Text(u"DelFile"), nullptr, 30, 0, 60,
                                 30) ||
                !SetLastPanelItemIcon(remove, m_panel, &m_removeIcon)) {
                return 0;
            }
        }
        if (info.controlId == kBatchProgressFrame) m_progressRect = {info.left, info.top, info.right, info.bottom};
    }
    FillList();
    UpdateData(0);
    UpdateControls();
    return 1;
}

// Copies the parameters into m_block. SaveItem later writes paths and buffers into that copy, so
// the preset in the list stays as it was. An index outside the list leaves the selection alone.
void CBatchDlg::SelectPreset(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_presets.presets.size())) return;
    m_preset = index;
    m_block = m_presets.presets[static_cast<size_t>(index)].params;
}

// Derives the captions and enabled states from the members. Call it after a change of format,
// position, preset, scheme, selection or m_running, or the controls show the old state.
void CBatchDlg::UpdateControls()
{
    const bool idle = !m_running;
    SetButtonText(GetControl(kBatchFormatButton), Text(kFormatKeys[std::clamp(m_format, 0, 2)]));
    SetButtonText(GetControl(kBatchPositionButton), Text(m_position ? u"AsPrefix" : u"AsSubfix"));
    if (m_preset >= 0 && m_preset < static_cast<int32_t>(m_presets.presets.size())) {
        SetButtonText(GetControl(kBatchPresetButton), PresetName(m_presets.presets[static_cast<size_t>(m_preset)]));
    }
    Enable(GetControl(kBatchPresetButton), idle && m_format == kBatchJpeg);
    SetButtonText(GetControl(kBatchSchemeButton), m_scheme ? m_scheme->displayName : std::u16string(Text(u"Noscheme")));
    Enable(GetControl(kBatchSchemeButton), idle);
    Enable(GetControl(kBatchFolderEdit), idle && !m_sourceFolder);
    Enable(GetControl(kBatchBrowseButton), idle && !m_sourceFolder);
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kBatchList));
    // Removing needs a selected row and no run in progress, because the run finds its photos by
    // index.
    m_panel.EnableItem(kBatchRemoveItem, idle && list != nullptr && list->m_selected >= 0 ? 1 : 0);
    m_panel.EnableItem(kBatchAddItem, idle ? 1 : 0);
    for (int32_t id : {static_cast<int32_t>(kBatchOverwriteCheck), static_cast<int32_t>(kBatchSourceFolderCheck),
                       static_cast<int32_t>(kBatchKeepNameCheck), static_cast<int32_t>(kBatchNumberCheck),
                       static_cast<int32_t>(kBatchNameEdit), static_cast<int32_t>(kBatchFormatButton),
                       static_cast<int32_t>(kBatchPositionButton), 1}) {
        Enable(GetControl(id), idle);
    }
    // This button drops the scheme, so it is enabled only while one is loaded.
    Enable(GetControl(kBatchSaveOnlyButton), idle && m_scheme != nullptr);
}

// Rebuilds the rows from m_items and keeps the selected index, unless the list has become too
// short for it. Row order equals item order, which RemoveFile relies on.
void CBatchDlg::FillList()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kBatchList));
    if (list == nullptr) return;
    const int32_t selected = list->m_selected;
    list->ClearListItems();
    for (const BatchItem& item : m_items) {
        std::u16string row = item.displayName;
        if (item.state == kBatchRunning) row += u"  ...";
        if (item.state == kBatchDone) row += u"  (OK)";
        if (item.state == kBatchFailed) row += u"  (!)";
        list->AddListItem(row, nullptr);
    }
    list->m_selected = selected < static_cast<int32_t>(m_items.size()) ? selected : -1;
    list->MarkDirty();
}

int32_t CBatchDlg::Message(std::u16string_view text, int32_t icon, int32_t buttons)
{
    // A messageBox hook, when set, answers in place of the real box.
    if (messageBox) return messageBox(text, icon, buttons);
    return ShowMessageBox(text, icon, buttons);
}

std::u16string CBatchDlg::ItemMessage(const char16_t* key, const char16_t* fallback, const BatchItem& item)
{
    return FormatText(GetLocalFormat(GetUIResources().stringTable, key, u"s", fallback), {item.displayName});
}

// Adds a path once and returns 1, or 0 for an empty or already listed one. The comparison is by
// text only.
int32_t CBatchDlg::AddPath(std::u16string_view path)
{
    if (path.empty()) return 0;
    for (const BatchItem& item : m_items) {
        if (item.path == path) return 0;
    }
    BatchItem item;
    item.path = std::u16string(path);
    std::u16string stem = PathStem(path);
    // Long stems are shortened for display: 45 units become 37 plus two dots, and the extension
    // follows. The path itself stays whole.
    if (stem.size() >= 39) stem = stem.substr(0, 37) + u"..";
    const size_t dot = path.find_last_of(u'.');
    const size_t slash = path.find_last_of(u'/');
    // A dot before the last slash belongs to a folder name and is not taken for an extension.
    if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash)) {
        stem += path.substr(dot);
    }
    item.displayName = stem.substr(0, 63);
    m_items.push_back(std::move(item));
    return 1;
}

void CBatchDlg::AddFiles()
{
    if (m_running) return;
    std::u16string answer;
    int32_t answered = 0;
    // The askFile hook replaces the file chooser; without the hook and without a window nothing is
    // answered and the list stays as it is.
    if (askFile) {
        answered = askFile(u"", answer);
    } else if (m_window != nullptr) {
        answered = m_window->Platform().ChooseFile(Text(u"Addfile"), u"", {}, false, answer);
    }
    if (answered != 1) return;
    // Several paths come one a line.
    size_t start = 0;
    // The text a, line feed, b gives a at 0 and b at 2, then start is 4 and the loop ends. Empty
    // lines reach AddPath, which refuses them.
    while (start <= answer.size()) {
        size_t end = answer.find(u'\n', start);
        if (end == std::u16string::npos) end = answer.size();
        AddPath(std::u16string_view(answer).substr(start, end - start));
        start = end + 1;
    }
    FillList();
    UpdateControls();
}

void CBatchDlg::RemoveFile()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kBatchList));
    if (m_running || list == nullptr || list->m_selected < 0 || list->m_selected >= static_cast<int32_t>(m_items.size())) {
        return;
    }
    // The picture is released by hand before its item leaves the list.
    FreeImageBuffer(m_items[static_cast<size_t>(list->m_selected)].image);
    m_items.erase(m_items.begin() + list->m_selected);
    // Without this FillList would keep the index, and the next photo would appear selected.
    list->m_selected = -1;
    FillList();
    UpdateControls();
}

void CBatchDlg::LoadScheme()
{
    std::u16string path;
    int32_t answered = 0;
    const std::u16string initial = UserSchemeFolder() + u"*.bvscm";
    if (askFile) {
        answered = askFile(initial, path);
    } else if (m_window != nullptr) {
        answered = m_window->Platform().ChooseFile(Text(u"dlgScheme"), initial, {u"*.bvscm"}, false, path);
    }
    if (answered != 1 || path.empty()) return;
    // The former scheme goes once a file is chosen, so a failed load leaves none. Cancelling the
    // chooser returns earlier and keeps it.
    m_scheme.reset();
    auto scheme = std::make_unique<SchemeDefinition>();
    if (LoadAutomationScheme(path, *scheme)) {
        m_scheme = std::move(scheme);
    } else {
        Message(Text(u"FailedToLoadScheme"), kIconWarning, kMessageBoxOk);
    }
    UpdateControls();
}

// Opens the shared menu at the top right corner of the button. The caller must have filled it
// before.
void CBatchDlg::ShowMenuAt(int32_t buttonId)
{
    CDialogControl* button = GetControl(buttonId);
    if (button == nullptr || m_window == nullptr) return;
    const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
    m_optionMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

int32_t CBatchDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmButtonClicked:
        switch (message.p1) {
        case kBatchPresetButton:
            m_optionMenu.Close(false);
            // The preset, format and position buttons share one menu, so each closes and empties
            // it before adding its own entries.
            m_optionMenu.m_items.clear();
            for (size_t i = 0; i < m_presets.presets.size(); ++i) {
                const std::u16string name = CopyTextEllipsis(PresetName(m_presets.presets[i]), 64);
                m_optionMenu.AddItem(u"", static_cast<int32_t>(600 + i), name.c_str(), nullptr);
            }
            ShowMenuAt(kBatchPresetButton);
            break;
        case kBatchBrowseButton: {
            // Takes over what was typed so far; otherwise UpdateData(0) below would put older
            // values back into the edits.
            UpdateData(1);
            std::u16string folder;
            if (m_window != nullptr && m_window->Platform().ChooseFolder(Text(u"SelectFolder"), m_folderText, folder)) {
                m_folderText = folder;
                UpdateData(0);
            }
            break;
        }
        case kBatchFormatButton:
            m_optionMenu.Close(false);
            m_optionMenu.m_items.clear();
            for (int32_t i = 0; i < 3; ++i) m_optionMenu.AddItem(u"", 400 + i, Text(kFormatKeys[i]), nullptr);
            ShowMenuAt(kBatchFormatButton);
            break;
        case kBatchPresetTip: Message(Text(u"jpgpresettip"), 0, kMessageBoxOk); break;
        case kBatchPositionButton:
            m_optionMenu.Close(false);
            m_optionMenu.m_items.clear();
            m_optionMenu.AddItem(u"", 500, Text(u"AsSubfix"), nullptr);
            m_optionMenu.AddItem(u"", 501, Text(u"AsPrefix"), nullptr);
            ShowMenuAt(kBatchPositionButton);
            break;
        case kBatchSchemeButton: LoadScheme(); break;
        case kBatchSchemeTip: Message(Text(u"schemetip"), 0, kMessageBoxOk); break;
        case kBatchSaveOnlyButton:
            m_scheme.reset();
            UpdateControls();
            break;
        default: break;
        }
        break;
    case kSmSelectionChanged: UpdateControls(); break;
    case kSmMenuCommand: {
        const auto id = static_cast<int32_t>(message.p1);
        // The id range tells which menu was used: 400 to 402 are formats, 500 and 501 the
        // position, 600 and up presets. Id 602 selects preset 2.
        if (id >= 400 && id <= 402) m_format = id - 400;
        if (id == 500 || id == 501) m_position = id - 500;
        if (id >= 600) SelectPreset(id - 600);
        UpdateControls();
        break;
    }
    case kSmPanelClicked:
        if (message.p1 == kBatchAddItem) AddFiles();
        if (message.p1 == kBatchRemoveItem) RemoveFile();
        break;
    case kSmCheckToggled:
        if (message.p1 == kBatchSourceFolderCheck) {
            // The new check state must be in m_sourceFolder before UpdateControls enables or
            // disables the folder edit.
            UpdateData(1);
            UpdateControls();
        }
        break;
    default: break;
    }
    // Messages without a case here, the end of a run among them, still reach the base class.
    return CAlgorithmDialog::OnMessage(message);
}

// Starts the run and returns 0. The dialog is ended by ProcessNextItem through the base class,
// once the list is through.
int32_t CBatchDlg::OnOK()
{
    if (m_running || !UpdateData(1)) return 0;
    // m_naming is filled once here, so all photos of the run follow the same rules. The text is
    // cut to 32 units and the folder to 1000.
    m_naming.overwriteSource = m_overwrite ? 1 : 0;
    m_naming.keepName = m_keepName ? 1 : 0;
    m_naming.sourceFolder = m_sourceFolder ? 1 : 0;
    m_naming.numbering = m_numbering ? 1 : 0;
    m_naming.text = m_nameText.substr(0, 32);
    m_naming.prefix = m_position;
    m_naming.format = m_format;
    m_naming.folder = m_folderText.substr(0, 1000);
    m_running = 1;
    m_current = 0;
    m_overwriteConfirmed = 0;
    m_stopRequested = 0;
    if (!m_scheme) {
        // Without a scheme each photo is only loaded and saved in the chosen format.
        for (BatchItem& item : m_items) item.saveOnly = 1;
    }
    UpdateControls();
    ProcessNextItem(0);
    return 0;
}

// Ends the run but leaves the dialog open. Finished and failed items keep their state, so the next
// OK takes up only those still waiting.
void CBatchDlg::StopRun()
{
    m_running = 0;
    UpdateControls();
    FillList();
}

// Records the outcome and goes straight on to the next item. Callers must return right after it,
// since it may already have started another run or ended the dialog.
void CBatchDlg::FinishItem(int32_t index, bool done)
{
    if (index >= 0 && index < static_cast<int32_t>(m_items.size())) {
        BatchItem& item = m_items[static_cast<size_t>(index)];
        item.state = done ? kBatchDone : kBatchFailed;
        // Only a picture loaded by the batch is freed. The item is now done or failed, so
        // ProcessNextItem will not ask for it again.
        if (item.loaded) FreeImageBuffer(item.image);
    }
    FillList();
    ProcessNextItem(index + 1);
}

// Looks for the next waiting item from index on, loads it and starts its work, then returns to the
// message loop. Later steps arrive through OnComputeDone.
void CBatchDlg::ProcessNextItem(int32_t index)
{
    for (;; ++index) {
        m_current = index;
        m_progressPercent = 0;
        m_progressDirty = 1;
        // The end of the list is tested before the stop request, so a cancel during the last photo
        // still closes the dialog as OK.
        if (index >= static_cast<int32_t>(m_items.size())) {
            m_running = 0;
            CAlgorithmDialog::OnOK();
            return;
        }
        // A cancel takes effect here, between two photos, never in the middle of one.
        if (m_stopRequested) {
            m_running = 0;
            CAlgorithmDialog::OnCancel();
            return;
        }
        const BatchItem& item = m_items[static_cast<size_t>(index)];
        if (item.state == kBatchWaiting || item.state == kBatchRunning) break;
    }
    BatchItem& item = m_items[static_cast<size_t>(index)];
    item.state = kBatchRunning;
    m_outputPath.clear();
    FillList();
    if (!item.hasImage) {
        CBVDoc document;
        bool loaded = !item.path.empty() && document.OpenImage(item.path) != 0;
        if (loaded) {
            ReadPhotoInfo(m_info, platform::ToUtf8(item.path));
            const CBVLayer* layer = document.GetActiveLayer();
            // The document is a local and goes away at the end of this block, so the pixels are
            // copied into the item.
            loaded = layer != nullptr && CopyImageBGRA16(item.image, &layer->m_pixels);
        }
        if (!loaded) {
            Message(ItemMessage(u"ErrOpeninbat", u"%s could not be opened.", item), kIconWarning, kMessageBoxOk);
            FinishItem(index, false);
            return;
        }
        item.hasImage = 1;
        // Marks the picture as the batch's own, which lets FinishItem free it and PendingSourceAt
        // still treat the file as a source.
        item.loaded = 1;
    } else {
        // The picture was handed over already, but its metadata is still read from the file.
        // Clearing first keeps the previous photo's data out of an item without a path.
        ClearPhotoInfoItems(m_info);
        if (!item.path.empty()) ReadPhotoInfo(m_info, platform::ToUtf8(item.path));
    }
    m_progressPercent = 20;
    if (m_scheme && !item.saveOnly) {
        m_runner.m_scheme = m_scheme.get();
        m_runner.m_strength = 100;
        m_runner.m_keepSize = 0;
        // The scheme gets the range from 20, already reached by loading, to 80; SaveItem gives the
        // JPEG writer 80 to 100.
        m_runner.SetParent(nullptr, 20, 80);
        FreeImageBuffer(m_schemeOutput);
        // The caller id carries both the stage and the item index. A started run ends this call,
        // and OnComputeDone picks the item up again.
        if (StartRun(&m_runner, &item.image, &m_schemeOutput, m_scheme.get(), kBatchImageReady + index)) return;
        Message(ItemMessage(u"Errinbat", u"%s could not be converted.", item), kIconWarning, kMessageBoxOk);
        FinishItem(index, false);
        return;
    }
    // SaveItem reads m_schemeOutput in both cases, so an unprocessed picture is put there too.
    CopyImageBGRA16(m_schemeOutput, &item.image);
    // As if a scheme had run: the rest goes on from the message loop.
    PostSpriteMessage(this, kSmAlgorithm, kAlgorithmEndBase + kBatchImageReady + index, 1, this);
}

// Finds another item whose file still has to be read and is the one at path; -1 when there is
// none. Done and failed items no longer need their file and are passed over.
int32_t CBatchDlg::PendingSourceAt(std::u16string_view path, int32_t index) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const BatchItem& other = m_items[i];
        if (static_cast<int32_t>(i) == index || other.path.empty()) continue;
        if (other.state != kBatchWaiting && other.state != kBatchRunning) continue;
        if (other.hasImage && !other.loaded) continue;  // the creator's picture, read already
        if (SameFile(other.path, path)) return static_cast<int32_t>(i);
    }
    return -1;
}

// Second stage of an item: converts m_schemeOutput to 8 bits and writes it. Other formats are
// finished within this call, while JPEG goes on in a run of its own.
void CBatchDlg::SaveItem(int32_t index)
{
    BatchItem& item = m_items[static_cast<size_t>(index)];
    if (item.path.empty()) {
        Message(ItemMessage(u"IgnoreNoFileinbat", u"%s has no file.", item), kIconWarning, kMessageBoxOk);
        // An item without a file is reported and goes back to waiting, and the run continues with
        // the next one.
        item.state = kBatchWaiting;
        FillList();
        ProcessNextItem(index + 1);
        return;
    }
    m_outputPath = BatchOutputPath(m_naming, item.path, index, m_outputType);
    if (!m_naming.overwriteSource && !m_overwriteConfirmed && SameFile(m_outputPath, item.path)) {
        // Only answer 6 lets the save go on; any other puts the item back to waiting and stops the
        // run. Once given, the consent holds until the next OK.
        if (Message(Text(u"Askoverwrite"), 1, kMessageBoxYesNo) != 6) {
            item.state = kBatchWaiting;
            StopRun();
            return;
        }
        m_overwriteConfirmed = 1;
    }
    // Another photo of the list that is not read yet is never lost silently.
    if (PendingSourceAt(m_outputPath, index) >= 0 &&
        Message(Text(u"AskoverwriteOther"), 1, kMessageBoxYesNo) != 6) {
        item.state = kBatchWaiting;
        StopRun();
        return;
    }
    if (!ConvertImageToBGRA8Dithered(m_result8, m_schemeOutput)) {
        Message(ItemMessage(u"Errinbat", u"%s could not be converted.", item), kIconWarning, kMessageBoxOk);
        FinishItem(index, false);
        return;
    }
    if (m_outputType == kFileTypeJpeg) {
        // The encoder writes to a temporary name, so the output path is not touched until
        // OnComputeDone finishes the save.
        m_jpegTemporary = JpegTemporaryFor(m_outputPath);
        m_block.outputFlags = kJpegOutputWrite;
        SetJpegOutputPath(m_block, m_jpegTemporary);
        // The parameters point at members, not locals, because the encoder still uses them after
        // this function has returned.
        m_block.source = &m_result8;
        m_block.work = &m_work;
        m_block.third = &m_result8;
        m_optimiser.m_params = &m_block;
        m_optimiser.SetParent(nullptr, 80, 100);
        if (!m_jpegTemporary.empty() &&
            StartRun(&m_optimiser, nullptr, nullptr, &m_block, kBatchJpegWritten + index)) {
            return;
        }
        Message(ItemMessage(u"Errinbat", u"%s could not be converted.", item), kIconWarning, kMessageBoxOk);
        FinishItem(index, false);
        return;
    }
    // BMP is written without metadata. The format menu offers no TIFF, so that type comes up only
    // when a source is overwritten.
    const int withMetadata = m_outputType == kFileTypePng || m_outputType == kFileTypeTiff;
    const bool written =
        WriteImageReplacing(m_result8, m_outputPath, 0, 195, withMetadata ? &m_info : nullptr) == kSaveDone;
    if (!written) Message(ItemMessage(u"ErrBatSave", u"%s could not be saved.", item), kIconWarning, kMessageBoxOk);
    FinishItem(index, written);
}

// Continues the item after a run. The caller id gives the stage: from kBatchImageReady the picture
// is ready to save, from kBatchJpegWritten the temporary JPEG is complete. Any other outcome
// counts as a failed item.
void CBatchDlg::OnComputeDone(int32_t callerId, int32_t ok)
{
    // Taking the remainder gives back the index added to the stage's base. This needs bases that
    // are multiples of 1000 and indexes below 1000.
    const int32_t index = callerId % 1000;
    // A message that arrives after the run has stopped only redraws the dialog.
    if (index < 0 || index >= static_cast<int32_t>(m_items.size()) || !m_running) {
        MarkDirty();
        return;
    }
    BatchItem& item = m_items[static_cast<size_t>(index)];
    if (ok == 1 && callerId >= kBatchImageReady && callerId < kBatchJpegWritten) {
        SaveItem(index);
        return;
    }
    if (ok == 1 && callerId >= kBatchJpegWritten) {
        // The metadata goes into the finished file before it takes the name.
        const int32_t saved = FinishJpegSave(m_jpegTemporary, m_outputPath, m_block.metadataMode, &m_info);
        // FinishJpegSave has dealt with the temporary file, so its name is forgotten whether the
        // save worked or not.
        m_jpegTemporary.clear();
        // A photo saved without its metadata still counts as done.
        if (saved != kSaveDone && saved != kSaveNoMetadata) {
            Message(ItemMessage(u"ErrBatSave", u"%s could not be saved.", item), kIconWarning, kMessageBoxOk);
            FinishItem(index, false);
            return;
        }
        FinishItem(index, true);
        return;
    }
    // After a failed encoder run the partly written file is removed; a failed scheme run has no
    // temporary name and skips this.
    if (!m_jpegTemporary.empty()) {
        platform::DeleteFileAt(platform::ToUtf8(m_jpegTemporary));
        m_jpegTemporary.clear();
    }
    Message(ItemMessage(u"Errinbat", u"%s could not be converted.", item), kIconWarning, kMessageBoxOk);
    FinishItem(index, false);
}

void CBatchDlg::OnCancel()
{
    // While a run is on, only the request is noted and the dialog stays open until ProcessNextItem
    // sees it.
    if (m_running) {
        m_stopRequested = 1;
        return;
    }
    m_optionMenu.Close(false);
    CAlgorithmDialog::OnCancel();
}

void CBatchDlg::DrawProgress()
{
    const SpriteRect r = m_progressRect;
    if (r.right <= r.left || r.bottom <= r.top || !m_surface.HasPixels()) return;
    BlendFillRect(m_surface, r.left, r.top, r.right, r.bottom, 0x000000, 256);
    // At least 1, so an empty list does not divide by zero.
    const int32_t count = std::max<int32_t>(1, static_cast<int32_t>(m_items.size()));
    if (m_running) {
        // Finished items count 100 each and the current one its own percentage. The third of four
        // photos at 50 gives (2 * 100 + 50) / 4 = 62.
        const int32_t overall = (m_current * 100 + m_progressPercent.load()) / count;
        const int32_t width = (r.right - r.left) * std::clamp(overall, 0, 100) / 100;
        BlendFillRect(m_surface, r.left, r.top, r.left + width, r.bottom, 0x3B8EEA, 100);
        ImageBGRA8 text{};
        int cut = 0;
        if (RenderText(GetUIResources().kit, FormatText(u"%02d%%", {overall}), text, nullptr, 0, 80, cut)) {
            DrawTextMask(m_surface, text, r.right - 70, r.top + (r.bottom - r.top - text.height) / 2, 0xE6E6E6);
        }
        // Freed whether or not the text could be rendered; text starts out zeroed, so there is
        // nothing stale to release.
        FreeImageBuffer(text);
    }
    Invalidate(r.left, r.top, r.right, r.bottom);
    m_progressDirty = 0;
}
