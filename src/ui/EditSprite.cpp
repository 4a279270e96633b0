/*
 * Keeps editable text as a list of characters with pre-rendered images and positions, and paints
 * it on the sprite's own surface. The caret and the selection are indices into that list: caret i
 * stands before glyph i, the selection is the half-open range m_selStart..m_selEnd, and -1 in both
 * means none. Typing, pasting and deleting go through InsertChar and DeleteAt, which re-run Layout
 * and mark the sprite dirty, so that a later Draw repaints it. Unless told otherwise, those two
 * also log the step for Undo and Redo, which replay it in reverse. Caret code needs current glyph
 * positions, so Layout must run before EnsureCaretVisible.
 */
#include "ui/EditSprite.h"

#include <algorithm>

#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kLineStep = 20;
constexpr int32_t kCaretHeight = 14;
constexpr uint32_t kBlinkMs = 350;
constexpr uint32_t kTextEnabled = 0xEBEBEB;
constexpr uint32_t kTextDisabled = 0x808080;
// Upper bound on the UTF-16 units that Copy puts on the clipboard.
constexpr size_t kClipboardLimit = 4097;

bool IsLineBreak(char16_t ch) { return ch == 13 || ch == 10; }

// Renders a single character into its own image and passes on RenderText's result. Both callers
// treat 0 as failure and free the image themselves.
int32_t RenderGlyph(char16_t ch, ImageBGRA8& image)
{
    int cut = 0;
    const char16_t text[2] = {ch, 0};
    return RenderText(GetUIResources().kit, std::u16string_view(text, 1), image, nullptr, 0, 0, cut);
}

}  // namespace

CEditSprite::CEditSprite()
{
    m_idleOpacity = 220;
    m_hoverOpacity = 255;
    m_opacity = 192;
    m_inputFlags = kSpriteTakesInput | 1;
}

CEditSprite::~CEditSprite()
{
    FreeGlyphs();
}

// Glyph images are released by hand, so this must run before the list is dropped. It leaves the
// list empty, so the destructor finds nothing more to free after Release.
void CEditSprite::FreeGlyphs()
{
    platform::CSingleLock guard(m_lock);
    for (EditGlyph& g : m_glyphs) FreeImageBuffer(g.image);
    m_glyphs.clear();
}

void CEditSprite::Release(int32_t flag)
{
    FreeGlyphs();
    CMoveOverSprite::Release(flag);
}

// The length limit is set first because SetTextValue cuts the text to it. Null or empty text
// counts as success and leaves the glyph list as it is.
int32_t CEditSprite::InitFromTemplate(const char16_t* text)
{
    m_maxLength = kEditDefaultMaxLength;
    if (text != nullptr && text[0] != 0) return SetTextValue(text);
    return 1;
}

// Replaces the whole text and puts the caret at its end, without notifying the parent. The old
// glyphs are freed first, so a failed render returns 0 with an empty list.
int32_t CEditSprite::SetTextValue(std::u16string_view text)
{
    FreeGlyphs();
    // A negative limit turns the cut off here, while InsertChar refuses everything under one.
    if (m_maxLength >= 0 && text.size() > static_cast<size_t>(m_maxLength)) text = text.substr(0, m_maxLength);
    // The new list is built aside and moved in under the lock only once complete. Until then its
    // images belong to this function, which is why the failure path frees them.
    std::vector<EditGlyph> glyphs;
    glyphs.reserve(text.size());
    for (char16_t ch : text) {
        EditGlyph g;
        g.ch = ch;
        // Line breaks stay in the list without an image, so TextValue gives them back and indices
        // count them.
        if (!IsLineBreak(ch)) {
            if (!RenderGlyph(ch, g.image)) {
                FreeImageBuffer(g.image);
                for (EditGlyph& done : glyphs) FreeImageBuffer(done.image);
                return 0;
            }
            g.hasImage = 1;
        }
        glyphs.push_back(g);
    }
    {
        platform::CSingleLock guard(m_lock);
        m_glyphs = std::move(glyphs);
    }
    m_selStart = m_selEnd = -1;
    m_scrollX = m_scrollY = 0;
    Layout();
    m_caret = GlyphCount();
    EnsureCaretVisible();
    MarkDirty();
    return 1;
}

