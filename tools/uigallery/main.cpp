// A gallery of the interface's controls as they are built, on either window
// backend, in a tab frame of three pages: "Controls" (buttons, check boxes,
// radio buttons, labels, scroll bars, edit fields, a slider, an open menu and
// a message box), "Panels" (panels of icon items, hue range selectors and the
// colour picker) and "Browsers" (a folder tree, a property list, a list of
// thumbnails and a zoomable picture). For looking at the controls together,
// for example in a screenshot under Xvfb:
//
//   BREVANT_HOME=build/<dir>/ uigallery [--headless] [--page N] [--screenshot FILE]
//       [--after-ms N] [milliseconds to stay open, default 1500; 0: until closed]
//       [frame.png to save at the end]
//
// --page N starts on page N (0, 1 or 2); --screenshot saves the window's own
// frame as a PNG after --after-ms milliseconds (default: when the gallery
// closes). Headless runs 30 frames on the fake clock instead of waiting.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BrowsersPage.h"
#include "ControlsPage.h"
#include "Gallery.h"
#include "GalleryPage.h"
#include "PanelsPage.h"
#include "platform/HeadlessWindow.h"
#include "platform/SdlWindow.h"
#include "platform/WindowPng.h"
#include "ui/RenderWindow.h"
#include "ui/STabFrame.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kWidth = 1200;
constexpr int32_t kHeight = 760;
constexpr int kPageCount = 3;
// Wakes the loop now and then so that it looks at the clock.
constexpr uint32_t kClockTimerId = 0x6A11;

struct Options {
    bool headless = false;
    int page = 0;
    int stayMs = 1500;
    int afterMs = -1;
    std::string screenshot;
};

int ParseOptions(int argc, char** argv, Options& o)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--page" && hasValue) {
            o.page = std::atoi(argv[++i]);
        } else if (a == "--screenshot" && hasValue) {
            o.screenshot = argv[++i];
        } else if (a == "--after-ms" && hasValue) {
            o.afterMs = std::atoi(argv[++i]);
        } else if (a.rfind("--", 0) != 0 && positional == 0) {
            o.stayMs = std::atoi(a.c_str());
            ++positional;
        } else if (a.rfind("--", 0) != 0 && positional == 1) {
            o.screenshot = a;
            ++positional;
        } else {
            std::fprintf(stderr, "usage: uigallery [--headless] [--page N] [--screenshot FILE] [--after-ms N] "
                                 "[milliseconds] [frame.png]\n");
            return 0;
        }
    }
    if (o.page < 0 || o.page >= kPageCount) {
        std::fprintf(stderr, "the page must be 0, 1 or 2\n");
        return 0;
    }
    return 1;
}

// The gallery's window: closing it ends the gallery.
class CGalleryWindow : public CRenderWindow {
public:
    using CRenderWindow::CRenderWindow;
    void OnCloseRequest() override { Platform().PostQuit(); }
};

struct Gallery {
    CRenderWindow* window = nullptr;
    CGalleryFill backdrop{Pixel8{30, 28, 27, 255}};
    // The pages outlive the frame, whose release lets go of them.
    CGalleryPage pages[kPageCount] = {CGalleryPage(u"Controls"), CGalleryPage(u"icon:[defwndicon.png]Panels"),
                                      CGalleryPage(u"Browsers")};
    CSTabFrame frame;
    CControlsPage controlsPage;
    CPanelsPage panelsPage;
    CBrowsersPage browsersPage;
    // Declared last: the controls go before the pages that hold them.
    GalleryKit kit;

    int32_t Build(int32_t width, int32_t height, int startPage)
    {
        kit.window = window;
        if (!backdrop.Create(window, nullptr, 500, 0, 0, width, height, 0)) return 0;
        backdrop.m_inputFlags = kSpriteTakesInput;
        window->AddTopLevelSprite(&backdrop);
        if (!frame.Create(&backdrop, window, 501, 6, 6, width - 6, height - 6, 1)) return 0;
        backdrop.AddChild(&frame);
        frame.SetRect(6, 6, width - 12, height - 12);
        for (CGalleryPage& page : pages) {
            if (frame.AddPage(&page) < 0) return 0;
        }
        const SpriteRect area = frame.PageArea();
        const int32_t w = area.right - area.left, h = area.bottom - area.top;
        if (!controlsPage.Build(kit, &pages[0]) || !panelsPage.Build(kit, &pages[1], w, h) ||
            !browsersPage.Build(kit, &pages[2], w, h)) {
            return 0;
        }
        pages[0].m_onActivate = [this] { controlsPage.ShowPopups(); };
        pages[0].m_onDeactivate = [this] { controlsPage.HidePopups(); };
        // The first page became current when it was added, before it had
        // anything to show.
        // The start page is chosen while the render thread waits for the
        // gallery (this thread holds the window lock), so it shows at once.
        if (startPage == 0) controlsPage.ShowPopups();
        else if (!frame.SelectPageWithoutAnimation(&pages[startPage], 1)) return 0;
        return 1;
    }

