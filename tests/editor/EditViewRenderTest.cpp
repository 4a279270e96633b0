// Composition of the view image over the checkerboard, the marching ants,
// the tool overlay's inverting composition and the tab thumbnail.
#include "EditorTestKit.h"

#include "core/ColorConvert.h"

namespace {

constexpr Pixel16 kOpaqueBlack{0, 0, 0, 0xFFFF};

// Sets every pixel of the document's bottom layer.
void FillBottom(CBVDoc& doc, Pixel16 value) { FillFlat(doc.m_layers.front()->m_pixels, value); }

Pixel8 Grey8(uint16_t grey) { return ConvertPixelToBGRA8(Pixel16{grey, grey, grey, 0xFFFF}); }

bool SamePixel(Pixel8 a, Pixel8 b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

}  // namespace

TEST(EditViewRender, TransparentLayerShowsTheCheckerboard)
{
    ViewRig r;
    AddLayer(r.doc, 64, 64, 1);
    FillBottom(r.doc, Pixel16{100, 200, 300, 0});
    r.view.ZoomToFit();
    const SpriteRect i = r.view.ImageRect();
    ASSERT_EQ(i.right - i.left, 64);
    // Squares of 8 x 8 from the image's top-left: light first, dark next.
    EXPECT_EQ(r.ViewPixel(i.left, i.top).g, 249);
    EXPECT_EQ(r.ViewPixel(i.left + 8, i.top).g, 208);
    EXPECT_EQ(r.ViewPixel(i.left + 8, i.top + 8).g, 249);
    EXPECT_EQ(r.ViewPixel(i.left + 7, i.top + 15).g, 208);
    EXPECT_TRUE(SamePixel(r.ViewPixel(i.left, i.top), Grey8(0xF0F0)));

    // Opacity 0 skips even opaque pixels.
    FillBottom(r.doc, kOpaqueBlack);
    r.doc.m_layers.front()->m_opacity = 0;
    r.view.RenderImage();
    EXPECT_EQ(r.ViewPixel(i.left + 8, i.top).g, 208);
}

TEST(EditViewRender, SamplingRulesAtAndBelowActualSize)
{
    ViewRig r;
    AddLayer(r.doc, 8, 8, 7);
    r.view.ZoomToFit();
    const ImageBGRA16& layer = r.doc.m_layers.front()->m_pixels;
    SpriteRect i = r.view.ImageRect();
    // At 100 % each view pixel is its document pixel.
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            ASSERT_TRUE(SamePixel(r.ViewPixel(i.left + x, i.top + y), ConvertPixelToBGRA8(layer.Row(y)[x])))
                << x << "," << y;
        }
    }
    // At 50 % each view pixel is the plain average of a 2 x 2 block.
    r.view.m_zoom = 0.5;
    r.view.SetScroll(0, 0);
    i = r.view.ImageRect();
    ASSERT_EQ(i.right - i.left, 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const Pixel16 a = layer.Row(2 * y)[2 * x], b = layer.Row(2 * y)[2 * x + 1];
            const Pixel16 c = layer.Row(2 * y + 1)[2 * x], d = layer.Row(2 * y + 1)[2 * x + 1];
            const Pixel16 mean{static_cast<uint16_t>((a.b + b.b + c.b + d.b) >> 2),
                               static_cast<uint16_t>((a.g + b.g + c.g + d.g) >> 2),
                               static_cast<uint16_t>((a.r + b.r + c.r + d.r) >> 2), 0xFFFF};
            ASSERT_TRUE(SamePixel(r.ViewPixel(i.left + x, i.top + y), ConvertPixelToBGRA8(mean)))
                << x << "," << y;
        }
    }
}

