/*
 * Runs the JPEG optimiser on generated pictures and judges its files with outside programs: djpeg,
 * jpegtran, identify and Python with Pillow must be installed. A typical test fills a parameter
 * block with source, work image, path and quality, changes the fields under test, runs the
 * optimiser and compares the work image, the file and the optimiser's own figures. The block
 * refers to the images by address, so they must outlive the run. The last test repeats this on the
 * algorithm thread, with a cancel and with help threads.
 */
#include "output/JpegOptimize.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/AlgorithmTestSupport.h"
#include "core/ColorConvert.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

namespace {

using Image = ScopedImage<ImageBGRA8>;

// Returns what the command wrote to standard output; callers that need the error stream add 2>&1
// themselves. The exit status is dropped and a pipe that can't be opened gives an empty string, so
// a missing tool shows up as a failed comparison.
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

// A photo-like picture: smooth colour gradients, a soft sine texture, a few
// hard edges and seeded noise of the given amplitude.
void MakePhoto(ImageBGRA8& image, int32_t w, int32_t h, int noise, uint32_t seed = 7)
{
    // A fatal assertion returns from this helper only, not from the calling test, and GoogleTest
    // allows it only in functions returning void. That is why the picture is an out-parameter.
    ASSERT_TRUE(CreateImageBGRA8(image, w, h));
    // The standard fixes the mt19937 sequence, so a seed gives the same noise with any standard
    // library.
    std::mt19937 random(seed);
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = image.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const double texture = 20 * std::sin(x * 0.21) * std::cos(y * 0.17);
            // Blocks of 40 x 30 pixels are raised by 40 where the sum of their column and row
            // numbers divides by 3, which makes diagonal bands with hard borders.
            const int edge = ((x / 40 + y / 30) % 3 == 0) ? 40 : 0;
            auto value = [&](double base) {
                // Gives whole numbers from -noise to +noise: for 12, random() % 25 - 12 runs from
                // -12 to 12. With zero noise nothing is drawn from the generator.
                const int n = noise ? static_cast<int>(random() % (2 * noise + 1)) - noise : 0;
                return static_cast<uint8_t>(std::clamp(static_cast<int>(base + texture) + edge + n, 0, 255));
            };
            // Braced initialisers are evaluated left to right, so blue, green and red draw their
            // noise in a fixed order and the picture is repeatable.
            row[x] = {value(60 + 120.0 * x / w), value(90 + 80.0 * y / h), value(200 - 100.0 * (x + y) / (w + h)), 255};
        }
    }
}

void Fill(ImageBGRA8& image, int32_t w, int32_t h, Pixel8 colour)
{
    ASSERT_TRUE(CreateImageBGRA8(image, w, h));
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = colour;
}

// Builds a block with the fields most tests share. An empty path means encode without writing.
// Source and work are kept as addresses, while the path is copied into the block.
JpegOptimizeParams Block(const ImageBGRA8& source, ImageBGRA8& work, const std::string& path, int quality = 90)
{
    JpegOptimizeParams p;
    p.quality = quality;
    p.source = &source;
    p.work = &work;
    p.outputFlags = path.empty() ? kJpegOutputComputeOnly : kJpegOutputWrite;
    const std::u16string wide = platform::ToUtf16(path);
    std::copy(wide.begin(), wide.end(), p.outputPath);
    return p;
}

// The optimiser keeps the block's address, so the block must stay alive and unchanged until Run
// returns.
int RunOptimizer(CJpegOptimize& optimizer, const JpegOptimizeParams& p)
{
    optimizer.m_params = &p;
    return optimizer.Run();
}

// The luminance table (natural order) of a file as djpeg reports it.
std::vector<int> LumaTableOf(const std::string& path)
{
    // The second -verbose makes djpeg print the table contents. It reports on the error stream,
    // hence the redirect, while the decoded picture is thrown away.
    std::istringstream in(Shell("djpeg -verbose -verbose -outfile /dev/null '" + path + "' 2>&1"));
    std::string line;
    std::vector<int> values;
    while (std::getline(in, line)) {
        if (line.find("Define Quantization Table 0") == std::string::npos) continue;
        // The rows of numbers follow the heading line. Reading stops at 64 values, or earlier if
        // the output ends, and a short list then fails the comparison in the caller.
        while (values.size() < 64 && std::getline(in, line)) {
            std::istringstream row(line);
            int v;
            while (row >> v) values.push_back(v);
        }
        break;
    }
    return values;
}

