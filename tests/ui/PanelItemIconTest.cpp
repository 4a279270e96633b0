// The panel tile face of the last panel item and text placed in a box by
// its alignment.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "SpriteTestKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/PanelItemIcon.h"
#include "ui/PanelSprite.h"
#include "ui/TextRender.h"

namespace {

// The rig member is constructed before the constructor's body runs, so the window exists when the
// resources are loaded. The destructor clears the folder before the window goes.
struct ResourcesRig {
    ResourcesRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
    }
    ~ResourcesRig() { SetProgramFolder(u""); }
    WindowRig rig;
};

// Bounds of the ink, with right and bottom exclusive. The start values lie beyond real
// coordinates, so the first hit replaces all four; right then is at least 1, which is why a
// negative right means nothing was found.
struct Ink {
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

// Where a painted (alpha > 0) or covered (mask red > 0) area lies.
Ink InkIn(const ImageBGRA8& image, bool mask)
{
    Ink ink;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const Pixel8 p = image.Row(y)[x];
            // A text mask carries its coverage in red, a painted image in alpha; the flag selects
            // which one decides.
            if ((mask ? p.r : p.a) == 0) continue;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    return ink;
}

// Alpha is zero everywhere, so InkIn later finds only what the test painted. The caller owns the
// returned pixels; the tests store them in a ScopedImage.
ImageBGRA8 ClearImage(int32_t w, int32_t h)
{
    ImageBGRA8 image{};
    EXPECT_EQ(CreateImageBGRA8(image, w, h), 1);
    std::fill_n(image.Pixels(), image.pixelCount, Pixel8{0, 0, 0, 0});
    return image;
}

}  // namespace

TEST(PanelItemIcon, LastItemGetsATileFaceWithTheIconInItsCentre)
{
    ResourcesRig r;
    CPanelSprite panel;
    ScopedImage<ImageBGRA8> icon;
    *icon = ClearImage(7, 5);
    std::fill_n(icon->Pixels(), icon->pixelCount, Pixel8{10, 20, 250, 255});

    EXPECT_EQ(SetLastPanelItemIcon({0, 0, 40, 40}, panel, &*icon), 0);  // no item yet
    ASSERT_EQ(panel.AddItem(5, kPanelPushButton, nullptr, nullptr, nullptr, 0, 0, 40, 40), 1);
    // Both items have the id 5, so choosing the target by id instead of by position would put the
    // face on the first.
    ASSERT_EQ(panel.AddItem(5, kPanelPushButton, nullptr, nullptr, nullptr, 50, 0, 90, 40), 1);
    // The face is two pixels smaller than the rectangle in each direction, so a width of 2 leaves
    // nothing and the call returns 0.
    EXPECT_EQ(SetLastPanelItemIcon({0, 0, 2, 30}, panel, &*icon), 0);    // no face left

    // The face is (94 - 50 - 2) x (37 - 0 - 2) = 42 x 35.
    ASSERT_EQ(SetLastPanelItemIcon({50, 0, 94, 37}, panel, &*icon), 1);
    EXPECT_FALSE(panel.ItemAt(0)->icon.HasPixels());  // the same id, but not the last
    const ImageBGRA8& face = panel.ItemAt(1)->icon;
    ASSERT_EQ(face.width, 42);
    ASSERT_EQ(face.height, 35);
    // The icon at ((42 - 7) >> 1, (35 - 5) >> 1) = (17, 15), fully opaque.
    for (auto [x, y] : {std::pair{17, 15}, std::pair{23, 19}}) {
        EXPECT_EQ(face.Row(y)[x].r, 250) << x;
        EXPECT_EQ(face.Row(y)[x].g, 20) << x;
    }
    // One pixel to the left and one above must already be tile; a shifted icon would show its red
    // here.
    EXPECT_NE(face.Row(15)[16].r, 250);
    EXPECT_NE(face.Row(14)[17].r, 250);
    // Elsewhere the tile's nine-grid.
    ScopedImage<ImageBGRA8> tile;
    *tile = ClearImage(42, 35);
    // The tile is drawn separately at the same size as a reference, then compared at points
    // outside the icon.
    ASSERT_EQ(DrawNineGrid(*tile, GetUIResources().kit.controlIcons[ControlIcon::kPanelTile], 0, 0), 1);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{41, 34}, std::pair{5, 20}}) {
        EXPECT_EQ(face.Row(y)[x].a, tile->Row(y)[x].a) << x << "," << y;
        EXPECT_EQ(face.Row(y)[x].r, tile->Row(y)[x].r) << x << "," << y;
    }

    // Without an icon only the tile.
    ASSERT_EQ(SetLastPanelItemIcon({0, 0, 44, 37}, panel, nullptr), 1);
    EXPECT_EQ(panel.ItemAt(1)->icon.Row(15)[17].r, tile->Row(15)[17].r);
}

