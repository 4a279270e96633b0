/*
 * Turns drags of two borders on one bar into three percentages. The weights are the lasting state:
 * Draw derives the handle positions from them through PlaceHandles, while a drag in OnMouseMove
 * sets a position and the weights it implies, then marks the sprite dirty. A move without a drag
 * chooses the active handle, a press starts dragging it, and the release posts the change to the
 * parent.
 */
#include "dialogs/RGBBlender.h"

#include <algorithm>
#include <cstdlib>

#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kHandleReach = 8;  // pixels either side of a handle
constexpr int32_t kHandleSize = 16;
constexpr uint8_t kPartLevel = 90;

}  // namespace

CRGBBlender::CRGBBlender()
{
    m_inputFlags = 3;
    m_enabled = 1;
}

CRGBBlender::~CRGBBlender() { FreeImageBuffer(m_handle); }

// Integer division drops the fractions of red and green and blue collects them: 50, 50, 50 becomes
// 33, 33, 34. A sum of 0 or less cannot be scaled, so the default split comes back.
void CRGBBlender::NormalizeWeights()
{
    const int32_t sum = m_red + m_green + m_blue;
    if (sum == 100) return;
    if (sum <= 0) {
        m_red = 31;
        m_green = 60;
        m_blue = 9;
        return;
    }
    m_red = std::clamp(m_red * 100 / sum, 0, 100);
    m_green = std::clamp(m_green * 100 / sum, 0, 100 - m_red);
    m_blue = std::max(0, 100 - m_red - m_green);
}

int32_t CRGBBlender::OnCreate()
{
    return LoadSkinImage(m_handle, GetSkinPath(u"rgbblend.png")) ? 1 : 0;
}

// Positions come from whole percents, so a dragged handle snaps: at width 250, x = 51 gives red 20
// and the handle is drawn at 50.
void CRGBBlender::PlaceHandles()
{
    NormalizeWeights();
    m_firstX = Width() * m_red / 100;
    m_secondX = Width() * (m_red + m_green) / 100;
}

int32_t CRGBBlender::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    PlaceHandles();
    for (int32_t y = 0; y < m_surface.height; ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = 0; x < m_surface.width; ++x) {
            if (x < m_firstX) row[x] = Pixel8{0, 0, kPartLevel, 255};
            else if (x < m_secondX) row[x] = Pixel8{0, kPartLevel, 0, 255};
            else row[x] = Pixel8{kPartLevel, 0, 0, 255};
        }
    }
    if (m_handle.HasPixels()) {
        const int32_t top = (m_surface.height - kHandleSize) / 2;
        AlphaBlendImage(m_surface, m_handle, m_firstX - kHandleSize / 2, top, false, 256);
        AlphaBlendImage(m_surface, m_handle, m_secondX - kHandleSize / 2, top, false, 256);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CRGBBlender::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    const int32_t width = std::max(1, Width());
    if (m_dragging) {
        x = std::clamp(x, 0, width);
        // The part that does not touch the dragged handle keeps its weight and green absorbs the
        // change: width 200, x = 50 and blue 9 give red 25 and green 66.
        if (m_activeHandle == 1) {
            x = std::min(x, m_secondX);
            m_firstX = x;
            m_red = x * 100 / width;
            m_green = std::max(0, 100 - m_blue - m_red);
        } else if (m_activeHandle == 2) {
            x = std::max(x, m_firstX);
            m_secondX = x;
            m_blue = (width - x) * 100 / width;
            m_green = std::max(0, 100 - m_red - m_blue);
        }
        MarkDirty();
        return;
    }
    if (std::abs(x - m_firstX) < kHandleReach) m_activeHandle = 1;
    else if (std::abs(x - m_secondX) < kHandleReach) m_activeHandle = 2;
    else m_activeHandle = -1;
    if (m_window != nullptr) {
        const auto cursor = m_activeHandle > 0 ? platform::CursorKind::SizeWE : platform::CursorKind::Arrow;
        m_window->Platform().SetCursor(static_cast<int32_t>(cursor));
    }
    CMessageSprite::OnMouseMove(x, y, flags);
}

void CRGBBlender::OnLButtonDown(int32_t, int32_t, uint32_t)
{
    // The active handle was chosen by an earlier move; away from both handles it is -1 and the
    // press starts nothing.
    if (m_dragging || m_activeHandle < 0) return;
    m_dragging = 1;
    if (m_window != nullptr) m_window->SetSpriteCapture(this);
}

void CRGBBlender::OnLButtonUp(int32_t, int32_t, uint32_t)
{
    // After OnCaptureLost has ended the drag, a later release posts nothing.
    if (!m_dragging) return;
    m_dragging = 0;
    if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (parent != nullptr && parent->TakesInput()) PostSpriteMessage(parent, kSmViewChanged, m_id, 0, this);
}

void CRGBBlender::OnCaptureLost() { m_dragging = 0; }