// What the encoder makes of a table in natural order at a quality.
std::vector<int> Scaled(const int32_t* table, int quality)
{
    // The libjpeg quality rule: 90 gives 200 - 180 = 20 percent, so an entry of 16 becomes (16 *
    // 20 + 50) / 100 = 3. Quality 0 would divide by zero, so callers pass 100 in its place.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> out;
    for (int n = 0; n < 64; ++n) out.push_back(std::clamp((table[n] * scale + 50) / 100, 1, 255));
    return out;
}

// This form of file_size throws when the file is missing, so an output that was not written fails
// the test.
int64_t FileSize(const std::string& path) { return static_cast<int64_t>(std::filesystem::file_size(path)); }

TEST(JpegOptimize, ResizeModesGiveTheirSizes)
{
    struct Row {
        const char* name;
        uint8_t mode;
        int32_t limit, w, h, ew, eh;
    };
    // The columns are limit, source size and expected size. A width limit of 100 on 300 x 200
    // gives 200 * 100 / 300 = 66.7, cut to 66. A limit of 5000 pixels on 20000 scales each side by
    // the square root of 1/4, giving 100 x 50.
    const Row rows[] = {
        {"width", kJpegResizeWidth, 50, 200, 100, 50, 25},
        {"width, height truncated", kJpegResizeWidth, 100, 300, 200, 100, 66},
        {"width not exceeded", kJpegResizeWidth, 200, 200, 100, 200, 100},
        {"height", kJpegResizeHeight, 40, 200, 100, 80, 40},
        {"long side landscape", kJpegResizeLongSide, 50, 200, 100, 50, 25},
        {"long side portrait", kJpegResizeLongSide, 50, 100, 200, 25, 50},
        {"pixels scale by a real ratio", kJpegResizePixels, 5000, 200, 100, 100, 50},
        {"pixels never below 10", kJpegResizePixels, 1, 200, 100, 10, 10},
        {"pixels not exceeded", kJpegResizePixels, 20000, 200, 100, 200, 100},
        {"none", kJpegResizeNone, 10, 200, 100, 200, 100},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Image source, work;
        MakePhoto(*source, row.w, row.h, 4);
        const std::string path = dir.File("r.jpg");
        JpegOptimizeParams p = Block(*source, *work, path);
        p.resizeMode = row.mode;
        p.resizeLimit = row.limit;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunOptimizer(optimizer, p), 1);
        EXPECT_EQ(work->width, row.ew);
        EXPECT_EQ(work->height, row.eh);
        // Reads the size from the file itself, so the encoded picture and the work image must
        // agree. The format string has no line break, so none is expected.
        EXPECT_EQ(Shell("identify -format '%w %h' '" + path + "'"),
                  std::to_string(row.ew) + " " + std::to_string(row.eh));
    }
}

