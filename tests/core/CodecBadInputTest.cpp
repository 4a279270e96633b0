// Damaged, truncated and lying files through every reader (run under the
// sanitizers): a 0 result, an untouched output, no crash; the size limits.
#include "core/ImageCodec.h"
#include "core/codecs/BmpCodec.h"
#include "core/codecs/GifCodec.h"
#include "core/codecs/PcxCodec.h"
#include "core/codecs/PngCodec.h"
#include "core/codecs/TgaCodec.h"
#include "core/codecs/TiffCodec.h"
#include "support/HeapCount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Decoder = std::function<int(const uint8_t*, size_t, ImageBGRA8&)>;

void Pattern(ImageBGRA8& image, int32_t w, int32_t h)
{
    ASSERT_EQ(CreateImageBGRA8(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const auto v = static_cast<uint8_t>(i * 37 % 253);
        image.Pixels()[i] = Pixel8{v, static_cast<uint8_t>(v / 5 * 5), static_cast<uint8_t>(i % 4 * 60), 255};
    }
}

Bytes Encoded(int (*encode)(const ImageBGRA8&, bool, Bytes&), bool withAlpha)
{
    ScopedImage<ImageBGRA8> image;
    Pattern(*image, 23, 11);
    Bytes bytes;
    EXPECT_EQ(encode(*image, withAlpha, bytes), 1);
    return bytes;
}

void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A BMP with a 16-entry palette around hand-made pixel data.
Bytes PaletteBmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& pixels)
{
    Bytes b(54 + 64, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 54 + 64);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 30, compression);
    Put32(b, 46, 16);
    for (int i = 0; i < 16; ++i) {
        b[54 + i * 4] = static_cast<uint8_t>(i * 16);      // blue
        b[54 + i * 4 + 1] = static_cast<uint8_t>(i);       // green
        b[54 + i * 4 + 2] = static_cast<uint8_t>(255 - i);  // red
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

Bytes RleTga()
{
    // 5 x 3, 24-bit, RLE, top-left origin: a run of 4, then 11 raw pixels.
    Bytes b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 24, 0x20};
    b.insert(b.end(), {0x83, 10, 20, 30});
    b.push_back(10);
    for (int i = 0; i < 11; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), 1, 2});
    return b;
}

Bytes PalettePcx()
{
    // 3 x 2, 8-bit, one plane, runs, and the 256-colour palette at the end.
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    Put16(b, 8, 2);
    Put16(b, 10, 1);
    b[65] = 1;
    Put16(b, 66, 4);
    b.insert(b.end(), {0xC3, 7, 0xC1, 0xC9, 0x01, 0x02, 0x03, 0x04});
    b.push_back(0x0C);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9});
    return b;
}

struct Fixture {
    std::string name;
    Decoder decode;
    Bytes bytes;
    size_t headerBytes;  // where the fields worth flipping live
};

std::vector<Fixture> Fixtures()
{
    return {
        {"png", codecs::DecodePng, Encoded(codecs::EncodePng, false), 64},
        {"png-alpha", codecs::DecodePng, Encoded(codecs::EncodePng, true), 64},
        {"tiff", codecs::DecodeTiff, Encoded(codecs::EncodeTiff, false), 16},
        {"gif", codecs::DecodeGif, Encoded(codecs::EncodeGif, false), 48},
        {"bmp", codecs::DecodeBmp, Encoded(codecs::EncodeBmp, false), 54},
        {"bmp-alpha", codecs::DecodeBmp, Encoded(codecs::EncodeBmp, true), 122},
        {"bmp-rle8", codecs::DecodeBmp, PaletteBmp(4, 3, 8, 1, {2, 5, 0, 2, 1, 0, 1, 7, 0, 0, 0, 3, 8, 9, 10, 0, 0, 1}), 118},
        {"bmp-rle4", codecs::DecodeBmp, PaletteBmp(4, 2, 4, 2, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1}), 118},
        {"tga", codecs::DecodeTga, Encoded(codecs::EncodeTga, true), 18},
        {"tga-rle", codecs::DecodeTga, RleTga(), 18},
        {"pcx", codecs::DecodePcx, Encoded(codecs::EncodePcx, false), 128},
        {"pcx-palette", codecs::DecodePcx, PalettePcx(), 128},
    };
}

}  // namespace

TEST(CodecBadInput, IntactFixturesDecode)
{
    for (const Fixture& f : Fixtures()) {
        ScopedImage<ImageBGRA8> image;
        EXPECT_EQ(f.decode(f.bytes.data(), f.bytes.size(), *image), 1) << f.name;
    }
}

