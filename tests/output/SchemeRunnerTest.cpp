/*
 * Runs schemes on small pictures and compares the results with ImageMagick, with an equivalent
 * run, or with values worked out by hand. A run takes the source, applies the steps in order, each
 * to the picture the one before it left, and puts the outcome in the destination. A failing step
 * makes the run return 0 but leaves what the earlier steps made. Other tests cover blending by
 * strength, progress, size adaptation, nested schemes and cancelling. The runner's settings stay
 * set between runs, so the order of the calls within a test matters.
 */
#include "output/SchemeRunner.h"

#include "algorithms/Defog.h"
#include "algorithms/Descreen.h"
#include "algorithms/EnhanceDynamic.h"
#include "algorithms/NoiseReduction.h"
#include "algorithms/PurpleFringe.h"
#include "algorithms/SkinClean.h"

#include "algorithms/AlgorithmTestSupport.h"
#include "algorithms/ImageSize.h"
#include "algorithms/ToneTables.h"
#include "platform/Utf.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The parameters default to none because the turns and flips, types 2 to 5, need no bytes.
SchemeStep Step(uint16_t type, std::vector<uint8_t> params = {})
{
    SchemeStep s;
    s.stepType = type;
    s.params = std::move(params);
    return s;
}

// Leaves the folder flag at its default, so the steps are run rather than skipped.
SchemeDefinition Scheme(std::vector<SchemeStep> steps)
{
    SchemeDefinition d;
    d.steps = std::move(steps);
    return d;
}

std::vector<uint8_t> DoubleBytes(double v)
{
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}

// Two bytes for each UTF-16 unit, low byte first, then two zero bytes that end the path.
std::vector<uint8_t> PathBytes(const std::string& path)
{
    std::vector<uint8_t> b;
    for (char16_t c : platform::ToUtf16(path)) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Sets the images and runs in one call because many callers pass a temporary scheme: it lives
// until this function returns, and the runner was given only its address. Before another Run the
// images and scheme have to be set again.
int RunScheme(CAutomationScheme& runner, ImageBGRA16& source, ImageBGRA16& destination,
              const SchemeDefinition& scheme)
{
    runner.SetImages(&source, &destination, &scheme);
    return runner.Run();
}

// The dimensions are compared first, so memcmp reads only pictures of equal size. Equality is
// exact to the byte, alpha included.
bool Same(const ImageBGRA16& a, const ImageBGRA16& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

// ImageMagick applies the operations to the raw 16-bit BGRA picture.
bool Reference(const ImageBGRA16& source, const std::string& operations, const TempDir& dir,
               ImageBGRA16& out, int32_t width, int32_t height)
{
    const std::string in = dir.File("in.raw"), result = dir.File("out.raw");
    {
        // The inner scope closes the stream, which flushes the pixels to disk before the script
        // reads them.
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(source.data), source.byteSize);
    }
    // The input has four fields parted by '|', so neither path may contain that character. The
    // operations are split at spaces into separate arguments.
    const std::string script = R"(
import subprocess, sys
size, src, dst, ops = sys.stdin.read().split('|')
subprocess.run(['convert', '-size', size, '-depth', '16', '-endian', 'LSB', 'bgra:' + src]
               + ops.split() + ['-depth', '16', '-endian', 'LSB', 'bgra:' + dst], check=True)
print('done')
)";
    bool ok = false;
    const std::string input = std::to_string(source.width) + "x" + std::to_string(source.height) +
                              "|" + in + "|" + result + "|" + operations;
    RunPython(script, input, ok);
    if (!ok) return false;
    // Raw output carries no dimensions, so the caller states the expected ones and the image is
    // allocated to them.
    CreateImageBGRA16(out, width, height);
    std::ifstream f(result, std::ios::binary);
    f.read(reinterpret_cast<char*>(out.data), out.byteSize);
    // A shorter result file leaves the read incomplete and counts as a failure.
    return f.gcount() == out.byteSize;
}

