// CChromakey: the mask of a photo taken in front of a coloured backdrop. From
// one to ten sampled backdrop colours it estimates each pixel's alpha by how
// close its hue lies to the backdrop's and how colourful it is, stretches the
// alphas by a histogram threshold, un-mixes the backdrop's tint out of the
// partly transparent pixels and, optionally, smooths the mask and pulls edge
// colours toward the nearby foreground. The destination gets the freed
// colours with the mask as 16-bit alpha.
//
// Results of Run: 1 done, 0 failed (no memory, unusable parameters or
// images), kChromakeyCancelled when a cancel stopped the run: the destination
// then holds intermediate data (HSL words, unfinished alphas) that must not be
// taken as a result.
#pragma once

#include "algorithms/Algorithm.h"
#include "core/PixelBuffers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int32_t kChromakeyMaxKeys = 10;
constexpr int kChromakeyCancelled = 2;

// Stored as in memory (history and scheme data): natural alignment, 90 bytes.
struct ChromakeyParams {
    uint16_t size;
    Pixel16 keyColors[kChromakeyMaxKeys];  // sampled backdrop colours
    uint8_t keyCount;                      // valid key colours, 1..10
    uint16_t sensitivity;                  // 0..100
    uint8_t edgeRefine;                    // pull edge colours toward the foreground
    uint8_t removeReflection;              // balance the channels by the key first
    uint8_t feather;                       // smooth the mask
};
static_assert(sizeof(ChromakeyParams) == 90);
static_assert(offsetof(ChromakeyParams, keyCount) == 82);
static_assert(offsetof(ChromakeyParams, sensitivity) == 84);
static_assert(offsetof(ChromakeyParams, feather) == 88);

// Size set, no key colours, sensitivity 50, edge refine on, the rest off.
void InitChromakeyParams(ChromakeyParams& params);

class CChromakey : public CAlgorithm {
public:
    CChromakey();
    ~CChromakey() override;

    int Run() override;

    // Set when the last run found a grey key and cut by colour distance only.
    int32_t NearGreyFlag() const { return m_nearGrey; }
    bool WasCancelled() const { return m_cancelled; }
    // The key colour the last run chose (the darkest sample).
    const Pixel16& KeyColor() const { return m_key; }

    // Tables of the last run (null before the first run that built them).
    const int32_t* SquareTable() const { return m_square.get(); }
    const uint16_t* GaussTable() const { return m_gauss.get(); }
    const uint16_t* HueSimilarityTable() const { return m_hueSimilarity.get(); }
    // 0 blue, 1 green, 2 red.
    const uint16_t* BalanceCurve(int channel) const;
    // After a run: the alpha each pixel was given by the un-mixing.
    const Gray16& RawAlpha() const { return m_rawAlpha; }

private:
    void ChooseKey();
    bool IsNearGreyKey() const;
    void CutNearGrey();
    int BuildTables();
    int EstimateAlpha();  // 1 done, 0 cancelled
    int Unmix();          // 1 done, 0 cancelled
    int Feather();        // 1 done, 0 no memory
    int RefineEdges();    // 1 done, 0 cancelled
    // Each channel mixed toward the colour's luma by the hue's backdrop
    // similarity (its high byte, 0..255).
    Pixel16 Desaturate(const Pixel16& colour) const;
    Pixel16 DesaturateByHue(const Pixel16& colour, uint16_t hue) const;

    ChromakeyParams m_paramsCopy{};
    Pixel16 m_key{};
    int32_t m_nearGrey = 0;
    bool m_cancelled = false;
    Gray16 m_rawAlpha{};
    std::unique_ptr<int32_t[]> m_square;
    std::unique_ptr<uint16_t[]> m_curves;  // blue, green, red: 65536 entries each
    std::unique_ptr<uint16_t[]> m_gauss;
    std::unique_ptr<uint16_t[]> m_hueSimilarity;
    bool m_balanceOn = false;
};