TEST(CodecBadInput, HandMadeRunLengthFilesDecodeToKnownPixels)
{
    auto colour = [](int index) { return Pixel8{static_cast<uint8_t>(index * 16), static_cast<uint8_t>(index),
                                                static_cast<uint8_t>(255 - index), 255}; };
    auto expectIndices = [&](const Fixture& f, std::vector<std::vector<int>> rows) {
        SCOPED_TRACE(f.name);
        ScopedImage<ImageBGRA8> image;
        ASSERT_EQ(f.decode(f.bytes.data(), f.bytes.size(), *image), 1);
        ASSERT_EQ(image->height, static_cast<int32_t>(rows.size()));
        for (int32_t y = 0; y < image->height; ++y) {
            for (int32_t x = 0; x < image->width; ++x) {
                const Pixel8 want = colour(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
                const Pixel8 got = image->Row(y)[x];
                EXPECT_TRUE(got.b == want.b && got.g == want.g && got.r == want.r && got.a == 255)
                    << "row " << y << " column " << x;
            }
        }
    };
    const auto fixtures = Fixtures();
    // RLE8: a run, a delta over one pixel, end of line, an absolute run, then
    // end of picture: skipped pixels keep index 0. Rows are stored bottom-up.
    expectIndices(fixtures[6], {{0, 0, 0, 0}, {8, 9, 10, 0}, {5, 5, 0, 7}});
    // RLE4: a run of alternating nibbles, then an absolute run.
    expectIndices(fixtures[7], {{3, 4, 5, 6}, {1, 2, 1, 2}});

    ScopedImage<ImageBGRA8> tga;
    const Bytes rle = RleTga();
    ASSERT_EQ(codecs::DecodeTga(rle.data(), rle.size(), *tga), 1);
    EXPECT_EQ(tga->Row(0)[3].r, 30);
    EXPECT_EQ(tga->Row(0)[4].b, 0);
    EXPECT_EQ(tga->Row(2)[4].b, 10);

    ScopedImage<ImageBGRA8> pcx;
    const Bytes palette = PalettePcx();
    ASSERT_EQ(codecs::DecodePcx(palette.data(), palette.size(), *pcx), 1);
    // Index 7 three times and 0xC9 as a run of one (the line's padding byte);
    // the second line is plain bytes 1, 2, 3 and padding.
    EXPECT_EQ(pcx->Row(0)[2].r, 7);
    EXPECT_EQ(pcx->Row(0)[2].g, 255 - 7);
    EXPECT_EQ(pcx->Row(1)[0].r, 1);
    EXPECT_EQ(pcx->Row(1)[2].r, 3);
}

TEST(CodecBadInput, TruncatedFilesFailAtEveryLength)
{
    for (const Fixture& f : Fixtures()) {
        const size_t size = f.bytes.size();
        for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{8}, size_t{14}, size_t{18}, size_t{30},
                           size_t{60}, size_t{129}, size / 3, size / 2, size - 2}) {
            if (cut >= size - 1) continue;
            SCOPED_TRACE(f.name + " cut at " + std::to_string(cut));
            const Bytes part(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            ImageBGRA8 image{};
            EXPECT_EQ(f.decode(part.data(), part.size(), image), 0);
            EXPECT_FALSE(image.HasPixels());
            FreeImageBuffer(image);
        }
    }
}

TEST(CodecBadInput, FlippedHeaderBytesNeverCrash)
{
    for (const Fixture& f : Fixtures()) {
        for (size_t at = 0; at < std::min(f.headerBytes, f.bytes.size()); ++at) {
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}, static_cast<uint8_t>(f.bytes[at] ^ 0x80)}) {
                Bytes damaged = f.bytes;
                damaged[at] = value;
                ScopedImage<ImageBGRA8> image;
                const int result = f.decode(damaged.data(), damaged.size(), *image);
                if (result) {
                    EXPECT_TRUE(image->HasPixels() && image->width <= kMaxCodecSide && image->height <= kMaxCodecSide)
                        << f.name << " byte " << at;
                } else {
                    EXPECT_FALSE(image->HasPixels()) << f.name << " byte " << at;
                }
            }
        }
    }
}