TEST(JpegOptimize, FileCarriesTheTableSamplingAndDensityAsked)
{
    Image photo, flat, detailed;
    MakePhoto(*photo, 320, 240, 0);
    Fill(*flat, 64, 64, {90, 120, 150, 255});
    // Alternate red and blue columns: chroma changes every pixel.
    ASSERT_TRUE(CreateImageBGRA8(*detailed, 64, 64));
    // The width of 64 is even, so odd and even positions in the pixel run fall into fixed columns
    // and the stripes are vertical.
    for (int64_t i = 0; i < detailed->pixelCount; ++i) {
        detailed->Pixels()[i] = (i % 2) ? Pixel8{255, 0, 0, 255} : Pixel8{0, 0, 255, 255};
    }
    struct Row {
        const char* name;
        const ImageBGRA8* source;
        int quality;
        uint8_t chroma;
        uint8_t adaptive;
        const char* sampling;
    };
    // The sampling text is djpeg's wording for the luma component: 2hx2v means two luma samples
    // for each chroma sample in both directions, 1hx1v means chroma at full resolution.
    const Row rows[] = {
        {"subsampled", photo.get(), 90, kJpegChromaSubsampled, 0, "2hx2v"},
        {"full chroma", photo.get(), 75, kJpegChromaFull, 0, "1hx1v"},
        {"full chroma at quality 0 (100)", photo.get(), 0, kJpegChromaFull, 0, "1hx1v"},
        {"by detail, flat", flat.get(), 90, kJpegChromaByDetail, 0, "2hx2v"},
        {"by detail, detailed", detailed.get(), 90, kJpegChromaByDetail, 0, "1hx1v"},
        {"adaptive", photo.get(), 85, kJpegChromaSubsampled, 1, "2hx2v"},
        {"adaptive, low quality", photo.get(), 30, kJpegChromaSubsampled, 1, "2hx2v"},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Image work;
        const std::string path = dir.File("t.jpg");
        JpegOptimizeParams p = Block(*row.source, *work, path, row.quality);
        p.chromaMode = row.chroma;
        p.adaptiveTable = row.adaptive;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunOptimizer(optimizer, p), 1);
        EXPECT_EQ(FileSize(path), optimizer.m_lastSize);
        // A quality of 0 is encoded as 100, so the expected table has to be scaled for 100.
        const int q = row.quality == 0 ? 100 : row.quality;
        // Asking for an adaptive table does not guarantee one: the optimiser may keep the standard
        // table. Its flag says which base table the file's table must be scaled from.
        if (optimizer.m_standardTable) {
            EXPECT_EQ(LumaTableOf(path), Scaled(kJpegBaseLumaTable, q));
        } else {
            int32_t adapted[64];
            for (int n = 0; n < 64; ++n) adapted[n] = static_cast<int32_t>(optimizer.m_adaptedTable.values[n]);
            EXPECT_EQ(LumaTableOf(path), Scaled(adapted, q));
        }
        const std::string verbose = Shell("djpeg -verbose -verbose -outfile /dev/null '" + path + "' 2>&1");
        // The trailing 1 is the JFIF density unit, dots per inch.
        EXPECT_NE(verbose.find("density 72x72  1"), std::string::npos) << verbose;
        EXPECT_NE(verbose.find(std::string("Component 1: ") + row.sampling), std::string::npos) << verbose;
        // Optimised Huffman tables: nothing left for jpegtran to gain.
        EXPECT_EQ(Shell("jpegtran -optimize '" + path + "' | wc -c"), std::to_string(FileSize(path)) + "\n");
    }
}

TEST(JpegOptimize, AdaptedTableFollowsTheCoefficientAverages)
{
    // A smooth photo has little high-frequency energy: its adapted table is
    // coarse there, smaller than the standard encoding, and kept.
    Image photo, work;
    MakePhoto(*photo, 320, 240, 0);
    JpegOptimizeParams p = Block(*photo, *work, "");
    p.adaptiveTable = 1;
    CJpegOptimize optimizer;
    ASSERT_EQ(RunOptimizer(optimizer, p), 1);
    EXPECT_EQ(optimizer.m_standardTable, 0);
    // The DC entry keeps the value 16, while the highest frequency reaches 255, the largest an
    // 8-bit table can hold.
    EXPECT_EQ(optimizer.m_adaptedTable.values[0], 16u);
    EXPECT_EQ(optimizer.m_adaptedTable.values[63], 255u);

    // Without AC energy (a flat picture, or one with no whole 8x8 block) the
    // table is 1 outside DC and the standard encoding wins.
    for (int32_t side : {64, 7}) {
        SCOPED_TRACE(side);
        Image flat, out;
        Fill(*flat, side, side, {40, 80, 120, 255});
        JpegOptimizeParams f = Block(*flat, *out, "");
        f.adaptiveTable = 1;
        CJpegOptimize flatOptimizer;
        ASSERT_EQ(RunOptimizer(flatOptimizer, f), 1);
        EXPECT_EQ(flatOptimizer.m_adaptedTable.values[0], 16u);
        for (int n = 1; n < 64; ++n) EXPECT_EQ(flatOptimizer.m_adaptedTable.values[n], 1u) << n;
        EXPECT_EQ(flatOptimizer.m_standardTable, 1);
    }
}

