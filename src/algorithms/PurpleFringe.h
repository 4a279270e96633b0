// Purple fringe removal (step type 34), by one of two methods: desaturate
// edge pixels whose hue is near a picked fringe colour (or its opposite), or
// shift the red and blue channels radially against green and pull edges
// toward grey.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// Stored unchanged in history entries and schemes (24 bytes, little-endian).
struct PurpleFringeParams {
    uint16_t size;       // 24
    uint16_t alignment;  // not read
    int32_t method;      // 0 fringe colour, any other chromatic aberration
    int32_t redShift;    // radial scale of red, ten-thousandths
    int32_t blueShift;   // radial scale of blue, ten-thousandths
    uint16_t fringeB, fringeG, fringeR, fringeA;  // picked working-image pixel
};
static_assert(sizeof(PurpleFringeParams) == 24);

class CPurpleFringe : public CAlgorithm {
public:
    // The dialog's sliders stay well inside this; larger shifts read from far
    // outside the picture.
    static constexpr int32_t kMaxShift = 10000;

    CPurpleFringe();
    ~CPurpleFringe() override;

    int Run() override;
    // Fringe-colour method only: desaturates by the mask and turns the strip
    // back to RGB. Does nothing (1) with the other method.
    int ProcessStrip(StripJob& strip) override;
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;

    // Hue closeness table: 255 near the fringe hue or its opposite, falling
    // to 0 over the next 4000 units of circular distance.
    static void BuildHueTable(uint16_t fringeHue, uint8_t* table);

    PurpleFringeParams m_block{};
    Gray8 m_mask{};

private:
    int BuildFringeMask();
    void ShiftColourChannels();
    int DesaturateEdges();
};
