// CRangeSelector: picks a soft band of hues. A strip shows the hue spectrum;
// four handles under it mark the band (rising between handles 0 and 1, full
// between 1 and 2, falling between 2 and 3); a marker above it shifts the
// spectrum; the band between handles 0 and 3 drags as a whole. The owner
// reads the handle values and the shift after message 102 (a drag ended).
//
// Threads: input and value changes on the UI thread, Draw on the render
// thread; values, the strip and the hit rectangles change under m_lock.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

class CRangeSelector : public CMessageSprite {
public:
    // Parts that the mouse can hover and drag.
    enum Part : int32_t {
        kNoPart = -1,
        kHandle0 = 0,
        kHandle3 = 3,
        kShiftMarker = 4,
        kBand = 5,
    };
    static constexpr int32_t kHandleCount = 4;
    static constexpr int32_t kMaxValue = 0xFFFF;

    CRangeSelector();

    // The handles back to their default band.
    virtual void Reset();
    // The strip's colour for a spectrum value (the shift applied).
    virtual Pixel8 ColourAt(int32_t value);

    // The spectrum value under x of the strip.
    int32_t ValueAtX(int32_t x) const;
    // Moves the dragged part to x.
    void Drag(int32_t x);
    // Puts the four handles and the shift at once (an owner's presets):
    // each value is kept inside 0..0xFFFF and not below the one before it.
    void SetValues(const int32_t (&values)[kHandleCount], int32_t shift);

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;

    int32_t Value(int32_t handle) const { return m_values[handle]; }
    int32_t HoveredPart() const { return m_hovered; }
    int32_t DraggedPart() const { return m_dragged; }
    const SpriteRect& HandleRect(int32_t handle) const { return m_handleRects[handle]; }
    const SpriteRect& MarkerRect() const { return m_markerRect; }
    const SpriteRect& Strip() const { return m_strip; }

    int32_t m_low = 0;       // spectrum value at the strip's left end
    int32_t m_high = 0xFFFF; // and at its right end
    int32_t m_shift = 0;     // subtracted from the hue of every column
    // Handle values, always 0 <= v0 <= v1 <= v2 <= v3 <= 0xFFFF.
    int32_t m_values[kHandleCount] = {};

private:
    // The strip and every hit rectangle from the size and the values.
    void UpdateGeometry();
    int32_t PartAt(int32_t x, int32_t y);
    void SetCursorFor(int32_t part);

    SpriteRect m_strip{8, 8, 8, 8};
    SpriteRect m_handleRects[kHandleCount]{};
    SpriteRect m_markerRect{};
    int32_t m_dragged = kNoPart;
    int32_t m_hovered = kNoPart;
    int32_t m_dragStartX = 0;
    int32_t m_dragStartY = 0;
    int32_t m_dragStartLeft = 0;  // handle 0's hit-rectangle left at the press
};
