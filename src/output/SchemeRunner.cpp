/*
 * Replays a list of recorded steps on a 16-bit image. Run keeps the working image in the
 * destination: RunStep reads it and writes a separate output, which Run copies back before the
 * next step. RunStep picks the algorithm by step type, and the helpers below it turn stored bytes
 * into the parameter block that algorithm expects. RunNested then hands over images, block and
 * progress range, so m_stepEnd must be set before a step starts. A step naming another scheme file
 * creates a second runner one level deeper. The first failing step ends the run.
 */
#include "output/SchemeRunner.h"

#include "algorithms/AutoLevel.h"
#include "algorithms/BrightnessContrast.h"
#include "algorithms/ColorAdjust.h"
#include "algorithms/ColorMixer.h"
#include "algorithms/Curve.h"
#include "algorithms/DiffuseGlow.h"
#include "algorithms/FilmAdjust.h"
#include "algorithms/FreeRotate.h"
#include "algorithms/GaussBlur.h"
#include "algorithms/GradientFilter.h"
#include "algorithms/Defog.h"
#include "algorithms/Descreen.h"
#include "algorithms/EnhanceDynamic.h"
#include "algorithms/NoiseReduction.h"
#include "algorithms/PurpleFringe.h"
#include "algorithms/SkinClean.h"
#include "algorithms/HSBCurve.h"
#include "algorithms/ImageSize.h"
#include "algorithms/ResolutionEnhance.h"
#include "algorithms/Sharpen.h"
#include "algorithms/Threshold.h"
#include "algorithms/ToneMaker.h"
#include "algorithms/ToneTables.h"
#include "algorithms/WhiteBalance.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kPackedCurveBytes = sizeof(PackedCurve);
constexpr size_t kImageSizeBlock = 40;

// The steps' packed curves are little-endian u16 knots.
void ReadPackedCurve(const uint8_t* data, uint16_t* knots)
{
    for (int32_t k = 0; k < kPackedCurveSamples; ++k) {
        knots[k] = static_cast<uint16_t>(data[2 * k] | data[2 * k + 1] << 8);
    }
}

// Expands one stored curve into a full lookup table. The callers reserve kToneLutSize entries for
// each table, and the source must hold kPackedCurveBytes bytes.
int ExpandCurve(const uint8_t* data, uint16_t* table)
{
    uint16_t knots[kPackedCurveSamples];
    ReadPackedCurve(data, knots);
    CurvePointsToLut(knots, table);
    return 1;
}

// Turns by 90 degrees, so the output is created with width and height swapped. For a source 3 wide
// and 2 high, the top left pixel lands in row 0, column 1 (top right) when clockwise, and in row
// 2, column 0 (bottom left) otherwise.
int QuarterTurn(const ImageBGRA16& source, ImageBGRA16& output, bool clockwise)
{
    if (!CreateImageBGRA16(output, source.height, source.width)) return 0;
    const int32_t w = source.width, h = source.height;
    for (int32_t y = 0; y < h; ++y) {
        const Pixel16* row = source.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // Clockwise: source row y becomes output column h - 1 - y.
            if (clockwise) {
                output.Row(x)[h - 1 - y] = row[x];
            } else {
                output.Row(w - 1 - x)[y] = row[x];
            }
        }
    }
    return 1;
}

// Left-right mirroring reverses the pixels within each row. The other case keeps rows intact and
// takes them from the bottom up, so each can be copied whole.
int Mirror(const ImageBGRA16& source, ImageBGRA16& output, bool leftRight)
{
    if (!CreateImageBGRA16(output, source.width, source.height)) return 0;
    const int32_t w = source.width, h = source.height;
    for (int32_t y = 0; y < h; ++y) {
        const Pixel16* in = source.Row(leftRight ? y : h - 1 - y);
        Pixel16* out = output.Row(y);
        if (leftRight) {
            for (int32_t x = 0; x < w; ++x) out[x] = in[w - 1 - x];
        } else {
            std::memcpy(out, in, static_cast<size_t>(w) * sizeof(Pixel16));
        }
    }
    return 1;
}

