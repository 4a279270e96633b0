/*
 * Builds a list of tags by walking from m_current up to the root, so index 0 is the current node
 * and higher indices are older ancestors. RebuildTags fills the list and decides how many tags are
 * shown; it has to run again when m_current or the tree changes, as the tags keep plain node
 * pointers. Draw advances the glow and sets the x positions that hit testing reads. Mouse input
 * sets the hot and pressed index, and the effects follow as posted messages: a full glow comes
 * back to OnMessage and opens the sibling menu, and a click or menu choice is sent to the parent.
 */
#include "ui/TreeTag.h"

#include <algorithm>

#include "ui/RenderWindow.h"
#include "ui/STree.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

CSTreeTag::CSTreeTag()
{
    m_inputFlags = 3;
}

CSTreeTag::~CSTreeTag()
{
    FreeTags();
}

// The text images are freed explicitly before the list is emptied. Release and RebuildTags call
// this with m_lock held, because Draw reads the same images under that lock.
void CSTreeTag::FreeTags()
{
    for (TreeTag& tag : m_tags) FreeImageBuffer(tag.textImage);
    m_tags.clear();
}

void CSTreeTag::Release(int32_t flag)
{
    {
        platform::CSingleLock lock(m_lock);
        FreeTags();
        // m_shown bounds the loops over m_tags in Draw and TagFromPoint, so it must fall to 0
        // together with the tags.
        m_shown = 0;
    }
    m_siblingMenu.Release(flag);
    CMessageSprite::Release(flag);
}

// A blank stands in for an empty text, because RenderText at height 0 would return an image
// without rows for it. The menu entries use the same text.
std::u16string CSTreeTag::GetTagText(const CTreeNode* node)
{
    const std::u16string_view text = node->Text();
    return text.empty() ? std::u16string(u" ") : std::u16string(text);
}

void CSTreeTag::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    RebuildTags();
}

void CSTreeTag::RebuildTags()
{
    m_shown = 0;
    {
        platform::CSingleLock lock(m_lock);
        FreeTags();
    }
    // Both are indices into the old list and would point at other nodes in the new one.
    m_hotTag = m_pressedTag = -1;
    if (!m_current) return;
    // The texts are rendered into a local list without holding m_lock; the lock is taken again
    // just to move the finished list in.
    std::vector<TreeTag> tags;
    for (CTreeNode* node = m_current; node; node = node->parent) {
        TreeTag tag;
        tag.node = node;
        int cut = 0;
        if (!RenderText(GetUIResources().kit, GetTagText(node), tag.textImage, nullptr, 0, 0, cut)) continue;
        // The 10 extra pixels lie to the right of the text and hold the ">" mark.
        tag.width = tag.textImage.width + 10;
        tags.push_back(tag);
    }
    const int32_t strip = Width();
    int32_t shown = 0, sum = 0;
    for (const TreeTag& tag : tags) {
        // Stops at the first tag that does not fit, even if an older one would, so that the path
        // shown has no gaps.
        if (sum + tag.width > strip) break;
        sum += tag.width;
        ++shown;
    }
    const int32_t count = static_cast<int32_t>(tags.size());
    if (shown < 3 && count > shown) {
        // Too narrow: the current node and two ancestors share the width.
        const int32_t n = std::min(3, count);
        auto total = [&] {
            int32_t t = 0;
            for (int32_t i = 0; i < n; ++i) t += tags[static_cast<size_t>(i)].width;
            return t;
        };
        // Takes 4 pixels at a time from the widest tag, so long names shrink before short ones.
        // Widths 60, 50 and 80 in a strip of 150 show two tags at first; with three, the total
        // falls from 190 to 150 in ten steps and ends at 48, 50 and 52.
        while (total() > strip) {
            int32_t widest = 0;
            for (int32_t i = 1; i < n; ++i) {
                if (tags[static_cast<size_t>(i)].width > tags[static_cast<size_t>(widest)].width) widest = i;
            }
            // All widths are 0 here, and a negative strip would keep the loop running for ever.
            if (tags[static_cast<size_t>(widest)].width <= 0) break;
            tags[static_cast<size_t>(widest)].width = std::max(0, tags[static_cast<size_t>(widest)].width - 4);
        }
        shown = n;
    }
    {
        platform::CSingleLock lock(m_lock);
        m_tags = std::move(tags);
        m_shown = shown;
    }
    MarkDirty();
}

