// The JPEG encoder and decoders, checked against the reference tools (cjpeg,
// djpeg) and against the file's own markers, read here without libjpeg.
#include "core/JpegCodec.h"
#include "core/LosslessRotate.h"

#include "platform/File.h"
#include "support/HeapCount.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Indexed by position in the file, gives the position in a row-by-row 8 x 8 block: entry 2 is 8,
// the start of the second row.
constexpr int kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The standard tables of the JPEG standard's annex K, natural order.
constexpr int kStdLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kStdChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Works out the table libjpeg derives from a base table at a given quality. Quality 50 gives scale
// 100 and leaves the base unchanged; quality 75 gives scale 50, so 16 becomes (800 + 50) / 100 =
// 8. At quality 100 the scale is 0 and the clamp lifts each entry to 1, since a divisor may not be
// 0. The upper clamp keeps entries within one byte.
std::vector<int> Scaled(const int* base, int quality)
{
    // Keeps the division below from dividing by zero.
    if (quality <= 0) quality = 1;
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::vector<int> out(64);
    for (int i = 0; i < 64; ++i) out[i] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
    return out;
}

// What the markers of a baseline file say, parsed by hand.
struct JpegMarkers {
    std::vector<int> tables[4];  // natural order
    std::vector<int> sampling;   // h * 10 + v per component
    int densityUnit = -1, xDensity = -1, yDensity = -1;
    size_t firstTable = 0;       // offset of the first DQT marker
};

// Steps from segment to segment up to the start of the scan. The input has to be a complete,
// well-formed file; an empty string, which Encode returns on failure, gives the defaults, so the
// comparisons in the tests then fail.
JpegMarkers ParseMarkers(const std::string& file)
{
    JpegMarkers m;
    // Skips the two-byte start marker, which has no length field.
    size_t pos = 2;
    auto u16 = [&](size_t at) {
        return (static_cast<uint8_t>(file[at]) << 8) | static_cast<uint8_t>(file[at + 1]);
    };
    while (pos + 4 <= file.size() && static_cast<uint8_t>(file[pos]) == 0xFF) {
        const int marker = static_cast<uint8_t>(file[pos + 1]);
        // The length counts its own two bytes but not the marker's two, hence the step of 2 +
        // length at the end of the loop.
        const size_t length = u16(pos + 2);
        const size_t body = pos + 4;
        // The explicit length of 5 keeps the terminating zero, which is part of the identifier.
        // The density unit follows after two version bytes, at offset 7.
        if (marker == 0xE0 && file.compare(body, 5, std::string("JFIF\0", 5)) == 0) {
            m.densityUnit = static_cast<uint8_t>(file[body + 7]);
            m.xDensity = u16(body + 8);
            m.yDensity = u16(body + 10);
        } else if (marker == 0xDB) {
            if (!m.firstTable) m.firstTable = pos;
            // One segment can hold several tables, each of one id byte and 64 one-byte values, so
            // the step is 65. libjpeg writes the values in zigzag order, and they are put back
            // into natural order here.
            for (size_t p = body; p < pos + 2 + length; p += 65) {
                const int id = file[p] & 15;
                m.tables[id].assign(64, 0);
                for (int k = 0; k < 64; ++k)
                    m.tables[id][kZigzagToNatural[k]] = static_cast<uint8_t>(file[p + 1 + k]);
            }
        } else if (marker == 0xC0 || marker == 0xC2) {
            // The component count follows one precision byte and two bytes each for height and
            // width. Each component then takes three bytes, of which the middle one holds the
            // sampling factors.
            const int count = static_cast<uint8_t>(file[body + 5]);
            for (int c = 0; c < count; ++c) {
                const int hv = static_cast<uint8_t>(file[body + 6 + c * 3 + 1]);
                // Turns the two nibbles into decimal digits, so 0x22 reads as 22 in the expected
                // lists.
                m.sampling.push_back((hv >> 4) * 10 + (hv & 15));
            }
        } else if (marker == 0xDA) {
            // Entropy-coded data follows the scan header and has no segment lengths to step over.
            break;
        }
        pos += 2 + length;
    }
    return m;
}

