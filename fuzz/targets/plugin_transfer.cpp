// The host hand-off transfer file: read, and written back what was read.
#include "FuzzSupport.h"

#include "app/PluginTransfer.h"

// Decodes the input as a transfer image and, on success, checks that the sizes add up: 9 bytes
// plus width x height x channels x 2. A 2 x 1 picture of 3 channels takes 21 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ScopedImage<ImageBGRA16> image;
    int32_t channels = 0;
    if (DecodePluginTransfer(bytes, *image, channels)) {
        FUZZ_CHECK(channels == 3 || channels == 4);
        FUZZ_CHECK(image->width > 0 && image->height > 0);
        FUZZ_CHECK(int64_t{image->width} * channels * 2 <= kPluginRowBufferBytes);
        FUZZ_CHECK(static_cast<int64_t>(size) == 9 + int64_t{image->width} * image->height * channels * 2);
    }
    return 0;
}
