/*
 * Provides the steps that merge commands share: checking the selection on small thumbnails, and
 * aligning full-size shots to a reference. Both report through the single record returned by
 * GetMergeCommandUi, which starts with the window's own services and whose members can be
 * replaced. The default align service runs a CShakeMap through RunMergeAlgorithm.
 * CheckMergeSelection pairs each switch-on of the busy indicator with a switch-off before it shows
 * a box or returns.
 */
#include "output/MergeSelection.h"

#include "app/BrevantDlg.h"
#include "app/ProgDlg.h"
#include "core/BVDoc.h"
#include "core/ImageCodec.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SProgress.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconInfo = 0;
constexpr int32_t kIconQuestion = 1;
constexpr int32_t kIconError = 3;
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kThumbnailSide = 100;

void ShowWindowBusy(bool on, int32_t percent) { ShowBusyIndicator(GetRenderWindow(), on, percent); }

int32_t AlignWithProgress(ShakeMapParams& params, std::u16string_view caption, ShotTransform& transform)
{
    CShakeMap map;
    if (!RunMergeAlgorithm(map, &params, caption)) return 0;
    transform = map.m_transform;
    // A run can end well and still find no usable transform, so the valid mark decides as well.
    return transform.valid == 1 ? 1 : 0;
}

void OpenInEditPage(const std::u16string& path, const CBVDoc& document)
{
    if (CBrevantDlg* dlg = GetMainDlg()) dlg->OpenDocument(path, kOpenDocument, &document, 0);
}

MergeCommandUi WindowServices()
{
    MergeCommandUi ui;
    ui.message = [](std::u16string_view text, int32_t icon, int32_t buttons) {
        return ShowMessageBox(text, icon, buttons);
    };
    ui.busy = ShowWindowBusy;
    ui.align = AlignWithProgress;
    ui.open = OpenInEditPage;
    return ui;
}

}  // namespace

void ShowBusyIndicator(CRenderWindow* window, bool on, int32_t percent)
{
    if (window == nullptr) return;
    if (!on) {
        window->HideProgress();
        return;
    }
    int32_t w = 0, h = 0;
    window->Platform().GetClientSize(w, h);
    // A square of 90 pixels around the middle: a client area of 800 x 600 gives 355, 255 to 445,
    // 345.
    window->ShowProgress(w / 2 - 45, h / 2 - 45, w / 2 + 45, h / 2 + 45);
    // Asked for after ShowProgress, and it may still be null.
    if (percent >= 0 && window->BusyIndicator() != nullptr) window->BusyIndicator()->SetPercent(percent);
}

int32_t RunMergeAlgorithm(CAlgorithm& algorithm, const void* params, std::u16string_view caption)
{
    // The target image is a stand-in: these runs write no pixels.
    ScopedImage<ImageBGRA16> unused;
    if (!CreateImageBGRA16(*unused, 1, 1)) return 0;
    return RunAlgorithmWithProgressWhole(&algorithm, params, caption, unused.get());
}

MergeCommandUi& GetMergeCommandUi()
{
    // Built on the first call and handed out by reference, so a member replaced by one caller is
    // seen by the others.
    static MergeCommandUi ui = WindowServices();
    return ui;
}

// Assigns into the same record, so references obtained earlier stay valid.
void ResetMergeCommandUi() { GetMergeCommandUi() = WindowServices(); }

const char16_t* MergeText(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

std::u16string PhotoDisplayName(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u'/');
    // "a/b/c.jpg" gives "c.jpg"; a path without a slash is returned whole.
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

void ShowOpenError(std::u16string_view path)
{
    GetMergeCommandUi().message(FormatText(MergeText(u"ErrOpeninbat"), {PhotoDisplayName(path)}), kIconInfo,
                                kMessageBoxOk);
}

int32_t CheckMergeSelection(const std::vector<std::u16string>& paths, MergeMatch match, std::vector<uint8_t>& keys)
{
    MergeCommandUi& ui = GetMergeCommandUi();
    keys.clear();
    if (paths.empty()) return 0;
    // A raw file stops the command before anything is loaded.
    for (const std::u16string& path : paths) {
        if (GetImageFileType(path) == kFileTypeRaw) {
            ui.message(MergeText(u"cannotmergeraw"), kIconError, kMessageBoxOk);
            return 0;
        }
    }
    ui.busy(true, -1);
    ScopedImage<ImageBGRA8> first;
    for (size_t i = 0; i < paths.size(); ++i) {
        ScopedImage<ImageBGRA8> thumb;
        // The first thumbnail outlives the loop pass because the later ones are compared with it;
        // the others are freed after their turn.
        ImageBGRA8& image = i == 0 ? *first : *thumb;
        if (!LoadPhotoThumbnail(kThumbnailSide, std::u16string_view(paths[i]), image, 1)) {
            ui.busy(false, -1);
            ui.message(MergeText(u"unexpect"), kIconError, kMessageBoxOk);
            return 0;
        }
        // Stored before the first photo skips the comparison, so keys[i] belongs to paths[i].
        // After a stop, keys holds just the photos reached so far.
        keys.push_back(static_cast<uint8_t>(MeanLuma8(image)));
        if (i == 0) continue;
        if (!CheckPhotosMatch(*first, image, match == MergeMatch::kSameSize)) {
            // The indicator is off while the question is open and comes back on for the remaining
            // photos.
            ui.busy(false, -1);
            const std::u16string text = FormatText(MergeText(u"photonotsame"), {PhotoDisplayName(paths[i])});
            if (ui.message(text, kIconQuestion, kMessageBoxYesNo) != kAnswerYes) return 0;
            ui.busy(true, -1);
        }
    }
    ui.busy(false, -1);
    return 1;
}

int32_t AlignShotsToReference(const std::vector<std::u16string>& paths, size_t reference,
                              std::vector<ShotTransform>& transforms)
{
    MergeCommandUi& ui = GetMergeCommandUi();
    // Sized before the range check, so even a failed call leaves one entry for each path.
    transforms.assign(paths.size(), ShotTransform{});
    if (reference >= paths.size()) return 0;
    ScopedImage<ImageBGRA8> base;
    if (!LoadPhotoImage(*base, std::u16string_view(paths[reference]))) {
        ShowOpenError(paths[reference]);
        return 0;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i == reference) continue;
        // Released at the end of each pass, so this function holds at most two full-size photos at
        // once: the reference and the current shot.
        ScopedImage<ImageBGRA8> shot;
        if (!LoadPhotoImage(*shot, std::u16string_view(paths[i]))) {
            ShowOpenError(paths[i]);
            return 0;
        }
        ShakeMapParams params{base.get(), shot.get()};
        const std::u16string caption = FormatText(MergeText(u"BuildMap"), {PhotoDisplayName(paths[i])});
        if (!ui.align(params, caption, transforms[i])) {
            ui.message(MergeText(u"unexpect"), kIconError, kMessageBoxOk);
            return 0;
        }
    }
    return 1;
}
