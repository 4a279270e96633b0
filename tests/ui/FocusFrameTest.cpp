// The focus frame's fade and hiding, and the modal backdrop's grey snapshot.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/DialogBaseLayer.h"
#include "ui/SFocusIndicate.h"

// Checks two sprites that the window manages itself: the mark around the focused sprite and the
// grey layer behind a modal popup. Each test sets up a window on a simulated host, changes focus,
// visibility or popups, then reads the sprite's fields, its surface or the host's pixels. The fade
// moves one step per frame run, so the number of frame calls between checks is part of the
// expected result.
TEST(FocusFrame, KeyboardFocusFadesInNineteenFramesToTheFaintMark)
{
    WindowRig rig;
    ASSERT_EQ(rig.created, 1);
    CProbeSprite* s = rig.Probe(100, 100, 200, 180);
    s->canFocus = 1;
    rig.window->SetFocusSprite(s, 1);
    CSFocusIndicate* frame = rig.window->FocusIndicator();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_opacity, 255);
    EXPECT_EQ(frame->m_left, 100);
    EXPECT_EQ(frame->Width(), 100);
    std::vector<int32_t> seen;
    for (int i = 0; i < 25; ++i) {
        rig.Frame();
        seen.push_back(frame->m_opacity);
    }
    // Opacity drops by 12 a frame: 255 - 12 = 243, and after 18 frames 255 - 216 = 39. Another
    // full step would give 27, so the value is held at 32.
    EXPECT_EQ(seen[0], 243);
    EXPECT_EQ(seen[17], 39);
    EXPECT_EQ(seen[18], 32);  // the 19th frame reaches the mark
    EXPECT_EQ(seen[24], 32);
    // A frame larger than 40 pixels shows the keyboard picture.
    int covered = 0;
    for (int64_t i = 0; i < frame->m_surface.pixelCount; ++i) covered += frame->m_surface.Pixels()[i].a != 0;
    EXPECT_GT(covered, 0);
}

TEST(FocusFrame, FocusThatBecomesHiddenLosesItsFrameWithinAFrame)
{
    WindowRig rig;
    CProbeSprite* parent = rig.Probe(0, 0, 300, 300);
    CProbeSprite* s = rig.Probe(10, 10, 40, 40, parent);  // 30 x 30: no picture
    s->canFocus = 1;
    rig.window->SetFocusSprite(s, 1);
    CSFocusIndicate* frame = rig.window->FocusIndicator();
    rig.Frame();
    ASSERT_TRUE(frame->m_visible.load());
    for (int64_t i = 0; i < frame->m_surface.pixelCount; ++i) ASSERT_EQ(frame->m_surface.Pixels()[i].a, 0);
    // Show is called on the parent, not on the focused child, so the mark has to react to a hidden
    // ancestor as well.
    parent->Show(0);
    rig.Frame();
    EXPECT_FALSE(frame->m_visible.load());
    EXPECT_EQ(frame->m_opacity, 0);
    EXPECT_FALSE(frame->m_surface.HasPixels());
}

TEST(ModalBackdrop, ModalPopupWithTheSwitchGetsAGreySnapshotThatKeepsItsSize)
{
    WindowRig rig(1000, 650);
    CProbeSprite* page = rig.Probe(0, 0, 2000, 2000);
    page->paint = true;
    page->colour = Pixel8{10, 100, 200, 255};
    rig.Frame();
    auto* popup = rig.Probe<CProbePopup>(300, 200, 500, 400, nullptr, 160);
    popup->m_inputFlags |= kSpriteModal;
    popup->m_backdropSwitch = 1;
    rig.window->ShowPopup(popup);
    CDialogBaseLayer* backdrop = rig.window->Backdrop();
    ASSERT_TRUE(backdrop->m_visible.load());
    // Blue, green and red weigh 1, 6 and 3 over 20, which gives a grey at half brightness: 1210 /
    // 20 is 60 in integer division.
    const uint8_t grey = (10 + 6 * 100 + 3 * 200) / 20;
    EXPECT_EQ(backdrop->m_surface.Row(5)[5].b, grey);
    EXPECT_EQ(backdrop->m_surface.Row(5)[5].r, grey);
    EXPECT_EQ(backdrop->m_surface.Row(5)[5].a, 255);
    rig.Frame();
    EXPECT_EQ(rig.host.PixelAt(5, 5) & 0xFFFFFFu, grey * 0x010101u);
    // The window grows while the popup is open: the snapshot keeps its size.
    rig.host.SetSize(1200, 700);
    rig.host.PumpPending();
    rig.Frame();
    EXPECT_EQ(backdrop->m_surface.width, 1000);
    EXPECT_EQ(backdrop->m_surface.height, 650);
    rig.window->ClosePopup(popup);
    EXPECT_FALSE(backdrop->m_visible.load());
    rig.Frame();
    // The page's own colour again: red 0xC8 is 200, green 0x64 is 100, blue 0x0A is 10.
    EXPECT_EQ(rig.host.PixelAt(5, 5) & 0xFFFFFFu, 0xC8640Au);
}

TEST(ModalBackdrop, NoBackdropWithoutTheSwitch)
{
    WindowRig rig;
    auto* popup = rig.Probe<CProbePopup>(10, 10, 50, 50, nullptr, 160);
    popup->m_inputFlags |= kSpriteModal;
    rig.Frame();
    rig.window->ShowPopup(popup);
    EXPECT_FALSE(rig.window->Backdrop()->m_visible.load());
}
