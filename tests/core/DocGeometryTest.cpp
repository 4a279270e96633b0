// Whole-document geometry: quarter turns and mirrors keep layers, masks and
// selection in register; crops, free crops and canvas changes.
#include "core/DocGeometry.h"

#include "core/BVDoc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// This state is shared by the whole file and is not reseeded between tests, so the pixel values a
// test sees depend on which tests ran before it. Runs repeat exactly for the same set and order of
// tests, but an expectation must not rest on a particular random value.
uint32_t g_seed = 12345;
uint32_t NextRandom()
{
    // Unsigned arithmetic wraps modulo 2^32, which this kind of generator relies on. Its low bits
    // repeat quickly, the lowest one simply alternates, so the shift hands out the upper 24 bits
    // instead.
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

// ASSERT_EQ leaves just this helper, not the test that called it, so after a failed allocation the
// caller carries on with an empty image. Or-ing the alpha with 0x8000 keeps it at 32768 or more,
// so no random pixel is close to transparent. The braced initialiser evaluates left to right,
// which keeps the channel sequence repeatable.
void RandomImage(ImageBGRA16& image, int32_t w, int32_t h)
{
    ASSERT_EQ(CreateImageBGRA16(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        image.Pixels()[i] = Pixel16{static_cast<uint16_t>(NextRandom()), static_cast<uint16_t>(NextRandom()),
                                    static_cast<uint16_t>(NextRandom()), static_cast<uint16_t>(NextRandom() | 0x8000)};
    }
}

void RandomPlane(Gray8& plane, int32_t w, int32_t h)
{
    ASSERT_EQ(CreateGray8(plane, w, h), 1);
    // The lowest bit is set so that no value is 0. A mask or selection filled here therefore has
    // coverage everywhere, and none of its pixels can be taken for unselected. The flat index
    // relies on rows following one another without padding.
    for (int64_t i = 0; i < int64_t{w} * h; ++i) plane.data[i] = static_cast<uint8_t>(NextRandom() | 1);
}

// Adds a layer on top. The first layer sets the canvas size and keeps the position the document
// gives it, so x and y are ignored for it. For later layers they replace the position chosen by
// AddLayerFromImage. The mask, when asked for, has the size of the layer's pixels.
void AddLayer(CBVDoc& doc, int32_t w, int32_t h, int32_t x, int32_t y, bool withMask = false)
{
    ScopedImage<ImageBGRA16> image;
    RandomImage(*image, w, h);
    ASSERT_EQ(doc.AddLayerFromImage(*image, u"layer", -1), 1);
    // Index -1 appends, so the last element is the layer just added. With an insertion index this
    // would pick the wrong one.
    CBVLayer& layer = *doc.m_layers.back();
    if (doc.LayerCount() > 1) {
        layer.m_x = x;
        layer.m_y = y;
    }
    if (withMask) RandomPlane(layer.m_mask, w, h);
}

// Hands the document a new mask whose top left corner lies at canvas position (x, y). Negative
// values are allowed and place part of the mask off the canvas.
void AddMask(CBVDoc& doc, int32_t w, int32_t h, int32_t x, int32_t y)
{
    auto mask = std::make_unique<DocMask>();
    RandomPlane(mask->plane, w, h);
    mask->x = x;
    mask->y = y;
    doc.m_masks.push_back(std::move(mask));
}

// A 7 x 5 document: bottom layer with its own mask, an upper layer partly off
// the canvas, an upper layer inside it, a selection and two masks.
void MakeDocument(CBVDoc& doc)
{
    // This call has to come first because it fixes the canvas at 7 x 5. The second layer then
    // covers columns -2 to 1 and rows 3 to 5, past the left and bottom edges, and the second mask
    // covers columns -1 to 6 and rows -1 to 4, past the left and top edges.
    AddLayer(doc, 7, 5, 0, 0, true);
    AddLayer(doc, 4, 3, -2, 3);
    AddLayer(doc, 2, 1, 4, 1);
    RandomPlane(doc.m_selection, 7, 5);
    AddMask(doc, 3, 2, 1, 2);
    AddMask(doc, 8, 6, -1, -1);
}

// The sizes are compared first and the && stops there on a difference, so memcmp does not read
// past the smaller buffer. The factor 8 is the size of a pixel with four 16-bit channels.
bool SameImage(const ImageBGRA16& a, const ImageBGRA16& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.pixelCount) * 8) == 0;
}

