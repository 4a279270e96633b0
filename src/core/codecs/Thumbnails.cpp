// Thumbnails of image files: the dispatch by file type, the platform-style
// thumbnail of a decoded picture, the codec layer's smooth resampling (TGA and
// raw bitmap thumbnails), fitting, and the black-border trim of embedded
// EXIF thumbnails.
#include "core/ImageCodec.h"

#include "core/ImageResample.h"
#include "core/codecs/CodecCommon.h"
#include "core/codecs/PhotoDecoderHooks.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace codecs {
// LoadPhotoThumbnail passes either a file type constant or, for TGA, kKitTga as the format; a
// result of 0 means failure.
int DecodeFileAs(int format, const std::string& path, ImageBGRA8& decoded);
}

namespace {

struct Tap {
    int32_t index;
    float weight;
};

// For every output position of one axis, the source positions and weights:
// the covered area when shrinking, the two neighbours (centres aligned) when
// growing. Weights of one output sum to 1.
std::vector<std::vector<Tap>> AxisTaps(int32_t sourceSize, int32_t newSize)
{
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(newSize));
    // Source pixels per output pixel: above 1 when shrinking, 1 or less when growing.
    const double scale = static_cast<double>(sourceSize) / newSize;
    for (int32_t i = 0; i < newSize; ++i) {
        std::vector<Tap>& out = taps[static_cast<size_t>(i)];
        if (newSize < sourceSize) {
            // Shrinking 5 pixels to 2 gives a scale of 2.5. Output 0 covers 0 to 2.5, so sources
            // 0, 1 and 2 weigh 0.4, 0.4 and 0.2; output 1 starts at 2.5 and takes 0.2 of source 2,
            // then 0.4 each of 3 and 4.
            const double start = i * scale;
            const double end = (i + 1) * scale;
            const int32_t first = static_cast<int32_t>(start);
            // Taking ceil(end) - 1 leaves out a pixel that the span merely touches at its end. The
            // min keeps a rounded-up end inside the source.
            const int32_t last = std::min(sourceSize - 1, static_cast<int32_t>(std::ceil(end)) - 1);
            for (int32_t s = first; s <= last; ++s) {
                const double cover = std::min<double>(end, s + 1) - std::max<double>(start, s);
                if (cover > 0) out.push_back({s, static_cast<float>(cover / scale)});
            }
        } else {
            // Growing 2 pixels to 4 gives x = -0.25, 0.25, 0.75 and 1.25. The clamp turns the
            // outer two into 0 and 1, so the edges repeat the border pixel; 0.25 mixes the
            // neighbours 0.75 to 0.25. At equal sizes x is i itself and the pixel is copied.
            double x = (i + 0.5) * scale - 0.5;
            x = std::clamp(x, 0.0, static_cast<double>(sourceSize - 1));
            const int32_t i0 = static_cast<int32_t>(x);
            const int32_t i1 = std::min(i0 + 1, sourceSize - 1);
            const float f = static_cast<float>(x - i0);
            out.push_back({i0, 1.0f - f});
            if (f > 0) out.push_back({i1, f});
        }
    }
    return taps;
}

uint8_t RoundToByte(float v)
{
    // Rounds halves up. The range is tested before the cast because converting a float that does
    // not fit the byte is undefined.
    const float r = v + 0.5f;
    if (r <= 0.0f) return 0;
    if (r >= 255.0f) return 255;
    return static_cast<uint8_t>(r);
}

}  // namespace

void FittedThumbnailSize(int32_t width, int32_t height, int side, int32_t& fitWidth,
                         int32_t& fitHeight)
{
    // The longer side becomes side and the other follows, rounded down: 4000 x 3000 at 160 gives
    // 160 x 120. Both sizes must be positive, since 0 x 0 would divide by zero in the else branch.
    // The 64-bit product keeps side * height from overflowing.
    if (height < width) {
        fitWidth = side;
        fitHeight = static_cast<int32_t>(int64_t{side} * height / width);
    } else {
        fitWidth = static_cast<int32_t>(int64_t{side} * width / height);
        fitHeight = side;
    }
    // A very thin picture still keeps one pixel across.
    fitWidth = std::max(fitWidth, 1);
    // For example, 1000 x 2 at 160 computes a height of 0, which becomes 1 here.
    fitHeight = std::max(fitHeight, 1);
}