std::u16string CEditSprite::TextValue() const
{
    std::u16string text;
    text.reserve(m_glyphs.size());
    for (const EditGlyph& g : m_glyphs) text.push_back(g.ch);
    return text;
}

// Places glyphs left to right with one pixel between them: widths 6 and 8 give x = 0 and 7, and a
// third glyph would start at 16. Line breaks take no width, and only a line feed in multi-line
// mode starts a new row. This must follow any change to the list, since hit testing, caret and
// drawing rely on these positions.
void CEditSprite::Layout()
{
    int32_t x = 0, y = 0;
    for (EditGlyph& g : m_glyphs) {
        g.x = x;
        g.y = y;
        if (g.hasImage) x += g.image.width + 1;
        else if (g.ch == 10 && m_multiLine) {
            x = 0;
            y += kLineStep;
        }
    }
}

// Text area inside a margin of 5 pixels at the sides and 4 at top and bottom; right and bottom are
// exclusive.
void CEditSprite::UpdateArea()
{
    m_areaLeft = 5;
    m_areaTop = 4;
    m_areaRight = Width() - 5;
    m_areaBottom = Height() - 4;
}

// Caret position in unscrolled text coordinates. Before a glyph it uses the one-pixel gap to its
// left, clamped to 0 for the first; after the last glyph it lies just past that glyph's image and
// gap.
int32_t CEditSprite::CaretX() const
{
    if (m_glyphs.empty()) return 0;
    if (m_caret < GlyphCount()) return std::max(0, m_glyphs[m_caret].x - 1);
    const EditGlyph& last = m_glyphs.back();
    return last.x + (last.hasImage ? last.image.width + 1 : 0);
}

// Scrolls sideways just enough to show the caret. With an area 100 wide, no scroll and the caret
// at 130, m_scrollX becomes 40 and the caret appears at 90, leaving 10 pixels of room. A caret
// left of the view is brought exactly to the left edge.
void CEditSprite::EnsureCaretVisible()
{
    UpdateArea();
    const int32_t w = m_areaRight - m_areaLeft;
    // Without a usable width there is nothing to scroll against.
    if (w == 0) return;
    const int32_t c = CaretX() - m_scrollX;
    if (c < 0) m_scrollX += c;
    else if (c > w) m_scrollX += c - w + 10;
    if (m_scrollX < 0) m_scrollX = 0;
}

// Character filter that OnChar applies to typed input. With kEditFilterAllowed an empty list
// rejects everything; an unlisted filter value accepts everything.
bool CEditSprite::Accepts(char16_t ch) const
{
    switch (m_filter) {
    case kEditFilterFileName:
        return std::u16string_view(u"\"'*/:<>?\\|").find(ch) == std::u16string_view::npos;
    case kEditFilterAllowed:
        return !m_allowed.empty() && m_allowed.find(ch) != std::u16string::npos;
    case kEditFilterAscii:
        return ch < 128;
    default:
        return true;
    }
}

// Posts the current glyph count to the parent, but only if the parent is a message sprite that
// takes input. Call it after the edit, so the count is the new one.
void CEditSprite::NotifyChanged()
{
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (parent != nullptr && parent->TakesInput()) {
        PostSpriteMessage(parent, kSmEditChanged, GlyphCount(), 0, this);
    }
}