// The stored block's own size field must lie within the stored bytes.
bool SizeFieldFits(const SchemeStep& step)
{
    // One byte alone cannot hold the two-byte field and is refused, while no bytes at all is
    // accepted because StoredBlock supplies a stand-alone empty block.
    if (step.params.size() < 2) return step.params.empty();
    const uint16_t stated = static_cast<uint16_t>(step.params[0] | step.params[1] << 8);
    return stated <= step.params.size();
}

// A step with no stored bytes gets a block whose size field is 0.
const void* StoredBlock(const SchemeStep& step)
{
    // Static storage keeps this pointer valid after the return. The other result points into the
    // step itself, which therefore has to outlive the algorithm's run.
    static const uint8_t kEmpty[8] = {};
    return step.params.empty() ? kEmpty : step.params.data();
}

}  // namespace

// The weights are relative and need no fixed sum, since Run divides by their total. Types that
// reach the default, 36 and 37 among them, run without moving the progress.
int32_t GetSchemeStepWeight(uint16_t stepType)
{
    switch (stepType) {
    case 2: case 3: case 4: case 5: return 2;
    case 13: case 14: case 18: case 22: case 23: return 5;
    case 1: case 19: return 8;
    case 8: case 10: case 12: case 15: case 20: case 21: case 31: return 15;
    case 24: case 34: return 25;
    case 25: case 26: case 27: return 35;
    case 28: case 30: case 35: return 40;
    case 29: return 80;
    case 32: return 120;
    default: return 0;
    }
}

int AdaptSchemeImageSize(uint32_t rule, uint32_t recordedWidth, uint32_t recordedHeight,
                         uint32_t width, uint32_t height, int32_t& newWidth, int32_t& newHeight)
{
    if (width == 0 || height == 0) return 0;
    // 64-bit products: the stored sizes are outside input.
    const uint64_t rw = recordedWidth, rh = recordedHeight, w = width, h = height;
    uint64_t nw = 0, nh = 0;
    switch (rule) {
    case 1:
        nw = rw;
        // The recorded width is kept and the height follows the photo: 1200 recorded for a 4000 x
        // 3000 image gives 1200 * 3000 / 4000 = 900. Integer division drops any fraction.
        nh = rw * h / w;
        break;
    case 2:
        nw = rh * w / h;
        nh = rh;
        break;
    case 3: {
        // The longer recorded side goes to the photo's longer side, whichever way the recorded
        // image lay. Recorded 1200 x 800 on a 3000 x 4000 portrait gives 900 x 1200.
        const uint64_t m = std::max(rw, rh);
        if (w > h) {
            nw = m;
            nh = m * h / w;
        } else {
            nh = m;
            nw = m * w / h;
        }
        break;
    }
    case 4: {
        // The recorded pixel count in the photo's own proportions.
        const double scale = std::sqrt(static_cast<double>(rw) * static_cast<double>(rh) /
                                       (static_cast<double>(w) * static_cast<double>(h)));
        // A recorded 1000 x 1000 on a 4000 x 1000 image has scale 0.5 and gives 2000 x 500. Adding
        // 0.5 before floor rounds to the nearest pixel.
        const double fw = std::floor(static_cast<double>(w) * scale + 0.5);
        const double fh = std::floor(static_cast<double>(h) * scale + 0.5);
        // The range is tested while the values are still doubles, because converting one too large
        // for the integer type would be undefined.
        if (!(fw >= 1 && fh >= 1 && fw <= kMaxImageSide && fh <= kMaxImageSide)) return 0;
        nw = static_cast<uint64_t>(fw);
        nh = static_cast<uint64_t>(fh);
        break;
    }
    default: return 0;
    }
    // Rules 1 to 3 can give products beyond the signed 64-bit range. Capping first keeps the value
    // positive when it is converted for the size check.
    const auto capped = [](uint64_t v) {
        return static_cast<int64_t>(std::min<uint64_t>(v, uint64_t{1} << 30));
    };
    // A very flat image can round a side down to 0, and that is refused. The outputs are written
    // only after this check, so a failure leaves the caller's values as they were.
    if (nw == 0 || nh == 0 || !IsSaneImageSize(capped(nw), capped(nh))) return 0;
    newWidth = static_cast<int32_t>(nw);
    newHeight = static_cast<int32_t>(nh);
    return 1;
}

