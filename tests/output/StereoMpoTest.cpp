#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/MpoWriter.h"
#include "output/StereoAlign.h"
#include "support/TempDir.h"

namespace {

using Image = ScopedImage<ImageBGRA8>;

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A textured scene: no two windows look alike.
Pixel8 Scene(int32_t x, int32_t y)
{
    const uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    const auto v = static_cast<uint8_t>((h >> 7) ^ (x * 3 + y * 5));
    return Pixel8{v, static_cast<uint8_t>(v / 2 + y), static_cast<uint8_t>(255 - v), 255};
}

// The left photo shows the scene; the right photo shows it moved by (dx, dy).
void MakePair(Image& left, Image& right, int32_t w, int32_t h, int32_t dx, int32_t dy)
{
    ASSERT_EQ(CreateImageBGRA8(*left, w, h), 1);
    ASSERT_EQ(CreateImageBGRA8(*right, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            left->Row(y)[x] = Scene(x, y);
            right->Row(y)[x] = Scene(x - dx, y - dy);
        }
    }
}

void Fill(Image& image, int32_t w, int32_t h, uint8_t v)
{
    ASSERT_EQ(CreateImageBGRA8(*image, w, h), 1);
    for (int64_t i = 0; i < image->pixelCount; ++i) image->Pixels()[i] = Pixel8{v, v, v, 255};
}

}  // namespace

TEST(StereoAlign, WindowRangeAndOverlapOfAFourThousandPixelPair)
{
    const int32_t d = StereoHalfSize(4000, 3000);
    EXPECT_EQ(d, 20);
    const StereoRect w = StereoSearchWindow(2000, 1500, d, 4000, 3000);
    EXPECT_EQ(w.left, 1980);
    EXPECT_EQ(w.top, 1480);
    EXPECT_EQ(w.right, 2020);
    EXPECT_EQ(w.bottom, 1520);
    EXPECT_EQ(StereoHalfSize(300, 200), 4);

    const StereoRect o = StereoOverlap(4000, 3000, 12, -3);
    EXPECT_EQ(o.left, 0);
    EXPECT_EQ(o.right, 3988);
    EXPECT_EQ(o.top, 3);
    EXPECT_EQ(o.bottom, 3000);
}

TEST(StereoAlign, SearchWindowIsClampedInsideThePicture)
{
    struct Case {
        int32_t x, y, w, h;
        StereoRect want;
    };
    const Case cases[] = {
        {4000, 75, 4000, 150, {3960, 55, 4000, 95}},  // at the right edge
        {5, 2, 4000, 150, {0, 0, 40, 40}},            // at the top-left corner
        {100, 15, 4000, 30, {80, 0, 120, 30}},        // picture lower than the window
        {1, 1, 2, 2, {0, 0, 2, 2}},                   // picture smaller than the window
    };
    for (const Case& c : cases) {
        const StereoRect r = StereoSearchWindow(c.x, c.y, 20, c.w, c.h);
        EXPECT_EQ(r.left, c.want.left) << c.x << "," << c.y;
        EXPECT_EQ(r.top, c.want.top) << c.x << "," << c.y;
        EXPECT_EQ(r.right, c.want.right) << c.x << "," << c.y;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.x << "," << c.y;
    }
    // A very wide pair aligns without reading outside either picture.
    Image left, right;
    MakePair(left, right, 4000, 60, -7, -2);
    int32_t dx = 0, dy = 0;
    const StereoRect r = StereoSearchWindow(3999, 59, StereoHalfSize(4000, 60), 4000, 60);
    EXPECT_EQ(StereoAutoAlign(*left, *right, r, 20, dx, dy), 1);
    EXPECT_EQ(dx, -7);
    EXPECT_EQ(dy, -2);
    // A window outside the picture is refused and the offset kept.
    dx = 5;
    EXPECT_EQ(StereoAutoAlign(*left, *right, StereoRect{3990, 0, 4010, 20}, 20, dx, dy), 0);
    EXPECT_EQ(dx, 5);
}

TEST(StereoAlign, ShiftedPairAlignsExactly)
{
    Image left, right;
    MakePair(left, right, 800, 600, 12, -3);
    const int32_t d = StereoHalfSize(800, 600);
    int32_t dx = 0, dy = 0;
    ASSERT_EQ(StereoAutoAlign(*left, *right, StereoSearchWindow(400, 300, d, 800, 600), d, dx, dy), 1);
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, -3);
    // Again around a point near a corner.
    dx = dy = 0;
    ASSERT_EQ(StereoAutoAlign(*left, *right, StereoSearchWindow(60, 580, d, 800, 600), d, dx, dy), 1);
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, -3);
}

TEST(StereoAlign, EqualSumsKeepTheFirstCandidateInScanOrder)
{
    // Flat pictures match everywhere: the first candidate (top-left of the
    // search range) wins, whatever the split among the help threads.
    Image left, right;
    Fill(left, 800, 600, 90);
    Fill(right, 800, 600, 90);
    int32_t dx = 0, dy = 0;
    ASSERT_EQ(StereoAutoAlign(*left, *right, StereoRect{396, 296, 404, 304}, 4, dx, dy), 1);
    EXPECT_EQ(dx, -50);
    EXPECT_EQ(dy, -50);
    // Unequal sizes are refused.
    Image small;
    Fill(small, 400, 300, 90);
    EXPECT_EQ(StereoAutoAlign(*left, *small, StereoRect{196, 146, 204, 154}, 4, dx, dy), 0);
}

