// The render window on the headless backend: dirty tiles, closed popups,
// inactive dimming, removal of closed sprites, resizing, upscaling at 1.5
// and 2 against an independent evaluation, sprite-message delivery, the
// algorithm thread's reports and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <sstream>
#include <thread>

#include "SpriteTestKit.h"
#include "support/RunPython.h"
#include "ui/SpriteProgressReceiver.h"
#include "ui/SpriteRegistry.h"

using platform::EventType;

namespace {

// Pixel8 is filled in the order blue, green, red, alpha, so the third value makes this one red.
constexpr Pixel8 kRed{0, 0, 255, 255};
constexpr Pixel8 kGreen{0, 255, 0, 255};

// Packs a pixel as 0xAARRGGBB so that it can be compared with what PixelAt returns; kRed becomes
// 0xFFFF0000.
uint32_t Argb(Pixel8 p) { return (uint32_t{p.a} << 24) | (uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) | p.b; }
// Drops the alpha byte, so comparisons of device pixels do not depend on the alpha the frame
// happens to carry.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
// Compares addresses without reading through them, which lets a test ask about a sprite that has
// already been deleted.
bool Holds(const std::vector<CSprite*>& list, const CSprite* s) { return std::find(list.begin(), list.end(), s) != list.end(); }

}  // namespace

TEST(RenderWindow, RecomposesOnlyDirtyTiles)
{
    WindowRig rig(256, 128);
    ASSERT_EQ(rig.created, 1);
    // Two tiles wide and one high: tiles are 64 pixels square, so x 5 falls in column 0 and x 70
    // in column 1.
    CProbeSprite* s = rig.Probe(0, 0, 128, 64);
    s->paint = true;
    s->colour = kRed;
    rig.Frame();
    EXPECT_EQ(Rgb(rig.host.PixelAt(5, 5)), Rgb(Argb(kRed)));
    EXPECT_EQ(Rgb(rig.host.PixelAt(70, 5)), Rgb(Argb(kRed)));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FALSE(rig.window->IsTileDirty(c, r));
    // Change every pixel but mark one tile: only that tile is recomposed.
    for (int64_t i = 0; i < s->m_surface.pixelCount; ++i) s->m_surface.Pixels()[i] = kGreen;
    // The rectangle lies inside tile (0, 0). The sprite's colour is still kRed, so green at (5, 5)
    // also shows that Invalidate recomposes from the surface without painting the sprite again.
    // Red at (70, 5) is the old back buffer content, as the surface there is green by now.
    s->Invalidate(0, 0, 10, 10);
    rig.Frame();
    EXPECT_EQ(Rgb(rig.host.PixelAt(5, 5)), Rgb(Argb(kGreen)));
    EXPECT_EQ(Rgb(rig.host.PixelAt(70, 5)), Rgb(Argb(kRed)));
}

// Rectangles are half open and the grid has 200 columns of 64 pixels, ending at 12800. Left edge
// 12750 falls in column 12750 / 64 = 199, the last one, while 12800 would be column 200 and marks
// nothing.
TEST(RenderWindow, MarkDirtyRectClipsToTheGrid)
{
    WindowRig rig(256, 128);
    struct Case {
        SpriteRect r;
        int tiles;
    } cases[] = {
        {{-10, -10, 5, 5}, 1},       // tile (0, 0)
        {{64, 0, 64, 10}, 0},        // no width
        {{12750, 0, 20000, 1}, 1},   // clipped to the last column
        {{12800, 0, 13000, 1}, 0},   // starts beyond the grid
        {{-200, 0, -64, 10}, 0},     // ends left of the grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r.left);
        // Marks add up until cleared, so without this a case would also count the tiles of the
        // cases before it.
        rig.window->ClearDirtyGrid();
        rig.window->MarkDirtyRect(c.r.left, c.r.top, c.r.right, c.r.bottom);
        // Counts over the whole grid rather than looking at the expected tile, so a mark in a
        // wrong place fails the case too.
        int n = 0;
        for (int r = 0; r < kDirtyGridSize; ++r)
            for (int col = 0; col < kDirtyGridSize; ++col) n += rig.window->IsTileDirty(col, r);
        EXPECT_EQ(n, c.tiles);
    }
}

