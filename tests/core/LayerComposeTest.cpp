/*
 * Checks how a document's 16-bit layers are flattened over a background and how one layer is
 * merged into the layer below it. AddLayer builds the stack from the bottom up with repeatable
 * pixel patterns, and the tests then adjust single layers before they call Flatten or MergeDown.
 * Flatten gets its own test with exact values and then serves as the measure for merging: a
 * picture taken before the merge is compared with one taken after it. The other merge tests look
 * at the layer itself, its id, position, size and pixels.
 */
#include "core/BVDoc.h"
#include "core/BlendModes.h"
#include "core/LayerCompose.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Appends a layer on top of the stack and makes it the active one. The first layer of a document
// gets kind 0, later ones kind 1, so the order of calls matters. The document owns the layer; the
// returned pointer is only for adjusting it while it stays in the stack.
CBVLayer* AddLayer(CBVDoc& doc, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t opacity, uint8_t mode,
                   uint32_t seed)
{
    auto layer = std::make_unique<CBVLayer>();
    layer->m_kind = doc.m_layers.empty() ? 0 : 1;
    layer->m_x = x;
    layer->m_y = y;
    layer->m_opacity = opacity;
    layer->m_blendMode = mode;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(CreateImageBGRA16(layer->m_pixels, w, h), 1);
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c) {
            // Unsigned arithmetic wraps, so the pattern is the same on each run and differs
            // between seeds.
            const uint32_t v = seed * 7919u + static_cast<uint32_t>(r * 131 + c * 977);
            // Seed 0 makes the layer opaque. With other seeds alpha varies but its low byte is
            // always set, so it is never below 255 and no pixel is fully transparent by accident.
            // Seed 1 at row 0, column 0: v = 7919, the shift gives 4894 (0x131E), and alpha
            // becomes 0x13FF = 5119.
            const uint16_t alpha = seed == 0 ? 65535 : static_cast<uint16_t>((v * 40503u) >> 16 | 0x00FF);
            layer->m_pixels.Row(r)[c] = Pixel16{static_cast<uint16_t>(v * 3001u), static_cast<uint16_t>(v * 7u),
                                                static_cast<uint16_t>(v * 65521u), alpha};
        }
    }
    CBVLayer* raw = layer.get();
    doc.m_layers.push_back(std::move(layer));
    doc.m_activeLayer = doc.LayerCount() - 1;
    return raw;
}

CBVDoc& MakeDoc(CBVDoc& doc, int32_t w, int32_t h)
{
    doc.m_width = w;
    doc.m_height = h;
    return doc;
}

// Returns the largest difference in any colour channel; alpha is not compared. The loop runs over
// the pixel count of a, so b must have the same size.
int MaxChannelDifference(const ImageBGRA16& a, const ImageBGRA16& b)
{
    int worst = 0;
    for (int64_t i = 0; i < a.pixelCount; ++i) {
        const Pixel16& p = a.Pixels()[i];
        const Pixel16& q = b.Pixels()[i];
        worst = std::max({worst, std::abs(p.b - q.b), std::abs(p.g - q.g), std::abs(p.r - q.r)});
    }
    return worst;
}

const Pixel16 kBackground{1000, 30000, 60000, 65535};

}  // namespace

TEST(LayerCompose, FlattenFillsBackgroundAndClipsLayers)
{
    CBVDoc doc;
    MakeDoc(doc, 8, 6);
    CBVLayer* bottom = AddLayer(doc, 0, 0, 8, 6, 255, kBlendNormal, 0);
    bottom->m_visible = 0;
    // The layer spans columns -2..2 and rows 4..8, of which only columns 0..2 and rows 4..5 lie on
    // the 8 x 6 canvas.
    CBVLayer* top = AddLayer(doc, -2, 4, 5, 5, 255, kBlendNormal, 0);
    for (int64_t i = 0; i < top->m_pixels.pixelCount; ++i) top->m_pixels.Pixels()[i] = Pixel16{65535, 0, 65535, 65535};

    ScopedImage<ImageBGRA16> canvas;
    ASSERT_EQ(doc.Flatten(*canvas, kBackground), 1);
    ASSERT_EQ(canvas->width, 8);
    ASSERT_EQ(canvas->height, 6);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const Pixel16 p = canvas->Row(y)[x];
            const bool covered = x < 3 && y >= 4;
            // The hidden bottom layer leaves the background; the top layer moves it 255/256 of the way.
            EXPECT_EQ(p.b, covered ? 1000 + ((64535 * 255) >> 8) : 1000) << x << "," << y;
            // Both expected values round down, whichever way the channel moves. Blue rises by
            // 64535 x 255 / 256 = 64282.9, cut to 64282. Green falls by 29882.8, which the added
            // 255 rounds up to 29883, leaving 117.
            EXPECT_EQ(p.g, covered ? 30000 - ((30000 * 255 + 255) >> 8) : 30000);
            EXPECT_EQ(p.a, 65535);
        }
    }
}

