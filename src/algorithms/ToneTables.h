// Tone tables: 65536 u16 entries giving a new value for every 16-bit channel
// value. BuildToneLut builds them by type code (callers in other subsystems
// pass the codes), ApplyLutToChannel maps one channel of an image, and a
// PackedCurve keeps a table as 132 samples at fixed knots in history and
// scheme data (a file format).
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>

constexpr int32_t kToneLutSize = 65536;

// BuildToneLut type codes: the low byte selects the operation.
enum ToneLutType : uint16_t {
    kToneNone = 0,
    kToneGain = 1,           // a: gain, b: white knee width in levels
    kToneContrast = 3,       // a: factor about mid grey, b: knee width (at most 32766)
    kToneSineContrast = 4,   // a: strength
    kToneLevels = 5,         // a: black point, b: white point (linear)
    kToneSrgbLevels = 6,     // a: black point, b: white point, stretched sRGB-encoded
    kToneFromIdentity = 0x100,  // flag: reset the table to identity first
};

// Gain, Contrast and SineContrast transform the table's current entries (so
// calls compose); Levels and SrgbLevels overwrite every entry. Other codes
// change nothing apart from the identity flag.
void BuildToneLut(uint16_t* table, uint16_t type, double a, double b);

// destination.channel[i] = table[source.channel[i]] for every pixel; channel
// 0 B, 1 G, 2 R, 3 A. A null source maps the destination in place. Images of
// different pixel counts, or a channel outside 0..3, are left alone.
void ApplyLutToChannel(const ImageBGRA16* source, ImageBGRA16& destination, int channel,
                       const uint16_t* table);

// Makes destination a copy of source (keeping its block when the byte size
// matches, as CopyImageBGRA16 does) with B, G and R passed through their
// tables and alpha copied, in one pass. source may be the destination itself.
// 0 when there is no source or the destination cannot be allocated.
int MapImageThroughLuts(const ImageBGRA16& source, ImageBGRA16& destination,
                        const uint16_t* blueTable, const uint16_t* greenTable,
                        const uint16_t* redTable);

// 132 little-endian u16 samples, sample k being the table entry at Knot(k).
constexpr int32_t kPackedCurveSamples = 132;
struct PackedCurve {
    uint16_t samples[kPackedCurveSamples];
};
static_assert(sizeof(PackedCurve) == 264);

// 0, 128, 300, 512, 700, 1024, then (k - 3) x 512 up to 65024, then 65535.
int32_t PackedCurveKnot(int32_t k);
void LutToCurvePoints(const uint16_t* table, uint16_t* packed);
// Linear interpolation between the knots, truncating toward zero.
void CurvePointsToLut(const uint16_t* packed, uint16_t* table);