TEST(SchemeRunner, TurnsAndMirrorsMatchImageMagick)
{
    TempDir dir;
    ScopedImage<ImageBGRA16> source;
    // Not square, so a quarter turn also shows in the dimensions.
    FillPattern(*source, 7, 4);
    struct Case {
        const char* name;
        std::vector<SchemeStep> steps;
        const char* operations;
        int32_t width, height;
    };
    // The sequence mixes turns and flips because their order matters: a step applied out of order
    // would give other pixels. Its three quarter turns take 7 by 4 to 4 by 7, back, and to 4 by 7
    // again.
    const Case cases[] = {
        {"right", {Step(2)}, "-rotate 90", 4, 7},
        {"left", {Step(3)}, "-rotate -90", 4, 7},
        {"left-right", {Step(4)}, "-flop", 7, 4},
        {"upside down", {Step(5)}, "-flip", 7, 4},
        {"sequence", {Step(2), Step(4), Step(3), Step(5), Step(2)},
         "-rotate 90 -flop -rotate -90 -flip -rotate 90", 4, 7},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> ours, theirs;
        CAutomationScheme runner;
        const SchemeDefinition scheme = Scheme(c.steps);
        ASSERT_EQ(RunScheme(runner, *source, *ours, scheme), 1) << c.name;
        ASSERT_TRUE(Reference(*source, c.operations, dir, *theirs, c.width, c.height)) << c.name;
        EXPECT_TRUE(Same(*ours, *theirs)) << c.name;
    }
}

TEST(SchemeRunner, EmptyFolderAndFailingSchemes)
{
    ScopedImage<ImageBGRA16> source, result, flipped;
    FillPattern(*source, 6, 5);
    CAutomationScheme runner;
    // No steps, or a folder entry: the copy.
    ASSERT_EQ(RunScheme(runner, *source, *result, Scheme({})), 1);
    EXPECT_TRUE(Same(*source, *result));
    // The quarter turn would make the 6 by 5 picture 5 by 6, so an equal result proves that the
    // step was not run.
    SchemeDefinition folder = Scheme({Step(2)});
    folder.folderFlag = 1;
    ASSERT_EQ(RunScheme(runner, *source, *result, folder), 1);
    EXPECT_TRUE(Same(*source, *result));
    // A null scheme is accepted and succeeds like an empty one.
    runner.SetImages(source.get(), result.get(), nullptr);
    EXPECT_EQ(runner.Run(), 1);

    ASSERT_EQ(RunScheme(runner, *source, *flipped, Scheme({Step(4)})), 1);
    // A step type outside the table fails there; the flip before it stays.
    for (uint16_t bad : {6, 7, 9, 33, 500}) {
        // Step 5 follows the bad step to show that the run stops there: had it been applied, the
        // result would also be upside down and differ from the flipped picture.
        ASSERT_EQ(RunScheme(runner, *source, *result, Scheme({Step(4), Step(bad), Step(5)})), 0)
            << bad;
        EXPECT_TRUE(Same(*result, *flipped)) << bad;
    }
}

// Mode 1 (red, green, blue) with two curves' bytes.
std::vector<uint8_t> ThreeCurvesCutShort()
{
    // 529 bytes, where the mode byte and three curves of 264 need 793.
    std::vector<uint8_t> b(1 + 264 * 2, 0);
    b[0] = 1;
    return b;
}

// A 12-byte block laid out by hand: the size in the first bytes, brightness at offset 4 and
// contrast at 8. With both at 0 the step has to leave the picture exactly as it was.
std::vector<uint8_t> BriCon(int32_t brightness, int32_t contrast)
{
    std::vector<uint8_t> b(12, 0);
    b[0] = 12;
    std::memcpy(b.data() + 4, &brightness, 4);
    std::memcpy(b.data() + 8, &contrast, 4);
    return b;
}

// A 24-byte block with its size in front and the angle as a double at offset 8; the other bytes
// stay zero.
std::vector<uint8_t> FreeRotation(double angle)
{
    std::vector<uint8_t> b(24, 0);
    b[0] = 24;
    std::memcpy(b.data() + 8, &angle, 8);
    return b;
}

