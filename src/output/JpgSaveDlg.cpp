/*
 * Turns the controls of a JPEG save dialog into encoder runs and shows what each run produced.
 * UpdateData(1) brings typed values into the members, FillBlock gathers members and sliders into
 * m_block, and StartRun hands that block to the shared optimiser. OnComputeDone then copies m_work
 * into the displayed image, and BuildInfoTexts prepares the lines that Draw paints. Previews and
 * saves share the optimiser, block and work image, so SaveJpeg first ends a running preview, and
 * m_saving keeps new previews and most input out until the save's run has ended.
 */
#include "output/JpgSaveDlg.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/SaveLayerPng.h"
#include "core/BVDoc.h"
#include "core/PhotoInfo.h"
#include "output/SaveOperations.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/EditSprite.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SButton.h"
#include "ui/SliderSprite.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kMenuRow = 20;
// Presets get the menu ids 400 to 499. A hundred is the limit because OnMessage tells the menus
// apart by id / 100, and id 500 would already count as a metadata choice.
constexpr int32_t kMaxMenuPresets = 100;

// A key without a translation is shown as itself, so callers always get a usable string for a
// non-null key.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// The index in each of these three tables is the mode value stored in the block, and also the last
// two digits of the menu id. Reordering a table would change what a stored preset or a menu choice
// means.
const char16_t* const kMetadataKeys[] = {u"exifnone", u"exiflimit", u"exifAll"};
const char16_t* const kResizeKeys[] = {u"imagesizenone", u"imagesizewidth", u"imagesizeheight", u"imagesizelong",
                                       u"imagesizetotal"};
const char16_t* const kPolicyKeys[] = {u"polycynochange", u"polycyshrink", u"polycyquality"};

// The length check comes before the read because a name that fills the whole array has no
// terminator.
std::u16string PresetNameOf(const JpegPreset& preset)
{
    size_t n = 0;
    while (n < kJpegPresetNameUnits && preset.name[n] != 0) ++n;
    return std::u16string(preset.name, n);
}

// Equal settings: every stored field (the image references are stored as zero).
bool SameSettings(const JpegOptimizeParams& a, const JpegOptimizeParams& b)
{
    // Comparing the stored bytes leaves the image references out, since they are written as zero.
    // Two blocks that point at different images can therefore still be equal.
    std::vector<uint8_t> x(kJpegOptimizeParamsSize), y(kJpegOptimizeParamsSize);
    WriteJpegOptimizeParams(a, x.data());
    WriteJpegOptimizeParams(b, y.data());
    return x == y;
}

// A null control, or one of another type, makes the cast yield null and the call does nothing, so
// callers can pass the result of GetControl unchecked.
void SetButtonText(CDialogControl* control, std::u16string_view text)
{
    if (auto* button = dynamic_cast<CSButton*>(control)) button->SetText(text);
}

}  // namespace

CJpgSaveDlg::CJpgSaveDlg()
{
    // This localized text doubles as the sign that no preset is picked: EnableAll compares the
    // name with it before enabling the delete button.
    m_presetName = Text(u"jpgpresetdefault");
    m_block.formatMark = 2;
}

// The three image buffers belong to the dialog. The block given to the optimiser merely points at
// the source and work images.
CJpgSaveDlg::~CJpgSaveDlg()
{
    m_optionMenu.Close(false);
    m_optionMenu.Release(0);
    FreeImageBuffer(m_previewSource);
    FreeImageBuffer(m_previewResult);
    FreeImageBuffer(m_work);
}

void CJpgSaveDlg::Release(int32_t flag)
{
    m_optionMenu.Close(false);
    CFilterDialog::Release(flag);
}

// Fills the members the controls are later loaded from, so OnInitDialog must call it before
// UpdateData(0). A zero result, from a null document or a failed flattening, makes OnInitDialog
// fail as well.
int32_t CJpgSaveDlg::PrepareImages()
{
    if (m_jpegDocument == nullptr) return 0;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    const int ok = FlattenDocumentTo8(*m_jpegDocument, m_previewSource);
    // Hidden before the result is tested, so a failed flattening doesn't leave the progress
    // display up.
    if (m_window != nullptr) m_window->HideProgress();
    if (!ok) return 0;
    m_chroma = CJpegOptimize::IsDetailedImage(m_previewSource);
    // Three bytes per pixel is the size assumed for a document without a file; the 64-bit cast
    // comes first so that large images don't overflow the product.
    m_sourceSize = static_cast<int64_t>(m_previewSource.height) * m_previewSource.width * 3;
    if (m_jpegDocument->m_path[0] != 0) {
        m_hasFile = 1;
        std::error_code ec;
        // The error_code form reports a missing or unreadable file without throwing. In that case
        // m_sourceSize keeps the uncompressed size set above.
        const auto size = std::filesystem::file_size(platform::ToUtf8(std::u16string_view(m_jpegDocument->m_path)), ec);
        if (!ec) m_sourceSize = static_cast<int64_t>(size);
    }
    LoadJpegPresets(m_presets);
    return 1;
}

