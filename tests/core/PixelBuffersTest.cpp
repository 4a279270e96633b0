/*
 * Checks how pixel buffers are created, reused, copied and released, then how a BGR dump of one
 * reads back. The calls report 1 for success and 0 for failure, and an ASSERT on that result
 * guards the pixel access that follows, which needs a block. A record filled outside a ScopedImage
 * is released by hand before its test ends.
 */
#include "core/PixelBuffers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PixelBuffers, CreateKeepsBlockOnSameSizeAndReplacesOnNew)
{
    ImageBGRA16 image{};
    ASSERT_EQ(CreateImageBGRA16(image, 10, 10), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % 16, 0u);
    // Four 16-bit channels take 8 bytes a pixel, so 10 x 10 gives 100 * 8 = 800 with no padding
    // between rows.
    EXPECT_EQ(image.byteSize, 800);
    EXPECT_EQ(image.pixelCount, 100);
    // A marker sample: if the second create cleared or replaced the block, this value would be
    // lost.
    image.data[5] = 1234;
    uint8_t* block = image.raw;
    ASSERT_EQ(CreateImageBGRA16(image, 10, 10), 1);
    EXPECT_EQ(image.raw, block);
    EXPECT_EQ(image.data[5], 1234);
    ASSERT_EQ(CreateImageBGRA16(image, 10, 11), 1);
    EXPECT_EQ(image.height, 11);
    EXPECT_EQ(image.byteSize, 880);
    FreeImageBuffer(image);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width, 0);
}

TEST(PixelBuffers, InsaneSizesFailWithEmptyRecord)
{
    struct Case { const char* name; int32_t w, h; } cases[] = {
        {"zero width", 0, 10}, {"negative", -5, 10}, {"side too long", 1 << 21, 1},
        {"pixel count overflows int32 bytes", 65536, 65536},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so a null pointer afterwards can't be left over from an
        // earlier one. 65536 x 65536 is 2^32 pixels, too many even at one byte each, so the grey
        // plane must refuse it too.
        ImageBGRA16 image{};
        EXPECT_EQ(CreateImageBGRA16(image, c.w, c.h), 0) << c.name;
        EXPECT_EQ(image.data, nullptr) << c.name;
        Gray8 plane{};
        EXPECT_EQ(CreateGray8(plane, c.w, c.h), 0) << c.name;
    }
}

TEST(PixelBuffers, FreeGray8KeepsShapeButNotPixels)
{
    Gray8 plane{};
    ASSERT_EQ(CreateGray8(plane, 7, 3), 1);
    FreeGray8(plane);
    EXPECT_EQ(plane.data, nullptr);
    EXPECT_EQ(plane.raw, nullptr);
    EXPECT_EQ(plane.width, 7);
    EXPECT_EQ(plane.height, 3);
    EXPECT_EQ(plane.byteSize, 21);
    // The shape still matches after the free, so create must also look at the pointer; comparing
    // sizes alone would report 1 without a block.
    ASSERT_EQ(CreateGray8(plane, 7, 3), 1);
    EXPECT_NE(plane.data, nullptr);
    FreeGray8(plane);
}

TEST(PixelBuffers, CopyOntoSameByteSizeKeepsTargetBlock)
{
    ImageBGRA16 source{}, target{};
    ASSERT_EQ(CreateImageBGRA16(source, 200, 100), 1);
    for (int64_t i = 0; i < source.pixelCount * 4; ++i) source.data[i] = static_cast<uint16_t>(i);
    // 100 x 200 and 200 x 100 both need 160000 bytes, so the copy can keep the block and change
    // just the shape.
    ASSERT_EQ(CreateImageBGRA16(target, 100, 200), 1);
    uint8_t* block = target.raw;
    ASSERT_EQ(CopyImageBGRA16(target, &source), 1);
    EXPECT_EQ(target.raw, block);
    EXPECT_EQ(target.width, 200);
    EXPECT_EQ(target.height, 100);
    EXPECT_EQ(std::memcmp(target.data, source.data, static_cast<size_t>(source.byteSize)), 0);
    ImageBGRA16 empty{};
    EXPECT_EQ(CopyImageBGRA16(target, &empty), 0);
    EXPECT_EQ(CopyImageBGRA16(target, nullptr), 0);
    FreeImageBuffer(source);
    FreeImageBuffer(target);
}

TEST(PixelBuffers, GetPixelOrZeroOutside)
{
    ScopedImage<ImageBGRA16> image;
    ASSERT_EQ(CreateImageBGRA16(*image, 4, 3), 1);
    image->Row(2)[3] = Pixel16{1, 2, 3, 4};
    EXPECT_EQ(GetPixelOrZero(*image, 3, 2).r, 3);
    // One point just past each edge: left, right, bottom, top. x = 4 and y = 3 equal the width and
    // height, which catches an off-by-one test.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}}) {
        const Pixel16 p = GetPixelOrZero(*image, x, y);
        EXPECT_EQ(p.b | p.g | p.r | p.a, 0) << x << "," << y;
    }
}

TEST(PixelBuffers, ExtractChannels)
{
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 2, 1), 1);
    image->Pixels()[0] = Pixel8{1, 2, 3, 4};
    image->Pixels()[1] = Pixel8{5, 6, 7, 8};
    Gray8 plane{};
    // Channels count from 0 in b, g, r, a order, so 2 picks red: 3 and 7.
    ASSERT_EQ(ExtractChannelGray8(plane, *image, 2), 1);
    EXPECT_EQ(plane.data[0], 3);
    EXPECT_EQ(plane.data[1], 7);
    FreeGray8(plane);
}

TEST(BGRImageDump, RoundTripAndBadFiles)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 3, 2), 1);
    for (int i = 0; i < 6; ++i)
        image->Pixels()[i] = Pixel8{uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), 9};
    ASSERT_EQ(WriteBGRImageDump(*image, dir.File("page.raw")), 1);

    ScopedImage<ImageBGRA8> back;
    ASSERT_EQ(ReadBGRImageDump(*back, dir.File("page.raw")), 1);
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    EXPECT_EQ(back->Pixels()[5].r, 15);
    // Alpha went in as 9 and comes back opaque: the dump does not preserve it.
    EXPECT_EQ(back->Pixels()[5].a, 255);

    // Width 70000 is out of range: nothing is loaded, the read still reports 1.
    WriteBytes(dir.File("wide.raw"), std::string("\x70\x11\x01\x00\x01\x00\x00\x00", 8));
    ScopedImage<ImageBGRA8> wide;
    // A result of 1 is therefore no proof of an image; callers must look at data as well.
    EXPECT_EQ(ReadBGRImageDump(*wide, dir.File("wide.raw")), 1);
    EXPECT_EQ(wide->data, nullptr);

    // A header that claims more rows than the file holds is refused.
    WriteBytes(dir.File("short.raw"), std::string("\xff\x00\x00\x00\xff\x00\x00\x00" "abc", 11));
    ScopedImage<ImageBGRA8> shortFile;
    // 255 x 255 pixels at three bytes each would need 195075 bytes, and 3 follow the 8-byte
    // header.
    EXPECT_EQ(ReadBGRImageDump(*shortFile, dir.File("short.raw")), 0);
    EXPECT_EQ(shortFile->data, nullptr);

    ScopedImage<ImageBGRA8> missing;
    EXPECT_EQ(ReadBGRImageDump(*missing, dir.File("none.raw")), 0);
}
