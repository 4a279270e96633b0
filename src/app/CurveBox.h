// CCurveBox: the curve editor sprite. A square plot in which the user drags,
// adds and removes up to ten control points of a tone curve, over a grey
// scale on each axis, a grid, an optional histogram and optional reference
// curves of other channels. From its points it keeps a 65536-entry table of
// 16-bit outputs (BuildCurveTable), smooth (cubic Hermite) or straight; in
// the 8-bit value mode the curve is shaped in 256 sRGB levels and sampled
// back to 16 bits. The box never applies its table: at the end of every drag
// it posts message 10005 to its parent, which copies the table.
//
// Threads: Draw runs on the render thread under the sprite's lock; the UI
// thread takes the same lock while it rebuilds the table or changes the point
// list. Draw writes the handle rectangles that the mouse handlers read.
//
// Also here: SampleAverageColor (the mean colour of a disc, for eyedroppers)
// and BuildChannelHistograms.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

enum CurvePointKind : int32_t {
    kCurvePointFixed = 0,  // does not move (also ends a stored point set)
    kCurvePointX = 1,      // moves in x only
    kCurvePointY = 2,      // moves in y only
    kCurvePointEnd = 3,    // slides along the plot's edges; never removed
    kCurvePointFree = 4,
};

struct CurvePoint {
    int32_t x = 0;  // input 0..65535
    int32_t y = 0;  // output 0..65535
    int32_t kind = kCurvePointFree;
    double slope = 1.0;  // recomputed by BuildCurveTable
    int32_t handle[4]{};  // left, top, right, bottom in box pixels, set by Draw
};

constexpr int32_t kCurveTableSize = 65536;
constexpr int32_t kCurveMaxPoints = 10;
constexpr int32_t kCurveHistogramBins = 4096;

class CCurveBox : public CMessageSprite {
public:
    CCurveBox();
    ~CCurveBox() override;

    // Value mode 1 (8-bit levels) or 2 (16-bit values) and the range mode;
    // resets the custom range and rebuilds the table.
    void SetModes(int32_t valueMode, int32_t rangeMode);
    // Rebuilds the table from the points; with lockAndRedraw under the
    // sprite's lock, marking the box dirty afterwards.
    static void BuildCurveTable(CCurveBox* box, int32_t lockAndRedraw);
    // Moves one point as its kind allows (x, y in box pixels) and rebuilds.
    virtual int32_t MovePoint(int32_t index, int32_t x, int32_t y);
    int32_t ColumnToValue(int32_t x) const;
    int32_t RowToValue(int32_t y) const;

    int32_t Draw(uint32_t tick) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;

    SpriteRect m_plot{0, 0, 0, 0};
    std::vector<std::array<uint32_t, kCurveHistogramBins>> m_histograms;  // luma, R, G, B
    int32_t m_hover = -1;  // point index, -1 none, -2 on the curve where a point can be added
    int32_t m_dragging = 0;
    SpritePoint m_press{};
    int32_t m_valueMode = 2;
    int32_t m_rangeMode = 2;
    int32_t m_channel = 0;
    int32_t m_rangeLow = 0;
    int32_t m_rangeHigh = 65535;
    int32_t m_smooth = 1;
    uint32_t m_histogramColour = 0xFF404040;
    std::vector<CurvePoint> m_points;  // ascending x
    std::vector<uint16_t> m_table;     // 65536 entries
    const uint16_t* m_referenceTables = nullptr;  // five tables in channel order, or null
    const ImageBGRA16* m_histogramSource = nullptr;

protected:
    // One table as a line over the plot (dashed through levels in value mode 1).
    void DrawTable(const uint16_t* table, uint32_t colour);

private:
    static void BuildCurveTable8(CCurveBox& box);
    void Range(int32_t& lo, int32_t& hi) const;
    void PointerValues(int32_t x, int32_t y, int32_t& X, int32_t& Y) const;
    void DrawHistogram();
    void DrawHandles();
};

// Recounts the box's four histograms from its histogram source.
void BuildChannelHistograms(CCurveBox* box);
// The mean B, G, R and A of the positions closer than r to (x, y); positions
// outside the image count as zero. All zero when nothing was counted or the
// mean alpha is 0.
Pixel16 SampleAverageColor(const ImageBGRA16* image, int32_t r, int32_t x, int32_t y);