TEST(LayerCompose, MergeTransparentUpperIntoBottomKeepsBottom)
{
    CBVDoc doc;
    MakeDoc(doc, 5, 4);
    CBVLayer* bottom = AddLayer(doc, 0, 0, 5, 4, 255, kBlendNormal, 0);
    const int32_t bottomId = bottom->m_id;
    ScopedImage<ImageBGRA16> before;
    ASSERT_EQ(CopyImageBGRA16(*before, &bottom->m_pixels), 1);
    CBVLayer* upper = AddLayer(doc, 2, 1, 6, 6, 255, kBlendMultiply, 3);
    // Only alpha is cleared. The colours stay, so a merge that ignored alpha would multiply them
    // into the bottom layer.
    for (int64_t i = 0; i < upper->m_pixels.pixelCount; ++i) upper->m_pixels.Pixels()[i].a = 0;

    ASSERT_EQ(doc.MergeDown(1), 1);
    ASSERT_EQ(doc.LayerCount(), 1);
    const CBVLayer& merged = *doc.GetLayer(0);
    EXPECT_EQ(merged.m_id, bottomId);
    EXPECT_EQ(merged.m_kind, 0);
    EXPECT_EQ(merged.m_x, 0);
    EXPECT_EQ(merged.m_y, 0);
    // The upper layer reaches to column 7 and row 6, but merging into the bottom layer must not
    // enlarge it beyond 5 x 4.
    ASSERT_EQ(merged.m_pixels.width, 5);
    ASSERT_EQ(merged.m_pixels.height, 4);
    EXPECT_EQ(std::memcmp(merged.m_pixels.data, before->data, static_cast<size_t>(before->byteSize)), 0);
    EXPECT_EQ(doc.m_activeLayer, 0);
}

TEST(LayerCompose, MergeDownOutsideRangeChangesNothing)
{
    CBVDoc doc;
    MakeDoc(doc, 3, 3);
    AddLayer(doc, 0, 0, 3, 3, 255, kBlendNormal, 0);
    AddLayer(doc, 0, 0, 3, 3, 255, kBlendNormal, 1);
    CBVLayer* first = doc.GetLayer(0);
    CBVLayer* second = doc.GetLayer(1);
    for (int index : {0, 2, -1, 99}) {
        // An index with no layer or nothing below it still returns 1, so the result does not tell
        // a caller whether a merge took place. Index 2 is the first one past the end here.
        EXPECT_EQ(doc.MergeDown(index), 1);
        ASSERT_EQ(doc.LayerCount(), 2);
        EXPECT_EQ(doc.GetLayer(0), first);
        EXPECT_EQ(doc.GetLayer(1), second);
    }
}