// A photo-like test picture: smooth gradients, edges and some noise, with
// sides that are not multiples of the block size.
void MakePicture(ScopedImage<ImageBGRA8>& image, int32_t width, int32_t height)
{
    ASSERT_EQ(CreateImageBGRA8(*image, width, height), 1);
    // A fixed seed gives the same picture on every run; the unsigned arithmetic wraps as intended.
    uint32_t seed = 12345;
    for (int32_t y = 0; y < height; ++y) {
        Pixel8* row = image->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Takes the higher bits, because the low bits of this kind of generator repeat after
            // short periods. The result lies between -10 and 10.
            const int noise = static_cast<int>((seed >> 16) % 21) - 10;
            // Tiles of 37 x 29 pixels do not line up with the 8-pixel blocks, so edges fall inside
            // blocks and give them high frequencies.
            const int edge = ((x / 37 + y / 29) & 1) ? 60 : 0;
            row[x].r = static_cast<uint8_t>(std::clamp(x * 255 / width + noise, 0, 255));
            row[x].g = static_cast<uint8_t>(std::clamp(y * 255 / height + edge + noise, 0, 255));
            row[x].b = static_cast<uint8_t>(std::clamp(128 + edge - noise * 2, 0, 255));
            row[x].a = static_cast<uint8_t>(x & 255);  // dropped by the encoder
        }
    }
}

// Hands the picture to the command-line tools. PPM stores red first, so the channels are written
// in reverse order and alpha is left out.
void WritePpm(const ImageBGRA8& image, const std::string& path)
{
    std::ostringstream out;
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const Pixel8 p = image.Row(y)[x];
            out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
        }
    WriteBytes(path, out.str());
}

// Reads a binary PPM (P6) or PGM (P5) as B, G, R, A pixels.
bool ReadPnm(const std::string& path, ScopedImage<ImageBGRA8>& image)
{
    std::string data;
    if (!platform::ReadWholeFile(path, data)) return false;
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Consumes exactly the one whitespace byte that ends the header, so tellg gives the offset of
    // the first sample. Skipping whitespace in general would swallow samples with values such as
    // 10 or 32.
    in.get();
    const int channels = magic == "P6" ? 3 : 1;
    if (!CreateImageBGRA8(*image, width, height)) return false;
    const char* p = data.data() + in.tellg();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, p += channels) {
            Pixel8& q = image->Row(y)[x];
            q.r = static_cast<uint8_t>(p[0]);
            // A grey file has one sample per pixel, which is repeated in all three colours so that
            // it compares with a decoded BGRA picture.
            q.g = static_cast<uint8_t>(p[channels == 3 ? 1 : 0]);
            q.b = static_cast<uint8_t>(p[channels == 3 ? 2 : 0]);
            q.a = 255;
        }
    return true;
}

// Returns 0 if the command succeeded. A tool that is not installed gives a nonzero status too, so
// the test that needs it fails and is not skipped.
int RunTool(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// Returns an empty string if encoding fails. The block pointer has to start as null, and the
// memory belongs to the caller, who releases it with std::free.
std::string Encode(const ImageBGRA8& image, int quality, const JpegQuantTable* table = nullptr)
{
    unsigned char* block = nullptr;
    size_t size = 0;
    if (!EncodeJpegToMemory(&block, image, table, &size, quality)) return {};
    std::string out(reinterpret_cast<char*>(block), size);
    std::free(block);
    return out;
}

// Walks the size of the first picture, so the second must be at least as large. The reduced
// decodes rely on this and pass the smaller picture first. Alpha is not compared.
int MaxDifference(const ImageBGRA8& a, const ImageBGRA8& b)
{
    int worst = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const Pixel8 p = a.Row(y)[x], q = b.Row(y)[x];
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return worst;
}

// Averages over the three colours, with the same rule about sizes as MaxDifference.
double MeanDifference(const ImageBGRA8& a, const ImageBGRA8& b)
{
    double sum = 0;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const Pixel8 p = a.Row(y)[x], q = b.Row(y)[x];
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a.width * a.height);
}

}  // namespace

