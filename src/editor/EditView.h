// CSEditView: the picture of an edit page. Shows the page's document at a
// zoom, scrolled, over a checkerboard, with the marching-ants outline of the
// selection, and hands mouse and key input to the current tool.
//
// Three coordinate systems: view coordinates (the sprite's own), picture-area
// coordinates (view less the picture area's top-left (0, 40); tools and the
// overlay use them) and document coordinates (pixels of the bottom layer).
// The visible rectangle is the part of the document shown (right and bottom
// exclusive, always inside the document); the image rectangle is where its
// composed view image lies in the view, centred in the picture area.
//
// The picture is composed on the UI thread (RenderImage) only when the view
// or the document changed, never per frame; Draw (render thread, under the
// sprite lock) copies the ready 8-bit view image and steps the ants once a
// second. Anything that changes pixels, layers or the selection sets the
// document's modified flag; the next frame clears it and posts 10003 to the
// view, which recomposes on the UI thread.
//
// Locks: the view image and the selection outline are written under the
// view's sprite lock (m_lock); the document is read under its lock and each
// layer under its own. Order: window lock, view lock, document lock, layer lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/BVDoc.h"
#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/PanelSprite.h"
#include "ui/SOverlay.h"
#include "ui/SMenu.h"
#include "ui/SScrollBar.h"

class CTool;
class CSEditPage;
class CAlgorithm;

// Child sprite ids of the view.
constexpr int32_t kEditViewTopPanelId = 1;
constexpr int32_t kEditViewSelectionPanelId = 2;
constexpr int32_t kEditViewVScrollId = 101;
constexpr int32_t kEditViewHScrollId = 102;
constexpr int32_t kEditViewOverlayId = 103;
// Top panel items the view lays out.
constexpr int32_t kEditViewZoomLabelItem = 31;
constexpr int32_t kEditViewHistogramItem = 21;
// Height of the top panel; the picture area starts below it.
constexpr int32_t kEditViewTopHeight = 40;
constexpr int32_t kEditViewScrollBarSize = 17;
// Layers wider or higher than this at view resolution are not drawn.
constexpr int32_t kEditViewMaxComposeSide = 4000;

// The zoom steps of the wheel and of ZoomStep, smallest first.
inline constexpr std::array<double, 18> kZoomSteps = {
    0.1, 0.25, 0.333333333, 0.5, 0.66666666666, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9, 10, 20};

class CSEditView : public CMessageSprite {
public:
    CSEditView();
    ~CSEditView() override;

