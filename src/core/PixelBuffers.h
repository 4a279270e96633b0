// The four plain pixel records that carry every pixel of the program, and the
// free functions that create, copy and free them. Records are value members of
// their owners; an owner creates before use and frees explicitly.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

struct Pixel16 {
    uint16_t b, g, r, a;
};

struct Pixel8 {
    uint8_t b, g, r, a;
};

// 16-bit working image: B, G, R, A a pixel, linear light, Adobe RGB primaries.
struct ImageBGRA16 {
    uint8_t* raw;        // the block as allocated
    uint16_t* data;      // first pixel, 16-byte aligned inside raw
    int32_t width;
    int32_t height;
    int64_t byteSize;    // width x height x 8
    int64_t pixelCount;  // width x height

    bool HasPixels() const { return data != nullptr; }
    Pixel16* Pixels() const { return reinterpret_cast<Pixel16*>(data); }
    Pixel16* Row(int32_t y) const { return Pixels() + static_cast<int64_t>(y) * width; }
};

// 8-bit sRGB image: B, G, R, A a pixel.
struct ImageBGRA8 {
    uint8_t* raw;
    uint8_t* data;
    int32_t width;
    int32_t height;
    int64_t byteSize;    // width x height x 4
    int64_t pixelCount;

    bool HasPixels() const { return data != nullptr; }
    Pixel8* Pixels() const { return reinterpret_cast<Pixel8*>(data); }
    Pixel8* Row(int32_t y) const { return Pixels() + static_cast<int64_t>(y) * width; }
};

// Two bytes a pixel, for channel work.
struct Gray16 {
    uint8_t* raw;
    uint16_t* data;
    int32_t width;
    int32_t height;
    int64_t byteSize;    // width x height x 2
    int64_t pixelCount;

    bool HasPixels() const { return data != nullptr; }
    uint16_t* Row(int32_t y) const { return data + static_cast<int64_t>(y) * width; }
};

// One byte a pixel: masks (255 inside, 0 outside), selections, alpha.
struct Gray8 {
    uint8_t* raw;
    uint8_t* data;
    int32_t width;
    int32_t height;
    int64_t byteSize;    // width x height

    bool HasPixels() const { return data != nullptr; }
    uint8_t* Row(int32_t y) const { return data + static_cast<int64_t>(y) * width; }
};

// Largest image the program allocates: 2^28 pixels (e.g. 16384 x 16384) and
// no side above 1 << 20. Sizes beyond it fail to create instead of overflowing.
// The fuzzing build lowers the count (BREVANT_FUZZ_MAX_PIXELS): a few bytes of
// run-length or skip codes may rightly declare a huge picture, and filling it
// over and over would spend the run on memory instead of on the readers.
#ifdef BREVANT_FUZZ_MAX_PIXELS
constexpr int64_t kMaxImagePixels = BREVANT_FUZZ_MAX_PIXELS;
#else
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;
#endif
constexpr int32_t kMaxImageSide = 1 << 20;
bool IsSaneImageSize(int64_t width, int64_t height);

// Creation keeps the block (and its contents) when the size is unchanged;
// otherwise frees the old block and allocates an uncleared new one. 0 when the
// size is not sane or the allocation fails (the record is then empty).
int CreateImageBGRA16(ImageBGRA16& image, int32_t width, int32_t height);
int CreateImageBGRA8(ImageBGRA8& image, int32_t width, int32_t height);
int CreateGray16(Gray16& plane, int32_t width, int32_t height);
int CreateGray8(Gray8& plane, int32_t width, int32_t height);

void InitImageBuffer(ImageBGRA16& image);
void InitImageBuffer(ImageBGRA8& image);
void InitImageBuffer(Gray16& image);

// Free the block when there are pixels and clear every field.
void FreeImageBuffer(ImageBGRA16& image);
void FreeImageBuffer(ImageBGRA8& image);
void FreeImageBuffer(Gray16& image);
inline void ClearImageBuffer(ImageBGRA16& image) { FreeImageBuffer(image); }
inline void ClearImageBuffer(ImageBGRA8& image) { FreeImageBuffer(image); }
inline void ClearImageBuffer(Gray16& image) { FreeImageBuffer(image); }

// Frees the block and clears only the two pointers: width, height and byte
// size keep their values.
void FreeGray8(Gray8& plane);

// A target whose byte size equals the source's keeps its block and takes the
// source's shape; otherwise it is created at the source's size.
int CopyImageBGRA16(ImageBGRA16& target, const ImageBGRA16* source);
int CopyImageBGRA8(ImageBGRA8& target, const ImageBGRA8* source);
int CopyGray8(Gray8& target, const Gray8& source);

int ExtractChannelGray8(Gray8& plane, const ImageBGRA8& image, int channel);
int ExtractChannelGray16(Gray16& plane, const ImageBGRA16& image, int channel);

// Four zero channels outside the image.
Pixel16 GetPixelOrZero(const ImageBGRA16& image, int32_t column, int32_t row);

// Raw dump file of print pages: u32 width, u32 height, then rows of B, G, R.
int WriteBGRImageDump(const ImageBGRA8& image, const std::string& path);
int ReadBGRImageDump(ImageBGRA8& image, const std::string& path);

// Owns an image record for its lifetime (for locals and members that are not
// plain records themselves).
template <class Image>
class ScopedImage {
public:
    ScopedImage() { InitRecord(); }
    ~ScopedImage() { Release(); }
    ScopedImage(const ScopedImage&) = delete;
    ScopedImage& operator=(const ScopedImage&) = delete;

    Image& operator*() { return m_image; }
    const Image& operator*() const { return m_image; }
    Image* operator->() { return &m_image; }
    const Image* operator->() const { return &m_image; }
    Image* get() { return &m_image; }

private:
    void InitRecord() { m_image = Image{}; }
    void Release()
    {
        if constexpr (std::is_same_v<Image, Gray8>) {
            FreeGray8(m_image);
        } else {
            FreeImageBuffer(m_image);
        }
    }
    Image m_image{};
};
