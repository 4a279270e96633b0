// The panel sprite: stored captions and tooltips, wrapping, hover index and
// capture, glow frames with the tooltip shown on the UI thread, the press,
// click and double-click messages, the drawn levels and the icon layouts,
// and the setters by id.
#include <gtest/gtest.h>

#include <string>

#include "SpriteTestKit.h"
#include "ui/PanelSprite.h"
#include "ui/STip.h"
#include "ui/TextRender.h"

namespace {

// The panel sits at (10, 20) in a top-level parent at the window's origin.
constexpr int32_t kPanelX = 10, kPanelY = 20;

struct PanelRig {
    PanelRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 400, 300);
        auto p = std::make_unique<CPanelSprite>();
        panel = p.get();
        panel->Create(rig.window.get(), parent, 9, kPanelX, kPanelY, kPanelX + 300, kPanelY + 100, 2);
        parent->AddChild(panel);
        rig.owned.push_back(std::move(p));
    }
    ~PanelRig() { SetProgramFolder(u""); }

    // Three items in a row and an empty stretch from x 200 on.
    void AddRow()
    {
        ASSERT_EQ(panel->AddItem(101, kPanelPushButton, u"One", u"first tip", nullptr, 0, 0, 60, 40), 1);
        ASSERT_EQ(panel->AddItem(102, kPanelToggleButton, u"Two", u"second tip", nullptr, 70, 0, 130, 40), 1);
        ASSERT_EQ(panel->AddItem(103, kPanelLabel, u"Label", nullptr, nullptr, 140, 0, 200, 40), 1);
    }
    // Mouse events at panel coordinates.
    void Move(int32_t x, int32_t y) { rig.Script(platform::EventType::MouseMove, x + kPanelX, y + kPanelY); }
    void Down(int32_t x, int32_t y) { rig.Script(platform::EventType::LButtonDown, x + kPanelX, y + kPanelY, 1); }
    void Up(int32_t x, int32_t y) { rig.Script(platform::EventType::LButtonUp, x + kPanelX, y + kPanelY, 0); }
    void DblClk(int32_t x, int32_t y) { rig.Script(platform::EventType::LButtonDblClk, x + kPanelX, y + kPanelY, 1); }
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto m = parent->messages;
        parent->messages.clear();
        return m;
    }
    Pixel8 At(int32_t x, int32_t y) const { return panel->m_surface.Row(y)[x]; }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CPanelSprite* panel = nullptr;
};

ImageBGRA8 SolidImage(int32_t w, int32_t h, Pixel8 colour)
{
    ImageBGRA8 image{};
    EXPECT_EQ(CreateImageBGRA8(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = colour;
    return image;
}

struct Box {
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
    void Add(int32_t x, int32_t y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
};

// Bounding boxes of the red (icon) and grey (caption) pixels painted on a
// clear surface.
void FindIconAndCaption(const ImageBGRA8& s, Box& icon, Box& caption)
{
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            const Pixel8 p = s.Row(y)[x];
            if (p.a == 0) continue;
            if (p.r > 0 && p.g == 0 && p.b == 0) icon.Add(x, y);
            else if (p.r == p.g && p.g == p.b) caption.Add(x, y);
        }
    }
}

// Where the ink of a mask starts inside it.
Box InkOf(const ImageBGRA8& mask)
{
    Box ink;
    for (int32_t y = 0; y < mask.height; ++y) {
        for (int32_t x = 0; x < mask.width; ++x) {
            if (mask.Row(y)[x].r != 0) ink.Add(x, y);
        }
    }
    return ink;
}

uint8_t MaxRed(const ImageBGRA8& s, int32_t l, int32_t t, int32_t r, int32_t b)
{
    uint8_t m = 0;
    for (int32_t y = t; y < b; ++y) {
        for (int32_t x = l; x < r; ++x) m = std::max(m, s.Row(y)[x].r);
    }
    return m;
}

}  // namespace

