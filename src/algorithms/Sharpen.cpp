/*
 * Sharpens by adding back the difference between each colour sample and its blurred copy, weighted
 * through a table lookup. Run checks the block and plans the strips; ProcessStrip then blurs one
 * strip and hands its rows to the 32-bit or 64-bit row step. The two stored-form functions turn a
 * block and its curve into bytes and back, and share no state with the class.
 */
#include "algorithms/Sharpen.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

#include "algorithms/GaussBlur.h"
#include "algorithms/ParallelRows.h"

namespace {

using platform::GetU16LE;
using platform::GetU32LE;
using platform::PutU16LE;
using platform::PutU32LE;

constexpr size_t kStoredBlockSize = 32;

// One row of the unsharp step over B, G and R (alpha is already the
// source's). 32-bit arithmetic while weight x amount fits, else 64-bit.
template <typename Wide>
[[gnu::always_inline]] inline void UnsharpRow(const uint16_t* o, const uint16_t* b, uint16_t* q, int64_t samples,
                                              const uint16_t* table, Wide amount)
{
    for (int64_t i = 0; i < samples; ++i) {
        if ((i & 3) == 3) continue;
        const int32_t d = int32_t{o[i]} - b[i];
        // With amount 50 and table[2000] = 2000, a sample of 30000 over a blur of 28000 gives e =
        // 2000 and becomes 32000. A sample of 28000 over a blur of 30000 loses only half of that
        // and becomes 27000.
        const Wide e = static_cast<Wide>(table[d < 0 ? -d : d]) * amount / 50;
        const Wide change = d < 0 ? -(e / 2) : e;
        const Wide v = o[i] + change;
        q[i] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }
}

// The row body is force-inlined so that each clone compiles it for its own instruction set; which
// clone runs is settled at run time by the processor.
__attribute__((target_clones("avx2", "default"))) void UnsharpRow32(const uint16_t* o, const uint16_t* b,
                                                                    uint16_t* q, int64_t samples,
                                                                    const uint16_t* table, int32_t amount)
{
    UnsharpRow<int32_t>(o, b, q, samples, table, amount);
}

void UnsharpRow64(const uint16_t* o, const uint16_t* b, uint16_t* q, int64_t samples, const uint16_t* table,
                  int64_t amount)
{
    UnsharpRow<int64_t>(o, b, q, samples, table, amount);
}

}  // namespace

void WriteSharpenStored(const SharpenParams& block, const PackedCurve& curve, uint8_t* out)
{
    // Clearing first leaves offsets 20 to 31 zero, so the table's address never reaches the stored
    // bytes.
    std::memset(out, 0, kSharpenStoredSize);
    PutU16LE(out, kStoredBlockSize);
    PutU16LE(out + 2, block.alignment);
    PutU32LE(out + 4, static_cast<uint32_t>(block.unused));
    uint64_t bits = 0;
    std::memcpy(&bits, &block.radius, 8);
    PutU32LE(out + 8, static_cast<uint32_t>(bits));
    PutU32LE(out + 12, static_cast<uint32_t>(bits >> 32));
    PutU32LE(out + 16, static_cast<uint32_t>(block.amount));
    for (int i = 0; i < kPackedCurveSamples; ++i) PutU16LE(out + kStoredBlockSize + 2 * i, curve.samples[i]);
}

int ReadSharpenStored(const uint8_t* data, size_t size, SharpenParams& block, PackedCurve& curve)
{
    if (!data || size < 2) return 0;
    const uint16_t stated = GetU16LE(data);
    // The stated size also locates the curve: a block that states 40 has its curve read at offset
    // 40 and the eight bytes before it skipped. On failure block and curve keep their old
    // contents.
    if (stated < kStoredBlockSize || size < stated + sizeof(PackedCurve)) return 0;
    block = SharpenParams{};
    block.size = sizeof(SharpenParams);
    block.alignment = GetU16LE(data + 2);
    block.unused = static_cast<int32_t>(GetU32LE(data + 4));
    const uint64_t bits = GetU32LE(data + 8) | uint64_t{GetU32LE(data + 12)} << 32;
    std::memcpy(&block.radius, &bits, 8);
    block.amount = static_cast<int32_t>(GetU32LE(data + 16));
    block.table = nullptr;
    const uint8_t* packed = data + stated;
    for (int i = 0; i < kPackedCurveSamples; ++i) curve.samples[i] = GetU16LE(packed + 2 * i);
    return 1;
}

int CSharpen::Run()
{
    if (!CopyParamBlock(m_block, m_params)) return 0;
    if (!m_block.table || !FiniteInRange(m_block.radius, 0.0, CGaussBlur::kMaxSigma)) return 0;
    int32_t n = 1;
    double effective = 0.0;
    if (!CGaussBlur::PlanReduction(m_block.radius, n, effective)) return 0;
    // A radius of 10 gives a margin of 40 when n is 1 and 39 when n is 2; the cast drops any
    // fraction.
    const int32_t margin = static_cast<int32_t>(4.0 * m_block.radius + 1.0 - n);
    if (!PlanStrips(0, margin)) return 0;
    return RunStrips();
}

int CSharpen::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;
    // The copy supplies alpha, which the row step skips; B, G and R are overwritten below.
    if (!CopyImageBGRA16(out, &src)) return 0;

    ScopedImage<ImageBGRA16> blurred;
    CGaussBlur blur;
    blur.SetParent(this, 0, 0);
    if (!blur.BlurImage(src, *blurred, m_block.radius)) return 0;

    const uint16_t* table = m_block.table;
    const int32_t amount = m_block.amount;
    // 65535 x 32767 still fits 32 bits.
    const bool narrow = amount >= -32767 && amount <= 32767;
    const int64_t samples = int64_t{src.width} * 4;
    RunRowsInParallel(src.height, 64, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            // Rows are walked as flat 16-bit samples starting at the first b, so alpha is every
            // fourth one, as the row step's index test expects.
            const uint16_t* o = &src.Row(y)[0].b;
            const uint16_t* b = &blurred->Row(y)[0].b;
            uint16_t* q = &out.Row(y)[0].b;
            if (narrow) {
                UnsharpRow32(o, b, q, samples, table, amount);
            } else {
                UnsharpRow64(o, b, q, samples, table, amount);
            }
        }
    });
    return 1;
}
