// CRGBBlender: a bar split by two handles into a red, a green and a blue
// part whose percentages always add up to 100. Dragging a handle moves the
// border between two parts; the handles cannot cross. The end of each drag
// reaches the parent as message 10003, which then reads the three weights.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

class CRGBBlender : public CMessageSprite {
public:
    CRGBBlender();
    ~CRGBBlender() override;

    // Scales the three weights to add up to 100 when they do not; blue takes
    // the rest, never below 0.
    void NormalizeWeights();

    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;

    int32_t m_dragging = 0;
    int32_t m_activeHandle = -1;  // -1 none, 1 first, 2 second
    int32_t m_firstX = 0;
    int32_t m_secondX = 0;
    int32_t m_red = 31;
    int32_t m_green = 60;
    int32_t m_blue = 9;

protected:
    // The two handle positions from the weights.
    void PlaceHandles();

    ImageBGRA8 m_handle{};
};
