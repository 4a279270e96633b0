// The edit field: typing through the window with filters and the length
// limit, caret keys and Shift selection, undo and redo, the clipboard in both
// directions (non-Latin text included), mouse hits and scrolling.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/EditSprite.h"

namespace {

struct EditRig {
    EditRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 400, 300);
        auto e = std::make_unique<CEditSprite>();
        edit = e.get();
        edit->Create(rig.window.get(), parent, 7, 10, 10, 210, 34, 2);
        parent->AddChild(edit);
        EXPECT_EQ(edit->InitFromTemplate(u""), 1);
        rig.owned.push_back(std::move(e));
        rig.window->SetFocusSprite(edit, 0);
    }
    ~EditRig() { SetProgramFolder(u""); }
    void Type(std::u16string_view text)
    {
        for (char16_t c : text) {
            platform::WindowEvent e;
            e.type = platform::EventType::Char;
            e.ch = c;
            rig.window->HandleEvent(e);
        }
    }
    // A key through the window to the focused sprite, Shift held around it
    // when asked. Tests type faster than the repeat filter lets a key through.
    void Key(uint32_t vk, bool shift = false)
    {
        if (shift) rig.Key(platform::VK_SHIFT);
        ResetKeyRepeatFilter();
        rig.Key(vk);
        if (shift) rig.Key(platform::VK_SHIFT, platform::EventType::KeyUp);
    }
    // Messages 13 that reached the parent, with their glyph counts.
    std::vector<intptr_t> Changes()
    {
        rig.host.PumpPending();
        std::vector<intptr_t> counts;
        for (const SpriteMessage& m : parent->messages) {
            if (m.code == kSmEditChanged && m.sender == edit) counts.push_back(m.p1);
        }
        parent->messages.clear();
        return counts;
    }
    std::u16string Text() const { return edit->TextValue(); }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CEditSprite* edit = nullptr;
};

TEST(EditSprite, TypingReachesTheFocusedEditAndReportsEachChange)
{
    EditRig r;
    r.Type(u"ab\tc\r");
    EXPECT_EQ(r.Text(), u"abc");
    EXPECT_EQ(r.edit->m_caret, 3);
    EXPECT_EQ(r.Changes(), (std::vector<intptr_t>{1, 2, 3}));
    r.edit->m_enabled = 0;
    r.Type(u"x");
    r.Key(platform::VK_BACK);
    EXPECT_EQ(r.Text(), u"abc");
    EXPECT_TRUE(r.Changes().empty());
}

TEST(EditSprite, FiltersAcceptOnlyTheirCharacters)
{
    struct Case {
        int32_t kind;
        std::u16string allowed;
        std::u16string typed;
        std::u16string kept;
    };
    const Case cases[] = {
        {kEditFilterAll, u"", u"a/b\u00e9", u"a/b\u00e9"},
        {kEditFilterFileName, u"", u"a\"'*/:<>?\\|b.", u"ab."},
        {kEditFilterAllowed, u"0123456789", u"1a2b", u"12"},
        {kEditFilterAllowed, u"", u"1a", u""},
        {kEditFilterAscii, u"", u"a\u00e9\u4e2dz", u"az"},
    };
    for (const Case& c : cases) {
        EditRig r;
        r.edit->m_filter = c.kind;
        r.edit->m_allowed = c.allowed;
        r.Type(c.typed);
        EXPECT_EQ(r.Text(), c.kept) << "filter " << c.kind;
    }
}

TEST(EditSprite, FullEditInsertsNothingButStillReports)
{
    EditRig r;
    r.edit->m_maxLength = 3;
    r.Type(u"abcd");
    EXPECT_EQ(r.Text(), u"abc");
    EXPECT_EQ(r.Changes(), (std::vector<intptr_t>{1, 2, 3, 3}));
    // Setting by program cuts to the limit and posts nothing.
    EXPECT_EQ(r.edit->SetTextValue(u"wxyz"), 1);
    EXPECT_EQ(r.Text(), u"wxy");
    EXPECT_EQ(r.edit->m_caret, 3);
    EXPECT_TRUE(r.Changes().empty());
}

