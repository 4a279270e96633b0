// CInOutMatting: the mask of a subject from two rough marks, certain
// foreground (the inside plane) and an outer boundary beyond which all is
// background (the outside plane). The band between them is unknown: every
// unknown pixel gets a foreground and a background colour spread in from the
// known pixels around it, its alpha and un-mixed colour follow from the two,
// and fifteen passes smooth the alphas over neighbours of similar colour.
//
// The run reports progress and never looks at the cancel flag: a started
// run always completes. Source: the untouched picture; destination: the
// result, holding the picture's colours (it is made a copy of the source
// when its size differs).
#pragma once

#include "algorithms/Algorithm.h"
#include "core/PixelBuffers.h"

#include <cstdint>
#include <memory>
#include <vector>

struct InOutMattingParams {
    uint16_t size;
    uint8_t mode;          // the page's own; not read here
    const Gray8* inside;   // > 128: certain foreground
    const Gray8* outside;  // < 128: certain background (outside the drawn boundary)
};

// Trimap states.
constexpr uint8_t kTrimapUnknown = 0;
constexpr uint8_t kTrimapBackground = 128;
constexpr uint8_t kTrimapForeground = 255;

// States in the alpha byte of a colour map.
constexpr uint8_t kMapEmpty = 0;
constexpr uint8_t kMapQueued = 1;
constexpr uint8_t kMapKnown = 255;

class CInOutMatting : public CAlgorithm {
public:
    CInOutMatting();
    ~CInOutMatting() override;

    // 1 done; 0 when the parameters are missing, a marker plane has no pixels
    // or another size than the source, or an allocation fails.
    int Run() override;

    // The trimap of the last run (kept until the next run; the colour maps
    // are freed once the alphas are estimated).
    const Gray8& Trimap() const { return m_trimap; }

    // The grid step of the colour search for a picture of this size.
    static int32_t SearchStep(int32_t width, int32_t height);
    // Weight of the un-mixed colour by alpha word: 0 below 0.3, 65535 at 1.
    static uint16_t UnmixWeight(uint16_t alpha);

    // The steps of a run, public for tests. Prepare checks the parameters and
    // images and builds the trimap (0 as Run fails).
    int Prepare();
    int BuildTrimap();
    void PropagateColors();
    void SpreadColorsBySearch(ImageBGRA8& map, int32_t step);
    void FillColorsByNeighbourMean(ImageBGRA8& map);
    void EstimateAlpha();
    // 0 when the mask array cannot be allocated.
    int BuildSimilarityMasks();
    void RefineAlphaPass(int32_t pass, ImageBGRA16& copy);

private:
    void FreeWork();

    InOutMattingParams m_own{};
    Gray8 m_trimap{};
    ImageBGRA8 m_foreground{};
    ImageBGRA8 m_background{};
    // The source's channels through the sRGB encode table (no change of
    // primaries), as the colour distance sees them.
    ImageBGRA8 m_encoded{};
    std::unique_ptr<uint32_t[]> m_masks;
    std::vector<uint16_t> m_passAlpha;  // the alphas as a later pass began
};
