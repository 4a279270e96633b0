#include "algorithms/MeshTransform.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool SamePixel(const Pixel16& a, const Pixel16& b) { return std::memcmp(&a, &b, sizeof(Pixel16)) == 0; }

int Warp(ImageBGRA16& source, ImageBGRA16& destination, int32_t cell, int32_t columns, int32_t rows,
         const std::vector<MeshNode>& nodes)
{
    CMeshTransform mesh;
    mesh.SetMesh(cell, columns, nodes.data(), rows);
    mesh.SetImages(&source, &destination, nullptr);
    return mesh.Run();
}

}  // namespace

TEST(MeshTransform, ZeroMeshCopiesBitForBit)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 45, 37);
    ASSERT_EQ(Warp(*src, *dst, 8, 7, 6, std::vector<MeshNode>(42, MeshNode{0, 0})), 1);
    ASSERT_EQ(dst->width, 45);
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
}

TEST(MeshTransform, OneDisplacedNodeTouchesAtMostItsFourCells)
{
    // Node (2, 2) of a 6 x 6 grid of 8-pixel cells: the cells around it span
    // pixels 8..23 in both directions.
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 44, 42);
    std::vector<MeshNode> nodes(36, MeshNode{0, 0});
    nodes[2 * 6 + 2] = MeshNode{1.7, -2.3};
    ASSERT_EQ(Warp(*src, *dst, 8, 6, 6, nodes), 1);
    int32_t changed = 0;
    for (int32_t y = 0; y < 42; ++y) {
        for (int32_t x = 0; x < 44; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            const bool same = SamePixel(src->Row(y)[x], dst->Row(y)[x]);
            if (!inside) {
                ASSERT_TRUE(same) << x << "," << y;
            }
            changed += !same;
        }
    }
    EXPECT_GT(changed, 100);
    // The node itself shows the source at its displacement, blended.
    EXPECT_FALSE(SamePixel(dst->Row(16)[16], src->Row(16)[16]));
}

TEST(MeshTransform, PositionsOutsideThePictureFadeToTransparentBlack)
{
    // A bright picture pushed half a pixel from the left and top edges: the
    // edge pixels blend half with the outside (the integer position is the
    // floor, so nothing wraps round to a huge value), and a push far
    // outside gives transparent black. The grid reaches past the picture.
    ScopedImage<ImageBGRA16> src, dst;
    CreateImageBGRA16(*src, 30, 20);
    for (int64_t i = 0; i < src->pixelCount; ++i) {
        src->Pixels()[i] = Pixel16{static_cast<uint16_t>(1000 + 200 * (i % 30)), 60000, 30000, 65535};
    }
    std::vector<MeshNode> half(5 * 4, MeshNode{-0.5, -0.5});
    ASSERT_EQ(Warp(*src, *dst, 8, 5, 4, half), 1);
    // (0, 0): only P(0, 0) is inside, weighted 128 x 128 / 65536.
    EXPECT_EQ(dst->Row(0)[0].g, ((60000 * 128 >> 8) * 128) >> 8);
    EXPECT_EQ(dst->Row(0)[0].a, ((65535 * 128 >> 8) * 128) >> 8);
    // (0, 5): P(0, 4) and P(0, 5) inside, each at half.
    EXPECT_EQ(dst->Row(5)[0].a, (65535 * 128) >> 8);
    EXPECT_EQ(dst->Row(5)[0].b, (1000 * 128) >> 8);
    // Interior pixels blend four inside pixels of equal green.
    EXPECT_EQ(dst->Row(10)[10].g, 60000);

    std::vector<MeshNode> far(5 * 4, MeshNode{-1e6, 3.0});
    ASSERT_EQ(Warp(*src, *dst, 8, 5, 4, far), 1);
    for (int64_t i = 0; i < dst->pixelCount; ++i) {
        ASSERT_TRUE(SamePixel(dst->Pixels()[i], Pixel16{0, 0, 0, 0})) << i;
    }
}

TEST(MeshTransform, WithoutAMeshFails)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 8, 8);
    CMeshTransform mesh;
    mesh.SetImages(src.get(), dst.get(), nullptr);
    EXPECT_EQ(mesh.Run(), 0);
    const MeshNode node{1, 1};
    mesh.SetMesh(0, 1, &node, 1);  // no cell size: no mesh
    EXPECT_EQ(mesh.Run(), 0);
}

TEST(MeshTransform, RunsInPlace)
{
    ScopedImage<ImageBGRA16> src, apart, inPlace;
    FillPattern(*src, 33, 29);
    ASSERT_EQ(CopyImageBGRA16(*inPlace, src.get()), 1);
    std::vector<MeshNode> nodes(25, MeshNode{0, 0});
    nodes[6] = MeshNode{3.5, 1.25};
    nodes[18] = MeshNode{-2.0, 4.0};
    ASSERT_EQ(Warp(*src, *apart, 8, 5, 5, nodes), 1);
    ASSERT_EQ(Warp(*inPlace, *inPlace, 8, 5, 5, nodes), 1);
    EXPECT_EQ(std::memcmp(apart->data, inPlace->data, static_cast<size_t>(apart->byteSize)), 0);
}