int CAutomationScheme::Run()
{
    m_scheme = static_cast<const SchemeDefinition*>(m_params);
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    // The destination starts as a copy of the source, so an empty scheme, a folder or a null
    // scheme still leaves a complete image there.
    if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    if (!m_scheme || m_scheme->folderFlag) return 1;

    // Starting at 1 avoids a division by zero when no step has a weight, and keeps the progress
    // below 100. Weights 15 and 5 make a total of 21, so progress goes to 71 and then 95.
    int64_t total = 1;
    for (const SchemeStep& step : m_scheme->steps) total += GetSchemeStepWeight(step.stepType);
    int64_t done = 0;
    int32_t progress = 0;
    ScopedImage<ImageBGRA16> output;
    for (const SchemeStep& step : m_scheme->steps) {
        const int32_t weight = GetSchemeStepWeight(step.stepType);
        // RunNested passes this on as the end of the nested algorithm's range, so it has to be set
        // before RunStep.
        m_stepEnd = static_cast<int32_t>((done + weight) * 100 / total);
        // The previous step's output may have another size, since turns and resizing change it.
        // Its content is already copied into the destination.
        FreeImageBuffer(*output);
        const int result = RunStep(step, *m_destination, *output, progress);
        done += weight;
        progress = static_cast<int32_t>(done * 100 / total);
        SetProgress(progress);
        if (!result) return 0;
        if (result == 1 && !CopyImageBGRA16(*m_destination, output.get())) return 0;
        if (IsCancelled()) return 1;
    }

    // The blend needs pixels that match one to one, so a run that ended with other dimensions
    // keeps the full result whatever the strength is.
    const int32_t s = m_strength;
    if (s < 100 && s >= 0 && m_destination->width == m_source->width &&
        m_destination->height == m_source->height) {
        for (int64_t i = 0; i < m_source->pixelCount; ++i) {
            const Pixel16& a = m_source->Pixels()[i];
            Pixel16& b = m_destination->Pixels()[i];
            // At strength 25 a source value of 1000 and a result of 2000 give (75000 + 50000) /
            // 100 = 1250. The fourth channel is left as the steps made it.
            b.b = static_cast<uint16_t>((a.b * (100 - s) + b.b * s) / 100);
            b.g = static_cast<uint16_t>((a.g * (100 - s) + b.g * s) / 100);
            b.r = static_cast<uint16_t>((a.r * (100 - s) + b.r * s) / 100);
        }
    }
    return 1;
}

// The algorithm keeps to the progress range from progressStart to m_stepEnd by way of its parent.
// Any nonzero result becomes 1, so Run copies the output back.
int CAutomationScheme::RunNested(CAlgorithm& algorithm, ImageBGRA16& current, ImageBGRA16& output,
                                 const void* block, int32_t progressStart)
{
    algorithm.SetImages(&current, &output, block);
    algorithm.SetParent(this, progressStart, m_stepEnd);
    return algorithm.Run() ? 1 : 0;
}

