/*
 * Shows the tools as a grid of toggle buttons and decides which one is current in the page's view.
 * A click arrives in OnMessage and leads to SetActiveTool, which makes the old tool leave before
 * the new one is activated. Which buttons can be pressed follows the document: Draw counts frames
 * and posts a tick to this page, and the tick runs RefreshButtons, which reads the layers under
 * the document's lock. Tool buttons use the tool id as their item id, so the two can be exchanged
 * freely.
 */
#include "editor/ToolPage.h"

#include <mutex>

#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/EditView.h"
#include "editor/Tool.h"
#include "ui/DrawKit.h"
#include "ui/UIResources.h"

namespace {

// The grid, row by row; the third row only in an ordinary start.
constexpr int32_t kGrid[3][5] = {
    {kToolPolygon, kToolFreeSel, kToolRectSel, kToolRoundSel, kToolRange},
    {kToolFreePaint, kToolCamera, kToolShape, kToolRepair, kToolRedeye},
    {kToolCrop, kToolFreeCrop, kToolMove, kToolTrans, kToolText},
};

// A null result from GetEditTool counts as not registered, so callers need no check of their own.
bool HasTool(int32_t id)
{
    return IsRegisteredTool(GetEditTool(id));
}

}  // namespace

CSToolPage::CSToolPage() = default;

CSToolPage::~CSToolPage()
{
    FreeImageBuffer(m_noToolIcon);
}

int32_t CSToolPage::OnCreate()
{
    if (!LoadSkinImage(m_noToolIcon, GetSkinPath(u"no.png"))) return 0;
    if (!m_buttons.Create(m_window, this, kToolPagePanelId, 0, 0, kToolPageWidth, kToolPageHeight, 2)) return 0;
    AddChild(&m_buttons);
    const char16_t* noTool = GetLocalString(u"notool");
    // The button sits in the fourth row even when the third row of tools is left out.
    if (!m_buttons.AddItem(kNoToolButton, kPanelPushButton, nullptr, noTool != nullptr ? noTool : u"",
                           &m_noToolIcon, 0, 3 * kToolButtonSize, kToolButtonSize, 4 * kToolButtonSize)) {
        return 0;
    }
    // No tool is current yet, so there is nothing to switch off; SetActiveTool enables the button
    // once a tool is activated.
    m_buttons.EnableItem(kNoToolButton, 0);
    const int32_t rows = m_startMode == 0 ? 3 : 2;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < 5; ++column) {
            if (!AddToolButton(column, kGrid[row][column], row)) return 0;
        }
    }
    m_frameCounter = 0;
    RefreshButtons();
    return 1;
}

// The tooltip comes from the registered tool, or from the tool table when the tool is not
// registered, so a disabled button can still say what it stands for.
int32_t CSToolPage::AddToolButton(int32_t column, int32_t toolId, int32_t row)
{
    const CTool* tool = GetEditTool(toolId);
    const char16_t* tooltip = nullptr;
    if (tool != nullptr && IsRegisteredTool(tool)) {
        tooltip = tool->m_tooltip;
    } else if (const ToolInfo* info = FindToolInfo(toolId)) {
        tooltip = GetLocalString(info->tooltipKey);
    }
    const int32_t x = column * kToolButtonSize, y = row * kToolButtonSize;
    if (!m_buttons.AddItem(toolId, kPanelToggleButton, nullptr, tooltip != nullptr ? tooltip : u"",
                           GetToolbarFrame(toolId), x, y, x + kToolButtonSize, y + kToolButtonSize)) {
        return 0;
    }
    // A tool this build lacks cannot be pressed.
    m_buttons.EnableItem(toolId, HasTool(toolId) ? 1 : 0);
    return 1;
}

void CSToolPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSTabPage::SetRect(left, top, width, height);
    MarkDirty();
    // The button panel keeps its fixed size whatever the page is given, and is left alone until
    // OnCreate has made it.
    if (m_buttons.m_window != nullptr) m_buttons.SetRect(0, 0, kToolPageWidth, kToolPageHeight);
}

int32_t CSToolPage::Draw(uint32_t)
{
    // Posting a message moves the work out of drawing: RefreshButtons runs when OnMessage receives
    // the tick, once in kToolPageRefreshFrames frames.
    if (++m_frameCounter % kToolPageRefreshFrames == 0) {
        PostSpriteMessage(this, kSmTimerTick, static_cast<intptr_t>(kToolPageRefreshFrames), 0, this);
    }
    return 0;
}

