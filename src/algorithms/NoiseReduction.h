// Noise reduction in 16-bit Y/Cb/Cr (step type 29). The luminance is smoothed
// along the local edge direction, then denoised patch by patch: each 5 x 5
// patch moves toward the weighted mean of the most similar patches near it,
// less so on strong edges. The chroma is averaged at half resolution over
// nearby pixels of similar luminance and colour. EstimateNoiseLevel gives the
// noise dialog its starting strength.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <mutex>

// Stored unchanged in history entries and schemes (20 bytes, little-endian).
struct NoiseReductionParams {
    uint16_t size;          // 20
    uint16_t alignment;     // not read
    int32_t strength;       // 0..100 (the dialog's range; skin smoothing passes 90)
    int32_t chroma;         // non-zero runs the chroma pass
    int32_t luminanceOff;   // zero runs the luminance patch pass
    uint8_t patchMode;      // 0, 1 or 2 (any other value acts as 1)
    uint8_t alignment2[3];  // not read
};
static_assert(sizeof(NoiseReductionParams) == 20);

class CNoiseReduction : public CAlgorithm {
public:
    static constexpr int32_t kMaxStrength = 100;
    static constexpr int32_t kMaxMatches = 20;
    // Images narrower and lower than this are copied unchanged.
    static constexpr int32_t kMinSide = 256;

    CNoiseReduction();
    ~CNoiseReduction() override;

    // 1 done (also when cancelled), 0 for a missing or out-of-range block or
    // an allocation failure (the destination then holds the copy of the
    // source, or nothing when even that failed).
    int Run() override;
    // The luminance patch pass over the strip's rows, on the object's planes.
    int ProcessStrip(StripJob& strip) override;
    // The strips work on the shared planes: no buffers to fill or store.
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;
    // Progress counts the strips of all phases of the pass together.
    void OnStripDone(StripJob& strip) override;

    // Strength 8..100 for the noise dialog, 50 when it cannot measure.
    static int32_t EstimateNoiseLevel(const ImageBGRA16& image);

    // Exposed for tests: the edge-direction smoothing of Yp (E gets the edge
    // strengths) and the 2 x 2 mean reduction.
    int DirectionalPreSmooth();
    static int HalveGray16(Gray16& target, const Gray16& source);

    NoiseReductionParams m_block{};

    // Settings derived from the block at the start of every run.
    int32_t m_matches = 1;
    int32_t m_chromaRadius = 3;
    int32_t m_chromaThreshold = 3000;
    int32_t m_edgeBlend = 40;
    int32_t m_searchRadius = 4;
    int32_t m_innerMargin = 1;
    int32_t m_excluded = 1;

    // Working state: the Y/Cb/Cr copy (alpha slot: edge strength), the
    // pre-smoothed luminance, the edge plane (both halved in mode 2).
    ScopedImage<ImageBGRA16> m_ycc;
    ScopedImage<Gray16> m_luma;
    ScopedImage<Gray16> m_edge;

private:
    std::mutex m_stripCountLock;  // guards the two counts below
    int32_t m_stripsDone = 0;
    int32_t m_stripsTotal = 1;

    void DeriveSettings();
    int RunLuminancePass();
    void PatchDenoise(int32_t x, int32_t y);
    int ChromaPass();
    void ChromaFilter(ImageBGRA16& half, const Gray16& cb, const Gray16& cr);
};
