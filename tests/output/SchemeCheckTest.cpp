// The check a scheme passes before the instant filter runs it: steps the
// program records pass, each kind of forged step fails, nested schemes are
// checked through and bounded; the shipped schemes pass and change a photo.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "algorithms/BrightnessContrast.h"
#include "algorithms/ColorAdjust.h"
#include "algorithms/Descreen.h"
#include "algorithms/EnhanceDynamic.h"
#include "output/SchemeCheck.h"
#include "output/SchemeRunner.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

namespace {

// Copies the block's raw memory, so the parameter length is exactly sizeof block and Block has to
// be trivially copyable. The size field inside the block is copied as given, which lets a test
// make it disagree with that length.
template <class Block>
SchemeStep StepOf(uint16_t type, const Block& block)
{
    SchemeStep s;
    s.stepType = type;
    s.params.resize(sizeof block);
    std::memcpy(s.params.data(), &block, sizeof block);
    return s;
}

// Takes the bytes as they are, for steps whose length fits no block.
SchemeStep Bytes(uint16_t type, std::vector<uint8_t> bytes)
{
    SchemeStep s;
    s.stepType = type;
    s.params = std::move(bytes);
    return s;
}

// Each UTF-16 unit becomes two bytes, low byte first, and the terminator is two zero bytes: "/t"
// gives 2F 00 74 00 00 00. An empty path with its terminator is therefore two bytes long, not
// zero.
SchemeStep PathStep(const std::u16string& path, bool terminated = true)
{
    SchemeStep s;
    s.stepType = kStepApplyScheme;
    for (char16_t c : path) {
        s.params.push_back(static_cast<uint8_t>(c & 0xFF));
        s.params.push_back(static_cast<uint8_t>(c >> 8));
    }
    if (terminated) s.params.insert(s.params.end(), {0, 0});
    return s;
}

SchemeStep Blur(double sigma)
{
    SchemeStep s;
    s.stepType = kStepBlur;
    s.params.resize(sizeof sigma);
    std::memcpy(s.params.data(), &sigma, sizeof sigma);
    return s;
}

}  // namespace

TEST(SchemeCheck, RecordedStepsPassAndForgedOnesFail)
{
    const BrightnessContrastParams bc{12, 0, 10, -5};
    const DescreenParams descreen{16, 0, 2, 50, 1};
    const EnhanceDynamicParams dynamic{16, 0, 1, 50, 0};
    EXPECT_EQ(CheckSchemeStep(StepOf(kStepBrightnessContrast, bc)), 1);
    EXPECT_EQ(CheckSchemeStep(StepOf(kStepDescreen, descreen)), 1);
    EXPECT_EQ(CheckSchemeStep(StepOf(kStepEnhanceDynamic, dynamic)), 1);
    EXPECT_EQ(CheckSchemeStep(Bytes(kStepRotateRight, {})), 1);
    EXPECT_EQ(CheckSchemeStep(Blur(3.5)), 1);

    // A valid 12-byte block with four zero bytes after it: the size field still says 12, so only
    // the real length of 16 is wrong.
    std::vector<uint8_t> longer(sizeof bc + 4, 0);
    std::memcpy(longer.data(), &bc, sizeof bc);
    // The opposite case: 12 real bytes whose size field claims 40.
    const BrightnessContrastParams lying{40, 0, 10, -5};
    const DescreenParams badPattern{16, 0, 7, 50, 1};
    const DescreenParams badStrength{16, 0, 1, 101, 1};
    const EnhanceDynamicParams badShadow{16, 0, 1, 500, 0};
    // Most entries stay close to a passing step, so that one defect decides. The curve mode entry
    // has 265 bytes, the right length for one curve (1 + 264), and fails on its mode byte 9; the
    // curve length entry has the valid mode 0 but only 100 bytes.
    const struct {
        const char* what;
        SchemeStep step;
    } bad[] = {
        {"unknown type", Bytes(6, {})},
        {"type never recorded", Bytes(999, {1, 2, 3})},
        {"block too long", Bytes(kStepBrightnessContrast, longer)},
        {"block too short", Bytes(kStepBrightnessContrast, {12, 0, 0})},
        {"size field lies", StepOf(kStepBrightnessContrast, lying)},
        {"pattern size", StepOf(kStepDescreen, badPattern)},
        {"strength", StepOf(kStepDescreen, badStrength)},
        {"shadow", StepOf(kStepEnhanceDynamic, badShadow)},
        {"huge blur", Blur(1e9)},
        {"blur not a number", Blur(std::nan(""))},
        {"negative blur", Blur(-2)},
        {"curve mode", Bytes(kStepCurve, std::vector<uint8_t>(265, 9))},
        {"curve length", Bytes(kStepCurve, std::vector<uint8_t>(100, 0))},
        {"path without terminator", PathStep(u"/tmp/x.bvscm", false)},
        {"empty path", PathStep(u"")},
        {"missing nested scheme", PathStep(u"/nonexistent/x.bvscm")},
    };
    for (const auto& b : bad) EXPECT_EQ(CheckSchemeStep(b.step), 0) << b.what;

    // A scheme without steps fails the check, although the runner accepts one and copies the
    // picture.
    SchemeDefinition empty;
    EXPECT_EQ(CheckSchemeSteps(empty), 0);
    SchemeDefinition mixed;
    // The first step is good, so a check that stopped there would wrongly pass the scheme.
    mixed.steps = {StepOf(kStepBrightnessContrast, bc), StepOf(kStepDescreen, badPattern)};
    EXPECT_EQ(CheckSchemeSteps(mixed), 0);
}

