// The layer and mask functions the tools share, on small layers placed
// partly outside the document.
#include "EditorTestKit.h"

#include <cstring>

#include "editor/ToolLayerHelpers.h"

namespace {

// A document of 8 x 6 with an upper 4 x 3 layer at (6, -1): its left two
// columns lie inside, rows 1 and 2 lie inside.
struct HelperRig {
    HelperRig()
    {
        AddLayer(doc, 8, 6, 1);
        AddLayer(doc, 4, 3, 2, false);
        upper().m_x = 6;
        upper().m_y = -1;
        view.SetDocument(&doc);
        tool.m_view = &view;
    }
    CBVLayer& upper() { return *doc.m_layers[1]; }
    CBVDoc doc;
    CSEditView view;
    CSpyTool tool;
};

}  // namespace

TEST(ToolLayerHelpers, ExtractLayerMaskGivesZeroOutsideTheDocument)
{
    HelperRig r;
    ScopedImage<Gray8> mask, out;
    ASSERT_EQ(CreateGray8(*mask, 8, 6), 1);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) mask->Row(y)[x] = static_cast<uint8_t>(10 * y + x + 1);
    }
    ASSERT_EQ(ExtractLayerMask(*out, r.upper(), *mask), 1);
    ASSERT_EQ(out->width, 4);
    ASSERT_EQ(out->height, 3);
    const uint8_t expected[3][4] = {{0, 0, 0, 0}, {7, 8, 0, 0}, {17, 18, 0, 0}};
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(out->Row(y)[x], expected[y][x]) << x << "," << y;
    }
    // A mask without pixels gives all 0.
    ScopedImage<Gray8> empty;
    ASSERT_EQ(ExtractLayerMask(*out, r.upper(), *empty), 1);
    for (int64_t i = 0; i < out->byteSize; ++i) EXPECT_EQ(out->data[i], 0);
}

TEST(ToolLayerHelpers, ExpandThenGrowKeepsWhatTheToolPainted)
{
    HelperRig r;
    const Pixel16 inside = r.upper().m_pixels.Row(1)[0];
    ScopedImage<ImageBGRA16> spread;
    ASSERT_EQ(ExpandLayerOverDocument(r.tool, r.upper(), *spread), 1);
    ASSERT_EQ(spread->width, 8);
    ASSERT_EQ(spread->height, 6);
    EXPECT_EQ(std::memcmp(&spread->Row(0)[6], &inside, sizeof inside), 0);
    EXPECT_EQ(spread->Row(0)[5].a, 0);
    EXPECT_EQ(spread->Row(3)[6].a, 0);

    // The tool paints one opaque pixel at (1, 4): the layer grows to hold it
    // together with its own rectangle (6, -1) .. (10, 2).
    spread->Row(4)[1] = Pixel16{1, 2, 3, 0xFFFF};
    ASSERT_EQ(GrowLayerToMask(r.upper(), *spread), 1);
    const CBVLayer& layer = r.upper();
    EXPECT_EQ(layer.m_x, 1);
    EXPECT_EQ(layer.m_y, -1);
    ASSERT_EQ(layer.m_pixels.width, 9);
    ASSERT_EQ(layer.m_pixels.height, 6);
    EXPECT_EQ(layer.m_pixels.Row(5)[0].r, 3);
    EXPECT_EQ(std::memcmp(&layer.m_pixels.Row(1)[5], &inside, sizeof inside), 0);
    EXPECT_EQ(layer.m_pixels.Row(0)[5].a, 0);  // above the document: transparent

    // A layer that is not the view's document's is refused; so is a tool without a view.
    CBVLayer stranger;
    EXPECT_EQ(ExpandLayerOverDocument(r.tool, stranger, *spread), 0);
    CSpyTool lost;
    EXPECT_EQ(ExpandLayerOverDocument(lost, r.upper(), *spread), 0);
}

TEST(ToolLayerHelpers, ClipRectToLayer)
{
    HelperRig r;  // the upper layer: 4 x 3 at (6, -1)
    struct Case {
        const char* name;
        LayerRect in, out;
    } cases[] = {
        {"inside", {7, 0, 9, 1}, {1, 1, 3, 2}},
        {"overhanging every side", {0, -5, 20, 20}, {0, 0, 4, 3}},
        {"left of the layer", {0, 0, 3, 2}, {0, 1, 0, 3}},
        {"below the layer", {6, 4, 8, 6}, {0, 5, 2, 5}},
    };
    for (const Case& c : cases) {
        const LayerRect got = ClipRectToLayer(c.in, r.upper());
        EXPECT_EQ(got.left, c.out.left) << c.name;
        EXPECT_EQ(got.top, c.out.top) << c.name;
        EXPECT_EQ(got.right, c.out.right) << c.name;
        EXPECT_EQ(got.bottom, c.out.bottom) << c.name;
    }
}