int32_t CSTreeTag::StepGlow()
{
    int32_t changed = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(m_tags.size()); ++i) {
        TreeTag& tag = m_tags[static_cast<size_t>(i)];
        const int32_t before = tag.glow;
        // Hidden tags lose their glow at once. Index 0, the current node, is left out of the glow
        // altogether, so hovering it opens no menu.
        if (i >= m_shown) {
            tag.glow = 0;
        } else if (i > 0) {
            // A press lifts the glow straight to 160, and after it the glow falls back to 100.
            // Both skip the step that reaches 100 from below, so a click does not post the menu
            // message.
            if (i == m_pressedTag) tag.glow = std::max(tag.glow, 160);
            else tag.glow = std::min(tag.glow, 100);
            if (i == m_hotTag) {
                if (tag.glow < 100) {
                    // From 0 a hovered tag needs ten frames to reach 100. The message is posted on
                    // that step alone; the glow has to fade below 100 and rise again before
                    // another one.
                    tag.glow = std::min(100, tag.glow + 10);
                    if (tag.glow == 100) {
                        PostSpriteMessage(this, kSmTagGlowFull, i, reinterpret_cast<intptr_t>(tag.node), this);
                    }
                }
            } else {
                tag.glow = std::max(0, tag.glow - 10);
            }
        }
        if (tag.glow != before) changed = 1;
    }
    if (changed) MarkDirty();
    return changed;
}