TEST(SchemeRunner, LandedStepTypesRunOnTheCurrentImage)
{
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 24, 18);
    struct Case {
        const char* name;
        SchemeStep step;
        // Measured against the turned picture, not the source, from which any result here would
        // differ because of the turn.
        bool changes;
        bool sameSize = true;
    };
    // Missing parameter bytes are accepted for auto levels, and white balance ignores what it is
    // given. The neutral entries have to return the picture unchanged to the last bit, so even a
    // rounding error of one would fail them.
    const Case cases[] = {
        {"auto levels", Step(13, {0}), true},
        {"auto levels linear", Step(13, {1}), true},
        {"auto levels, no bytes", Step(13), true},
        {"auto contrast", Step(14, {0}), true},
        {"auto contrast linear", Step(14, {1}), true},
        {"white balance, bytes unused", Step(15, {9, 9, 9}), true},
        {"brightness and contrast", Step(18, BriCon(40, 10)), true},
        {"brightness and contrast neutral", Step(18, BriCon(0, 0)), false},
        {"blur", Step(27, DoubleBytes(1.5)), true},
        {"blur below 0.1 copies", Step(27, DoubleBytes(0.05)), false},
        {"resolution enhancement", Step(26, DoubleBytes(1.5)), true},
        {"free rotation", Step(8, FreeRotation(0.3)), true, false},
        {"free rotation, none", Step(8, FreeRotation(0.0)), false},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> result;
        CAutomationScheme runner;
        // After a quarter turn, so the step works on the turned picture.
        ASSERT_EQ(RunScheme(runner, *source, *result, Scheme({Step(2), c.step})), 1) << c.name;
        // The 24 by 18 source is 18 by 24 after the turn. A real free rotation is left out here
        // because it may change the size.
        if (c.sameSize) {
            ASSERT_EQ(result->width, 18) << c.name;
            ASSERT_EQ(result->height, 24) << c.name;
        }
        ScopedImage<ImageBGRA16> turned;
        ASSERT_EQ(RunScheme(runner, *source, *turned, Scheme({Step(2)})), 1);
        // When the sizes differ, Same returns false before it looks at pixels, so a rotation that
        // resizes counts as a change.
        EXPECT_EQ(!Same(*result, *turned), c.changes) << c.name;
    }
}

// Gives the block as it lies in memory, so Params has to be trivially copyable.
template <class Params>
std::vector<uint8_t> BlockBytes(const Params& params)
{
    std::vector<uint8_t> bytes(sizeof(Params));
    std::memcpy(bytes.data(), &params, sizeof(Params));
    return bytes;
}

TEST(SchemeRunner, LateStepTypesRunTheirAlgorithmsAndRefuseBadBlocks)
{
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 48, 40);
    // The first number of each block is its size in bytes and has to agree with the struct; the
    // good blocks rely on that to be accepted.
    NoiseReductionParams noise{20, 0, 50, 1, 0, 1};
    DefogParams defog{12, 0, 40, 50};
    DescreenParams descreen{16, 0, 1, 50, 1};
    PurpleFringeParams fringe{24, 0, 0, 0, 0, 30000, 10000, 30000, 65535};
    EnhanceDynamicParams dynamic{16, 0, 0, 50, 50};
    SkinCleanParams skin{40, 0, 5, 50, 0, 0, 0, 0, 0, 20000, 25000, 40000, 65535};
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<uint8_t> good;
        std::vector<uint8_t> bad;
    };
    // Each bad block is a copy of a good one with a value out of range, so size and layout stay
    // valid and only the value can be refused.
    NoiseReductionParams badNoise = noise;
    badNoise.strength = 500;
    DefogParams badDefog = defog;
    badDefog.strength = 500;
    DescreenParams badDescreen = descreen;
    badDescreen.strength = 500;
    EnhanceDynamicParams badDynamic = dynamic;
    badDynamic.shadow = 500;
    SkinCleanParams badSkin = skin;
    badSkin.strength = 500;
    // Here two fields change together: the method and a shift far beyond 16 bits.
    PurpleFringeParams badFringe = fringe;
    badFringe.method = 1;
    badFringe.redShift = 1000000;
    const Case cases[] = {
        {"noise reduction", 29, BlockBytes(noise), BlockBytes(badNoise)},
        {"defog", 30, BlockBytes(defog), BlockBytes(badDefog)},
        {"descreen", 32, BlockBytes(descreen), BlockBytes(badDescreen)},
        {"purple fringe", 34, BlockBytes(fringe), BlockBytes(badFringe)},
        {"dynamic range", 35, BlockBytes(dynamic), BlockBytes(badDynamic)},
        {"skin", 37, BlockBytes(skin), BlockBytes(badSkin)},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> result;
        CAutomationScheme runner;
        EXPECT_EQ(RunScheme(runner, *source, *result, Scheme({Step(c.type, c.good)})), 1) << c.name;
        // Uses the same runner straight after a successful run, so the 0 also shows that no
        // earlier result is carried over.
        EXPECT_EQ(RunScheme(runner, *source, *result, Scheme({Step(c.type, c.bad)})), 0) << c.name;
    }
}