TEST(JpegEncode, QualityDecidesSamplingAndTables)
{
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 40, 24);
    // quality is what the encoder is given, tableQuality what the file must show. Above 100, the
    // excess is the quality and chroma subsampling is off: 195 means 95 at full chroma resolution.
    struct Case {
        const char* name;
        int quality;
        int tableQuality;
        bool subsampled;
    };
    const Case cases[] = {
        {"q95 4:2:0", 95, 95, true},     {"q195 no subsampling", 195, 95, false},
        {"q0 is 100", 0, 100, true},     {"q200 is 100 unsubsampled", 200, 100, false},
        {"q1 in memory is lowest", 1, 1, true}, {"q50", 50, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegMarkers m = ParseMarkers(Encode(*image, c.quality));
        // 22, 11, 11 means two luminance samples in each direction for one chroma sample; equal
        // factors mean no subsampling.
        EXPECT_EQ(m.sampling, c.subsampled ? (std::vector<int>{22, 11, 11}) : (std::vector<int>{11, 11, 11}));
        EXPECT_EQ(m.tables[0], Scaled(kStdLuminance, c.tableQuality));
        EXPECT_EQ(m.tables[1], Scaled(kStdChrominance, c.tableQuality));
        // Unit 1 is dots per inch.
        EXPECT_EQ(m.densityUnit, 1);
        EXPECT_EQ(m.xDensity, 72);
        EXPECT_EQ(m.yDensity, 72);
    }
}

TEST(JpegEncode, FileQualityFloorIsTwoAndPathMustBeJpeg)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 16, 16);
    // The name also checks that the long extension is accepted in capitals.
    ASSERT_EQ(SaveImageAsJpeg(*image, dir.File("low.JPEG"), nullptr, 1), 1);
    std::string file;
    ASSERT_EQ(platform::ReadWholeFile(dir.File("low.JPEG"), file), 1);
    // Just one entry tells quality 2 from quality 1: the smallest base value, 10, scales to 250 at
    // 2 and is clamped to 255 at 1. The other entries are 255 at both.
    EXPECT_EQ(ParseMarkers(file).tables[0], Scaled(kStdLuminance, 2));

    EXPECT_EQ(SaveImageAsJpeg(*image, dir.File("out.png"), nullptr, 90), 0);
    // A name that consists of the extension alone, without a dot, does not count as a JPEG path.
    EXPECT_EQ(SaveImageAsJpeg(*image, dir.File("jpg"), nullptr, 90), 0);
    // The refusal has to come before the file is created.
    EXPECT_EQ(platform::FileExists(dir.File("out.png")), 0);
    ScopedImage<ImageBGRA8> empty;
    EXPECT_EQ(SaveImageAsJpeg(*empty, dir.File("empty.jpg"), nullptr, 90), 0);
}

TEST(JpegEncode, CustomLuminanceTable)
{
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 16, 16);
    JpegQuantTable flat{};
    // A custom table is scaled by quality like the standard one: 16 stays 16 at quality 50 and
    // becomes 8 at 75. Chrominance keeps the standard table.
    for (uint32_t& v : flat.values) v = 16;
    EXPECT_EQ(ParseMarkers(Encode(*image, 50, &flat)).tables[0], std::vector<int>(64, 16));
    const JpegMarkers q75 = ParseMarkers(Encode(*image, 75, &flat));
    EXPECT_EQ(q75.tables[0], std::vector<int>(64, 8));
    EXPECT_EQ(q75.tables[1], Scaled(kStdChrominance, 75));

    // Natural order: the second value is the second column of the first row.
    JpegQuantTable ramp{};
    // The values differ, so a table taken in zigzag order or transposed would show. At quality 50
    // they come through unscaled.
    for (int i = 0; i < 64; ++i) ramp.values[i] = static_cast<uint32_t>(i + 1);
    std::vector<int> expected(64);
    for (int i = 0; i < 64; ++i) expected[i] = i + 1;
    EXPECT_EQ(ParseMarkers(Encode(*image, 50, &ramp)).tables[0], expected);

    // The first value stays 0, which marks the table as not set, although the other 63 are filled;
    // the standard table is used in its place.
    JpegQuantTable none{};
    for (int i = 1; i < 64; ++i) none.values[i] = 16;
    EXPECT_EQ(ParseMarkers(Encode(*image, 75, &none)).tables[0], Scaled(kStdLuminance, 75));
}