    // Sprite slots.
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    void OnChar(char16_t code, uint32_t repeat, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnKeyUp(uint32_t key, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    // Keys reach the view (and its tool) once it was clicked.
    int32_t CanFocus() override { return 1; }
    int32_t WantsFocusFrame() override { return 0; }

    // The page's document (not owned; null for none).
    void SetDocument(CBVDoc* document) { m_doc = document; }
    CBVDoc* Document() const { return m_doc; }

    // True when the document has a bottom layer with pixels; then the
    // document size is taken from that layer (else it is 0 x 0).
    bool HasImage();
    // Makes (x, y) the visible rectangle's top-left, clamped into the document.
    void SetScroll(int32_t x, int32_t y);
    // The next zoom step up (in) or down, centred on document point (dx, dy).
    void ZoomStep(bool in, int32_t dx, int32_t dy);
    void SetZoomKeepCentre(double zoom);
    // The whole document in the picture area, never above 100 %.
    void ZoomToFit();
    // Scrolls by a step when view point (x, y) lies near the picture area's edge.
    void AutoScroll(int32_t x, int32_t y);
    void UpdateScrollBars();
    // Whether a view point lies on a shown scroll bar.
    bool HitScrollBars(int32_t x, int32_t y);
    // Makes a tool current without activation logic (null: none).
    void SetTool(CTool* tool);
    CTool* CurrentTool() const { return m_tool; }
    // Shows the selection panel above the selection's top-left corner when
    // there is a selection and no tool or a selection tool; the shown state.
    bool PlaceSelectionPanel();

    // Composition (EditViewRender.cpp).
    void RenderImage();
    void DrawLayer(ImageBGRA16& buffer, const CBVLayer& layer);
    void BuildSelectionOutline();
    void DrawSelectionOutline(ImageBGRA8& surface);
    void BuildThumbnail();
    // A copy of the tab thumbnail under the view's lock; 0 when there is none.
    int32_t CopyThumbnail(ImageBGRA8& target);
    // Frees the view image and the surfaces (the page's swap-out).
    void FreeViewImage();

    // Conversions. View point to document point, limited to the visible
    // rectangle (wheel, hand drag).
    SpritePoint ViewToDocument(int32_t x, int32_t y) const;
    // Picture-area point to document point (not limited) and back.
    SpritePoint PictureToDocument(int32_t x, int32_t y) const;
    SpritePoint DocumentToPicture(int32_t x, int32_t y) const;

    double Zoom() const { return m_zoom; }
    const SpriteRect& PictureArea() const { return m_pictureArea; }
    const SpriteRect& ImageRect() const { return m_imageRect; }
    const SpriteRect& VisibleRect() const { return m_visibleRect; }
    bool IsHandDragging() const { return m_handDrag != 0; }
    bool IsSpaceHeld() const { return m_spaceHeld; }

    // The panels and the view's own commands (EditViewPanels.cpp).
    int32_t BuildPanels();
    void OnPanelClick(int32_t id);
    int32_t ShowZoomMenu();
    int32_t ShowSelectionMenu();
    void UpdateHistogram();
    // Keeps the selection as the "Lastarea" mask and drops it.
    void ClearSelection();
    // Fills the selected pixels of the active layer from their surroundings:
    // 1 done (or nothing to do for a null selection), 0 failed.
    int32_t SmartEraseSelection(const Gray8* selection);
    // Erases the selected pixels of an upper layer to transparency, or mixes
    // the fill colour into those of the bottom layer. 1 when pixels changed.
    int32_t DeleteSelection();
    int32_t OnAddImage();
    int32_t OnSave();
    int32_t OnPrint();
    int32_t OnWizard();
    int32_t ShowPhotoInfo();
    // Recomposes the picture and the page's panels after a command changed
    // the document (and leaves the redraw request for the frame).
    void ShowDocumentChange();
    // Enables the file buttons whose dialogs exist.
    void UpdatePanelButtons();

    // Runners of the modal steps; tests replace them.
    std::function<int32_t(CAlgorithm* algorithm, const void* params, std::u16string_view caption,
                          ImageBGRA16* image)>
        runWithProgress;
    std::function<Pixel16(const Pixel16& initial)> pickColour;
    // The message box of the view's and the page's commands.
    std::function<int32_t(std::u16string_view text, int32_t icon, int32_t buttons)> messageBox;
    int32_t Tell(const char16_t* key, int32_t icon, int32_t buttons);
    ImageList m_viewIcons;
    ImageList m_selectionIcons;
    CSMenu m_zoomMenu;
    CSMenu m_selectionMenu;
    CSMenu m_selectionSubmenu;

    CSEditPage* m_page = nullptr;  // the owning page, null in a bare view
    CBVDoc* m_doc = nullptr;
    int32_t m_hasTool = 0;
    int32_t m_handDrag = 0;
    SpritePoint m_dragAnchor{};
    CMessageSprite* m_optionPanelChild = nullptr;
    Gray8 m_selectionOutline{};   // m_lock
    int32_t m_outlineStrength = 0;
    int32_t m_docWidth = 0;
    int32_t m_docHeight = 0;
    double m_zoom = 1.0;
    CPanelSprite m_topPanel;
    CPanelSprite m_selectionPanel;
    ImageBGRA8 m_viewImage{};     // m_lock
    ImageBGRA16 m_composeBuffer{};  // UI thread; kept between compositions
    CSOverlay m_overlay;
    SpriteRect m_pictureArea{0, kEditViewTopHeight, 0, 0};
    SpriteRect m_imageRect{};
    SpriteRect m_visibleRect{};
    int32_t m_lastDocWidth = 0;
    int32_t m_lastDocHeight = 0;
    ImageBGRA8 m_thumbnail{};     // m_lock
    CSScrollBar m_hScroll;
    CSScrollBar m_vScroll;
    CTool* m_tool = nullptr;
    SpritePoint m_lastPointer{};
    int32_t m_leftHeld = 0;
    uint32_t m_lastSecond = 0;
    bool m_spaceHeld = false;
    bool m_fitPending = false;
    bool m_releasingOwnCapture = false;  // ZoomToFit came before the view had a size
    char16_t m_zoomText[16]{};

private:
    bool ToolTakesPoint(int32_t x, int32_t y);
    bool ChildUnder(int32_t x, int32_t y) { return ChildFromPoint(x, y) != nullptr; }
    bool InImageRect(int32_t x, int32_t y) const;
    bool Overflows() const;
    void SetZoomLabel();
    void DeselectTool();
    void RefreshCursor();
    void ScrollBy(bool vertical, int32_t amount);
    void HideSprite(CSprite& sprite);
};

// Items of the view's two button panels.
enum EditViewPanelItem : int32_t {
    kViewZoomIn = 1,
    kViewZoomOut = 2,
    kViewZoomFit = 3,
    kViewZoomReal = 4,
    kViewSave = 11,
    kViewInfo = 12,
    kViewWizard = 13,
    kViewAddImage = 15,
    kViewPrint = 22,
    kViewHandBack = 99,
    kViewSelectionDelete = 101,
    kViewSelectionFeather = 102,
    kViewSelectionErase = 103,
    kViewSelectionMore = 104,
};

// The page dialogs that the top panel opens and that live in libraries above
// the editor (save, print, wizard, photo information); the program fills
// them in. A button whose dialog is missing is shown disabled. Each answers
// the dialog's result (1 for OK, or for save: saved).
struct EditViewDialogs {
    std::function<int32_t(CSEditView& view)> save;
    std::function<int32_t(CSEditView& view)> print;
    std::function<int32_t(CSEditView& view, int32_t& task)> wizard;
    std::function<int32_t(CSEditView& view)> photoInfo;
};
EditViewDialogs& GetEditViewDialogs();

// The command a task of the wizard posts to the edit page (0: none).
// Task 80 depends on whether the document has a selection.
int32_t WizardTaskCommand(int32_t task, bool hasSelection);

// The 128-bin histogram picture of the top panel: 128 x height, bars of R,
// G, B and grey rising from the bottom. Empty (all 0) when fewer than a
// quarter of the pixels, or fewer than 1280, are not transparent.
int32_t DrawHistogramPicture(const ImageBGRA16& pixels, ImageBGRA8& picture, int32_t height);
// The same from counted bins (R >> 9, G >> 9, B >> 9 and the grey
// (3R + 6G + B) / 5120 of the pixels that are not transparent).
struct HistogramBins {
    uint64_t red[128], green[128], blue[128], grey[128];
};
int32_t DrawHistogramBins(const HistogramBins& bins, uint64_t counted, uint64_t total, ImageBGRA8& picture,
                          int32_t height);

// The marching-ants counter shared by every edit view (render thread only).
uint32_t& MarchingAntsCounter();
