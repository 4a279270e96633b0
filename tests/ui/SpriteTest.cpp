// Sprite core: tile invalidation, composition with opacity and XOR, surfaces
// of hidden sprites, zero-sized sprites, child hit order, animation progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "SpriteTestKit.h"
#include "ui/BlendTables.h"

namespace {

// Checks how sprites mark, draw, blend and hit-test, mostly on sprites made without a window and
// called directly. The parent given to Create is enough for Invalidate to pass upwards, while
// composition and hit tests go through the list that AddChild fills. BuildBlendTables has to run
// before Compose. Expected colours come from Mix, which repeats the arithmetic without the tables,
// so an error in a table shows up. The last test alone uses a window and a second thread, to run
// rendering against release.
int CountTiles(const Gray8& map)
{
    int n = 0;
    for (int64_t i = 0; i < map.byteSize; ++i) n += map.data[i] != 0;
    return n;
}

// Run after Create so that the counts show the marks of a single Invalidate and nothing from the
// set-up.
void ClearTiles(CSprite& s) { std::memset(s.m_tileMap.data, 0, static_cast<size_t>(s.m_tileMap.byteSize)); }

// The Part's blend, from its formulas rather than the tables.
uint8_t Mix(int a, int s, int d) { return static_cast<uint8_t>((a * s + 127) / 255 + ((255 - a) * d + 127) / 255); }

}  // namespace