// Two planes without pixels count as equal whatever their width and height say, and memcmp is then
// not reached with buffers that hold nothing.
bool SamePlane(const Gray8& a, const Gray8& b)
{
    if (a.HasPixels() != b.HasPixels()) return false;
    if (!a.HasPixels()) return true;
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.width) * a.height) == 0;
}

// Compares sizes, pixels, layer masks, positions, selection and document masks. The modified flag,
// active index and names are left out. The counts use ASSERT because the loops index b by the
// length of a and would run past its end otherwise.
void ExpectSameDocument(const CBVDoc& a, const CBVDoc& b)
{
    ASSERT_EQ(a.m_width, b.m_width);
    ASSERT_EQ(a.m_height, b.m_height);
    ASSERT_EQ(a.LayerCount(), b.LayerCount());
    for (int i = 0; i < a.LayerCount(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_TRUE(SameImage(a.GetLayer(i)->m_pixels, b.GetLayer(i)->m_pixels));
        EXPECT_TRUE(SamePlane(a.GetLayer(i)->m_mask, b.GetLayer(i)->m_mask));
        EXPECT_EQ(a.GetLayer(i)->m_x, b.GetLayer(i)->m_x);
        EXPECT_EQ(a.GetLayer(i)->m_y, b.GetLayer(i)->m_y);
    }
    EXPECT_TRUE(SamePlane(a.m_selection, b.m_selection));
    ASSERT_EQ(a.m_masks.size(), b.m_masks.size());
    for (size_t i = 0; i < a.m_masks.size(); ++i) {
        SCOPED_TRACE("mask " + std::to_string(i));
        EXPECT_TRUE(SamePlane(a.m_masks[i]->plane, b.m_masks[i]->plane));
        EXPECT_EQ(a.m_masks[i]->x, b.m_masks[i]->x);
        EXPECT_EQ(a.m_masks[i]->y, b.m_masks[i]->y);
    }
}

// Where the pixel (x, y) of a w x h plane lands under each operation.
struct Op {
    const char* name;
    // The document, image and plane functions of one entry must perform the same movement. They
    // change their argument in place and return 1 on success.
    int (*document)(CBVDoc&);
    int (*image)(ImageBGRA16&);
    int (*plane)(Gray8&);
    // Gives the expected target of a source pixel as nx, ny in the result, whose sides are swapped
    // for a turn. It is written out separately from the code under test so that it can check it.
    void (*map)(int32_t w, int32_t h, int32_t x, int32_t y, int32_t& nx, int32_t& ny);
};

// The two turns must stay at indices 0 and 1, because Turns recognises them by position. For pixel
// (3, 3) of a 7 x 5 canvas the maps give (1, 3) for right, (3, 3) for left, (3, 3) for horizontal
// and (3, 1) for vertical.
const Op kOps[] = {
    {"right", RotateDocumentRight, RotatePlaneRight, RotatePlaneRightGray8,
     [](int32_t, int32_t h, int32_t x, int32_t y, int32_t& nx, int32_t& ny) { nx = h - 1 - y; ny = x; }},
    {"left", RotateDocumentLeft, RotatePlaneLeft, RotatePlaneLeftGray8,
     [](int32_t w, int32_t, int32_t x, int32_t y, int32_t& nx, int32_t& ny) { nx = y; ny = w - 1 - x; }},
    {"horizontal", FlipDocumentHorizontal, FlipPlaneHorizontal, FlipPlaneHorizontalGray8,
     [](int32_t w, int32_t, int32_t x, int32_t y, int32_t& nx, int32_t& ny) { nx = w - 1 - x; ny = y; }},
    {"vertical", FlipDocumentVertical, FlipPlaneVertical, FlipPlaneVerticalGray8,
     [](int32_t, int32_t h, int32_t x, int32_t y, int32_t& nx, int32_t& ny) { nx = x; ny = h - 1 - y; }},
};

// Tells whether width and height trade places, by comparing the map pointers with the first two
// table entries. A further operation that turns the picture has to be added to this condition, or
// the size expectations are wrong for it.
bool Turns(const Op& op) { return op.map == kOps[0].map || op.map == kOps[1].map; }

}  // namespace

