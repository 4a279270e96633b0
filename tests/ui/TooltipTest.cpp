// The tooltip: escapes and lines, laying out a text once, placement inside
// the window, pictures, and hiding by popups and by the capture timer.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/STip.h"

TEST(Tooltip, EscapesMakeLinesOrBlanksAndTheSameTextIsLaidOutOnce)
{
    WindowRig rig;
    ASSERT_EQ(rig.created, 1);
    CSTip* tip = rig.window->Tooltip();
    ASSERT_EQ(tip->SetText(u"alpha\\tbeta"), 1);
    const int32_t oneLine = tip->RenderedText().height;
    const int32_t blankWidth = tip->RenderedText().width;
    ASSERT_EQ(tip->SetText(u"alpha\\nbeta"), 1);
    EXPECT_EQ(tip->RenderedText().height, 2 * oneLine);
    EXPECT_LT(tip->RenderedText().width, blankWidth);  // the widest line only
    const uint8_t* rendered = tip->RenderedText().data;
    ASSERT_EQ(tip->SetText(u"alpha\\nbeta"), 1);
    EXPECT_EQ(tip->RenderedText().data, rendered);
}

TEST(Tooltip, ShownInsideTheWindowAndHiddenByPopupsAndWhenTheCursorLeaves)
{
    WindowRig rig(1000, 700);
    rig.Frame();
    rig.window->ShowTip(990, 690, u"a tip", 0);
    CSTip* tip = rig.window->Tooltip();
    ASSERT_TRUE(tip->m_visible.load());
    EXPECT_EQ(tip->Width(), tip->RenderedText().width + 8);
    EXPECT_EQ(tip->m_right + 8, 1000);
    EXPECT_EQ(tip->m_bottom + 8, 700);
    rig.Frame();
    EXPECT_NE(rig.host.PixelAt(tip->m_left + tip->Width() / 2, tip->m_top + 2), 0u);
    // The cursor near it keeps it; far away the capture timer hides it.
    rig.host.SetGlobalCursor(tip->m_left, tip->m_top);
    rig.host.AdvanceTime(1000);
    rig.host.PumpPending();
    EXPECT_TRUE(tip->m_visible.load());
    rig.host.SetGlobalCursor(10, 10);
    rig.host.AdvanceTime(1000);
    rig.host.PumpPending();
    EXPECT_FALSE(tip->m_visible.load());
    EXPECT_FALSE(tip->m_surface.HasPixels());
    // A popup hides it too.
    rig.window->ShowTip(100, 100, u"again", 1);
    auto* popup = rig.Probe<CProbePopup>(0, 0, 50, 50, nullptr, 160);
    rig.window->ShowPopup(popup);
    EXPECT_FALSE(tip->m_visible.load());
}

TEST(Tooltip, PictureIsShownAtItsOwnSize)
{
    WindowRig rig(1000, 700);
    rig.Frame();
    ScopedImage<ImageBGRA8> picture;
    ASSERT_EQ(CreateImageBGRA8(*picture, 30, 20), 1);
    for (int64_t i = 0; i < picture->pixelCount; ++i) picture->Pixels()[i] = Pixel8{0, 0, 200, 255};
    rig.window->ShowTipImage(980, 10, *picture);
    CSTip* tip = rig.window->Tooltip();
    EXPECT_EQ(tip->m_left, 970);
    EXPECT_EQ(tip->Width(), 30);
    EXPECT_EQ(tip->Height(), 20);
    rig.Frame();
    EXPECT_EQ(rig.host.PixelAt(975, 15) & 0xFFFFFFu, 0xC80000u);
}
