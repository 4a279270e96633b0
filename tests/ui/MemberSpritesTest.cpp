// The window's busy indicator (placement, pattern against an independent
// evaluation, percent label sizes), the click wave and the overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "SpriteTestKit.h"
#include "support/RunPython.h"
#include "ui/BlendTables.h"
#include "ui/ClickWave.h"
#include "ui/SFadeEffect.h"
#include "ui/SOverlay.h"
#include "ui/SProgress.h"
#include "ui/SpriteRegistry.h"

TEST(BusyIndicator, EmptyRectangleGivesACentredSquareAndTheWaitCursor)
{
    WindowRig rig(2000, 1200, 2.0);  // 1000 x 600 logical
    rig.Frame();
    rig.window->ShowProgress(0, 0, 0, 0);
    CSProgress* busy = rig.window->BusyIndicator();
    // The 120-pixel square is centred in logical, not physical, units: (1000 - 120) / 2 = 440 and
    // (600 - 120) / 2 = 240.
    EXPECT_EQ(busy->m_left, 440);
    EXPECT_EQ(busy->m_top, 240);
    EXPECT_EQ(busy->Width(), 120);
    EXPECT_EQ(busy->Height(), 120);
    EXPECT_TRUE(busy->m_visible.load());
    EXPECT_EQ(rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Wait));
    rig.window->HideProgress();
    EXPECT_FALSE(busy->m_visible.load());
    EXPECT_EQ(rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Arrow));
}

TEST(BusyIndicator, PatternMatchesAnIndependentEvaluation)
{
    // 50 x 30: the 30 x 30 square at the top left is drawn, the rest kept.
    CSProgress busy;
    ASSERT_EQ(busy.Create(nullptr, nullptr, 0, 0, 0, 50, 30, 0), 1);
    // A known fill makes untouched pixels recognisable: its alpha of 4 is what the last check
    // looks for outside the square.
    for (int64_t i = 0; i < busy.m_surface.pixelCount; ++i) busy.m_surface.Pixels()[i] = Pixel8{1, 2, 3, 4};
    // With this tick the script gets g = 1234 and s = 2469 % 360 = 309, so both rotations are well
    // away from their zero position.
    const uint32_t tick = 123456;
    ASSERT_EQ(busy.Draw(tick), 1);
    // The script takes the value at four points half a pixel apart and averages them with integer
    // division, which is why the alphas can be compared exactly. For R = 15 the thin inner ring
    // lies between 5.55 and 6, the middle band between 7.5 and 11.25 and the outer ring between 12
    // and 15. The copysign branch replaces the division by x = 0.
    const char* script = R"PY(
import math, sys
r, tick = map(int, sys.stdin.read().split())
PI = 3.14159265359
g = tick // 100; s = (tick // 50) % 360; R = r
def value(x, y):
    h = math.sqrt(x * x + y * y)
    def angle(): return int((math.atan(y / x if x != 0 else math.copysign(math.inf, y)) + PI) * 180 / PI)
    def gap(): return ((angle() - s + 360) % 180) <= 10
    if h < 0.5 * R: return 192 if (0.37 * R < h < 0.4 * R and not gap()) else 0
    if h < 0.75 * R: return 144 if 11 <= (g + angle()) % 180 <= 169 else 0
    return 96 if (0.8 * R < h < R and not gap()) else 0
out = []
for j in range(2 * r):
    for i in range(2 * r):
        x, y = i - r, j - r
        out.append((value(x + .5, y + .5) + value(x, y + .5) + value(x + .5, y) + value(x, y)) // 4)
print(' '.join(map(str, out)))
)PY";
    bool ok = false;
    // The script expects half the side of the square, so 15 stands for the 30 x 30 area.
    std::ostringstream in;
    in << 15 << ' ' << tick;
    std::istringstream expected(RunPython(script, in.str(), ok));
    ASSERT_TRUE(ok);
    int bad = 0, nonzero = 0;
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 30; ++i) {
            // If the script printed too few numbers, the extraction leaves -1 in place. No alpha
            // equals that, so the pixel counts as bad.
            int want = -1;
            expected >> want;
            const Pixel8 p = busy.m_surface.Row(j)[i];
            bad += p.a != want || p.b != 255;
            nonzero += want > 0;
        }
    EXPECT_EQ(bad, 0);
    // Without this, two completely blank patterns would also agree.
    EXPECT_GT(nonzero, 100);
    EXPECT_EQ(busy.m_surface.Row(10)[40].a, 4);  // right of the square: untouched
}