int32_t CJpgSaveDlg::OnInitDialog()
{
    // The base initialisation runs before the GetControl calls below, which depend on the controls
    // being there.
    if (m_jpegDocument == nullptr || !CFilterDialog::OnInitDialog()) return 0;
    if (auto* quality = dynamic_cast<CSliderSprite*>(GetControl(kJpgQualitySlider))) {
        quality->m_minimum = 0;
        quality->m_maximum = 100;
        quality->m_scale = 1;
        quality->m_value = 90;
        quality->UpdateValueText();
    }
    if (auto* smoothing = dynamic_cast<CSliderSprite*>(GetControl(kJpgSmoothingSlider))) {
        smoothing->m_minimum = 0;
        smoothing->m_maximum = 100;
        smoothing->m_scale = 1;
        smoothing->m_value = 0;
        smoothing->UpdateValueText();
    }
    // These bindings let UpdateData(1) read the controls into the members and UpdateData(0) write
    // them back. The sliders aren't bound, so FillBlock and PickPreset handle them directly.
    AddDataExchange(kJpgChromaCheck, &m_chroma, kDdxInt);
    AddDataExchange(kJpgAdaptiveCheck, &m_adaptive, kDdxInt);
    AddDataExchange(kJpgDampingCheck, &m_damping, kDdxInt);
    AddDataExchange(kJpgResizeLimitEdit, &m_resizeLimit, kDdxUnsigned);
    AddDataExchange(kJpgTargetEdit, &m_targetKB, kDdxUnsigned);
    // Both fields are exchanged as unsigned numbers, so only digits are accepted: no sign, point
    // or space.
    for (int32_t id : {kJpgResizeLimitEdit, kJpgTargetEdit}) {
        if (auto* edit = dynamic_cast<CEditSprite*>(GetControl(id))) {
            edit->m_filter = kEditFilterAllowed;
            edit->m_allowed = u"0123456789";
        }
    }
    for (const DialogControlInfo& info : m_controls) {
        if (info.controlId == kJpgInfoFrame) {
            m_infoRect = {info.left, info.top, info.right, m_controlsHeight - 40};
        }
    }
    if (!PrepareImages()) return 0;
    for (int32_t id : {kViewButtonFirst + kViewDocument, kBlendButtonId, kMaskButtonId}) m_viewPanel.EnableItem(id, 0);
    // The result starts as a copy of the source, which gives the "after" view something to show
    // until the first run ends.
    if (!CopyImageBGRA8(m_previewResult, &m_previewSource)) return 0;
    m_beforeView.SetImage(&m_previewSource, Text(u"viewBefore"));
    m_afterView.SetImage(&m_previewResult, Text(u"viewAfter"));
    // No preset is picked at the start, so there is nothing to delete.
    if (CDialogControl* del = GetControl(kJpgDeletePresetButton)) del->m_enabled = 0;
    // Loads the controls from the members, including the chroma choice PrepareImages has just
    // made. It has to precede the compute request, because StartCompute reads the controls back.
    UpdateData(0);
    UpdateOptionTexts();
    RequestCompute();
    return 1;
}

void CJpgSaveDlg::UpdateOptionTexts()
{
    // Clamping keeps an out-of-range mode inside its table: a resize mode of 7 would show the text
    // of entry 4.
    SetButtonText(GetControl(kJpgMetadataButton), Text(kMetadataKeys[std::clamp(m_metadataMode, 0, 2)]));
    SetButtonText(GetControl(kJpgResizeButton), Text(kResizeKeys[std::clamp(m_resizeMode, 0, 4)]));
    SetButtonText(GetControl(kJpgPolicyButton), Text(kPolicyKeys[std::clamp(m_sizePolicy, 0, 2)]));
    SetButtonText(GetControl(kJpgPresetButton), m_presetName);
    if (CDialogControl* target = GetControl(kJpgTargetEdit)) {
        // A size target matters only under a size policy, and the field has to stay disabled
        // during a save. Callers that end a save must therefore clear m_saving before they get
        // here.
        target->m_enabled = (m_sizePolicy != 0 && !m_saving) ? 1 : 0;
        target->MarkDirty();
    }
}

