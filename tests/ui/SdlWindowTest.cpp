// Smoke test of the SDL2 backend on SDL's dummy video driver (no display
// needed): open the window, draw a skin and text into a frame, present it,
// read the window surface back; and the translation of SDL's events into
// the seam's records.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/SdlWindow.h"
#include "platform/Utf.h"
#include "ui/DrawPrimitives.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

using namespace platform;

namespace {

// Runs CSdlWindow against the real SDL library, checking frames by reading them back and input by
// the WindowEvent records it produces. The fixture opens a new 320 by 200 window for each test and
// installs a handler that appends each record to m_events. Deliver empties that list, queues SDL
// events, pumps the window and returns a copy of what arrived, so each call stands alone.
// MouseButton and Key build the SDL events to feed it. The thread test installs a handler of its
// own, after which m_events no longer fills.
class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a display the dummy driver still gives a window surface.
        if (std::getenv("DISPLAY") == nullptr || std::getenv("SDL_VIDEODRIVER") == nullptr) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        }
        // The driver has to be settled before the window opens, as SDL reads the variable when its
        // video part starts. The last argument 0 of setenv keeps a value that is already there.
        ASSERT_EQ(m_window.Create(u"Brevant test", 320, 200), 1) << SDL_GetError();
        m_window.SetHandler([this](const WindowEvent& e) { m_events.push_back(e); });
    }

    // Pushes SDL events and collects what the loop hands out for them.
    std::vector<WindowEvent> Deliver(std::vector<SDL_Event> events)
    {
        m_events.clear();
        for (SDL_Event& e : events) {
            e.common.timestamp = SDL_GetTicks();
            // SDL_PushEvent gives 1 for a queued event, 0 for one dropped by a filter and a
            // negative number on failure.
            EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        m_window.PumpPending();
        return m_events;
    }

    CSdlWindow m_window;
    std::vector<WindowEvent> m_events;
};

SDL_Event MouseButton(Uint32 type, Uint8 button, Uint8 clicks, int x, int y)
{
    SDL_Event e;
    // SDL_Event is a union, so all of it is cleared; fields not set below, the window id among
    // them, then read as 0.
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode sym, Uint16 mod, bool repeat = false)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

}  // namespace

TEST_F(SdlWindowTest, DrawsSkinAndTextAndReadsTheFrameBack)
{
    InitUIResources();
    SetProgramFolder(ToUtf16(std::string(BREVANT_SOURCE_DIR) + "/resources"));
    ASSERT_EQ(LoadUIResources(&m_window), 1);
    UIResources& r = GetUIResources();
    // Loaded cursors are numbered from kCustomCursorBase up, and SetCursor takes such a number as
    // well as a CursorKind value.
    EXPECT_GE(r.handCursor, kCustomCursorBase);
    m_window.SetCursor(r.handCursor);
    m_window.SetCursor(static_cast<int32_t>(CursorKind::IBeam));

    int32_t w = 0, h = 0;
    m_window.GetClientSize(w, h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    ScopedImage<ImageBGRA8> frame, panel, text;
    ASSERT_EQ(CreateImageBGRA8(*frame, w, h), 1);
    // Pixel8 lists blue, green, red, alpha, so the background's blue is 0x40, the value compared
    // further down.
    std::fill_n(frame->Pixels(), frame->pixelCount, Pixel8{0x40, 0x30, 0x20, 255});
    ASSERT_EQ(CreateImageBGRA8(*panel, 200, 120), 1);
    ASSERT_EQ(DrawNineGrid(*panel, r.kit.frame, 0, 0), 1);
    AlphaBlendImage(*frame, *panel, 60, 40, true, 256);
    int cut = 0;
    ASSERT_EQ(RenderText(r.kit, u"Brevant", *text, nullptr, 14, 180, cut), 1);
    DrawTextMask(*frame, *text, 80, 60, 0xEBEBEB);
    AlphaBlendImage(*frame, r.kit.controlIcons[ControlIcon::kCheckOn], 80, 90, true, 256);

    // No rectangles and a count of 0 present the whole frame; the row pitch is 4 bytes per pixel.
    ASSERT_EQ(m_window.Present(FrameView{frame->data, w, h, w * 4}, nullptr, 0), 1);
    std::vector<uint8_t> back;
    int32_t bw = 0, bh = 0;
    ASSERT_EQ(m_window.ReadBack(back, bw, bh), 1);
    ASSERT_EQ(bw, w);
    ASSERT_EQ(bh, h);
    int textPixels = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const Pixel8 p = frame->Row(y)[x];
            // ReadBack gives rows without padding, 4 bytes a pixel. The cast makes the index
            // arithmetic run in size_t.
            const uint8_t* q = &back[(static_cast<size_t>(y) * w + x) * 4];
            // Only the three colour bytes are compared; alpha has no meaning for what a window
            // shows.
            ASSERT_EQ(q[0], p.b) << x << "," << y;
            ASSERT_EQ(q[1], p.g) << x << "," << y;
            ASSERT_EQ(q[2], p.r) << x << "," << y;
        }
    }
    for (int32_t y = 60; y < 60 + text->height; ++y)
        for (int32_t x = 80; x < 80 + text->width; ++x) textPixels += text->Row(y - 60)[x - 80].a > 128;
    // Counted in the text image and not in the frame, so an empty rendering can't pass on the
    // strength of the panel's pixels.
    EXPECT_GT(textPixels, 20);
    // The skin's panel is darker than the background in its middle.
    EXPECT_NE(frame->Row(100)[160].b, 0x40);

    // A partial present touches only its rectangle.
    std::fill_n(frame->Pixels(), frame->pixelCount, Pixel8{1, 2, 3, 255});
    WinRect part{10, 10, 20, 20};
    ASSERT_EQ(m_window.Present(FrameView{frame->data, w, h, w * 4}, &part, 1), 1);
    ASSERT_EQ(m_window.ReadBack(back, bw, bh), 1);
    // Pixel (15, 15) lies inside the rectangle and takes the new blue 1. Pixel (5, 5) lies outside
    // and keeps 0x40, although the frame passed in holds 1 there too.
    EXPECT_EQ(back[(15 * w + 15) * 4], 1);
    EXPECT_EQ(back[(5 * w + 5) * 4], 0x40);
    // The fixture destroys the window after the test body, so the resources loaded with it are
    // freed first.
    FreeUIResources();
    SetProgramFolder(u"");
}

