// The mask view: the five display modes, the checker fixed to the picture's
// corner, the zoom table, menu and text, clamped scrolling, best fit, the
// wheel, the mark outlines and their ants, and what reaches the frame.
#include "MattingPageKit.h"

#include "core/ColorConvert.h"
#include "platform/WindowPng.h"

namespace {

// A 32 x 32 result: left half transparent, right half opaque orange; the
// source is opaque green everywhere. Area 600 x 600 at zoom 1: the picture
// lies at view (284, 324).
struct HalfRig : PageRig<> {
    static const ImageBGRA16& Image()
    {
        static ScopedImage<ImageBGRA16> image;
        if (!image->HasPixels()) FillImage(*image, 32, 32, Pixel16{0, 65535, 0, 65535});
        return *image;
    }
    HalfRig() : PageRig<>(Image())
    {
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                page.Work().m_result.Row(y)[x] = x < 16 ? Pixel16{0, 0, 0, 0} : Pixel16{0, 20000, 65535, 65535};
            }
        }
    }
    void Show(int32_t mode)
    {
        View().SetMode(mode);
        View().Compose();
    }
};

struct Grey {
    uint8_t v;
};
bool IsGrey(Pixel8 p, uint8_t v) { return p.b == v && p.g == v && p.r == v && p.a == 255; }

}  // namespace

TEST(MaskView, SmallImageIsCentredAtActualSize)
{
    HalfRig r;
    const SpriteRect d = r.View().DestRect();
    EXPECT_EQ(d.left, 284);
    EXPECT_EQ(d.top, 324);
    EXPECT_EQ(d.right - d.left, 32);
    EXPECT_EQ(d.bottom - d.top, 32);
    EXPECT_DOUBLE_EQ(r.View().Zoom(), 1.0);
    EXPECT_STREQ(platform::ToUtf8(r.View().ZoomText()).c_str(), "100%");
    EXPECT_FALSE(r.View().m_hScroll.m_visible);
    EXPECT_FALSE(r.View().m_vScroll.m_visible);
}