// The typed target covers the whole file, while the optimiser produces just the image data, so the
// size of the metadata to be added is taken into account. Without photo information the typed
// number is used as it is.
int32_t CJpgSaveDlg::TargetKB(int32_t typedKB) const
{
    if (m_photoInfo == nullptr) return typedKB;
    return JpegTargetAfterMetadata(typedKB, GetPhotoInfoItemsSize(m_metadataMode, *m_photoInfo));
}

void CJpgSaveDlg::FillBlock(JpegOptimizeParams& block) const
{
    // Starting from a fresh block clears the output path, the flags and the image references.
    // Callers have to set these after FillBlock, never before.
    block = JpegOptimizeParams{};
    block.formatMark = 2;
    int32_t quality = 90, smoothing = 0;
    if (auto* slider = dynamic_cast<CSliderSprite*>(const_cast<CJpgSaveDlg*>(this)->GetControl(kJpgQualitySlider))) {
        // Slider values are divided by the slider's scale, taken as at least 1 so that a zero
        // scale can't divide by zero. With the scale of 1 set in OnInitDialog, a value of 90 gives
        // quality 90.
        quality = static_cast<int32_t>(slider->m_value / std::max(1.0, static_cast<double>(slider->m_scale)));
    }
    if (auto* slider = dynamic_cast<CSliderSprite*>(const_cast<CJpgSaveDlg*>(this)->GetControl(kJpgSmoothingSlider))) {
        smoothing = static_cast<int32_t>(slider->m_value / std::max(1.0, static_cast<double>(slider->m_scale)));
    }
    block.quality = std::clamp(quality, 0, 100);
    block.chromaMode = m_chroma ? kJpegChromaFull : kJpegChromaSubsampled;
    block.metadataMode = static_cast<uint8_t>(m_metadataMode);
    block.adaptiveTable = m_adaptive ? 1 : 0;
    block.damping = m_damping ? 1 : 0;
    block.smoothing = std::clamp(smoothing, 0, 100);
    block.resizeMode = static_cast<uint8_t>(m_resizeMode);
    block.resizeLimit = m_resizeLimit;
    block.targetMode = static_cast<uint8_t>(m_sizePolicy);
    block.targetKB = TargetKB(m_targetKB);
}

void CJpgSaveDlg::StartCompute()
{
    // During a save the optimiser, m_block and m_work belong to that run, so a preview request is
    // dropped here. Input that can't be read from the controls starts nothing either.
    if (m_saving || !CDialogSprite::UpdateData(1)) return;
    FillBlock(m_block);
    // The compute-only flag wins over the write flag, so a preview encodes and reports a size
    // without writing a file.
    m_block.outputFlags = kJpegOutputWrite | kJpegOutputComputeOnly;
    m_block.source = &m_previewSource;
    m_block.work = &m_work;
    m_block.third = &m_previewSource;
    StartRun(&m_optimiser, nullptr, nullptr, &m_block, kJpgPreviewRun);
}

void CJpgSaveDlg::EnableAll(bool enabled)
{
    // Switches every control in the layout, then the view buttons and the close button, which
    // aren't in that list.
    for (const DialogControlInfo& info : m_controls) {
        if (CDialogControl* control = GetControl(info.controlId)) {
            control->m_enabled = enabled ? 1 : 0;
            control->MarkDirty();
        }
    }
    for (int32_t id = kViewButtonFirst; id <= kViewButtonFirst + kViewAboveBelow; ++id) {
        m_viewPanel.EnableItem(id, enabled ? 1 : 0);
    }
    m_closeButton.m_enabled = enabled ? 1 : 0;
    // Enabling everything also enables controls that depend on state, so the delete button and the
    // target field are worked out again afterwards.
    if (enabled) {
        const bool picked = FindJpegPreset(m_presets, m_presetName) != nullptr &&
                            m_presetName != Text(u"jpgpresetdefault");
        if (CDialogControl* del = GetControl(kJpgDeletePresetButton)) del->m_enabled = picked ? 1 : 0;
        UpdateOptionTexts();
    }
}

// Builds the name from the last finished computation, not from what the controls say now. With a
// size policy, an encoded size of 204800 bytes and no photo information, (512 + 204800) / 1024
// gives "-200K".
std::u16string CJpgSaveDlg::ProposedName() const
{
    std::u16string name;
    const std::u16string source = m_jpegDocument != nullptr ? std::u16string(m_jpegDocument->m_path) : u"";
    name = source.empty() ? std::u16string(Text(u"untitle")) : GetLastSavePath(kLastSaveJpg, source);
    if (m_previewResult.HasPixels() && m_previewResult.pixelCount != m_previewSource.pixelCount) {
        name += FormatText(u"-%dx%d", {m_previewResult.width, m_previewResult.height});
    }
    if (m_lastPolicy != 0) {
        const int64_t allowance =
            m_photoInfo != nullptr ? GetPhotoInfoItemsSize(m_metadataMode, *m_photoInfo) : 512;
        name += FormatText(u"-%dK", {static_cast<int64_t>((allowance + m_optimiser.m_lastSize) / 1024)});
    }
    return name;
}