int CAutomationScheme::RunStep(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                               int32_t start)
{
    // For blocks that the algorithm reads in their stored form. The size field is checked against
    // the real length first, so a block claiming 40 bytes with 12 stored fails the step.
    const auto stored = [&](CAlgorithm& algorithm) {
        if (!SizeFieldFits(step)) return 0;
        return RunNested(algorithm, current, output, StoredBlock(step), start);
    };
    const auto bareDouble = [&](CAlgorithm& algorithm) {
        // One f64 without a size field: exactly 8 bytes.
        if (step.params.size() != sizeof(double)) return 0;
        return RunNested(algorithm, current, output, step.params.data(), start);
    };
    // Used by types 13 and 14 alone: a nonzero first byte selects the linear variant, and a step
    // without bytes takes the other one.
    const bool linear = !step.params.empty() && step.params[0] != 0;
    switch (step.stepType) {
    case 1: { CAFilmAdjust a; return stored(a); }
    case 2: return QuarterTurn(current, output, true);
    case 3: return QuarterTurn(current, output, false);
    case 4: return Mirror(current, output, true);
    case 5: return Mirror(current, output, false);
    case 8: { CRotate a; return stored(a); }
    case 10: { CBarrelDistort a; return stored(a); }
    case 12: return RunImageSize(step, current, output, start);
    case 13:
        return (linear ? AutoLevelsPerChannelLinear(&current, output, 2.0)
                       : AutoLevelsPerChannel(&current, output, 2.0)) ? 1 : 0;
    case 14:
        return (linear ? AutoContrastLumaLinear(&current, output)
                       : AutoContrastLuma(&current, output, 2)) ? 1 : 0;
    case 15: {
        CWhiteBalance a;
        // Stored bytes are not read for this type; the default parameters are used on each image.
        const WhiteBalanceParams automatic{};
        return RunNested(a, current, output, &automatic, start);
    }
    case 18: { CBrightnessContrast a; return stored(a); }
    case 19: { CColorMixer a; return stored(a); }
    case 20: { CColorAdjust a; return stored(a); }
    case 21: { CToneMaker a; return stored(a); }
    case 22: return RunCurve(step, current, output, start);
    case 23: return RunHueCurve(step, current, output, start);
    case 24: { CThreshold a; return stored(a); }
    case 25: return RunSharpen(step, current, output, start);
    case 26: { CResEnhance a; return bareDouble(a); }
    case 27: { CGaussBlur a; return bareDouble(a); }
    case 28: { CDiffuseFilter a; return stored(a); }
    case 29: { CNoiseReduction a; return stored(a); }
    case 30: { CDefog a; return stored(a); }
    case 31: { CGradientFilter a; return stored(a); }
    case 32: { CDescreen a; return stored(a); }
    case 34: { CPurpleFringe a; return stored(a); }
    case 35: { CEnhanceDynamic a; return stored(a); }
    case 36: return RunSchemeFile(step, current, output, start);
    case 37: { CSkinClean a; return stored(a); }
    // 6, 7, 9, 11, 16, 17 and 33 are never recorded.
    default: return 0;
    }
}

int CAutomationScheme::RunImageSize(const SchemeStep& step, ImageBGRA16& current,
                                    ImageBGRA16& output, int32_t start)
{
    if (m_keepSize) return CopyImageBGRA16(output, &current);
    // The defaults go in before the stored bytes, so a step shorter than 40 bytes keeps them in
    // the part it does not cover.
    uint8_t block[kImageSizeBlock] = {};
    block[0] = static_cast<uint8_t>(kImageSizeBlock);
    block[20] = 1;
    // A step without parameter bytes keeps the defaults (and then fails for
    // want of a rule); its empty vector has no data to copy from.
    if (!step.params.empty()) {
        std::memcpy(block, step.params.data(), std::min(step.params.size(), kImageSizeBlock));
    }
    std::memset(block + 16, 0, 4);  // the document pointer of the recording program
    ImageSizeParams params{};
    if (!ReadImageSizeStored(block, kImageSizeBlock, params)) return 0;
    int32_t width = 0, height = 0;
    const auto u32 = [](int32_t v) { return static_cast<uint32_t>(v); };
    if (!AdaptSchemeImageSize(u32(params.schemeSizeRule), u32(params.width), u32(params.height),
                              u32(current.width), u32(current.height), width, height)) {
        return 0;
    }
    // The recorded size has served its purpose as input to the rule. The resizer must see the size
    // adapted to this image instead.
    params.width = width;
    params.height = height;
    CImageSize sizer;
    return RunNested(sizer, current, output, &params, start);
}

