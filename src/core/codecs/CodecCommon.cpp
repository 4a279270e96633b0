#include "core/codecs/CodecCommon.h"

#include "core/ImageCodec.h"

namespace codecs {

bool IsDecodableSize(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxCodecSide && height <= kMaxCodecSide &&
           IsSaneImageSize(width, height);
}

void AdoptImage(ImageBGRA8& output, ImageBGRA8& decoded)
{
    if (&output == &decoded) return;
    FreeImageBuffer(output);
    output = decoded;
    decoded = ImageBGRA8{};
}

int BoxResample2(const ImageBGRA8& source, ImageBGRA8& target, int32_t newWidth, int32_t newHeight)
{
    if (!source.HasPixels()) return 0;
    newWidth = newWidth > 0 ? newWidth : 1;
    newHeight = newHeight > 0 ? newHeight : 1;
    if (newWidth == source.width && newHeight == source.height) return CopyImageBGRA8(target, &source);
    if (!IsSaneImageSize(newWidth, newHeight)) return 0;
    const int64_t nx = int64_t{newWidth} * 2;
    const int64_t ny = int64_t{newHeight} * 2;
    std::vector<int32_t> xs(static_cast<size_t>(nx));
    std::vector<int32_t> ys(static_cast<size_t>(ny));
    for (int64_t i = 0; i < nx; ++i) xs[static_cast<size_t>(i)] = static_cast<int32_t>(i * source.width / nx);
    for (int64_t j = 0; j < ny; ++j) ys[static_cast<size_t>(j)] = static_cast<int32_t>(j * source.height / ny);
    ScopedImage<ImageBGRA8> result;
    if (!CreateImageBGRA8(*result, newWidth, newHeight)) return 0;
    for (int32_t y = 0; y < newHeight; ++y) {
        const Pixel8* r0 = source.Row(ys[static_cast<size_t>(2 * y)]);
        const Pixel8* r1 = source.Row(ys[static_cast<size_t>(2 * y + 1)]);
        Pixel8* out = result->Row(y);
        for (int32_t x = 0; x < newWidth; ++x) {
            const int32_t x0 = xs[static_cast<size_t>(2 * x)];
            const int32_t x1 = xs[static_cast<size_t>(2 * x + 1)];
            out[x].b = static_cast<uint8_t>((r0[x0].b + r0[x1].b + r1[x0].b + r1[x1].b) / 4);
            out[x].g = static_cast<uint8_t>((r0[x0].g + r0[x1].g + r1[x0].g + r1[x1].g) / 4);
            out[x].r = static_cast<uint8_t>((r0[x0].r + r0[x1].r + r1[x0].r + r1[x1].r) / 4);
            out[x].a = static_cast<uint8_t>((r0[x0].a + r0[x1].a + r1[x0].a + r1[x1].a) / 4);
        }
    }
    AdoptImage(target, *result);
    return 1;
}

}  // namespace codecs
