// Alignment of hand-held bursts: how a second shot is displaced against a base
// shot, as an affine map from base to second-shot coordinates. Found from edge
// images: a coarse global shift, a grid of textured blocks matched locally, and
// a least-squares fit of the block displacements. Also the helpers the merge
// commands use around it: the photo-match test, the mean luma that sorts
// exposures, and the samplers that read a shot through a transform.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <vector>

// A base pixel (x, y) lies at x' = a x + b y + c, y' = d x + e y + f in the
// second shot.
struct ShotTransform {
    int32_t valid = 1;
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;
};

struct BlockMatch {
    int32_t column;  // 0..9
    int32_t row;     // 0..9
    int32_t left, top, right, bottom;  // base coordinates, right and bottom exclusive
    int32_t dx, dy;  // full shift from base to second shot
};

// In memory only. The run overwrites the alpha channel of both shots with
// their edge images.
struct ShakeMapParams {
    ImageBGRA8* base;
    ImageBGRA8* second;
};

class CShakeMap : public CAlgorithm {
public:
    static constexpr int32_t kMinSide = 1024;
    static constexpr int32_t kGrid = 10;

    // 1 when a transform was fitted; 0 (identity kept) for missing pixels, a
    // base under 1024 pixels on a side, an edge image that cannot be made, or
    // too few textured blocks.
    int Run() override;

    // Alpha of every pixel becomes the 3x3 edge strength of its luma (0 on the
    // border). 0 when the temporary plane cannot be made.
    static int BuildEdgeImage(ImageBGRA8& shot);

    std::vector<BlockMatch> m_matches;
    ShakeMapParams m_block{};
    int32_t m_gx = 0;
    int32_t m_gy = 0;
    ShotTransform m_transform{};

private:
    void FindGlobalShift(const ImageBGRA8& base, const ImageBGRA8& second);
    void BuildBlockGrid(const ImageBGRA8& base, const ImageBGRA8& second);
    void RefineBlock(const ImageBGRA8& base, const ImageBGRA8& second, BlockMatch& match) const;
    int FitTransform();
};

// 1 when two pictures can be merged as shots of one scene: same size, and
// (unless sizeOnly) the brightness balance of their halves agrees.
int CheckPhotosMatch(const ImageBGRA8& a, const ImageBGRA8& b, bool sizeOnly);
// Mean over all pixels of (6 G + 3 R + B) / 10; 0 for an empty image.
int MeanLuma8(const ImageBGRA8& image);
// The shot read bilinearly at the transformed position of base pixel (x, y);
// 0 when that lies outside the shot. Alpha of the result: 255 (8-bit), 0 (16-bit).
int SampleAffine8(const ImageBGRA8& shot, int32_t x, int32_t y, Pixel8& out, const ShotTransform& t);
int SampleAffine16(const ImageBGRA16& shot, int32_t x, int32_t y, Pixel16& out,
                   const ShotTransform& t);
