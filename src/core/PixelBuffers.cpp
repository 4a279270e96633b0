/*
 * Creates, copies, frees and dumps the plain pixel records. Creation places a 16-byte aligned data
 * pointer inside a raw block, so raw is what goes to std::free and data never does. The records
 * with six fields share three templates, while Gray8, which has no pixel count, has its own code.
 * The copy and channel functions make sure the target has a fitting block before they fill it. New
 * blocks are not cleared, so whoever creates a record must fill every pixel.
 */
#include "core/PixelBuffers.h"

#include "platform/File.h"
#include "platform/Memory.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A block of size + 16 bytes; the data pointer is the raw address rounded
// down to 16 plus 16, so pixels start 1 to 16 bytes in and end inside it.
uint8_t* AllocateBlock(int64_t size, uint8_t*& data)
{
    auto* raw = static_cast<uint8_t*>(platform::AllocatePixelMemory(static_cast<size_t>(size) + 16));
    if (!raw) {
        data = nullptr;
        return nullptr;
    }
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    // A raw address ending in hex 8 moves up 8 bytes; one already on a 16-byte boundary moves up a
    // full 16, which leaves exactly size bytes behind it.
    data = raw + ((address & ~uintptr_t{15}) + 16 - address);
    return raw;
}

template <class Image, class Data>
int CreateSixField(Image& image, int32_t width, int32_t height, int bytesPerPixel)
{
    // An unchanged size returns with the old pixels still in place, so a caller that does not
    // overwrite every pixel sees earlier content.
    if (image.data && image.width == width && image.height == height) return 1;
    if (image.data || image.raw) std::free(image.raw);
    image = Image{};
    if (!IsSaneImageSize(width, height)) return 0;
    // Widened to 64 bits before multiplying: a 16384 x 16384 picture at 8 bytes a pixel takes 2^31
    // bytes, one more than an int32_t can hold.
    const int64_t count = int64_t{width} * height;
    uint8_t* data = nullptr;
    uint8_t* raw = AllocateBlock(count * bytesPerPixel, data);
    if (!raw) return 0;
    image.raw = raw;
    image.data = reinterpret_cast<Data*>(data);
    image.width = width;
    image.height = height;
    image.byteSize = count * bytesPerPixel;
    image.pixelCount = count;
    return 1;
}

template <class Image>
void FreeSixField(Image& image)
{
    if (image.data) std::free(image.raw);
    image = Image{};
}

template <class Image>
int CopySixField(Image& target, const Image* source, int (*create)(Image&, int32_t, int32_t))
{
    if (!source || !source->data) return 0;
    // Equal byte size is enough to reuse the block: a 4 x 2 ImageBGRA16 takes a 2 x 4 source into
    // the same 64 bytes, and only its shape fields change.
    if (target.data && target.byteSize == source->byteSize) {
        target.width = source->width;
        target.height = source->height;
        target.pixelCount = source->pixelCount;
    } else if (!create(target, source->width, source->height)) {
        return 0;
    }
    target.byteSize = source->byteSize;
    std::memcpy(target.data, source->data, static_cast<size_t>(source->byteSize));
    return 1;
}

}  // namespace