// Inserts at the caret and moves the caret past the new character. Returns 0 with the text
// unchanged when the limit is reached or rendering fails. Undo and Redo pass record = false,
// because they keep the two stacks themselves.
int32_t CEditSprite::InsertChar(char16_t ch, bool record)
{
    if (GlyphCount() >= m_maxLength) return 0;
    EditGlyph g;
    g.ch = ch;
    if (!IsLineBreak(ch)) {
        if (!RenderGlyph(ch, g.image)) {
            FreeImageBuffer(g.image);
            return 0;
        }
        g.hasImage = 1;
    }
    // The caret becomes an insertion iterator below, so it must lie within the list.
    m_caret = std::clamp(m_caret, 0, GlyphCount());
    {
        platform::CSingleLock guard(m_lock);
        m_glyphs.insert(m_glyphs.begin() + m_caret, g);
        Layout();
    }
    ++m_caret;
    EnsureCaretVisible();
    if (record) {
        // The caret has already advanced, so the character sits at m_caret - 1. Kind 0 stands for
        // an insertion, kind 1 for a deletion. A new edit empties the redo stack, whose indices
        // belong to the earlier text.
        m_undo.push_back({m_caret - 1, 0, ch});
        m_redo.clear();
    }
    MarkDirty();
    return 1;
}

// Removes one glyph and keeps the selection on the same characters; an index outside the list is
// ignored. The caret is only clamped to the new length, so callers place it themselves.
void CEditSprite::DeleteAt(int32_t index, bool record)
{
    if (index < 0 || index >= GlyphCount()) return;
    if (record) {
        // Logged before the erase, while the character can still be read.
        m_undo.push_back({index, 1, m_glyphs[index].ch});
        m_redo.clear();
    }
    {
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_glyphs[index].image);
        m_glyphs.erase(m_glyphs.begin() + index);
        // With 3..6 selected, deleting index 1 gives 2..5, deleting index 4 gives 3..5, and
        // deleting index 7 changes nothing. A range that shrinks to nothing becomes -1, which also
        // ends the loop in DeleteSelection.
        if (m_selStart >= 0) {
            if (index < m_selStart) {
                --m_selStart;
                --m_selEnd;
            } else if (index < m_selEnd) {
                --m_selEnd;
            }
            if (m_selStart == m_selEnd) m_selStart = m_selEnd = -1;
        }
        Layout();
    }
    if (m_caret > GlyphCount()) m_caret = GlyphCount();
    MarkDirty();
}

void CEditSprite::DeleteSelection()
{
    if (m_selStart < 0) return;
    if (m_selStart == m_selEnd) {
        m_selStart = m_selEnd = -1;
        return;
    }
    m_caret = m_selStart;
    EnsureCaretVisible();
    // Later glyphs slide down to the same index, so deleting at start repeatedly removes the
    // range. For "abc" this logs a, b, c at one index; Undo puts back c, then b before it, then a,
    // restoring the order.
    const int32_t start = m_selStart;
    while (m_selStart >= 0) DeleteAt(start, true);
}

// Moves the caret to a clamped index. With extend it also grows or shrinks the selection; clear
// drops the old selection first, even if the caret then stays put.
void CEditSprite::MoveCaret(int32_t target, bool extend, bool clear)
{
    if (clear) m_selStart = m_selEnd = -1;
    target = std::clamp(target, 0, GlyphCount());
    if (target == m_caret) return;
    if (extend) {
        // Dragging from caret 5 to 8 selects 5..8, and moving back to 6 leaves 5..6. Returning to
        // 5 empties the range, which is then reset to -1.
        if (m_selStart < 0) {
            m_selStart = std::min(target, m_caret);
            m_selEnd = std::max(target, m_caret);
        } else if (target > m_caret) {
            if (target > m_selEnd) m_selEnd = target;
            else m_selStart = target;
        } else {
            if (target >= m_selStart) m_selEnd = target;
            else m_selStart = target;
        }
        if (m_selStart == m_selEnd) m_selStart = m_selEnd = -1;
    }
    m_caret = target;
    EnsureCaretVisible();
    MarkDirty();
}

