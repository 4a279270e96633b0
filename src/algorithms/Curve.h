// The tone curve (step type 22): one table for B, G and R, three tables for
// red, green and blue, or one table for the luma; run in strips without a
// margin. The tables are the caller's (expanded from PackedCurve records for
// a replayed step) and must live until the run ends.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Which tables apply where.
enum CurveChannel : int32_t {
    kCurveComposite = 0,  // one table for B, G and R
    kCurveRed = 1,        // 1 to 3: three tables, red first
    kCurveGreen = 2,
    kCurveBlue = 3,
    kCurveLuma = 4,       // one table for Y of Y/Cb/Cr
};

// In memory; size must be sizeof(CurveParams) (the record holds a pointer,
// so a shorter stated size is refused). Any other channel value leaves the
// output a copy of the source.
struct CurveParams {
    uint16_t size;
    uint16_t alignment;
    int32_t channel;
    uint32_t entries;         // 65536 per table: 65536 or 196608
    const uint16_t* tables;   // consecutive tables of 65536 entries
};

class CCurve : public CAlgorithm {
public:
    // The strips' success flag; 0 when the block is missing or its tables do
    // not match its channel.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    // Strips are processed where they lie in the source and destination.
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer,
                     ImageBGRA16& outputBuffer) override;
    // Takes the block without running (the scheme runner plans and runs the
    // strips itself). 1 when it is usable.
    int SetParams(const void* block);

    CurveParams m_block{};
};

// The stored form of a curve step (history and schemes, no gaps): u8 channel,
// then one PackedCurve (channels 0 and 4) or three (1 to 3: red, green,
// blue). Packing samples the tables; unpacking expands them again and refuses
// a block whose channel or length does not match (outside input).
int PackCurveStep(int32_t channel, const uint16_t* tables, std::vector<uint8_t>& block);
int UnpackCurveStep(const uint8_t* block, size_t size, int32_t& channel,
                    std::vector<uint16_t>& tables);
// The hue-curve step: three PackedCurve records (hue, saturation, lightness),
// 792 bytes, expanded into the three tables CHSBCurve takes.
int UnpackHueCurveStep(const uint8_t* block, size_t size, std::vector<uint16_t>& tables);