namespace {

// 1 centres and 2 aligns to the right or bottom; other values, also negative ones, fall back to
// left or top.
struct AlignCase {
    const char* name;
    int32_t horizontal, vertical;
};

}  // namespace

TEST(PanelItemIcon, TextIsAlignedInItsBox)
{
    ResourcesRig r;
    const std::u16string text = u"Aligned";
    ImageBGRA8 mask{};
    int cut = 0;
    // The text is rendered once on its own to learn its size and where its ink lies. The limit of
    // 160 is the width of the box used below, 180 - 20.
    ASSERT_EQ(RenderText(GetUIResources().kit, text, mask, nullptr, 0, 160, cut), 1);
    const Ink maskInk = InkIn(mask, true);
    const int32_t tw = mask.width, th = mask.height;
    // This mask is a plain image without a ScopedImage, so it is freed by hand once the sizes have
    // been copied.
    FreeImageBuffer(mask);

    const int32_t l = 20, t = 10, rt = 180, b = 90;
    const AlignCase cases[] = {
        {"left top", 0, 0}, {"centre centre", 1, 1}, {"right bottom", 2, 2},
        {"other values: left top", 7, -1}, {"right top", 2, 0}, {"left bottom", 0, 2},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage<ImageBGRA8> target;
        *target = ClearImage(200, 100);
        ASSERT_EQ(DrawTextAligned(text, *target, 0, 0x00FF00, c.horizontal, c.vertical, l, t, rt, b), 1);
        // For a text 60 wide, left gives 20, centre 20 + ((180 - 60 - 20) >> 1) = 70 and right 180
        // - 60 = 120.
        const int32_t x = c.horizontal == 1 ? l + ((rt - tw - l) >> 1) : c.horizontal == 2 ? rt - tw : l;
        const int32_t y = c.vertical == 1 ? t + ((b - th - t) >> 1) : c.vertical == 2 ? b - th : t;
        const Ink ink = InkIn(*target, false);
        // Ink is compared because glyphs need not touch the mask's edges; adding the mask's own
        // ink offset makes the expected values exact.
        EXPECT_EQ(ink.left, x + maskInk.left);
        EXPECT_EQ(ink.top, y + maskInk.top);
        EXPECT_EQ(ink.right, x + maskInk.right);
        EXPECT_EQ(ink.bottom, y + maskInk.bottom);
    }

    // The colour as given, painted at full coverage.
    ScopedImage<ImageBGRA8> target;
    *target = ClearImage(200, 100);
    ASSERT_EQ(DrawTextAligned(text, *target, 0, 0x3080F0, 0, 0, 0, 0, 200, 100), 1);
    // The maximum per channel must equal the given colour: no pixel exceeds it and at least one
    // reaches it. Red sits in the high byte.
    uint8_t maxR = 0, maxG = 0, maxB = 0;
    for (int64_t i = 0; i < target->pixelCount; ++i) {
        maxR = std::max(maxR, target->Pixels()[i].r);
        maxG = std::max(maxG, target->Pixels()[i].g);
        maxB = std::max(maxB, target->Pixels()[i].b);
    }
    EXPECT_EQ(maxR, 0x30);
    EXPECT_EQ(maxG, 0x80);
    EXPECT_EQ(maxB, 0xF0);
}

TEST(PanelItemIcon, TextStaysInsideItsBox)
{
    ResourcesRig r;
    // A box lower than the text, and one narrower than it: nothing outside.
    for (auto [l, t, rt, b] : {std::array{30, 40, 150, 46}, std::array{30, 20, 60, 80}}) {
        ScopedImage<ImageBGRA8> target;
        *target = ClearImage(200, 100);
        ASSERT_EQ(DrawTextAligned(u"A long line of text", *target, 0, 0xFFFFFF, 1, 1, l, t, rt, b), 1);
        const Ink ink = InkIn(*target, false);
        // Without ink the start values of Ink would satisfy all four bounds, so an unpainted text
        // has to fail here.
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.left, l);
        EXPECT_GE(ink.top, t);
        EXPECT_LE(ink.right, rt);
        EXPECT_LE(ink.bottom, b);
    }
    // An empty box paints nothing at all.
    ScopedImage<ImageBGRA8> target;
    *target = ClearImage(200, 100);
    // Left equals right, so the box has no width; that counts as success, not as an error.
    EXPECT_EQ(DrawTextAligned(u"Text", *target, 0, 0xFFFFFF, 0, 0, 50, 50, 50, 80), 1);
    EXPECT_TRUE(InkIn(*target, false).Empty());
}