TEST(JpegEncode, MemoryBlockMustBeNullOnEntry)
{
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 8, 8);
    unsigned char dummy = 0;
    // Any address that is not null will do. The call must refuse it without writing to it, or a
    // caller could lose memory it still holds.
    unsigned char* block = &dummy;
    size_t size = 0;
    EXPECT_EQ(EncodeJpegToMemory(&block, *image, nullptr, &size, 90), 0);
    EXPECT_EQ(block, &dummy);
}

// Same pixels, same settings: our file differs from the reference encoder's
// only before the first quantisation table (the JFIF header).
TEST(JpegEncode, MatchesReferenceEncoderAndDecoder)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 203, 117);
    WritePpm(*image, dir.File("in.ppm"));
    struct Case {
        int quality;
        const char* options;
    };
    // The second option string has to describe what the first value means to our encoder.
    // Optimised Huffman tables and the fast DCT are set in the command for the same reason; with
    // other settings the scan bytes would differ.
    for (const Case& c : {Case{95, "-quality 95"}, Case{195, "-quality 95 -sample 1x1"},
                          Case{60, "-quality 60"}}) {
        SCOPED_TRACE(c.quality);
        const std::string ours = Encode(*image, c.quality);
        ASSERT_FALSE(ours.empty());
        ASSERT_EQ(RunTool("cjpeg -optimize -dct fast " + std::string(c.options) + " -outfile " +
                      dir.File("ref.jpg") + " " + dir.File("in.ppm")),
                  0);
        std::string reference;
        ASSERT_EQ(platform::ReadWholeFile(dir.File("ref.jpg"), reference), 1);
        const size_t a = ParseMarkers(ours).firstTable, b = ParseMarkers(reference).firstTable;
        // An offset of 0 would mean no table was found, and the comparison would then start at the
        // header.
        ASSERT_GT(a, 0u);
        // A plain bool keeps a mismatch from printing two binary files.
        EXPECT_TRUE(ours.substr(a) == reference.substr(b)) << "tables, frame or scan data differ";

        // djpeg decodes our file, and our decoder agrees with it exactly.
        WriteBytes(dir.File("ours.jpg"), ours);
        ASSERT_EQ(RunTool("djpeg -outfile " + dir.File("ours.ppm") + " " + dir.File("ours.jpg")), 0);
        ScopedImage<ImageBGRA8> byTool, byUs;
        ASSERT_TRUE(ReadPnm(dir.File("ours.ppm"), byTool));
        ASSERT_EQ(DecodeJpegFile(dir.File("ours.jpg"), *byUs), 1);
        ASSERT_EQ(byUs->width, 203);
        ASSERT_EQ(byUs->height, 117);
        EXPECT_EQ(MaxDifference(*byUs, *byTool), 0);
        // The source pixel in column 7 had alpha 7; the format has no alpha, so the decoder fills
        // in 255.
        EXPECT_EQ(byUs->Row(5)[7].a, 255);
        EXPECT_LE(MeanDifference(*byUs, *image), 10.0);  // the photo, not just any picture
    }
}