int KitResample(const ImageBGRA8& source, ImageBGRA8& target, int32_t newWidth, int32_t newHeight)
{
    // These checks must precede AxisTaps, which divides by the new size and allocates one list per
    // output position.
    if (!source.HasPixels() || newWidth <= 0 || newHeight <= 0) return 0;
    if (!IsSaneImageSize(newWidth, newHeight)) return 0;
    const auto columns = AxisTaps(source.width, newWidth);
    const auto rows = AxisTaps(source.height, newHeight);

    // Horizontal pass over every source row into floats, then vertical.
    std::vector<float> across(static_cast<size_t>(source.height) * newWidth * 4);
    // The intermediate has the new width but still the source height. It stays in floats so that
    // rounding happens once, at the very end.
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(source.Row(y));
        float* out = across.data() + static_cast<size_t>(y) * newWidth * 4;
        for (int32_t x = 0; x < newWidth; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& tap : columns[static_cast<size_t>(x)]) {
                const uint8_t* p = in + static_cast<size_t>(tap.index) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * tap.weight;
            }
            std::memcpy(out + static_cast<size_t>(x) * 4, acc, sizeof acc);
        }
    }
    // The result is built in its own record, so a failed allocation leaves target as it was, and
    // target is not touched until the source has been read.
    ScopedImage<ImageBGRA8> result;
    if (!CreateImageBGRA8(*result, newWidth, newHeight)) return 0;
    for (int32_t y = 0; y < newHeight; ++y) {
        uint8_t* out = reinterpret_cast<uint8_t*>(result->Row(y));
        for (int32_t x = 0; x < newWidth; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& tap : rows[static_cast<size_t>(y)]) {
                // Here the tap index picks a row of the intermediate, while x is already an output
                // column.
                const float* p = across.data() + (static_cast<size_t>(tap.index) * newWidth + x) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * tap.weight;
            }
            for (int c = 0; c < 4; ++c) out[static_cast<size_t>(x) * 4 + c] = RoundToByte(acc[c]);
        }
    }
    codecs::AdoptImage(target, *result);
    return 1;
}

int FitThumbnail(const ImageBGRA8& image, ImageBGRA8& output, int side)
{
    if (!image.HasPixels() || side <= 0) return 0;
    int32_t w = 0, h = 0;
    FittedThumbnailSize(image.width, image.height, side, w, h);
    // Two samples per axis over the whole picture: a 2 x 2 box average.
    return ResampleImageBGRA8(image, output, w, h, 2, 0, 0, 0, 0);
}

int MakePlatformThumbnail(int side, const ImageBGRA8& picture, ImageBGRA8& output)
{
    if (!picture.HasPixels() || picture.width <= 0 || picture.height <= 0 || side <= 0) return 0;
    // Only a picture that reaches side in at least one direction is scaled, so this never
    // enlarges: 200 x 50 at 160 becomes 160 x 40, while 100 x 50 is copied at its own size.
    // FitThumbnail would make the latter 160 x 80.
    if (picture.width >= side || picture.height >= side) {
        int32_t w = 0, h = 0;
        FittedThumbnailSize(picture.width, picture.height, side, w, h);
        return KitResample(picture, output, w, h);
    }
    return CopyImageBGRA8(output, &picture);
}

int FinishEmbeddedThumbnail(ImageBGRA8& thumbnail, int side, ImageBGRA8& output)
{
    if (!thumbnail.HasPixels()) return kThumbFailed;
    // Trimming comes first so that the fitted size follows the picture without its bars. It
    // changes the caller's thumbnail in place.
    TrimBlackBorders(thumbnail);
    return FitThumbnail(thumbnail, output, side) ? kThumbFromExif : kThumbFailed;
}

