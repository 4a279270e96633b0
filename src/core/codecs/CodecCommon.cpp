/*
 * Screens picture sizes before decoding and hands a decoded pixel block to the caller's record, so
 * that one record owns it.
 */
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
    // Without this test the free below would release the very block being handed over.
    if (&output == &decoded) return;
    FreeImageBuffer(output);
    output = decoded;
    // Emptied without a free, since output now holds the block.
    decoded = ImageBGRA8{};
}

}  // namespace codecs