TEST(RenderWindow, ClosedPopupVanishesAtTheNextFrameWithNothingElseChanging)
{
    WindowRig rig(256, 192);
    auto* popup = rig.Probe<CProbePopup>(100, 70, 160, 120);
    popup->paint = true;
    popup->colour = kRed;
    rig.window->ShowPopup(popup);
    rig.Frame();
    EXPECT_EQ(Rgb(rig.host.PixelAt(120, 90)), Rgb(Argb(kRed)));
    // No other sprite is dirty here, so closing must itself mark the tiles the popup covered;
    // otherwise its red pixels would stay in the back buffer.
    rig.window->ClosePopup(popup);
    rig.Frame();
    EXPECT_EQ(Rgb(rig.host.PixelAt(120, 90)), 0u);
    EXPECT_FALSE(Holds(rig.window->TopLevelSprites(), popup));
}

TEST(RenderWindow, InactiveWindowIsDimmedAndActivationRedrawsAtFullBrightness)
{
    WindowRig rig(128, 128);
    CProbeSprite* s = rig.Probe(0, 0, 128, 128);
    s->paint = true;
    // Dimming halves each channel and rounds down, which the odd values make visible: blue 200
    // gives 100, green 101 gives 50 and red 51 gives 25.
    s->colour = Pixel8{200, 101, 51, 255};
    platform::WindowEvent e;
    e.type = EventType::Activate;
    e.wParam = 0;
    rig.window->HandleEvent(e);
    rig.Frame();
    EXPECT_EQ(Rgb(rig.host.PixelAt(100, 100)), 0x19'32'64u);  // R 25, G 50, B 100
    e.wParam = 1;
    // The sprite has not changed since the dimmed frame, so the activation event alone has to
    // bring about the redraw.
    rig.window->HandleEvent(e);
    rig.Frame();
    EXPECT_EQ(Rgb(rig.host.PixelAt(100, 100)), 0x33'65'C8u);
}

TEST(RenderWindow, ClosedSpritesLeaveAtTheEndOfTheNextFrameAutoDeleteOnesAreDeleted)
{
    WindowRig rig(128, 128);
    auto* kept = rig.Probe(0, 0, 10, 10);
    auto* effect = new CProbeSprite;  // owned by the window once auto-delete
    ASSERT_EQ(effect->Create(rig.window.get(), nullptr, 0, 0, 0, 20, 20, 170), 1);
    effect->m_autoDelete = 1;
    rig.window->AddTopLevelSprite(effect);
    // Read now because the sprite is deleted during the second frame below, after which its
    // members may no longer be touched.
    const int32_t effectId = effect->m_registryId;
    rig.Frame();
    rig.window->RemoveSprite(effect);
    rig.window->RemoveSprite(kept);
    // RemoveSprite just flags the sprite as closed and leaves it in the list until a frame ends,
    // so clearing the flag before that frame cancels the removal.
    kept->m_closed = 0;  // only the effect closes
    rig.Frame();
    EXPECT_TRUE(Holds(rig.window->TopLevelSprites(), kept));
    EXPECT_FALSE(Holds(rig.window->TopLevelSprites(), effect));
    EXPECT_EQ(IsSpriteIdAlive(effectId), 0);
}

TEST(RenderWindow, ResizingRecreatesTheBackBufferAndRedrawsEverything)
{
    WindowRig rig(128, 128);
    // Larger than the window after the resize, so the sprite covers the area that is newly
    // exposed.
    CProbeSprite* s = rig.Probe(0, 0, 2000, 2000);
    s->paint = true;
    s->colour = kGreen;
    rig.Frame();
    rig.host.SetSize(1100, 700);
    rig.host.PumpPending();
    rig.Frame();
    EXPECT_EQ(rig.window->BackBuffer().width, 1100);
    EXPECT_EQ(rig.window->BackBuffer().height, 700);
    // This point lay outside the old 128 x 128 buffer, so green here needs the new tiles drawn
    // although the sprite itself did not change.
    EXPECT_EQ(Rgb(rig.host.PixelAt(1090, 690)), Rgb(Argb(kGreen)));
}

// A menu placed right after a resize, before the render thread drew a
// frame, must see the new size, and clicks must map by it.
TEST(RenderWindow, LogicalSizeFollowsAResizeBeforeTheNextFrame)
{
    WindowRig rig(128, 128, 1.5);
    rig.Frame();
    rig.host.SetSize(1200, 750);
    // Delivers the size change to the window. No frame follows on purpose: 1200 / 1.5 = 800 and
    // 750 / 1.5 = 500 must already hold.
    rig.host.PumpPending();
    EXPECT_EQ(rig.window->LogicalWidth(), 800);
    EXPECT_EQ(rig.window->LogicalHeight(), 500);
    const SpritePoint p = rig.window->ClientToLogical(600, 300);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 200);
}

