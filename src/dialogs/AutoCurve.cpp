/*
 * Turns a 16-bit picture into a tone table in two stages. CountCurveHistogram comes first, and its
 * bins and count belong together, since the later thresholds are shares of that count. The auto
 * curve then goes through AutoCurveBounds and BuildAutoCurveTable; the adaptive curve needs only
 * BuildAdaptiveCurveTable, which fills 65536 entries.
 */
#include "dialogs/AutoCurve.h"

#include <algorithm>
#include <numeric>

#include "algorithms/ToneTables.h"

uint64_t CountCurveHistogram(const ImageBGRA16& image, int32_t channel, std::vector<uint64_t>& bins)
{
    bins.assign(kAutoCurveBins, 0);
    if (!image.HasPixels()) return 0;
    const Pixel16* p = image.Pixels();
    uint64_t count = 0;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const uint32_t r = p[i].r, g = p[i].g, b = p[i].b;
        switch (channel) {
        case 0:
            ++bins[r];
            ++bins[g];
            ++bins[b];
            count += 3;
            break;
        case 1: ++bins[r]; ++count; break;
        case 2: ++bins[g]; ++count; break;
        case 3: ++bins[b]; ++count; break;
        default:
            // The weights add up to 10, so the result never passes 65535 and stays inside the
            // bins.
            ++bins[(3 * r + 6 * g + b) / 10];
            ++count;
            break;
        }
    }
    return count;
}

void AutoCurveBounds(const std::vector<uint64_t>& bins, uint64_t count, int32_t& lo, int32_t& hi)
{
    lo = 0;
    hi = 65535;
    // Fewer than 300 counts give 0 here and keep the full range.
    const uint64_t n = count / 300;
    if (n == 0 || bins.size() < static_cast<size_t>(kAutoCurveBins)) return;
    uint64_t sum = 0;
    lo = 4000;
    for (int32_t i = 0; i < 4000; ++i) {
        sum += bins[static_cast<size_t>(i)];
        if (sum > n) {
            lo = i;
            break;
        }
        // An exact hit uses up the share, so the point moves one bin inwards. With 3000 counts n
        // is 10: 10 counts in bin 5 alone give 6, while 11 give 5.
        if (sum == n) {
            lo = i + 1;
            break;
        }
    }
    sum = 0;
    hi = 40000;
    for (int32_t i = 65535; i > 40000; --i) {
        sum += bins[static_cast<size_t>(i)];
        if (sum > n) {
            hi = i;
            break;
        }
        if (sum == n) {
            hi = i - 1;
            break;
        }
    }
}

void BuildAutoCurveTable(int32_t lo, int32_t hi, bool eightBit, uint16_t* table)
{
    const uint16_t type = static_cast<uint16_t>((eightBit ? kToneSrgbLevels : kToneLevels) | kToneFromIdentity);
    BuildToneLut(table, type, lo, hi);
}

void BuildAdaptiveCurveTable(const std::vector<uint64_t>& bins, uint64_t count, uint16_t* table)
{
    const uint64_t floor = count * 15 / 640;
    const uint64_t total = count + 64 * floor;
    if (total == 0 || bins.size() < static_cast<size_t>(kAutoCurveBins)) {
        std::iota(table, table + kAutoCurveBins, uint16_t{0});
        return;
    }
    uint64_t base = 0;
    for (size_t k = 0; k < 64; ++k) {
        const uint64_t b = std::accumulate(bins.begin() + static_cast<std::ptrdiff_t>(k * 1024),
                                           bins.begin() + static_cast<std::ptrdiff_t>(k * 1024 + 1024), uint64_t{0}) +
                           floor;
        // The rise of this piece. With 65536 counts all in one piece the floor is 1536 and total
        // 163840: that piece rises 26828, each other 614.
        const uint64_t f = b * 65535 / total;
        uint64_t s = 0;
        for (size_t j = 0; j < 1024; ++j) {
            table[k * 1024 + j] = static_cast<uint16_t>(std::min<uint64_t>(65535, base + (s >> 10)));
            s += f;
        }
        base += f;
    }
}
