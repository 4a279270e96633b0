#include "algorithms/AutoLevel.h"

#include "algorithms/ToneTables.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

constexpr int32_t kBlackLimit = 30000;
constexpr int32_t kWhiteLimit = 40000;

int CopyForLevels(const ImageBGRA16* source, ImageBGRA16& destination)
{
    if (!source || !source->HasPixels()) return 0;
    if (source == &destination) return 1;
    return CopyImageBGRA16(destination, source);
}

std::unique_ptr<uint32_t[]> NewHistograms(int32_t count)
{
    std::unique_ptr<uint32_t[]> bins(new (std::nothrow) uint32_t[size_t(count) * kToneLutSize]());
    return bins;
}

int PerChannel(const ImageBGRA16* source, ImageBGRA16& destination, double clip,
               uint16_t tableType)
{
    if (!FiniteInRange(clip, 0, 1000)) return 0;
    if (!source || !source->HasPixels()) return 0;
    std::unique_ptr<uint32_t[]> histograms = NewHistograms(3);
    if (!histograms) return 0;
    uint32_t* hb = histograms.get();
    uint32_t* hg = hb + kToneLutSize;
    uint32_t* hr = hg + kToneLutSize;
    const Pixel16* pixels = source->Pixels();
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        ++hb[pixels[i].b];
        ++hg[pixels[i].g];
        ++hr[pixels[i].r];
    }
    if (!CopyForLevels(source, destination)) return 0;
    const uint64_t clipCount =
        static_cast<uint64_t>(std::trunc(static_cast<double>(source->pixelCount) * clip / 1000));
    uint16_t table[kToneLutSize];
    for (int32_t channel = 0; channel < 3; ++channel) {
        int32_t black = 0;
        int32_t white = 0;
        FindLevelPoints(hb + int64_t{channel} * kToneLutSize, clipCount, black, white);
        BuildToneLut(table, kToneFromIdentity | tableType, black, white);
        ApplyLutToChannel(nullptr, destination, channel, table);
    }
    return 1;
}

int Luma(const ImageBGRA16* source, ImageBGRA16& destination, uint64_t clip, uint16_t tableType)
{
    if (!source || !source->HasPixels()) return 0;
    std::unique_ptr<uint32_t[]> histogram = NewHistograms(1);
    if (!histogram) return 0;
    uint32_t* h = histogram.get();
    const Pixel16* pixels = source->Pixels();
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        ++h[(3 * pixels[i].r + 6 * pixels[i].g + pixels[i].b) / 10];
    }
    if (!CopyForLevels(source, destination)) return 0;
    // 64-bit: the 32-bit product of the pixel count and the clip overflows
    // on large pictures.
    const uint64_t clipCount = static_cast<uint64_t>(source->pixelCount) * clip / 1000;
    int32_t black = 0;
    int32_t white = 0;
    FindLevelPoints(h, clipCount, black, white);
    uint16_t table[kToneLutSize];
    BuildToneLut(table, kToneFromIdentity | tableType, black, white);
    return MapImageThroughLuts(destination, destination, table, table, table);
}

}  // namespace

void FindLevelPoints(const uint32_t* histogram, uint64_t clipCount, int32_t& black,
                     int32_t& white)
{
    uint64_t sum = 0;
    black = 0;
    while (black < kBlackLimit) {
        sum += histogram[black];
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
