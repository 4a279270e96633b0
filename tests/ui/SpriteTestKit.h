// Small fixtures for the sprite tests: a render window on the headless
// backend without resources, and a probe sprite that records what reaches it
// and can paint itself in one colour.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/HeadlessWindow.h"
#include "platform/Utf.h"
#include "ui/UIResources.h"
#include "ui/MessageSprite.h"
#include "ui/RenderWindow.h"

class CTestRenderWindow : public CRenderWindow {
public:
    using CRenderWindow::CRenderWindow;
    int32_t LoadResources() override { return 1; }
    void OnFocusPointMoved(int32_t x, int32_t y) override { focusPoint = {x, y}; }
    SpritePoint focusPoint{-1, -1};
};

struct ProbeEvent {
    std::string what;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t flags = 0;
};

template <class Base>
class CProbeT : public Base {
public:
    using Base::m_surface;
    using Base::Invalidate;
    void OnMouseMove(int32_t x, int32_t y, uint32_t f) override { Note("move", x, y, f); Base::OnMouseMove(x, y, f); }
    void OnLButtonDown(int32_t x, int32_t y, uint32_t f) override { Note("down", x, y, f); Base::OnLButtonDown(x, y, f); }
    void OnLButtonUp(int32_t x, int32_t y, uint32_t f) override { Note("up", x, y, f); Base::OnLButtonUp(x, y, f); }
    void OnMouseWheel(int32_t x, int32_t y, int32_t d) override { Note("wheel", x, y, static_cast<uint32_t>(d)); }
    void OnKeyDown(uint32_t key, uint32_t, uint32_t) override { Note("key", static_cast<int32_t>(key), 0, 0); }
    void OnChar(char16_t c, uint32_t, uint32_t) override { Note("char", c, 0, 0); }
    void OnCaptureLost() override { ++captureLost; }
    int32_t CanFocus() override { return canFocus; }
    int32_t OnMessage(const SpriteMessage& m) override
    {
        messages.push_back(m);
        return Base::OnMessage(m);
    }
    int32_t Draw(uint32_t) override
    {
        if (!paint || !m_surface.HasPixels() || !this->m_dirty) return 0;
        for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i] = colour;
        Invalidate(0, 0, 0, 0, 1);
        ++draws;
        return 1;
    }
    void Note(const char* what, int32_t x, int32_t y, uint32_t f) { events.push_back({what, x, y, f}); }

    std::vector<ProbeEvent> events;
    std::vector<SpriteMessage> messages;
    int32_t canFocus = 0;
    int captureLost = 0;
    bool paint = false;
    Pixel8 colour{0, 0, 0, 0};
    int draws = 0;
};
using CProbeSprite = CProbeT<CMessageSprite>;
using CProbePopup = CProbeT<CPopupSprite>;

// A headless render window of the given client size and display scale.
struct WindowRig {
    explicit WindowRig(int32_t width = 640, int32_t height = 480, double scale = 1.0)
    {
        platform::SetScaleOverride(scale);
        GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
        host.SetUsableBounds(platform::WinRect{0, 0, width, height});
        host.Create(u"test", width, height);
        window = std::make_unique<CTestRenderWindow>(host);
        created = window->Create(false);
        host.PumpPending();
        ResetKeyRepeatFilter();
    }
    ~WindowRig()
    {
        // Parents first: a child still listed by a live parent must not go first.
        for (auto& s : owned) s.reset();
        window.reset();
        platform::SetScaleOverride(0);
    }
    // One frame, presented.
    void Frame()
    {
        window->RenderFrame(++tick);
        window->PresentFrame();
    }
    // A probe that takes input, placed in parent (or at the top level).
    template <class T = CProbeSprite>
    T* Probe(int32_t l, int32_t t, int32_t r, int32_t b, CSprite* parent = nullptr,
                 int32_t layer = 0)
    {
        auto sprite = std::make_unique<T>();
        T* raw = sprite.get();
        raw->m_inputFlags = kSpriteTakesInput;
        raw->Create(window.get(), parent, 0, l, t, r, b, layer);
        if (parent) parent->AddChild(raw);
        else if constexpr (!std::is_base_of_v<CPopupSprite, T>) window->AddTopLevelSprite(raw);
        owned.push_back(std::move(sprite));
        return raw;
    }
    void Script(platform::EventType type, int32_t x, int32_t y, uint32_t flags = 0)
    {
        platform::WindowEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        e.flags = flags;
        window->HandleEvent(e);
    }
    void Key(uint32_t vk, platform::EventType type = platform::EventType::KeyDown)
    {
        platform::WindowEvent e;
        e.type = type;
        e.vk = vk;
        window->HandleEvent(e);
    }

    platform::CHeadlessWindow host;
    std::unique_ptr<CTestRenderWindow> window;
    std::vector<std::unique_ptr<CMessageSprite>> owned;  // destroyed before the window
    int32_t created = 0;
    uint32_t tick = 0;
};

// On a real window: turns the platform loop, drawing a frame each turn, until
// done() answers true or ms milliseconds have passed (a 10 ms timer keeps
// the loop turning while no event comes).
inline void RunFramesUntil(platform::CWindow& host, CRenderWindow& window,
                           const std::function<bool()>& done, uint32_t ms)
{
    const uint32_t deadline = host.Ticks() + ms;
    host.SetTimer(7, 10);
    host.RunLoopUntil([&] {
        window.RenderFrame(host.Ticks() | 1);
        return done() || static_cast<int32_t>(host.Ticks() - deadline) >= 0;
    });
    host.KillTimer(7);
}