TEST(PanelSprite, CaptionsAndTooltipsAreCutIntoTheirFields)
{
    PanelRig r;
    const std::u16string thirty(30, u'a'), thirtyOne(31, u'b');
    ASSERT_EQ(r.panel->AddItem(1, kPanelPushButton, thirty.c_str(), nullptr, nullptr, 0, 0, 300, 40), 1);
    ASSERT_EQ(r.panel->AddItem(2, kPanelPushButton, thirtyOne.c_str(), std::u16string(300, u't').c_str(),
                               nullptr, 0, 40, 300, 80), 1);
    ASSERT_EQ(r.panel->AddItem(3, kPanelLabel, nullptr, nullptr, nullptr, 0, 80, 30, 100), 1);
    EXPECT_EQ(std::u16string(r.panel->GetItem(1)->caption), thirty);
    EXPECT_EQ(std::u16string(r.panel->GetItem(2)->caption), std::u16string(29, u'b') + u"..");
    EXPECT_EQ(std::u16string(r.panel->GetItem(2)->tooltip), std::u16string(253, u't') + u"..");
    const PanelItem* empty = r.panel->GetItem(3);
    EXPECT_EQ(empty->caption[0], 0);
    EXPECT_EQ(empty->tooltip[0], 0);
    EXPECT_FALSE(empty->captionImage.HasPixels());
    EXPECT_EQ(empty->enabled, 1);
    EXPECT_EQ(empty->visible, 1);
    EXPECT_EQ(empty->checked, 0);
    EXPECT_EQ(r.panel->GetItem(4), nullptr);
}

TEST(PanelSprite, TooWideCaptionIsWrappedInTwelvePixelLinesAndItsIconLeftOut)
{
    PanelRig r;
    r.panel->m_background = 0;
    ScopedImage<ImageBGRA8> icon;
    *icon = SolidImage(16, 16, Pixel8{0, 0, 255, 255});
    const char16_t* text = u"Several words here";
    ASSERT_EQ(r.panel->AddItem(1, kPanelPushButton, text, nullptr, &*icon, 0, 0, 70, 45), 1);
    const PanelItem* item = r.panel->GetItem(1);
    ImageBGRA8 oneLine{};
    int cut = 0;
    ASSERT_EQ(RenderText(GetUIResources().kit, text, oneLine, nullptr, 12, 0, cut), 1);
    EXPECT_LE(item->captionImage.width, 70 - 10);
    EXPECT_GE(item->captionImage.height, 2 * oneLine.height);  // several 12-pixel lines
    FreeImageBuffer(oneLine);
    // The icon was copied, not shared.
    EXPECT_NE(item->icon.data, icon->data);
    // Neither beside nor above fits.
    ASSERT_GE(item->captionImage.width + 16 + 10, 70);
    ASSERT_GE(item->captionImage.height + 16 + 10, 45);
    r.rig.Frame();
    Box iconBox, captionBox;
    FindIconAndCaption(r.panel->m_surface, iconBox, captionBox);
    EXPECT_TRUE(iconBox.Empty());
    EXPECT_FALSE(captionBox.Empty());
}

TEST(PanelSprite, HoverIndexAndCaptureFollowTheCursor)
{
    PanelRig r;
    r.AddRow();
    EXPECT_EQ(r.panel->HoverIndex(), -1);
    r.Move(80, 10);
    EXPECT_EQ(r.panel->HoverIndex(), 1);
    ASSERT_EQ(r.rig.window->CaptureList().size(), 1u);
    EXPECT_EQ(r.rig.window->CaptureList()[0], r.panel);
    r.Move(250, 50);
    EXPECT_EQ(r.panel->HoverIndex(), kPanelNoItem);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
    // Overlapping items: the last one added wins, unless it is hidden.
    ASSERT_EQ(r.panel->AddItem(104, kPanelPushButton, nullptr, nullptr, nullptr, 50, 0, 80, 40), 1);
    r.Move(55, 10);
    EXPECT_EQ(r.panel->HoverIndex(), 3);
    r.panel->ShowItem(104, 0);
    r.Move(56, 10);
    EXPECT_EQ(r.panel->HoverIndex(), 0);
    // Leaving the panel through the capture: -1, capture gone.
    r.Move(350, 250);
    EXPECT_EQ(r.panel->HoverIndex(), -1);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
    // The hand only over enabled items that are not labels.
    r.Move(10, 10);
    EXPECT_EQ(r.rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Hand));
    r.Move(150, 10);
    EXPECT_EQ(r.rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Arrow));
    r.panel->EnableItem(101, 0);
    r.Move(10, 10);
    EXPECT_EQ(r.rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Arrow));
}

