// Edge-directed 3x enlargement: every source pixel becomes a 3 x 3 block that
// follows the local edge direction, then optional passes restore contrast
// across edges (texture contrast), deblur, add fine luminance grain and
// soften. The engine of the "best" enlargement and of the exact 2x one.
#pragma once

#include <cstdint>

#include "algorithms/Algorithm.h"
#include "algorithms/Deconvolution.h"

struct X3EnlargeParams {
    uint16_t size;
    int32_t grain;            // luminance grain added at the end; 0 off
    int32_t antiBlur;         // deconvolution strength, iterations = antiBlur / 30; 0 off
    int32_t detail;           // nonzero: detail boost of block centres and detail smoothing
    int32_t textureContrast;  // nonzero: texture contrast pass
    int32_t smooth;           // nonzero: soften pass
};
static_assert(sizeof(X3EnlargeParams) == 24);

class CX3Enlarge : public CAlgorithm {
public:
    CX3Enlarge();
    ~CX3Enlarge() override;

    int Run() override;
    // (Re)creates the destination at three times the source's size. 1 done,
    // 0 failed (the destination may then be partly written).
    int Enlarge(const ImageBGRA16& source, ImageBGRA16& destination);

    int32_t m_sourceWidth = 0;
    int32_t m_sourceHeight = 0;
    int32_t m_destinationWidth = 0;
    int32_t m_destinationHeight = 0;
    Gray16 m_map{};  // one direction code a source pixel (see EdgeAnalysis3x.h)
    X3EnlargeParams m_block{};

private:
    int DetailSmoothing(ImageBGRA16& destination);
    int Soften(ImageBGRA16& destination);
    int TextureContrast(const ImageBGRA16& source, ImageBGRA16& destination);
    int AntiBlur(ImageBGRA16& destination);
    void AddGrain(ImageBGRA16& destination);
};

// The plain 3x enlargement of one plane: border blocks repeat their pixel,
// inner blocks blend towards their neighbours. 0 when the target cannot be
// created.
int EnlargePlane3x(const Gray16& plane, Gray16& enlarged);

// The deconvolution the anti-blur pass runs: the fixed 5 x 5 blur kernel,
// antiBlur / 30 iterations, limit mode 2, no split.
DeblurParams X3DeblurParams(int32_t antiBlur);

// Fine luminance grain of the given strength, drawn anew at every call.
void AddLuminanceGrain(ImageBGRA16& image, int32_t grain);

// The generator the grain draws from: the minimal standard one, x = 48271 x
// mod (2^31 - 1), seeded as std::minstd_rand is, its remainder taken by
// folding the product's high bits onto its low ones instead of dividing.
class CGrainGenerator {
public:
    static constexpr uint32_t kModulus = 2147483647u;
    static constexpr uint64_t kMultiplier = 48271u;

    explicit CGrainGenerator(uint64_t seed)
    {
        m_state = static_cast<uint32_t>(seed % kModulus);
        if (m_state == 0) m_state = 1;
    }
    uint32_t operator()()
    {
        m_state = Fold(kMultiplier * m_state);
        return m_state;
    }

private:
    // product mod 2^31 - 1 for a product below 2^62.
    static uint32_t Fold(uint64_t product)
    {
        uint64_t r = (product & kModulus) + (product >> 31);
        r = (r & kModulus) + (r >> 31);
        return static_cast<uint32_t>(r == kModulus ? 0 : r);
    }

    uint32_t m_state;
};