TEST(CodecBadInput, LyingSizesAndPalettesFail)
{
    struct Case {
        std::string name;
        Decoder decode;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes bmp = Encoded(codecs::EncodeBmp, false);
    Put32(bmp, 18, 0x7FFFFFFF);  // width
    cases.push_back({"bmp width", codecs::DecodeBmp, bmp});
    bmp = Encoded(codecs::EncodeBmp, false);
    Put32(bmp, 22, 0x80000000);  // most negative height
    cases.push_back({"bmp height", codecs::DecodeBmp, bmp});
    bmp = Encoded(codecs::EncodeBmp, false);
    Put32(bmp, 18, 20000);
    Put32(bmp, 22, 13000);  // within the limits, but the rows are not there
    cases.push_back({"bmp rows missing", codecs::DecodeBmp, bmp});
    Bytes tga = RleTga();
    Put16(tga, 12, 20000);
    Put16(tga, 14, 13000);
    cases.push_back({"tga rle too short", codecs::DecodeTga, tga});
    tga = RleTga();
    tga[1] = 1;  // a colour map of 65535 entries that is not there
    Put16(tga, 5, 0xFFFF);
    tga[7] = 24;
    cases.push_back({"tga colour map", codecs::DecodeTga, tga});
    Bytes pcx = PalettePcx();
    Put16(pcx, 8, 19999);
    Put16(pcx, 10, 13000);
    Put16(pcx, 66, 20000);
    cases.push_back({"pcx too short", codecs::DecodePcx, pcx});
    pcx = PalettePcx();
    Put16(pcx, 66, 1);  // fewer bytes a line than pixels
    cases.push_back({"pcx line bytes", codecs::DecodePcx, pcx});
    for (const Case& c : cases) {
        ImageBGRA8 image{};
        EXPECT_EQ(c.decode(c.bytes.data(), c.bytes.size(), image), 0) << c.name;
        EXPECT_FALSE(image.HasPixels()) << c.name;
    }

    // A palette BMP that claims 2^32 - 1 colours keeps to the 16 it holds.
    Bytes lying = PaletteBmp(4, 2, 4, 2, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1});
    Put32(lying, 46, 0xFFFFFFFF);
    ScopedImage<ImageBGRA8> image;
    EXPECT_EQ(codecs::DecodeBmp(lying.data(), lying.size(), *image), 1);
}

namespace {

// A PNG whose header states width x height over a single tiny IDAT chunk.
std::string PngHeaderOnly(uint32_t width, uint32_t height)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& data) {
        const uint32_t n = static_cast<uint32_t>(data.size());
        out += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
        std::string body = std::string(type, 4) + data;
        out += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        out += {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16), static_cast<char>(crc >> 8), static_cast<char>(crc)};
    };
    std::string ihdr = {static_cast<char>(width >> 24), static_cast<char>(width >> 16), static_cast<char>(width >> 8),
                        static_cast<char>(width), static_cast<char>(height >> 24), static_cast<char>(height >> 16),
                        static_cast<char>(height >> 8), static_cast<char>(height), 8, 2, 0, 0, 0};
    chunk("IHDR", ihdr);
    chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", "");
    return out;
}

}  // namespace

