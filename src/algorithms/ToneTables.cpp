/*
 * Builds 16-bit tone tables from a curve type and two numbers, runs pixels through them, and
 * converts tables to and from a short list of curve samples. BuildToneLut either starts from the
 * identity or continues from what the table holds, so gain and contrast curves can be stacked
 * before the table is applied to one channel or, with two others, to a whole picture. Packing and
 * unpacking share the knots of PackedCurveKnot and must agree on them. Callers provide tables with
 * an entry for every 16-bit value.
 */
#include "algorithms/ToneTables.h"

#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// MapImageThroughLuts reads a pixel as one word, B in the low 16 bits.
static_assert(std::endian::native == std::endian::little);

namespace {

// Table arguments arrive as doubles and are used as integers; values beyond
// any table index are held at a bound where they act the same, so the
// conversion is always defined.
int64_t TruncArgument(double value)
{
    // NaN must be caught first: clamp would let it through, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    return static_cast<int64_t>(std::clamp(value, -1e12, 1e12));
}

uint16_t ClampToU16(int64_t value)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
}

void Gain(uint16_t* table, double g, double b)
{
    const int64_t k = TruncArgument(b);
    for (int32_t i = 0; i < kToneLutSize; ++i) {
        const int64_t v = table[i];
        int64_t r = TruncArgument(g * static_cast<double>(v) + 0.5);
        // Over the top k values the result blends back to the input, so 65535 stays 65535 whatever
        // the gain. With g = 0.5 and k = 20000, v = 55535 has d = 128 and ends at 41651, halfway
        // between 27768 and itself.
        if (k > 0 && v > 65535 - k) {
            const int64_t d = ((v - (65535 - k)) * 256) / k;
            r = (v * d + (256 - d) * r) >> 8;
        }
        // Gains below 0 are not asked for; they end at 0 instead of wrapping.
        table[i] = ClampToU16(r);
    }
}

void Contrast(uint16_t* table, double f, double b)
{
    // The cap leaves deviations of 0 to 2 outside the blend, however large b is.
    const int64_t k = std::min<int64_t>(TruncArgument(b), 32766);
    for (int32_t i = 0; i < kToneLutSize; ++i) {
        const int64_t v = table[i];
        // Works on the distance from mid-grey, so both sides are treated alike: with f = 2 and no
        // blend, 40000 becomes 47232 and 25536 becomes 18304.
        const int64_t dev = v >= 32768 ? v - 32768 : 32768 - v;
        int64_t r = TruncArgument(f * static_cast<double>(dev) + 0.5);
        if (k > 0 && dev > 32768 - k) {
            const int64_t e = ((dev - (32768 - k)) * 256) / k;
            r = (dev * e + (256 - e) * r) >> 8;
        }
        // 32768 + 32767 just fits 16 bits; one more would wrap to black. The lower side therefore
        // ends at 1.
        r = std::clamp<int64_t>(r, 0, 32767);
        table[i] = static_cast<uint16_t>(v >= 32768 ? 32768 + r : 32768 - r);
    }
}

void SineContrast(uint16_t* table, double s)
{
    for (int32_t i = 0; i < kToneLutSize; ++i) {
        const double t = table[i] / 65536.0;
        // One sine period spans the table, so the ends and the middle hardly move. A negative s
        // darkens the lower half and brightens the upper: with s = -0.1, 16384 becomes about 9830.
        // A positive s flattens the curve.
        table[i] = ClampToU16(TruncArgument((std::sin(6.283 * t) * s + t) * 65536));
    }
}

void Levels(uint16_t* table, double a, double b)
{
    const int64_t lo = TruncArgument(a);
    const int64_t hi = TruncArgument(b);
    for (int64_t i = 0; i < kToneLutSize; ++i) {
        // Depends on the index alone, so earlier table contents are lost. If hi is not above lo,
        // the ramp is never reached and the table becomes a hard step at lo. With limits 10000 and
        // 50000, index 30000 gives 32767.
        if (i < lo) {
            table[i] = 0;
        } else if (i < hi) {
            table[i] = ClampToU16(static_cast<int64_t>(static_cast<double>(i - lo) * 65535.0 /
                                                       static_cast<double>(hi - lo)));
        } else {
            table[i] = 65535;
        }
    }
}

double SrgbEncode(double x)
{
    // Negative input takes the linear branch, so pow never sees a negative base.
    return x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
}

double SrgbDecode(double y)
{
    return y < 0.0404499 ? y / 12.92 : std::pow((y + 0.055) / 1.055, 2.4);
}

void SrgbLevels(uint16_t* table, double a, double b)
{
    const double lb = SrgbEncode(static_cast<double>(TruncArgument(a)) / 65535.0);
    const double lw = SrgbEncode(static_cast<double>(TruncArgument(b)) / 65535.0);
    for (int32_t i = 0; i < kToneLutSize; ++i) {
        const double g = SrgbEncode(i / 65535.0);
        // The ramp is straight in encoded values and is decoded afterwards, which sets it apart
        // from Levels: an encoded value halfway between the limits gives about 14000, not 32767.
        // As there, the table is overwritten, and limits in the wrong order give a step without a
        // division by zero.
        if (g <= lb) {
            table[i] = 0;
        } else if (g >= lw) {
            table[i] = 65535;
        } else {
            table[i] = ClampToU16(TruncArgument(SrgbDecode((g - lb) / (lw - lb)) * 65535 + 0.5));
        }
    }
}

}  // namespace

