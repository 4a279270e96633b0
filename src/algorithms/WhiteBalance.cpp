/*
 * Finds a colour that ought to be neutral, turns it into one gain table per channel and maps the
 * picture through the three tables. Run takes the reference from the block, or in the automatic
 * modes from EstimateNeutral, which also leaves a channel-stretched copy of the source in the
 * destination. BuildBalanceTables then works from that reference alone, and the tables are applied
 * to the destination in place, so the destination must hold the picture by then. The estimate
 * makes two parallel passes over the stretched copy, linked by a plane holding one deviation byte
 * per pixel.
 */
#include "algorithms/WhiteBalance.h"

#include "algorithms/AutoLevel.h"
#include "algorithms/ParallelRows.h"
#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Limits on r + g + b, which can reach 196605. Pixels outside them are too dark or too bright to
// judge for a cast, and the lower limit also keeps the division by the sum away from 0.
constexpr int32_t kMinSum = 38001;
constexpr int32_t kMaxSum = 152999;
constexpr uint8_t kExcluded = 255;

int32_t Luma(int32_t r, int32_t g, int32_t b) { return (3 * r + 6 * g + b) / 10; }

// Sums are 64-bit, so large images cannot overflow them. Each row range fills its own instance and
// merges it once.
struct ChannelSums {
    uint64_t b = 0, g = 0, r = 0, count = 0;
    void Add(const Pixel16& p)
    {
        b += p.b;
        g += p.g;
        r += p.r;
        ++count;
    }
    void Merge(const ChannelSums& o)
    {
        b += o.b;
        g += o.g;
        r += o.r;
        count += o.count;
    }
    // Needs count above 0. Division truncates, and mode is left as it was.
    void MeanInto(WhiteBalanceParams& ref) const
    {
        ref.blue = static_cast<uint16_t>(b / count);
        ref.green = static_cast<uint16_t>(g / count);
        ref.red = static_cast<uint16_t>(r / count);
    }
};

// The pool is halved for mean colours in the green hues (about 90 to 160
// degrees), where foliage rather than a cast decides the picture's colour.
bool HalvesPool(const WhiteBalanceParams& mean)
{
    // The conversion works in place and leaves the hue in the r field, so it runs on a local copy.
    // The top byte spreads the circle over 256 steps: 65 is about 91 degrees, 113 about 159.
    Pixel16 p{mean.blue, mean.green, mean.red, 65535};
    RgbToHsl16(&p, 1);
    const int32_t hue = p.r >> 8;
    return hue >= 65 && hue <= 113;
}

}  // namespace

int CWhiteBalance::EstimateNeutral(const ImageBGRA16& source, ImageBGRA16& destination,
                                   WhiteBalanceParams& reference, bool softened)
{
    if (!AutoLevelsPerChannel(&source, destination, 0)) return 0;
    ScopedImage<Gray8> deviations;
    if (!CreateGray8(*deviations, destination.width, destination.height)) return 0;

    // Histogram, kept deviations and the mean of all pixels; integer sums,
    // so the row split does not change them.
    std::array<uint64_t, 256> histogram{};
    ChannelSums all;
    std::mutex mergeLock;
    RunRowsInParallel(destination.height, 64, [&](int32_t first, int32_t end) {
        std::array<uint64_t, 256> local{};
        ChannelSums sums;
        for (int32_t y = first; y < end; ++y) {
            const Pixel16* row = destination.Row(y);
            uint8_t* dev = deviations->Row(y);
            for (int32_t x = 0; x < destination.width; ++x) {
                const Pixel16& p = row[x];
                // Added before the range test, so the overall mean covers excluded pixels too,
                // while the histogram does not.
                sums.Add(p);
                const int32_t s = p.r + p.g + p.b;
                if (s < kMinSum || s > kMaxSum) {
                    dev[x] = kExcluded;
                    continue;
                }
                // Shares of the sum in 256ths make the measure independent of brightness. For
                // 30000, 20000, 10000 they are 128, 85, 42 and the deviation is (43 + 43 + 86) / 2
                // = 86, the largest share minus the smallest. A pure colour gives 256, hence the
                // cap to fit a byte.
                const int32_t r = p.r * 256 / s, g = p.g * 256 / s, b = p.b * 256 / s;
                const int32_t v = std::min((std::abs(g - b) + std::abs(r - g) + std::abs(b - r)) / 2, 255);
                ++local[v];
                dev[x] = static_cast<uint8_t>(v);
            }
        }
        std::lock_guard<std::mutex> guard(mergeLock);
        for (int i = 0; i < 256; ++i) histogram[i] += local[i];
        all.Merge(sums);
    });

    WhiteBalanceParams estimate = reference;
    // The overall mean is the fallback estimate and also supplies the hue for HalvesPool.
    all.MeanInto(estimate);
    uint64_t counted = 0;
    for (uint64_t c : histogram) counted += c;
    if (counted > 12) {
        // The greyest sixth of the counted pixels is wanted: 1200 give a pool of 200, or 100 when
        // halved. With at least 13 counted the pool never drops to 0.
        uint64_t pool = counted / 6;
        if (HalvesPool(estimate)) pool /= 2;
        int32_t limit = 0;
        uint64_t reached = 0;
        while (reached < pool && limit < 256) reached += histogram[limit++];
        ChannelSums neutral;
        RunRowsInParallel(destination.height, 64, [&](int32_t first, int32_t end) {
            ChannelSums sums;
            for (int32_t y = first; y < end; ++y) {
                const Pixel16* row = destination.Row(y);
                const uint8_t* dev = deviations->Row(y);
                for (int32_t x = 0; x < destination.width; ++x) {
                    if (dev[x] <= limit) sums.Add(row[x]);
                }
            }
            std::lock_guard<std::mutex> guard(mergeLock);
            neutral.Merge(sums);
        });
        if (neutral.count > 0) neutral.MeanInto(estimate);
    }
    if (softened) {
        // Red and blue move halfway to the luma and green stays. Red 40000, green 30000, blue
        // 20000 have luma 32000, so red becomes 36000 and blue 26000.
        const int32_t l = Luma(estimate.red, estimate.green, estimate.blue);
        estimate.red = static_cast<uint16_t>((estimate.red + l) / 2);
        estimate.blue = static_cast<uint16_t>((estimate.blue + l) / 2);
    }
    // The caller's reference is written only here, so an early return leaves it intact.
    reference = estimate;
    return 1;
}

