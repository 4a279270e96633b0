#include "output/MultiShotMerge.h"

#include <algorithm>


#include "core/ColorConvert.h"

int StartShotAccumulator(ImageBGRA16& accumulator, int32_t width, int32_t height)
{
    if (!CreateImageBGRA16(accumulator, width, height)) return 0;
    std::fill_n(accumulator.Pixels(), accumulator.pixelCount, Pixel16{0, 0, 0, 0});
    return 1;
}

int AccumulateShot(ImageBGRA16& accumulator, const ImageBGRA8& shot, const ShotTransform& transform)
{
    if (!accumulator.HasPixels() || !shot.HasPixels() || transform.valid != 1 || shot.width != accumulator.width ||
        shot.height != accumulator.height) {
        return 0;
    }
    for (int64_t i = 0; i < accumulator.pixelCount; ++i) {
        if (accumulator.Pixels()[i].a >= kMaxMergedShots) return 0;
    }
    // The bilinear read needs a right and a lower neighbour, so it leaves out
    // the last column and row; the identity (the reference) is read directly.
    const bool identity = transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 0 &&
                          transform.e == 1 && transform.f == 0;
    for (int32_t y = 0; y < shot.height; ++y) {
        Pixel16* row = accumulator.Row(y);
        for (int32_t x = 0; x < shot.width; ++x) {
            Pixel8 sample{};
            if (identity) {
                sample = shot.Row(y)[x];
            } else if (!SampleAffine8(shot, x, y, sample, transform)) {
                continue;
            }
            row[x].b = static_cast<uint16_t>(row[x].b + sample.b);
            row[x].g = static_cast<uint16_t>(row[x].g + sample.g);
            row[x].r = static_cast<uint16_t>(row[x].r + sample.r);
            ++row[x].a;
        }
    }
    return 1;
}

void FinishShotAverage(ImageBGRA16& accumulator)
{
    // The mean is an 8-bit sRGB colour and goes into the working space the
    // way an opened photo does, so that a burst of identical shots gives
    // what opening one of them gives.
    for (int64_t i = 0; i < accumulator.pixelCount; ++i) {
        Pixel16& p = accumulator.Pixels()[i];
        const uint32_t c = p.a;
        if (c > 0) {
            p = ConvertPixelFromSrgb(Pixel8{static_cast<uint8_t>(p.b / c), static_cast<uint8_t>(p.g / c),
                                            static_cast<uint8_t>(p.r / c), 255});
        } else {
            p = Pixel16{0, 0, 0, 0};
        }
        p.a = 65535;
    }
}

std::u16string MergedPhotoPath(std::u16string_view photo, std::u16string_view mergeText)
{
    const size_t slash = photo.find_last_of(u'/');
    const size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    size_t dot = photo.find_last_of(u'.');
    if (dot == std::u16string_view::npos || dot <= nameStart) dot = photo.size();
    std::u16string out(photo.substr(0, dot));
    out += u'(';
    out += mergeText;
    out += u')';
    out += photo.substr(dot);
    return out;
}
