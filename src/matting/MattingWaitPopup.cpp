/*
 * Paints a small modal box and keeps it over the window while the caller waits for a condition.
 * RunWithWaitPopup tests the condition first, then creates the popup on its own stack, lets the
 * platform loop run until the condition holds, and takes the popup out again. If the popup cannot
 * be created, the wait still runs, only without a box.
 */
#include "matting/MattingWaitPopup.h"

#include <algorithm>

#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"

namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 48;

}  // namespace

CMattingWaitPopup::CMattingWaitPopup()
{
    m_inputFlags = kSpriteTakesInput | kSpriteModal;
}

int32_t CMattingWaitPopup::Draw(uint32_t tick)
{
    if (!m_surface.HasPixels()) return 0;
    // A dark box with a strip of dashes that moves while the run goes on.
    const int32_t w = m_surface.width, h = m_surface.height;
    // The dash pattern repeats every 10 pixels, 5 light and 5 dark, so a shift that wraps at 10
    // moves it left without a jump.
    const auto shift = static_cast<int32_t>((tick / 100) % 10);
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool dash = y >= h / 2 - 4 && y < h / 2 + 4 && x >= 20 && x < w - 20 && ((x + shift) / 5) % 2 == 0;
            const uint8_t g = edge ? 0x60 : (dash ? 0xE0 : 0x2B);
            row[x] = Pixel8{g, g, g, 0xF0};
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

int32_t RunWithWaitPopup(CRenderWindow& window, const std::function<bool()>& done)
{
    if (done()) return 1;
    CMattingWaitPopup popup;
    const int32_t left = std::max(0, (window.LogicalWidth() - kWidth) / 2);
    const int32_t top = std::max(0, (window.LogicalHeight() - kHeight) / 2);
    const bool shown = popup.Create(&window, nullptr, kMattingWaitPopupId, left, top, left + kWidth, top + kHeight, 180) != 0;
    if (shown) window.ShowPopup(&popup);
    const int32_t result = window.Platform().RunLoopUntil(done);
    if (shown) {
        // The popup is a local, so it must leave the window and the registry before this function
        // returns. The window lock is taken before the popup's own.
        platform::CSingleLock windowGuard(window.WindowLock());
        platform::CSingleLock guard(popup.m_lock);
        window.ClosePopup(&popup);
        window.RemoveSprite(&popup);
        if (popup.m_registryId != 0) {
            UnregisterSprite(popup.m_registryId);
            popup.m_registryId = 0;
        }
        popup.Release(0);
    }
    return result;
}
