/*
 * Builds the edit page's children, lays them out and turns hot keys and menu messages into work on
 * the document. Menu messages, and those hot keys that post a number to the page itself, meet in
 * OnMessage, which dispatches them; the other keys call the clipboard or the history panel
 * directly. Panels report their changes through callbacks that make the view compose its picture
 * again. When the page is hidden, SwapOut writes the document to a file and frees it, and SwapIn
 * must succeed before the document can be used again; m_swappedOut records which of the two states
 * holds.
 */
#include "editor/EditPage.h"

#include <cstring>

#include "app/AppData.h"
#include "core/StringEllipsis.h"
#include "editor/PageSwapFile.h"
#include "editor/Tool.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/WindowEvents.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

// Editor commands the hot keys send.
constexpr int32_t kCmdSelectAll = 16001;
constexpr int32_t kCmdInvertSelection = 16002;
constexpr int32_t kCmdSelectNone = 16003;
constexpr int32_t kCmdDeblur = 13021;
constexpr uint32_t kKeyF2 = 0x71;

struct HotKey {
    uint32_t key;
    int32_t shift;
    int32_t ctrl;
};
// The keys the page asks the window for, with the shift and ctrl state of each. OnKeyDown decides
// what a key does, so a new key needs a row here and a case there.
constexpr HotKey kHotKeys[] = {
    {'A', 0, 1}, {'D', 0, 1}, {'I', 0, 1}, {'C', 0, 1},
    {'V', 0, 1}, {'Z', 0, 1}, {'Y', 0, 1}, {kKeyF2, 1, 1},
};


}  // namespace

CSEditPage::CSEditPage(std::u16string_view caption, int32_t startMode)
    : CSAppPage(caption, kPageKindEdit), m_startMode(startMode)
{
    // -1 is the position before the first step. Since m_savedIndex starts at 0, HasUnsavedSteps
    // answers false at -1 and 0 and true from step 1 on.
    m_history.m_current = -1;
    m_history.m_doc = nullptr;
    m_history.m_panel = nullptr;
    m_history.m_changedArea = 0;
    InitPhotoInfo(m_photoInfo);
    m_view.m_page = this;
    m_toolPalette.SetView(&m_view);
    m_toolPalette.SetStartMode(startMode);
}

CSEditPage::~CSEditPage()
{
    // The pointer is compared with the current render window before it is used, so a window that
    // has since been replaced is not touched. Release makes the same removal; this one covers a
    // page destroyed without it.
    if (m_window != nullptr && m_window == GetRenderWindow()) {
        m_window->RemoveHotKeys(this);
    }
    ClearHistoryEntries(m_history.m_entries);
    FreePhotoInfo(m_photoInfo);
}

// Shortens the translated caption to what a tab caption holds, then adds the panel to the right
// column. Answers 1 when the frame was added, 0 when AddFrame gave a negative index.
int32_t CSEditPage::AddPanel(CSTabPage& panel, const char16_t* captionKey, int32_t frameId, int32_t height)
{
    char16_t caption[kTabCaptionUnits]{};
    CopyStringEllipsis(caption, kTabCaptionUnits, GetLocalString(captionKey));
    panel.SetCaption(caption);
    return m_panelFrame.AddFrame(&panel, frameId, height) >= 0 ? 1 : 0;
}

