// Descreen (step type 32, "hisDescreen"): removes the regular dot pattern a
// printing screen leaves in a scan. Overlapping 256 x 256 blocks go through a
// 2-D cosine transform; coefficients standing far above the typical magnitude
// of their frequency band (the screen's peaks) are damped, then the block is
// transformed back.
#pragma once

#include "algorithms/Algorithm.h"
#include "algorithms/FrequencyTransform.h"

#include <cstdint>

// Stored unchanged in history entries and scheme files (16 bytes).
struct DescreenParams {
    uint16_t size;        // 16
    uint16_t alignment;   // not read
    int32_t patternSize;  // 0 small, 1 medium, 2 big; any other value damps nothing
    int32_t strength;     // 0..100; the dialog passes 50
    int32_t lumaOnly;     // non-zero: only Y of a Y/Cb/Cr copy; zero: B, G and R each
};
static_assert(sizeof(DescreenParams) == 16);

class CDescreen : public CAlgorithm {
public:
    CDescreen() { m_edgeMode = kEdgeMirror; }

    // 1 done; 0 when the block is missing or its strength is outside 0..100,
    // or a buffer cannot be allocated.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;

    // The highest band left untouched for a pattern size (256: none damped).
    static int32_t BandCutoff(int32_t patternSize);
    // Per band r = (i + j) / 2 of a 256 x 256 coefficient block: the mean of
    // the |C| below four times the band's plain mean (0 for a band with none).
    static void BandProfile(const FrequencyBuffer& block, double* profile);
    // Damps the peaks of one 256 x 256 coefficient block in place.
    static void DampPeaks(FrequencyBuffer& block, int32_t cutoff, int32_t strength);

    DescreenParams m_block{16, 0, 1, 50, 1};
};

// Column c reflected into 0..width-1 as often as needed (the edge column not
// repeated), so blocks wider than a narrow picture never read outside it.
int32_t FoldColumn(int32_t c, int32_t width);