TEST(EditViewRender, HalfOpaqueLayerMovesHalfWayAndUpperLayersSitAtTheirOffset)
{
    ViewRig r;
    AddLayer(r.doc, 32, 32, 1);
    FillBottom(r.doc, Pixel16{0xF0F0, 0xF0F0, 0xF0F0, 0xFFFF});
    AddLayer(r.doc, 8, 8, 2);  // centred: offset (12, 12)
    CBVLayer& upper = *r.doc.m_layers.back();
    FillFlat(upper.m_pixels, kOpaqueBlack);
    upper.m_opacity = 128;
    r.view.ZoomToFit();
    const SpriteRect i = r.view.ImageRect();
    // 0xF0F0 moved by 128/255 of the way to 0, truncated toward zero.
    const uint16_t expected = static_cast<uint16_t>(0xF0F0 + 128 * (0 - 0xF0F0) / 255);
    EXPECT_TRUE(SamePixel(r.ViewPixel(i.left + 12, i.top + 12), Grey8(expected)));
    EXPECT_TRUE(SamePixel(r.ViewPixel(i.left + 11, i.top + 12), Grey8(0xF0F0)));
    EXPECT_TRUE(SamePixel(r.ViewPixel(i.left + 19, i.top + 19), Grey8(expected)));
    EXPECT_TRUE(SamePixel(r.ViewPixel(i.left + 20, i.top + 19), Grey8(0xF0F0)));
    // A hidden layer is not drawn.
    upper.m_visible = 0;
    r.view.RenderImage();
    EXPECT_TRUE(SamePixel(r.ViewPixel(i.left + 12, i.top + 12), Grey8(0xF0F0)));
}

TEST(EditViewRender, ViewsWiderThanTheLimitShowOnlyTheCheckerboard)
{
    ViewRig r(4100, 100);
    AddLayer(r.doc, 4050, 20, 3);
    FillBottom(r.doc, kOpaqueBlack);
    r.view.ZoomToFit();
    ASSERT_EQ(r.view.ImageRect().right - r.view.ImageRect().left, 4050);
    const SpriteRect i = r.view.ImageRect();
    EXPECT_EQ(r.ViewPixel(i.left, i.top).g, 249);
}

TEST(EditViewRender, NewDocumentSizeScrollsBackToTheTopLeftAtTheSameZoom)
{
    ViewRig r;
    AddLayer(r.doc, 2000, 1000, 4);
    r.view.m_zoom = 2;
    r.view.SetScroll(800, 400);
    ScopedImage<ImageBGRA16> cropped;
    ASSERT_EQ(CreateImageBGRA16(*cropped, 1500, 900), 1);
    FillPattern(*cropped, 5);
    ASSERT_EQ(CopyImageBGRA16(r.doc.m_layers.front()->m_pixels, cropped.get()), 1);
    r.view.RenderImage();
    EXPECT_EQ(r.view.VisibleRect().left, 0);
    EXPECT_EQ(r.view.VisibleRect().top, 0);
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 2);
}

TEST(EditViewRender, SelectionOutlineStrengthThresholdAndBorder)
{
    ViewRig r;
    AddLayer(r.doc, 40, 40, 6);
    ASSERT_EQ(CreateGray8(r.doc.m_selection, 40, 40), 1);
    std::fill_n(r.doc.m_selection.data, r.doc.m_selection.byteSize, 0);
    // A 10 x 10 square of 128 with one pixel of 63 beside it (below the
    // threshold 64) and one of 64 (at it).
    for (int32_t y = 10; y < 20; ++y) std::fill_n(r.doc.m_selection.Row(y) + 10, 10, 128);
    r.doc.m_selection.Row(25)[10] = 63;
    r.doc.m_selection.Row(25)[30] = 64;
    r.view.ZoomToFit();
    const Gray8& o = r.view.m_selectionOutline;
    ASSERT_TRUE(o.HasPixels());
    EXPECT_EQ(r.view.m_outlineStrength, 128);
    EXPECT_EQ(o.Row(10)[10], 1);  // corner
    EXPECT_EQ(o.Row(15)[10], 1);  // left edge
    EXPECT_EQ(o.Row(15)[15], 0);  // interior
    EXPECT_EQ(o.Row(9)[10], 0);   // outside
    EXPECT_EQ(o.Row(25)[10], 0);
    EXPECT_EQ(o.Row(25)[30], 1);

    // A selection over everything outlines the border of the image rectangle.
    std::fill_n(r.doc.m_selection.data, r.doc.m_selection.byteSize, 255);
    r.view.RenderImage();
    EXPECT_EQ(o.Row(0)[20], 1);
    EXPECT_EQ(o.Row(39)[20], 1);
    EXPECT_EQ(o.Row(20)[39], 1);
    EXPECT_EQ(o.Row(20)[20], 0);
    // A selection whose largest value is 1 leaves no outline.
    std::fill_n(r.doc.m_selection.data, r.doc.m_selection.byteSize, 1);
    r.view.RenderImage();
    EXPECT_FALSE(r.view.m_selectionOutline.HasPixels());
}

