// PNG through libpng. Every bit depth and colour type is read as 8-bit B, G,
// R, A: 16-bit samples keep their high byte, palettes and grey expand to
// colour, and transparency (tRNS or an alpha channel) becomes the alpha byte.
// libpng reports errors by longjmp, so the functions that call it hold no
// object with a destructor; the records they fill are owned by their callers.
#include "core/codecs/PngCodec.h"

#include "core/ImageCodec.h"
#include "core/codecs/CodecCommon.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace codecs {
namespace {

constexpr png_alloc_size_t kMaxPngChunk = 8u << 20;
constexpr png_uint_32 kMaxPngCachedChunks = 1000;

struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (count > source->size - source->position) png_error(png, "truncated");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// Whether every chunk up to IEND lies inside the file. libpng reads an
// ancillary chunk (text, profile) into a buffer of the length its header
// states before it reads the bytes: a 127-byte file whose text chunk claims
// 1.7 GB would have it allocate that much. A chunk the file cannot hold is a
// cut or damaged file, refused here before libpng sees it.
bool ChunksFitTheFile(const uint8_t* data, size_t size)
{
    size_t position = 8;
    while (size - position >= 8) {
        const uint32_t length = (uint32_t{data[position]} << 24) | (uint32_t{data[position + 1]} << 16) |
                                (uint32_t{data[position + 2]} << 8) | data[position + 3];
        if (length > size - position - 8 || size - position - 8 - length < 4) return false;
        if (std::memcmp(data + position + 4, "IEND", 4) == 0) return true;
        position += 12 + size_t{length};
    }
    return false;
}

void WriteToVector(png_structp png, png_bytep data, size_t count)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + count);
}

void FlushNothing(png_structp) {}

[[noreturn]] void ErrorJump(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

int ReadPng(png_structp png, png_infop info, MemorySource* source, ImageBGRA8* image)
{
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_read_fn(png, source, ReadFromMemory);
    // libpng refuses a larger header itself, before allocating row buffers.
    png_set_user_limits(png, kMaxCodecSide, kMaxCodecSide);
    // Decompressed metadata (text, profiles) is capped; pixel data is streamed.
    png_set_chunk_malloc_max(png, kMaxPngChunk);
    png_set_chunk_cache_max(png, kMaxPngCachedChunks);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!IsDecodableSize(width, height)) return 0;
    // Deflate expands at most about 1032 times: a file far too short for the
    // rows its header states is refused before the picture is allocated.
    const double fileRowBytes = 1.0 + static_cast<double>(png_get_rowbytes(png, info));
    if (static_cast<double>(source->size) * 1032.0 < fileRowBytes * height) return 0;

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return 0;

    if (!CreateImageBGRA8(*image, static_cast<int32_t>(width), static_cast<int32_t>(height))) return 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, reinterpret_cast<png_bytep>(image->Row(static_cast<int32_t>(y))), nullptr);
        }
    }
    // A file cut after its pixel data is still a cut file.
    png_read_end(png, nullptr);
    return 1;
}

int WritePng(png_structp png, png_infop info, std::vector<uint8_t>* bytes, const ImageBGRA8* image,
             bool withAlpha)
{
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_write_fn(png, bytes, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height),
                 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 72 dots per inch.
    png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    // zlib level 3 with adaptive row filters: on photos within a few percent
    // of level 6 in size at less than half the time (a 24-megapixel save
    // would otherwise take seconds longer).
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int32_t y = 0; y < image->height; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(image->Row(y)));
    }
    png_write_end(png, info);
    return 1;
}

}  // namespace

int DecodePng(const uint8_t* data, size_t size, ImageBGRA8& image)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0 || !ChunksFitTheFile(data, size)) return 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorJump, IgnoreWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    MemorySource source{data, size, 0};
    const int ok = info ? ReadPng(png, info, &source, &image) : 0;
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) FreeImageBuffer(image);
    return ok;
}

int EncodePng(const ImageBGRA8& image, bool withAlpha, std::vector<uint8_t>& bytes)
{
    if (!image.HasPixels()) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorJump, IgnoreWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    bytes.clear();
    bytes.reserve(static_cast<size_t>(image.byteSize / 2));
    const int ok = info ? WritePng(png, info, &bytes, &image, withAlpha) : 0;
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace codecs