// The merged layer must look exactly as the two layers did: flattening before
// and after the merge gives the same picture, up to one step of the 8-bit
// compositing weight (the 255/256 weight of each layer and the 8-bit alpha
// of the merged layer differ by at most that). Applying the lower opacity
// twice would be off by a quarter of the range and more. An upper layer in a
// mode other than normal blends with what lies below it, so the merge can keep
// its look only where the lower layer is fully opaque beneath it.
TEST(LayerCompose, MergeDownLooksTheSameWhenFlattened)
{
    struct Case {
        const char* name;
        int32_t lowerX, lowerY, lowerW, lowerH;
        uint8_t lowerOpacity;
        int32_t upperX, upperY, upperW, upperH;
        uint8_t upperOpacity, upperMode;
        bool lowerOpaque;  // every lower pixel has alpha 65535
        bool onBottom;     // merge into the bottom layer (index 1)
    } cases[] = {
        {"both opaque, normal", 0, 0, 12, 10, 255, 2, 3, 6, 5, 255, kBlendNormal, true, false},
        {"lower half opacity", 1, 1, 9, 7, 128, 3, 2, 6, 6, 255, kBlendNormal, true, false},
        {"both half opacity, overlapping edges", -2, 0, 8, 8, 128, 4, 3, 10, 9, 128, kBlendNormal, false, false},
        {"disjoint layers, uneven alpha", 0, 0, 4, 4, 150, 7, 6, 4, 4, 90, kBlendNormal, false, false},
        {"upper multiply at low opacity", 0, 0, 12, 10, 255, 1, 1, 7, 7, 60, kBlendMultiply, true, false},
        {"upper screen", 0, 0, 12, 10, 255, 3, 2, 5, 5, 128, kBlendScreen, true, false},
        {"into the bottom layer", 0, 0, 12, 10, 255, 5, 4, 10, 10, 128, kBlendDifference, true, true},
        {"into the bottom layer, normal", 0, 0, 12, 10, 255, 5, 4, 10, 10, 77, kBlendNormal, false, true},
    };
    for (const Case& c : cases) {
        CBVDoc doc;
        MakeDoc(doc, 12, 10);
        // An opaque base keeps the lower layer off index 0, so the merge produces an ordinary
        // layer. Without it the lower layer is itself the bottom one.
        if (!c.onBottom) AddLayer(doc, 0, 0, 12, 10, 255, kBlendNormal, 0);
        CBVLayer* lower = AddLayer(doc, c.lowerX, c.lowerY, c.lowerW, c.lowerH, c.lowerOpacity, kBlendNormal, 5);
        lower->m_kind = c.onBottom ? 0 : 1;
        if (c.lowerOpaque) {
            for (int64_t i = 0; i < lower->m_pixels.pixelCount; ++i) lower->m_pixels.Pixels()[i].a = 65535;
        }
        AddLayer(doc, c.upperX, c.upperY, c.upperW, c.upperH, c.upperOpacity, c.upperMode, 11);
        const int32_t lowerId = lower->m_id;

        ScopedImage<ImageBGRA16> before;
        ScopedImage<ImageBGRA16> after;
        // This picture has to be taken first, since the merge changes the stack it is made from.
        ASSERT_EQ(doc.Flatten(*before, kBackground), 1);
        const int index = doc.LayerCount() - 1;
        ASSERT_EQ(doc.MergeDown(index), 1) << c.name;
        // The upper layer's index equals the number of layers left: with three layers index is 2,
        // and the merged layer then sits at index 1.
        ASSERT_EQ(doc.LayerCount(), index) << c.name;
        EXPECT_EQ(doc.GetLayer(index - 1)->m_id, lowerId) << c.name;
        EXPECT_EQ(doc.m_activeLayer, index - 1) << c.name;
        ASSERT_EQ(doc.Flatten(*after, kBackground), 1);
        // One step of an 8-bit weight moves a 16-bit channel by at most about 65535 / 256, or 256,
        // so 512 leaves room for two.
        EXPECT_LE(MaxChannelDifference(*before, *after), 512) << c.name;
    }
}

TEST(LayerCompose, MergedLayerCoversTheUnionOfOpaqueBounds)
{
    CBVDoc doc;
    MakeDoc(doc, 20, 20);
    AddLayer(doc, 0, 0, 20, 20, 255, kBlendNormal, 0);
    CBVLayer* lower = AddLayer(doc, 2, 2, 6, 6, 255, kBlendNormal, 4);
    CBVLayer* upper = AddLayer(doc, 10, 1, 5, 5, 255, kBlendNormal, 6);
    // Transparent margins do not count: the lower's content is rows 3..4 only.
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            if (y < 1 || y > 2) lower->m_pixels.Row(y)[x].a = 0;
        }
    }
    (void)upper;
    ASSERT_EQ(doc.MergeDown(2), 1);
    const CBVLayer& merged = *doc.GetLayer(1);
    EXPECT_EQ(merged.m_x, 2);
    EXPECT_EQ(merged.m_y, 1);
    EXPECT_EQ(merged.m_pixels.width, 13);
    // The lower content covers columns 2..7 and rows 3..4, the upper columns 10..14 and rows 1..5,
    // so the union is 13 x 5 from (2, 1). Counting the lower layer's transparent rows would make
    // the height 7.
    EXPECT_EQ(merged.m_pixels.height, 5);
    EXPECT_EQ(merged.m_opacity, 255);
    // Between the two layers nothing covers: transparent.
    const Pixel16 gap = merged.m_pixels.Row(3)[8 - 2 + 1];
    // Row 3, column 7 of the merged layer is canvas column 9, row 4. Both layers have content in
    // that row, but columns 8 and 9 lie between them.
    EXPECT_EQ(gap.a, 0);
    EXPECT_EQ(gap.r, 0);
}
