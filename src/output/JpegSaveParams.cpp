/*
 * Converts an optimiser parameter block to and from its stored form, field by field at fixed
 * offsets, with multi-byte values low byte first whatever the machine. Writer and reader have to
 * use the same offset for a field, so a change to one needs the same change in the other. The
 * source and work images are not stored.
 */
#include "output/JpegSaveParams.h"

#include <cstddef>
#include <cstring>

// The in-memory block keeps the stored offsets on 64-bit builds, so the two
// forms can be read side by side.
static_assert(sizeof(JpegOptimizeParams) == kJpegOptimizeParamsSize);
// The flags byte at 32 and one filler byte put the 16-bit path units on an even offset.
static_assert(offsetof(JpegOptimizeParams, outputPath) == 34);
static_assert(offsetof(JpegOptimizeParams, source) == 2088);
static_assert(offsetof(JpegOptimizeParams, reserved) == 2112);

namespace {

void PutI32(uint8_t* p, int32_t v)
{
    // Unsigned shifts give defined bytes for negative values too; 300 becomes 2C 01 00 00.
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetI32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

}  // namespace

JpegOptimizeParams ZeroJpegOptimizeParams()
{
    JpegOptimizeParams p;
    // Only these two fields are overwritten; the others keep the values of default construction.
    p.formatMark = 0;
    p.quality = 0;
    return p;
}

void WriteJpegOptimizeParams(const JpegOptimizeParams& params, uint8_t* out)
{
    // out must have room for kJpegOptimizeParamsSize bytes. Clearing them first gives the gaps
    // between the fields a fixed value, so equal parameters give equal bytes.
    std::memset(out, 0, kJpegOptimizeParamsSize);
    out[0] = params.formatMark;
    PutI32(out + 4, params.quality);
    out[8] = params.chromaMode;
    out[9] = params.metadataMode;
    out[10] = params.adaptiveTable;
    out[11] = params.damping;
    PutI32(out + 12, params.smoothing);
    out[16] = params.resizeMode;
    PutI32(out + 20, params.resizeLimit);
    out[24] = params.targetMode;
    PutI32(out + 28, params.targetKB);
    out[32] = params.outputFlags;
    for (size_t i = 0; i < kJpegOutputPathUnits; ++i) {
        out[34 + 2 * i] = static_cast<uint8_t>(params.outputPath[i]);
        out[35 + 2 * i] = static_cast<uint8_t>(params.outputPath[i] >> 8);
    }
    std::memcpy(out + 2112, params.reserved, sizeof params.reserved);
}

void ReadJpegOptimizeParams(const uint8_t* data, size_t size, JpegOptimizeParams& params)
{
    // Missing bytes of a short input read as 0 and surplus ones are dropped, so each offset below
    // can be read.
    uint8_t full[kJpegOptimizeParamsSize] = {};
    std::memcpy(full, data, size < sizeof full ? size : sizeof full);
    // Starting from a fresh block also replaces image pointers left from an earlier use. Numbers
    // are then taken as stored; CJpegOptimize::Run does the range checks.
    params = ZeroJpegOptimizeParams();
    params.formatMark = full[0];
    params.quality = GetI32(full + 4);
    params.chromaMode = full[8];
    params.metadataMode = full[9];
    params.adaptiveTable = full[10];
    params.damping = full[11];
    params.smoothing = GetI32(full + 12);
    params.resizeMode = full[16];
    params.resizeLimit = GetI32(full + 20);
    params.targetMode = full[24];
    params.targetKB = GetI32(full + 28);
    params.outputFlags = full[32];
    for (size_t i = 0; i < kJpegOutputPathUnits; ++i) {
        params.outputPath[i] = static_cast<char16_t>(full[34 + 2 * i] | full[35 + 2 * i] << 8);
    }
    // A full path field from a file carries no terminator of its own.
    params.outputPath[kJpegOutputPathUnits - 1] = 0;
    std::memcpy(params.reserved, full + 2112, sizeof params.reserved);
}
