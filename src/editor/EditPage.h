// CSEditPage: the tab of the main window that holds one open document. It
// owns the document, the photo's metadata, the undo history and the view in
// the middle, with the adjust strip on the left and a column of four panels
// on the right (tool palette, layers, masks, history). It takes the editor's
// hot keys, and while another tab is shown it keeps its document in a
// private swap file instead of memory.
//
// Layout (W x H the page's size): the adjust strip (child 2) at 0, 0, 180, H;
// the view (child 1) at 180, 0, W - 400, H; the panel column (child 3) at
// W - 200, 0, 200, H.
//
// Threads: UI thread, except Draw (render thread, under the page's lock).
// Only the visible page holds pixels: the tab frame activates the page it
// selects first (SwapIn; a failure refuses the switch) and then deactivates
// the one that was visible (SwapOut).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "core/PhotoInfo.h"
#include "editor/AdjustPage.h"
#include "editor/EditCommand.h"
#include "editor/EditView.h"
#include "editor/HistoryPage.h"
#include "editor/LayerPage.h"
#include "editor/MaskPage.h"
#include "ui/MessageBox.h"
#include "app/AppPage.h"
#include "editor/ToolPage.h"
#include "ui/VerticalFrames.h"

class CTool;
class CAlgorithm;

// Child ids of the page and the frame ids of its panels.
constexpr int32_t kEditPageViewId = 1;
constexpr int32_t kEditPageAdjustId = 2;
constexpr int32_t kEditPagePanelsId = 3;
constexpr int32_t kEditPanelTools = 3;
constexpr int32_t kEditPanelLayers = 5;
constexpr int32_t kEditPanelMasks = 4;
constexpr int32_t kEditPanelHistory = 2;
constexpr int32_t kEditAdjustWidth = 180;
constexpr int32_t kEditPanelColumnWidth = 200;

class CSEditPage : public CSAppPage, public IEditCommandTarget, public IAdjustStripOwner {
public:
    // startMode is the main window's: the layer panel exists only in a
    // normal start (0).
    explicit CSEditPage(std::u16string_view caption, int32_t startMode = 0);
    ~CSEditPage() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t CanFocus() override { return 1; }
    // The tab frame's activation slots.
    int32_t OnActivate() override { return SwapIn(); }
    void OnDeactivate() override { SwapOut(); }

    // Writes the document to the page swap file and frees its pixels. A
    // busy tool that stays current keeps the document in memory, and so does
    // a failed write (the file is deleted and a new name is made next time).
    void SwapOut();
    // Reads the document back when it was swapped out: 1, or 0 when the file
    // cannot be read (the document is then empty).
    int32_t SwapIn();
    bool IsSwappedOut() const { return m_swappedOut; }
    const std::string& SwapPath() const { return m_swapPath; }

    // The tool switch of the page: its tool palette's (CSToolPage::SetActiveTool).
    int32_t SetActiveTool(CTool* tool) { return m_toolPalette.SetActiveTool(tool); }
    // The main window's view of the page.
    // 1 when the page may close (nothing unsaved, or the user agreed).
    int32_t QueryClose() override;
    CBVDoc* GetDoc() override { return &m_doc; }
    HistoryStore* GetHistory() override { return &m_history; }
    const ImageBGRA8* Thumbnail() override { return &m_view.m_thumbnail; }
    void DeselectTool() override { SetActiveTool(nullptr); }
    bool HasUnsavedSteps() const { return m_history.m_current > m_savedIndex; }

    // Hooks of the view: a selection command (16001..16009) and a
    // recomposition after the document changed.
    void OnSelectionCommand(int32_t id);
    // The selection commands; each keeps the selection it replaces as the
    // "Lastarea" mask. The radius commands ask for a radius (askString) and
    // act only on an existing selection: 1 when the selection changed.
    void SelectAllInvertNone(int32_t id);
    int32_t FeatherSelection();
    int32_t ExpandSelection();
    int32_t ShrinkSelection();
    int32_t SelectionEdgeBand();
    AskStringFn askString = ShowStringInputDialog;
    void OnViewChanged();
    // The history panel rebuilds its rows from the history.
    void RefreshHistoryPanel();
    // After a panel changed the document: the view composes the picture again.
    void RedrawAfterPanelChange();

    // The adjust strip's view of the page.
    CMessageSprite* MenuOwner() override { return this; }
    const CBVDoc* StripDocument() override { return &m_doc; }
    const HistoryStore* StripHistory() override { return &m_history; }
    bool IsHostHandOffPage() override { return m_hostHandOff != 0; }
    void SelectNoTool() override { SetActiveTool(nullptr); }

    // The command dispatch's view of the page (message 11 goes through
    // DispatchEditCommand with the page as target).
    CSEditPage* Page() override { return this; }
    CBVDoc* Document() override { return &m_doc; }
    void PostToView(uint32_t id) override;
    void PostToHistoryPanel(int32_t item) override;
    bool ViewHasPanelItem(int32_t item) override;
    void ReleaseViewPanel() override;

    CBVDoc& Doc() { return m_doc; }
    HistoryStore& History() { return m_history; }
    PhotoInfo& Info() { return m_photoInfo; }
    CSEditView& View() { return m_view; }
    CSVerticalFrames& PanelFrame() { return m_panelFrame; }

    CBVDoc m_doc;
    PhotoInfo m_photoInfo{};
    HistoryStore m_history;
    CSEditView m_view;
    CSVerticalFrames m_panelFrame;
    CSAdjustPage m_adjustStrip;
    CSHistoryPage m_historyPanel;
    CSLayerPage m_layerPanel;
    CSMaskPage m_maskPanel;
    CSToolPage m_toolPalette;
    int32_t m_savedIndex = 0;
    int32_t m_hostHandOff = 0;

    // Quick commands (QuickCommands.cpp): each records one history step and
    // answers 1 when the document changed.
    int32_t RotateOrFlip(int32_t command);
    int32_t AutoLevelOrContrast(int32_t command);
    int32_t AutoColor();
    int32_t QuickSharpen();
    int32_t QuickTextureSharpen();
    int32_t QuickEdgeEnhance();
    int32_t QuickBlur();
    int32_t SmartEraseCommand();
    // The clipboard (EditPageClipboard.cpp): the active layer, or its
    // selected part with the selection in its alpha; paste adds the
    // clipboard's image as a layer above the active one (1 when added).
    void CopyToClipboard();
    int32_t PasteFromClipboard();
    // The hand-back of a host page's picture (filled by the host hand-off).
    std::function<void(CSEditPage& page)> handBack;
    // Brings the page in front before the close question; a page that cannot
    // be shown (its document not read back) answers false. Tests replace it.
    std::function<bool(CSEditPage& page)> showForClose;

private:
    int32_t AddPanel(CSTabPage& panel, const char16_t* captionKey, int32_t frameId, int32_t height);
    void PostCommand(int32_t id);
    void KeepLastArea();
    int32_t RunRadiusCommand(int32_t id);

    int32_t m_startMode = 0;
    std::string m_swapPath;     // made once, at the first swap-out
    bool m_swappedOut = false;

    int32_t StoreInActiveLayer(const ImageBGRA16& result);
    int32_t RunQuickAlgorithm(CAlgorithm& algorithm, const void* params, const char16_t* key, uint16_t stepType,
                              const void* stored, uint32_t storedLength);
    int32_t QuickSharpenWith(bool texture);
};

// The response table of the quick sharpen (texture false) or texture sharpen
// commands: 65536 weights by the size of a pixel's difference from its blur.
void BuildSharpenResponseTable(bool texture, std::vector<uint16_t>& table);