int32_t CSTreeTag::Draw(uint32_t)
{
    platform::CSingleLock lock(m_lock);
    // Runs before the dirty test because a changed glow is what marks the bar dirty while the
    // mouse rests on it.
    StepGlow();
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    m_dirty = 0;
    ImageBGRA8& s = m_surface;
    std::fill(s.Pixels(), s.Pixels() + s.pixelCount, Pixel8{0, 0, 0, 0});
    if (m_current) {
        int32_t x = 0;
        // Runs from the oldest shown tag down to the current one, placing them from left to right.
        // The stored x is what TagFromPoint and the menu position use until the next drawing.
        for (int32_t i = m_shown - 1; i >= 0; --i) {
            TreeTag& tag = m_tags[static_cast<size_t>(i)];
            tag.x = x;
            x += tag.width;
            const ImageBGRA8& mask = tag.textImage;
            int32_t drawn = mask.width;
            const bool cut = mask.width > tag.width - 10;
            // Of the 18 pixels, 10 are for the ">" mark and 8 for two dots. A text 80 wide in a
            // tag 52 wide shows 34 columns starting at the tag's x; the dots follow at x + 37 and
            // x + 41, and the mark starts at x + 45.
            if (cut) drawn = std::max(0, tag.width - 18);
            const int32_t tx = tag.x + ((cut ? tag.width - 8 : tag.width) - drawn - 10) / 2;
            const int32_t ty = (Height() - 14) >> 1;
            if (tag.x >= Width()) continue;
            for (int32_t r = 0; r < mask.height; ++r) {
                if (ty + r < 0 || ty + r >= s.height) continue;
                const Pixel8* m = mask.Row(r);
                Pixel8* d = s.Row(ty + r);
                for (int32_t c = 0; c < drawn; ++c) {
                    if (tx + c < 0 || tx + c >= s.width || m[c].r == 0) continue;
                    // Half the coverage plus the glow: a fully covered pixel is 127 at rest, 227
                    // when hovered to the full, and clamped to 255 when pressed.
                    const auto g = static_cast<uint8_t>(std::min(255, tag.glow + m[c].r / 2));
                    d[tx + c] = Pixel8{g, g, g, 255};
                }
            }
            const auto mg = static_cast<uint8_t>(std::min(tag.glow + 128, 255));
            const Pixel8 mark{mg, mg, mg, 255};
            auto put = [&](int32_t px, int32_t py) {
                if (px >= 0 && py >= 0 && px < s.width && py < s.height) s.Row(py)[px] = mark;
            };
            if (cut) {
                const int32_t last = tx + drawn - 1, row = ty + mask.height - 1;
                put(last + 4, row);
                put(last + 8, row);
            }
            if (i > 0) {
                // Three pairs of rows, the middle one shifted right by 2, form the ">". The
                // current tag has none, as nothing follows it.
                const int32_t x0 = tx + tag.width - 7, y0 = (Height() - 6) >> 1;
                for (int32_t k = 0; k < 2; ++k) {
                    put(x0 + k, y0);
                    put(x0 + k, y0 + 1);
                    put(x0 + 2 + k, y0 + 2);
                    put(x0 + 2 + k, y0 + 3);
                    put(x0 + k, y0 + 4);
                    put(x0 + k, y0 + 5);
                }
            }
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

int32_t CSTreeTag::TagFromPoint(int32_t x, int32_t y) const
{
    if (!PtInClient(x, y)) return -1;
    for (int32_t i = 0; i < m_shown; ++i) {
        const TreeTag& tag = m_tags[static_cast<size_t>(i)];
        if (tag.x < x && x < tag.x + tag.width) return i;
    }
    return -1;
}

void CSTreeTag::OnMouseMove(int32_t x, int32_t y, uint32_t)
{
    const int32_t tag = TagFromPoint(x, y);
    auto setCursor = [this](platform::CursorKind kind) {
        if (m_window) m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    };
    if (tag < 0) {
        // Leaving the tags also cancels a press and gives back the capture taken when a tag became
        // hot.
        m_hotTag = m_pressedTag = -1;
        if (m_window) m_window->ReleaseSpriteCapture(this);
        setCursor(platform::CursorKind::Arrow);
        return;
    }
    if (tag != m_hotTag) {
        m_hotTag = tag;
        if (m_window) m_window->SetSpriteCapture(this);
    }
    // Moving to another tag while the button is down cancels the click, so OnLButtonUp need not
    // look at its own position.
    if (m_pressedTag >= 0 && m_pressedTag != m_hotTag) m_pressedTag = -1;
    setCursor(tag > 0 ? platform::CursorKind::Hand : platform::CursorKind::Arrow);
}

void CSTreeTag::OnLButtonDown(int32_t x, int32_t y, uint32_t)
{
    m_pressedTag = TagFromPoint(x, y);
}

void CSTreeTag::OnLButtonUp(int32_t, int32_t, uint32_t)
{
    // Index 0 is excluded, since the current node is where the user already is.
    if (m_pressedTag > 0 && m_pressedTag < static_cast<int32_t>(m_tags.size())) {
        auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
        if (parent && parent->TakesInput()) {
            PostSpriteMessage(parent, kSmTagGoTo, 0,
                              reinterpret_cast<intptr_t>(m_tags[static_cast<size_t>(m_pressedTag)].node), this);
        }
        if (m_window) m_window->ShowClickWave();
    }
    m_pressedTag = -1;
}

void CSTreeTag::OpenSiblingMenu(int32_t index, CTreeNode* node)
{
    // A root or an only child has no siblings to offer.
    if (!node || !node->parent || node->parent->children.size() < 2) return;
    CTreeNode* parent = node->parent;
    m_siblingMenu.Close(false);
    m_siblingMenu.m_items.clear();
    int32_t own = 0;
    for (size_t k = 0; k < parent->children.size(); ++k) {
        CTreeNode* child = parent->children[k];
        if (child == node) {
            own = static_cast<int32_t>(k) + 1;
            continue;
        }
        // Commands are the child index plus 1, which leaves 0 for the entry without text. For the
        // middle one of three children the entries are 1, 3, 0 and 2: the node itself comes last.
        m_siblingMenu.AddItem(u"", static_cast<int32_t>(k) + 1, GetTagText(child).c_str(), nullptr);
    }
    m_siblingMenu.AddItem(u"", 0, nullptr, nullptr);
    m_siblingMenu.AddItem(u"", own, GetTagText(node).c_str(), nullptr);
    // Kept for OnMessage, which turns the chosen command back into a child of this node.
    m_menuSource = parent;
    m_siblingMenu.m_closeOnLeave = 1;
    if (m_window && index >= 0 && index < static_cast<int32_t>(m_tags.size())) {
        const SpritePoint at = ClientToWindow({m_tags[static_cast<size_t>(index)].x, Height()});
        m_siblingMenu.ShowMenu(m_window, false, true, this, at.x, at.y);
    }
    // Without a hot tag the glow starts to fade, so the menu is not asked for again until the
    // mouse moves over the tag once more.
    m_hotTag = -1;
}

int32_t CSTreeTag::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmTagGlowFull) {
        OpenSiblingMenu(static_cast<int32_t>(message.p1), reinterpret_cast<CTreeNode*>(message.p2));
        return 1;
    }
    if (message.code == kSmMenuCommand) {
        const intptr_t k = message.p1;
        // The command is checked against the children as they are now, since their number may have
        // changed while the menu was open.
        if (m_menuSource && k >= 1 && k <= static_cast<intptr_t>(m_menuSource->children.size())) {
            auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
            if (parent && parent->TakesInput()) {
                PostSpriteMessage(parent, kSmTagGoTo, 0,
                                  reinterpret_cast<intptr_t>(m_menuSource->children[static_cast<size_t>(k - 1)]), this);
            }
        }
        return 1;
    }
    return CMessageSprite::OnMessage(message);
}