TEST(SchemeRunner, HostileStoredBlocksFailTheStep)
{
    TempDir dir;
    ScopedImage<ImageBGRA16> source, result;
    FillPattern(*source, 6, 5);
    // A scheme file that names itself: bounded by the nesting limit.
    const std::string self = dir.File("self.bvscm");
    // The file's single step holds the path of the file itself, so each level of nesting would
    // open it again.
    ASSERT_EQ(SaveAutomationScheme(platform::ToUtf16(self), {Step(36, PathBytes(self))}), 1);
    const std::string fifo = dir.File("pipe.bvscm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> unterminated = PathBytes(self);
    // Both zero bytes go, so the length stays even and only the terminator is missing.
    unterminated.pop_back();
    unterminated.pop_back();
    struct Case {
        const char* name;
        SchemeStep step;
    };
    // The lengths are chosen near the valid ones: a blur or enhancement needs the 8 bytes of a
    // double, and one curve needs 265 bytes, so 264 is one short. The mode 5 entry has the full
    // 793 bytes of three curves and fails on the mode alone. The sharpen block and the one with
    // the size field beyond P claim 32 and 200 bytes but bring four. Forty zero bytes make an
    // image-size block whose rule is 0, which is none of the rules.
    const Case cases[] = {
        {"blur of 7 bytes", Step(27, std::vector<uint8_t>(7))},
        {"blur of 9 bytes", Step(27, std::vector<uint8_t>(9))},
        {"blur radius NaN", Step(27, DoubleBytes(std::nan("")))},
        {"enhance of 4 bytes", Step(26, std::vector<uint8_t>(4))},
        {"three curves cut short", Step(22, ThreeCurvesCutShort())},
        {"one curve cut short", Step(22, std::vector<uint8_t>(264, 0))},
        {"curve without mode", Step(22)},
        {"curve mode 5", Step(22, std::vector<uint8_t>(1 + 264 * 3, 5))},
        {"hue curve cut short", Step(23, std::vector<uint8_t>(700))},
        {"sharpen cut short", Step(25, {32, 0, 0, 0})},
        {"size field beyond P", Step(18, {200, 0, 0, 0})},
        {"nested path unterminated", Step(36, unterminated)},
        {"nested scheme naming itself", Step(36, PathBytes(self))},
        {"nested FIFO", Step(36, PathBytes(fifo))},
        {"nested missing file", Step(36, PathBytes(dir.File("none.bvscm")))},
        {"image size without rule", Step(12, std::vector<uint8_t>(40))},
        {"image size without parameters", Step(12)},
    };
    for (const Case& c : cases) {
        CAutomationScheme runner;
        EXPECT_EQ(RunScheme(runner, *source, *result, Scheme({c.step})), 0) << c.name;
    }
    // The same image-size step with no parameter bytes, as a 10-byte file.
    const std::string bare = dir.File("bare-size.bvscm");
    {
        std::ofstream out(bare, std::ios::binary);
        // One record by hand: L = 6, type 12, P = 0.
        const char bytes[] = {6, 0, 0, 0, 12, 0, 0, 0, 0, 0};
        out.write(bytes, sizeof bytes);
    }
    SchemeDefinition loaded;
    // Loading succeeds because the loader looks at record lengths only, not at whether the
    // parameters suit the type; refusing the step is left to the runner.
    ASSERT_EQ(LoadAutomationScheme(platform::ToUtf16(bare), loaded), 1);
    ASSERT_EQ(loaded.steps.size(), 1u);
    CAutomationScheme runner;
    EXPECT_EQ(RunScheme(runner, *source, *result, loaded), 0);
}

TEST(SchemeRunner, NestedSchemeRunsItsSteps)
{
    TempDir dir;
    ScopedImage<ImageBGRA16> source, nested, direct;
    FillPattern(*source, 9, 6);
    const std::string inner = dir.File("inner.bvscm");
    ASSERT_EQ(SaveAutomationScheme(platform::ToUtf16(inner), {Step(2), Step(5)}), 1);
    CAutomationScheme runner;
    // The nested steps have to work on the already flipped picture. Had they started from the
    // source, the flip would be lost and the result would differ from the flat scheme below.
    const SchemeDefinition outer = Scheme({Step(4), Step(36, PathBytes(inner))});
    ASSERT_EQ(RunScheme(runner, *source, *nested, outer), 1);
    ASSERT_EQ(RunScheme(runner, *source, *direct, Scheme({Step(4), Step(2), Step(5)})), 1);
    EXPECT_TRUE(Same(*nested, *direct));
}

TEST(SchemeRunner, StrengthBlendsOnlyWhenTheSizeStays)
{
    ScopedImage<ImageBGRA16> source, result, full;
    FillPattern(*source, 6, 4);
    CAutomationScheme runner;
    // Taken before the strength is changed, so this is the undiluted result the blend is compared
    // with.
    ASSERT_EQ(RunScheme(runner, *source, *full, Scheme({Step(4)})), 1);
    runner.m_strength = 30;
    ASSERT_EQ(RunScheme(runner, *source, *result, Scheme({Step(4)})), 1);
    // Each colour is source * 70 + result * 30, divided by 100 and rounded down: 1000 and 2000
    // give 130000 / 100 = 1300. Alpha is not blended but taken from the processed picture.
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16 s = source->Pixels()[i], f = full->Pixels()[i], r = result->Pixels()[i];
        ASSERT_EQ(r.b, (s.b * 70 + f.b * 30) / 100) << i;
        ASSERT_EQ(r.g, (s.g * 70 + f.g * 30) / 100) << i;
        ASSERT_EQ(r.r, (s.r * 70 + f.r * 30) / 100) << i;
        ASSERT_EQ(r.a, f.a) << i;
    }
    // A quarter turn of a non-square picture: nothing to blend with.
    ASSERT_EQ(RunScheme(runner, *source, *full, Scheme({Step(2)})), 1);
    // The reference above ran at strength 30 and this one runs at 50. Both match because 6 by 4
    // became 4 by 6, and the strength is then ignored.
    runner.m_strength = 50;
    ASSERT_EQ(RunScheme(runner, *source, *result, Scheme({Step(2)})), 1);
    EXPECT_TRUE(Same(*result, *full));
}