void CEditSprite::SelectAll()
{
    if (m_glyphs.empty()) {
        m_selStart = m_selEnd = -1;
    } else {
        m_selStart = 0;
        m_selEnd = GlyphCount();
    }
    MarkDirty();
}

void CEditSprite::Copy()
{
    if (m_selStart < 0 || m_window == nullptr) return;
    std::u16string text;
    for (int32_t i = m_selStart; i < m_selEnd && text.size() < kClipboardLimit; ++i) text.push_back(m_glyphs[i].ch);
    m_window->Platform().SetClipboardText(text);
}

// Copy must come first, as it reads the glyphs that DeleteSelection removes.
void CEditSprite::Cut()
{
    Copy();
    DeleteSelection();
    NotifyChanged();
}

void CEditSprite::Paste()
{
    if (m_window == nullptr) return;
    std::u16string text;
    if (!m_window->Platform().GetClipboardText(text)) return;
    // The clipboard is read before this, so a failed read leaves the selected text in place.
    DeleteSelection();
    for (char16_t ch : text) {
        if (ch == 0 || GlyphCount() >= m_maxLength - 1) break;
        InsertChar(ch, true);
    }
    NotifyChanged();
}

// Takes back the latest step and pushes its opposite onto the redo stack. Typing "a" at 0 logs {0,
// 0, a}; undoing deletes it and stores {0, 1, a}, which Redo reads as an insertion and logs as {0,
// 0, a} again.
void CEditSprite::Undo()
{
    if (m_undo.empty()) return;
    const EditAction a = m_undo.back();
    m_undo.pop_back();
    if (a.kind == 0) {
        DeleteAt(a.index, false);
        m_caret = std::min(a.index, GlyphCount());
        m_redo.push_back({a.index, 1, a.ch});
    } else {
        // InsertChar works at the caret, so the caret goes to the recorded index first.
        m_caret = std::clamp(a.index, 0, GlyphCount());
        InsertChar(a.ch, false);
        m_redo.push_back({a.index, 0, a.ch});
    }
    EnsureCaretVisible();
    MarkDirty();
    NotifyChanged();
}

// Mirror of Undo with the stacks exchanged: an entry's kind says what to do now, 0 to delete and 1
// to insert.
void CEditSprite::Redo()
{
    if (m_redo.empty()) return;
    const EditAction a = m_redo.back();
    m_redo.pop_back();
    if (a.kind == 0) {
        DeleteAt(a.index, false);
        m_caret = std::min(a.index, GlyphCount());
        m_undo.push_back({a.index, 1, a.ch});
    } else {
        m_caret = std::clamp(a.index, 0, GlyphCount());
        InsertChar(a.ch, false);
        m_undo.push_back({a.index, 0, a.ch});
    }
    EnsureCaretVisible();
    MarkDirty();
    NotifyChanged();
}

void CEditSprite::OnChar(char16_t ch, uint32_t, uint32_t)
{
    if (!m_enabled) return;
    // Control codes that Ctrl with A, C, V, X, Y and Z produce.
    switch (ch) {
    case 1: SelectAll(); return;
    case 3: Copy(); return;
    case 22: Paste(); return;
    case 24: Cut(); return;
    case 25: Redo(); return;
    case 26: Undo(); return;
    default: break;
    }
    // Drops the remaining control codes, including those of Backspace and Enter, which OnKeyDown
    // handles as keys.
    if (ch < 32 || !Accepts(ch)) return;
    // Typing replaces the selection. The removal also makes room under the length limit before the
    // insertion is tried.
    DeleteSelection();
    InsertChar(ch, true);
    NotifyChanged();
}

