/*
 * Runs the main window: builds the frame, tab frame, album page and help button, then handles
 * timer ticks, commands, posted messages and the close question. Creation does only what the first
 * picture needs; the first startup tick runs PostInit for the album, algorithm thread and tools.
 * Commands travel as sprite messages through a hidden target to OnCommand, and the update client
 * reaches the window through posted messages. Every end goes through m_result, which EndDialog
 * sets once and RunModalLoop returns after tearing the window down.
 */
#include "app/BrevantDlg.h"

#include <atomic>
#include <cstdio>

#include "app/AboutSprite.h"
#include "app/AppHooks.h"
#include "app/AppPage.h"
#include "app/Language.h"
#include "app/Menus.h"
#include "app/Settings.h"
#include "app/SettingsDlg.h"
#include "app/WebLink.h"
#include "algorithms/AlgorithmThread.h"
#include "core/ColorConvert.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"
#include "ui/Frame.h"
#include "ui/MessageBox.h"
#include "ui/SMenu.h"
#include "ui/SProgress.h"
#include "ui/STree.h"
#include "ui/UIResources.h"

namespace {

// Set by the constructor and cleared by the destructor, so GetMainDlg gives null outside a
// dialog's life.
std::atomic<CBrevantDlg*> g_mainDlg{nullptr};
std::atomic<int32_t> g_animationEnabled{1};

constexpr const char16_t* kProductPage = u"https://www.brevant.example/product";
constexpr const char16_t* kHelpPage = u"https://www.brevant.example/help";
constexpr uint16_t kVersionCheckCommand = 201;
constexpr uint16_t kServerMessageCommand = 205;

// A key without a text is shown as itself, so a missing translation appears as "btnHelp" and not
// as an empty label.
std::u16string LocalText(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? std::u16string(text) : std::u16string(key);
}

int32_t OpenHelpDocumentDefault(const std::u16string& document)
{
    if (IsWebLink(document)) return OpenWebLink(document);
    return OpenLocalDocument(platform::ToUtf8(document));
}

}  // namespace

// A sprite that is never drawn: the address of the commands posted to the
// main window (sprite message 11, the command in p1).
class CBrevantDlg::CCommandTarget : public CMessageSprite {
public:
    explicit CCommandTarget(CBrevantDlg& owner) : m_owner(owner) {}
    int32_t OnMessage(const SpriteMessage& message) override
    {
        // The base handler gets the message too, after the command has run.
        if (message.code == kSmMenuCommand) m_owner.OnCommand(static_cast<uint32_t>(message.p1));
        return CMessageSprite::OnMessage(message);
    }

private:
    CBrevantDlg& m_owner;
};

// What the edit pages' history stores need of the window.
class CBrevantDlg::CHistoryHost : public IHistoryHost {
public:
    explicit CHistoryHost(CBrevantDlg& owner) : m_owner(owner) {}
    void ShowBusy() override { m_owner.ShowProgress(0, 0, 0, 0); }
    void HideBusy() override { m_owner.HideProgress(); }
    // Hands out the window's own mutex, so a history store locks against the same lock as the
    // window.
    std::recursive_mutex* WindowLock() override { return &m_owner.WindowLock().Native(); }
    void WriteStatusFlag() override { m_owner.WriteStatusFlag(); }

private:
    CBrevantDlg& m_owner;
};

CBrevantDlg* GetMainDlg() { return g_mainDlg.load(); }

IHistoryHost& CBrevantDlg::HistoryHost() { return *m_historyHost; }

int32_t AnimationEnabled() { return g_animationEnabled.load(); }

// The tabs, menus and trees each have their own switch. Change the setting through this call, or
// they will disagree with AnimationEnabled.
void SetAnimationEnabled(int32_t on)
{
    g_animationEnabled.store(on ? 1 : 0);
    SetTabAnimationEnabled(on != 0);
    SetMenuAnimationEnabled(on != 0);
    SetTreeAnimationEnabled(on != 0);
}

