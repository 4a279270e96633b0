// The variants of the variation grid: brightness, contrast and colour-balance
// steps of a chosen strength, through one tone table per colour channel. The
// grid renders thumbnails with ApplyToImage; Run applies the chosen variant
// to a layer in strips.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <memory>

// In memory only; the grid fills it.
struct VisualParams {
    uint16_t size;       // 28
    uint16_t alignment;
    int32_t contrastSteps;
    int32_t brightnessSteps;
    int32_t redSteps;
    int32_t greenSteps;
    int32_t blueSteps;
    int32_t strength;    // percent one step stands for
};
static_assert(sizeof(VisualParams) == 28);

class CVisual : public CAlgorithm {
public:
    // The strips' success flag; 0 when the block is missing or out of range
    // or the tables cannot be allocated.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    // Strips are processed where they lie in the source and destination.
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer,
                     ImageBGRA16& outputBuffer) override;
    // destination = source with B, G and R through the blue, green and red
    // tables (a plain copy when every step count is 0). Tables are built on
    // first use from the block and kept: an object serves one block. The
    // block comes from m_params when Run has not copied it yet.
    int ApplyToImage(ImageBGRA16& destination, const ImageBGRA16& source);

    // The colour balance weight of a channel: strength x steps x 70 + 32768,
    // floored smoothly above 0 where that would fall below 8192.
    static double ColourWeight(int32_t strength, int32_t steps);
    // Red, green and blue tables for a block, one after the other.
    static void BuildTables(const VisualParams& block, uint16_t* tables);

    VisualParams m_block{};

private:
    int TakeBlock();
    bool AnySteps() const;

    bool m_haveBlock = false;
    std::unique_ptr<uint16_t[]> m_tables;  // red, green, blue; built before any strip runs
};