TEST(SchemeRunner, ProgressFollowsStepWeights)
{
    RecordingReceiver receiver;
    ScopedImage<ImageBGRA16> source, result;
    FillPattern(*source, 16, 16);
    CAutomationScheme runner;
    // Weights 2, 35, 2 and 0 for the failing last step: total 1 + 39.
    ASSERT_EQ(RunScheme(runner, *source, *result,
                        Scheme({Step(2), Step(27, DoubleBytes(1.0)), Step(4)})), 1);
    std::vector<intptr_t> values;
    for (const auto& r : receiver.Reports()) values.push_back(r.first);
    ASSERT_FALSE(values.empty());
    // After each step: 2 x 100 / 40, 37 x 100 / 40, 39 x 100 / 40; the blur's
    // own reports fall inside its share.
    const std::vector<intptr_t> ends = {5, 92, 97};
    // Looks for the three values in this order while allowing others between them, since the blur
    // adds reports of its own.
    size_t next = 0;
    for (intptr_t v : values) {
        if (next < ends.size() && v == ends[next]) ++next;
        EXPECT_LE(v, 97);
    }
    EXPECT_EQ(next, ends.size());
    // Progress may repeat a value but never goes back.
    for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);

    struct Weight {
        uint16_t type;
        int32_t weight;
    };
    // Types 6 and 999 weigh 0 because they cannot run. Type 36 can run, yet it too weighs 0, so a
    // nested scheme adds nothing to the total.
    const Weight weights[] = {{2, 2},   {13, 5},  {1, 8},   {12, 15}, {24, 25}, {27, 35},
                              {30, 40}, {29, 80}, {32, 120}, {36, 0},  {6, 0},   {999, 0}};
    for (const Weight& w : weights) EXPECT_EQ(GetSchemeStepWeight(w.type), w.weight) << w.type;
}