// Example: i1 "/tmp/a" gives start mode 2 (digit 1 plus 1) and the path /tmp/a without its quotes.
// An unknown prefix leaves mode 0 and returns 0, yet the path is still read.
int32_t ParseCommandLine(std::u16string_view line, int32_t& startMode, std::u16string& transferPath)
{
    startMode = 0;
    transferPath.clear();
    if (line.empty()) return 0;
    // An opening quote gives mode 10 at once, and transferPath stays empty.
    if (line[0] == u'"') {
        startMode = 10;
        return 1;
    }
    int32_t recognised = 0;
    if (line[0] == u'i' && line.size() >= 2 && line[1] >= u'0' && line[1] <= u'4') {
        startMode = line[1] - u'0' + 1;
        recognised = 1;
    }
    // The path starts at the fourth character: blanks, one opening quote,
    // then everything up to the next quote.
    size_t pos = 3;
    while (pos < line.size() && line[pos] == u' ') ++pos;
    if (pos < line.size() && line[pos] == u'"') ++pos;
    // Without a closing quote the path runs to the end of the line. The pos checks matter for
    // lines shorter than four characters, where pos starts beyond the end.
    const size_t end = pos < line.size() ? line.find(u'"', pos) : std::u16string_view::npos;
    if (pos < line.size()) transferPath.assign(line.substr(pos, end == std::u16string_view::npos ? end : end - pos));
    // A path that does not fit is refused, never cut: a cut path could name
    // another file.
    if (transferPath.size() > 1023) {
        transferPath.clear();
        return 0;
    }
    return recognised;
}

// The two helpers receive *this before construction is complete; that works because their
// constructors only store the reference.
CBrevantDlg::CBrevantDlg(platform::CWindow& window, std::u16string commandLine)
    : CRenderWindow(window),
      m_commandLine(std::move(commandLine)),
      m_commandTarget(std::make_unique<CCommandTarget>(*this)),
      m_historyHost(std::make_unique<CHistoryHost>(*this)),
      m_chrome(std::make_unique<CFrame>())
{
    m_openHelpDocument = OpenHelpDocumentDefault;
    g_mainDlg.store(this);
}

CBrevantDlg::~CBrevantDlg()
{
    // Must come first: the sprites still exist, and an OnDestroy call made from Destroy still
    // reaches the override in this class.
    if (m_windowMade) Destroy();
    // The members leave the window's lists before they go; the base's
    // destructor walks what is left there.
    ForgetSprite(m_chrome.get());
    ForgetSprite(&m_tabFrame);
    ForgetSprite(&m_helpButton);
    ForgetSprite(m_commandTarget.get());
    // Pages are the tab frame's (auto-delete): they go while the window still
    // knows them.
    m_tabFrame.Release(1);
    m_helpButton.Release(1);
    m_chrome->Release(1);
    m_commandTarget->Release(1);
    CBrevantDlg* self = this;
    // Clears the global only when it still points to this dialog, so a dialog made later stays
    // registered.
    g_mainDlg.compare_exchange_strong(self, nullptr);
}

// m_result of -1 means no result yet. m_windowMade is set before Create, so a creation that fails
// halfway is still torn down by RunModalLoop or the destructor.
int32_t CBrevantDlg::CreateWindow(bool renderThread)
{
    m_result = -1;
    m_windowMade = true;
    if (Create(renderThread)) return 1;
    EndDialog(kDialogFailed);
    return 0;
}

int32_t CBrevantDlg::DoModal(bool renderThread)
{
    // The return value is not needed: a failure has already recorded its result, which
    // RunModalLoop returns.
    CreateWindow(renderThread);
    return RunModalLoop();
}

int32_t CBrevantDlg::RunModalLoop()
{
    // Skipped when initialisation has already ended the window.
    if (m_windowMade && !IsEnded()) Platform().RunLoopUntil([this] { return IsEnded(); });
    // A loop that ends without a close (the program quitting, a script at
    // its end) ends the window as a cancel from code does.
    if (m_result < 0) m_result = m_windowMade ? kDialogCancelled : kDialogFailed;
    Destroy();
    return m_result;
}

void CBrevantDlg::EndDialog(int32_t result)
{
    // Once a result of 0 or more is stored, later calls change nothing, so the first reason for
    // closing is the one returned.
    if (m_result < 0) m_result = result;
}