// Files other encoders write: our full decode equals the reference decoder's,
// and the reduced one is within 2 of its eighth-scale output.
TEST(JpegDecode, OtherEncodingsLikeReferenceDecoder)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 83, 61);
    WritePpm(*image, dir.File("in.ppm"));
    // Covers one component, several scans, restart markers, arithmetic coding and chroma halved in
    // one direction only.
    for (const char* options : {"-grayscale", "-progressive", "-restart 1", "-arithmetic", "-sample 2x1"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(RunTool("cjpeg " + std::string(options) + " -outfile " + dir.File("o.jpg") + " " + dir.File("in.ppm")), 0);
        ASSERT_EQ(RunTool("djpeg -pnm -outfile " + dir.File("o.pnm") + " " + dir.File("o.jpg")), 0);
        ASSERT_EQ(RunTool("djpeg -pnm -scale 1/8 -outfile " + dir.File("s.pnm") + " " + dir.File("o.jpg")), 0);
        std::string file;
        ASSERT_EQ(platform::ReadWholeFile(dir.File("o.jpg"), file), 1);
        const auto* data = reinterpret_cast<const uint8_t*>(file.data());
        ScopedImage<ImageBGRA8> byUs, byTool, reduced, reducedByTool;
        ASSERT_EQ(DecodeJpegFromMemory(data, file.size(), *byUs), 1);
        ASSERT_TRUE(ReadPnm(dir.File("o.pnm"), byTool));
        EXPECT_EQ(MaxDifference(*byUs, *byTool), 0);
        ASSERT_EQ(JpegDecodeDcOnly(data, file.size(), *reduced), 1);
        ASSERT_TRUE(ReadPnm(dir.File("s.pnm"), reducedByTool));
        // The reduced size rounds down: 83 / 8 gives 10 and 61 / 8 gives 7. The picture is
        // therefore passed first to MaxDifference, which then stays within both.
        EXPECT_EQ(reduced->width, 10);
        EXPECT_EQ(reduced->height, 7);
        EXPECT_LE(MaxDifference(*reduced, *reducedByTool), 2);
    }
}

TEST(JpegDecode, DcOnlyThumbnailMatchesEighthScale)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 1000, 803);
    const std::string file = Encode(*image, 90);
    WriteBytes(dir.File("big.jpg"), file);
    ASSERT_EQ(RunTool("djpeg -scale 1/8 -outfile " + dir.File("small.ppm") + " " + dir.File("big.jpg")), 0);
    ScopedImage<ImageBGRA8> reduced, byTool;
    ASSERT_EQ(JpegDecodeDcOnly(reinterpret_cast<const uint8_t*>(file.data()), file.size(), *reduced), 1);
    EXPECT_EQ(reduced->width, 125);
    EXPECT_EQ(reduced->height, 100);
    ASSERT_TRUE(ReadPnm(dir.File("small.ppm"), byTool));
    ASSERT_EQ(byTool->width, 125);
    ASSERT_EQ(byTool->height, 101);  // the tool keeps the partial last row of blocks
    // Passing the reduced picture first limits the comparison to its 100 rows and leaves out the
    // tool's extra one.
    EXPECT_LE(MaxDifference(*reduced, *byTool), 2);

    int32_t width = 0, height = 0;
    // Reads the full size from the header, not the reduced one.
    ASSERT_EQ(ReadJpegSize(reinterpret_cast<const uint8_t*>(file.data()), file.size(), width, height), 1);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 803);
}

TEST(JpegDecode, DamagedDataFailsAndLeavesOutputAlone)
{
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 64, 48);
    const std::string good = Encode(*image, 90);
    const size_t scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);

    std::string corrupt = good;
    // Starting 40 bytes in leaves the scan header intact, and stopping 2 before the end keeps the
    // end marker, so the damage is confined to the coded data.
    for (size_t i = scan + 40; i < corrupt.size() - 2; i += 7) corrupt[i] = static_cast<char>(0xFF);
    std::string huge = good;  // SOF claims 30000 x 30000
    // Counted from the marker, height is at offsets 5 and 6 and width at 7 and 8, high byte first,
    // after the length and the precision byte. 30000 is written as 0x75, 0x30.
    const size_t sof = good.find("\xFF\xC0");
    huge[sof + 5] = huge[sof + 7] = static_cast<char>(30000 >> 8);
    huge[sof + 6] = huge[sof + 8] = static_cast<char>(30000 & 255);
    std::string zeroSize = good;
    zeroSize[sof + 7] = zeroSize[sof + 8] = 0;

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"garbage", std::string(500, 'x')},
        {"header only", good.substr(0, scan)},
        {"cut in the scan", good.substr(0, scan + (good.size() - scan) / 2)},
        {"corrupt scan", corrupt},
        {"30000 px side", huge},
        {"zero width", zeroSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage<ImageBGRA8> out;
        // The output starts with a 3 x 2 picture, so a decoder that clears or resizes it before
        // failing is caught.
        ASSERT_EQ(CreateImageBGRA8(*out, 3, 2), 1);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(DecodeJpegFromMemory(bytes, c.bytes.size(), *out), 0);
        EXPECT_EQ(JpegDecodeDcOnly(bytes, c.bytes.size(), *out), 0);
        EXPECT_EQ(out->width, 3);
        EXPECT_TRUE(out->HasPixels());
    }
    ScopedImage<ImageBGRA8> out;
    EXPECT_EQ(DecodeJpegFile("/nonexistent/photo.jpg", *out), 0);
}