void BuildToneLut(uint16_t* table, uint16_t type, double a, double b)
{
    if (!table) return;
    // Without this flag the table must already hold valid values, because gain, contrast and sine
    // contrast read them. An unknown type leaves the table as it is at this point.
    if (type & kToneFromIdentity) {
        for (int32_t i = 0; i < kToneLutSize; ++i) table[i] = static_cast<uint16_t>(i);
    }
    switch (type & 0xFF) {
    case kToneGain: Gain(table, a, b); break;
    case kToneContrast: Contrast(table, a, b); break;
    case kToneSineContrast: SineContrast(table, a); break;
    case kToneLevels: Levels(table, a, b); break;
    case kToneSrgbLevels: SrgbLevels(table, a, b); break;
    default: break;
    }
}

void ApplyLutToChannel(const ImageBGRA16* source, ImageBGRA16& destination, int channel,
                       const uint16_t* table)
{
    if (!table || !destination.HasPixels() || channel < 0 || channel > 3) return;
    // A null source means the destination is mapped in place. Otherwise only the pixel counts have
    // to match, not the shapes.
    const ImageBGRA16& from = source ? *source : destination;
    if (!from.HasPixels() || from.pixelCount != destination.pixelCount) return;
    const uint16_t* in = from.data + channel;
    uint16_t* out = destination.data + channel;
    const int64_t count = destination.pixelCount;
    // Rows of the destination's shape; the two images share the pixel count.
    const int32_t width = std::max(destination.width, 1);
    // Rounded up, so a last incomplete row is covered; the task then cuts its end at count. 10
    // pixels at width 4 make 3 rows, and the last one stops at 10 instead of 12.
    const int32_t rows = static_cast<int32_t>((count + width - 1) / width);
    RunRowsInParallel(rows, std::max(262144 / width, 1), [&](int32_t first, int32_t end) {
        const int64_t begin = int64_t{first} * width;
        const int64_t stop = std::min<int64_t>(int64_t{end} * width, count);
        for (int64_t i = begin; i < stop; ++i) out[i * 4] = table[in[i * 4]];
    });
}

int MapImageThroughLuts(const ImageBGRA16& source, ImageBGRA16& destination,
                        const uint16_t* blueTable, const uint16_t* greenTable,
                        const uint16_t* redTable)
{
    if (!source.HasPixels() || !blueTable || !greenTable || !redTable) return 0;
    if (&source != &destination) {
        // A buffer of equal byte size is reused under the new shape, for example 200 x 100 for 100
        // x 200; its old pixels are all overwritten below.
        if (destination.HasPixels() && destination.byteSize == source.byteSize) {
            destination.width = source.width;
            destination.height = source.height;
            destination.pixelCount = source.pixelCount;
        } else if (!CreateImageBGRA16(destination, source.width, source.height)) {
            return 0;
        }
    }
    const int32_t width = source.width;
    // Tasks of at least 256K pixels: small pictures (thumbnails) stay on the
    // calling thread.
    const int32_t minRows = std::max(262144 / std::max(width, 1), 1);
    RunRowsInParallel(source.height, minRows, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const uint64_t* in = reinterpret_cast<const uint64_t*>(source.Row(y));
            uint64_t* out = reinterpret_cast<uint64_t*>(destination.Row(y));
            for (int32_t x = 0; x < width; ++x) {
                // One 64-bit word a pixel: B in the low bits, A in the high.
                const uint64_t p = in[x];
                // The whole pixel is read before it is written, so mapping in place works. Alpha
                // passes through unchanged.
                out[x] = uint64_t{blueTable[p & 0xFFFF]} |
                         (uint64_t{greenTable[(p >> 16) & 0xFFFF]} << 16) |
                         (uint64_t{redTable[(p >> 32) & 0xFFFF]} << 32) |
                         (p & 0xFFFF000000000000ull);
            }
        }
    });
    return 1;
}

int32_t PackedCurveKnot(int32_t k)
{
    // Knots lie closer together in the darkest tones, where curves need finer steps. From 1024 on
    // they are 512 apart: k = 5 gives 1024 and k = 6 gives 1536. The last knot is 65535, the
    // highest table index.
    static constexpr int32_t kFirst[6] = {0, 128, 300, 512, 700, 1024};
    if (k <= 0) return 0;
    if (k < 6) return kFirst[k];
    if (k < kPackedCurveSamples - 1) return (k - 3) * 512;
    return 65535;
}

void LutToCurvePoints(const uint16_t* table, uint16_t* packed)
{
    if (!table || !packed) return;
    // Tones between knots are not kept, so unpacking restores a table exactly only where it was
    // straight between them, apart from rounding.
    for (int32_t k = 0; k < kPackedCurveSamples; ++k) packed[k] = table[PackedCurveKnot(k)];
}

void CurvePointsToLut(const uint16_t* packed, uint16_t* table)
{
    if (!table || !packed) return;
    for (int32_t k = 0; k + 1 < kPackedCurveSamples; ++k) {
        const int64_t x0 = PackedCurveKnot(k);
        const int64_t x1 = PackedCurveKnot(k + 1);
        const int64_t y0 = packed[k];
        const int64_t y1 = packed[k + 1];
        // Both ends are included; a shared knot is written twice with the same value. The knots
        // ascend strictly, so the divisor is never zero. Between knots 300 and 512 with samples
        // 1000 and 2060, entry 353 becomes 1000 + 53 * 1060 / 212 = 1265. Signed 64-bit values let
        // falling curves work too.
        for (int64_t x = x0; x <= x1; ++x) {
            table[x] = static_cast<uint16_t>(y0 + ((x - x0) * (y1 - y0)) / (x1 - x0));
        }
    }
}