// Builds the 40-byte block field by field: width at 4, height at 8, the resampling method at 12
// and the rule at 36. What is not set stays zero.
std::vector<uint8_t> ImageSizeBlock(int32_t width, int32_t height, int32_t rule)
{
    std::vector<uint8_t> b(40, 0);
    // Copies through memcpy because the byte vector holds no int32_t objects to assign to.
    auto put = [&](size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    b[0] = 40;
    put(4, width);
    put(8, height);
    put(12, kResizeBilinear);
    put(16, 0x12345678);  // a pointer of the recording program, never used
    put(36, rule);
    return b;
}

TEST(SchemeRunner, ImageSizeStepAdaptsTheRecordedSize)
{
    struct Case {
        const char* name;
        uint32_t rule, rw, rh, w, h;
        int32_t nw, nh;
    };
    // The rule says which recorded measure is kept, and the other follows the picture's own
    // proportions, rounded down. Width: 800 * 400 / 300 = 1066. Height: 600 * 400 / 300 = 800.
    // Long side: 640 * 200 / 300 = 426, with the long side put on the picture's longer edge
    // whichever way the recording lay. Pixels: 400 * 300 = 120000, and the square root for a
    // square picture is 346.
    const Case cases[] = {
        {"width, portrait", 1, 800, 600, 300, 400, 800, 1066},
        {"height", 2, 800, 600, 400, 300, 800, 600},
        {"long side, landscape", 3, 640, 480, 300, 200, 640, 426},
        {"long side, portrait", 3, 480, 640, 200, 300, 426, 640},
        {"pixels", 4, 400, 300, 200, 200, 346, 346},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        ASSERT_EQ(AdaptSchemeImageSize(c.rule, c.rw, c.rh, c.w, c.h, w, h), 1) << c.name;
        EXPECT_EQ(w, c.nw) << c.name;
        EXPECT_EQ(h, c.nh) << c.name;
    }
    int32_t w = 0, h = 0;
    // Only rules 1 to 4 exist, so the values on either side are refused.
    EXPECT_EQ(AdaptSchemeImageSize(0, 800, 600, 300, 400, w, h), 0);
    EXPECT_EQ(AdaptSchemeImageSize(5, 800, 600, 300, 400, w, h), 0);
    // A width of 4000000000 does not fit the int32_t result, and the height in proportion would be
    // far larger still; the call has to fail rather than wrap.
    EXPECT_EQ(AdaptSchemeImageSize(1, 4000000000u, 600, 1, 4000000000u, w, h), 0);

    ScopedImage<ImageBGRA16> portrait, result;
    FillPattern(*portrait, 30, 40);
    CAutomationScheme runner;
    // Rule 1 keeps the width, so the recorded height 999 plays no part: 60 * 40 / 30 = 80.
    const SchemeDefinition scheme = Scheme({Step(12, ImageSizeBlock(60, 999, 1))});
    ASSERT_EQ(RunScheme(runner, *portrait, *result, scheme), 1);
    EXPECT_EQ(result->width, 60);
    EXPECT_EQ(result->height, 80);
    // With this set the resize is passed over, not failed: the run returns 1 and the picture stays
    // 30 by 40.
    runner.m_keepSize = 1;
    ASSERT_EQ(RunScheme(runner, *portrait, *result, scheme), 1);
    EXPECT_TRUE(Same(*result, *portrait));
}

TEST(SchemeRunner, CurveStepExpandsItsPackedCurve)
{
    // Knot k of an inverting curve holds 65535 - its position; between the
    // knots the line is followed exactly.
    std::vector<uint8_t> bytes(1 + 264, 0);
    bytes[0] = 0;  // one table for B, G and R
    for (int32_t k = 0; k < kPackedCurveSamples; ++k) {
        // A knot at position 1000 holds 64535. The value is stored low byte first, right after the
        // mode byte.
        const uint16_t v = static_cast<uint16_t>(65535 - PackedCurveKnot(k));
        bytes[1 + 2 * k] = static_cast<uint8_t>(v);
        bytes[2 + 2 * k] = static_cast<uint8_t>(v >> 8);
    }
    ScopedImage<ImageBGRA16> source, result;
    FillPattern(*source, 8, 8);
    CAutomationScheme runner;
    ASSERT_EQ(RunScheme(runner, *source, *result, Scheme({Step(22, bytes)})), 1);
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const Pixel16 s = source->Pixels()[i], r = result->Pixels()[i];
        // No tolerance is needed: the line between knots falls by exactly one for each step, so
        // interpolation has nothing to round.
        ASSERT_EQ(r.b, 65535 - s.b) << i;
        ASSERT_EQ(r.r, 65535 - s.r) << i;
        ASSERT_EQ(r.a, s.a) << i;
    }
}