// Pictures of photo size, whose pixels go into large-page memory: every
// sampling, odd sizes, wide and tall shapes and restart markers give the
// reference decoder's pixels, and damage near the end of the data fails the
// whole decode.
TEST(JpegDecode, LargePicturesLikeReferenceDecoder)
{
    TempDir dir;
    // The odd sizes leave partial blocks at the right and bottom edges, where chroma upsampling
    // differs by sampling mode.
    struct Case { int32_t w, h; const char* options; } cases[] = {
        {2003, 1107, "-sample 2x2"}, {2003, 1107, "-sample 1x1"}, {2000, 1100, "-sample 2x1"},
        {1999, 1101, "-sample 1x2"}, {150, 14003, "-sample 2x2"}, {14003, 150, "-sample 2x2"},
        {2003, 1107, "-sample 2x2 -restart 3"}, {2003, 1107, "-grayscale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.options);
        ScopedImage<ImageBGRA8> image;
        MakePicture(image, c.w, c.h);
        WritePpm(*image, dir.File("in.ppm"));
        ASSERT_EQ(RunTool("cjpeg -quality 92 " + std::string(c.options) + " -outfile " + dir.File("o.jpg") + " " +
                          dir.File("in.ppm")),
                  0);
        ASSERT_EQ(RunTool("djpeg -pnm -outfile " + dir.File("o.pnm") + " " + dir.File("o.jpg")), 0);
        ScopedImage<ImageBGRA8> byUs, byTool;
        ASSERT_EQ(DecodeJpegFile(dir.File("o.jpg"), *byUs), 1);
        ASSERT_TRUE(ReadPnm(dir.File("o.pnm"), byTool));
        EXPECT_EQ(MaxDifference(*byUs, *byTool), 0);
    }

    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 2003, 1107);
    const std::string good = Encode(*image, 90);
    std::string corrupt = good;
    // Damages every fifth byte of the last 400 and spares the end marker. Most of the picture has
    // been decoded by the time the errors come up.
    for (size_t i = good.size() - 400; i < good.size() - 2; i += 5) corrupt[i] = static_cast<char>(0xFF);
    for (const std::string& bytes : {good.substr(0, good.size() - 300), corrupt}) {
        ScopedImage<ImageBGRA8> out;
        EXPECT_EQ(DecodeJpegFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *out), 0);
        // The output was empty before the call and must stay so: rows already decoded are not
        // handed out as a partial picture.
        EXPECT_FALSE(out->HasPixels());
    }
}

TEST(JpegDecode, CmykLikeTheReferenceDecoder)
{
    TempDir dir;
    ASSERT_EQ(RunTool("convert -size 24x16 gradient:'rgb(200,30,40)'-'rgb(20,180,90)' -colorspace CMYK -quality 95 " +
                      dir.File("cmyk.jpg")),
              0);
    ASSERT_EQ(RunTool("djpeg -pnm -outfile " + dir.File("cmyk.ppm") + " " + dir.File("cmyk.jpg")), 0);
    std::string file;
    ASSERT_EQ(platform::ReadWholeFile(dir.File("cmyk.jpg"), file), 1);
    ScopedImage<ImageBGRA8> byUs, byTool;
    ASSERT_EQ(DecodeJpegFromMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), *byUs), 1);
    ASSERT_TRUE(ReadPnm(dir.File("cmyk.ppm"), byTool));
    ASSERT_EQ(byUs->width, 24);
    // Allows a difference of one level, where the tests above ask for equality.
    EXPECT_LE(MaxDifference(*byUs, *byTool), 1);
}