TEST(RenderWindow, LogicalSizeIsTheClientSizeOverTheScaleTruncated)
{
    WindowRig rig(1000, 660, 1.5);
    rig.Frame();
    EXPECT_EQ(rig.window->LogicalWidth(), 666);
    EXPECT_EQ(rig.window->LogicalHeight(), 440);
    // Client points map to logical ones by the stored ratio.
    const SpritePoint p = rig.window->ClientToLogical(999, 659);
    // The stored ratio gives 999 * 666 / 1000 = 665, the last logical column. Dividing by the
    // scale would give 999 / 1.5 = 666, one past the end.
    EXPECT_EQ(p.x, 665);
    EXPECT_EQ(p.y, 439);
}

namespace {

// The enlargement rules evaluated independently: the back buffer and the
// device frame go to Python as hex, which rebuilds the frame and counts the
// device pixels whose B, G, R differ.
const char* kUpscaleScript = R"PY(
import sys
lines = sys.stdin.read().split()
scale = lines[0]; W, H, DW, DH = map(int, lines[1:5])
bb = bytes.fromhex(lines[5]); dev = bytes.fromhex(lines[6])
def px(x, y):
    i = (y * W + x) * 4
    return bb[i:i+3]
def mean(a, b): return bytes((p + q) // 2 for p, q in zip(a, b))
out = {}
if scale == '2':
    for y in range(H):
        for x in range(W):
            p = px(x, y); l = px(max(x-1, 0), y); u = px(x, max(y-1, 0)); ul = px(max(x-1, 0), max(y-1, 0))
            out[(2*x, 2*y)] = bytes((a+b+c+d)//4 for a, b, c, d in zip(p, l, u, ul))
            out[(2*x+1, 2*y)] = mean(p, u)
            out[(2*x, 2*y+1)] = mean(p, l)
            out[(2*x+1, 2*y+1)] = p
else:
    for y in range(0, H, 2):
        for x in range(0, W, 2):
            x1 = min(x+1, W-1); y1 = min(y+1, H-1)
            p0, p1, q0, q1 = px(x, y), px(x1, y), px(x, y1), px(x1, y1)
            m0, m2 = mean(p0, q0), mean(p1, q1)
            ox, oy = 3*x//2, 3*y//2
            rows = [[p0, mean(p0, p1), p1], [m0, mean(m0, m2), m2], [q0, mean(q0, q1), q1]]
            for j in range(3):
                for i in range(3):
                    out[(ox+i, oy+j)] = rows[j][i]
bad = 0; seen = 0
for (x, y), v in out.items():
    if x < DW and y < DH:
        seen += 1
        i = (y * DW + x) * 4
        if dev[i:i+3] != v: bad += 1
print(bad, seen)
)PY";

// Compares the back buffer and the device frame of the same frame, so the check covers the
// enlargement step and not how the sprites were composed.
void CheckUpscale(double scale, int32_t clientW, int32_t clientH)
{
    WindowRig rig(clientW, clientH, scale);
    ASSERT_EQ(rig.created, 1);
    CProbeSprite* s = rig.Probe(0, 0, 2000, 2000);
    rig.Frame();
    // A pattern with edges in every direction: pseudo-random bytes, opaque.
    uint32_t seed = 12345;
    for (int64_t i = 0; i < s->m_surface.pixelCount; ++i) {
        // A linear congruential generator with a fixed seed, so each run sees the same picture;
        // the unsigned product wraps by definition. The lowest byte is left out of the colours
        // because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        s->m_surface.Pixels()[i] = Pixel8{static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16),
                                          static_cast<uint8_t>(seed >> 24), 255};
    }
    s->Invalidate(0, 0, 0, 0);
    rig.Frame();
    const ImageBGRA8& bb = rig.window->BackBuffer();
    std::ostringstream in;
    in << (scale == 2.0 ? "2" : "1.5") << ' ' << bb.width << ' ' << bb.height << ' '
       << rig.window->DeviceWidth() << ' ' << rig.window->DeviceHeight() << '\n';
    // Two hex digits and the terminating zero.
    char hex[3];
    // Bytes go out in memory order. The script finds pixel (x, y) at (y * W + x) * 4, so the
    // buffer must have no padding between rows.
    for (int64_t i = 0; i < bb.byteSize; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", bb.data[i]);
        in << hex;
    }
    in << '\n';
    for (uint8_t b : rig.host.Framebuffer()) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        in << hex;
    }
    in << '\n';
    bool ok = false;
    const std::string result = RunPython(kUpscaleScript, in.str(), ok);
    ASSERT_TRUE(ok);
    // The start values make missing output fail: with nothing to read, bad stays -1 and seen stays
    // 0.
    int bad = -1, seen = 0;
    std::istringstream(result) >> bad >> seen;
    EXPECT_EQ(bad, 0);
    // Guards against a pass with hardly anything compared. For a 200 x 140 client more than 25200
    // of the 28000 device pixels must have been checked.
    EXPECT_GT(seen, clientW * clientH * 9 / 10);
}

}  // namespace