// Each failure records a result with EndDialog before it returns 0. The order matters: texts come
// first because the children are built from them, and the space check runs before any child
// exists.
int32_t CBrevantDlg::OnInitDialog()
{
    // The chosen language replaces the base texts before anything is built
    // from them; a file that cannot be read leaves the base texts.
    InitLanguage(GetLanguageList(), GetUIResources().programFolder);
    if (!CRenderWindow::OnInitDialog()) {
        EndDialog(kDialogFailed);
        return 0;
    }
    // Free space in the temporary folder. The "test" name joins this run's
    // list like every other name; no file is made.
    platform::MakeTempFileName(u"test");
    if (!HasEnoughTempSpace(platform::TempFolder(), m_minTempSpace)) {
        Platform().ShowPlainMessage(u"Brevant", platform::ToUtf16(kNoTempSpaceText));
        EndDialog(kDialogCancelled);
        return 0;
    }
    AppGlobals& globals = GetAppGlobals();
    // Text 104 overrides the edition flag InitAppData read from the machine settings; any other
    // text, or none, leaves that flag alone.
    const char16_t* edition = GetLocalString(u"104");
    if (edition != nullptr && platform::EqualsIgnoreCase(edition, u"Korvel")) globals.editionFlag = 1;
    else if (edition != nullptr && platform::EqualsIgnoreCase(edition, u"Brevant")) globals.editionFlag = 0;

    if (!CreateOtherChilds()) {
        WriteLog("Error on CreateOtherChilds");
        Platform().ShowPlainMessage(u"Brevant", GetLocalString(u"errinit"));
        EndDialog(kDialogCancelled);
        return 0;
    }
    WriteLog("Main Window inited, childs created.");
    int32_t cw = 0, ch = 0;
    Platform().GetClientSize(cw, ch);
    // The layout works in unscaled units: a client width of 1500 pixels at scale 1.5 is laid out
    // as 1000.
    Relayout(static_cast<int32_t>(cw / Scale()), static_cast<int32_t>(ch / Scale()));
    OnFocusPointMoved(-10, -10);
    if (m_albumPage != nullptr) m_tabFrame.SelectPage(m_albumPage, 1);
    // Leaves the slower preparation to the first tick, after creation has returned.
    Platform().SetTimer(kStartupTimerId, kStartupTimerMs);

    StringTable& table = GetUIResources().stringTable;
    const bool korvel = globals.editionFlag == 1;
    AddStringEntry(table, u"productpage", kProductPage);
    AddStringEntry(table, u"helppage", korvel ? u"Korvel.pdf" : kHelpPage);
    AddStringEntry(table, u"title", korvel ? u"Korvel" : u"Brevant");
    // The table is sorted again before the title is looked up among the added entries.
    SortStringTable(table);
    Platform().SetTitle(GetLocalString(u"title"));

    SetAnimationEnabled(static_cast<int32_t>(ReadSetting(setting::kAnimation)));

    if (m_startUpdateClient) {
        platform::CWindow* host = &Platform();
        // The callback captures the host window and not the dialog, and only posts; OnOtherMessage
        // does the work when the message is delivered.
        m_server.Start(globals.editionFlag, [host](int wParam) {
            host->PostWindowMessage(kAppServerMessage, wParam, 0);
        });
        if (m_server.UpdateChecksOn()) m_server.PostCommand(kVersionCheckCommand);
    }
    return 1;
}

// Returning 0 makes OnInitDialog show the "errinit" text and end the window. The start mode must
// be parsed before the album step, since only mode 0 gets an album page.
int32_t CBrevantDlg::CreateOtherChilds()
{
    if (!m_chrome->Create(this, nullptr, kChromeSpriteId, 0, 0, 100, 100, 0)) return 0;
    AddTopLevelSprite(m_chrome.get());
    if (!m_tabFrame.Create(nullptr, this, kMainTabFrameId, 0, 0, 100, 100, 2)) return 0;
    AddTopLevelSprite(&m_tabFrame);
    ParseCommandLine(m_commandLine, m_startMode, m_transferPath);
    if (m_startMode == 0) {
        AppHooks& hooks = GetAppHooks();
        if (!hooks.makeAlbumPage) return 0;
        std::unique_ptr<CSAppPage> album = hooks.makeAlbumPage(LocalText(u"Album"));
        // If AddPage refuses, the unique_ptr still owns the page and deletes it. After success,
        // m_autoDelete hands it to the tab frame, and release() prevents a second delete.
        if (!album || m_tabFrame.AddPage(album.get()) < 0) return 0;
        album->m_autoDelete = 1;
        m_albumPage = album.release();
    } else {
        m_tabFrame.HideGoAlbum();
    }
    if (!m_helpButton.Create(this, nullptr, kHelpButtonId, 0, 0, 100, 100, 3) ||
        !m_helpButton.Init(LocalText(u"btnHelp"), u"help.png", 0, SpriteRect{0, 0, 65, 19})) {
        return 0;
    }
    AddTopLevelSprite(&m_helpButton);
    // The command target is never shown; it only needs to be alive.
    if (!m_commandTarget->Create(this, nullptr, 0, 0, 0, 0, 0, 0)) return 0;
    m_commandTarget->Show(0);
    return 1;
}

