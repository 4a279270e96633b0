/*
 * Turns a list of items into a row or column of square icon buttons and passes their clicks
 * upward. AddToolItem only fills the list; Create makes the buttons, SetRect lays them out and
 * OnMessage repacks a click for the parent. m_buttons owns the buttons, while m_items and
 * m_children hold plain pointers to them.
 */
#include "ui/IconToolbar.h"

#include <algorithm>

#include "ui/SButton.h"
#include "ui/UIResources.h"

namespace {

template <size_t N>
void CopyText(char16_t (&field)[N], std::u16string_view text)
{
    // Cuts the text to N - 1 units so the terminator fits: 127 for a tip.
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
}

}  // namespace

CSToolBar::CSToolBar()
{
    m_inputFlags = 3;
}

CSToolBar::~CSToolBar()
{
    // Drops the child pointers before the members, and with them the buttons, are destroyed.
    m_children.clear();
}

int32_t CSToolBar::AddToolItem(std::u16string_view tip, int32_t iconCell, int32_t gapBefore)
{
    if (static_cast<int32_t>(m_items.size()) >= kToolBarMaxItems) return 0;
    ToolBarItem item;
    item.iconCell = iconCell;
    CopyText(item.tip, tip);
    item.gapBefore = gapBefore;
    m_items.push_back(item);
    return 1;
}

int32_t CSToolBar::Create(CMessageSprite* parent, int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (!CMessageSprite::Create(parent ? parent->m_window : nullptr, parent, 1, left, top,
                                left + width, top + height, 2)) {
        return 0;
    }
    m_iconCells.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"picviewtool.png")), m_iconCells, kToolBarCellWidth)) {
        // Clears whatever the skin's image left before trying the basic one.
        m_iconCells.Clear();
        if (!LoadImageFrames(std::u16string_view(GetBasicPath(u"picviewtool.png")), m_iconCells,
                             kToolBarCellWidth)) {
            return 0;
        }
    }
    for (ToolBarItem& item : m_items) {
        // A repeated Create keeps the buttons it already made.
        if (item.button) continue;
        if (item.iconCell < 0 || item.iconCell >= m_iconCells.Count()) return 0;
        auto button = std::make_unique<CSButton>();
        button->m_inputFlags = kSpriteTakesInput;
        if (!button->Create(m_window, this, item.iconCell + 1, 0, 0, 20, 20, 1)) return 0;
        if (!button->Init(item.caption, u"", 0, SpriteRect{0, 0, 20, 20})) return 0;
        button->SetIconImage(m_iconCells[item.iconCell]);
        button->m_toggleMode = item.toggle;
        if (item.tip[0]) button->SetTipText(item.tip);
        item.button = button.get();
        AddChild(button.get());
        m_buttons.push_back(std::move(button));
    }
    return 1;
}

// Counts 30 per item and 10 per gap: three items with one gap need 100. SetRect steps by the
// strip's shorter side, so the two agree when that side is 30.
int32_t CSToolBar::GetWidth() const
{
    int32_t width = 0;
    for (const ToolBarItem& item : m_items) width += 30 + (item.gapBefore ? 10 : 0);
    return width;
}

void CSToolBar::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    const bool horizontal = width > height;
    const int32_t side = horizontal ? height : width;
    int32_t at = 0;
    for (ToolBarItem& item : m_items) {
        if (item.gapBefore) at += 10;
        if (item.button) {
            if (horizontal) item.button->SetRect(at, 0, side, side);
            else item.button->SetRect(0, at, side, side);
        }
        // An item without a button still keeps its place.
        at += side;
    }
    m_extent = at;
}

void CSToolBar::Release(int32_t flag)
{
    for (auto& button : m_buttons) button->Release(0);
    m_children.clear();
    m_items.clear();
    m_buttons.clear();
    m_iconCells.Clear();
    CMessageSprite::Release(flag);
}

int32_t CSToolBar::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked) {
        auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
        if (parent && parent->TakesInput()) {
            // Toolbar id 1 and button id 3 arrive as 65539.
            PostSpriteMessage(parent, kSmButtonClicked, (m_id << 16) + static_cast<int32_t>(message.p1), 0, this);
        }
    }
    return CMessageSprite::OnMessage(message);
}
