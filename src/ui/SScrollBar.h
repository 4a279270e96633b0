// CSScrollBar: a horizontal or vertical bar from scrollbar.png with an arrow
// zone of 15 pixels at each end, a thumb whose length shows the page, page
// jumps on the track, thumb dragging and arrow auto-repeat. It only reports
// (codes 6, 7, 8); the owner reads the position and moves its content.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/HoverBase.h"

class CSScrollBar : public CMoveOverSprite {
public:
    CSScrollBar();

    bool IsHorizontal() const { return Width() > 20; }
    // Arrow 1 or 2 under the point, else -1 (and the track zone is set).
    int32_t HitPart(int32_t x, int32_t y);
    int32_t ValueAt(int32_t x, int32_t y) const;
    // Thumb from the current values, in pixels along the bar.
    void ComputeThumb(int32_t& start, int32_t& end) const;

    int32_t Draw(uint32_t tick) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;

    std::atomic<int32_t> m_minimum{0};
    std::atomic<int32_t> m_maximum{0};
    std::atomic<int32_t> m_page{0};
    std::atomic<int32_t> m_position{0};
    std::atomic<int32_t> m_hoverPart{-1};
    std::atomic<int32_t> m_heldArrow{-1};
    int32_t m_thumbStart = 0;
    int32_t m_thumbEnd = 0;
    int32_t m_trackZone = 0;
    int32_t m_dragging = 0;
    int32_t m_grabValue = 0;
    int32_t m_grabPosition = 0;

private:
    int32_t Along(int32_t x, int32_t y) const { return IsHorizontal() ? x : y; }
    int32_t Length() const { return IsHorizontal() ? Width() : Height(); }
    void Notify(int32_t code);
};