TEST(EditViewRender, AntsArePureWhiteAndBlackStripesThatMoveEachDrawing)
{
    ViewRig r;
    AddLayer(r.doc, 40, 40, 8);
    ASSERT_EQ(CreateGray8(r.doc.m_selection, 40, 40), 1);
    std::fill_n(r.doc.m_selection.data, r.doc.m_selection.byteSize, 255);
    r.view.ZoomToFit();
    const SpriteRect i = r.view.ImageRect();
    ScopedImage<ImageBGRA8> surface;
    ASSERT_EQ(CreateImageBGRA8(*surface, r.view.Width(), r.view.Height()), 1);
    auto topRow = [&] {
        std::string stripes;
        for (int32_t c = 0; c < 12; ++c) {
            const Pixel8 p = surface->Row(i.top)[i.left + c];
            EXPECT_TRUE((p.r == 0 && p.g == 0 && p.b == 0) || (p.r == 255 && p.g == 255 && p.b == 255));
            stripes += p.r == 255 ? 'w' : 'b';
        }
        return stripes;
    };
    MarchingAntsCounter() = 3;  // the next drawing is n = 4: phase 0, colour phase 1
    r.view.DrawSelectionOutline(*surface);
    EXPECT_EQ(topRow(), "bbbbwwwwbbbb");
    r.view.DrawSelectionOutline(*surface);  // phase 1: the stripes shift by one
    EXPECT_EQ(topRow(), "bbbwwwwbbbbw");
}

TEST(EditViewRender, FramesCopyTheViewImageAndTheOverlayInverts)
{
    ViewRig r;
    AddLayer(r.doc, 100, 600, 9);  // fits at 2/3: the picture fills the area's height
    FillBottom(r.doc, Pixel16{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    r.view.ZoomToFit();
    r.view.FreeViewImage();
    // The first frame finds no view image and asks for one.
    r.rig.Frame();
    r.rig.host.PumpPending();
    ASSERT_TRUE(r.view.m_viewImage.HasPixels());
    CSpyTool tool;
    r.view.SetTool(&tool);
    r.rig.Frame();
    const SpriteRect i = r.view.ImageRect();
    ASSERT_EQ(i.top, 40);
    const ImageBGRA8& back = r.rig.window->BackBuffer();
    const Pixel8 white = r.ViewPixel(i.left + 10, 50);
    EXPECT_TRUE(SamePixel(back.Row(50)[i.left + 10], white));
    // The tool's white line on row 5 of the picture area shows inverted
    // (the framework composes a full alpha as 254 of 255).
    const Pixel8 onLine = back.Row(45)[i.left + 10];
    EXPECT_EQ(white.r, 255);
    EXPECT_LE(onLine.r, 1);
    EXPECT_LE(onLine.g, 1);
    // Without a tool the overlay is hidden and the line is gone.
    r.view.SetTool(nullptr);
    r.rig.Frame();
    EXPECT_TRUE(SamePixel(back.Row(45)[i.left + 10], white));
}

TEST(EditViewRender, ModifiedDocumentIsRecomposedOnTheNextFrame)
{
    ViewRig r;
    AddLayer(r.doc, 50, 50, 10);
    r.view.ZoomToFit();
    const SpriteRect i = r.view.ImageRect();
    FillBottom(r.doc, kOpaqueBlack);
    r.doc.m_modified = 1;
    r.rig.Frame();
    EXPECT_EQ(r.doc.m_modified, 0);
    r.rig.host.PumpPending();
    EXPECT_EQ(r.ViewPixel(i.left + 1, i.top + 1).g, 0);
}

TEST(EditViewRender, ThumbnailFadesToFullyTransparent)
{
    ViewRig r(1100, 600);
    AddLayer(r.doc, 1000, 500, 11);
    r.view.ZoomToFit();
    ASSERT_EQ(r.view.m_viewImage.width, 1000);
    ScopedImage<ImageBGRA8> thumb;
    ASSERT_EQ(r.view.CopyThumbnail(*thumb), 1);
    EXPECT_EQ(thumb->width, 200);
    EXPECT_EQ(thumb->height, 100);
    EXPECT_EQ(thumb->Row(0)[0].a, 255);
    EXPECT_EQ(thumb->Row(49)[0].a, 255);
    EXPECT_LT(thumb->Row(75)[0].a, 255);
    EXPECT_GT(thumb->Row(75)[0].a, 0);
    EXPECT_EQ(thumb->Row(99)[0].a, 0);
    EXPECT_EQ(thumb->Row(99)[199].a, 0);
}