TEST(PanelSprite, GlowTakesFourFramesAndTheTipComesOnTheFourthOnTheUIThread)
{
    PanelRig r;
    r.AddRow();
    CSTip* tip = r.rig.window->Tooltip();
    r.rig.Frame();
    r.Move(10, 10);
    for (int frame = 1; frame <= 3; ++frame) {
        r.rig.Frame();
        r.rig.host.PumpPending();
        EXPECT_EQ(r.panel->ItemAt(0)->glow, 32 * frame);
        EXPECT_FALSE(tip->m_visible.load()) << frame;
    }
    r.rig.Frame();
    EXPECT_EQ(r.panel->ItemAt(0)->glow, 128);
    EXPECT_FALSE(tip->m_visible.load());  // asked for, not shown from the frame
    r.rig.host.PumpPending();
    ASSERT_TRUE(tip->m_visible.load());
    // At the item's bottom-right corner in window coordinates.
    EXPECT_EQ(tip->m_left, kPanelX + 60);
    EXPECT_EQ(tip->m_top, kPanelY + 40);
    r.rig.Frame();
    EXPECT_EQ(r.rig.window->PendingMessageCount(), 0u);  // once

    // To the next item: the tip goes, the old glow falls as the new one rises.
    r.Move(80, 10);
    EXPECT_FALSE(tip->m_visible.load());
    for (int frame = 1; frame <= 4; ++frame) {
        r.rig.Frame();
        EXPECT_EQ(r.panel->ItemAt(0)->glow, 128 - 32 * frame);
        EXPECT_EQ(r.panel->ItemAt(1)->glow, 32 * frame);
        if (frame < 4) {
            EXPECT_EQ(r.rig.window->PendingMessageCount(), 0u);
        }
    }
    r.rig.host.PumpPending();
    EXPECT_TRUE(tip->m_visible.load());
    EXPECT_EQ(tip->m_left, kPanelX + 130);

    // The label has no tip; a tip asked for after the cursor left is dropped.
    r.Move(150, 10);
    for (int i = 0; i < 4; ++i) r.rig.Frame();
    EXPECT_EQ(r.rig.window->PendingMessageCount(), 0u);
    r.Move(10, 10);
    for (int i = 0; i < 4; ++i) r.rig.Frame();
    EXPECT_EQ(r.rig.window->PendingMessageCount(), 1u);
    r.Move(250, 50);
    r.rig.host.PumpPending();
    EXPECT_FALSE(tip->m_visible.load());

    // A pressed item shows no tip when its glow becomes full.
    r.Move(80, 10);
    r.Down(80, 10);
    for (int i = 0; i < 4; ++i) r.rig.Frame();
    r.rig.host.PumpPending();
    EXPECT_FALSE(tip->m_visible.load());
}