TEST_F(SdlWindowTest, EventsBecomeClassicRecords)
{
    // Second click of a double click arrives as DblClk instead of a down.
    auto ev = Deliver({MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6),
                       MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 5, 6),
                       MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 5, 6),
                       MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 7, 8)});
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].type, EventType::LButtonDown);
    EXPECT_EQ(ev[1].type, EventType::LButtonUp);
    // This press differs from the first one only in its click count of 2.
    EXPECT_EQ(ev[2].type, EventType::LButtonDblClk);
    EXPECT_EQ(ev[2].x, 5);
    EXPECT_EQ(ev[2].y, 6);
    EXPECT_EQ(ev[3].type, EventType::RButtonDown);

    // Ctrl+C: the key, then the control code text fields expect.
    ev = Deliver({Key(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL), Key(SDL_KEYUP, SDLK_c, KMOD_LCTRL),
                  Key(SDL_KEYDOWN, SDLK_BACKSPACE, 0), Key(SDL_KEYDOWN, SDLK_F5, 0, true),
                  Key(SDL_KEYDOWN, SDLK_KP_PLUS, 0)});
    // Five SDL events make seven records, because Ctrl+C and Backspace each add a Char after their
    // KeyDown. Keypad plus adds none.
    ASSERT_EQ(ev.size(), 7u);
    EXPECT_EQ(ev[0].type, EventType::KeyDown);
    EXPECT_EQ(ev[0].vk, uint32_t('C'));
    EXPECT_EQ(ev[1].type, EventType::Char);
    // Control codes are the letter's place in the alphabet: 'C' is 67, and 67 - 64 = 3.
    EXPECT_EQ(ev[1].ch, 3);
    EXPECT_EQ(ev[2].type, EventType::KeyUp);
    EXPECT_EQ(ev[3].vk, VK_BACK);
    EXPECT_EQ(ev[4].ch, 8);
    EXPECT_EQ(ev[5].vk, VK_F1 + 4);
    // Bit 30 of lParam tells, as in Win32 key messages, that the key was down before.
    EXPECT_NE(ev[5].lParam & (intptr_t{1} << 30), 0);  // auto-repeat
    EXPECT_EQ(ev[6].vk, VK_ADD);

    // Text input as UTF-16 units, surrogate pairs included.
    SDL_Event text;
    std::memset(&text, 0, sizeof text);
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xC3\xA9\xF0\x9F\x98\x80");
    ev = Deliver({text});
    // The first character fits one unit. The second is U+1F600: less 0x10000 that leaves 0xF600,
    // whose upper ten bits 0x3D give 0xD83D and lower ten 0x200 give 0xDE00.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].ch, u'\u00e9');
    EXPECT_EQ(ev[1].ch, 0xD83D);
    EXPECT_EQ(ev[2].ch, 0xDE00);

    // Wheel: 120 a notch.
    SDL_Event wheel;
    std::memset(&wheel, 0, sizeof wheel);
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    ev = Deliver({wheel});
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].wheelDelta, -240);

    // Dropped files come as one record when the drop completes.
    SDL_Event begin, file, done;
    std::memset(&begin, 0, sizeof begin);
    std::memset(&file, 0, sizeof file);
    std::memset(&done, 0, sizeof done);
    begin.type = SDL_DROPBEGIN;
    file.type = SDL_DROPFILE;
    // In SDL2 the receiver of a drop event frees the name with SDL_free, so it has to come from
    // SDL's own allocator.
    file.drop.file = SDL_strdup("/tmp/photo \xC3\xA9.jpg");
    done.type = SDL_DROPCOMPLETE;
    ev = Deliver({begin, file, done});
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, EventType::DropFiles);
    ASSERT_EQ(ev[0].files.size(), 1u);
    EXPECT_EQ(ev[0].files[0], u"/tmp/photo \u00e9.jpg");
}

TEST_F(SdlWindowTest, PostFromAnotherThreadWakesTheLoop)
{
    int got = 0;
    m_window.SetHandler([&](const WindowEvent& e) {
        if (e.type == EventType::Posted && e.message == 0x17F7) got = static_cast<int>(e.wParam);
    });
    std::thread poster([this] {
        // The delay gives this thread time to enter the loop and wait, so that the post has to
        // wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_window.PostWindowMessage(0x17F7, 101, 0);
    });
    EXPECT_EQ(m_window.RunLoopUntil([&] { return got != 0; }), 1);
    poster.join();
    EXPECT_EQ(got, 101);
    std::u16string text;
    // Not every video driver offers a clipboard, so the text is compared only if it could be set.
    if (m_window.SetClipboardText(u"caf\u00e9") == 1) {
        ASSERT_EQ(m_window.GetClipboardText(text), 1);
        EXPECT_EQ(text, u"caf\u00e9");
    }
}