TEST(BusyIndicator, PercentLabelIsResampledOnSmallIndicatorsAndFreedWhenHidden)
{
    // The label keeps its 42 x 27 size at sides 200 and 169 and shrinks to 32 x 16 at side 100.
    struct Case {
        int32_t side;
        int32_t labelW, labelH;
    } cases[] = {{200, 42, 27}, {169, 42, 27}, {100, 32, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        CSProgress busy;
        ASSERT_EQ(busy.Create(nullptr, nullptr, 0, 0, 0, c.side, c.side, 0), 1);
        busy.SetPercent(7);
        EXPECT_EQ(busy.Label().width, c.labelW);
        EXPECT_EQ(busy.Label().height, c.labelH);
        // Hiding must drop the label's pixels and also forget the percent; otherwise the second
        // SetPercent(7) could be taken for no change and leave the label empty.
        busy.Show(0);
        EXPECT_FALSE(busy.Label().HasPixels());
        busy.Show(1);
        busy.SetPercent(7);  // the same percent in the next run shows again
        EXPECT_EQ(busy.Label().width, c.labelW);
    }
}

TEST(BusyIndicator, SamePercentAfterHideAndShowIsDrawn)
{
    WindowRig rig;
    // The folder is set through a free function and not through the rig, so the test has to clear
    // it again at its end.
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);  // the digit strip
    rig.Frame();
    CSProgress* busy = rig.window->BusyIndicator();
    rig.window->ShowProgress(100, 100, 300, 300);
    busy->SetPercent(50);
    rig.window->HideProgress();
    rig.window->ShowProgress(100, 100, 300, 300);
    busy->SetPercent(50);
    rig.Frame();
    // "50" sits in the centre of the ring's hole, where the pattern is clear.
    int lit = 0;
    // The block of 40 x 20 pixels is centred on (100, 100), the middle of the 200-pixel indicator.
    // A single pixel whose red differs from 255 is enough to show that the digits were drawn.
    for (int32_t y = 90; y < 110; ++y)
        for (int32_t x = 80; x < 120; ++x) lit += busy->m_surface.Row(y)[x].r != 255 ? 1 : 0;
    EXPECT_GT(lit, 0);
    SetProgramFolder(u"");
}

TEST(ClickWave, RingGrowsAtTheCornerAndEndsAfterHalfASecond)
{
    WindowRig rig;
    rig.host.SetGlobalCursor(10, 10);  // wave clipped by the window's corner
    const uint32_t start = rig.host.Ticks();
    rig.window->ShowClickWave();
    const auto& list = rig.window->TopLevelSprites();
    // ShowClickWave hands back no pointer, so the wave is looked up by its layer.
    auto it = std::find_if(list.begin(), list.end(), [](CSprite* s) { return s->m_layer == 205; });
    ASSERT_NE(it, list.end());
    CSprite* wave = *it;
    // The id is copied now because the wave must not be read through its pointer once it has
    // ended.
    const int32_t id = wave->m_registryId;
    // The wave's centre is at 100 in its own surface, so a pointer at 10 puts the left edge at 10
    // - 100 = -90.
    EXPECT_EQ(wave->m_left, -90);
    rig.host.SetTicks(start + 250);
    rig.window->RenderFrame(rig.host.Ticks());
    // Half way: e = 255 - 128, outer radius (255 - 127) x 90 / 256 + 10 = 55.
    EXPECT_EQ(wave->m_surface.Row(100)[100 + 50].a, 127 / 4);
    // 30 pixels from the centre is inside the hole of the ring, whereas 50 is just within the
    // outer radius of 55.
    EXPECT_EQ(wave->m_surface.Row(100)[100 + 30].a, 0);
    // The two frames at 499 and 500 ms pin the end exactly: alive at the first, gone at the
    // second.
    rig.host.SetTicks(start + 499);
    rig.window->RenderFrame(rig.host.Ticks());
    EXPECT_EQ(IsSpriteIdAlive(id), 1);
    rig.host.SetTicks(start + 500);
    rig.window->RenderFrame(rig.host.Ticks());
    EXPECT_EQ(IsSpriteIdAlive(id), 0);
}