TEST(PanelSprite, PressClickAndDoubleClickMessages)
{
    PanelRig r;
    r.AddRow();
    // Press and release on the same item: 97 then 96 with the point inside
    // it, and a click wave.
    const size_t sprites = r.rig.window->TopLevelSprites().size();
    r.Move(75, 13);
    r.Down(75, 13);
    r.Up(75, 13);
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].code, kSmPanelPressed);
    EXPECT_EQ(m[0].p1, 102);
    EXPECT_EQ(m[0].p2, 0);
    EXPECT_EQ(m[0].sender, r.panel);
    EXPECT_EQ(m[1].code, kSmPanelClicked);
    EXPECT_EQ(m[1].p1, 102);
    EXPECT_EQ(m[1].p2, 13 * 65536 + 5);
    EXPECT_EQ(r.rig.window->TopLevelSprites().size(), sprites + 1);
    EXPECT_EQ(r.panel->HoverIndex(), -1);
    EXPECT_EQ(r.panel->PressedIndex(), -1);
    // The double click names the item last pressed.
    r.DblClk(75, 13);
    m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmPanelDblClk);
    EXPECT_EQ(m[0].p1, 102);

    // Pressed on one item, released on another: the press only.
    r.Move(10, 10);
    r.Down(10, 10);
    r.Move(80, 10);
    r.Up(80, 10);
    m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmPanelPressed);
    EXPECT_EQ(m[0].p1, 101);
    EXPECT_EQ(r.rig.window->TopLevelSprites().size(), sprites + 1);  // no second wave

    // A press that slides off every item is forgotten.
    r.Move(10, 10);
    r.Down(10, 10);
    r.Move(250, 10);
    EXPECT_EQ(r.panel->PressedIndex(), -1);
    r.Move(10, 10);
    r.Up(10, 10);
    EXPECT_EQ(r.Pump().size(), 1u);

    // Disabled items and labels report the press, never a click.
    r.panel->EnableItem(101, 0);
    for (int32_t x : {10, 150}) {
        r.Move(x, 10);
        r.Down(x, 10);
        r.Up(x, 10);
        m = r.Pump();
        ASSERT_EQ(m.size(), x == 10 ? 1u : 2u) << x;  // a label that is enabled clicks
        EXPECT_EQ(m[0].code, kSmPanelPressed);
    }
    // Over no item nothing is pressed; a parent that takes no input gets no click.
    r.Move(250, 10);
    r.Down(250, 10);
    r.Up(250, 10);
    EXPECT_TRUE(r.Pump().empty());
    r.parent->m_inputFlags = 0;
    r.panel->OnMouseMove(80, 10, 0);
    r.panel->OnLButtonDown(80, 10, 1);
    r.panel->OnLButtonUp(80, 10, 0);
    m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmPanelPressed);
}

TEST(PanelSprite, CaptureLostForgetsHoverAndPress)
{
    PanelRig r;
    r.AddRow();
    r.Move(10, 10);
    r.Down(10, 10);
    r.panel->OnCaptureLost();
    EXPECT_EQ(r.panel->HoverIndex(), -1);
    EXPECT_EQ(r.panel->PressedIndex(), -1);
    r.panel->OnLButtonUp(10, 10, 0);
    EXPECT_EQ(r.Pump().size(), 1u);  // the press only
}

TEST(PanelSprite, BackgroundRampAndItemLevels)
{
    PanelRig r;
    r.AddRow();
    ASSERT_EQ(r.panel->AddItem(104, kPanelPushButton, u"Four", nullptr, nullptr, 210, 0, 270, 40), 1);
    ASSERT_EQ(r.panel->AddItem(105, kPanelPushButton, u"Five", nullptr, nullptr, 210, 50, 270, 90), 1);
    r.panel->SetItemCheck(102, 1);
    r.panel->EnableItem(104, 0);
    r.Move(220, 60);
    r.Down(220, 60);  // pressed: 105
    r.rig.Frame();
    const int32_t h = r.panel->Height();
    for (int32_t y : {0, 50, 69, 70, 75, 99}) {
        const int32_t level = std::max(0, 200 * y / h - 140);
        EXPECT_EQ(r.At(290, y).r, level) << y;
        EXPECT_EQ(r.At(290, y).a, 255);
    }
    // Corners of items, clear of their captions.
    EXPECT_EQ(r.At(71, 1).r, 160 * 220 / 255);   // checked
    EXPECT_EQ(r.At(211, 51).r, 192 * 220 / 255); // pressed
    EXPECT_EQ(r.At(1, 1).r, 0);                  // glow 0: no background
    EXPECT_EQ(r.At(211, 1).r, 0);                // disabled: no background
    // Caption greys: (b + 256) / 2.
    EXPECT_EQ(MaxRed(r.panel->m_surface, 0, 0, 60, 40), 243);
    EXPECT_EQ(MaxRed(r.panel->m_surface, 70, 0, 130, 40), 255);
    EXPECT_EQ(MaxRed(r.panel->m_surface, 210, 0, 270, 40), 128);
    EXPECT_EQ(MaxRed(r.panel->m_surface, 210, 50, 270, 90), 255);

    // The label never gets a background, even while hovered; glow 128 on a
    // button gives 110.
    r.panel->OnCaptureLost();
    r.Move(150, 10);
    for (int i = 0; i < 4; ++i) r.rig.Frame();
    EXPECT_EQ(r.At(141, 1).r, 0);
    r.Move(10, 10);
    for (int i = 0; i < 4; ++i) r.rig.Frame();
    EXPECT_EQ(r.At(1, 1).r, 128 * 220 / 255);

    // Without the background flag the panel is transparent around the items.
    r.panel->m_background = 0;
    r.panel->MarkDirty();
    r.rig.Frame();
    EXPECT_EQ(r.At(290, 99).a, 0);
    // An unchanged panel does not draw.
    EXPECT_EQ(r.panel->Draw(0), 0);
}