int CAutomationScheme::RunCurve(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                                int32_t start)
{
    if (step.params.empty()) return 0;
    const uint8_t mode = step.params[0];
    // Modes above 4 are never recorded: such a step fails.
    if (mode > 4) return 0;
    // Modes 0 and 4 store a single curve and modes 1 to 3 store three, back to back after the mode
    // byte.
    const size_t count = (mode == 0 || mode == 4) ? 1 : 3;
    if (step.params.size() < 1 + count * kPackedCurveBytes) return 0;
    std::vector<uint16_t> tables;
    try {
        tables.resize(count * kToneLutSize);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        ExpandCurve(step.params.data() + 1 + i * kPackedCurveBytes,
                    tables.data() + i * kToneLutSize);
    }
    CurveParams params{};
    params.size = sizeof(CurveParams);
    params.channel = mode;
    params.entries = static_cast<uint32_t>(count * kToneLutSize);
    // The block holds only a pointer, so the vector must stay alive and must not be resized until
    // RunNested returns.
    params.tables = tables.data();
    CCurve curve;
    return RunNested(curve, current, output, &params, start);
}

int CAutomationScheme::RunHueCurve(const SchemeStep& step, ImageBGRA16& current,
                                   ImageBGRA16& output, int32_t start)
{
    // There is no mode byte here: three curves start at offset 0. Longer data is accepted and the
    // rest ignored.
    if (step.params.size() < 3 * kPackedCurveBytes) return 0;
    std::vector<uint16_t> tables;
    try {
        tables.resize(3 * kToneLutSize);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (size_t i = 0; i < 3; ++i) {
        ExpandCurve(step.params.data() + i * kPackedCurveBytes, tables.data() + i * kToneLutSize);
    }
    CHSBCurve curve;
    // The three tables, laid end to end, are themselves the parameter block.
    return RunNested(curve, current, output, tables.data(), start);
}

int CAutomationScheme::RunSharpen(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                                  int32_t start)
{
    SharpenParams block{};
    PackedCurve curve{};
    if (!ReadSharpenStored(step.params.data(), step.params.size(), block, curve)) return 0;
    std::vector<uint16_t> table;
    try {
        table.resize(kToneLutSize);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    CurvePointsToLut(curve.samples, table.data());
    // Size and table pointer are set after the stored block is read, so they describe this
    // process's memory whatever the step held.
    block.size = sizeof(SharpenParams);
    block.table = table.data();
    CSharpen sharpen;
    return RunNested(sharpen, current, output, &block, start);
}

int CAutomationScheme::RunSchemeFile(const SchemeStep& step, ImageBGRA16& current,
                                     ImageBGRA16& output, int32_t start)
{
    // The outermost run has nesting 0, so levels 1 to 8 may run and a ninth fails. That failure
    // goes up through each level and ends the whole run.
    if (m_nesting + 1 > kMaxSchemeNesting) return 0;
    // A UTF-16 path whose terminator lies within the stored bytes.
    const size_t units = step.params.size() / 2;
    // Two bytes make one little-endian unit, and an odd last byte is never looked at. Reading
    // stops at the first zero unit; anything stored after it is ignored.
    std::u16string path;
    bool terminated = false;
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(step.params[2 * i] | step.params[2 * i + 1] << 8);
        if (c == 0) {
            terminated = true;
            break;
        }
        path.push_back(c);
    }
    if (!terminated || path.empty()) return 0;
    SchemeDefinition nested;
    if (!LoadAutomationScheme(path, nested)) return 0;
    CAutomationScheme runner;
    runner.m_nesting = m_nesting + 1;
    // The inner run gives its full result, because the outer run does the blending with the source
    // once at its end.
    runner.m_strength = 100;
    runner.m_keepSize = 0;
    return RunNested(runner, current, output, &nested, start);
}
