/*
 * Stretches the tones of a picture between black and white points read from its own histograms.
 * Both routes run the same steps: count the bins in parallel, turn the clip into a number of
 * pixels, find the two points with FindLevelPoints, and map the source through the tables built
 * from them. The whole source is counted before the first destination pixel is written, so the
 * tables depend on the original tones even when both are the same image. The public functions
 * differ only in the route, the clip and the table type they pass on.
 */
#include "algorithms/AutoLevel.h"

#include "algorithms/ParallelRows.h"
#include "algorithms/ToneTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The two limits keep the points at least 10000 levels apart, so even a picture of a single tone
// never yields an empty or reversed range to stretch.
constexpr int32_t kBlackLimit = 30000;
constexpr int32_t kWhiteLimit = 40000;

std::unique_ptr<uint32_t[]> NewHistograms(int32_t count)
{
    std::unique_ptr<uint32_t[]> bins(new (std::nothrow) uint32_t[size_t(count) * kToneLutSize]());
    return bins;
}

// Counts count histograms of the source over row ranges in parallel, each
// range into its own bins, then adds them up (sums do not depend on the
// split). bin(pixel, histogram index) gives a pixel's bin in each histogram.
template <class Bin>
int CountHistograms(const ImageBGRA16& source, uint32_t* histograms, int32_t count, Bin bin)
{
    std::mutex mergeLock;
    std::atomic<bool> failed{false};
    const int32_t helpers = std::max(CAlgorithmThread::Get().HelpThreadCount(), 1);
    // Rounded up, so 3000 rows on 8 helpers ask for ranges of 375 rows. Each range costs a set of
    // bins and a merge, so the request never drops below 64 rows.
    const int32_t minRows = std::max((source.height + helpers - 1) / helpers, 64);
    RunRowsInParallel(source.height, minRows, [&](int32_t first, int32_t end) {
        std::unique_ptr<uint32_t[]> local = NewHistograms(count);
        if (!local) {
            // The sums now lack these rows, so the result is refused as a whole at the end.
            failed = true;
            return;
        }
        for (int32_t y = first; y < end; ++y) {
            const Pixel16* row = source.Row(y);
            for (int32_t x = 0; x < source.width; ++x) {
                for (int32_t h = 0; h < count; ++h) ++local[int64_t{h} * kToneLutSize + bin(row[x], h)];
            }
        }
        std::lock_guard<std::mutex> guard(mergeLock);
        for (int64_t i = 0; i < int64_t{count} * kToneLutSize; ++i) histograms[i] += local[i];
    });
    return failed ? 0 : 1;
}

int PerChannel(const ImageBGRA16* source, ImageBGRA16& destination, double clip,
               uint16_t tableType)
{
    // A NaN would have no defined conversion to the integer clip count below.
    if (!FiniteInRange(clip, 0, 1000)) return 0;
    if (!source || !source->HasPixels()) return 0;
    std::unique_ptr<uint32_t[]> histograms = NewHistograms(3);
    if (!histograms) return 0;
    uint32_t* hb = histograms.get();
    const auto channelValue = [](const Pixel16& p, int32_t channel) {
        return channel == 0 ? p.b : channel == 1 ? p.g : p.r;
    };
    if (!CountHistograms(*source, hb, 3, channelValue)) return 0;
    // One million pixels at a clip of 0.5 per mille give a count of 500 for each end of each
    // channel.
    const uint64_t clipCount =
        static_cast<uint64_t>(std::trunc(static_cast<double>(source->pixelCount) * clip / 1000));
    std::unique_ptr<uint16_t[]> tables(new (std::nothrow) uint16_t[3 * kToneLutSize]);
    if (!tables) return 0;
    for (int32_t channel = 0; channel < 3; ++channel) {
        int32_t black = 0;
        int32_t white = 0;
        FindLevelPoints(hb + int64_t{channel} * kToneLutSize, clipCount, black, white);
        BuildToneLut(tables.get() + int64_t{channel} * kToneLutSize, kToneFromIdentity | tableType,
                     black, white);
    }
    // The copy and the three channel tables in one pass.
    return MapImageThroughLuts(*source, destination, tables.get(), tables.get() + kToneLutSize,
                               tables.get() + 2 * kToneLutSize);
}

int Luma(const ImageBGRA16* source, ImageBGRA16& destination, uint64_t clip, uint16_t tableType)
{
    if (!source || !source->HasPixels()) return 0;
    std::unique_ptr<uint32_t[]> histogram = NewHistograms(1);
    if (!histogram) return 0;
    uint32_t* h = histogram.get();
    // The weights add up to 10, so pure white gives 655350 / 10 = 65535 and the result stays
    // inside the bins.
    const auto luma = [](const Pixel16& p, int32_t) { return (3 * p.r + 6 * p.g + p.b) / 10; };
    if (!CountHistograms(*source, h, 1, luma)) return 0;
    // 64-bit: the 32-bit product of the pixel count and the clip overflows
    // on large pictures.
    const uint64_t clipCount = static_cast<uint64_t>(source->pixelCount) * clip / 1000;
    int32_t black = 0;
    int32_t white = 0;
    FindLevelPoints(h, clipCount, black, white);
    uint16_t table[kToneLutSize];
    BuildToneLut(table, kToneFromIdentity | tableType, black, white);
    return MapImageThroughLuts(*source, destination, table, table, table);
}

}  // namespace

void FindLevelPoints(const uint32_t* histogram, uint64_t clipCount, int32_t& black,
                     int32_t& white)
{
    uint64_t sum = 0;
    black = 0;
    while (black < kBlackLimit) {
        sum += histogram[black];
        // Strictly greater: with a clip count of 10 and bins holding 4, 6 and 5, the sums 4, 10
        // and 15 make 2 the black point. A count of 0 stops at the first bin in use.
        if (sum > clipCount) break;
        ++black;
    }
    sum = 0;
    white = 65535;
    while (white > kWhiteLimit) {
        sum += histogram[white];
        if (sum > clipCount) break;
        --white;
    }
}

int AutoLevelsPerChannel(const ImageBGRA16* source, ImageBGRA16& destination, double clip)
{
    return PerChannel(source, destination, clip, kToneSrgbLevels);
}

int AutoLevelsPerChannelLinear(const ImageBGRA16* source, ImageBGRA16& destination, double clip)
{
    return PerChannel(source, destination, clip, kToneLevels);
}

int AutoContrastLuma(const ImageBGRA16* source, ImageBGRA16& destination, uint32_t clip)
{
    if (clip > 1000) return 0;
    return Luma(source, destination, clip, kToneSrgbLevels);
}

int AutoContrastLumaLinear(const ImageBGRA16* source, ImageBGRA16& destination)
{
    return Luma(source, destination, 2, kToneLevels);
}
