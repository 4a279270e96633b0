// CBrevantDlg: the program's one top-level window. It initialises the rest of
// the program in two stages (OnInitDialog when it is made, PostInit on the
// first tick of its 100 ms start-up timer), lays out the main tab frame and
// the help button, runs the about box, the settings dialog and the help,
// answers the commands posted to it (sprite message 11: 21003 about, 21006
// settings, others through AppHooks::onCommand) and decides what closing the
// window does. Pages are opened and closed through the accessors at the end
// (BrevantDlgPages.cpp).
//
// Everything here runs on the UI thread, except PostCommand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/AppData.h"
#include "app/MainTabFrame.h"
#include "app/UpdateClient.h"
#include "core/HistoryStore.h"
#include "core/ImageList.h"
#include "ui/RenderWindow.h"
#include "ui/SButton.h"

class CBVDoc;
class CFrame;
class CSAppPage;

// Commands the main window answers itself.
enum AppCommand : uint32_t {
    kCommandAbout = 21003,
    kCommandSettings = 21006,
};

// The main window's private window messages.
enum AppWindowMessage : uint32_t {
    kAppServerMessage = 0xC28,
    kAppRaiseMessage = 0xC29,  // a second start asked this instance to come to the front
};

// OpenDocument's second argument.
enum OpenDocumentMode : int32_t {
    kOpenFile = 0,        // open the file at the path; a page showing it is selected instead
    kOpenDocument = 1,    // take over a document the caller built
    kOpenRecovered = 2,   // take over a document rebuilt by crash recovery
};

// How the window's run ended (DoModal's result).
enum DialogEnd : int32_t {
    kDialogFailed = 0,    // the window could not be made or initialised
    kDialogClosed = 1,    // closed by the user after the close question
    kDialogCancelled = 2, // ended from code (post-initialisation failure, too little space, the album's exit)
    kDialogHandOffEnd = 3,// closed in a host hand-off run: no config.dat, no clean-up
};

constexpr int32_t kMainTabFrameId = 100;
constexpr int32_t kHelpButtonId = 101;
constexpr int32_t kAboutSpriteId = 9999;
constexpr uint32_t kStartupTimerId = 123;
constexpr uint32_t kStartupTimerMs = 100;
constexpr int32_t kAboutCloseTick = 10;

// The command line's start mode and transfer path (hand-off forms). 1 for a
// recognised form, 0 otherwise.
int32_t ParseCommandLine(std::u16string_view line, int32_t& startMode, std::u16string& transferPath);

// The animation setting (Program\Animation), applied to the tab frames,
// menus and trees of the interface.
int32_t AnimationEnabled();
void SetAnimationEnabled(int32_t on);

class CBrevantDlg : public CRenderWindow {
public:
    // commandLine: the program's arguments joined with single blanks.
    CBrevantDlg(platform::CWindow& window, std::u16string commandLine);
    ~CBrevantDlg() override;

    // Makes the window, runs it until it ends and destroys it: a DialogEnd.
    // With renderThread false the caller draws frames itself (tests).
    int32_t DoModal(bool renderThread = true);
    // Creation and initialisation only (DoModal's first half): 1 or 0.
    int32_t CreateWindow(bool renderThread = true);
    // DoModal's second half: runs the loop while the window was made and has
    // not ended, then destroys it. The DialogEnd.
    int32_t RunModalLoop();
    // Ends the run with the result; the loop returns after the event in hand.
    void EndDialog(int32_t result);
    bool IsEnded() const { return m_result >= 0; }
    int32_t Result() const { return m_result; }

    // Any thread: posts a command to the window as sprite message 11.
    void PostCommand(uint32_t command);
    // A command: 1 when something handled it.
    int32_t OnCommand(uint32_t command);

    void ShowAbout();
    int32_t OnHelpInfo();
    // A second start asked for the window: shown, restored, raised.
    void BringToFront();

    // Pages (BrevantDlgPages.cpp).
    void OpenDocument(const std::u16string& path, int32_t mode, const CBVDoc* doc, int32_t mattingCommand);
    int32_t ClosePage(CSAppPage* page);
    CSAppPage* GetCurrentEditPage();
    CBVDoc* GetCurrentDoc();
    HistoryStore* GetCurrentHistory();
    void DeselectTool();
    void WriteStatusFlag();
    void RecoverAfterCrash();
    // Edit pages give this to their history store, so every step rewrites
    // the crash-recovery file.
    IHistoryHost& HistoryHost();
    // Full path of the crash-recovery file; empty until first written.
    const std::string& CrashStatusPath() const { return m_crashStatusPath; }

    int32_t StartMode() const { return m_startMode; }
    const std::u16string& TransferPath() const { return m_transferPath; }
    int32_t HostSentThreeChannels() const { return m_hostThreeChannels; }
    void SetHostSentThreeChannels(int32_t on) { m_hostThreeChannels = on; }
    CSMainTabFrame& MainTabFrame() { return m_tabFrame; }
    CSButton& HelpButton() { return m_helpButton; }
    CSAppPage* AlbumPage() const { return m_albumPage; }
    CServerThread& ServerThread() { return m_server; }
    int32_t StartupTicks() const { return m_startupTicks; }

    // The window's hooks.
    void Relayout(int32_t width, int32_t height) override;
    void OnFocusPointMoved(int32_t x, int32_t y) override;
    void OnButtonMessage(intptr_t id) override;
    void OnTimer(uint32_t id) override;
    void OnCloseRequest() override;
    void OnOtherMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override;

    int32_t CreateOtherChilds();
    int32_t PostInit();

    // For tests: the free space the temporary folder must have, whether the
    // update client starts, and how help documents are opened (1 opened).
    int64_t m_minTempSpace = kMinTempSpace;
    bool m_startUpdateClient = true;
    std::function<int32_t(const std::u16string& document)> m_openHelpDocument;

protected:
    int32_t OnInitDialog() override;
    void OnDestroy() override;

private:
    class CCommandTarget;
    class CHistoryHost;

    std::u16string m_commandLine;
    CSMainTabFrame m_tabFrame;
    CSButton m_helpButton;
    std::unique_ptr<CCommandTarget> m_commandTarget;
    std::unique_ptr<CHistoryHost> m_historyHost;
    std::unique_ptr<CFrame> m_chrome;  // the window's border, title and window buttons
    int32_t m_startMode = 0;
    int32_t m_hostThreeChannels = 0;
    CSAppPage* m_albumPage = nullptr;  // owned by the tab frame (auto-delete)
    std::string m_crashStatusPath;
    std::u16string m_transferPath;
    CServerThread m_server;
    int32_t m_startupTicks = 0;
    int32_t m_result = -1;  // -1 while running
    bool m_windowMade = false;
};

// The main window while it exists, else null.
CBrevantDlg* GetMainDlg();