bool IsSaneImageSize(int64_t width, int64_t height)
{
    // The side tests come first, so the product is formed only for sides up to 2^20 and stays
    // within 2^40, far from overflowing.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

int CreateImageBGRA16(ImageBGRA16& image, int32_t width, int32_t height)
{
    return CreateSixField<ImageBGRA16, uint16_t>(image, width, height, 8);
}

int CreateImageBGRA8(ImageBGRA8& image, int32_t width, int32_t height)
{
    return CreateSixField<ImageBGRA8, uint8_t>(image, width, height, 4);
}

int CreateGray16(Gray16& plane, int32_t width, int32_t height)
{
    if (!plane.data && plane.raw) {
        std::free(plane.raw);
        plane.raw = nullptr;
    }
    return CreateSixField<Gray16, uint16_t>(plane, width, height, 2);
}

int CreateGray8(Gray8& plane, int32_t width, int32_t height)
{
    // The data test matters because FreeGray8 leaves width and height set: without it, a freed
    // plane asked for at its old size would be reported ready with a null pointer.
    if (plane.data && plane.width == width && plane.height == height) return 1;
    if (plane.raw) std::free(plane.raw);
    plane = Gray8{};
    if (!IsSaneImageSize(width, height)) return 0;
    const int64_t count = int64_t{width} * height;
    uint8_t* data = nullptr;
    uint8_t* raw = AllocateBlock(count, data);
    if (!raw) return 0;
    plane.raw = raw;
    plane.data = data;
    plane.width = width;
    plane.height = height;
    plane.byteSize = count;
    return 1;
}

// These overwrite the pointers without freeing, so they are for records that own no block yet.
void InitImageBuffer(ImageBGRA16& image) { image = ImageBGRA16{}; }
void InitImageBuffer(ImageBGRA8& image) { image = ImageBGRA8{}; }
void InitImageBuffer(Gray16& image) { image = Gray16{}; }

void FreeImageBuffer(ImageBGRA16& image) { FreeSixField(image); }
void FreeImageBuffer(ImageBGRA8& image) { FreeSixField(image); }
void FreeImageBuffer(Gray16& image) { FreeSixField(image); }

void FreeGray8(Gray8& plane)
{
    if (plane.raw) std::free(plane.raw);
    plane.raw = nullptr;
    plane.data = nullptr;
}

int CopyImageBGRA16(ImageBGRA16& target, const ImageBGRA16* source)
{
    return CopySixField(target, source, &CreateImageBGRA16);
}

int CopyImageBGRA8(ImageBGRA8& target, const ImageBGRA8* source)
{
    return CopySixField(target, source, &CreateImageBGRA8);
}

int CopyGray8(Gray8& target, const Gray8& source)
{
    if (!source.data) return 0;
    // Reuse here needs equal width and height, not just equal byte size: copying a 4 x 2 plane
    // into a 2 x 4 one allocates a new block.
    if (!CreateGray8(target, source.width, source.height)) return 0;
    std::memcpy(target.data, source.data, static_cast<size_t>(source.byteSize));
    return 1;
}

int ExtractChannelGray8(Gray8& plane, const ImageBGRA8& image, int channel)
{
    if (!image.data || channel < 0 || channel > 3) return 0;
    if (!CreateGray8(plane, image.width, image.height)) return 0;
    // Starting at the channel and stepping by 4 picks one interleaved channel: channel 2 reads
    // elements 2, 6, 10 and so on, the red values.
    const uint8_t* in = image.data + channel;
    for (int64_t i = 0; i < image.pixelCount; ++i) plane.data[i] = in[i * 4];
    return 1;
}

int ExtractChannelGray16(Gray16& plane, const ImageBGRA16& image, int channel)
{
    if (!image.data || channel < 0 || channel > 3) return 0;
    if (!CreateGray16(plane, image.width, image.height)) return 0;
    const uint16_t* in = image.data + channel;
    for (int64_t i = 0; i < image.pixelCount; ++i) plane.data[i] = in[i * 4];
    return 1;
}

Pixel16 GetPixelOrZero(const ImageBGRA16& image, int32_t column, int32_t row)
{
    if (!image.data || column < 0 || row < 0 || column >= image.width || row >= image.height)
        return Pixel16{0, 0, 0, 0};
    return image.Row(row)[column];
}

int WriteBGRImageDump(const ImageBGRA8& image, const std::string& path)
{
    if (!image.data) return 0;
    platform::CFile file;
    if (!file.Open(path, platform::CFile::kWrite)) return 0;
    if (!file.WriteU32(static_cast<uint32_t>(image.width)) ||
        !file.WriteU32(static_cast<uint32_t>(image.height)))
        return 0;
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    for (int32_t y = 0; y < image.height; ++y) {
        const Pixel8* in = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            row[x * 3 + 0] = in[x].b;
            row[x * 3 + 1] = in[x].g;
            row[x * 3 + 2] = in[x].r;
        }
        if (!file.Write(row.data(), row.size())) return 0;
    }
    return 1;
}

// Returns 0 when the file cannot be opened or its length contradicts its header. A header that is
// too short or has a side outside 1 to 65535 returns 1 with the image untouched, so 1 alone does
// not prove that pixels were read.
int ReadBGRImageDump(ImageBGRA8& image, const std::string& path)
{
    platform::CFile file;
    if (!file.Open(path, platform::CFile::kRead)) return 0;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!file.ReadU32(width) || !file.ReadU32(height)) return 1;
    if (width == 0 || height == 0 || width > 65535 || height > 65535) return 1;
    // A dump whose length does not match its stated size is not one of ours:
    // read nothing rather than allocate for a size the file cannot hold.
    const int64_t expected = 8 + int64_t{width} * height * 3;
    // For 2 x 1 pixels the file must be exactly 8 + 6 = 14 bytes.
    if (file.GetLength() != expected) return 0;
    if (!CreateImageBGRA8(image, static_cast<int32_t>(width), static_cast<int32_t>(height)))
        return 1;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        if (!file.ReadExact(row.data(), row.size())) break;
        Pixel8* out = image.Row(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < width; ++x)
            out[x] = Pixel8{row[x * 3 + 0], row[x * 3 + 1], row[x * 3 + 2], 255};
    }
    return 1;
}