namespace {

enum class Place { Left, Above, Alone, None };

struct LayoutCase {
    const char* name;
    int32_t mode;
    int32_t width, height;  // the item's
    int32_t iconSize;
    Place expected;         // where the icon ends up (None: left out)
};

}  // namespace

TEST(PanelSprite, IconAndCaptionLayouts)
{
    // Caption "Ab" is narrower than 30 and about 17 high in the 14-pixel face.
    const LayoutCase cases[] = {
        {"auto, wide: beside", 0, 100, 30, 16, Place::Left},
        {"auto, tall: above", 0, 40, 70, 16, Place::Above},
        {"auto, neither: left out", 0, 40, 30, 16, Place::None},
        {"left only, tall: left out", 1, 40, 70, 16, Place::None},
        {"above only, wide: left out", 2, 100, 30, 16, Place::None},
        {"above only, tall: above", 2, 40, 70, 16, Place::Above},
        {"icon larger than the item: not drawn", 0, 100, 30, 40, Place::None},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig r;
        r.panel->m_background = 0;
        r.panel->m_layoutMode = c.mode;
        ScopedImage<ImageBGRA8> icon;
        *icon = SolidImage(c.iconSize, c.iconSize, Pixel8{0, 0, 255, 255});
        const int32_t l = 20, t = 5;
        ASSERT_EQ(r.panel->AddItem(7, kPanelPushButton, u"Ab", nullptr, &*icon, l, t, l + c.width, t + c.height), 1);
        const ImageBGRA8& cap = r.panel->GetItem(7)->captionImage;
        const Box ink = InkOf(cap);
        const int32_t cw = cap.width, ch = cap.height, iw = c.iconSize;
        r.rig.Frame();
        Box iconBox, captionBox;
        FindIconAndCaption(r.panel->m_surface, iconBox, captionBox);
        ASSERT_FALSE(captionBox.Empty());
        int32_t ix = 0, iy = 0, cx = 0, cy = 0;
        switch (c.expected) {
        case Place::Left:
            ix = l + (c.width - iw - cw - 10) / 2;
            iy = t + (c.height - iw) / 2;
            cx = ix + iw + 10;
            cy = t + (c.height - ch) / 2;
            break;
        case Place::Above:
            ix = l + (c.width - iw) / 2;
            iy = t + (c.height - iw - ch - 10) / 2;
            cx = l + (c.width - cw) / 2;
            cy = iy + iw + 10;
            break;
        default:
            cx = l + (c.width - cw) / 2;
            cy = t + (c.height - ch) / 2;
            break;
        }
        if (c.expected == Place::None) {
            EXPECT_TRUE(iconBox.Empty());
        } else {
            ASSERT_FALSE(iconBox.Empty());
            EXPECT_EQ(iconBox.left, ix);
            EXPECT_EQ(iconBox.top, iy);
            EXPECT_EQ(iconBox.right - iconBox.left, iw);
            // The icon at opacity (230 + 256) / 2 of 256 on a clear panel:
            // its colour kept, the opacity in the alpha.
            EXPECT_EQ(r.At(ix, iy).r, 255);
            EXPECT_LT(r.At(ix, iy).a, 255);
        }
        EXPECT_EQ(captionBox.left, cx + ink.left);
        EXPECT_EQ(captionBox.top, cy + ink.top);
    }
}