// Children without a window are skipped, since a layout may come before they are created. For 1000
// x 600 the tab frame gets 994 x 555 at (3, 40), which leaves 3 units at each side and 5 at the
// bottom; the help button starts at x = 860.
void CBrevantDlg::Relayout(int32_t width, int32_t height)
{
    if (m_chrome->m_window != nullptr) m_chrome->SetRect(0, 0, width, height);
    CRenderWindow::Relayout(width, height);
    if (m_tabFrame.m_window != nullptr) m_tabFrame.SetRect(3, 40, width - 6, height - 45);
    if (m_helpButton.m_window != nullptr) m_helpButton.SetRect(width - 140, 6, 65, 19);
}

void CBrevantDlg::OnFocusPointMoved(int32_t x, int32_t y)
{
    // Input methods place their window at the focus point.
    Platform().SetTextInputPoint(x, y);
}

void CBrevantDlg::OnButtonMessage(intptr_t id)
{
    if (id == kHelpButtonId) OnHelpInfo();
}

void CBrevantDlg::OnTimer(uint32_t id)
{
    if (id != kStartupTimerId) {
        CRenderWindow::OnTimer(id);
        return;
    }
    ++m_startupTicks;
    // PostInit runs on the first tick only; a failure ends the window and stops the timer.
    if (m_startupTicks == 1) {
        if (!PostInit()) {
            EndDialog(kDialogCancelled);
            Platform().KillTimer(kStartupTimerId);
            return;
        }
    }
    if (m_startupTicks == kAboutCloseTick) {
        // The cast leaves any other popup open; only an about box on top is asked to close.
        if (auto* about = dynamic_cast<CAboutSprite*>(TopPopup())) about->RequestClose();
        Platform().KillTimer(kStartupTimerId);
    }
}

// Returning 0 ends the program. The algorithm thread, gamma tables and menu icons are ready before
// the edit tools, and the start action and crash recovery come last, when all of these can be
// used.
int32_t CBrevantDlg::PostInit()
{
    AppHooks& hooks = GetAppHooks();
    if (m_albumPage != nullptr) {
        if (hooks.initAlbumFolders && !hooks.initAlbumFolders(*m_albumPage)) return 0;
        if (hooks.startPhotoScan) hooks.startPhotoScan(*m_albumPage);
        if (m_server.UpdateChecksOn()) m_server.PostCommand(kServerMessageCommand);
    }
    CAlgorithmThread& algorithms = CAlgorithmThread::Get();
    // The thread object is shared by the process, so one that already runs is kept.
    if (!algorithms.IsRunning() && !algorithms.Start()) return 0;
    BuildGammaTables();
    if (!LoadMenuIcons()) return 0;
    if (hooks.initEditTools && !hooks.initEditTools()) return 0;
    if (m_startMode >= 1 && m_startMode <= 3 && hooks.startModeAction) hooks.startModeAction(*this, m_startMode);
    RecoverAfterCrash();
    return 1;
}

void CBrevantDlg::OnCloseRequest()
{
    // A close request is ignored while a popup or modal dialog is open, as their loops still run
    // on top of this window.
    if (TopPopup() != nullptr || OpenModalDialogCount() > 0) return;
    if (ShowMessageBox(LocalText(u"closeProgram"), 2, kMessageBoxYesNo) != 6) return;
    // A hand-off run ends without asking its pages, and InitInstance then skips saving the
    // configuration.
    if (m_startMode > 0) {
        EndDialog(kDialogHandOffEnd);
        return;
    }
    // Edit and matting pages are collected first, so closing one cannot disturb a walk over the
    // tab frame's indexes.
    std::vector<CSAppPage*> pages;
    for (int32_t i = 0; i < m_tabFrame.PageCount(); ++i) {
        auto* page = dynamic_cast<CSAppPage*>(m_tabFrame.PageAt(i));
        if (page != nullptr && (page->IsKind(kPageKindEdit) || page->IsKind(kPageKindMatting))) pages.push_back(page);
    }
    // Goes from the last page to the first and shows each before its question. One refusal keeps
    // the window open, but pages closed before it stay closed.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        m_tabFrame.SelectPage(*it, 1);
        if (!ClosePage(*it)) return;
    }
    // Reached only when every collected page has closed; a refused close leaves the status file in
    // place.
    if (!m_crashStatusPath.empty()) platform::DeleteFileAt(m_crashStatusPath);
    EndDialog(kDialogClosed);
}