void CWhiteBalance::BuildBalanceTables(const WhiteBalanceParams& reference, bool softened,
                                       uint16_t* blueTable, uint16_t* greenTable, uint16_t* redTable)
{
    int32_t v[3] = {reference.blue, reference.green, reference.red};
    // Lifting dark values keeps every channel at 256 or more: no gain divides by 0.
    for (int32_t& c : v) {
        // The lift fades out toward 4096: 0 becomes 256, 2048 becomes 2176.
        if (c < 4096) c += ((4096 - c) * 256) / 4096;
    }
    if (v[0] > 58000 || v[1] > 58000 || v[2] > 58000) {
        // Gains depend on ratios, so halving all three changes them only by truncation.
        for (int32_t& c : v) c >>= 1;
    }
    int32_t l = Luma(v[2], v[1], v[0]);
    if (l == 0) l = 1;
    const double p = softened ? 1.4 : 1.0;
    uint16_t* tables[3] = {blueTable, greenTable, redTable};
    // Each gain carries its channel to the common luma. Blue 20000, green 30000, red 40000 have
    // luma 32000 and get 1.6, about 1.07 and 0.8. The identity fill must come first, because the
    // gain transforms whatever entries the table holds.
    for (int i = 0; i < 3; ++i) {
        BuildToneLut(tables[i], kToneFromIdentity, 0, 0);
        BuildToneLut(tables[i], kToneGain, std::pow(static_cast<double>(l) / v[i], p), 20000);
    }
}

int CWhiteBalance::Run()
{
    if (!m_params || !m_source || !m_destination || !m_source->HasPixels()) return 0;
    std::memcpy(&m_block, m_params, sizeof(m_block));
    if (m_block.mode == kWhiteBalanceNone) return 1;

    WhiteBalanceParams reference = m_block;
    const bool automatic = m_block.mode == kWhiteBalanceAuto || m_block.mode == kWhiteBalanceAutoSoft;
    const bool softened = m_block.mode == kWhiteBalanceAutoSoft;
    bool estimated = false;
    // If this fails, reference still holds the block's own colour. An all-zero one is lifted to
    // 256 in every channel, which gives a gain of 1.
    if (automatic) estimated = EstimateNeutral(*m_source, *m_destination, reference, softened) != 0;
    // Without the stretched copy the balance still needs the source's pixels.
    if (!estimated && m_source != m_destination) {
        if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    }

    std::unique_ptr<uint16_t[]> tables(new (std::nothrow) uint16_t[3 * kToneLutSize]);
    if (!tables) return 0;
    uint16_t* blue = tables.get();
    uint16_t* green = blue + kToneLutSize;
    uint16_t* red = green + kToneLutSize;
    BuildBalanceTables(reference, softened, blue, green, red);
    return MapImageThroughLuts(*m_destination, *m_destination, blue, green, red);
}
