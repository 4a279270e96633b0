// A main window on the headless backend for the tests of the window, its tab
// frame, the about box and the settings dialog: private settings and
// temporary folders, the shipped resources, hooks that make small test pages
// in place of the album and the editor's pages.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppHooks.h"
#include "app/AppPage.h"
#include "app/BrevantDlg.h"
#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "platform/HeadlessWindow.h"
#include "platform/Utf.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/UIResources.h"

// A page of any kind with a scripted close answer and, for edit pages, a
// document and a history.
class CTestPage : public CSAppPage {
public:
    CTestPage(std::u16string_view caption, uint32_t kind) : CSAppPage(caption, kind) {}
    ~CTestPage() override { FreeImageBuffer(thumbnail); }
    int32_t QueryClose() override
    {
        ++queried;
        return closeAnswer;
    }
    int32_t StopWork() override { return closeAnswer; }
    CBVDoc* GetDoc() override { return IsKind(kPageKindEdit) ? &doc : nullptr; }
    HistoryStore* GetHistory() override { return IsKind(kPageKindEdit) ? &history : nullptr; }
    const ImageBGRA8* Thumbnail() override { return &thumbnail; }

    int32_t closeAnswer = 1;
    int queried = 0;
    CBVDoc doc;
    HistoryStore history;
    ImageBGRA8 thumbnail{};
};

// The temporary area takes its root at first use: one private root for the
// whole test program.
inline const std::string& TestTempRoot()
{
    static TempDir* root = [] {
        auto* dir = new TempDir;
        setenv("BREVANT_TMP", dir->Path().c_str(), 1);
        return dir;
    }();
    return root->Path();
}

struct MainWindowRig {
    struct Opened {
        std::u16string path;
        int32_t mode;
    };

    explicit MainWindowRig(std::u16string commandLine = {}, bool create = true)
    {
        TestTempRoot();
        platform::SetScaleOverride(1.0);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        host.SetUsableBounds(platform::WinRect{0, 0, 1000, 700});
        host.Create(u"test", 1000, 700);
        GetAppHooks() = AppHooks{};
        GetAppHooks().makeAlbumPage = [](const std::u16string& caption) -> std::unique_ptr<CSAppPage> {
            return std::make_unique<CTestPage>(caption, kPageKindAlbum);
        };
        GetAppHooks().openDocument = [this](CBrevantDlg&, const std::u16string& path, int32_t mode,
                                            const CBVDoc* doc, int32_t) {
            opened.push_back({path, mode});
            if (doc != nullptr) openedSizes.push_back(doc->m_width * 1000 + doc->m_height);
        };
        dlg = std::make_unique<CBrevantDlg>(host, std::move(commandLine));
        dlg->m_startUpdateClient = false;
        dlg->m_minTempSpace = 0;
        dlg->m_openHelpDocument = [this](const std::u16string& document) {
            helpDocuments.push_back(document);
            return 1;
        };
        if (create) created = dlg->CreateWindow(false);
        ResetKeyRepeatFilter();
    }
    ~MainWindowRig()
    {
        dlg.reset();
        GetAppHooks() = AppHooks{};
        SetProgramFolder(u"");
        platform::SetScaleOverride(0);
    }

    void Frame()
    {
        dlg->RenderFrame(++tick);
        dlg->PresentFrame();
    }
    // An edit (or other) page added to the main tab frame, owned by it.
    CTestPage* AddPage(const std::u16string& caption, uint32_t kind = kPageKindEdit)
    {
        auto* page = new CTestPage(caption, kind);
        if (dlg->MainTabFrame().AddPage(page) < 0) {
            delete page;
            return nullptr;
        }
        page->m_autoDelete = 1;
        return page;
    }
    // A key pressed and released, for the next message box or dialog.
    void Answer(uint32_t key)
    {
        host.ScriptKey(key, true);
        host.ScriptKey(key, false);
    }
    // Runs the loop until done holds or the fake clock has moved ms on.
    bool RunUntil(const std::function<bool()>& done, uint32_t ms = 5000)
    {
        const uint32_t end = host.Ticks() + ms;
        host.RunLoopUntil([&] { return done() || static_cast<int32_t>(host.Ticks() - end) >= 0; });
        return done();
    }
    void Mouse(platform::EventType type, int32_t x, int32_t y)
    {
        platform::WindowEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        dlg->HandleEvent(e);
    }

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    platform::CHeadlessWindow host;
    std::unique_ptr<CBrevantDlg> dlg;
    int32_t created = 0;
    uint32_t tick = 0;
    std::vector<Opened> opened;
    std::vector<int32_t> openedSizes;
    std::vector<std::u16string> helpDocuments;
};