TEST(Overlay, CursorOverlayClearsItselfAfterThirtyOneIdleFrames)
{
    ASSERT_EQ(BuildBlendTables(), 1);
    ScopedImage<ImageBGRA8> picture;
    ASSERT_EQ(CreateImageBGRA8(*picture, 4, 4), 1);
    for (int64_t i = 0; i < picture->pixelCount; ++i) picture->Pixels()[i] = Pixel8{9, 9, 9, 255};
    CCursorSprite cursor;
    ASSERT_EQ(cursor.Create(nullptr, nullptr, 0, 0, 0, 8, 8, 0), 1);
    cursor.SetContent(&*picture, nullptr);
    // Thirty renders without new content keep the picture; the next one drops it and clears the
    // surface.
    for (int frame = 1; frame <= 30; ++frame) cursor.Render(static_cast<uint32_t>(frame));
    EXPECT_EQ(cursor.m_surface.Row(1)[1].a, 255);
    cursor.Render(31);
    EXPECT_EQ(cursor.m_picture, nullptr);
    EXPECT_EQ(cursor.m_surface.Row(1)[1].a, 0);
    // An overlay with neither picture nor drawer is transparent.
    CSOverlay empty;
    ASSERT_EQ(empty.Create(nullptr, nullptr, 0, 0, 0, 8, 8, 0), 1);
    EXPECT_EQ(empty.Render(1), 1);
    for (int64_t i = 0; i < empty.m_surface.pixelCount; ++i) EXPECT_EQ(empty.m_surface.Pixels()[i].a, 0);
}

TEST(FadeEffect, ElevenFramesFromTheBackBufferWhenTheImageHasAnotherSize)
{
    WindowRig rig;
    CProbeSprite* page = rig.Probe(0, 0, 640, 480);
    page->paint = true;
    // Pixel8 lists blue, green, red, alpha, so this colour has blue < green < red. The later
    // comparisons rely on that order to notice swapped channels.
    page->colour = Pixel8{40, 80, 120, 255};
    rig.Frame();
    ScopedImage<ImageBGRA8> wrongSize;
    ASSERT_EQ(CreateImageBGRA8(*wrongSize, 5, 5), 1);
    rig.window->StartFadeEffect(&*wrongSize, 100, 100, 200, 150);
    const auto& list = rig.window->TopLevelSprites();
    auto it = std::find_if(list.begin(), list.end(), [](CSprite* s) { return s->m_layer == 170 && s->m_id == 0; });
    ASSERT_NE(it, list.end());
    auto* effect = dynamic_cast<CSFadeEffect*>(*it);
    ASSERT_NE(effect, nullptr);
    // The effect reaches 10 pixels beyond the rectangle on both sides: 100 - 10 = 90 and 100 + 2 x
    // 10 = 120.
    EXPECT_EQ(effect->m_left, 90);
    EXPECT_EQ(effect->Width(), 120);
    // Needed for the last check, when the effect can no longer be read through its pointer.
    const int32_t id = effect->m_registryId;
    std::vector<int32_t> opacities;
    for (int frame = 0; frame < 11; ++frame) {
        rig.Frame();
        opacities.push_back(effect->m_opacity);
        if (frame == 0) {
            // The glow comes from the page under the rectangle (not from the
            // 5 x 5 image): its channel order survives lightening and blurring.
            const Pixel8 p = effect->m_surface.Row(30)[30];
            EXPECT_GT(p.a, 0);
            EXPECT_LT(p.b, p.g);
            EXPECT_LE(p.g, p.r);
        }
    }
    EXPECT_EQ(opacities.front(), 254);
    // From 254 to 14 is 240 over ten steps, 24 each if they are even; one more such step would
    // pass zero, and the twelfth frame finds the effect gone.
    EXPECT_EQ(opacities.back(), 14);
    rig.Frame();
    EXPECT_EQ(IsSpriteIdAlive(id), 0);
}