void TrimBlackBorders(ImageBGRA8& image)
{
    if (!image.HasPixels()) return;
    const int32_t w = image.width;
    const int32_t h = image.height;
    // Two samples decide for a whole row: green at a quarter of the width and red at three
    // quarters, both exactly 0. Columns are tested the same way.
    auto rowBlack = [&](int32_t y) {
        return image.Row(y)[w / 4].g == 0 && image.Row(y)[3 * w / 4].r == 0;
    };
    auto columnBlack = [&](int32_t x) {
        return image.Row(h / 4)[x].g == 0 && image.Row(3 * h / 4)[x].r == 0;
    };
    // Each scan gives up after a quarter of the picture. With h = 120, top stops at 30 at the
    // latest and bottom at 90, so the middle survives even in an all-black image. Below 4 pixels h
    // / 4 is 0 and nothing is cut from that axis.
    int32_t top = 0;
    while (top < h / 4 && rowBlack(top)) ++top;
    int32_t bottom = h - 1;
    while (bottom > h - h / 4 && rowBlack(bottom)) --bottom;
    int32_t left = 0;
    while (left < w / 4 && columnBlack(left)) ++left;
    int32_t right = w - 1;
    while (right > w - w / 4 && columnBlack(right)) --right;
    if (top == 0 && left == 0 && bottom == h - 1 && right == w - 1) return;

    ScopedImage<ImageBGRA8> trimmed;
    // Both ends are inclusive, hence the + 1. If the allocation fails, the image simply stays
    // untrimmed and the caller is not told.
    if (!CreateImageBGRA8(*trimmed, right - left + 1, bottom - top + 1)) return;
    for (int32_t y = top; y <= bottom; ++y) {
        std::memcpy(trimmed->Row(y - top), image.Row(y) + left,
                    static_cast<size_t>(trimmed->width) * 4);
    }
    codecs::AdoptImage(image, *trimmed);
}

int LoadPhotoThumbnail(int side, const std::string& utf8Path, ImageBGRA8& image, int allowScaledJpeg)
{
    if (side <= 0) return kThumbFailed;
    const int type = GetImageFileType(std::string_view(utf8Path));
    switch (type) {
    case kFileTypeTga: {
        ScopedImage<ImageBGRA8> picture;
        if (!codecs::DecodeFileAs(kKitTga, utf8Path, *picture)) return kThumbFailed;
        if (picture->width <= 0 || picture->height <= 0) return kThumbFailed;
        int32_t w = 0, h = 0;
        // Unlike the bitmap types below, a TGA smaller than side is enlarged to fit, because
        // KitResample is called whatever the size.
        FittedThumbnailSize(picture->width, picture->height, side, w, h);
        return KitResample(*picture, image, w, h) ? kThumbDone : kThumbFailed;
    }
    case kFileTypeRaw:
        return photo_hooks::RawThumbnail(side, utf8Path, image) ? kThumbDone : kThumbFailed;
    case kFileTypeJpeg: {
        if (allowScaledJpeg) {
            return photo_hooks::ScaledJpegThumbnail(utf8Path, side, image) ? kThumbDone : kThumbFailed;
        }
        const int result = photo_hooks::JpegPlatformThumbnail(side, utf8Path, image);
        // Only kThumbDecodeJpeg leads on to the scaled decoder; any other answer, including
        // failure, is final.
        if (result != kThumbDecodeJpeg) return result;
        return photo_hooks::ScaledJpegThumbnail(utf8Path, side, image) ? kThumbDone : kThumbFailed;
    }
    case kFileTypeBmp:
    case kFileTypeGif:
    case kFileTypePng:
    case kFileTypeTiff: {
        ScopedImage<ImageBGRA8> picture;
        // The full picture is decoded first and reduced afterwards; ScopedImage releases it on
        // either return.
        if (!codecs::DecodeFileAs(type, utf8Path, *picture)) return kThumbFailed;
        return MakePlatformThumbnail(side, *picture, image) ? kThumbDone : kThumbFailed;
    }
    default:
        // PCX and unknown types have no platform thumbnail.
        return kThumbFailed;
    }
}

int LoadPhotoThumbnail(int side, std::u16string_view path, ImageBGRA8& image, int allowScaledJpeg)
{
    return LoadPhotoThumbnail(side, platform::ToUtf8(path), image, allowScaledJpeg);
}