TEST(JpegOptimize, SizeTargetsAreMet)
{
    struct Row {
        const char* name;
        int32_t w, h;
        int noise;
        uint8_t mode;
        int32_t targetKB;
        uint8_t chroma;
        uint8_t adaptive;
    };
    // Both target modes run on smooth, noisy and portrait pictures, with full and subsampled
    // chroma and with the adaptive table on and off, because each of these changes how the size
    // responds.
    const Row rows[] = {
        {"quality, smooth", 480, 360, 0, kJpegTargetQuality, 12, kJpegChromaSubsampled, 0},
        {"quality, noisy", 480, 360, 12, kJpegTargetQuality, 40, kJpegChromaSubsampled, 0},
        {"quality, full chroma, adaptive", 400, 300, 6, kJpegTargetQuality, 20, kJpegChromaFull, 1},
        {"quality, portrait", 240, 420, 8, kJpegTargetQuality, 15, kJpegChromaSubsampled, 1},
        {"rescale, smooth", 480, 360, 0, kJpegTargetRescale, 8, kJpegChromaSubsampled, 0},
        {"rescale, noisy", 480, 360, 12, kJpegTargetRescale, 10, kJpegChromaSubsampled, 1},
        {"rescale, portrait", 240, 420, 8, kJpegTargetRescale, 5, kJpegChromaFull, 0},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Image source, work;
        MakePhoto(*source, row.w, row.h, row.noise);
        const std::string path = dir.File("s.jpg");
        JpegOptimizeParams p = Block(*source, *work, path, 92);
        p.targetMode = row.mode;
        p.targetKB = row.targetKB;
        p.chromaMode = row.chroma;
        p.adaptiveTable = row.adaptive;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunOptimizer(optimizer, p), 1);
        const int64_t size = FileSize(path);
        EXPECT_EQ(size, optimizer.m_lastSize);
        if (row.mode == kJpegTargetQuality) {
            // The limit is inclusive and a KB is 1024 bytes: a target of 12 allows 12288.
            EXPECT_LE(size, row.targetKB * 1024);
            // Quality 1 is also where the search ends when nothing fits, so a value above 1 shows
            // that the target was really reached.
            ASSERT_GT(optimizer.m_foundQuality, 1);
            EXPECT_EQ(work->width, row.w);
            // The search keeps the highest quality that fits (checked where
            // the encoded picture is the source itself: no analysis ran).
            if (!row.adaptive) {
                // The encoder takes the chroma choice inside its quality argument: 100 is added
                // for full chroma, so a found quality of 80 is tried here as 181.
                const int chroma = row.chroma == kJpegChromaFull ? 100 : 0;
                unsigned char* block = nullptr;
                size_t above = 0;
                ASSERT_EQ(EncodeJpegToMemory(&block, *source, nullptr, &above, optimizer.m_foundQuality + 1 + chroma), 1);
                // The encoder hands over a malloc block that the caller must free.
                std::free(block);
                EXPECT_GT(static_cast<int64_t>(above), row.targetKB * 1024);
            }
        } else {
            // Rescaling aims a tenth below the target: for 8 KB the file must be smaller than 8192
            // * 0.9 = 7372.8 bytes.
            EXPECT_LT(size, static_cast<int64_t>(row.targetKB * 1024 * 0.9));
            EXPECT_LT(work->width, row.w);
            // Holds for the row that asks for an adaptive table too: a rescaled result uses the
            // standard one. The quality stays at the 92 asked for, since only the dimensions give
            // way.
            EXPECT_EQ(optimizer.m_standardTable, 1);
            EXPECT_EQ(LumaTableOf(path), Scaled(kJpegBaseLumaTable, 92));
        }
        // Pillow reads the picture at the size we report.
        EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                      "'); im.load(); print(im.size[0], im.size[1])\""),
                  std::to_string(work->width) + " " + std::to_string(work->height) + "\n");
    }
}

