/*
 * Keeps a list of rows in step with the history store and turns clicks on rows and buttons into
 * moves within it. A move goes through GoTo to the store, which answers by calling Refresh, and
 * Refresh rebuilds the rows and selects the current entry. Row numbers equal entry indexes
 * throughout. Attach has to come before OnCreate, whose last act is the first Refresh; until then
 * Refresh does nothing.
 */
#include "editor/HistoryPage.h"

#include <algorithm>

#include "app/AppHooks.h"
#include "editor/EditPage.h"
#include "editor/LayerPage.h"
#include "editor/Tool.h"
#include "platform/Sync.h"
#include "ui/DrawPrimitives.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kHistoryFrameWidth = 28;
constexpr int32_t kStepIconFrame = 3;
constexpr int32_t kStepIconSize = 16;
constexpr int32_t kDimIntensity = 160;

}  // namespace

// Returns 1 once the row starts below the visible area and 0 otherwise, also for a row whose text
// cannot be rendered. The text image is made at the first drawing and kept in the node.
int32_t CSHistoryList::DrawRow(int32_t index)
{
    TreeRow& row = m_rows[static_cast<size_t>(index)];
    const int32_t top = index * m_rowHeight - m_scrollOffset;
    if (top >= Height()) return 1;
    CTreeNode& node = *row.node;
    if (!node.textImage.HasPixels()) {
        int cut = 0;
        if (node.Text().empty() ||
            !RenderText(GetUIResources().kit, node.Text(), node.textImage, nullptr, 0, 0, cut)) {
            return 0;
        }
    }
    const ImageBGRA8& text = node.textImage;
    // With m_current 2, rows 0 to 2 are drawn at 255 and rows from 3 on at 160; -1 dims nothing.
    const int32_t intensity = (m_current != -1 && index > m_current) ? kDimIntensity : 255;
    ImageBGRA8& s = m_surface;
    const int32_t x = row.depth * 12;
    row.iconX = x;
    row.iconDrawn = 0;
    if (node.icon != nullptr && node.icon->HasPixels()) {
        // The blend weight runs to 256, so 255 becomes 256 and 160 stays 160.
        AlphaBlendImage(s, *node.icon, x, top + (m_rowHeight - node.icon->height) / 2, true,
                        intensity * 256 / 255);
        row.iconDrawn = 1;
    }
    const int32_t textX = x + 20;
    const int32_t textTop = top + (m_rowHeight - text.height) / 2;
    row.textX = textX;
    row.textTop = std::max(0, textTop);
    // textTop goes negative when the row is partly scrolled out: at -5 the copy begins with text
    // row 5 on surface row 0.
    for (int32_t r = std::max(0, -textTop); r < text.height && textTop + r < s.height; ++r) {
        const Pixel8* m = text.Row(r);
        Pixel8* d = s.Row(textTop + r);
        for (int32_t c = 0; c < text.width && textX + c < s.width; ++c) {
            // The red channel serves as the text's mask; where it is 0 the background stays.
            if (m[c].r != 0) {
                const auto grey = static_cast<uint8_t>(m[c].r * intensity / 256);
                d[textX + c] = Pixel8{grey, grey, grey, 255};
            }
        }
    }
    // The row under the pointer gets an underline at half intensity on the last line of its text;
    // the current row gets none.
    if (index == m_hotRow && index != m_current) {
        const int32_t line = textTop + text.height - 1;
        if (line >= 0 && line < s.height) {
            const auto grey = static_cast<uint8_t>(intensity / 2);
            Pixel8* d = s.Row(line);
            for (int32_t c = std::max(0, textX); c < std::min(s.width, textX + text.width); ++c) {
                d[c] = Pixel8{grey, grey, grey, 255};
            }
        }
    }
    return 0;
}

CSHistoryPage::~CSHistoryPage()
{
    // Another page may have attached to the store since, and its registration must stay.
    if (m_history != nullptr && m_history->m_panel == this) m_history->m_panel = nullptr;
    FreeImageBuffer(m_stepIcon);
}

void CSHistoryPage::Attach(HistoryStore* history, CBVDoc* document, CSEditPage* page)
{
    m_history = history;
    m_document = document;
    m_page = page;
    if (m_history != nullptr) m_history->m_panel = this;
}

int32_t CSHistoryPage::OnCreate()
{
    m_buttonFrames.Clear();
    // Four frames are needed: 0 to 2 are the buttons' pictures and 3 holds the step icon.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"history.png")), m_buttonFrames,
                         kHistoryFrameWidth) ||
        m_buttonFrames.Count() <= kStepIconFrame) {
        return 0;
    }
    const ImageBGRA8& iconFrame = m_buttonFrames[kStepIconFrame];
    const int32_t iw = std::min(kStepIconSize, iconFrame.width);
    const int32_t ih = std::min(kStepIconSize, iconFrame.height);
    if (!CreateImageBGRA8(m_stepIcon, iw, ih)) return 0;
    for (int32_t y = 0; y < ih; ++y) std::copy_n(iconFrame.Row(y), iw, m_stepIcon.Row(y));

    // The lower limits give both children at least one pixel even while the page has no size.
    const int32_t w = Width(), h = Height();
    if (!m_list.Create(m_window, this, kHistoryListId, kHistoryButtonColumn, 0, std::max(w, kHistoryButtonColumn + 1),
                       std::max(h, 1), 2)) {
        return 0;
    }
    AddChild(&m_list);
    if (!m_buttons.Create(m_window, this, kHistoryButtonsId, 0, 0, kHistoryButtonColumn, std::max(h, 1), 2)) {
        return 0;
    }
    AddChild(&m_buttons);
    if (!m_buttons.AddItem(kHistoryUndoItem, kPanelPushButton, nullptr, LocalText(u"hisundo"),
                           &m_buttonFrames[0], 0, 0, 30, 30) ||
        !m_buttons.AddItem(kHistoryRedoItem, kPanelPushButton, nullptr, LocalText(u"hisredo"),
                           &m_buttonFrames[1], 0, 30, 30, 60)) {
        return 0;
    }
    // Applying the steps to other photos, where the program offers it.
    if (GetAppHooks().applyStepsToOthers &&
        !m_buttons.AddItem(kHistoryApplyItem, kPanelPushButton, nullptr, LocalText(u"hisrobot"),
                           &m_buttonFrames[2], 0, 60, 30, 90)) {
        return 0;
    }
    // Must be set before Refresh, which returns at once while it is 0.
    m_created = 1;
    Refresh();
    return 1;
}

void CSHistoryPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSTabPage::SetRect(left, top, width, height);
    if (m_list.m_window != nullptr) {
        m_list.SetRect(kHistoryButtonColumn, 0, std::max(1, width - kHistoryButtonColumn), std::max(1, height));
        m_list.MarkDirty();
    }
    if (m_buttons.m_window != nullptr) {
        m_buttons.SetRect(0, 0, kHistoryButtonColumn, std::max(1, height));
        m_buttons.MarkDirty();
    }
}

void CSHistoryPage::Release(int32_t flag)
{
    if (m_created) m_list.ClearListItems();
    // From here on a Refresh called by the store no longer touches the rows.
    m_created = 0;
    CSTabPage::Release(flag);
}

void CSHistoryPage::Refresh()
{
    if (m_history == nullptr || !m_created) return;
    m_list.ClearListItems();
    for (const HistoryEntry& entry : m_history->m_entries) {
        m_list.AddListItem(entry.name, entry.hasStep ? &m_stepIcon : nullptr);
    }
    const int32_t current = m_history->m_current;
    {
        // DrawRow reads m_current on the render thread, so it changes under the list's lock.
        platform::CSingleLock lock(m_list.m_lock);
        m_list.m_current = current;
    }
    // The announcement of this selection reaches OnMessage with the current
    // index and changes nothing.
    if (current != m_list.m_selected) {
        m_list.SelectRow(current, 1, 0);
    }
    m_list.MarkDirty();
    bool replayable = false;
    for (const HistoryEntry& entry : m_history->m_entries) replayable = replayable || entry.hasStep;
    // One replayable entry is enough to enable the button.
    m_buttons.EnableItem(kHistoryApplyItem, replayable ? 1 : 0);
}

void CSHistoryPage::DeselectTool()
{
    if (m_page != nullptr) m_page->SetActiveTool(nullptr);
}

void CSHistoryPage::GoTo(int32_t index)
{
    if (m_history == nullptr) return;
    // This check is what stops Undo at entry 0, which asks for -1, and Redo at the last entry.
    if (index < 0 || index >= static_cast<int32_t>(m_history->m_entries.size())) return;
    HistoryGoTo(*m_history, index, 1);
    if (onChanged) onChanged();
}

void CSHistoryPage::ApplyToOtherPhotos()
{
    // The tool goes first, so whatever leaving it adds to the history is in the copy below; it is
    // put down even when no steps can be applied.
    DeselectTool();
    const auto& apply = GetAppHooks().applyStepsToOthers;
    if (!apply || m_history == nullptr || m_document == nullptr) return;
    // The entries are copied: the dialogs run modally while the page lives on.
    const std::vector<HistoryEntry> entries = m_history->m_entries;
    apply(*m_document, entries);
}

void CSHistoryPage::Undo()
{
    if (m_history != nullptr) GoTo(m_history->m_current - 1);
    DeselectTool();
}

void CSHistoryPage::Redo()
{
    if (m_history != nullptr) GoTo(m_history->m_current + 1);
    DeselectTool();
}

int32_t CSHistoryPage::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSelectionChanged && message.sender == &m_list && m_history != nullptr) {
        const auto row = static_cast<int32_t>(message.p1);
        // Only the list's present selection counts: an announcement that a
        // later refresh or click overtook is stale and moves nothing.
        if (row >= 0 && row == m_list.m_selected && row != m_history->m_current) {
            GoTo(row);
            // A tool whose id the entry names (an ordinary or selection tool)
            // stays current; any other is put down. Entries without a step
            // type name no tool.
            CTool* tool = m_page != nullptr ? m_page->View().CurrentTool() : nullptr;
            const size_t n = static_cast<size_t>(row);
            // With a tool of id 16 in use, moving to an entry of stepType 16 keeps it, provided
            // its group is at least kToolGroupOrdinary; an entry of another type puts it down.
            const bool keep = tool != nullptr && n < m_history->m_entries.size() &&
                              m_history->m_entries[n].stepType != 0 &&
                              m_history->m_entries[n].stepType == static_cast<uint16_t>(tool->m_id) &&
                              tool->GetGroup() >= kToolGroupOrdinary;
            if (!keep) DeselectTool();
        }
    } else if (message.code == kSmPanelClicked) {
        if (message.p1 == kHistoryUndoItem) Undo();
        else if (message.p1 == kHistoryRedoItem) Redo();
        else if (message.p1 == kHistoryApplyItem) ApplyToOtherPhotos();
    }
    // The base class sees the message even when it was handled above.
    return CSTabPage::OnMessage(message);
}
