// The mask tools of the chroma-key page as a user works them, headless by
// script: after the backdrop is keyed out, a stray spot the key kept is
// erased with the mask brush (Shift held), a patch of backdrop is added back
// with the polygon tool (Shift held), the polygon is undone and redone, and
// OK adds the cut-out as a new layer. The saved layer's alpha must equal the
// key's result with the same brush strokes and polygon applied by their
// rules; the view's frames show the undo and the redo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/CurveBox.h"
#include "core/BVDoc.h"
#include "editor/PaintBrush.h"
#include "matting/Chromakey.h"
#include "matting/PolygonFill.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"
#include "support/RunPython.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 500;
// The view shows the photo at 100 % with image (0, 0) at this window point.
constexpr int32_t kLeft = 115;
constexpr int32_t kTop = 199;

bool MakePhoto(const std::string& path)
{
    const std::string script =
        "import sys\n"
        "import numpy as np\n"
        "from PIL import Image, ImageFilter\n"
        "h, w = 500, 800\n"
        "img = np.zeros((h, w, 3), np.uint8); img[:] = (20, 60, 210)\n"
        "yy, xx = np.mgrid[0:h, 0:w]\n"
        "img[((xx - 400) ** 2 / 200 ** 2 + (yy - 260) ** 2 / 150 ** 2) <= 1] = (200, 120, 60)\n"
        "img[80:92, 640:652] = (230, 150, 40)\n"  // the stray spot
        "Image.fromarray(img).filter(ImageFilter.GaussianBlur(2)).save(sys.stdin.read().strip())\n";
    bool ok = false;
    RunPython(script, path, ok);
    return ok;
}

std::string At(int32_t x, int32_t y)
{
    return std::to_string(kLeft + x) + " " + std::to_string(kTop + y);
}

// Image rows of the three erasing drags, from column 636 to 656.
constexpr int32_t kEraseRows[] = {80, 86, 92};
constexpr int32_t kEraseFrom = 636;
constexpr int32_t kEraseTo = 656;
// The polygon added back (image points).
constexpr PolygonPoint kPolygon[] = {{60, 380}, {200, 380}, {200, 470}, {60, 470}, {60, 380}};

std::string Script(const std::string& photo, const std::string& out)
{
    std::string s = OpenPhotoScript(photo) +
                    "timeout 300000\n"
                    "post 23001\n"
                    "wait 1000\n"
                    "check tabs 3\n"
                    "check caption pageBluescreen\n"
                    // The picker, then the backdrop at image point (50, 50).
                    "move 1050 132\n"
                    "click 1050 132\n"
                    "wait 300\n"
                    "move " + At(50, 50) + "\n"
                    "click " + At(50, 50) + "\n"
                    // The paint tool: its selection waits for the run.
                    "move 1076 534\n"
                    "click 1076 534\n"
                    "popup none\n"
                    "wait 300\n"
                    "dump scratch.png\n"
                    "wait 300\n"
                    "dump keyed.png\n";
    for (int32_t row : kEraseRows) s += "drag " + At(kEraseFrom, row) + " " + At(kEraseTo, row) + " shift\n";
    s += "wait 300\n"
         "dump scratch.png\n"
                    "wait 300\n"
                    "dump erased.png\n"
         "move 1041 534\n"
         "click 1041 534\n"
         "wait 300\n";
    for (const PolygonPoint& p : kPolygon) s += "click " + At(p.x, p.y) + " shift\n";
    s += "wait 300\n"
         "dump scratch.png\n"
                    "wait 300\n"
                    "dump polygon.png\n"
         "key ctrl+z\n"
         "wait 300\n"
         "dump scratch.png\n"
                    "wait 300\n"
                    "dump undone.png\n"
         "key ctrl+y\n"
         "wait 300\n"
         "dump scratch.png\n"
                    "wait 300\n"
                    "dump redone.png\n"
         "move 1098 765\n"
         "click 1098 765\n"
         // What to do with the cut-out: the "duplicate" card.
         "dialog dlgAfterMatting\n"
         "wait 300\n"
         "move 786 458\n"
         "click 786 458\n"
         "popup none\n"
         "wait 500\n"
         "check tabs 2\n"
         "choose " + out + "\n"
         "move 1090 367\n"
         "click 1090 367\n"
         "wait 500\n"
         "quit\n";
    return s;
}

struct Png {
    std::vector<uint8_t> bgra;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* At(int32_t x, int32_t y) const { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool ReadPng(const std::string& path, Png& png)
{
    return platform::ReadFramePng(path, png.bgra, png.width, png.height) == 1;
}

// Within 2 per channel: the history keeps colours packed.
bool SamePixel(const Png& a, const Png& b, int32_t x, int32_t y)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 2) return false;
    }
    return true;
}

}  // namespace