TEST(JpegOptimize, UnreachableTargetsEndAtTheirLimits)
{
    TempDir dir;
    Image source;
    // Strong noise compresses badly, which puts the small targets below out of reach.
    MakePhoto(*source, 640, 480, 60);
    {
        // Even quality 1 is too large: the file is written at quality 1.
        Image work;
        const std::string path = dir.File("q1.jpg");
        JpegOptimizeParams p = Block(*source, *work, path, 90);
        p.targetMode = kJpegTargetQuality;
        p.targetKB = 1;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunOptimizer(optimizer, p), 1);
        EXPECT_EQ(optimizer.m_foundQuality, 1);
        // At quality 1 the scale is 5000 percent, so even an entry of 10 becomes 500 and is
        // clamped to 255; the whole table is flat.
        EXPECT_EQ(LumaTableOf(path), std::vector<int>(64, 255));
        EXPECT_EQ(FileSize(path), optimizer.m_lastSize);
        // Bounds the cost of the search: halving the range from 1 to 90 takes about seven steps,
        // while stepping down one quality at a time would take about ninety.
        EXPECT_LT(optimizer.m_encodeCount, 12);
    }
    {
        // A target of 0 KB shrinks until one pixel is left, then stops.
        Image work;
        const std::string path = dir.File("px.jpg");
        JpegOptimizeParams p = Block(*source, *work, path, 90);
        p.targetMode = kJpegTargetRescale;
        p.targetKB = 0;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunOptimizer(optimizer, p), 1);
        EXPECT_EQ(work->width, 1);
        EXPECT_EQ(work->height, 1);
        EXPECT_EQ(Shell("identify -format '%w %h' '" + path + "'"), "1 1");
    }
}

TEST(JpegOptimize, OutputFlagsDecideEncodingAndWriting)
{
    struct Row {
        uint8_t flags;
        bool encoded;
        bool written;
    };
    // Flag 2 encodes and writes, and 4 encodes without writing. With both set, 4 wins and no file
    // appears. With neither, the encoder is not run.
    const Row rows[] = {{0, false, false}, {2, true, true}, {4, true, false}, {6, true, false}};
    TempDir dir;
    Image source;
    MakePhoto(*source, 64, 48, 4);
    for (const Row& row : rows) {
        SCOPED_TRACE(int{row.flags});
        Image work;
        // Each row has its own file name, so a file written by one row can't satisfy the existence
        // check of another.
        const std::string path = dir.File("f" + std::to_string(row.flags) + ".jpg");
        JpegOptimizeParams p = Block(*source, *work, path);
        p.outputFlags = row.flags;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunOptimizer(optimizer, p), 1);
        EXPECT_EQ(optimizer.m_lastSize > 0, row.encoded);
        EXPECT_EQ(std::filesystem::exists(path), row.written);
        // The work image is filled whatever the flags say, even when nothing is encoded.
        EXPECT_EQ(work->width, 64);
    }
}

TEST(JpegOptimize, BadBlocksFailWithoutTouchingTheTarget)
{
    TempDir dir;
    Image source, work, empty;
    MakePhoto(*source, 32, 32, 0);
    const std::string path = dir.File("keep.jpg");
    // Three known bytes stand in the target file; finding the size still 3 after the failures
    // shows that none of them replaced it.
    platform::WriteFileAtomic(path, "old", 3);

    // One optimiser serves the whole series, so a failed run must not spoil the next. Each block
    // breaks a single rule: quality above 100, negative smoothing, then a source without pixels.
    CJpegOptimize optimizer;
    EXPECT_EQ(optimizer.Run(), 0);  // no block
    JpegOptimizeParams p = Block(*source, *work, path);
    p.quality = 150;
    EXPECT_EQ(RunOptimizer(optimizer, p), 0);
    p = Block(*source, *work, path);
    p.smoothing = -5;
    EXPECT_EQ(RunOptimizer(optimizer, p), 0);
    p = Block(*empty, *work, path);
    EXPECT_EQ(RunOptimizer(optimizer, p), 0);
    EXPECT_EQ(FileSize(path), 3);

    // This block is valid but its folder does not exist, so the run has to report the failed
    // write.
    p = Block(*source, *work, dir.File("missing/out.jpg"));
    EXPECT_EQ(RunOptimizer(optimizer, p), 0);
}