TEST(PanelSprite, IconAloneIsCentredAndCaptionLargerThanTheItemIsNotDrawn)
{
    PanelRig r;
    r.panel->m_background = 0;
    ScopedImage<ImageBGRA8> icon;
    *icon = SolidImage(10, 10, Pixel8{0, 0, 255, 255});
    ASSERT_EQ(r.panel->AddItem(1, kPanelPushButton, nullptr, nullptr, &*icon, 0, 0, 31, 31), 1);
    // 14 pixels high text in an item 8 high.
    ASSERT_EQ(r.panel->AddItem(2, kPanelPushButton, u"Tall", nullptr, nullptr, 100, 0, 160, 8), 1);
    r.rig.Frame();
    Box iconBox, captionBox;
    FindIconAndCaption(r.panel->m_surface, iconBox, captionBox);
    EXPECT_EQ(iconBox.left, 10);
    EXPECT_EQ(iconBox.top, 10);
    EXPECT_TRUE(captionBox.Empty());
}

TEST(PanelSprite, SettersReachTheFirstItemWithTheId)
{
    PanelRig r;
    r.AddRow();
    ASSERT_EQ(r.panel->AddItem(101, kPanelPushButton, u"Again", nullptr, nullptr, 0, 50, 60, 90), 1);
    EXPECT_EQ(r.panel->ItemCount(), 4);
    r.rig.Frame();

    // An unknown id: null and nothing marked.
    ScopedImage<ImageBGRA8> image;
    *image = SolidImage(4, 4, Pixel8{1, 2, 3, 255});
    EXPECT_EQ(r.panel->SetItemImage(999, &*image), nullptr);
    EXPECT_EQ(r.panel->m_dirty.load(), 0);
    PanelItem* first = r.panel->SetItemImage(101, &*image);
    ASSERT_EQ(first, r.panel->ItemAt(0));
    EXPECT_EQ(first->icon.width, 4);
    EXPECT_NE(first->icon.data, image->data);
    EXPECT_FALSE(r.panel->ItemAt(3)->icon.HasPixels());
    EXPECT_EQ(r.panel->m_dirty.load(), 1);
    EXPECT_EQ(r.panel->SetItemImage(101, nullptr), first);
    EXPECT_FALSE(first->icon.HasPixels());

    r.panel->SetItemCheck(101, 1);
    r.panel->SetItemCheck(102, 1);
    EXPECT_EQ(first->checked, 1);
    EXPECT_EQ(r.panel->ItemAt(3)->checked, 0);
    r.panel->UncheckAllItems();
    EXPECT_EQ(first->checked, 0);
    EXPECT_EQ(r.panel->GetItem(102)->checked, 0);

    // Enabling marks the panel only on a change.
    r.rig.Frame();
    r.panel->EnableItem(101, 1);
    EXPECT_EQ(r.panel->m_dirty.load(), 0);
    r.panel->EnableItem(101, 0);
    EXPECT_EQ(r.panel->m_dirty.load(), 1);
    EXPECT_EQ(first->enabled, 0);
    EXPECT_EQ(r.panel->ItemAt(3)->enabled, 1);

    r.panel->ShowItem(103, 0);
    EXPECT_EQ(r.panel->GetItem(103)->visible, 0);
    r.panel->m_background = 0;
    r.rig.Frame();
    EXPECT_EQ(MaxRed(r.panel->m_surface, 140, 0, 200, 40), 0);  // hidden: not drawn

    // Release frees the items; the metro panel is the same panel.
    r.panel->Release(0);
    EXPECT_EQ(r.panel->ItemCount(), 0);
    CMetroPanel metro;
    EXPECT_EQ(metro.m_inputFlags, 3u);
    EXPECT_EQ(metro.m_background, 1);
    EXPECT_EQ(metro.m_layoutMode, 0);
    EXPECT_EQ(metro.CanFocus(), 0);
}