// Random changes anywhere in a file (markers, tables, scan): decoders answer
// without crashing, and a success gives a picture of the header's size.
TEST(JpegDecode, MutatedFiles)
{
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 48, 40);
    const std::string good = Encode(*image, 80);
    // The environment variable allows longer runs; text that is not a number gives 0 rounds.
    const int rounds = std::getenv("BREVANT_FUZZ_ROUNDS") ? std::atoi(std::getenv("BREVANT_FUZZ_ROUNDS")) : 300;
    uint32_t seed = 3;
    // Advances the generator, then returns its upper 24 bits. The fixed seed makes a failing round
    // repeatable.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = good;
        // Changes one to four bytes, leaving the first two alone so that the data still starts
        // like a JPEG.
        for (int k = 1 + static_cast<int>(next() % 4); k > 0; --k)
            bytes[2 + next() % (bytes.size() - 2)] = static_cast<char>(next() & 255);
        // About one round in four also cuts the file, possibly down to nothing.
        if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        ScopedImage<ImageBGRA8> full, reduced;
        int32_t width = 0, height = 0;
        const int sized = ReadJpegSize(data, bytes.size(), width, height);
        // A failed decode is an accepted answer. A successful one requires that the header reader
        // also succeeded and found the same size.
        if (DecodeJpegFromMemory(data, bytes.size(), *full)) {
            ASSERT_EQ(sized, 1);
            EXPECT_EQ(full->width, width);
            EXPECT_EQ(full->height, height);
        }
        // The result is ignored on purpose: the call only has to return.
        JpegDecodeDcOnly(data, bytes.size(), *reduced);
    }
}