void CEditSprite::OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags)
{
    if (key == platform::VK_SHIFT) return;
    // Enter goes to the parent and never into the text. This stands before the enabled check, so a
    // disabled field forwards it too.
    if (key == platform::VK_RETURN) {
        auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
        if (parent != nullptr && parent->TakesInput()) parent->OnKeyDown(key, repeat, flags);
        return;
    }
    if (!m_enabled) return;
    // Shift is the window's: it may have changed while another sprite had the focus.
    const uint32_t held = m_window != nullptr ? m_window->KeyStateHeld() : 0;
    const bool extend = ((held | flags) & platform::MK_SHIFT) != 0;
    switch (key) {
    case platform::VK_BACK:
        if (m_selStart >= 0) {
            DeleteSelection();
        } else if (m_caret > 0) {
            DeleteAt(m_caret - 1, true);
            --m_caret;
            EnsureCaretVisible();
        }
        break;
    case platform::VK_DELETE:
        if (m_selStart >= 0) DeleteSelection();
        else if (m_caret < GlyphCount()) DeleteAt(m_caret, true);
        break;
    // Caret moves return at once, so the parent is notified only for the deleting keys.
    case platform::VK_HOME: MoveCaret(0, extend, true); return;
    case platform::VK_END: MoveCaret(GlyphCount(), extend, true); return;
    case platform::VK_LEFT: MoveCaret(m_caret - 1, extend, true); return;
    case platform::VK_RIGHT: MoveCaret(m_caret + 1, extend, true); return;
    default: return;
    }
    Layout();
    MarkDirty();
    NotifyChanged();
}

// Turns a point into a caret index, or -1 for a miss. x is relative to the text area, y to the
// sprite. Glyphs split at half their width: with 10-pixel glyphs at 0 and 11 and more text after
// them, the edges are 5 and 16, so x = 3 gives 0 and x = 8 gives 1.
int32_t CEditSprite::HitTest(int32_t x, int32_t y) const
{
    const int32_t hx = x + m_scrollX;
    const int32_t hy = y + m_scrollY - m_areaTop;
    constexpr int32_t kLineStart = -0x40000000;
    int32_t boundary = kLineStart;
    const int32_t n = GlyphCount();
    for (int32_t i = 0; i < n; ++i) {
        const EditGlyph& g = m_glyphs[i];
        const int32_t w = g.hasImage ? g.image.width : 0;
        // The last glyph of a line owns its whole width: nothing follows it there.
        const bool full = i == n - 1 || m_glyphs[i + 1].ch == 10 || m_glyphs[i + 1].ch == 13;
        const int32_t edge = g.x + (full ? w : w / 2);
        // A new row starts with no left boundary, so its first glyph also catches points further
        // left.
        if (i > 0 && g.y != m_glyphs[i - 1].y) boundary = kLineStart;
        if (boundary < hx && hx <= edge && g.y < hy && hy <= g.y + kLineStep) return i;
        boundary = edge;
    }
    // Empty text gives 0 for any point; a point right of the last glyph's edge gives the end of
    // the text, whatever its y.
    if (n == 0 || (boundary != kLineStart && hx > boundary)) return n;
    return -1;
}

void CEditSprite::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    CMoveOverSprite::OnLButtonDown(x, y, flags);
    if (!m_enabled) return;
    const int32_t hit = HitTest(x - m_areaLeft, y);
    if (hit < 0) return;
    m_selStart = m_selEnd = -1;
    // The anchor lets OnLButtonUp tell a plain click from a drag.
    m_caret = m_anchor = hit;
    m_selecting = 1;
    MarkDirty();
}

void CEditSprite::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_selecting) {
        if (flags & platform::MK_LBUTTON) {
            const int32_t hit = HitTest(x - m_areaLeft, y);
            // The selection is kept between moves, so successive steps of a drag build on one
            // another.
            if (hit >= 0) MoveCaret(hit, true, false);
            return;
        }
        // The button is no longer held, so its release went unseen here; the drag ends and the
        // move is handled as an ordinary one.
        m_selecting = 0;
    }
    CMoveOverSprite::OnMouseMove(x, y, flags);
}