TEST(SchemeCheck, NestedSchemesAreCheckedThroughAndBounded)
{
    TempDir dir;
    const BrightnessContrastParams bc{12, 0, 10, -5};
    const DescreenParams badPattern{16, 0, 7, 50, 1};
    const std::u16string good = platform::ToUtf16(dir.File("good.bvscm"));
    const std::u16string broken = platform::ToUtf16(dir.File("broken.bvscm"));
    const std::u16string self = platform::ToUtf16(dir.File("self.bvscm"));
    // Saving does not judge parameters: the broken and the self-naming scheme are both written,
    // and only the check refuses them.
    ASSERT_EQ(SaveAutomationScheme(good, {StepOf(kStepBrightnessContrast, bc)}), 1);
    ASSERT_EQ(SaveAutomationScheme(broken, {StepOf(kStepDescreen, badPattern)}), 1);
    ASSERT_EQ(SaveAutomationScheme(self, {PathStep(self)}), 1);
    EXPECT_EQ(CheckSchemeStep(PathStep(good)), 1);
    // The path itself is well formed here; the 0 comes from the descreen step inside the file.
    EXPECT_EQ(CheckSchemeStep(PathStep(broken)), 0);
    // Following this path leads back to the same file each time, so the check has to give up at
    // some depth and return 0.
    EXPECT_EQ(CheckSchemeStep(PathStep(self)), 0);
}

TEST(SchemeCheck, ShippedSchemesPassAndChangeAPhoto)
{
    const std::filesystem::path folder = BREVANT_SOURCE_DIR "/resources/Schemes";
    ScopedImage<ImageBGRA16> photo;
    ASSERT_EQ(CreateImageBGRA16(*photo, 40, 30), 1);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            // The gradients stay within 16 bits at the far corner: 39 * 1500 = 58500, 20000 + 29 *
            // 900 = 46100 and 50000 - 39 * 700 = 22700.
            photo->Row(y)[x] = Pixel16{static_cast<uint16_t>(x * 1500), static_cast<uint16_t>(20000 + y * 900),
                                       static_cast<uint16_t>(50000 - x * 700), 65535};
        }
    }
    int count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".bvscm") continue;
        ++count;
        SchemeDefinition scheme;
        ASSERT_EQ(LoadAutomationScheme(platform::ToUtf16(file.path().string()), scheme), 1);
        EXPECT_EQ(CheckSchemeSteps(scheme), 1) << file.path();
        CAutomationScheme runner;
        ScopedImage<ImageBGRA16> out;
        runner.SetImages(photo.get(), out.get(), &scheme);
        ASSERT_EQ(runner.Run(), 1) << file.path();
        // A run that merely copied the photo would also return 1, so at least one byte has to
        // differ.
        EXPECT_NE(std::memcmp(out->data, photo->data, static_cast<size_t>(photo->byteSize)), 0) << file.path();
    }
    // Without this count an empty folder would pass, as the loop would test nothing. Adding or
    // removing a scheme file means changing the number.
    EXPECT_EQ(count, 5);
}
