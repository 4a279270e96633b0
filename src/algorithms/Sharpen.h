// Unsharp mask whose strength follows the size of each local difference
// through a weighting table (step type 25): dark halos get half the strength
// of light ones. Runs in strips whose margin follows the blur radius.
#pragma once

#include <cstddef>
#include <cstdint>

#include "algorithms/Algorithm.h"
#include "algorithms/ToneTables.h"

// In memory (32 bytes; size = 32). The stored form keeps a u32 0 at offset 20
// where this record holds the table pointer: see the stored-form functions.
struct SharpenParams {
    uint16_t size;
    uint16_t alignment;
    int32_t unused;
    double radius;           // Gaussian sigma in pixels
    int32_t amount;          // 50 = the weighting table's own strength
    const uint16_t* table;   // 65536 entries indexed by |difference|; the caller's
};
static_assert(sizeof(SharpenParams) == 32);

// The 296-byte form of history entries and automation schemes: the 32-byte
// block (little-endian, pointer field 0) followed by the table as a PackedCurve.
constexpr size_t kSharpenStoredSize = 296;
void WriteSharpenStored(const SharpenParams& block, const PackedCurve& curve, uint8_t* out);
// Reads the block and its curve; the table pointer is left null for the caller
// to point at the expanded curve. 0 when the data is shorter than its stated
// block or states a size below 32.
int ReadSharpenStored(const uint8_t* data, size_t size, SharpenParams& block, PackedCurve& curve);

class CSharpen : public CAlgorithm {
public:
    // The strips' success flag; 0 for a missing table or a radius that is NaN,
    // negative or above the blur's limit.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;

    SharpenParams m_block{};
};