TEST(EditSprite, CaretKeysAndShiftSelection)
{
    EditRig r;
    r.edit->SetTextValue(u"abcdefg");
    r.Key(platform::VK_HOME);
    EXPECT_EQ(r.edit->m_caret, 0);
    r.Key(platform::VK_RIGHT);
    r.Key(platform::VK_RIGHT);
    r.Key(platform::VK_RIGHT);
    r.Key(platform::VK_RIGHT, true);
    r.Key(platform::VK_RIGHT, true);
    EXPECT_EQ(r.edit->m_selStart, 4);  // only the span of the last move
    EXPECT_EQ(r.edit->m_selEnd, 5);
    r.Key(platform::VK_LEFT, true);  // again only the last step: glyph 4
    EXPECT_EQ(r.edit->m_selStart, 4);
    EXPECT_EQ(r.edit->m_selEnd, 5);
    r.Key(platform::VK_END, true);
    EXPECT_EQ(r.edit->m_selStart, 4);
    EXPECT_EQ(r.edit->m_selEnd, 7);
    r.Key(platform::VK_BACK);
    EXPECT_EQ(r.Text(), u"abcd");
    EXPECT_EQ(r.edit->m_caret, 4);
    r.Key(platform::VK_LEFT);
    r.Key(platform::VK_DELETE);
    r.Key(platform::VK_HOME);
    r.Key(platform::VK_BACK);  // nothing before the caret
    EXPECT_EQ(r.Text(), u"abc");
    // Shift held across several keys keeps extending.
    r.rig.Key(platform::VK_SHIFT);
    r.Key(platform::VK_RIGHT);
    r.Key(platform::VK_END);
    EXPECT_EQ(r.edit->m_selStart, 1);
    EXPECT_EQ(r.edit->m_selEnd, 3);
    r.Type(u"Z");  // typing replaces the selection
    EXPECT_EQ(r.Text(), u"aZ");
}

// Shift is the window's, not what the edit saw: a change made while another
// sprite had the focus counts once the edit has it back.
TEST(EditSprite, ShiftChangedWhileAnotherSpriteHadTheFocus)
{
    EditRig r;
    r.edit->SetTextValue(u"abcdefg");
    r.Key(platform::VK_HOME);
    CProbeSprite* other = r.rig.Probe(0, 400, 100, 450);
    other->canFocus = 1;

    r.rig.window->SetFocusSprite(other, 0);
    r.rig.Key(platform::VK_SHIFT);
    r.rig.window->SetFocusSprite(r.edit, 0);
    r.Key(platform::VK_END);
    EXPECT_EQ(r.edit->m_selStart, 0);
    EXPECT_EQ(r.edit->m_selEnd, 7);

    // Pressed again over the edit, released over the other sprite.
    r.rig.Key(platform::VK_SHIFT, platform::EventType::KeyUp);
    r.rig.Key(platform::VK_SHIFT);
    r.rig.window->SetFocusSprite(other, 0);
    r.rig.Key(platform::VK_SHIFT, platform::EventType::KeyUp);
    r.rig.window->SetFocusSprite(r.edit, 0);
    r.Key(platform::VK_LEFT);
    EXPECT_EQ(r.edit->m_selStart, -1);
    EXPECT_EQ(r.edit->m_caret, 6);
}

TEST(EditSprite, UndoAndRedoReplaySingleCharacters)
{
    EditRig r;
    r.Type(u"ab");
    r.Type(u"\x1a");
    EXPECT_EQ(r.Text(), u"a");
    r.Type(u"\x1a");
    EXPECT_EQ(r.Text(), u"");
    r.Type(u"\x1a");  // empty stack: nothing
    r.Type(u"\x19");
    EXPECT_EQ(r.Text(), u"a");
    r.Type(u"\x19");
    EXPECT_EQ(r.Text(), u"ab");
    // A deletion comes back where it was.
    r.Key(platform::VK_HOME);
    r.Key(platform::VK_DELETE);
    EXPECT_EQ(r.Text(), u"b");
    r.edit->Undo();
    EXPECT_EQ(r.Text(), u"ab");
    r.edit->Redo();
    EXPECT_EQ(r.Text(), u"b");
    // Typing after an undo empties the redo stack.
    r.edit->Undo();
    EXPECT_FALSE(r.edit->m_redo.empty());
    r.Type(u"x");
    EXPECT_TRUE(r.edit->m_redo.empty());
    // Setting the text keeps the history.
    r.edit->SetTextValue(u"q");
    EXPECT_FALSE(r.edit->m_undo.empty());
}

TEST(EditSprite, ClipboardRoundTripKeepsNonLatinText)
{
    EditRig r;
    const std::u16string text = u"Gr\u00fc\u00dfe \u4e16\u754c \u0416";
    r.edit->SetTextValue(text);
    r.Type(u"\x01\x03");  // select all, copy
    std::u16string clip;
    ASSERT_EQ(r.rig.host.GetClipboardText(clip), 1);
    EXPECT_EQ(clip, text);
    r.Type(u"\x18");  // cut
    EXPECT_EQ(r.Text(), u"");
    r.Type(u"\x16\x16");  // paste twice
    EXPECT_EQ(r.Text(), text + text);
    // Paste stops one short of the limit.
    r.edit->m_maxLength = 5;
    r.edit->SetTextValue(u"");
    r.rig.host.SetClipboardText(u"0123456789");
    r.Type(u"\x16");
    EXPECT_EQ(r.Text(), u"0123");
    // Copy without a selection leaves the clipboard alone.
    r.edit->m_selStart = r.edit->m_selEnd = -1;
    r.Type(u"\x03");
    r.rig.host.GetClipboardText(clip);
    EXPECT_EQ(clip, u"0123456789");
}