// Each child is created with a placeholder size, added to the page and only then given its real
// rectangle. A child or history swap file that cannot be made ends the creation with 0.
int32_t CSEditPage::OnCreate()
{
    const int32_t w = Width(), h = Height();
    if (!m_view.Create(m_window, this, kEditPageViewId, 0, 0, 100, 100, 2)) {
        return 0;
    }
    AddChild(&m_view);
    // Subtracts the column width twice, which leaves a gap beside the column. With w = 1000 the
    // view covers 180 to 780 and the panels start at 800, so 20 stay free. SetRect uses the same
    // formula; change both together.
    m_view.SetRect(kEditAdjustWidth, 0, w - 2 * kEditPanelColumnWidth, h);
    // The rectangle and the document are set before the zoom and the histogram, which depend on
    // them.
    m_view.SetDocument(&m_doc);
    m_view.ZoomToFit();
    m_view.UpdateHistogram();

    char16_t caption[kTabCaptionUnits]{};
    CopyStringEllipsis(caption, kTabCaptionUnits, GetLocalString(u"touchup"));
    m_adjustStrip.SetCaption(caption);
    m_adjustStrip.SetOwner(this);
    m_adjustStrip.SetEditionFlag(GetAppGlobals().editionFlag);
    if (!m_adjustStrip.Create(this, m_window, kEditPageAdjustId, 0, 0, 100, 100, 2)) {
        return 0;
    }
    AddChild(&m_adjustStrip);
    m_adjustStrip.SetRect(0, 0, kEditAdjustWidth, h);

    if (!m_panelFrame.Create(m_window, this, kEditPagePanelsId, 0, 0, 100, 100, 2)) {
        return 0;
    }
    AddChild(&m_panelFrame);
    m_panelFrame.SetRect(w - kEditPanelColumnWidth, 0, kEditPanelColumnWidth, h);

    AddPanel(m_toolPalette, u"tools", kEditPanelTools, 120);
    if (m_startMode == 0) {
        m_layerPanel.Attach(&m_doc, &m_history, this);
        // The callback holds a plain pointer to the page; the panel is a member of the page, so it
        // does not outlive it.
        m_layerPanel.SetChangedHook([this] { RedrawAfterPanelChange(); });
        AddPanel(m_layerPanel, u"layers", kEditPanelLayers, 200);
    }
    m_maskPanel.Attach(&m_doc);
    m_maskPanel.onChanged = [this] { RedrawAfterPanelChange(); };
    AddPanel(m_maskPanel, u"masks", kEditPanelMasks, 120);
    if (!HistoryCreateSwapFile(m_history, &m_doc)) {
        return 0;
    }
    m_historyPanel.Attach(&m_history, &m_doc, this);
    m_historyPanel.onChanged = [this] { RedrawAfterPanelChange(); };
    AddPanel(m_historyPanel, u"history", kEditPanelHistory, 180);

    if (m_window != nullptr) {
        // Registered last, so a creation that failed earlier leaves no hot keys pointing at this
        // page.
        for (const HotKey& k : kHotKeys) {
            m_window->AddHotKey(this, k.key, k.shift, k.ctrl);
        }
    }
    return 1;
}

void CSEditPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSAppPage::SetRect(left, top, width, height);
    MarkDirty();
    // Children exist only once the page was created.
    if (m_adjustStrip.m_window != nullptr) {
        m_adjustStrip.SetRect(0, 0, kEditAdjustWidth, height);
    }
    if (m_view.m_window != nullptr) {
        m_view.SetRect(kEditAdjustWidth, 0, width - 2 * kEditPanelColumnWidth, height);
    }
    if (m_panelFrame.m_window != nullptr) {
        m_panelFrame.SetRect(width - kEditPanelColumnWidth, 0, kEditPanelColumnWidth, height);
    }
}

int32_t CSEditPage::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) {
        return 0;
    }
    // The page has no picture of its own, so its surface is filled with zero bytes.
    std::memset(m_surface.data, 0, static_cast<size_t>(m_surface.byteSize));
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CSEditPage::Release(int32_t flag)
{
    if (m_window != nullptr && m_window == GetRenderWindow()) {
        m_window->RemoveHotKeys(this);
    }
    m_doc.Clear();
    m_view.Release(flag);
    CSAppPage::Release(flag);
}

void CSEditPage::PostCommand(int32_t id)
{
    // The page is both sender and receiver: the number comes back through OnMessage and is
    // dispatched like a menu choice.
    PostSpriteMessage(this, kSmMenuCommand, id, 0, this);
}

void CSEditPage::OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags)
{
    if (m_window == nullptr || (m_window->KeyStateHeld() & platform::MK_CONTROL) == 0) {
        return;
    }
    switch (key) {
    case 'A':
        SetActiveTool(nullptr);
        PostCommand(kCmdSelectAll);
        break;
    case 'D':
        SetActiveTool(nullptr);
        PostCommand(kCmdSelectNone);
        break;
    case 'I':
        SetActiveTool(nullptr);
        PostCommand(kCmdInvertSelection);
        break;
    case 'C':
        // Copying only reads the document, so the current tool may stay.
        CopyToClipboard();
        break;
    case 'V': {
        CTool* tool = m_view.CurrentTool();
        if (tool != nullptr && tool->m_id == kToolText) {
            // While the text tool is current the key goes to the view as a character, and no layer
            // is pasted.
            m_view.OnChar(static_cast<char16_t>(key), repeat, flags);
        } else {
            // The tool is dropped even when the clipboard turns out to hold no image;
            // PasteFromClipboard itself does so only after reading one.
            SetActiveTool(nullptr);
            PasteFromClipboard();
        }
        break;
    }
    case 'Z':
        // With a tool current the key does nothing; undo and redo move the history only when no
        // tool can hold pointers into the layers.
        if (m_view.CurrentTool() == nullptr) {
            m_historyPanel.Undo();
        }
        break;
    case 'Y':
        if (m_view.CurrentTool() == nullptr) {
            m_historyPanel.Redo();
        }
        break;
    case kKeyF2:
        PostCommand(kCmdDeblur);
        break;
    default:
        break;
    }
}