// Small files whose frame header declares a picture they cannot hold: 65297 x
// 255 (within the pixel limit, but some 390000 blocks) in Huffman-coded files
// of a few kilobytes, 16000 x 16000 in an arithmetic-coded one. The DC-only
// decode and the lossless rotation refuse them before libjpeg allocates its
// coefficient buffers or decodes made-up rows (before: 100 MB and more, and
// seconds of work).
TEST(JpegDecode, DeclaredSizeTheFileCannotHoldIsRefusedBeforeAllocating)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> image;
    MakePicture(image, 64, 48);
    const std::string baseline = Encode(*image, 90);
    WriteBytes(dir.File("baseline.jpg"), baseline);
    // Converts whatever baseline.jpg holds at the time of the call, so that file must be written
    // first; the end of the test replaces it and calls this again. The checks do not abort,
    // because a fatal assertion cannot be used in a function that returns a value.
    auto transcode = [&](const std::string& option) {
        const std::string out = dir.File("t.jpg");
        EXPECT_EQ(RunTool("jpegtran " + option + " -outfile " + out + " " + dir.File("baseline.jpg")), 0);
        std::string bytes;
        EXPECT_EQ(platform::ReadWholeFile(out, bytes), 1);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string good;
        // The frame marker differs by coding process, and it is where the size fields are found.
        const char* marker;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"baseline", baseline, "\xFF\xC0", 65297, 255},
        {"progressive", transcode("-progressive"), "\xFF\xC2", 65297, 255},
        {"arithmetic", transcode("-arithmetic"), "\xFF\xC9", 16000, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* goodBytes = reinterpret_cast<const uint8_t*>(c.good.data());
        // The unchanged file has to pass, so that the refusal below can be put down to the
        // declared size.
        EXPECT_EQ(CheckJpegDeclaredSize(goodBytes, c.good.size()), 1);
        const size_t sof = c.good.find(c.marker);
        ASSERT_NE(sof, std::string::npos);
        std::string wide = c.good;
        // Height comes before width, each with its high byte first: 255 is written as 0x00, 0xFF
        // and 65297 as 0xFF, 0x11.
        wide[sof + 5] = static_cast<char>(c.height >> 8);
        wide[sof + 6] = static_cast<char>(c.height & 255);
        wide[sof + 7] = static_cast<char>(c.width >> 8);
        wide[sof + 8] = static_cast<char>(c.width & 255);
        const auto* bytes = reinterpret_cast<const uint8_t*>(wide.data());
        int32_t width = 0, height = 0;
        // The header still reads as valid, so the refusal comes from weighing the size against the
        // data and not from a parse error.
        ASSERT_EQ(ReadJpegSize(bytes, wide.size(), width, height), 1);
        ASSERT_EQ(width, c.width);
        EXPECT_EQ(CheckJpegDeclaredSize(bytes, wide.size()), 0);

        ScopedImage<ImageBGRA8> reduced;
        // Starts at a value no call is expected to return, so a 0 below really comes from the
        // decoder.
        int result = -1;
        int64_t heap = HeapBytesAllocatedDuring([&] { result = JpegDecodeDcOnly(bytes, wide.size(), *reduced); });
        EXPECT_EQ(result, 0);
        // A negative count is not held against the limit of 8 MiB; the refusal itself is checked
        // either way.
        if (heap >= 0) {
            EXPECT_LT(heap, 8 << 20);
        }

        const std::string path = dir.File("wide.jpg");
        WriteBytes(path, wide);
        // Rotation works on the path itself, so a refusal must also leave the file byte for byte
        // as it was.
        heap = HeapBytesAllocatedDuring([&] { result = RotateJpegLossless(path, 1); });
        EXPECT_EQ(result, 0);
        if (heap >= 0) {
            EXPECT_LT(heap, 8 << 20);
        }
        std::string after;
        ASSERT_EQ(platform::ReadWholeFile(path, after), 1);
        EXPECT_EQ(after, wide);
    }

    // A real picture of that shape compresses to far more than a bit a block
    // and passes: a flat 4096 x 256 picture, the most compressible there is.
    ScopedImage<ImageBGRA8> flat;
    ASSERT_EQ(CreateImageBGRA8(*flat, 4096, 256), 1);
    std::memset(flat->data, 200, static_cast<size_t>(flat->byteSize));
    const std::string flatFile = Encode(*flat, 50);
    const auto* flatBytes = reinterpret_cast<const uint8_t*>(flatFile.data());
    EXPECT_EQ(CheckJpegDeclaredSize(flatBytes, flatFile.size()), 1);
    ScopedImage<ImageBGRA8> reduced;
    ASSERT_EQ(JpegDecodeDcOnly(flatBytes, flatFile.size(), *reduced), 1);
    // 4096 / 8 is 512, so the whole width was decoded.
    EXPECT_EQ(reduced->width, 512);
    // Arithmetic coding of the same flat picture: far below a bit a block, and
    // still taken.
    WriteBytes(dir.File("baseline.jpg"), flatFile);
    const std::string flatArithmetic = transcode("-arithmetic");
    const auto* arithmeticBytes = reinterpret_cast<const uint8_t*>(flatArithmetic.data());
    // Counts luminance blocks only: 512 * 32 = 16384, so the file has to be smaller than 2048
    // bytes. This confirms that the picture really tests the case before the check is asked to
    // accept it.
    EXPECT_LT(flatArithmetic.size() * 8, size_t{4096 / 8 * 256 / 8});
    EXPECT_EQ(CheckJpegDeclaredSize(arithmeticBytes, flatArithmetic.size()), 1);
    // Decodes into the image that still holds the Huffman-coded result, which has the same 512 x
    // 32 size.
    ASSERT_EQ(JpegDecodeDcOnly(arithmeticBytes, flatArithmetic.size(), *reduced), 1);
    EXPECT_EQ(reduced->height, 32);
}
