// Dropped files: they reach the sprite under the mouse at drop time (the
// deepest child that takes input, or the top popup while one is shown), at
// its own coordinates and in the order given, also while the window is not
// active; drags with feedback are refused where QueryDrop declines. Under X,
// an SDL drop is routed by where the mouse is when it completes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>

#include "SpriteTestKit.h"
#include "platform/SdlWindow.h"
#include "support/ScopedEnv.h"
#include "support/XServer.h"
#include "ui/RWDropTarget.h"

namespace {

struct Drop {
    int32_t x;
    int32_t y;
    std::vector<std::u16string> files;
};

template <class Base>
class CDropProbeT : public CProbeT<Base> {
public:
    int32_t QueryDrop(int32_t, int32_t) override { return accept; }
    int32_t OnDropFiles(int32_t x, int32_t y, const std::vector<std::u16string>& files) override
    {
        drops.push_back({x, y, files});
        return 1;
    }
    int32_t accept = 1;
    std::vector<Drop> drops;
};
using CDropProbe = CDropProbeT<CMessageSprite>;
using CDropPopup = CDropProbeT<CPopupSprite>;

const std::vector<std::u16string> kFiles = {u"/p/c.jpg", u"/p/a.jpg", u"/p/\u00e9 b.png"};

void DropAt(WindowRig& rig, int32_t x, int32_t y, const std::vector<std::u16string>& files = kFiles)
{
    platform::WindowEvent e;
    e.type = platform::EventType::DropFiles;
    e.x = x;
    e.y = y;
    e.files = files;
    rig.window->HandleEvent(e);
}

}  // namespace

TEST(DropFiles, ReachTheSpriteUnderTheMouseInOrder)
{
    WindowRig rig(640, 480, 2.0);  // client pixels are twice the logical ones
    auto* left = rig.Probe<CDropProbe>(10, 10, 110, 110);
    auto* right = rig.Probe<CDropProbe>(150, 10, 250, 110);
    rig.Frame();
    DropAt(rig, 2 * 160, 2 * 30);
    ASSERT_EQ(right->drops.size(), 1u);
    EXPECT_EQ(right->drops[0].x, 10);
    EXPECT_EQ(right->drops[0].y, 20);
    EXPECT_EQ(right->drops[0].files, kFiles);
    EXPECT_TRUE(left->drops.empty());
    // Files come from another program while this window is not active.
    platform::WindowEvent inactive;
    inactive.type = platform::EventType::Activate;
    inactive.wParam = 0;
    rig.window->HandleEvent(inactive);
    ASSERT_FALSE(rig.window->IsActive());
    DropAt(rig, 2 * 20, 2 * 20, {u"/one"});
    ASSERT_EQ(left->drops.size(), 1u);
    EXPECT_EQ(left->drops[0].files, std::vector<std::u16string>{u"/one"});
    // Nowhere: nobody gets it; a hidden sprite is not under the mouse.
    DropAt(rig, 2 * 300, 2 * 200);
    right->Show(0);
    DropAt(rig, 2 * 160, 2 * 30);
    EXPECT_EQ(left->drops.size() + right->drops.size(), 2u);
}

TEST(DropFiles, DeepestChildOrTheTopPopupTakesTheDrop)
{
    WindowRig rig;
    CProbeSprite* parent = rig.Probe(100, 100, 300, 300);
    auto* child = rig.Probe<CDropProbe>(50, 60, 150, 160, parent);
    rig.Frame();
    DropAt(rig, 160, 170);
    ASSERT_EQ(child->drops.size(), 1u);
    EXPECT_EQ(child->drops[0].x, 10);
    EXPECT_EQ(child->drops[0].y, 10);
    EXPECT_EQ(child->drops[0].files, kFiles);

    auto* popup = rig.Probe<CDropPopup>(400, 300, 500, 400);
    rig.window->ShowPopup(popup);
    DropAt(rig, 160, 170);  // over the child, but the popup is modal
    EXPECT_EQ(child->drops.size(), 1u);
    ASSERT_EQ(popup->drops.size(), 1u);
    EXPECT_EQ(popup->drops[0].x, 160 - 400);
    EXPECT_EQ(popup->drops[0].y, 170 - 300);
    rig.window->ClosePopup(popup);
}