void CEditSprite::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (m_enabled && m_selecting) {
        // Released where it was pressed, so this was a click and selects nothing.
        if (HitTest(x - m_areaLeft, y) == m_anchor) m_selStart = m_selEnd = -1;
        MarkDirty();
    }
    m_selecting = 0;
    CMoveOverSprite::OnLButtonUp(x, y, flags);
}

// m_selecting stays untouched, so after the first click's release has cleared it, the second
// release does not drop this selection.
void CEditSprite::OnLButtonDblClk(int32_t, int32_t, uint32_t)
{
    if (m_enabled) SelectAll();
}

int32_t CEditSprite::OnSetCursor(int32_t x, int32_t y)
{
    if (m_window == nullptr) return 1;
    const bool inText = m_enabled && x >= m_areaLeft && x < Width() - 5 && y >= m_areaTop && y < Height() - 4;
    m_window->Platform().SetCursor(static_cast<int32_t>(inText ? platform::CursorKind::IBeam : platform::CursorKind::Arrow));
    return 1;
}

// Repaints the whole surface when dirty and returns 1, or returns 0 when there was nothing to
// paint. Order matters: background, selection, text, then caret on top.
int32_t CEditSprite::Draw(uint32_t tick)
{
    CMoveOverSprite::Draw(tick);
    m_caret = std::clamp(m_caret, 0, GlyphCount());
    // Phases last 350 ms and odd ones show the caret: ticks 350 to 699 are phase 1, shown, and 700
    // to 1049 are phase 2, hidden. A phase change marks the sprite dirty even without focus, so a
    // caret left from before is painted over.
    const int32_t phase = static_cast<int32_t>(tick / kBlinkMs);
    if (phase != m_blinkPhase) {
        MarkDirty();
        m_caretShown = (phase & 1) != 0 && m_window != nullptr && m_window->GetFocusSprite() == this;
        m_blinkPhase = phase;
    }
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    const ImageBGRA8& frame = GetUIResources().kit.tabFrame;
    // Without a usable skin frame the background is a flat opaque dark grey.
    if (!frame.HasPixels() || !DrawNineGrid(m_surface, frame, 0, 0)) {
        for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i] = Pixel8{40, 40, 40, 255};
    }
    UpdateArea();
    const uint32_t colour = m_enabled ? kTextEnabled : kTextDisabled;
    const int32_t n = GlyphCount();
    for (int32_t i = 0; i < n; ++i) {
        const EditGlyph& g = m_glyphs[i];
        if (!g.hasImage) continue;
        const int32_t gx = m_areaLeft + g.x - m_scrollX;
        const int32_t gy = m_areaTop + g.y - m_scrollY;
        if (m_selStart >= 0 && i >= m_selStart && i < m_selEnd) {
            // One pixel wider than the image to cover the gap, so neighbouring selected glyphs
            // form an unbroken bar. The limits are clipped to the text area because the rows are
            // written directly.
            const int32_t x0 = std::max(gx, m_areaLeft), x1 = std::min(gx + g.image.width + 1, m_areaRight);
            const int32_t y0 = std::max(gy, m_areaTop), y1 = std::min(gy + g.image.height, m_areaBottom);
            for (int32_t y = y0; y < y1; ++y) {
                Pixel8* row = m_surface.Row(y);
                for (int32_t x = x0; x < x1; ++x) {
                    // Lightens the background before the text is drawn, so the glyphs keep their
                    // colour; the flat grey of 40 becomes 104.
                    row[x].b = static_cast<uint8_t>(row[x].b + 64);
                    row[x].g = static_cast<uint8_t>(row[x].g + 64);
                    row[x].r = static_cast<uint8_t>(row[x].r + 64);
                    row[x].a = 255;
                }
            }
        }
        DrawTextMask(m_surface, g.image, gx, gy, colour, m_areaLeft, m_areaTop, m_areaRight, m_areaBottom);
    }
    if (m_caretShown && m_enabled) {
        const int32_t cx = m_areaLeft + CaretX() - m_scrollX;
        // At the end of the text the caret takes the row of the last glyph, or the first row if
        // there is none.
        const int32_t cy = m_areaTop + (m_caret < n ? m_glyphs[m_caret].y : (n ? m_glyphs[n - 1].y : 0)) - m_scrollY;
        // The column is written without further clipping, so a caret scrolled out of the area must
        // be skipped here.
        if (cx >= m_areaLeft && cx < m_areaRight) {
            const Pixel8 p{static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                           static_cast<uint8_t>(colour >> 16), 255};
            for (int32_t y = std::max(cy, m_areaTop); y < std::min(cy + kCaretHeight, m_areaBottom); ++y) {
                m_surface.Row(y)[cx] = p;
            }
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CEditSprite::OnRButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    const bool inText = x >= m_areaLeft && x < Width() - 5 && y >= m_areaTop && y < Height() - 4;
    if (!inText || !m_enabled || m_window == nullptr) {
        CMoveOverSprite::OnRButtonDown(x, y, flags);
        return;
    }
    // Built on first use and kept. The ids 1 to 7 must match the cases in RunCommand; the entries
    // with id 0 have no command there.
    if (m_menu.ItemCount() == 0) {
        const std::u16string ctrl = GetLocalString(u"Ctrl");
        auto accel = [&ctrl](char16_t letter) { return ctrl + u"+" + letter; };
        m_menu.AddItemEx(u"C", 1, GetLocalString(u"Copy"), u"menucopy.png", accel(u'C').c_str(), nullptr);
        m_menu.AddItemEx(u"T", 2, GetLocalString(u"Cut"), u"menucut.png", accel(u'X').c_str(), nullptr);
        m_menu.AddItemEx(u"P", 3, GetLocalString(u"Paste"), u"menupaste.png", accel(u'V').c_str(), nullptr);
        m_menu.AddItem(u"", 0, u"", nullptr);
        m_menu.AddItemEx(u"U", 4, GetLocalString(u"Undo"), u"menuundo.png", accel(u'Z').c_str(), nullptr);
        m_menu.AddItemEx(u"R", 5, GetLocalString(u"Redo"), u"menuredo.png", accel(u'Y').c_str(), nullptr);
        m_menu.AddItem(u"", 0, u"", nullptr);
        m_menu.AddItemEx(nullptr, 6, GetLocalString(u"SelectAll"), nullptr, accel(u'A').c_str(), nullptr);
        m_menu.AddItemEx(nullptr, 7, GetLocalString(u"EditReset"), nullptr, nullptr, nullptr);
    }
    // The menu outlives a single showing, so these two states are refreshed each time it opens.
    m_menu.EnableItem(4, !m_undo.empty());
    m_menu.EnableItem(5, !m_redo.empty());
    // The menu is placed in window coordinates, while the click arrives in the sprite's own.
    const SpritePoint p = ClientToWindow(SpritePoint{x, y});
    m_menu.ShowMenu(m_window, true, true, this, p.x, p.y);
}

void CEditSprite::RunCommand(int32_t command)
{
    switch (command) {
    case 1: Copy(); break;
    case 2: Cut(); break;
    case 3: Paste(); break;
    case 4: Undo(); break;
    case 5: Redo(); break;
    case 6: SelectAll(); break;
    case 7: SetTextValue(u""); break;
    default: return;
    }
    // Gives the focus back to the field after a known command, so typing can continue and the
    // caret can blink.
    if (m_window) m_window->SetFocusSprite(this, 0);
}

int32_t CEditSprite::OnMessage(const SpriteMessage& message)
{
    // Only commands from this field's own menu are run; other messages go to the base class.
    if (message.code == kSmMenuCommand && message.sender == &m_menu) {
        RunCommand(static_cast<int32_t>(message.p1));
        return 1;
    }
    return CMoveOverSprite::OnMessage(message);
}