    void Teardown()
    {
        controlsPage.HidePopups();
        window->RemoveSprite(&backdrop);
    }
};

int SaveFrame(platform::CWindow& host, CRenderWindow& window, bool headless, const std::string& path)
{
    if (headless) {
        // The headless window takes the whole usable area when the render
        // window maximises it; the gallery fills only its corner.
        return platform::WriteFramePng(path, window.DeviceFrame().data(), std::min(kWidth, window.DeviceWidth()),
                                       std::min(kHeight, window.DeviceHeight()), window.DeviceWidth() * 4);
    }
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    auto& sdl = static_cast<platform::CSdlWindow&>(host);
    return sdl.ReadBack(pixels, w, h) && platform::WriteFramePng(path, pixels.data(), w, h, w * 4);
}

// Frames on the fake clock, the screenshot after the given time.
int RunHeadless(CRenderWindow& window, const Options& o)
{
    uint32_t tick = 1;
    bool saved = o.screenshot.empty();
    for (int i = 0; i < 30; ++i) {
        window.RenderFrame(tick += 50);
        window.PresentFrame();
        if (!saved && o.afterMs >= 0 && static_cast<int>(tick) >= o.afterMs) {
            if (!SaveFrame(window.Platform(), window, true, o.screenshot)) return 0;
            saved = true;
        }
    }
    return saved || SaveFrame(window.Platform(), window, true, o.screenshot);
}

// The render thread draws; the loop handles input, posts and presenting
// until the time is up or the window closes.
int RunWindow(platform::CWindow& host, CRenderWindow& window, const Options& o)
{
    const uint32_t start = host.Ticks();
    auto elapsed = [&] { return static_cast<int32_t>(host.Ticks() - start); };
    bool saved = o.screenshot.empty();
    if (!saved && o.afterMs >= 0) {
        host.RunLoopUntil([&] { return elapsed() >= o.afterMs; });
        if (!SaveFrame(host, window, false, o.screenshot)) return 0;
        saved = true;
    }
    host.RunLoopUntil([&] { return o.stayMs > 0 && elapsed() >= o.stayMs; });
    return saved || SaveFrame(host, window, false, o.screenshot);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o)) return 2;

    std::unique_ptr<platform::CWindow> host;
    if (o.headless) host = std::make_unique<platform::CHeadlessWindow>();
    else host = std::make_unique<platform::CSdlWindow>();
    if (!host->Create(u"Brevant controls", kWidth, kHeight)) return 1;
    InitUIResources();
    auto window = std::make_unique<CGalleryWindow>(*host);
    if (!window->Create(!o.headless)) {
        std::fprintf(stderr, "the window or its resources could not be made\n");
        return 1;
    }
    // The program adds its title to the string table at start-up; message
    // boxes show it as their caption.
    StringTable& strings = GetUIResources().stringTable;
    AddStringEntry(strings, u"title", u"Brevant");
    SortStringTable(strings);

    int status = 0;
    {
        Gallery gallery;
        gallery.window = window.get();
        // Placement reads the back buffer's size, which the first frame makes.
        if (o.headless) {
            window->RenderFrame(1);
            window->PresentFrame();
        } else {
            host->SetTimer(kClockTimerId, 50);
            const uint32_t until = host->Ticks() + 2000;
            host->RunLoopUntil([&] {
                platform::CSingleLock guard(window->WindowLock());
                return window->BackBuffer().HasPixels() || static_cast<int32_t>(host->Ticks() - until) >= 0;
            });
        }
        int32_t built = 0;
        {
            // The render thread must not draw a half-built gallery.
            platform::CSingleLock guard(window->WindowLock());
            built = gallery.Build(kWidth, kHeight, o.page);
        }
        if (!built) {
            std::fprintf(stderr, "the gallery could not be built\n");
            status = 1;
        } else if (!(o.headless ? RunHeadless(*window, o) : RunWindow(*host, *window, o))) {
            std::fprintf(stderr, "the screenshot could not be saved\n");
            status = 1;
        }
        gallery.Teardown();
        if (!o.headless) host->KillTimer(kClockTimerId);
    }
    window->Destroy();
    window.reset();
    FreeUIResources();
    return status;
}