// The back buffer is 100 x 70 and each of its pixels becomes a 2 x 2 block, blended with the left
// and upper neighbours. The first column and row stand in for their own missing neighbours.
TEST(RenderWindow, UpscaleAtTwoMatchesAnIndependentEvaluation) { CheckUpscale(2.0, 200, 140); }

// Odd logical sizes (131 x 99) exercise the repeated last column and row.
TEST(RenderWindow, UpscaleAtOneAndAHalfMatchesAnIndependentEvaluation) { CheckUpscale(1.5, 197, 149); }

TEST(SpriteMessages, DeliveredOnlyWhileTheTargetsIdIsAlive)
{
    WindowRig rig;
    // Raw storage lets the test destroy a sprite and build another at exactly the same address,
    // which two heap allocations could not guarantee. The destructors must then be called by hand.
    alignas(CProbeSprite) unsigned char place[sizeof(CProbeSprite)];
    auto* first = new (place) CProbeSprite;
    ASSERT_EQ(first->Create(rig.window.get(), nullptr, 0, 0, 0, 10, 10, 0), 1);
    // Accepted because the target is alive at this moment; whether it still is gets decided at
    // delivery.
    EXPECT_EQ(PostSpriteMessage(first, kSmMenuCommand, 7, 0, nullptr), 1);
    first->~CProbeSprite();
    // A new sprite at the same address must not get the stale command.
    auto* second = new (place) CProbeSprite;
    ASSERT_EQ(second->Create(rig.window.get(), nullptr, 0, 0, 0, 10, 10, 0), 1);
    rig.host.PumpPending();
    EXPECT_TRUE(second->messages.empty());
    // The stale message has been taken out of the queue and dropped, not kept for later.
    EXPECT_EQ(rig.window->PendingMessageCount(), 0u);
    // Pointer-sized values travel whole.
    const intptr_t big = static_cast<intptr_t>(0x123456789ABCLL);
    PostSpriteMessage(second, kSmSelectionChanged, 1, big, second);
    rig.host.PumpPending();
    ASSERT_EQ(second->messages.size(), 1u);
    EXPECT_EQ(second->messages[0].p2, big);
    EXPECT_EQ(second->messages[0].sender, second);
    second->~CProbeSprite();
}

TEST(SpriteMessages, FromManyThreadsArriveInPerThreadOrder)
{
    WindowRig rig;
    CProbeSprite* target = rig.Probe(0, 0, 10, 10);
    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value since the loop goes on changing t; it travels as
        // p1 and the running index as p2.
        threads.emplace_back([target, t] {
            for (int i = 0; i < kEach; ++i) PostSpriteMessage(target, kSmAlgorithm, t, i, nullptr);
        });
    }
    rig.host.SetIdleGrace(5000);
    // An EXPECT and not an ASSERT: returning early would destroy threads that are still joinable,
    // which terminates the program.
    EXPECT_EQ(rig.host.RunLoopUntil([&] { return target->messages.size() == size_t{kThreads * kEach}; }), 1);
    for (auto& th : threads) th.join();
    std::vector<intptr_t> next(kThreads, 0);
    bool inOrder = true;
    // Each thread has its own counter of the next index due. Threads may interleave freely, but a
    // lost, doubled or swapped message breaks the match and the flag stays false.
    for (const SpriteMessage& m : target->messages) inOrder &= m.p2 == next[static_cast<size_t>(m.p1)]++;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(rig.window->PendingMessageCount(), 0u);
}