TEST(JpegOptimize, SmoothingBlendsInteriorPixelsOnly)
{
    // One bright pixel inside and one on the border of a black picture.
    Image source, work;
    Fill(*source, 9, 9, {0, 0, 0, 255});
    source->Row(4)[4] = {255, 255, 255, 255};
    // This pixel lies four rows from the centre, and the expected centre values include nothing
    // from it. Its own value must come through unchanged at any strength.
    source->Row(0)[4] = {200, 200, 200, 255};
    struct Row {
        int32_t percent;
        uint8_t centre;
        uint8_t beside;
    };
    // Blurred centre 255 x 8 / 68 = 30; its neighbour 255 x 4 / 68 = 15.
    const Row rows[] = {{0, 255, 0}, {100, 30, 15}, {50, (50 * 255 + 50 * 30) / 100, (50 * 15) / 100}};
    // The percentage mixes blurred and original values: at 50 the centre is (12750 + 1500) / 100 =
    // 142 and its neighbour 750 / 100 = 7, both cut to whole numbers.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.percent);
        JpegOptimizeParams p = Block(*source, *work, "");
        p.outputFlags = 0;
        p.smoothing = row.percent;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunOptimizer(optimizer, p), 1);
        EXPECT_EQ(work->Row(4)[4].g, row.centre);
        // The picture is grey, so the three positions can each be read through a different
        // channel, which covers blue, green and red with one expected value per position.
        EXPECT_EQ(work->Row(4)[5].r, row.beside);
        EXPECT_EQ(work->Row(0)[4].b, 200);
        EXPECT_EQ(work->Row(4)[4].a, 255);
    }
}

TEST(JpegOptimize, DetailedImageNeedsFineChroma)
{
    struct Row {
        const char* name;
        int32_t side;
        Pixel8 even, odd;
        int expected;
    };
    // Only colour changes count as detail, so black and white stripes give 0. A picture too small
    // to measure gives 1, which leads the by-detail mode to full chroma.
    const Row rows[] = {
        {"flat", 64, {90, 90, 90, 255}, {90, 90, 90, 255}, 0},
        {"grey stripes: luma only", 64, {0, 0, 0, 255}, {255, 255, 255, 255}, 0},
        {"red and blue stripes", 64, {255, 0, 0, 255}, {0, 0, 255, 255}, 1},
        {"too small to judge", 3, {90, 90, 90, 255}, {90, 90, 90, 255}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Image image;
        ASSERT_TRUE(CreateImageBGRA8(*image, row.side, row.side));
        for (int64_t i = 0; i < image->pixelCount; ++i) image->Pixels()[i] = (i % 2) ? row.odd : row.even;
        EXPECT_EQ(CJpegOptimize::IsDetailedImage(*image), row.expected);
    }
}

TEST(JpegOptimize, DampingWorksOnBrightBlocksOnly)
{
    // Damping compared with the same run without it (both convert to Y/Cb/Cr
    // and back through the adaptive analysis).
    auto textured = [](ImageBGRA8& image, int mean) {
        ASSERT_TRUE(CreateImageBGRA8(image, 64, 64));
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                // A checkerboard 10 above and below the mean: 240 gives 230 and 250, so no value
                // is cut off at 255 and neighbours differ by 20.
                const uint8_t v = static_cast<uint8_t>(mean + (((x + y) % 2) ? 10 : -10));
                image.Row(y)[x] = {v, v, v, 255};
            }
        }
    };
    for (int mean : {128, 240}) {
        SCOPED_TRACE(mean);
        Image source, plain, damped;
        textured(*source, mean);
        JpegOptimizeParams p = Block(*source, *plain, "");
        p.outputFlags = 0;
        p.adaptiveTable = 1;
        CJpegOptimize a;
        ASSERT_EQ(RunOptimizer(a, p), 1);
        // Only the output image and the damping flag change between the two runs, so a difference
        // in the results comes from damping.
        p.work = damped.get();
        p.damping = 1;
        CJpegOptimize b;
        ASSERT_EQ(RunOptimizer(b, p), 1);
        int64_t plainSwing = 0, dampedSwing = 0;
        // Adds up the 63 steps between neighbours along row 8, the top row of the second line of 8
        // x 8 blocks. Damping should flatten these steps.
        for (int32_t x = 1; x < 64; ++x) {
            plainSwing += std::abs(plain->Row(8)[x].g - plain->Row(8)[x - 1].g);
            dampedSwing += std::abs(damped->Row(8)[x].g - damped->Row(8)[x - 1].g);
        }
        if (mean == 128) {
            // Blocks of medium brightness must come out exactly the same, not just close.
            EXPECT_EQ(dampedSwing, plainSwing);
        } else {
            EXPECT_LT(dampedSwing, plainSwing / 2);
        }
    }
}