TEST(Sprite, InvalidateMarksTilesAndPassesToTheParent)
{
    struct Case {
        const char* name;
        SpriteRect rect;
        int childTiles;
        int parentTiles;
    };
    // Child of 256 x 256 (4 x 4 tiles) at (200, 200) in a 512 x 512 parent.
    const Case cases[] = {
        {"left equals right: whole sprite", {0, 0, 0, 0}, 16, 25},
        {"negative left starts at tile 0", {-10, 0, 10, 10}, 1, 2},
        {"start at the last column plus one", {256, 0, 300, 10}, 0, 0},
        {"left of the sprite, right edge -126", {-200, 0, -126, 10}, 0, 2},
        {"left of the sprite, right edge -127", {-200, 0, -127, 10}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSprite parent, child;
        ASSERT_EQ(parent.Create(nullptr, nullptr, 0, 0, 0, 512, 512, 0), 1);
        ASSERT_EQ(child.Create(nullptr, &parent, 0, 200, 200, 456, 456, 0), 1);
        ClearTiles(parent);
        ClearTiles(child);
        child.Invalidate(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        EXPECT_EQ(CountTiles(child.m_tileMap), c.childTiles);
        // Tiles are 64 pixels wide. The whole child covers 200 to 456 in the parent, tiles 3 to 7
        // each way, hence 25. The rectangle from -10 to 10 becomes 190 to 210, which crosses the
        // tile edge at 192, hence 2.
        EXPECT_EQ(CountTiles(parent.m_tileMap), c.parentTiles);
    }
}

TEST(Sprite, ComposeBlendsByEffectiveOpacity)
{
    ASSERT_EQ(BuildBlendTables(), 1);
    ScopedImage<ImageBGRA8> target;
    ASSERT_EQ(CreateImageBGRA8(*target, 3, 1), 1);
    const Pixel8 under{100, 50, 10, 77};
    for (int i = 0; i < 3; ++i) target->Pixels()[i] = under;

    CSprite parent, child;
    ASSERT_EQ(parent.Create(nullptr, nullptr, 0, 0, 0, 3, 1, 0), 1);
    ASSERT_EQ(child.Create(nullptr, &parent, 0, 1, 0, 2, 1, 0), 1);
    parent.AddChild(&child);
    parent.m_opacity = 128;
    child.m_opacity = 128;
    EXPECT_EQ(child.EffectiveOpacity(), 64);  // 128 x 128 / 255 = 64.25
    child.m_surface.Pixels()[0] = Pixel8{200, 0, 255, 255};

    parent.Compose(*target, SpriteRect{0, 0, 3, 1}, CSprite::ComposeMode::Window);
    // The child sits at x = 1 in the parent, so its only pixel lands on the second target pixel.
    const Pixel8 got = target->Pixels()[1];
    const int a = (64 * 255 + 127) / 255;
    // Mix rounds its two terms separately: (64 x 200 + 127) / 255 = 50 and (191 x 100 + 127) / 255
    // = 75, together 125.
    EXPECT_EQ(got.b, Mix(a, 200, 100));
    EXPECT_EQ(got.g, Mix(a, 0, 50));
    EXPECT_EQ(got.r, Mix(a, 255, 10));
    // Blending changes colour only; the target keeps its own alpha of 77.
    EXPECT_EQ(got.a, 77);
    // The parent's own pixels are transparent: untouched.
    EXPECT_EQ(std::memcmp(&target->Pixels()[0], &under, 4), 0);
}

TEST(Sprite, OpaquePixelReplacesTheTargetOnlyAtFullOpacity)
{
    ASSERT_EQ(BuildBlendTables(), 1);
    for (int opacity : {255, 254}) {
        SCOPED_TRACE(opacity);
        ScopedImage<ImageBGRA8> target;
        ASSERT_EQ(CreateImageBGRA8(*target, 1, 1), 1);
        target->Pixels()[0] = Pixel8{0, 0, 0, 9};
        CSprite s;
        ASSERT_EQ(s.Create(nullptr, nullptr, 0, 0, 0, 1, 1, 0), 1);
        s.m_opacity = opacity;
        s.m_surface.Pixels()[0] = Pixel8{255, 255, 255, 255};
        s.Compose(*target, SpriteRect{0, 0, 1, 1}, CSprite::ComposeMode::Window);
        // At 255 the source pixel is copied whole, alpha included. At 254 it is blended, so the
        // target's alpha 9 stays and blue becomes 254.
        EXPECT_EQ(target->Pixels()[0].a, opacity == 255 ? 255 : 9);
        EXPECT_EQ(target->Pixels()[0].b, opacity == 255 ? 255 : Mix(254, 255, 0));
    }
}

TEST(Sprite, XorComposeMixesSourceXorTarget)
{
    ASSERT_EQ(BuildBlendTables(), 1);
    ScopedImage<ImageBGRA8> target;
    ASSERT_EQ(CreateImageBGRA8(*target, 1, 1), 1);
    target->Pixels()[0] = Pixel8{0x0F, 0xF0, 0x55, 200};
    CSprite s;
    ASSERT_EQ(s.Create(nullptr, nullptr, 0, 0, 0, 1, 1, 0), 1);
    s.m_xorCompose = 1;
    s.m_surface.Pixels()[0] = Pixel8{0xFF, 0xFF, 0xFF, 255};
    s.Compose(*target, SpriteRect{0, 0, 1, 1}, CSprite::ComposeMode::Window);
    // XOR mode scales by a shift and not by a division by 255, so even full opacity gives 254 and
    // a trace of the target remains.
    const int a = (255 * 255) >> 8;  // 254
    // The blended source is source XOR target: 0xFF with 0x0F gives 0xF0, with 0xF0 gives 0x0F and
    // with 0x55 gives 0xAA.
    EXPECT_EQ(target->Pixels()[0].b, Mix(a, 0xF0, 0x0F));
    EXPECT_EQ(target->Pixels()[0].g, Mix(a, 0x0F, 0xF0));
    EXPECT_EQ(target->Pixels()[0].r, Mix(a, 0xAA, 0x55));
    EXPECT_EQ(target->Pixels()[0].a, 200);
}

TEST(Sprite, HiddenSpriteHoldsNoPixelsAndIsRedrawnWhenShown)
{
    CProbeSprite parent, child;
    ASSERT_EQ(parent.Create(nullptr, nullptr, 0, 0, 0, 64, 64, 0), 1);
    ASSERT_EQ(child.Create(nullptr, &parent, 0, 0, 0, 32, 32, 0), 1);
    parent.AddChild(&child);
    parent.paint = true;
    EXPECT_EQ(parent.Render(1), 1);
    parent.Show(0);
    EXPECT_FALSE(parent.m_surface.HasPixels());
    // Hiding the parent frees the child's pixels too, though the child itself was never hidden.
    EXPECT_FALSE(child.m_surface.HasPixels());
    parent.Show(1);
    const int before = parent.draws;
    EXPECT_EQ(parent.Render(2), 1);
    EXPECT_TRUE(parent.m_surface.HasPixels());
    // Exactly one more draw: the freed surface has to be painted again although nothing else
    // changed.
    EXPECT_EQ(parent.draws, before + 1);
    // Clean now: no redraw without a reason.
    EXPECT_EQ(parent.m_dirty.load(), 0);
}

TEST(Sprite, ZeroSizedSpriteCreatesAndNeverDraws)
{
    CProbeSprite s;
    s.paint = true;
    // Left and right are both 10, which makes the width 0; Create accepts this, and Render then
    // returns 0 without calling Draw.
    ASSERT_EQ(s.Create(nullptr, nullptr, 0, 10, 10, 10, 50, 0), 1);
    EXPECT_EQ(s.Render(0), 0);
    EXPECT_EQ(s.draws, 0);
    EXPECT_FALSE(s.m_surface.HasPixels());
}

TEST(Sprite, LastChildWinsAndHiddenOrDismissedChildrenAreNeverHit)
{
    CProbeSprite parent, first, second;
    ASSERT_EQ(parent.Create(nullptr, nullptr, 0, 0, 0, 100, 100, 0), 1);
    for (CProbeSprite* c : {&first, &second}) {
        // Both children get the same rectangle, so the order of adding is all that decides between
        // them.
        ASSERT_EQ(c->Create(nullptr, &parent, 0, 10, 10, 50, 50, 0), 1);
        c->m_inputFlags = kSpriteTakesInput;
        parent.AddChild(c);
    }
    // The left and top edges belong to the sprite, as (10, 10) is its first pixel.
    EXPECT_EQ(parent.ChildFromPoint(10, 10), &second);
    EXPECT_EQ(parent.ChildFromPoint(50, 20), nullptr);  // right edge exclusive
    second.m_dismissed = 1;
    EXPECT_EQ(parent.ChildFromPoint(20, 20), &first);
    first.m_visible = 0;
    EXPECT_EQ(parent.ChildFromPoint(20, 20), nullptr);
    // Forwarding by the defaults reaches the child at its own coordinates.
    first.m_visible = 1;
    parent.OnLButtonDown(25, 30, 0);
    ASSERT_EQ(first.events.size(), 1u);
    // The child starts at (10, 10), so the parent's (25, 30) becomes (15, 20). The other child is
    // still dismissed and can't take the press.
    EXPECT_EQ(first.events[0].x, 15);
    EXPECT_EQ(first.events[0].y, 20);
    // Buttons that come through the capture are not passed down.
    parent.OnLButtonDown(25, 30, kCaptureFlag);
    EXPECT_EQ(first.events.size(), 1u);
}

TEST(Sprite, AnimationProgressUsesUnsignedDifferences)
{
    CAnimationSprite s;
    // Unsigned subtraction gives a length of 0x200 across the wrap. At tick 0 the elapsed part is
    // 0x100, and 256 x 256 / 512 = 128. Signed or direct comparison of the ticks would break here.
    s.m_startTick = 0xFFFFFF00u;  // the clock wraps during the animation
    s.m_endTick = 0x00000100u;
    EXPECT_EQ(s.GetAnimationProgress(0xFFFFFF00u), 0);
    EXPECT_EQ(s.GetAnimationProgress(0), 128);
    EXPECT_EQ(s.GetAnimationProgress(0x100), 256);
    // Past the end the progress stays at 256.
    EXPECT_EQ(s.GetAnimationProgress(0x200), 256);
}

TEST(Sprite, ComposeFollowsTheTableFormulasForEveryAlphaAndValue)
{
    ASSERT_EQ(BuildBlendTables(), 1);
    // 255 reaches the branch that copies whole pixels, 200 never does, and with 1 the effective
    // alpha is 0 up to a source alpha of 127 and 1 from 128 on.
    for (int op : {255, 200, 1}) {
        SCOPED_TRACE(op);
        CSprite s;
        ASSERT_EQ(s.Create(nullptr, nullptr, 0, 0, 0, 256, 256, 0), 1);
        s.m_opacity = op;
        ScopedImage<ImageBGRA8> target;
        ASSERT_EQ(CreateImageBGRA8(*target, 256, 256), 1);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // The row is the alpha and the column the blue value, so every pair of the two
                // occurs once.
                s.m_surface.Row(y)[x] = Pixel8{uint8_t(x), uint8_t(255 - x), uint8_t(x ^ y), uint8_t(y)};
                // The casts wrap modulo 256, which spreads the target values over the byte range.
                target->Row(y)[x] = Pixel8{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x + y), uint8_t(x * 5)};
            }
        s.Compose(*target, SpriteRect{0, 0, 256, 256}, CSprite::ComposeMode::Window);
        // Mismatches are counted, so a broken table gives one failure per opacity and not up to
        // 65536.
        int bad = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const int a = (op * y + 127) / 255;
                const Pixel8 src{uint8_t(x), uint8_t(255 - x), uint8_t(x ^ y), uint8_t(y)};
                const Pixel8 dst{uint8_t(x * 7), uint8_t(y * 3), uint8_t(x + y), uint8_t(x * 5)};
                // An effective alpha of 0 leaves the target as it was, alpha included.
                Pixel8 want = dst;
                if (a == 255) want = src;
                else if (a > 0) want = Pixel8{Mix(a, src.b, dst.b), Mix(a, src.g, dst.g), Mix(a, src.r, dst.r), dst.a};
                const Pixel8 got = target->Row(y)[x];
                bad += std::memcmp(&got, &want, 4) != 0;
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST(Sprite, ReleaseDeletingChildrenWhileTheRenderThreadDrawsNeverDeadlocks)
{
    // Children marked auto-delete are deleted by their parent's release on
    // this thread while another thread renders the window every 100
    // microseconds: the two must take the window's and the parent's locks in
    // one order, or a frame and a release wait for each other for ever.
    for (int round = 0; round < 50; ++round) {
        WindowRig rig;
        CProbeSprite* parent = rig.Probe(0, 0, 300, 200);
        parent->paint = true;
        for (int i = 0; i < 4; ++i) {
            // Made with new and kept out of the rig's owned list, because the parent's release
            // deletes it through m_autoDelete.
            auto* child = new CProbeSprite;
            child->paint = true;
            child->colour = Pixel8{0, 0, 255, 255};
            ASSERT_EQ(child->Create(rig.window.get(), parent, 0, i * 20, 0, i * 20 + 15, 15, 0), 1);
            parent->AddChild(child);
            child->m_autoDelete = 1;
        }
        std::atomic<bool> stop{false};
        // The lambda uses parent, rig and stop by reference. Nothing may return from the test
        // before the join, since destroying a joinable std::thread ends the program.
        std::thread render([&] {
            for (uint32_t tick = 1; !stop; ++tick) {
                {
                    // The inner block drops the parent's lock before RenderFrame, so this thread
                    // doesn't enter the window while holding it.
                    platform::CSingleLock guard(parent->m_lock);
                    parent->MarkDirty();
                }
                rig.window->RenderFrame(tick);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        // Waits 0, 37, 74 and so on, below 400 microseconds, so that over the rounds the release
        // meets the renderer at different points of a frame.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 37 % 400));
        parent->Release(0);
        stop = true;
        // The render thread goes on using the parent after its release, so it has to end before
        // the rig goes and before the child list is read.
        render.join();
        EXPECT_TRUE(parent->m_children.empty());
    }
}