TEST(MpoWriter, TemplateSplitsIntoTheTwoSegments)
{
    const std::vector<uint8_t> shipped = BuildMpoTemplate();
    // The file the program ships is the one the code describes.
    const std::string file = ReadBytes(BREVANT_SOURCE_DIR "/resources/basic/mpoApp2.dat");
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), shipped);

    std::vector<uint8_t> head, tail;
    ASSERT_EQ(SplitMpoTemplate(shipped, head, tail), 1);
    EXPECT_EQ(head.size(), 90u);
    EXPECT_EQ(tail.size(), 46u);
    EXPECT_EQ(tail[0], 0xFF);

    struct Case {
        size_t size, secondFf;
        int ok;
        size_t head;
    };
    const Case cases[] = {
        {200, 120, 1, 120},  // 120-byte head, 80-byte tail
        {600, 100, 1, 100},  // only 512 bytes are read
        {200, 50, 0, 0},     // head too short to patch
        {200, 0, 0, 0},      // no second 0xFF
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> t(c.size, 0x11);
        t[0] = 0xFF;
        if (c.secondFf) t[c.secondFf] = 0xFF;
        head.clear();
        tail.clear();
        EXPECT_EQ(SplitMpoTemplate(t, head, tail), c.ok) << c.secondFf;
        if (c.ok) {
            EXPECT_EQ(head.size(), c.head);
            EXPECT_EQ(head.size() + tail.size(), std::min<size_t>(c.size, 512));
        }
    }
}

TEST(MpoWriter, FileOpensAsTwoFramesAndTheSecondPictureExtracts)
{
    TempDir dir;
    Image left, right;
    MakePair(left, right, 320, 240, 12, -3);
    const std::string path = dir.File("pair.mpo");
    const std::string templ = BREVANT_SOURCE_DIR "/resources/basic/mpoApp2.dat";
    ASSERT_EQ(SaveMpoFile(path, *left, *right, 12, -3, templ), 1);
    const std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 200u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xD8);
    EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[3]), 0xE1);

    // Pillow: an MPO of two frames, each the 308 x 237 overlap.
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                    "'); print(im.format, im.n_frames, im.size); im.seek(1); im.load(); print(im.size)\""),
              "MPO 2 (308, 237)\n(308, 237)\n");

    // exiftool reads the MP index; the second picture it extracts is the
    // file's tail from the offset it names.
    const std::string tags = Shell("exiftool -s -s -s -NumberOfImages -MPImageStart -MPImageLength '" + path + "'");
    EXPECT_NE(tags.find("2\n"), std::string::npos) << tags;
    const std::string second = dir.File("second.jpg");
    ASSERT_EQ(std::system(("exiftool -q -b -MPImage2 '" + path + "' > '" + second + "'").c_str()), 0);
    const std::string extracted = ReadBytes(second);
    ASSERT_FALSE(extracted.empty());
    ASSERT_LT(extracted.size(), bytes.size());
    EXPECT_EQ(extracted, bytes.substr(bytes.size() - extracted.size()));
    EXPECT_EQ(static_cast<uint8_t>(extracted[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(extracted[1]), 0xD8);
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + second +
                    "'); im.load(); print(im.size)\""),
              "(308, 237)\n");
}

TEST(MpoWriter, FailedSaveLeavesTheTargetAsItWas)
{
    TempDir dir;
    Image left, right, other;
    MakePair(left, right, 64, 48, 2, 1);
    Fill(other, 32, 32, 5);
    const std::string templ = BREVANT_SOURCE_DIR "/resources/basic/mpoApp2.dat";
    const std::string existing = dir.File("old.mpo");
    WriteBytes(existing, "old contents");
    // Missing template, a short-headed template, unequal sizes, no overlap.
    const std::string shortTemplate = dir.File("short.dat");
    WriteBytes(shortTemplate, std::string("\xFF\x01\x02\xFF\x03", 5));
    EXPECT_EQ(SaveMpoFile(existing, *left, *right, 0, 0, dir.File("missing.dat")), 0);
    EXPECT_EQ(SaveMpoFile(existing, *left, *right, 0, 0, shortTemplate), 0);
    EXPECT_EQ(SaveMpoFile(existing, *left, *other, 0, 0, templ), 0);
    EXPECT_EQ(SaveMpoFile(existing, *left, *right, 64, 0, templ), 0);
    EXPECT_EQ(ReadBytes(existing), "old contents");
    // A folder that does not exist: nothing is created.
    const std::string nowhere = dir.File("no/such/pair.mpo");
    EXPECT_EQ(SaveMpoFile(nowhere, *left, *right, 0, 0, templ), 0);
    EXPECT_FALSE(PathExists(nowhere));
}
