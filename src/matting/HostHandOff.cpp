/*
 * Takes the host's picture from the transfer file into an editing or matting page and writes the
 * outcome back. StartHostHandOff reads the file and chooses the page by start mode. When the user
 * finishes, HandBackToHost or OnPluginMattingDone picks the pixels, passes them to one of the two
 * writers, and a successful write ends the main dialog. The channel flag set at the start is read
 * again only when matting is done, so it has to survive between the two calls.
 */
#include "matting/HostHandOff.h"

#include <mutex>
#include <string>

#include "app/AppHooks.h"
#include "app/BrevantDlg.h"
#include "app/PluginTransfer.h"
#include "core/BVDoc.h"
#include "core/PsdExport.h"
#include "core/StringEllipsis.h"
#include "editor/DocumentOpener.h"
#include "editor/EditPage.h"
#include "matting/MaskPage.h"
#include "platform/Utf.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

// The host sent three channels for a matting start: the cut-out goes back as
// a PSD, which can hold the transparency the transfer file could not.
bool g_threeChannels = false;

void ShowUnexpected() { ShowMessageBox(GetLocalString(u"unexpect"), 0, kMessageBoxOk); }

// The run ends as a finished hand-off does: no config.dat, no clean-up.
void EndHandOff(CBrevantDlg& dlg) { dlg.EndDialog(kDialogHandOffEnd); }

}  // namespace

int32_t WritePluginResult(CBrevantDlg& dlg, const ImageBGRA16& image)
{
    // The dialog is ended only after the write succeeds, so on failure the page stays open and the
    // user can try again.
    if (!WritePluginTransferFile(platform::ToUtf8(dlg.TransferPath()), image)) {
        ShowUnexpected();
        return 0;
    }
    EndHandOff(dlg);
    return 1;
}

int32_t WritePluginPsdResult(CBrevantDlg& dlg, const ImageBGRA16& image)
{
    CPSDLayerSave psd;
    if (!psd.Save(PluginPsdPath(platform::ToUtf8(dlg.TransferPath())), image)) {
        ShowUnexpected();
        return 0;
    }
    EndHandOff(dlg);
    return 1;
}

int32_t OnPluginMattingDone(CMaskPage* page)
{
    CBrevantDlg* dlg = GetMainDlg();
    // Without a main dialog there is no run to end, so the callback reports done.
    if (dlg == nullptr) return 1;
    if (page == nullptr || !page->Work().m_result.HasPixels() || !page->HasTransparency()) {
        EndHandOff(*dlg);
        return 1;
    }
    const ImageBGRA16& result = page->Work().m_result;
    // A failed write keeps the page, and the user's work, open.
    return g_threeChannels ? WritePluginPsdResult(*dlg, result) : WritePluginResult(*dlg, result);
}

void HandBackToHost(CSEditPage& page)
{
    CBrevantDlg* dlg = GetMainDlg();
    if (dlg == nullptr) return;
    CBVDoc& doc = page.Doc();
    ScopedImage<ImageBGRA16> merged;
    {
        // The lock covers both the layer checks and the merge, since bottom points into the
        // document. The file is written after the lock is released, from the merged copy alone.
        std::lock_guard<std::recursive_mutex> guard(doc.m_lock);
        const CBVLayer* bottom = doc.GetLayer(0);
        if (bottom == nullptr) {
            ShowUnexpected();
            return;
        }
        // Layers the user added (a paste, a text) go back merged, not lost.
        const bool single = doc.LayerCount() == 1 && bottom->m_x == 0 && bottom->m_y == 0;
        // A sole layer at (0, 0) is copied pixel for pixel; one moved to (5, 0), or a second
        // layer, goes through Flatten over a fully transparent backdrop.
        const int made = single ? CopyImageBGRA16(*merged, &bottom->m_pixels)
                                : doc.Flatten(*merged, Pixel16{0, 0, 0, 0});
        if (!made) {
            ShowUnexpected();
            return;
        }
    }
    WritePluginResult(*dlg, *merged);
}

void StartHostHandOff(CBrevantDlg& dlg, int32_t startMode)
{
    const std::string path = platform::ToUtf8(dlg.TransferPath());
    ScopedImage<ImageBGRA16> image;
    int32_t channels = 0;
    if (path.empty() || !ReadPluginTransferFile(path, *image, channels)) {
        ShowUnexpected();
        return;
    }
    // Set anew by each start that gets this far, so a three-channel picture opened in mode 1
    // clears a flag left by an earlier matting start.
    g_threeChannels = channels == 3 && (startMode == 2 || startMode == 3);
    if (startMode == 1) {
        char16_t name[32]{};
        CopyStringEllipsis(name, 32, GetLocalString(u"pluginLayer"));
        // This document is local and ends with the block, while OpenDocument gets its address, so
        // the pointer must not be used after that call returns.
        CBVDoc doc;
        if (!doc.AddLayerFromImage(*image, name, -1)) {
            ShowUnexpected();
            return;
        }
        doc.SetActiveLayer(0);
        dlg.OpenDocument(dlg.TransferPath(), kOpenDocument, &doc, 0);
        return;
    }
    if (startMode == 2 || startMode == 3) {
        // The two matting modes become a zero-based page choice: 2 gives 0 and 3 gives 1.
        if (!OpenMattingPage(dlg, *image, startMode - 2, OnPluginMattingDone)) ShowUnexpected();
    }
}

void InstallHostHandOff()
{
    GetAppHooks().startModeAction = StartHostHandOff;
    GetEditOpenHooks().handBack = HandBackToHost;
}
