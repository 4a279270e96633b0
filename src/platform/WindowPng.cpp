/*
 * Writes and reads window frames through libpng's simplified API, naming BGRA as the pixel format
 * both ways so that libpng orders the channels.
 */
#include "platform/WindowPng.h"

#include <png.h>

#include <cstring>

namespace platform {

int WriteFramePng(const std::string& path, const uint8_t* bgra, int32_t width, int32_t height,
                  int32_t stride)
{
    if (bgra == nullptr || width <= 0 || height <= 0 || stride < width * 4) {
        return 0;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    // Stride is counted in components, which are single bytes in this format, so it equals the
    // byte stride.
    int ok = png_image_write_to_file(&image, path.c_str(), 0, bgra, stride, nullptr);
    png_image_free(&image);
    return ok ? 1 : 0;
}

int ReadFramePng(const std::string& path, std::vector<uint8_t>& bgra, int32_t& width,
                 int32_t& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return 0;
    }
    // Frames and skins are small; refuse anything absurd before allocating.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        return 0;
    }
    image.format = PNG_FORMAT_BGRA;
    // The size macro depends on format, set just above; the limits keep it to 16384 x 16384 x 4
    // bytes, 1 GiB. Decoding into a local vector leaves the caller's outputs untouched on failure.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return 0;
    }
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    bgra.swap(pixels);
    png_image_free(&image);
    return 1;
}

}  // namespace platform