TEST(DocGeometry, PlaneOperationsMovePixelsAsDefined)
{
    // Sizes across the tile edges of the turns, and a single row and column.
    const int32_t sizes[][2] = {{3, 2}, {130, 67}, {1, 9}, {9, 1}};
    for (const Op& op : kOps) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
            const int32_t w = size[0], h = size[1];
            ScopedImage<ImageBGRA16> before, image;
            ScopedImage<Gray8> planeBefore, plane;
            RandomImage(*before, w, h);
            RandomPlane(*planeBefore, w, h);
            ASSERT_EQ(CopyImageBGRA16(*image, before.get()), 1);
            ASSERT_EQ(CopyGray8(*plane, *planeBefore), 1);
            ASSERT_EQ(op.image(*image), 1);
            ASSERT_EQ(op.plane(*plane), 1);
            // These are ASSERTs because the loop below indexes the result with mapped coordinates
            // and would leave its buffers if the sides had not been swapped.
            ASSERT_EQ(image->width, Turns(op) ? h : w);
            ASSERT_EQ(plane->height, Turns(op) ? w : h);
            // Mismatches are counted and reported once. With 130 x 67 = 8710 pixels, one
            // expectation per pixel would bury the message.
            int wrong = 0;
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    int32_t nx = 0, ny = 0;
                    op.map(w, h, x, y, nx, ny);
                    const Pixel16 a = before->Row(y)[x], b = image->Row(ny)[nx];
                    wrong += a.b != b.b || a.g != b.g || a.r != b.r || a.a != b.a;
                    wrong += planeBefore->Row(y)[x] != plane->Row(ny)[nx];
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    // An image without pixels has nothing to turn and the call answers 0.
    ScopedImage<ImageBGRA16> empty;
    EXPECT_EQ(RotatePlaneRight(*empty), 0);
}

TEST(DocGeometry, DocumentOperationsKeepLayersInRegister)
{
    // The flattened picture of the changed document is the changed flattened
    // picture, and every mask and the selection moved with it.
    const Pixel16 background{1, 2, 3, 65535};
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        CBVDoc doc;
        MakeDocument(doc);
        ScopedImage<ImageBGRA16> flat, flatAfter;
        // The picture is flattened before the change and then moved as a plain image. Comparing it
        // with the changed document flattened afresh catches a layer or layer mask that was moved
        // by the wrong offset, without spelling out any offsets.
        ASSERT_EQ(doc.Flatten(*flat, background), 1);
        const uint8_t maskValue = doc.m_masks[0]->plane.Row(1)[2];  // canvas (3, 3)
        const uint8_t selectionValue = doc.m_selection.Row(3)[3];
        ASSERT_EQ(op.document(doc), 1);
        ASSERT_EQ(op.image(*flat), 1);
        ASSERT_EQ(doc.Flatten(*flatAfter, background), 1);
        EXPECT_TRUE(SameImage(*flat, *flatAfter));
        EXPECT_EQ(doc.m_width, Turns(op) ? 5 : 7);
        // The bottom layer is as large as the canvas, so its corner has to come back to the
        // origin. For a right turn the new x is 5 - 0 - 5 = 0.
        EXPECT_EQ(doc.GetLayer(0)->m_x, 0);
        EXPECT_EQ(doc.GetLayer(0)->m_y, 0);
        int32_t nx = 0, ny = 0;
        op.map(7, 5, 3, 3, nx, ny);
        const DocMask& mask = *doc.m_masks[0];
        // The mapped canvas point is made relative to the moved mask. For a right turn (3, 3) goes
        // to (1, 3), and the mask over columns 1 to 3 and rows 2 to 3 comes to lie at (1, 1), so
        // the value is found in row 2, column 0.
        EXPECT_EQ(mask.plane.Row(ny - mask.y)[nx - mask.x], maskValue);
        EXPECT_EQ(doc.m_selection.Row(ny)[nx], selectionValue);
        EXPECT_EQ(doc.m_modified, 1);
    }
}