int32_t CSEditPage::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmMenuCommand && message.p1 > 0) {
        // Only positive numbers are dispatched, since the cast would turn a negative one into a
        // huge number. The base class receives the message in either case.
        DispatchEditCommand(*this, static_cast<uint32_t>(message.p1));
    }
    return CSAppPage::OnMessage(message);
}

void CSEditPage::PostToView(uint32_t id)
{
    PostSpriteMessage(&m_view, kSmMenuCommand, static_cast<intptr_t>(id), 0, this);
}

void CSEditPage::PostToHistoryPanel(int32_t item)
{
    PostSpriteMessage(&m_historyPanel, kSmPanelClicked, item, 0, this);
}

bool CSEditPage::ViewHasPanelItem(int32_t item)
{
    return m_view.m_topPanel.GetItem(item) != nullptr || m_view.m_selectionPanel.GetItem(item) != nullptr;
}

void CSEditPage::ReleaseViewPanel()
{
    m_view.m_topPanel.OnCaptureLost();
    m_view.m_topPanel.MarkDirty();
}

void CSEditPage::OnViewChanged()
{
    // Brings the layer and mask panels up to date; the history panel has its own call,
    // RefreshHistoryPanel.
    m_layerPanel.RefreshLayerList();
    m_layerPanel.UpdateButtons();
    m_maskPanel.RefreshMaskList();
    m_maskPanel.UpdateButtons();
}

void CSEditPage::RefreshHistoryPanel()
{
    // The pointer is null from the constructor until a panel is set, and a call before that does
    // nothing.
    if (m_history.m_panel != nullptr) {
        m_history.m_panel->Refresh();
    }
}

void CSEditPage::SwapOut()
{
    SetActiveTool(nullptr);
    // A second swap-out must stop here too: the document is already empty, and writing it would
    // replace the good file.
    if (m_view.CurrentTool() != nullptr || m_swappedOut) {
        // A busy tool holds pointers into the layers: the document stays.
        return;
    }
    if (m_swapPath.empty()) {
        m_swapPath = platform::TempArea().MakeTempFileName("pagemem");
        if (m_swapPath.empty()) {
            return;
        }
    }
    if (!WritePageSwapFile(m_swapPath, m_doc)) {
        platform::DeleteFileAt(m_swapPath);
        m_swapPath.clear();
        return;
    }
    // The modified flag is carried across Clear, so a hidden page still knows that its document
    // was changed.
    const int32_t modified = m_doc.m_modified;
    m_doc.Clear();
    m_doc.m_modified = modified;
    m_swappedOut = true;
    m_view.FreeViewImage();
    platform::CSingleLock guard(m_lock);
    // Draw uses this surface on the render thread, hence the lock. Once the buffer is freed, Draw
    // finds no pixels and returns 0.
    FreeImageBuffer(m_surface);
}

void CSEditPage::RedrawAfterPanelChange()
{
    // The picture is composed again at once, so the next frame shows the
    // change (an undo, a hidden layer, a loaded mask) instead of the old one.
    m_view.RenderImage();
    m_view.MarkDirty();
}

int32_t CSEditPage::SwapIn()
{
    if (!m_swappedOut) {
        return 1;
    }
    // After a failed read m_swappedOut stays set. A later call can then try the same file again,
    // and SwapOut cannot overwrite it with the empty document.
    if (!ReadPageSwapFile(m_swapPath, m_doc)) {
        return 0;
    }
    m_swappedOut = false;
    // SwapOut freed the view's image, so it has to be composed anew from the document just read.
    m_view.RenderImage();
    MarkDirty();
    return 1;
}