TEST(MaskView, DisplayModes)
{
    HalfRig r;
    const Pixel8 orange = ConvertPixelToBGRA8(Pixel16{0, 20000, 65535, 65535});
    const Pixel8 green = ConvertPixelToBGRA8(Pixel16{0, 65535, 0, 65535});
    r.View().m_background = Pixel16{0, 0, 65535, 0};  // red backdrop for mode 4
    struct Case {
        const char* name;
        int32_t mode;
        Pixel8 transparentLight;  // output (0, 0): a light checker cell
        Pixel8 transparentDark;   // output (8, 0): a dark one
        Pixel8 opaque;            // output (20, 0)
    };
    const Case cases[] = {
        {"original", kMaskViewOriginal, green, green, green},
        {"normal", kMaskViewNormal, {240, 240, 240, 255}, {160, 160, 160, 255}, orange},
        {"black and white", kMaskViewBlackWhite, {255, 255, 255, 255}, {0, 0, 0, 255}, orange},
        {"mask", kMaskViewMask, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        {"colour", kMaskViewColour, {0, 0, 255, 255}, {0, 0, 255, 255}, orange},
    };
    for (const Case& c : cases) {
        r.Show(c.mode);
        auto same = [](Pixel8 a, Pixel8 b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; };
        EXPECT_TRUE(same(r.Shown(284, 324), c.transparentLight)) << c.name;
        EXPECT_TRUE(same(r.Shown(284 + 8, 324), c.transparentDark)) << c.name;
        EXPECT_TRUE(same(r.Shown(284 + 20, 324), c.opaque)) << c.name;
    }
}

TEST(MaskView, PartialAlphaBlendsOverTheCheckerCell)
{
    HalfRig r;
    r.page.Work().m_result.Row(0)[0] = Pixel16{0, 0, 0, 0x8080};  // 8-bit alpha 128 over black
    r.Show(kMaskViewNormal);
    // (0 x 128 + 240 x 127) / 255 = 119.
    EXPECT_TRUE(IsGrey(r.Shown(284, 324), 119));
    r.Show(kMaskViewMask);
    EXPECT_TRUE(IsGrey(r.Shown(284, 324), 128));
}

TEST(MaskView, CheckerIsFixedToThePictureNotToTheImage)
{
    ScopedImage<ImageBGRA16> image;
    FillImage(*image, 1000, 1000, Pixel16{0, 0, 0, 0});
    PageRig<> r(*image);
    r.View().SetScrollOrigin(3, 5);
    EXPECT_EQ(r.View().SourceRect().left, 3);
    EXPECT_EQ(r.View().SourceRect().top, 5);
    // The picture's first cell is light whatever the scroll origin.
    EXPECT_TRUE(IsGrey(r.View().m_composed.Row(0)[0], 240));
    EXPECT_TRUE(IsGrey(r.View().m_composed.Row(0)[8], 160));
    EXPECT_TRUE(IsGrey(r.View().m_composed.Row(8)[8], 240));
}

TEST(MaskView, ScrollingStaysInsideTheImage)
{
    ScopedImage<ImageBGRA16> image;
    FillImage(*image, 1000, 800, Pixel16{1000, 1000, 1000, 65535});
    PageRig<> r(*image);
    CMaskView& v = r.View();
    v.SetScrollOrigin(900, 700);
    EXPECT_EQ(v.SourceRect().left, 400);
    EXPECT_EQ(v.SourceRect().top, 200);
    EXPECT_EQ(v.SourceRect().right, 1000);
    EXPECT_EQ(v.SourceRect().bottom, 800);
    EXPECT_TRUE(v.m_hScroll.m_visible);
    EXPECT_EQ(v.m_hScroll.m_page.load(), 600);
    EXPECT_EQ(v.m_hScroll.m_position.load(), 400);
    EXPECT_EQ(v.m_vScroll.m_maximum.load(), 800);
    // Zooming out at the far right keeps the visible part inside the image.
    v.ZoomStep(false, 999, 799);
    EXPECT_NEAR(v.Zoom(), 0.66666666666, 1e-12);
    EXPECT_LE(v.SourceRect().right, 1000);
    EXPECT_GE(v.SourceRect().left, 0);
    EXPECT_EQ(v.SourceRect().right - v.SourceRect().left, 900);
    v.SetScrollOrigin(-40, -3);
    EXPECT_EQ(v.SourceRect().left, 0);
    EXPECT_EQ(v.SourceRect().top, 0);
    // The scroll bar's arrow moves by 16 image pixels at zoom 1.
    v.m_zoom = 1;
    v.SetScrollOrigin(0, 0);
    SpriteMessage arrow;
    arrow.sender = &v.m_hScroll;
    arrow.code = kSmScrollArrow2;
    v.OnMessage(arrow);
    EXPECT_EQ(v.SourceRect().left, 16);
}

TEST(MaskView, ZoomStepsStopAtTheEndsOfTheTable)
{
    ScopedImage<ImageBGRA16> image;
    FillImage(*image, 1000, 800, Pixel16{1000, 1000, 1000, 65535});
    PageRig<> r(*image);
    CMaskView& v = r.View();
    struct Case {
        double from;
        bool in;
        double to;
        const char* text;
    };
    const Case cases[] = {
        {0.1, false, 0.1, "10%"},          {20, true, 20, "2000%"},
        {0.05, true, 0.1, "10%"},          {25, false, 20, "2000%"},
        {0.666667, false, 0.66666666666, "67%"}, {0.666667, true, 1, "100%"},
        {0.25, true, 0.333333333, "33%"},  {1, true, 2, "200%"},
    };
    for (const Case& c : cases) {
        v.m_zoom = c.from;
        v.SetScrollOrigin(0, 0);
        v.ZoomStep(c.in, 500, 400);
        EXPECT_DOUBLE_EQ(v.Zoom(), c.to) << c.from << (c.in ? " in" : " out");
        EXPECT_EQ(platform::ToUtf8(v.ZoomText()), c.text) << c.from;
    }
}

TEST(MaskView, ZoomMenuSetsItsRoundedValuesAndBestFit)
{
    ScopedImage<ImageBGRA16> image;
    FillImage(*image, 2000, 1000, Pixel16{1000, 1000, 1000, 65535});
    PageRig<> r(*image);
    CMaskView& v = r.View();
    SpriteMessage m;
    m.code = kSmMenuCommand;
    m.p1 = 6;  // 66%
    v.OnMessage(m);
    EXPECT_DOUBLE_EQ(v.Zoom(), 0.666667);
    EXPECT_EQ(platform::ToUtf8(v.ZoomText()), "67%");
    m.p1 = 8;  // 33%
    v.OnMessage(m);
    EXPECT_DOUBLE_EQ(v.Zoom(), 0.333333);
    EXPECT_EQ(platform::ToUtf8(v.ZoomText()), "33%");
    m.p1 = 1;  // best fit: width-limited, the whole width shown
    v.OnMessage(m);
    EXPECT_DOUBLE_EQ(v.Zoom(), 0.3);
    EXPECT_EQ(v.SourceRect().right, 2000);
    EXPECT_EQ(v.DestRect().right - v.DestRect().left, 600);
    EXPECT_FALSE(v.m_hScroll.m_visible);
}

TEST(MaskView, BestFitNeverEnlarges)
{
    ScopedImage<ImageBGRA16> small;
    FillImage(*small, 100, 50, Pixel16{1000, 1000, 1000, 65535});
    PageRig<> s(*small);
    s.View().m_zoom = 4;
    s.View().BestFit();
    EXPECT_DOUBLE_EQ(s.View().Zoom(), 1.0);
}

TEST(MaskView, WheelZoomsOnlyOverThePicture)
{
    HalfRig r;
    CMaskView& v = r.View();
    v.OnMouseWheel(20, 100, -120);  // the margin beside the picture
    EXPECT_DOUBLE_EQ(v.Zoom(), 1.0);
    v.OnMouseWheel(300, 340, 120);
    EXPECT_DOUBLE_EQ(v.Zoom(), 2.0);
}

TEST(MaskView, ReductionAveragesFourSamples)
{
    // Columns alternate transparent and opaque: at 50 % each output pixel
    // averages one of each, twice.
    ScopedImage<ImageBGRA16> image;
    FillImage(*image, 1000, 1000, Pixel16{0, 0, 0, 65535});
    for (int32_t y = 0; y < 1000; ++y) {
        for (int32_t x = 1; x < 1000; x += 2) image->Row(y)[x].a = 0;
    }
    PageRig<> r(*image);
    CMaskView& v = r.View();
    v.SetMode(kMaskViewMask);
    v.m_zoom = 0.5;
    v.SetScrollOrigin(0, 0);
    const ImageBGRA8& c = v.m_composed;
    ASSERT_EQ(c.width, 500);
    EXPECT_TRUE(IsGrey(c.Row(0)[0], 127));
    EXPECT_TRUE(IsGrey(c.Row(250)[499], 127));
}

TEST(MaskView, MarkOutlinesAndAnts)
{
    HalfRig r;
    MaskWorkData& work = r.page.Work();
    ASSERT_EQ(work.CreateMarkerPlanes(), 1);
    for (auto& plane : work.m_markers) {
        ASSERT_EQ(CreateGray8(*plane, 32, 32), 1);
        std::memset(plane->data, 0, static_cast<size_t>(plane->byteSize));
    }
    // An inside mark of 8 x 8 at (4, 4); an outside mark of the whole image.
    for (int32_t y = 4; y < 12; ++y) std::memset(work.m_markers[0]->Row(y) + 4, 255, 8);
    std::memset(work.m_markers[1]->data, 255, static_cast<size_t>(work.m_markers[1]->byteSize));
    r.View().Compose();
    const Gray8& o = r.View().m_outline;
    ASSERT_TRUE(o.HasPixels());
    EXPECT_EQ(o.Row(4)[4], 255);   // the inside mark's corner
    EXPECT_EQ(o.Row(8)[4], 255);   // its left edge
    EXPECT_EQ(o.Row(8)[8], 0);     // its inside
    EXPECT_EQ(o.Row(0)[20], 128);  // the outside mark's border (the picture's edge)
    EXPECT_EQ(o.Row(20)[20], 0);

    // Drawing paints the outline pixels black or in their value.
    r.rig.Frame();
    r.rig.Frame();
    const uint32_t inside = r.rig.host.PixelAt(284 + 4, 324 + 4) & 0xFFFFFF;
    EXPECT_TRUE(inside == 0xFFFFFF || inside == 0) << std::hex << inside;

    // With both marks hidden the outline plane goes.
    r.View().m_showInside = false;
    r.View().m_showOutside = false;
    r.View().Compose();
    EXPECT_FALSE(r.View().m_outline.HasPixels());
}

TEST(MaskView, ChromaKeyPageNeverHasOutlines)
{
    HalfRig r;
    EXPECT_FALSE(r.View().m_outline.HasPixels());
}

TEST(MaskView, FrameShowsThePictureOverTheBlackPage)
{
    HalfRig r;
    r.Show(kMaskViewMask);
    r.rig.Frame();
    r.rig.Frame();
    const TempDir dir;
    const std::string path = dir.File("mask.png");
    ASSERT_EQ(r.rig.host.DumpFramePng(path), 1);
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    ASSERT_EQ(platform::ReadFramePng(path, px, w, h), 1);
    auto at = [&](int32_t x, int32_t y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; };
    EXPECT_EQ(at(284 + 20, 330)[0], 255);  // opaque half: white
    EXPECT_EQ(at(284 + 2, 330)[0], 0);     // transparent half: black
    EXPECT_EQ(at(100, 400)[0], 0);         // margin: the page's black
    EXPECT_EQ(at(100, 400)[3], 255);
}