// Handles the raise request posted by the single-instance listener and the update client's
// notices. For a notice, wParam is passed on as the client gave it, and the prompt supplies texts,
// question and browser.
void CBrevantDlg::OnOtherMessage(uint32_t message, intptr_t wParam, intptr_t)
{
    if (message == kAppRaiseMessage) {
        BringToFront();
        return;
    }
    if (message != kAppServerMessage) return;
    UpdatePrompt prompt;
    prompt.localString = [](const char* key) { return LocalText(platform::ToUtf16(key).c_str()); };
    prompt.askYesNo = [](const std::u16string& text) { return ShowMessageBox(text, 0, kMessageBoxYesNo); };
    prompt.openPage = [](const std::u16string& url) { return OpenWebLink(url); };
    if (GetAppHooks().showServerMessage) prompt.showServerMessage = GetAppHooks().showServerMessage;
    OnServerMessage(m_server, static_cast<int>(wParam), prompt);
}

// Only queues the command, so the caller returns before it runs and cannot learn whether it was
// handled.
void CBrevantDlg::PostCommand(uint32_t command)
{
    PostSpriteMessage(m_commandTarget.get(), kSmMenuCommand, static_cast<intptr_t>(command), 0, nullptr);
}

// The window's own commands come first, so the hook never sees them; with no hook set, an unknown
// command gives 0.
int32_t CBrevantDlg::OnCommand(uint32_t command)
{
    switch (command) {
    case kCommandAbout:
        ShowAbout();
        return 1;
    case kCommandSettings:
        ShowSettingsDialog();
        return 1;
    default:
        break;
    }
    AppHooks& hooks = GetAppHooks();
    return hooks.onCommand ? hooks.onCommand(*this, command) : 0;
}

void CBrevantDlg::ShowAbout()
{
    auto about = std::make_unique<CAboutSprite>();
    // The popup runs its own loop here, so the sprite stays alive until that loop returns and is
    // released just before it is deleted.
    if (about->Create(this, nullptr, kAboutSpriteId, 0, 0, 100, 100, 170)) RunPopupLoop(*about);
    about->Release(1);
}

int32_t CBrevantDlg::OnHelpInfo()
{
    std::u16string document;
    // The Korvel edition opens a PDF beside the program; the other asks ReadHelpDocument, giving
    // it the "helppage" text.
    if (GetAppGlobals().editionFlag == 1) {
        document = platform::ToUtf16(GetAppGlobals().programFolder) + u"Korvel.pdf";
    } else {
        document = ReadHelpDocument(LocalText(u"helppage"));
    }
    // Keeps the name to 511 units before it is handed to the opener.
    if (document.size() > 511) document.resize(511);
    if (!m_openHelpDocument || !m_openHelpDocument(document)) {
        char text[64];
        std::snprintf(text, sizeof(text), "ShellExecute returns error: %d", 2);
        ShowMessageBox(platform::ToUtf16(text), 0, kMessageBoxOk);
    }
    return 1;
}

void CBrevantDlg::BringToFront()
{
    Platform().Raise();
}

// Tools end and the photo database is saved before the base class tears the window down. The
// update client may post until Stop, which works because InitInstance destroys the host window
// only after the dialog has gone.
void CBrevantDlg::OnDestroy()
{
    AppHooks& hooks = GetAppHooks();
    if (hooks.endAllTools) hooks.endAllTools();
    if (hooks.savePhotoDatabase) hooks.savePhotoDatabase();
    Platform().KillTimer(kStartupTimerId);
    CRenderWindow::OnDestroy();
    m_server.Stop();
}