TEST(DocGeometry, TurnsAndMirrorsUndoThemselves)
{
    CBVDoc original;
    MakeDocument(original);
    struct Sequence {
        const char* name;
        // The steps run in order on a fresh copy, so the original stays untouched as the
        // reference. In the last sequence two right turns take (x, y) of the 7 x 5 canvas to (6 -
        // x, 4 - y), which the two flips take back.
        std::vector<int (*)(CBVDoc&)> steps;
    } sequences[] = {
        {"four right turns", {RotateDocumentRight, RotateDocumentRight, RotateDocumentRight, RotateDocumentRight}},
        {"four left turns", {RotateDocumentLeft, RotateDocumentLeft, RotateDocumentLeft, RotateDocumentLeft}},
        {"right then left", {RotateDocumentRight, RotateDocumentLeft}},
        {"two horizontal flips", {FlipDocumentHorizontal, FlipDocumentHorizontal}},
        {"two vertical flips", {FlipDocumentVertical, FlipDocumentVertical}},
        {"two turns are both flips", {RotateDocumentRight, RotateDocumentRight, FlipDocumentHorizontal,
                                      FlipDocumentVertical}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        CBVDoc doc;
        ASSERT_EQ(doc.CopyFrom(original), 1);
        for (auto step : sequence.steps) ASSERT_EQ(step(doc), 1);
        ExpectSameDocument(doc, original);
    }
}

TEST(DocGeometry, OffsetExamples)
{
    CBVDoc doc;
    AddLayer(doc, 4, 2, 0, 0);
    AddLayer(doc, 1, 1, 3, 0);
    // The canvas is 4 x 2 with a single pixel at (3, 0). The right turn gives x = 2 - 1 - 0 = 1
    // and y = 3 on a canvas of 2 x 4.
    ASSERT_EQ(RotateDocumentRight(doc), 1);
    EXPECT_EQ(doc.m_width, 2);
    EXPECT_EQ(doc.m_height, 4);
    EXPECT_EQ(doc.GetLayer(1)->m_x, 1);
    EXPECT_EQ(doc.GetLayer(1)->m_y, 3);

    CBVDoc wide;
    AddLayer(wide, 100, 20, 0, 0);
    AddLayer(wide, 10, 5, 0, 3);
    ASSERT_EQ(FlipDocumentHorizontal(wide), 1);
    // The mirrored left edge is canvas width minus old x minus layer width: 100 - 0 - 10 = 90. The
    // row does not change.
    EXPECT_EQ(wide.GetLayer(1)->m_x, 90);
    EXPECT_EQ(wide.GetLayer(1)->m_y, 3);
}

TEST(DocGeometry, CropRectangles)
{
    struct Case {
        const char* name;
        // Both corners belong to the rectangle, so 10 to 59 is 50 columns and not 49. In the first
        // case the upper layer moves to 50 - 10 = 40 and 20 - 10 = 10 and keeps columns 50 to 59
        // and rows 20 to 39, which is 10 x 20.
        int32_t left, top, right, bottom;
        int result;
        int32_t width, height;
        int layers;                // layers kept
        int32_t upperX, upperY, upperW, upperH;  // the (50, 20) 30 x 30 layer, when kept
    } cases[] = {
        {"inside", 10, 10, 59, 39, 1, 50, 30, 2, 40, 10, 10, 20},
        {"corners in any order", 59, 39, 10, 10, 1, 50, 30, 2, 40, 10, 10, 20},
        {"whole canvas", 0, 0, 99, 99, 1, 100, 100, 2, 50, 20, 30, 30},
        {"reaching past the canvas is clipped", -5, -5, 200, 49, 1, 100, 50, 2, 50, 20, 30, 30},
        {"one column of overlap keeps the layer", 0, 0, 50, 99, 1, 51, 100, 2, 50, 20, 1, 30},
        {"one row of overlap keeps the layer", 0, 49, 99, 60, 1, 100, 12, 2, 50, 0, 30, 1},
        {"upper layer outside is dropped", 0, 0, 40, 40, 1, 41, 41, 1, 0, 0, 0, 0},
        {"nothing on the canvas", 100, 0, 150, 99, 0, 100, 100, 2, 50, 20, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBVDoc doc;
        AddLayer(doc, 100, 100, 0, 0);
        AddLayer(doc, 30, 30, 50, 20, true);
        ScopedImage<ImageBGRA16> bottomBefore, upperBefore;
        ASSERT_EQ(CopyImageBGRA16(*bottomBefore, &doc.GetLayer(0)->m_pixels), 1);
        ASSERT_EQ(CopyImageBGRA16(*upperBefore, &doc.GetLayer(1)->m_pixels), 1);
        // Adding the layers has already set the flag, so it is reset here to show what the crop
        // alone does to it.
        doc.m_modified = 0;
        EXPECT_EQ(CropDocument(doc, c.left, c.top, c.right, c.bottom), c.result);
        EXPECT_EQ(doc.m_width, c.width);
        EXPECT_EQ(doc.m_height, c.height);
        ASSERT_EQ(doc.LayerCount(), c.layers);
        // The upper layer was active. If it is dropped, the index has to come down to the bottom
        // layer.
        EXPECT_EQ(doc.m_activeLayer, c.layers - 1);
        const ImageBGRA16& bottom = doc.GetLayer(0)->m_pixels;
        // The bottom layer still covers the canvas exactly.
        EXPECT_EQ(bottom.width, c.width);
        EXPECT_EQ(bottom.height, c.height);
        // Recomputes where the crop starts in the old canvas: the smaller of the two corners, not
        // below 0. A side that stays 100 long, or a refused crop, starts at 0. In the one-row case
        // the top is 49.
        const int32_t cropLeft = c.result && c.width < 100 ? std::max(std::min(c.left, c.right), 0) : 0;
        const int32_t cropTop = c.result && c.height < 100 ? std::max(std::min(c.top, c.bottom), 0) : 0;
        EXPECT_EQ(std::memcmp(&bottom.Row(0)[0], &bottomBefore->Row(cropTop)[cropLeft], 8), 0);
        if (c.layers == 2) {
            const CBVLayer& upper = *doc.GetLayer(1);
            EXPECT_EQ(upper.m_x, c.upperX);
            EXPECT_EQ(upper.m_y, c.upperY);
            EXPECT_EQ(upper.m_pixels.width, c.upperW);
            EXPECT_EQ(upper.m_pixels.height, c.upperH);
            EXPECT_EQ(upper.m_mask.width, c.upperW);
            // Its first kept pixel is the one on the crop's edge or its own corner.
            const int32_t sx = std::max(cropLeft - 50, 0), sy = std::max(cropTop - 20, 0);
            // In the one-row case sy is 49 - 20 = 29, the last row of the layer. Where the crop
            // begins left of or above the layer, the offset stays 0 and its own corner is kept.
            EXPECT_EQ(std::memcmp(&upper.m_pixels.Row(0)[0], &upperBefore->Row(sy)[sx], 8), 0);
        }
        // A crop to the whole canvas succeeds but changes nothing, so the flag must stay 0, just
        // as after a refusal.
        const bool changed = c.result == 1 && (c.width != 100 || c.height != 100);
        EXPECT_EQ(doc.m_modified, changed ? 1 : 0);
    }
}

TEST(DocGeometry, CropSelectionAndMasks)
{
    CBVDoc doc;
    AddLayer(doc, 100, 100, 0, 0);
    ASSERT_EQ(CreateGray8(doc.m_selection, 100, 100), 1);
    std::memset(doc.m_selection.data, 0, 100 * 100);
    doc.m_selection.Row(80)[80] = 255;  // selected only outside the crop below
    AddMask(doc, 20, 20, 5, 5);    // partly inside
    AddMask(doc, 10, 10, 70, 70);  // wholly outside
    AddMask(doc, 1, 1, 50, 50);    // a single pixel on the crop's corner

    // The crop keeps 10 to 50 inclusive, 41 x 41 pixels. The first mask spans 5 to 24 and keeps 10
    // to 24, which is 15 columns starting at 0. The second is dropped, so the single pixel at 50
    // becomes mask 1, at 50 - 10 = 40.
    ASSERT_EQ(CropDocument(doc, 10, 10, 50, 50), 1);
    // Cropping left no selected pixel, and the selection is removed rather than kept as an empty
    // plane.
    EXPECT_EQ(doc.GetSelection(), nullptr);
    ASSERT_EQ(doc.m_masks.size(), 2u);
    EXPECT_EQ(doc.m_masks[0]->x, 0);
    EXPECT_EQ(doc.m_masks[0]->y, 0);
    EXPECT_EQ(doc.m_masks[0]->plane.width, 15);
    EXPECT_EQ(doc.m_masks[1]->x, 40);
    EXPECT_EQ(doc.m_masks[1]->plane.width, 1);

    // A selection that keeps a selected pixel stays, cropped.
    CBVDoc kept;
    AddLayer(kept, 100, 100, 0, 0);
    ASSERT_EQ(CreateGray8(kept.m_selection, 100, 100), 1);
    std::memset(kept.m_selection.data, 0, 100 * 100);
    kept.m_selection.Row(12)[11] = 200;
    ASSERT_EQ(CropDocument(kept, 10, 10, 50, 50), 1);
    ASSERT_NE(kept.GetSelection(), nullptr);
    EXPECT_EQ(kept.m_selection.width, 41);
    // The pixel at column 11, row 12 moves by the crop's corner to column 1, row 2, with its
    // partial value 200 intact.
    EXPECT_EQ(kept.m_selection.Row(2)[1], 200);
}

TEST(DocGeometry, PerspectiveCrop)
{
    // Rows of the source hold y x 1000 in every colour channel.
    auto makeDoc = [](CBVDoc& doc) {
        ScopedImage<ImageBGRA16> image;
        ASSERT_EQ(CreateImageBGRA16(*image, 40, 30), 1);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // The value tells both row and column of the source pixel. The largest is 29 x
                // 1000 + 39 = 29039, which fits in 16 bits. The odd alpha of 1234 makes it visible
                // that the result is set to opaque.
                const uint16_t v = static_cast<uint16_t>(y * 1000 + x);
                image->Row(y)[x] = Pixel16{v, v, v, 1234};
            }
        ASSERT_EQ(doc.AddLayerFromImage(*image, u"photo", -1), 1);
        RandomPlane(doc.m_selection, 40, 30);
        AddMask(doc, 4, 4, 1, 1);
        doc.m_modified = 0;
    };

    {
        SCOPED_TRACE("upright rectangle: a plain copy, opaque");
        CBVDoc doc;
        makeDoc(doc);
        QuadPatch patch{};
        // The corners are x, y pairs in the order top left, top right, bottom left, bottom right.
        // The size here is the distance between them, 29 - 10 = 19 by 9, and not the inclusive
        // count that CropDocument uses. The last output pixel (18, 8) therefore reads source (28,
        // 18).
        ASSERT_EQ(PerspectiveCropDocument({10, 10, 29, 10, 10, 19, 29, 19}, patch, doc), 1);
        EXPECT_EQ(doc.m_width, 19);
        EXPECT_EQ(doc.m_height, 9);
        const ImageBGRA16& out = doc.GetLayer(0)->m_pixels;
        ASSERT_EQ(out.width, 19);
        EXPECT_EQ(out.Row(0)[0].g, 10 * 1000 + 10);
        EXPECT_EQ(out.Row(8)[18].g, 18 * 1000 + 28);
        EXPECT_EQ(out.Row(8)[18].a, 65535);
        EXPECT_EQ(doc.GetSelection(), nullptr);
        EXPECT_TRUE(doc.m_masks.empty());
        EXPECT_EQ(doc.m_modified, 1);
    }
    {
        SCOPED_TRACE("slanted quadrilateral: 8-bit weights, row mix first");
        CBVDoc doc;
        makeDoc(doc);
        QuadPatch patch{};
        // Top and bottom edges sqrt(40) long: width trunc(6.32 + 0.5) = 6; height 5.
        ASSERT_EQ(PerspectiveCropDocument({0, 0, 6, 2, 0, 5, 6, 7}, patch, doc), 1);
        ASSERT_EQ(doc.m_width, 6);
        ASSERT_EQ(doc.m_height, 5);
        // Column 1 of row 0 samples (1, 1/3): top weight trunc(2/3 x 256) = 170.
        // Along the row the weights are 256 and 0, so the row mix is exact.
        const uint32_t top = 0 * 1000 + 1, bottom = 1 * 1000 + 1;
        // The bottom weight is 256 - 170 = 86. With 1 above and 1001 below, the sum is 170 + 86086
        // = 86256, and shifting by 8 truncates it to 336.
        EXPECT_EQ(doc.GetLayer(0)->m_pixels.Row(0)[1].r, (top * 170 + bottom * 86) >> 8);
    }
    {
        SCOPED_TRACE("corners within 4 pixels: refused, nothing changed");
        CBVDoc doc;
        makeDoc(doc);
        QuadPatch patch{};
        // The sides are exactly 4 pixels long, which is still too short. The refusal has to come
        // before the pixels, selection or masks are touched.
        EXPECT_EQ(PerspectiveCropDocument({10, 10, 14, 10, 10, 14, 14, 14}, patch, doc), 0);
        EXPECT_EQ(doc.m_width, 40);
        EXPECT_EQ(doc.GetLayer(0)->m_pixels.width, 40);
        EXPECT_NE(doc.GetSelection(), nullptr);
        EXPECT_EQ(doc.m_masks.size(), 1u);
        EXPECT_EQ(doc.m_modified, 0);
    }
    {
        SCOPED_TRACE("negative corners sample from 0");
        CBVDoc doc;
        makeDoc(doc);
        QuadPatch patch{};
        ASSERT_EQ(PerspectiveCropDocument({-3, -3, 7, -3, -3, 7, 7, 7}, patch, doc), 1);
        EXPECT_EQ(doc.GetLayer(0)->m_pixels.Row(0)[0].g, 0);
    }
}

TEST(DocGeometry, CanvasResize)
{
    CBVDoc doc;
    AddLayer(doc, 10, 10, 0, 0);
    AddLayer(doc, 3, 3, 2, 4);
    ASSERT_EQ(CreateGray8(doc.m_selection, 10, 10), 1);
    std::memset(doc.m_selection.data, 255, 100);
    AddMask(doc, 4, 4, 1, 1);
    ScopedImage<ImageBGRA16> before;
    ASSERT_EQ(CopyImageBGRA16(*before, &doc.GetLayer(0)->m_pixels), 1);

    // The fill colour travels as two words: blue in the low half and green in the high half of the
    // first, red and alpha likewise in the second.
    const uint32_t blueGreen = 11u | (22u << 16), redAlpha = 33u | (65535u << 16);
    ASSERT_EQ(ResizeDocumentCanvas(doc, 20, 20, 5, 5, blueGreen, redAlpha), 1);
    EXPECT_EQ(doc.m_width, 20);
    const ImageBGRA16& canvas = doc.GetLayer(0)->m_pixels;
    ASSERT_EQ(canvas.width, 20);
    int wrong = 0;
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            // The old 10 x 10 picture sits at offset 5, so it covers 5 to 14 in both directions.
            // Outside it the bottom layer takes the fill colour and the selection takes 0.
            const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            const Pixel16 want = inside ? before->Row(y - 5)[x - 5] : Pixel16{11, 22, 33, 65535};
            const Pixel16 got = canvas.Row(y)[x];
            wrong += want.b != got.b || want.g != got.g || want.r != got.r || want.a != got.a;
            wrong += doc.m_selection.Row(y)[x] != (inside ? 255 : 0);
        }
    }
    EXPECT_EQ(wrong, 0);
    // The bottom layer grows with the canvas and stays at the origin, while the other layer and
    // the mask are shifted by the offset: 2 + 5 = 7, 4 + 5 = 9 and 1 + 5 = 6.
    EXPECT_EQ(doc.GetLayer(0)->m_x, 0);
    EXPECT_EQ(doc.GetLayer(1)->m_x, 7);
    EXPECT_EQ(doc.GetLayer(1)->m_y, 9);
    EXPECT_EQ(doc.m_masks[0]->x, 6);
    EXPECT_EQ(doc.m_masks[0]->y, 6);

    // Shrinking with negative offsets cuts into the picture.
    ASSERT_EQ(ResizeDocumentCanvas(doc, 6, 4, -7, -6, 0, 0), 1);
    // The new corner is (7, 6) on the 20 x 20 canvas. Taking off the earlier offset of 5 gives (2,
    // 1) in the first picture, hence row 1, column 2.
    EXPECT_EQ(std::memcmp(&doc.GetLayer(0)->m_pixels.Row(0)[0], &before->Row(1)[2], 8), 0);
    EXPECT_EQ(doc.m_selection.width, 6);

    // The same size changes nothing; a document without layers and an
    // impossible size are refused.
    doc.m_modified = 0;
    // The offset of 3, 3 is ignored when the size stays the same, and the call still reports
    // success.
    EXPECT_EQ(ResizeDocumentCanvas(doc, 6, 4, 3, 3, 0, 0), 1);
    EXPECT_EQ(doc.m_modified, 0);
    EXPECT_EQ(ResizeDocumentCanvas(doc, 0, 4, 0, 0, 0, 0), 0);
    // 2^20 x 2^20 pixels of 8 bytes would need 2^43 bytes. The call must fail and leave the
    // document usable, which the width check after it confirms.
    EXPECT_EQ(ResizeDocumentCanvas(doc, 1 << 20, 1 << 20, 0, 0, 0, 0), 0);
    EXPECT_EQ(doc.m_width, 6);
    CBVDoc empty;
    EXPECT_EQ(ResizeDocumentCanvas(empty, 5, 5, 0, 0, 0, 0), 0);
}
