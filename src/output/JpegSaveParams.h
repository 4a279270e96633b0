// JpegOptimizeParams, the parameter block of the JPEG optimiser, and its
// 2368-byte stored form (the layout kept in jpgsave.set). The stored form is
// little-endian and written field by field; the three image references exist
// in memory only and are stored as zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/PixelBuffers.h"

constexpr uint8_t kJpegChromaSubsampled = 0;
constexpr uint8_t kJpegChromaFull = 1;
constexpr uint8_t kJpegChromaByDetail = 2;

constexpr uint8_t kJpegResizeNone = 0;
constexpr uint8_t kJpegResizeWidth = 1;
constexpr uint8_t kJpegResizeHeight = 2;
constexpr uint8_t kJpegResizeLongSide = 3;
constexpr uint8_t kJpegResizePixels = 4;

constexpr uint8_t kJpegTargetNone = 0;
constexpr uint8_t kJpegTargetRescale = 1;
constexpr uint8_t kJpegTargetQuality = 2;

// Output flag values: 2 encodes and writes, 4 encodes only (it wins over 2).
constexpr uint8_t kJpegOutputWrite = 2;
constexpr uint8_t kJpegOutputComputeOnly = 4;

constexpr size_t kJpegOutputPathUnits = 1024;
constexpr size_t kJpegOptimizeParamsSize = 2368;

struct JpegOptimizeParams {
    uint8_t formatMark = 2;  // nothing reads it
    uint8_t alignment1[3] = {};
    int32_t quality = 90;    // 0..100; 0 is encoded as 100
    uint8_t chromaMode = kJpegChromaSubsampled;
    uint8_t metadataMode = 0;  // 0 none, 1 limited, 2 all (applied by the save dialogs)
    uint8_t adaptiveTable = 0;
    uint8_t damping = 0;
    int32_t smoothing = 0;  // percent
    uint8_t resizeMode = kJpegResizeNone;
    uint8_t alignment2[3] = {};
    int32_t resizeLimit = 0;  // pixels (modes 1-3) or a pixel count (mode 4)
    uint8_t targetMode = kJpegTargetNone;
    uint8_t alignment3[3] = {};
    int32_t targetKB = 0;
    uint8_t outputFlags = 0;
    uint8_t alignment4 = 0;
    char16_t outputPath[kJpegOutputPathUnits] = {};  // empty: nothing is written
    uint8_t alignment5[6] = {};
    const ImageBGRA8* source = nullptr;  // read only
    ImageBGRA8* work = nullptr;          // receives the decoded result
    void* third = nullptr;               // set by callers, read by nobody
    uint8_t reserved[256] = {};
};

// Stored form: out receives kJpegOptimizeParamsSize bytes.
void WriteJpegOptimizeParams(const JpegOptimizeParams& params, uint8_t* out);
// Reads size bytes (at most kJpegOptimizeParamsSize) over a default-free,
// zeroed block: a shorter record leaves the tail zero. The image references
// stay null and the output path always ends in a terminator.
void ReadJpegOptimizeParams(const uint8_t* data, size_t size, JpegOptimizeParams& params);
// A block with every field zero except the format mark (what a zeroed record
// reads as).
JpegOptimizeParams ZeroJpegOptimizeParams();