TEST(CodecBadInput, SizeLimitsAndUntouchedOutput)
{
    TempDir dir;
    // 20000 x 10 loads, 20001 x 10 does not.
    ScopedImage<ImageBGRA8> wide;
    ASSERT_EQ(CreateImageBGRA8(*wide, 20000, 10), 1);
    for (int64_t i = 0; i < wide->pixelCount; ++i) wide->Pixels()[i] = Pixel8{1, 2, 3, 255};
    ASSERT_EQ(SaveImageFile(*wide, dir.File("ok.png"), 0), 1);
    ScopedImage<ImageBGRA8> loaded;
    EXPECT_EQ(LoadImageFile(dir.File("ok.png"), *loaded), 1);
    EXPECT_EQ(loaded->width, 20000);
    ASSERT_EQ(CreateImageBGRA8(*wide, 20001, 10), 1);
    for (int64_t i = 0; i < wide->pixelCount; ++i) wide->Pixels()[i] = Pixel8{1, 2, 3, 255};
    ASSERT_EQ(SaveImageFile(*wide, dir.File("too wide.png"), 0), 1);
    for (const char* name : {"too wide.png"}) {
        ScopedImage<ImageBGRA8> target;
        ASSERT_EQ(CreateImageBGRA8(*target, 2, 2), 1);
        target->Pixels()[0] = Pixel8{9, 8, 7, 6};
        uint8_t* block = target->data;
        EXPECT_EQ(LoadImageFile(dir.File(name), *target), 0);
        EXPECT_EQ(target->data, block);
        EXPECT_EQ(target->width, 2);
        EXPECT_EQ(target->Pixels()[0].b, 9);
    }
    // Headers that state a huge picture over a few bytes are refused from
    // the header: 20000 x 20000 is beyond the pixel cap.
    WriteBytes(dir.File("bomb.png"), PngHeaderOnly(20000, 20000));
    WriteBytes(dir.File("bomb2.png"), PngHeaderOnly(0x7FFFFFFF, 1));
    // Within every limit (a gigabyte of pixels), but a few bytes cannot
    // inflate to it: refused before the pixels are allocated.
    WriteBytes(dir.File("bomb3.png"), PngHeaderOnly(16000, 16000));
    for (const char* name : {"bomb.png", "bomb2.png", "bomb3.png", "missing.png", "empty.gif"}) {
        if (std::string(name) == "empty.gif") WriteBytes(dir.File(name), "");
        ImageBGRA8 target{};
        EXPECT_EQ(LoadImageFile(dir.File(name), target), 0) << name;
        EXPECT_FALSE(target.HasPixels());
    }
    // The format follows the extension: a PNG named .bmp does not load, and
    // names without a codec format neither load nor save.
    ASSERT_EQ(SaveImageFile(*loaded, dir.File("real.png"), 0), 1);
    std::rename(dir.File("real.png").c_str(), dir.File("real.bmp").c_str());
    EXPECT_EQ(LoadImageFile(dir.File("real.bmp"), *loaded), 0);
    EXPECT_EQ(SaveImageFile(*loaded, dir.File("out.webp"), 0), 0);
    EXPECT_EQ(SaveImageFile(*loaded, dir.File("out.cr2"), 0), 0);
    ImageBGRA8 empty{};
    EXPECT_EQ(SaveImageFile(empty, dir.File("empty.png"), 0), 0);
    EXPECT_EQ(SaveImageFile(*loaded, dir.File("no such folder/x.png"), 0), 0);
}

// A text chunk that claims 1.7 GB in a file of a few hundred bytes: libpng
// would allocate the whole length before reading it (seconds and gigabytes
// for one small file). The file cannot hold it, so it is refused first.
TEST(CodecBadInput, PngChunkLongerThanTheFileIsRefusedBeforeAllocating)
{
    const Bytes good = Encoded(codecs::EncodePng, true);
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(codecs::DecodePng(good.data(), good.size(), *image), 1);
    Bytes bad(good.begin(), good.begin() + 33);  // signature and IHDR
    const Bytes claim = {0x65, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0};
    bad.insert(bad.end(), claim.begin(), claim.end());
    bad.insert(bad.end(), good.begin() + 33, good.end());
    int result = -1;
    const int64_t heap = HeapBytesAllocatedDuring([&] { result = codecs::DecodePng(bad.data(), bad.size(), *image); });
    EXPECT_EQ(result, 0);
    if (heap >= 0) {
        EXPECT_LT(heap, 8 << 20);
    }
}

// A GIF of a few hundred bytes whose logical screen states 13328 x 13568
// (180 million pixels, within the limits): no file that short could fill it,
// so it is refused before the screen is allocated and cleared (before: 720 MB).
TEST(CodecBadInput, GifScreenTheFileCannotFillIsRefusedBeforeAllocating)
{
    Bytes gif = Encoded(codecs::EncodeGif, false);
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(codecs::DecodeGif(gif.data(), gif.size(), *image), 1);
    Put16(gif, 6, 13328);
    Put16(gif, 8, 13568);
    int result = -1;
    const int64_t heap = HeapBytesAllocatedDuring([&] { result = codecs::DecodeGif(gif.data(), gif.size(), *image); });
    EXPECT_EQ(result, 0);
    if (heap >= 0) {
        EXPECT_LT(heap, 8 << 20);
    }
}

