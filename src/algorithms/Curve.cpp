/*
 * Applies tone curves to 16-bit images by table look-up and converts the tables to and from a
 * compact byte form. A run validates the parameter block, plans strips and maps each one; only the
 * luma case goes through Y/Cb/Cr and back. The block is kept by value but its tables by pointer,
 * so SetParams must succeed before a strip is processed.
 */
#include "algorithms/Curve.h"

#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"

#include <cstring>
#include <new>

// All checks work on a local copy, so a refused block leaves m_block as it was.
int CCurve::SetParams(const void* block)
{
    CurveParams copy{};
    if (!CopyParamBlock(copy, block)) return 0;
    // A block stating less than the whole record would leave the table
    // pointer partly copied.
    uint16_t stated = 0;
    std::memcpy(&stated, block, 2);
    if (stated < sizeof(CurveParams)) return 0;
    const bool threeTables = copy.channel >= kCurveRed && copy.channel <= kCurveBlue;
    const bool oneTable = copy.channel == kCurveComposite || copy.channel == kCurveLuma;
    if (threeTables || oneTable) {
        // Channels 1 to 3 each need all three tables, 196608 entries, even though the block names
        // one channel. Unknown channels need none, because ProcessStrip only copies for them.
        const uint32_t needed = (threeTables ? 3u : 1u) * kToneLutSize;
        if (!copy.tables || copy.entries < needed) return 0;
    }
    m_block = copy;
    return 1;
}

int CCurve::Run()
{
    if (!SetParams(m_params)) return 0;
    // Each output pixel depends on one input pixel, so the strips need no margin.
    if (!PlanStrips(0, 0)) return 0;
    return RunStrips();
}

int CCurve::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    const ImageBGRA16& source = *strip.sourceStrip;
    ImageBGRA16& output = *strip.outputStrip;
    const uint16_t* first = m_block.tables;
    switch (m_block.channel) {
    case kCurveComposite:
        return MapImageThroughLuts(source, output, first, first, first);
    case kCurveRed:
    case kCurveGreen:
    case kCurveBlue:
        // The tables are stored red first but passed blue first: blue starts at entry 131072,
        // green at 65536, red at 0.
        return MapImageThroughLuts(source, output, first + 2 * kToneLutSize,
                                   first + kToneLutSize, first);
    case kCurveLuma:
        // The conversions below work in place on the output, so a separate source must be copied
        // first to stay unchanged.
        if (&source != &output && !CopyImageBGRA16(output, &source)) return 0;
        ImageToYCbCr16(output);
        ApplyLutToChannel(nullptr, output, 2, first);  // Y lies in the R slot
        YCbCr16ToImage(output);
        return 1;
    default:
        if (&source == &output) return 1;
        return CopyImageBGRA16(output, &source);
    }
}

int CCurve::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    return PrepareStripInPlace(strip);
}

namespace {

// A count of 0 marks an unknown channel, which packing and unpacking both refuse.
int32_t StoredTableCount(int32_t channel)
{
    if (channel == kCurveComposite || channel == kCurveLuma) return 1;
    if (channel >= kCurveRed && channel <= kCurveBlue) return 3;
    return 0;
}

// Samples are little-endian u16 in the stored form.
int ExpandCurves(const uint8_t* data, int32_t count, std::vector<uint16_t>& tables)
{
    try {
        tables.assign(size_t(count) * kToneLutSize, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t c = 0; c < count; ++c) {
        PackedCurve curve{};
        for (int32_t k = 0; k < kPackedCurveSamples; ++k) {
            const uint8_t* at = data + (int64_t{c} * kPackedCurveSamples + k) * 2;
            // The bytes 0x34, 0x12 give 0x1234 on any host, whatever its byte order.
            curve.samples[k] = static_cast<uint16_t>(at[0] | (at[1] << 8));
        }
        CurvePointsToLut(curve.samples, tables.data() + int64_t{c} * kToneLutSize);
    }
    return 1;
}

}  // namespace

int PackCurveStep(int32_t channel, const uint16_t* tables, std::vector<uint8_t>& block)
{
    const int32_t count = StoredTableCount(channel);
    if (count == 0 || !tables) return 0;
    // The block has 1 + 264 = 265 bytes for one table and 1 + 792 = 793 for three.
    block.assign(1 + size_t(count) * sizeof(PackedCurve), 0);
    block[0] = static_cast<uint8_t>(channel);
    for (int32_t c = 0; c < count; ++c) {
        PackedCurve curve{};
        LutToCurvePoints(tables + int64_t{c} * kToneLutSize, curve.samples);
        for (int32_t k = 0; k < kPackedCurveSamples; ++k) {
            uint8_t* at = block.data() + 1 + (int64_t{c} * kPackedCurveSamples + k) * 2;
            at[0] = static_cast<uint8_t>(curve.samples[k] & 0xFF);
            at[1] = static_cast<uint8_t>(curve.samples[k] >> 8);
        }
    }
    return 1;
}

int UnpackCurveStep(const uint8_t* block, size_t size, int32_t& channel,
                    std::vector<uint16_t>& tables)
{
    if (!block || size < 1) return 0;
    const int32_t count = StoredTableCount(block[0]);
    // ExpandCurves checks no length itself; this exact match keeps its reads inside the block and
    // refuses trailing bytes.
    if (count == 0 || size != 1 + size_t(count) * sizeof(PackedCurve)) return 0;
    if (!ExpandCurves(block + 1, count, tables)) return 0;
    // Set only after the tables are expanded, so a failure leaves the caller's channel unchanged.
    channel = block[0];
    return 1;
}

int UnpackHueCurveStep(const uint8_t* block, size_t size, std::vector<uint16_t>& tables)
{
    // This form has no channel byte: the records start at offset 0 and there are always three.
    if (!block || size != 3 * sizeof(PackedCurve)) return 0;
    return ExpandCurves(block, 3, tables);
}