void CJpgSaveDlg::SaveJpeg(int32_t close)
{
    if (m_saving || !CDialogSprite::UpdateData(1)) return;
    std::u16string path;
    const std::u16string initial = ProposedName();
    int32_t answered = 0;
    // An installed askPath replaces the platform's chooser. With neither a callback nor a window
    // the answer stays 0 and the save ends quietly.
    if (askPath) {
        answered = askPath(initial, path);
    } else if (m_window != nullptr) {
        answered = m_window->Platform().ChooseFile(m_title, initial, {u"*.jpg"}, true, path);
    }
    if (answered != 1 || path.empty()) return;
    // A dot counts as an extension only after the last slash: "/a.b/photo" becomes
    // "/a.b/photo.jpg", while "/a/photo.jpeg" stays as it is.
    const size_t slash = path.find_last_of(u'/');
    const size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) path += u".jpg";
    // A preview under way ends first: the save takes the optimiser.
    if (IsComputing()) {
        WaitForAlgorithmThread(true);
        ForgetRunsInFlight();
    }
    // Drops a preview still waiting to restart, so that it can't follow the one just stopped and
    // compete with the save.
    m_restartPending = 0;
    // The run writes to this temporary path, and FinishJpegSave deals with the real target once
    // encoding has succeeded. An existing target is thus untouched while the encoder works.
    m_saveTemporary = JpegTemporaryFor(path);
    if (m_saveTemporary.empty()) {
        ShowMessageBox(Text(u"ErrorSave"), 0, kMessageBoxOk);
        return;
    }
    m_saveTarget = path;
    FillBlock(m_block);
    m_block.outputFlags = kJpegOutputWrite;
    // Must follow FillBlock, which empties the path.
    SetJpegOutputPath(m_block, m_saveTemporary);
    m_block.source = &m_previewSource;
    m_block.work = &m_work;
    m_block.third = &m_previewSource;
    // Set before the controls are disabled and before the run starts, so that no message can get a
    // preview in between.
    m_saving = 1;
    EnableAll(false);
    // The caller id carries the choice between closing and staying through to OnComputeDone. If
    // the run can't start, OnComputeDone won't undo the saving state, so it is undone here.
    if (!StartRun(&m_optimiser, nullptr, nullptr, &m_block, close ? kJpgSaveCloseRun : kJpgSaveCopyRun)) {
        m_saving = 0;
        EnableAll(true);
        ShowMessageBox(Text(u"algorithmerror"), 0, kMessageBoxOk);
        return;
    }
    SetLastSavePath(kLastSaveJpg, path);
}

// Receives the end of previews and saves alike. Both refresh the displayed image and the
// information lines; ids from kJpgSaveCopyRun up also finish the file and release the controls.
void CJpgSaveDlg::OnComputeDone(int32_t callerId, int32_t ok)
{
    m_computedOnce = 1;
    const bool done = ok == kJpegOptimizeDone;
    if (done && m_work.HasPixels()) {
        // The "after" view shows m_previewResult, so its lock is held while the pixels are
        // replaced. Copying also leaves m_work free for the next run to overwrite.
        std::lock_guard<std::recursive_mutex> guard(m_afterView.m_lock.Native());
        CopyImageBGRA8(m_previewResult, &m_work);
    }
    if (done) {
        m_afterView.SetImage(&m_previewResult, Text(u"viewAfter"));
        m_lastPolicy = m_block.targetMode;
    }
    if (callerId >= kJpgSaveCopyRun) {
        // Cleared before EnableAll, because UpdateOptionTexts would otherwise keep the target
        // field disabled.
        m_saving = 0;
        EnableAll(true);
        int32_t saved = kSaveFailed;
        if (done) {
            // Uses the metadata mode recorded in the block when the save began, the same one its
            // size target was worked out with.
            saved = FinishJpegSave(m_saveTemporary, m_saveTarget, m_block.metadataMode, m_photoInfo);
        } else {
            // A run that didn't finish may have left part of a file behind, so the temporary is
            // removed and the target isn't touched.
            platform::DeleteFileAt(platform::ToUtf8(m_saveTemporary));
        }
        m_saveTemporary.clear();
        // Missing metadata has its own message. As this result differs from kSaveDone, the dialog
        // also stays open after OK.
        if (saved == kSaveNoMetadata) {
            ShowMessageBox(Text(u"errormeta"), 0, kMessageBoxOk);
        } else if (done && saved != kSaveDone) {
            ShowMessageBox(Text(u"ErrorSave"), 0, kMessageBoxOk);
        }
        BuildInfoTexts();
        // A save that did not make its file is an error, never a close.
        CAlgorithmDialog::OnComputeDone(callerId, done ? 1 : 0);
        // Calls the base OnOK directly, since this class's own OnOK would start another save.
        if (saved == kSaveDone && callerId == kJpgSaveCloseRun) CAlgorithmDialog::OnOK();
        return;
    }
    BuildInfoTexts();
    CAlgorithmDialog::OnComputeDone(callerId, ok != 0 ? 1 : 0);
}

