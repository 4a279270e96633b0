/*
 * Takes the process from the instance check through per-user data, host window and main dialog to
 * the clean-up, and turns the dialog's result into an exit code. The dialog lives in an inner
 * scope, so it is gone before the host window it refers to is destroyed.
 */
#include "app/BrevantApp.h"

#include "app/AppHooks.h"

#include <ctime>

#include "app/AppData.h"
#include "app/BrevantDlg.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"

namespace {

// The window's first size before it is maximised: dialog 102's 658 x 380
// dialog units.
constexpr int32_t kFirstWidth = 987;
// 380 x 1.625 = 617.5, cut to 617; the width is 658 x 1.5 = 987.
constexpr int32_t kFirstHeight = 617;

}  // namespace

// Skips the program name and adds no quotes: arguments i1 and /tmp/a give "i1 /tmp/a".
std::u16string JoinArguments(int argc, const char* const* argv)
{
    std::u16string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line.push_back(u' ');
        line += platform::ToUtf16(argv[i]);
    }
    return line;
}

int CBrevantApp::InitInstance(const std::u16string& commandLine, platform::CWindow& host,
                              const std::function<void(CBrevantDlg& dlg)>& windowUp)
{
    // A start with arguments skips this check and may run beside another instance.
    if (commandLine.empty()) {
        const std::string folder = m_runtimeFolder.empty() ? CSingleInstance::RuntimeFolder() : m_runtimeFolder;
        if (!m_instance.Acquire(folder)) return kExitNormal;
    }
    AppGlobals& globals = GetAppGlobals();
    if (!InitAppData(globals, platform::TempArea(), std::time(nullptr))) {
        host.ShowPlainMessage(u"Brevant", platform::ToUtf16(kInitAppDataFailedText));
        return kExitNoAppData;
    }
    if (!host.Create(u"Brevant", kFirstWidth, kFirstHeight)) return kExitNoWindow;

    int32_t result = kDialogFailed;
    {
        CBrevantDlg dlg(host, commandLine);
        if (m_minTempSpace >= 0) dlg.m_minTempSpace = m_minTempSpace;
        const AppHooks& hooks = GetAppHooks();
        dlg.SetThumbnailLoaders(hooks.thumbnailLoaders[0], hooks.thumbnailLoaders[1]);
        if (dlg.CreateWindow()) {
            m_instance.Listen([&host] { host.PostWindowMessage(kAppRaiseMessage, 0, 0); });
            if (windowUp) windowUp(dlg);
        }
        // Also called when CreateWindow failed: it then skips the loop, tears down and returns the
        // recorded result.
        result = dlg.RunModalLoop();
    }
    m_instance.Release();
    host.Destroy();
    // A hand-off end returns before config.dat is written and the temporary files are deleted.
    if (result == kDialogHandOffEnd) return kExitNormal;
    if (!WriteAppConfig(globals)) host.ShowPlainMessage(u"Brevant", platform::ToUtf16(kWriteConfigFailedText));
    platform::TempArea().DeleteOwnTempFiles();
    return result == kDialogFailed ? kExitNoWindow : kExitNormal;
}
