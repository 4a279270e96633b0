// The host hand-off transfer file: the sRGB transfer functions on 16-bit
// values, the header checks of the reader, and a result written beside the
// file and renamed over it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/PluginTransfer.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace {

std::string Transfer(int32_t w, int32_t h, int32_t channels, uint16_t value)
{
    std::string bytes(9, '\0');
    std::memcpy(bytes.data(), &w, 4);
    std::memcpy(bytes.data() + 4, &h, 4);
    bytes[8] = static_cast<char>(channels);
    if (w > 0 && h > 0) {
        for (int64_t i = 0; i < int64_t{w} * h * channels; ++i) {
            bytes.push_back(static_cast<char>(value & 0xFF));
            bytes.push_back(static_cast<char>(value >> 8));
        }
    }
    return bytes;
}

}  // namespace

TEST(PluginTransfer, SrgbCurvesKeepTheEndsAndTheKnownMiddle)
{
    EXPECT_EQ(DecodeSrgb16(0), 0);
    EXPECT_EQ(DecodeSrgb16(65535), 65535);
    EXPECT_EQ(EncodeSrgb16(0), 0);
    EXPECT_EQ(EncodeSrgb16(65535), 65535);
    // sRGB 0.5 is 0.2140 linear (IEC 61966-2-1).
    EXPECT_NEAR(DecodeSrgb16(32768), 14028, 2);
    EXPECT_NEAR(EncodeSrgb16(14028), 32768, 2);
    // White and black come back from the working space as they went.
    const Pixel16 white = FromHostPixel(65535, 65535, 65535, 65535);
    EXPECT_EQ(white.r, 65535);
    EXPECT_EQ(white.b, 65535);
    const Pixel16 back = ToHostPixel(white);
    EXPECT_EQ(back.r, 65535);
    EXPECT_EQ(back.g, 65535);
    EXPECT_EQ(back.b, 65535);
    const Pixel16 black = ToHostPixel(FromHostPixel(0, 0, 0, 7));
    EXPECT_EQ(black.r + black.g + black.b, 0);
    EXPECT_EQ(black.a, 7);
}

TEST(PluginTransfer, ReaderTakesOnlyTheExactLayout)
{
    struct Case {
        std::string bytes;
        int32_t ok;
    };
    std::string longer = Transfer(4, 3, 4, 1);
    longer.push_back('\0');
    std::string shorter = Transfer(4, 3, 3, 1);
    shorter.pop_back();
    const Case cases[] = {
        {Transfer(4, 3, 3, 1000), 1},
        {Transfer(4, 3, 4, 1000), 1},
        {Transfer(16384, 1, 4, 0), 1},   // a row fills the reader's buffer
        {Transfer(16385, 1, 4, 0), 0},   // one pixel more does not fit
        {Transfer(21846, 1, 3, 0), 0},
        {Transfer(4, 3, 2, 0), 0},
        {Transfer(4, 3, 5, 0), 0},
        {Transfer(0, 3, 3, 0), 0},
        {Transfer(-4, 3, 3, 0), 0},
        {longer, 0},
        {shorter, 0},
        {std::string(8, '\0'), 0},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> image;
        int32_t channels = 0;
        EXPECT_EQ(DecodePluginTransfer(c.bytes, *image, channels), c.ok) << c.bytes.size();
    }
    // Alpha: the fourth sample, or opaque with three channels.
    ScopedImage<ImageBGRA16> image;
    int32_t channels = 0;
    ASSERT_EQ(DecodePluginTransfer(Transfer(2, 2, 4, 40000), *image, channels), 1);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(image->Row(1)[1].a, 40000);
    ASSERT_EQ(DecodePluginTransfer(Transfer(2, 2, 3, 40000), *image, channels), 1);
    EXPECT_EQ(image->Row(1)[1].a, 65535);
}

TEST(PluginTransfer, FileIsDeletedOnlyOnceReadAndTheResultReplacesIt)
{
    TempDir dir;
    const std::string path = dir.File("transfer.raw");
    const std::string bad = Transfer(4, 3, 6, 0);
    ASSERT_EQ(platform::WriteFileAtomic(path, bad.data(), bad.size()), 1);
    ScopedImage<ImageBGRA16> image;
    int32_t channels = 0;
    EXPECT_EQ(ReadPluginTransferFile(path, *image, channels), 0);
    EXPECT_EQ(platform::FileExists(path), 1);  // a file it does not take stays

    const std::string good = Transfer(5, 2, 3, 30000);
    ASSERT_EQ(platform::WriteFileAtomic(path, good.data(), good.size()), 1);
    ASSERT_EQ(ReadPluginTransferFile(path, *image, channels), 1);
    EXPECT_EQ(platform::FileExists(path), 0);

    ASSERT_EQ(WritePluginTransferFile(path, *image), 1);
    std::string written;
    ASSERT_EQ(platform::ReadWholeFile(path, written), 1);
    ASSERT_EQ(written.size(), 9u + 5 * 2 * 8);
    EXPECT_EQ(written[8], 4);  // always four channels back
    ScopedImage<ImageBGRA16> again;
    ASSERT_EQ(DecodePluginTransfer(written, *again, channels), 1);
    uint16_t first = 0;
    std::memcpy(&first, written.data() + 9, 2);
    EXPECT_NEAR(first, 30000, 2);  // the host's value comes back
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u);  // no partial file left beside it
}