void CJpgSaveDlg::BuildInfoTexts()
{
    // Ratios compare sizes with three bytes per pixel: a 1000 x 1000 image in a 300000-byte file
    // gives 3000000 / 300000, shown as 10.0:1. Sizes are at least 1 to avoid dividing by zero, and
    // a ratio below 1 is shown as 1.
    const double raw = static_cast<double>(m_previewSource.width) * m_previewSource.height * 3;
    const int64_t allowance = m_photoInfo != nullptr ? GetPhotoInfoItemsSize(m_metadataMode, *m_photoInfo) : 0;
    const double source = static_cast<double>(std::max<int64_t>(1, m_sourceSize));
    const double fresh = static_cast<double>(std::max<int64_t>(1, m_optimiser.m_lastSize + allowance));
    StringTable& table = GetUIResources().stringTable;
    // Draw reads the same lines under this lock, so it can't meet a half-changed set.
    std::lock_guard<std::recursive_mutex> guard(m_lock.Native());
    if (m_hasFile) {
        m_infoLines[0] = FormatText(GetLocalFormat(table, u"orgfileinfo", u"ff", u"Source: %.1f KB (%.1f:1)"),
                                    {source / 1024.0, std::max(1.0, raw / source)});
    } else {
        m_infoLines[0] = FormatText(GetLocalFormat(table, u"orgimageinfo", u"f", u"Source: %.1f KB"),
                                    {source / 1024.0});
    }
    m_infoLines[1] = FormatText(GetLocalFormat(table, u"curfileinfo", u"ff", u"New: %.1f KB (%.1f:1)"),
                                {fresh / 1024.0, std::max(1.0, raw / fresh)});
    // When the optimiser reports no quality of its own (zero), the requested one is shown.
    const int32_t quality = m_optimiser.m_foundQuality != 0 ? m_optimiser.m_foundQuality : m_block.quality;
    m_infoLines[2] = FormatText(GetLocalFormat(table, u"actquality", u"d", u"Quality: %d"), {quality});
    m_infoLines[3].clear();
    if (m_previewResult.HasPixels() && m_previewResult.pixelCount != m_previewSource.pixelCount) {
        m_infoLines[3] = FormatText(GetLocalFormat(table, u"imagesizechanged", u"dd", u"New size: %d x %d"),
                                    {m_previewResult.width, m_previewResult.height});
    }
    MarkDirty();
}

