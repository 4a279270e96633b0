// The 3D photo maker: the preview's colours and halves, the dialog on two
// photo files (offset on opening and after a click, swap, the proposed
// name), and Save MPO file with a failed and a good write.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/ImageCodec.h"
#include "output/Merge3DDlg.h"
#include "platform/Utf.h"
#include "platform/WindowEvents.h"
#include "support/TempDir.h"
#include "ui/SpriteTestKit.h"
#include "ui/UIResources.h"

namespace {

using Image = ScopedImage<ImageBGRA8>;

void Solid(Image& image, int32_t w, int32_t h, Pixel8 p)
{
    ASSERT_EQ(CreateImageBGRA8(*image, w, h), 1);
    std::fill_n(image->Pixels(), image->pixelCount, p);
}

Pixel8 Scene(int32_t x, int32_t y)
{
    const uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    const auto v = static_cast<uint8_t>((h >> 7) ^ (x * 3 + y * 5));
    return Pixel8{v, static_cast<uint8_t>(v / 2 + y), static_cast<uint8_t>(255 - v), 255};
}

// Left and right PNG photos of one scene, the right one's content at (dx, dy).
void WritePair(const std::string& left, const std::string& right, int32_t dx, int32_t dy)
{
    Image a, b;
    ASSERT_EQ(CreateImageBGRA8(*a, 320, 240), 1);
    ASSERT_EQ(CreateImageBGRA8(*b, 320, 240), 1);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            a->Row(y)[x] = Scene(x, y);
            b->Row(y)[x] = Scene(x - dx, y - dy);
        }
    }
    ASSERT_EQ(SaveImageFile(*a, left, 0), 1);
    ASSERT_EQ(SaveImageFile(*b, right, 0), 1);
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

}  // namespace

TEST(StereoPreview, RedFromTheLeftBlueFromTheRightAndSideBySideHalves)
{
    Image left, right, preview;
    Solid(left, 400, 200, Pixel8{0, 10, 200, 255});
    Solid(right, 400, 200, Pixel8{150, 80, 0, 255});
    StereoRect shown;
    // Overlap 388 x 197 in a 300 x 300 area: 300 wide, centred vertically.
    ASSERT_EQ(BuildStereoPreview(*left, *right, 12, -3, k3DModeRedBlue, 300, 300, *preview, shown), 1);
    EXPECT_EQ(preview->width, 300);
    EXPECT_EQ(preview->height, 300 * 197 / 388);
    EXPECT_EQ(shown.top, (300 - preview->height) / 2);
    const Pixel8 p = preview->Row(10)[10];
    EXPECT_EQ(p.r, 200);
    EXPECT_EQ(p.b, 150);
    EXPECT_EQ(p.g, (7 * 80 + 10) / 8);
    EXPECT_EQ(p.a, 255);

    ASSERT_EQ(BuildStereoPreview(*left, *right, 0, 0, k3DModeSideBySide, 400, 300, *preview, shown), 1);
    EXPECT_EQ(preview->width, 400);
    EXPECT_EQ(preview->height, 100);
    EXPECT_EQ(shown.Width(), 200);
    EXPECT_EQ(preview->Row(50)[20].r, 200);   // left picture on the left
    EXPECT_EQ(preview->Row(50)[220].b, 150);  // right picture on the right
    // No overlap at all: nothing to show.
    EXPECT_EQ(BuildStereoPreview(*left, *right, 400, 0, k3DModeRedBlue, 300, 300, *preview, shown), 0);
}

TEST(Merge3DDlg, AlignsSwapsAndSavesOrKeepsOpenOnAFailedSave)
{
    WindowRig rig(1000, 700);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    struct Reset {
        ~Reset() { SetProgramFolder(u""); }
    } reset;
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    rig.Frame();
    TempDir dir;
    const std::string leftPath = dir.File("scene_l.png"), rightPath = dir.File("scene_r.png");
    WritePair(leftPath, rightPath, 12, -3);

    C3DMergeDlg dialog;
    ASSERT_EQ(dialog.CreateFromTemplate(k3DMergeLayout), 1);
    ASSERT_EQ(dialog.SetImages(platform::ToUtf16(leftPath), platform::ToUtf16(rightPath)), 1);
    EXPECT_EQ(dialog.m_dx, 12);
    EXPECT_EQ(dialog.m_dy, -3);
    EXPECT_EQ(dialog.m_outputPath, platform::ToUtf16(dir.File("scene_l.mpo")));
    ASSERT_EQ(dialog.OnInitDialog(), 1);
    EXPECT_GT(dialog.m_shown.Width(), 0);
    EXPECT_EQ(dialog.m_panel.GetItem(k3DRedBlueButton)->checked, 1);
    EXPECT_EQ(dialog.m_panel.GetItem(k3DSideBySideButton)->checked, 0);

    // A click inside the preview aligns again around that point.
    dialog.m_dx = dialog.m_dy = 0;
    dialog.OnLButtonDown((dialog.m_shown.left + dialog.m_shown.right) / 2,
                         (dialog.m_shown.top + dialog.m_shown.bottom) / 2, 0);
    EXPECT_EQ(dialog.m_dx, 12);
    EXPECT_EQ(dialog.m_dy, -3);

    // Swapping negates the offset; twice restores it and the order.
    dialog.Swap();
    EXPECT_EQ(dialog.m_dx, -12);
    EXPECT_EQ(dialog.m_dy, 3);
    EXPECT_EQ(dialog.Left().data, dialog.m_photos[1]->data);
    dialog.Swap();
    EXPECT_EQ(dialog.m_dx, 12);
    EXPECT_EQ(dialog.Left().data, dialog.m_photos[0]->data);

    // A write that fails: the message, nothing left behind, the dialog open.
    dialog.m_chosenPath = platform::ToUtf16(dir.File("missing/out.mpo"));
    std::u16string reported;
    dialog.m_reportError = [&reported](std::u16string_view text) { reported = text; };
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_EQ(reported, GetLocalString(u"ErrorSave"));
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_FALSE(PathExists(dir.File("missing/out.mpo")));

    // A good write: the extension added, two frames of the overlap.
    dialog.m_chosenPath = platform::ToUtf16(dir.File("out"));
    EXPECT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(dialog.m_result, 1);
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + dir.File("out.mpo") +
                    "'); print(im.format, im.n_frames, im.size)\""),
              "MPO 2 (308, 237)\n");
}