namespace {

// An RGB TIFF of side x side pixels in one strip, its pixels 0x80, whole up to
// 4096 bytes of pixels and cut after 64 bytes beyond that.
Bytes MinimalTiff(uint32_t side, uint16_t compression = 1)
{
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint16_t tags[][3] = {{256, 4, 0}, {257, 4, 0}, {258, 3, 8}, {259, 3, 0}, {262, 3, 2},
                                {273, 4, 0}, {277, 3, 3}, {278, 4, 0}, {279, 4, 0}};
    const size_t count = std::size(tags);
    b.resize(8 + 2 + count * 12 + 4, 0);
    Put16(b, 8, static_cast<uint32_t>(count));
    const uint32_t data = static_cast<uint32_t>(b.size());
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 10 + i * 12;
        Put16(b, at, tags[i][0]);
        Put16(b, at + 2, tags[i][1]);
        Put32(b, at + 4, 1);
        uint32_t value = tags[i][2];
        if (tags[i][0] == 256 || tags[i][0] == 257 || tags[i][0] == 278) value = side;
        if (tags[i][0] == 259) value = compression;
        if (tags[i][0] == 273) value = data;
        if (tags[i][0] == 279) value = side * side * 3;
        Put32(b, at + 8, value);
    }
    b.resize(data + size_t{side} * side * 3 > 4096 ? data + 64 : data + size_t{side} * side * 3, 0x80);
    return b;
}

}  // namespace

// An uncompressed TIFF of a few hundred bytes that states 4000 x 4000 RGB:
// its pixels cannot be in the file, so it is refused before the picture is
// allocated (before: 64 MB allocated and every strip read tried).
TEST(CodecBadInput, UncompressedTiffTheFileCannotHoldIsRefusedBeforeAllocating)
{
    ScopedImage<ImageBGRA8> image;
    const Bytes small = MinimalTiff(8);  // whole: decodes
    ASSERT_EQ(codecs::DecodeTiff(small.data(), small.size(), *image), 1);
    EXPECT_EQ(image->width, 8);
    const Bytes bad = MinimalTiff(4000);
    int result = -1;
    const int64_t heap = HeapBytesAllocatedDuring([&] { result = codecs::DecodeTiff(bad.data(), bad.size(), *image); });
    EXPECT_EQ(result, 0);
    if (heap >= 0) {
        EXPECT_LT(heap, 8 << 20);
    }
}

// An RLE8 bitmap of a few dozen bytes may state a large picture and end at
// once: the format leaves every pixel it never wrote at palette entry 0. It
// decodes into the picture alone, with no side buffer of one index a pixel.
TEST(CodecBadInput, RleBitmapEndingEarlyFillsTheRestWithTheFirstEntry)
{
    const int32_t w = 2000;
    const int32_t h = 1500;
    Bytes bmp(14 + 40 + 8, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(10, 14 + 40 + 8);  // pixel data after two palette entries
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    bmp[26] = 1;
    bmp[28] = 8;
    put32(30, 1);  // RLE8
    put32(46, 2);  // colours used
    bmp[54] = 10;  // entry 0: blue 10, green 20, red 30
    bmp[55] = 20;
    bmp[56] = 30;
    bmp[58] = 200;  // entry 1
    // A run of three of entry 1 on the bottom row, then the end of the picture.
    bmp.insert(bmp.end(), {3, 1, 0, 1});
    ScopedImage<ImageBGRA8> image;
    int result = -1;
    const int64_t heap = HeapBytesAllocatedDuring([&] { result = codecs::DecodeBmp(bmp.data(), bmp.size(), *image); });
    ASSERT_EQ(result, 1);
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    EXPECT_EQ(image->Row(h - 1)[2].b, 200);
    EXPECT_EQ(image->Row(h - 1)[3].r, 30);
    EXPECT_EQ(image->Row(0)[0].g, 20);
    EXPECT_EQ(image->Row(0)[w - 1].b, 10);
    EXPECT_EQ(image->Row(0)[w - 1].a, 255);
    if (heap >= 0) {
        EXPECT_LT(heap, image->byteSize + image->pixelCount / 2) << heap;
    }
}

// A 4000 x 4000 TIFF of a few hundred bytes is refused before the picture is
// allocated when its compression is one no codec here reads (0 is none at
// all), or one that expands by a bounded factor at most (LZW, deflate,
// PackBits) and the whole file could not expand to the picture. Before: the
// picture was allocated and every strip tried, seconds and hundreds of
// megabytes per try for the larger ones.
TEST(CodecBadInput, TiffItsCompressionCannotFillIsRefusedBeforeAllocating)
{
    const uint16_t compressions[] = {0, 9999, 5, 8, 32773, 32946};
    for (uint16_t compression : compressions) {
        SCOPED_TRACE(compression);
        const Bytes bad = MinimalTiff(4000, compression);
        ScopedImage<ImageBGRA8> image;
        int result = -1;
        const int64_t heap =
            HeapBytesAllocatedDuring([&] { result = codecs::DecodeTiff(bad.data(), bad.size(), *image); });
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(image->HasPixels());
        if (heap >= 0) {
            EXPECT_LT(heap, 8 << 20);
        }
    }
}