// Raises the cancel flag at the first progress report.
class CancelAtFirstReport : public RecordingReceiver {
public:
    // Codes below the end base are progress reports; an end message does not raise the flag. The
    // flag goes up before the report is recorded and within the call itself, so the run finds it
    // set before its next step.
    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override
    {
        if (first < kAlgorithmEndBase) CAlgorithmThread::Get().SetCancel(true);
        RecordingReceiver::PostAlgorithmMessage(code, first, second);
    }
};

TEST(SchemeRunner, CancelBetweenStepsKeepsThePartialResult)
{
    ScopedAlgorithmThread thread(1);
    CancelAtFirstReport receiver;
    ScopedImage<ImageBGRA16> source, result, flipped;
    FillPattern(*source, 6, 4);
    CAutomationScheme direct;
    ASSERT_EQ(RunScheme(direct, *source, *flipped, Scheme({Step(4)})), 1);
    CAutomationScheme runner;
    runner.m_strength = 50;  // not applied after a cancel
    const SchemeDefinition scheme = Scheme({Step(4), Step(5), Step(2)});
    // The run goes on in the worker thread with the addresses of locals, so the runner, both
    // pictures and the scheme must stay alive until it ends.
    ASSERT_EQ(RunAlgorithmAsync(&runner, source.get(), result.get(), &scheme, 4), 1);
    // The result may be read only after the end message; before that the worker could still be
    // writing to it.
    ASSERT_TRUE(receiver.WaitForEnds(1));
    // The last report carries 1 although two of the three steps were left out, so a cancelled run
    // does not look like a failed one.
    EXPECT_EQ(receiver.Reports().back().second, 1);
    // An exact match with the first flip alone shows both that steps 5 and 2 did not run and that
    // no half-strength blend was mixed in.
    EXPECT_TRUE(Same(*result, *flipped));
}

}  // namespace
