// The full-window preview: where the picture goes, the zoom steps, stepping
// through the list with wrap-around, and a file that cannot be read.
#include "AlbumTestKit.h"

#include "album/AlbumPreview.h"

using namespace album_test;

TEST(AlbumPreview, FitRectCentresSmallPicturesAndScalesLargeOnes)
{
    struct Case {
        int32_t w, h;
        PreviewRect area, expected;
    };
    const Case cases[] = {
        {100, 50, {0, 0, 402, 302}, {151, 126, 251, 176}},  // fits: 1:1, centred
        {800, 200, {0, 0, 402, 302}, {1, 101, 401, 201}},   // wide: full width
        {200, 800, {0, 0, 402, 302}, {163, 1, 238, 301}},   // tall: full height
        {400, 300, {0, 0, 402, 302}, {1, 1, 401, 301}},     // exactly the inset area
        {0, 0, {10, 10, 50, 50}, {11, 11, 49, 49}},         // no picture: the inset area
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcPreviewFitRect(c.w, c.h, c.area), c.expected) << c.w << "x" << c.h;
    }
}

namespace {

struct PreviewRig {
    PreviewRig() : rig(400, 300)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        CSAlbumPreview::SetAnimationEnabled(false);
        parent = rig.Probe(0, 0, 400, 300);
        preview.m_inputFlags |= kSpriteTakesInput;
        EXPECT_EQ(preview.Create(rig.window.get(), parent, 109, 0, 0, 400, 300, 4), 1);
        parent->AddChild(&preview);
    }
    ~PreviewRig()
    {
        preview.Release(1);
        CSAlbumPreview::SetAnimationEnabled(true);
        SetProgramFolder(u"");
    }
    void Open(const std::string& path)
    {
        preview.OpenPath(platform::ToUtf16(path));
        const PreviewRect page{0, 0, 400, 300};
        preview.AnimateOpen({10, 10, 60, 60}, preview.CalcFitRect(page), page);
    }

    TempDir dir;
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSAlbumPreview preview;
};

}  // namespace

TEST(AlbumPreview, StepsWrapAroundAndAFileThatFailsKeepsThePhoto)
{
    PreviewRig r;
    WriteSolid(r.dir.File("a.png"), 40, 30, Pixel8{0, 0, 255, 255});
    WriteBytes(r.dir.File("b.png"), "not a picture");
    WriteSolid(r.dir.File("c.png"), 80, 20, Pixel8{0, 255, 0, 255});
    for (const char* name : {"a.png", "b.png", "c.png"}) r.preview.AddFile(platform::ToUtf16(r.dir.File(name)));

    // The path is matched without regard to case.
    r.preview.OpenPath(platform::ToUtf16(r.dir.File("C.PNG")));
    EXPECT_EQ(r.preview.CurrentIndex(), 2);
    EXPECT_EQ(r.preview.PictureWidth(), 80);
    r.Open(r.dir.File("c.png"));
    EXPECT_EQ(r.preview.State(), kPreviewShowing);
    r.rig.Frame();

    // Next from the last wraps to the first.
    EXPECT_EQ(r.preview.Step(true), 1);
    EXPECT_EQ(r.preview.CurrentIndex(), 0);
    EXPECT_EQ(r.preview.PictureWidth(), 40);
    EXPECT_EQ(r.preview.State(), kPreviewFading);
    for (int i = 0; i < 6; ++i) r.rig.Frame();
    EXPECT_EQ(r.preview.State(), kPreviewShowing);

    // Next from a to the unreadable b: a stays, and the index with it.
    EXPECT_EQ(r.preview.Step(true), 0);
    EXPECT_EQ(r.preview.CurrentIndex(), 0);
    EXPECT_EQ(r.preview.PictureWidth(), 40);
    EXPECT_EQ(r.preview.State(), kPreviewShowing);

    // Previous from the first wraps to the last.
    EXPECT_EQ(r.preview.Step(false), 1);
    EXPECT_EQ(r.preview.CurrentIndex(), 2);

    // Esc closes it.
    r.preview.OnKeyDown(27, 0, 0);
    EXPECT_EQ(r.preview.m_visible.load(), 0);
}

TEST(AlbumPreview, ZoomMovesThroughTheFixedStepsAndNeverBeyond)
{
    PreviewRig r;
    WriteSolid(r.dir.File("big.png"), 2000, 1000, Pixel8{90, 90, 90, 255});
    r.preview.AddFile(platform::ToUtf16(r.dir.File("big.png")));
    r.Open(r.dir.File("big.png"));
    // 400 x 300 view: the width decides.
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 0.2);
    EXPECT_EQ(r.preview.SourceRect(), (PreviewRect{0, 0, 2000, 1000}));

    // Zooming out while the whole picture shows does nothing.
    r.preview.ZoomStep(false, 1000, 500);
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 0.2);

    r.preview.ZoomStep(true, 1000, 500);
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 0.25);
    r.preview.ZoomStep(true, 1000, 500);
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 0.333333333);
    // The point stays in the middle of the view: 400 / 0.333 = 1200 wide.
    EXPECT_EQ(r.preview.SourceRect().left, 1000 - 600);
    r.preview.ZoomStep(false, 1000, 500);
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 0.25);

    for (int i = 0; i < 20; ++i) r.preview.ZoomStep(true, 1999, 999);
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 20);
    // The view is pushed back inside the picture at the corner.
    EXPECT_EQ(r.preview.SourceRect(), (PreviewRect{1980, 985, 2000, 1000}));
    r.preview.ZoomStep(false, 1999, 999);
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 10);

    // A photo smaller than the view is never enlarged to fit.
    WriteSolid(r.dir.File("small.png"), 50, 40, Pixel8{90, 90, 90, 255});
    r.preview.ClearFiles();
    r.preview.AddFile(platform::ToUtf16(r.dir.File("small.png")));
    r.Open(r.dir.File("small.png"));
    EXPECT_DOUBLE_EQ(r.preview.Zoom(), 1);
}