void CSToolPage::Release(int32_t flag)
{
    FreeImageBuffer(m_noToolIcon);
    CSTabPage::Release(flag);
}

int32_t CSToolPage::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_buttons) {
        const auto id = static_cast<int32_t>(message.p1);
        if (id == kNoToolButton) {
            SetActiveTool(nullptr);
        } else if (id == kToolRange) {
            // The colour range opens its own panel and never stays current;
            // it works on this page's document.
            if (CTool* tool = GetEditTool(id); HasTool(id)) {
                // The view is set by hand because this tool is activated without going through
                // SetTool. The call after Activate then makes the previous tool leave and clears
                // the button's check.
                tool->m_view = m_view;
                tool->Activate();
                SetActiveTool(nullptr);
            }
        } else if (FindToolInfo(id) != nullptr && HasTool(id)) {
            SetActiveTool(GetEditTool(id));
        }
    } else if (message.code == kSmTimerTick && message.sender == this) {
        RefreshButtons();
    }
    return CSTabPage::OnMessage(message);
}

// Returns 0 when the page has no view or a busy tool blocks the switch, with this page's current
// tool kept. A tool that refuses in Activate still gives 1, and the view is then left without a
// tool.
int32_t CSToolPage::SetActiveTool(CTool* tool)
{
    if (m_view == nullptr) return 0;
    // One object per tool: a tool still current in another page's view (a
    // busy tool keeps it there through a tab switch) leaves that view first.
    if (tool != nullptr && tool->m_view != nullptr && tool->m_view != m_view &&
        tool->m_view->CurrentTool() == tool) {
        CSEditView* other = tool->m_view;
        if (tool->IsBusy()) return 0;
        if (other->m_page != nullptr) {
            // Going through the other page also updates its buttons and its selection panel, which
            // the direct way below does not do.
            other->m_page->SetActiveTool(nullptr);
        } else {
            tool->Deactivate();
            other->SetTool(nullptr);
        }
        // The other page may have refused the switch, so the result is read from its view before
        // this one takes the tool.
        if (other->CurrentTool() == tool) return 0;
    }
    if (CTool* current = m_view->CurrentTool()) {
        // This test precedes the changes to this view and its buttons, so a refused switch leaves
        // the pressed button as it is.
        if (current->IsBusy()) return 0;
        if (current->GetGroup() >= kToolGroupOrdinary) current->Deactivate();
    }
    m_view->SetTool(tool);
    // Toggle buttons do not release one another, so the checks are cleared here and the active
    // tool's button is set again after Activate succeeds.
    m_buttons.UncheckAllItems();
    if (tool != nullptr) {
        if (tool->Activate()) {
            m_buttons.SetItemCheck(tool->m_id, 1);
            EnableButton(kNoToolButton, true);
            m_view->PlaceSelectionPanel();
            return 1;
        }
        // Refused: the tool never became current, so it is not deactivated.
        m_view->SetTool(nullptr);
    }
    // Reached both when no tool was asked for and when the tool refused.
    EnableButton(kNoToolButton, false);
    m_view->PlaceSelectionPanel();
    return 1;
}

void CSToolPage::EnableButton(int32_t id, bool enabled)
{
    m_buttons.EnableItem(id, enabled ? 1 : 0);  // marks the panel dirty on a change only
}

void CSToolPage::RefreshButtons()
{
    CBVDoc* doc = m_view != nullptr ? m_view->Document() : nullptr;
    if (doc == nullptr) return;
    bool single = false, upper = false;
    {
        // Two facts are taken from the layers under the lock, which is released before the buttons
        // are touched.
        std::lock_guard<std::recursive_mutex> guard(doc->m_lock);
        if (doc->m_layers.empty()) return;  // swapped out: nothing to judge by
        single = doc->m_layers.size() == 1;
        const CBVLayer* active = doc->GetActiveLayer();
        upper = active != nullptr && active->m_kind != 0;
    }
    for (const int32_t(&row)[5] : kGrid) {
        for (int32_t id : row) {
            bool enabled = HasTool(id);
            // Free crop needs a document with a single layer, while move and transform need an
            // active layer whose kind is not 0. A click on such a button is thus prevented here,
            // as OnMessage does not test the layers.
            if (id == kToolFreeCrop) enabled = enabled && single;
            if (id == kToolMove || id == kToolTrans) enabled = enabled && upper;
            EnableButton(id, enabled);
        }
    }
}