TEST(SpriteMessages, RefreshTravelsDownToChildrenThatTakeInput)
{
    WindowRig rig;
    CProbeSprite* top = rig.Probe(0, 0, 100, 100);
    CProbeSprite* child = rig.Probe(0, 0, 50, 50, top);
    CProbeSprite* grandchild = rig.Probe(0, 0, 20, 20, child);
    CProbeSprite* passive = rig.Probe(50, 50, 60, 60, top);
    // Cleared before the message is posted, so this sibling of child is passed over when the
    // refresh is handed down.
    passive->m_inputFlags = 0;
    PostSpriteMessage(top, kSmRefresh, 0, 0, nullptr);
    rig.host.PumpPending();
    EXPECT_EQ(child->messages.size(), 1u);
    EXPECT_EQ(grandchild->messages.size(), 1u);
    EXPECT_TRUE(passive->messages.empty());
    EXPECT_EQ(grandchild->m_dirty.load(), 1);
}

TEST(SpriteMessages, AlgorithmReportsBecomeMessagesToTheListener)
{
    WindowRig rig;
    CProbeSprite* listener = rig.Probe(0, 0, 10, 10);
    CSpriteProgressReceiver receiver;
    receiver.SetTarget(listener);
    std::thread worker([&] {
        receiver.PostAlgorithmMessage(kAlgorithmMessage, 40, 0);
        receiver.PostAlgorithmMessage(kAlgorithmMessage, kAlgorithmEndBase + 3, 1);
    });
    // With the worker finished, both reports are already queued and a single pump delivers them in
    // the order they were posted.
    worker.join();
    rig.host.PumpPending();
    ASSERT_EQ(listener->messages.size(), 2u);
    EXPECT_EQ(listener->messages[0].code, kSmAlgorithm);
    EXPECT_EQ(listener->messages[0].p1, 40);
    EXPECT_EQ(listener->messages[1].p1, kAlgorithmEndBase + 3);
    EXPECT_EQ(listener->messages[1].p2, 1);
    EXPECT_EQ(listener->messages[1].sender, nullptr);
    // A listener that died before the report is simply not reached.
    alignas(CProbeSprite) unsigned char place[sizeof(CProbeSprite)];
    auto* gone = new (place) CProbeSprite;
    ASSERT_EQ(gone->Create(rig.window.get(), nullptr, 0, 0, 0, 10, 10, 0), 1);
    receiver.SetTarget(gone);
    // The receiver is not told and keeps its target. The report is posted after the new sprite has
    // taken over the address, so the receiver must hold on to the id from SetTarget; looking it up
    // by address when posting would reach the wrong sprite.
    gone->~CProbeSprite();
    auto* reborn = new (place) CProbeSprite;
    ASSERT_EQ(reborn->Create(rig.window.get(), nullptr, 0, 0, 0, 10, 10, 0), 1);
    receiver.PostAlgorithmMessage(kAlgorithmMessage, 50, 0);
    rig.host.PumpPending();
    EXPECT_TRUE(reborn->messages.empty());
    reborn->~CProbeSprite();
}

// Leaving the inner block destroys the window while a worker is still busy, and the destructor may
// not return before that worker has set its exit event.
TEST(RenderWindow, ShutDownJoinsTheRenderThreadAndWaitsForEveryWorker)
{
    platform::SetScaleOverride(1.0);
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    platform::CHeadlessWindow host;
    host.SetUsableBounds(platform::WinRect{0, 0, 200, 100});
    host.Create(u"test", 200, 100);
    std::atomic<bool> workerDone{false};
    // Declared outside the block so that the thread object outlives the window and can be joined
    // afterwards.
    std::thread worker;
    {
        CTestRenderWindow window(host);
        ASSERT_EQ(window.Create(true), 1);
        host.SetIdleGrace(3000);
        // The render thread presents frames through the loop.
        EXPECT_EQ(host.RunLoopUntil([&] { return host.PresentCount() > 0; }), 1);
        auto exitEvent = window.AddExitEvent();
        worker = std::thread([&workerDone, exitEvent] {
            while (GetMainWindow() != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The pause makes a destructor that does not wait show up: workerDone would still be
            // false when the block has been left.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // still using shared objects
            // Stored before the event is set, because setting it lets the destructor go on and the
            // flag is read right after.
            workerDone = true;
            exitEvent->Set();
        });
    }
    EXPECT_TRUE(workerDone.load());
    EXPECT_EQ(GetRenderWindow(), nullptr);
    worker.join();
    // The scale override is global to the process, so it is put back for the tests that follow.
    platform::SetScaleOverride(0);
}
