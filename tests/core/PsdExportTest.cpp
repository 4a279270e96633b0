// PSD export: the byte layout of small files, and the whole file read by an
// independent reader (Pillow) with its one layer and the merged image.
#include "core/PsdExport.h"

#include "core/ColorConvert.h"
#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Fills each pixel from its own coordinates, so a swapped row, column or channel changes the
// bytes. The multipliers spread the values over the 16-bit range, which gives the reduction to 8
// bits real low bits to work on. Returns void because ASSERT_EQ can only be used in a void
// function.
void MakeImage(ScopedImage<ImageBGRA16>& image, int32_t width, int32_t height)
{
    ASSERT_EQ(CreateImageBGRA16(*image, width, height), 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image->Row(y)[x] = Pixel16{static_cast<uint16_t>(x * 997 % 65536), static_cast<uint16_t>(y * 1499 % 65536),
                                       static_cast<uint16_t>((x + y) * 613 % 65536), 65535};
    image->Row(0)[0].a = 0;  // fully transparent
}

// Reads up to four bytes, most significant first: 00 04 gives (0 << 8) | 4 = 4. The cast to
// uint8_t keeps a byte above 0x7F from being sign-extended into the higher bits.
uint32_t BigEndian(const std::string& bytes, size_t at, int size)
{
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// Runs the command through the shell and returns what it prints. stderr is merged in, so a Python
// traceback ends up in the failure message of the caller. If the pipe can't be opened the result
// is empty, and the caller's searches then fail.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t got = 0;
    while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    if (pipe) ::pclose(pipe);
    return out;
}

}  // namespace

TEST(PsdExport, ByteLayoutOfSmallImages)
{
    TempDir dir;
    struct Case {
        int32_t width, height;
        // The section is 8 bytes longer than layerInfo: two 4-byte length fields surround the
        // layer data. layerInfo is 120 + 4 x channelLength, so 120 + 32 = 152 for the first case.
        uint32_t channelLength, layerInfo, section;
        size_t fileSize;
    };
    // File: 168 + 4b + 4n bytes.
    const Case cases[] = {{3, 2, 8, 152, 160, 168 + 32 + 24}, {3, 1, 6, 144, 152, 168 + 24 + 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 10 + c.height);
        ScopedImage<ImageBGRA16> image;
        MakeImage(image, c.width, c.height);
        const std::string path = dir.File("small.psd");
        ASSERT_EQ(CPSDLayerSave().Save(path, *image), 1);
        std::string bytes;
        ASSERT_EQ(platform::ReadWholeFile(path, bytes), 1);
        ASSERT_EQ(bytes.size(), c.fileSize);
        EXPECT_EQ(bytes.substr(0, 4), "8BPS");
        EXPECT_EQ(BigEndian(bytes, 12, 2), 4u);                         // channels
        EXPECT_EQ(BigEndian(bytes, 14, 4), static_cast<uint32_t>(c.height));
        EXPECT_EQ(BigEndian(bytes, 34, 4), c.section);
        EXPECT_EQ(BigEndian(bytes, 38, 4), c.layerInfo);
        EXPECT_EQ(BigEndian(bytes, 42, 2), 0xFFFFu);                    // layer count -1
        // Each channel entry takes 6 bytes, a 2-byte id and then the length, so the lengths sit at
        // 64, 70, 76 and 82.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(BigEndian(bytes, 62 + k * 6 + 2, 4), c.channelLength);
        // The layer name is stored with its length in front, five letters after a byte of 5.
        EXPECT_EQ(bytes.substr(150, 6), std::string("\x05Layer", 6));
        // Alpha is the first channel block: the transparent pixel is 0 there
        // and in the merged alpha plane (the last n bytes).
        const size_t alphaBlock = 162;
        // Compression word 0 means raw bytes, so the pixels follow directly: offset 164 is pixel
        // (0,0) and 165 its opaque neighbour.
        EXPECT_EQ(BigEndian(bytes, alphaBlock, 2), 0u);
        EXPECT_EQ(static_cast<uint8_t>(bytes[alphaBlock + 2]), 0);
        EXPECT_EQ(static_cast<uint8_t>(bytes[alphaBlock + 3]), 255);
        const size_t n = static_cast<size_t>(c.width * c.height);
        EXPECT_EQ(static_cast<uint8_t>(bytes[bytes.size() - n]), 0);
    }
}

TEST(PsdExport, IndependentReaderSeesLayerAndMergedImage)
{
    TempDir dir;
    ScopedImage<ImageBGRA16> image;
    MakeImage(image, 37, 21);
    const std::string path = dir.File("out.psd");
    ASSERT_EQ(CPSDLayerSave().Save(path, *image), 1);
    ScopedImage<ImageBGRA8> expected;
    // The reader's pixels are compared byte for byte, so the expected image has to come from the
    // same dithered reduction to 8 bits; plain rounding could differ by one.
    ASSERT_EQ(ConvertImageToBGRA8Dithered(*expected, *image), 1);
    std::string rgba;
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            const Pixel8 p = expected->Row(y)[x];
            // Written in R, G, B, A order to match what Pillow's tobytes() returns for an RGBA
            // image.
            for (uint8_t v : {p.r, p.g, p.b, p.a}) rgba.push_back(static_cast<char>(v));
        }
    WriteBytes(dir.File("expected.rgba"), rgba);
    // Pillow shows the merged image when it opens the file, and seek(1) switches to the first
    // layer. The order matters: the merged comparison has to run before the seek.
    const std::string script =
        "from PIL import Image\n"
        "im = Image.open('" + path + "')\n"
        "want = open('" + dir.File("expected.rgba") + "', 'rb').read()\n"
        "print(im.size, im.mode, len(im.layers), im.layers[0][0], im.layers[0][2])\n"
        "print('merged', im.convert('RGBA').tobytes() == want)\n"
        "im.seek(1)\n"
        "print('layer', im.convert('RGBA').tobytes() == want)\n";
    WriteBytes(dir.File("check.py"), script);
    const std::string out = Capture("/usr/bin/python3 " + dir.File("check.py"));
    EXPECT_NE(out.find("(37, 21) RGBA 1 Layer (0, 0, 37, 21)"), std::string::npos) << out;
    EXPECT_NE(out.find("merged True"), std::string::npos) << out;
    EXPECT_NE(out.find("layer True"), std::string::npos) << out;
}

TEST(PsdExport, FailuresWriteNothing)
{
    TempDir dir;
    ScopedImage<ImageBGRA16> empty, image;
    // An image that was never created has no pixels to save, and the refusal has to come before
    // the file is made.
    EXPECT_EQ(CPSDLayerSave().Save(dir.File("empty.psd"), *empty), 0);
    EXPECT_EQ(platform::FileExists(dir.File("empty.psd")), 0);
    MakeImage(image, 4, 4);
    // The parent folders don't exist, so a valid image still fails, this time on opening the file.
    EXPECT_EQ(CPSDLayerSave().Save(dir.File("no/such/folder.psd"), *image), 0);
}