TEST(ProgramMaskTools, EraseAddBackUndoRedoThenOk)
{
    ProgramRun run;
    const std::string photo = run.Out("photo.png");
    ASSERT_TRUE(MakePhoto(photo));
    const std::string cut = run.Out("cutout.png");
    const ProgramResult result = run.RunScript(Script(photo, cut), {}, 280000);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    // The key's result, as the page made it.
    CBVDoc doc;
    ASSERT_NE(doc.OpenImage(platform::ToUtf16(photo)), 0);
    ImageBGRA16& source = doc.GetLayer(0)->m_pixels;
    ChromakeyParams params;
    InitChromakeyParams(params);
    params.keyColors[0] = SampleAverageColor(&source, 5, 50, 50);
    params.keyCount = 1;
    ScopedImage<ImageBGRA16> expected;
    CChromakey key;
    key.SetImages(&source, expected.get(), &params);
    ASSERT_EQ(key.Run(), 1);
    ImageBGRA16& e = *expected;
    // The stray spot survived the key.
    ASSERT_GT(e.Row(86)[646].a, 60000);

    // The erasing strokes: the default brush of the tool (8, softness 50,
    // opacity 100), each stroke from the result before it.
    PaintBrush brush;
    brush.size = 8;
    brush.softness = 50;
    brush.opacity = 100;
    BuildBrushMask(brush);
    for (int32_t row : kEraseRows) {
        ScopedImage<Gray8> plane;
        ASSERT_EQ(CreateGray8(*plane, kWidth, kHeight), 1);
        std::fill_n(plane->data, plane->byteSize, uint8_t{0});
        StampPlaneSegment(*plane, *brush.mask, 100, kEraseFrom, row, kEraseTo, row);
        for (int64_t i = 0; i < e.pixelCount; ++i) {
            const uint32_t s = plane->data[i];
            Pixel16& p = e.Pixels()[i];
            p.a = static_cast<uint16_t>((255 - s) * p.a / 255);
        }
    }
    EXPECT_LT(e.Row(86)[646].a, 1000);
    // The polygon adds by its coverage.
    ScopedImage<Gray8> cover;
    ASSERT_EQ(CreateGray8(*cover, kWidth, kHeight), 1);
    ASSERT_EQ(FillPolygonMask(5, kPolygon, *cover), 0);
    for (int64_t i = 0; i < e.pixelCount; ++i) {
        const uint32_t d = cover->data[i];
        Pixel16& p = e.Pixels()[i];
        if (d != 0) p.a = static_cast<uint16_t>((d * 65535 + (255 - d) * p.a) / 255);
    }

    // The new layer is the result cropped to its non-transparent pixels
    // (compared in 8 bits: the page's level curve may round the faintest
    // alphas the erasing left to 0).
    int32_t left = kWidth, top = kHeight, right = 0, bottom = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if ((e.Row(y)[x].a >> 8) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    Png layer;
    ASSERT_TRUE(ReadPng(cut, layer));
    ASSERT_EQ(layer.width, right - left);
    ASSERT_EQ(layer.height, bottom - top);
    int64_t off = 0;
    for (int32_t y = 0; y < layer.height; ++y) {
        for (int32_t x = 0; x < layer.width; ++x) {
            const int32_t want = e.Row(top + y)[left + x].a >> 8;
            if (std::abs(want - layer.At(x, y)[3]) > 1) ++off;
        }
    }
    EXPECT_EQ(off, 0);

    // The frames: the spot went, the patch came, went with undo and came
    // back with redo.
    Png keyed, erased, polygon, undone, redone;
    ASSERT_TRUE(ReadPng(run.Out("keyed.png"), keyed));
    ASSERT_TRUE(ReadPng(run.Out("erased.png"), erased));
    ASSERT_TRUE(ReadPng(run.Out("polygon.png"), polygon));
    ASSERT_TRUE(ReadPng(run.Out("undone.png"), undone));
    ASSERT_TRUE(ReadPng(run.Out("redone.png"), redone));
    const int32_t sx = kLeft + 646, sy = kTop + 86, px = kLeft + 130, py = kTop + 425;
    EXPECT_FALSE(SamePixel(keyed, erased, sx, sy));
    EXPECT_FALSE(SamePixel(erased, polygon, px, py));
    EXPECT_TRUE(SamePixel(erased, undone, px, py));
    EXPECT_TRUE(SamePixel(polygon, redone, px, py));
}