TEST(DropFiles, DragFeedbackRefusesWhereQueryDropDeclines)
{
    WindowRig rig;
    auto* taker = rig.Probe<CDropProbe>(0, 0, 100, 100);
    auto* decliner = rig.Probe<CDropProbe>(200, 0, 300, 100);
    decliner->accept = 0;
    CProbeSprite* plain = rig.Probe(0, 200, 100, 300);  // no child to ask: declines
    rig.Frame();
    CRWDropTarget target(*rig.window);
    struct Case {
        const char* name;
        int32_t x, y;
        int32_t result;
    };
    const Case cases[] = {
        {"accepting sprite", 50, 50, 1},
        {"declining sprite", 250, 50, 0},
        {"sprite without an answer", 50, 250, 0},
        {"no sprite", 500, 400, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(target.OnDragOver(c.x, c.y), c.result) << c.name;
        EXPECT_EQ(target.OnDrop(c.x, c.y, kFiles), c.result) << c.name;
    }
    ASSERT_EQ(taker->drops.size(), 1u);
    EXPECT_EQ(taker->drops[0].files, kFiles);
    EXPECT_TRUE(decliner->drops.empty());
    EXPECT_TRUE(plain->events.empty());
    EXPECT_EQ(target.OnDrop(50, 50, {}), 0);  // nothing to drop
}

TEST(DropFilesX, SdlDropGoesWhereTheMouseIsWhenItCompletes)
{
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << "needs an X display or Xvfb: " << server.Reason();
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    // A GL-backed window surface would load (and unload) a driver that the
    // leak checker of sanitizer builds cannot see into.
    ScopedEnv software("SDL_FRAMEBUFFER_ACCELERATION", "0");
    platform::SetScaleOverride(1.0);
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    {
        platform::CSdlWindow host;
        ASSERT_EQ(host.Create(u"Brevant drop", 400, 300), 1);
        CTestRenderWindow window(host);
        ASSERT_EQ(window.Create(false), 1);
        auto left = std::make_unique<CDropProbe>();
        auto right = std::make_unique<CDropProbe>();
        for (auto* p : {left.get(), right.get()}) p->m_inputFlags = kSpriteTakesInput;
        left->Create(&window, nullptr, 0, 0, 0, 200, 300, 0);
        right->Create(&window, nullptr, 0, 200, 0, 400, 300, 0);
        window.AddTopLevelSprite(left.get());
        window.AddTopLevelSprite(right.get());
        auto runUntil = [&](const std::function<bool()>& done, uint32_t ms) {
            RunFramesUntil(host, window, done, ms);
        };
        runUntil([] { return false; }, 200);
        int32_t wx = 0, wy = 0;
        host.GetPosition(wx, wy);
        SDL_WarpMouseGlobal(wx + 250, wy + 40);
        auto push = [](uint32_t type, const char* file) {
            SDL_Event e{};
            e.type = type;
            e.drop.file = file ? SDL_strdup(file) : nullptr;
            SDL_PushEvent(&e);
        };
        push(SDL_DROPBEGIN, nullptr);
        push(SDL_DROPFILE, "/p/c.jpg");
        push(SDL_DROPFILE, "/p/a.jpg");
        push(SDL_DROPFILE, "/p/\xc3\xa9 b.png");
        push(SDL_DROPCOMPLETE, nullptr);
        runUntil([&] { return !right->drops.empty() || !left->drops.empty(); }, 3000);
        ASSERT_EQ(right->drops.size(), 1u);
        EXPECT_TRUE(left->drops.empty());
        EXPECT_EQ(right->drops[0].x, 50);
        EXPECT_EQ(right->drops[0].y, 40);
        EXPECT_EQ(right->drops[0].files, kFiles);
        window.RemoveSprite(left.get());
        window.RemoveSprite(right.get());
    }
    platform::SetScaleOverride(0);
}