// Raises the cancel flag when the run reports the given percent.
class CancelAt : public RecordingReceiver {
public:
    explicit CancelAt(intptr_t percent) : m_percent(percent) {}
    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override
    {
        // The flag is raised before the report is passed on, so whoever sees the report recorded
        // can rely on the cancel being set. Passing it on is still needed, because WaitForEnds
        // depends on the recorded messages.
        if (first == m_percent) CAlgorithmThread::Get().SetCancel(true);
        RecordingReceiver::PostAlgorithmMessage(code, first, second);
    }

private:
    intptr_t m_percent;
};

TEST(JpegOptimize, RunsOnTheAlgorithmThreadAndACancelIsNotSuccess)
{
    TempDir dir;
    Image source;
    MakePhoto(*source, 160, 120, 4);
    const std::string path = dir.File("async.jpg");
    // The same block run here, without help threads, for comparison.
    Image alone;
    JpegOptimizeParams reference = Block(*source, *alone, "");
    reference.adaptiveTable = 1;
    reference.damping = 1;
    CJpegOptimize serial;
    // Runs before the algorithm thread is created below, which is what keeps help threads out of
    // the reference result.
    ASSERT_EQ(RunOptimizer(serial, reference), 1);
    ScopedAlgorithmThread thread(2);
    {
        platform::WriteFileAtomic(path, "old", 3);
        // 10 is the first percentage a run reports, so the cancel arrives long before the file is
        // due to be written.
        CancelAt receiver(10);
        Image work;
        JpegOptimizeParams p = Block(*source, *work, path);
        CJpegOptimize optimizer;
        ASSERT_EQ(RunAlgorithmAsync(&optimizer, nullptr, nullptr, &p, 5), 1);
        // The block, the work image and the optimiser live in this scope and are used by the other
        // thread, so the test must wait for the end message before leaving.
        ASSERT_TRUE(receiver.WaitForEnds(1));
        // The end message carries the base plus the number given at the start, here 5, and then
        // the outcome: 2 for a cancelled run, 1 for a successful one.
        EXPECT_EQ(receiver.Reports().back(), std::make_pair(intptr_t{kAlgorithmEndBase + 5}, intptr_t{2}));
        EXPECT_EQ(FileSize(path), 3);
    }
    {
        RecordingReceiver receiver;
        Image work;
        JpegOptimizeParams p = Block(*source, *work, path);
        p.adaptiveTable = 1;
        p.damping = 1;
        // The reference run had no size target. The adapted tables can still be compared, because
        // both runs analyse the same source with the same damping.
        p.targetMode = kJpegTargetQuality;
        p.targetKB = 3;
        CJpegOptimize optimizer;
        ASSERT_EQ(RunAlgorithmAsync(&optimizer, nullptr, nullptr, &p, 5), 1);
        ASSERT_TRUE(receiver.WaitForEnds(1));
        EXPECT_EQ(receiver.Reports().back(), std::make_pair(intptr_t{kAlgorithmEndBase + 5}, intptr_t{1}));
        EXPECT_EQ(FileSize(path), optimizer.m_lastSize);
        // Sharing the analysis among help threads changes nothing.
        for (int n = 0; n < 64; ++n) EXPECT_EQ(optimizer.m_adaptedTable.values[n], serial.m_adaptedTable.values[n]);
        std::vector<intptr_t> percents;
        for (const auto& r : receiver.Reports()) {
            // Codes from kAlgorithmEndBase upwards are end messages; the smaller ones are
            // percentages.
            if (r.first < kAlgorithmEndBase) percents.push_back(r.first);
        }
        ASSERT_GE(percents.size(), 4u);
        EXPECT_EQ(percents.front(), 10);
        EXPECT_EQ(percents.back(), 100);
        // Progress may repeat a value but must not go back, even though the size search encodes
        // the picture several times.
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
}

}  // namespace