TEST(EditSprite, MouseHitsSelectsAndDoubleClickSelectsAll)
{
    EditRig r;
    r.edit->SetTextValue(u"abcdef");
    const auto& g = r.edit->Glyphs();
    const int32_t left = r.edit->m_areaLeft;
    // The left half of a glyph hits it, the right half the next one.
    EXPECT_EQ(r.edit->HitTest(g[2].x + 1, 10), 2);
    EXPECT_EQ(r.edit->HitTest(g[2].x + g[2].image.width, 10), 3);
    EXPECT_EQ(r.edit->HitTest(190, 10), 6);
    r.edit->OnLButtonDown(left + g[1].x + 1, 10, platform::MK_LBUTTON);
    r.edit->OnMouseMove(left + g[4].x + 1, 10, platform::MK_LBUTTON);
    EXPECT_EQ(r.edit->m_selStart, 1);
    EXPECT_EQ(r.edit->m_selEnd, 4);
    r.edit->OnLButtonUp(left + g[4].x + 1, 10, 0);
    EXPECT_EQ(r.edit->m_selStart, 1);
    // A click released where it started leaves no selection.
    r.edit->OnLButtonDown(left + g[2].x + 1, 10, platform::MK_LBUTTON);
    r.edit->OnLButtonUp(left + g[2].x + 1, 10, 0);
    EXPECT_EQ(r.edit->m_selStart, -1);
    EXPECT_EQ(r.edit->m_caret, 2);
    r.edit->OnLButtonDblClk(5, 5, 0);
    EXPECT_EQ(r.edit->m_selStart, 0);
    EXPECT_EQ(r.edit->m_selEnd, 6);
}

TEST(EditSprite, LongLineKeepsTheCaretInsideTheRightEdge)
{
    EditRig r;
    const int32_t w = r.edit->Width() - 10;
    for (int i = 0; i < 60; ++i) r.Type(u"m");
    const auto& last = r.edit->Glyphs().back();
    const int32_t caretX = last.x + last.image.width + 1;
    ASSERT_GT(caretX, w);
    EXPECT_GT(r.edit->m_scrollX, 0);
    EXPECT_LE(caretX - r.edit->m_scrollX, w);
    EXPECT_GE(caretX - r.edit->m_scrollX, w - 10 - last.image.width - 1);
    r.Key(platform::VK_HOME);
    EXPECT_EQ(r.edit->m_scrollX, 0);
    // Frames draw the scrolled text and the highlight without complaint.
    r.edit->SelectAll();
    r.rig.Frame();
}

TEST(EditSprite, ContextMenuOffersUndoOnlyWithHistoryAndRunsCommands)
{
    EditRig r;
    SetMenuAnimationEnabled(false);
    r.edit->SetTextValue(u"abc");
    r.edit->OnRButtonDown(20, 10, platform::MK_RBUTTON);
    CSMenu& menu = r.edit->m_menu;
    ASSERT_EQ(menu.ItemCount(), 9u);
    EXPECT_EQ(menu.Item(menu.FindItem(nullptr, 4)).enabled, 0);  // nothing to undo
    EXPECT_EQ(std::u16string(menu.Item(0).accelerator).back(), u'C');
    menu.Close(false);
    r.edit->RunCommand(6);
    EXPECT_EQ(r.edit->m_selEnd, 3);
    r.edit->RunCommand(2);  // cut
    EXPECT_EQ(r.Text(), u"");
    r.edit->RunCommand(4);  // undo brings one character back
    EXPECT_EQ(r.Text().size(), 1u);
    r.edit->RunCommand(7);
    EXPECT_EQ(r.Text(), u"");
    SetMenuAnimationEnabled(true);
}

TEST(EditSprite, EnterGoesToTheParentAndMultiLineBreaksLines)
{
    EditRig r;
    r.Key(platform::VK_RETURN);
    ASSERT_FALSE(r.parent->events.empty());
    EXPECT_EQ(r.parent->events.back().what, "key");
    EXPECT_EQ(r.parent->events.back().x, static_cast<int32_t>(platform::VK_RETURN));
    r.edit->m_multiLine = 1;
    r.edit->SetTextValue(u"ab\ncd");
    const auto& g = r.edit->Glyphs();
    EXPECT_EQ(g[3].x, 0);
    EXPECT_EQ(g[3].y, 20);
    EXPECT_EQ(g[2].hasImage, 0);
}

}  // namespace