int32_t CJpgSaveDlg::Draw(uint32_t tick)
{
    // Sampled before the base draws, so the panel is painted only in passes that began dirty and
    // with a surface.
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CFilterDialog::Draw(tick);
    if (!full || !m_computedOnce || m_infoRect.right <= m_infoRect.left) return changed;
    std::lock_guard<std::recursive_mutex> guard(m_lock.Native());
    DrawKit& kit = GetUIResources().kit;
    const SpriteRect r = m_infoRect;
    BlendFillRect(m_surface, r.left, r.top, r.right, r.bottom, 0x202020, 256);
    ImageBGRA8 lines[4]{};
    int cut = 0;
    for (int i = 0; i < 4; ++i) {
        // An empty line is left without pixels, which the put helper and the size comparison below
        // test for.
        if (!m_infoLines[i].empty()) RenderText(kit, m_infoLines[i], lines[i], nullptr, 0, r.right - r.left, cut);
    }
    const int64_t allowance = m_photoInfo != nullptr ? GetPhotoInfoItemsSize(m_metadataMode, *m_photoInfo) : 0;
    const int64_t source = std::max<int64_t>(1, m_sourceSize);
    const int64_t fresh = m_optimiser.m_lastSize + allowance;
    // The larger size fills the full width w and the other is scaled to it. With w = 200, a 400 KB
    // source and a 100 KB result give bars of 200 and 50 pixels. Both sizes are at least 0 and the
    // source at least 1, so the division is valid.
    const int64_t most = std::max(source, fresh);
    // Room for the first line's text and its gap is set aside, so that the text still fits beside
    // a full-length bar.
    const int32_t w = std::max(1, r.right - r.left - 10 - lines[0].width);
    const int32_t x0 = r.left, y0 = r.top;
    const auto bar = static_cast<int32_t>(std::max<int64_t>(1, w * source / most));
    const auto newBar = static_cast<int32_t>(w * fresh / most);
    BlendFillRect(m_surface, x0, y0, x0 + bar, y0 + 20, 0x505050, 256);
    BlendFillRect(m_surface, x0, y0 + 24, x0 + newBar, y0 + 44, 0x80C080, 256);
    auto put = [&](const ImageBGRA8& line, int32_t x, int32_t y, int32_t height, uint32_t colour) {
        if (line.HasPixels()) DrawTextMask(m_surface, line, x, y + (height - line.height) / 2, colour, r.left, r.top, r.right, r.bottom);
    };
    put(lines[0], x0 + bar + 5, y0, 20, 0x808080);
    put(lines[1], x0 + newBar + 5, y0 + 24, 20, 0xDCDCDC);
    put(lines[2], x0, y0 + 48, 20, 0x808080);
    if (lines[3].HasPixels() && m_previewSource.height > 0) {
        put(lines[3], x0, y0 + 68, 32, 0x808080);
        // Draws the source as a box 32 pixels high with the result centred inside at the same
        // scale. A 1200 x 800 source gives u = 48; a 600 x 400 result gives rw = 24 and rh = 16,
        // set in by 12 and 8 pixels.
        const int32_t u = std::min<int32_t>(m_previewSource.width * 32 / m_previewSource.height, r.right - r.left);
        const int32_t bx = x0 + lines[3].width + 10;
        BlendFillRect(m_surface, bx, y0 + 68, bx + u, y0 + 100, 0x3C3C3C, 256);
        const int32_t rw = m_previewResult.width * u / std::max(1, m_previewSource.width);
        const int32_t rh = m_previewResult.height * 32 / m_previewSource.height;
        BlendFillRect(m_surface, bx + (u - rw) / 2, y0 + 68 + (32 - rh) / 2, bx + (u - rw) / 2 + rw,
                      y0 + 68 + (32 - rh) / 2 + rh, 0x808080, 256);
    }
    // The rendered lines are freed by hand, so a return added between RenderText and here would
    // leak them.
    for (ImageBGRA8& line : lines) FreeImageBuffer(line);
    Invalidate(r.left, r.top, r.right, r.bottom);
    return 1;
}

void CJpgSaveDlg::ShowMenuAt(int32_t buttonId)
{
    CDialogControl* button = GetControl(buttonId);
    if (button == nullptr || m_window == nullptr) return;
    // The menu opens at the button's top right corner, converted to window coordinates.
    const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
    m_optionMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

// Called once a setting has been changed by hand, because the values then no longer stand for the
// named preset.
void CJpgSaveDlg::ResetPresetName()
{
    m_presetName = Text(u"jpgpresetdefault");
    if (CDialogControl* del = GetControl(kJpgDeletePresetButton)) {
        del->m_enabled = 0;
        del->MarkDirty();
    }
}

void CJpgSaveDlg::RefreshControls()
{
    UpdateData(0);
    UpdateOptionTexts();
}

void CJpgSaveDlg::PickPreset(int32_t index)
{
    // The index comes from a menu id, so it is checked against the list before use.
    if (index < 0 || index >= static_cast<int32_t>(m_presets.presets.size())) return;
    const JpegPreset& preset = m_presets.presets[static_cast<size_t>(index)];
    if (auto* quality = dynamic_cast<CSliderSprite*>(GetControl(kJpgQualitySlider))) {
        quality->m_value = preset.params.quality;
        quality->UpdateValueText();
        quality->MarkDirty();
    }
    // Modes read from a stored preset may be too large for the text tables, so each is limited to
    // its highest known value.
    m_metadataMode = std::min<int32_t>(preset.params.metadataMode, 2);
    m_resizeMode = std::min<int32_t>(preset.params.resizeMode, 4);
    m_resizeLimit = preset.params.resizeLimit;
    m_sizePolicy = std::min<int32_t>(preset.params.targetMode, 2);
    m_targetKB = preset.params.targetKB;
    m_presetName = PresetNameOf(preset);
    RefreshControls();
    if (CDialogControl* del = GetControl(kJpgDeletePresetButton)) {
        del->m_enabled = 1;
        del->MarkDirty();
    }
    // Comes last, when the sliders, members and bound controls all agree; StartCompute reads the
    // controls again and would otherwise bring old values back.
    RequestCompute();
}

int32_t CJpgSaveDlg::OnMessage(const SpriteMessage& message)
{
    if (m_saving && (message.code == kSmButtonClicked || message.code == kSmSliderMoved ||
                     message.code == kSmCheckToggled || message.code == kSmMenuCommand)) {
        // Nothing may change or cancel a save under way.
        return 1;
    }
    switch (message.code) {
    case kSmButtonClicked:
        switch (message.p1) {
        case kJpgPresetButton:
            // With no presets the button does nothing, not even open an empty menu.
            if (m_presets.presets.empty()) break;
            m_optionMenu.Close(false);
            m_optionMenu.m_items.clear();
            for (size_t i = 0; i < m_presets.presets.size() && i < static_cast<size_t>(kMaxMenuPresets); ++i) {
                const std::u16string name = PresetNameOf(m_presets.presets[i]);
                m_optionMenu.AddItem(u"", static_cast<int32_t>(400 + i), name.c_str(), nullptr);
            }
            ShowMenuAt(kJpgPresetButton);
            break;
        case kJpgMetadataButton:
            m_optionMenu.Close(false);
            m_optionMenu.m_items.clear();
            // The ids run backwards so that the fullest metadata choice heads the menu; id - 500
            // still picks the matching text.
            for (int32_t id : {502, 501, 500}) m_optionMenu.AddItem(u"", id, Text(kMetadataKeys[id - 500]), nullptr);
            ShowMenuAt(kJpgMetadataButton);
            break;
        case kJpgResizeButton:
            m_optionMenu.Close(false);
            m_optionMenu.m_items.clear();
            for (int32_t i = 0; i < 5; ++i) m_optionMenu.AddItem(u"", 200 + i, Text(kResizeKeys[i]), nullptr);
            ShowMenuAt(kJpgResizeButton);
            break;
        case kJpgPolicyButton:
            m_optionMenu.Close(false);
            m_optionMenu.m_items.clear();
            for (int32_t i = 0; i < 3; ++i) m_optionMenu.AddItem(u"", 300 + i, Text(kPolicyKeys[i]), nullptr);
            ShowMenuAt(kJpgPolicyButton);
            break;
        case kJpgSavePresetButton: SavePreset(); break;
        case kJpgDeletePresetButton: DeletePreset(); break;
        case kJpgAdjustButton: AdjustToFileSize(); break;
        case kJpgChromaTip: ShowMessageBox(Text(u"highHQCTip"), 0, kMessageBoxOk); break;
        case kJpgAdaptiveTip: ShowMessageBox(Text(u"adpQTableTip"), 0, kMessageBoxOk); break;
        case kJpgDampingTip: ShowMessageBox(Text(u"optMoreTip"), 0, kMessageBoxOk); break;
        case kJpgPolicyTip: ShowMessageBox(Text(u"policyTip"), 0, kMessageBoxOk); break;
        case kJpgAutoButton:
            // Judges the source image again, which overrides a chroma choice made by hand.
            m_chroma = CJpegOptimize::IsDetailedImage(m_previewSource);
            UpdateData(0);
            RequestCompute();
            break;
        default: break;
        }
        break;
    case kSmMenuCommand: {
        const auto id = static_cast<int32_t>(message.p1);
        int32_t* target = nullptr;
        // The hundreds select the setting and the last two digits the value: 203 sets the resize
        // mode to 3, and 437 picks preset 37.
        if (id / 100 == 2) target = &m_resizeMode;
        if (id / 100 == 3) target = &m_sizePolicy;
        if (id / 100 == 5) target = &m_metadataMode;
        if (target != nullptr) {
            // Choosing the value already in force neither starts a run nor drops the preset name.
            if (*target != id % 100) {
                *target = id % 100;
                RequestCompute();
                ResetPresetName();
                UpdateOptionTexts();
            }
        } else if (id / 100 == 4) {
            PickPreset(id % 100);
        }
        break;
    }
    // Typing only leaves a mark, and the focus change below acts on it. Entering 1024 therefore
    // costs one computation, not four.
    case kSmEditChanged: m_editChanged = 1; break;
    case kSmSliderMoved:
    case kSmCheckToggled:
        // The members have to be current before a computation is requested.
        CDialogSprite::UpdateData(1);
        RequestCompute();
        break;
    case kSmFocusChanged:
        if (message.p1 != 0 && m_editChanged) {
            ResetPresetName();
            UpdateOptionTexts();
            m_editChanged = 0;
            RequestCompute();
        }
        break;
    default: break;
    }
    return CFilterDialog::OnMessage(message);
}

// The save runs on after this returns, so the dialog isn't closed here; OnComputeDone closes it
// once the file is complete.
int32_t CJpgSaveDlg::OnOK()
{
    SaveJpeg(1);
    return 0;
}

void CJpgSaveDlg::Apply()
{
    SaveJpeg(0);
}

void CJpgSaveDlg::OnCancel()
{
    if (m_saving) return;
    m_optionMenu.Close(false);
    CFilterDialog::OnCancel();
}

int32_t CJpgSaveDlg::Ask(std::u16string_view title, std::u16string_view prompt, std::u16string& text,
                         int32_t length)
{
    if (askText) return askText(title, prompt, text, length);
    return ShowStringInputDialog(title, prompt, text, length);
}

// Searches for the quality that meets a typed file size, moves the slider there and requests an
// ordinary preview. Run is called directly, so this method waits for the search to end.
void CJpgSaveDlg::AdjustToFileSize()
{
    // Adding 512 rounds to the nearest KB: 1536 bytes give 2 and 1535 give 1. Before the first
    // result 200 is proposed.
    std::u16string text = FormatText(u"%d", {m_computedOnce ? (m_optimiser.m_lastSize + 512) / 1024 : 200});
    if (Ask(Text(u"inputsize"), Text(u"inKB"), text, 6) != 1) return;
    if (!CDialogSprite::UpdateData(1)) return;
    // Text that doesn't begin with a number reads as 0, and negative numbers are raised to 0. A
    // target that ends up at zero or below cancels the search.
    const int32_t typed = static_cast<int32_t>(std::strtol(platform::ToUtf8(text).c_str(), nullptr, 10));
    const int32_t target = TargetKB(std::max(0, typed));
    if (target <= 0) return;
    JpegOptimizeParams block;
    FillBlock(block);
    // The search starts from the top quality instead of the slider's value, so a low slider
    // setting doesn't limit it. The resize and other settings still come from the controls.
    block.quality = 100;
    block.targetMode = kJpegTargetQuality;
    block.targetKB = target;
    block.outputFlags = kJpegOutputComputeOnly;
    // A separate work image and optimiser keep the search away from m_work and m_optimiser, which
    // a preview may be using.
    ScopedImage<ImageBGRA8> work;
    block.source = &m_previewSource;
    block.work = work.get();
    block.third = &m_previewSource;
    CJpegOptimize search;
    search.m_params = &block;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    const int result = search.Run();
    if (m_window != nullptr) m_window->HideProgress();
    if (result != kJpegOptimizeDone) return;
    if (auto* quality = dynamic_cast<CSliderSprite*>(GetControl(kJpgQualitySlider))) {
        quality->m_value = search.m_foundQuality != 0 ? search.m_foundQuality : 99;
        quality->UpdateValueText();
        quality->MarkDirty();
    }
    RequestCompute();
}

void CJpgSaveDlg::SavePreset()
{
    if (!m_computedOnce || !CDialogSprite::UpdateData(1)) return;
    JpegPreset candidate;
    FillBlock(candidate.params);
    // Stores the number as typed, not the one FillBlock adjusted for this photo's metadata, so the
    // preset suits other photos too.
    candidate.params.targetKB = m_targetKB;
    // These fields are cleared before the comparison as well as before storing, so differing only
    // in them doesn't make a new preset.
    candidate.params.outputFlags = 0;
    candidate.params.adaptiveTable = 0;
    candidate.params.smoothing = 0;
    for (const JpegPreset& preset : m_presets.presets) {
        if (SameSettings(preset.params, candidate.params)) {
            const std::u16string name = PresetNameOf(preset);
            ShowMessageBox(FormatText(GetLocalFormat(GetUIResources().stringTable, u"samesavepreset", u"s",
                                                     u"The preset %s has these settings already."),
                                      {name}),
                           0, kMessageBoxOk);
            return;
        }
    }
    std::u16string name;
    if (Ask(Text(u"dlgPreset"), Text(u"Give a name"), name, 30) != 1 || name.empty()) return;
    // An existing name has its settings replaced in place, which keeps its position in the menu
    // and avoids two entries with one name.
    if (JpegPreset* same = FindJpegPreset(m_presets, name)) {
        same->params = candidate.params;
        m_presetName = PresetNameOf(*same);
    } else {
        SetJpegPresetName(candidate, name);
        m_presets.presets.push_back(candidate);
        m_presetName = PresetNameOf(candidate);
    }
    if (GetJpegPresetPath(m_presets)) SaveJpegPresets(m_presets);
    UpdateOptionTexts();
}

void CJpgSaveDlg::DeletePreset()
{
    auto& list = m_presets.presets;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (PresetNameOf(*it) == m_presetName) {
            // Erasing invalidates the iterator, so the loop is left straight after this match.
            list.erase(it);
            if (GetJpegPresetPath(m_presets)) SaveJpegPresets(m_presets);
            m_presetName = CopyTextEllipsis(Text(u"jpgpresetdefault"), 32);
            ResetPresetName();
            UpdateOptionTexts();
            return;
        }
    }
}
