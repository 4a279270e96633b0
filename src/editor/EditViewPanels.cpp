// CSEditView: the top panel (zoom buttons and menu, histogram, the page's
// file buttons or the apply button of a host page) and the selection panel
// with its menu, and the commands the view carries out itself: deselect into
// the "Lastarea" mask, smart erase and deletion of the selected pixels, and
// adding an image as a layer.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "algorithms/ImageInpainting.h"
#include "app/Menus.h"
#include "app/ProgDlg.h"
#include "app/Settings.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/LayerList.h"
#include "editor/MaskPage.h"
#include "editor/Tool.h"
#include "editor/ToolLayerHelpers.h"
#include "ui/ColorPicker.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

// Fills the view's two button panels from constant tables and turns each button id into a zoom
// change, a menu, a dialog or an edit of the document. A click enters through OnPanelClick; the
// dialogs are reached through one shared set of callbacks, and a missing callback disables its
// button. The editing commands follow one order: check the document under its lock, release the
// lock for anything that runs a dialog, change pixels or layers, add a history step when there is
// a page, then call ShowDocumentChange with no lock held. The histogram is counted into bins first
// and drawn from them, so the drawing part also serves bins counted elsewhere.
constexpr int32_t kViewIconWidth = 38;
constexpr int32_t kZoomIconWidth = 19;
constexpr int32_t kSelectionIconWidth = 16;
constexpr int32_t kZoomMenuId = 200;
constexpr int32_t kSelectionMenuId = 201;
constexpr int32_t kSelectionSubmenuId = 202;
constexpr int32_t kHistogramBins = 128;
constexpr int32_t kCmdSelectNone = 16003;
constexpr int32_t kCmdFeather = 16004;
constexpr int32_t kIconError = 3;

// One button of a panel. The tip is a text key for LocalText, not the text itself, and the
// rectangle is in the panel's own coordinates.
struct ItemRow {
    int32_t id;
    const char16_t* tip;
    int32_t icon;  // frame of the icon list, -1 none
    int32_t left, top, right, bottom;
};
constexpr ItemRow kZoomItems[] = {
    {kViewZoomIn, u"zoomin_panel", 0, 1, 1, 20, 20},
    {kViewZoomOut, u"zoomout_panel", 1, 20, 1, 39, 20},
    {kViewZoomReal, u"realsize", 2, 1, 20, 20, 39},
    {kViewZoomFit, u"bestfit", 3, 20, 20, 39, 39},
};
// Cells are 39 wide and start every 40 pixels from 50. The highest frame used here is 10, which is
// why BuildPanels asks for at least 11 frames.
constexpr ItemRow kFileItems[] = {
    {kViewSave, u"save", 4, 50, 1, 89, 39},        {kViewWizard, u"wizard", 5, 90, 1, 129, 39},
    {kViewInfo, u"info", 6, 130, 1, 169, 39},      {kViewAddImage, u"addimg", 8, 170, 1, 209, 39},
    {kViewPrint, u"printsingle", 10, 210, 1, 249, 39},
};
constexpr ItemRow kSelectionItems[] = {
    {kViewSelectionDelete, u"seldel", 0, 0, 0, 20, 20},
    {kViewSelectionFeather, u"selfeather", 1, 20, 0, 40, 20},
    {kViewSelectionErase, u"seltoolinpaint", 2, 40, 0, 60, 20},
    {kViewSelectionMore, u"selmore", 3, 60, 0, 80, 20},
};

// The order matters: ShowZoomMenu gives entry i the command id i + 2, so moving a caption changes
// the id it sends.
constexpr const char16_t* kZoomMenuCaptions[] = {u"800%", u"400%", u"200%", u"100%", u"66%",
                                                 u"50%",  u"33%",  u"25%",  u"10%"};

struct WizardRow {
    int32_t task;
    int32_t command;
};
// Task 80 is absent because its command depends on the selection; WizardTaskCommand handles it
// before searching this table.
constexpr WizardRow kWizardTasks[] = {
    {11, 11003}, {12, 11000}, {13, 11008}, {21, 12003}, {22, 12002}, {23, 12001}, {31, 13004},
    {33, 13016}, {41, 13001}, {42, 13018}, {51, 10004}, {52, 10007}, {53, 10008}, {54, 13017},
    {61, 13002}, {62, 13003}, {63, 10012}, {64, 13014}, {70, 12005}, {90, 13013},
};

// Gives null for -1 or a frame past the end, which leaves the item without an icon. The pointer
// refers to an image held by the list.
const ImageBGRA8* IconOf(const ImageList& list, int32_t frame)
{
    return frame >= 0 && frame < list.Count() ? &list[frame] : nullptr;
}

}  // namespace

// The messageBox hook, when set, replaces the real box, so commands can be run without a modal
// window.
int32_t CSEditView::Tell(const char16_t* key, int32_t icon, int32_t buttons)
{
    return messageBox ? messageBox(LocalText(key), icon, buttons) : ShowMessageBox(LocalText(key), icon, buttons);
}

// Composes at once instead of waiting for the next frame, so the picture is already current when
// the page refreshes its panels. The commands here release the document lock before calling it.
void CSEditView::ShowDocumentChange()
{
    if (m_doc == nullptr) return;
    m_doc->m_modified = 1;
    RenderImage();
    if (m_page != nullptr) m_page->OnViewChanged();
}

// The callbacks start empty. Filling one in does not enable its button until UpdatePanelButtons
// runs again.
EditViewDialogs& GetEditViewDialogs()
{
    static EditViewDialogs dialogs;
    return dialogs;
}

int32_t WizardTaskCommand(int32_t task, bool hasSelection)
{
    // With a selection task 80 gives 13015; without one it gives 13003, the same command as task
    // 62.
    if (task == 80) return hasSelection ? 13015 : 13003;
    for (const WizardRow& row : kWizardTasks) {
        if (row.task == task) return row.command;
    }
    return 0;
}

// Counts fully transparent pixels in the total but not in the bins, so DrawHistogramBins can judge
// how much of the layer is really covered. An image without pixels gives a total of 0 and ends as
// an empty picture, still with result 1.
int32_t DrawHistogramPicture(const ImageBGRA16& pixels, ImageBGRA8& picture, int32_t height)
{
    HistogramBins bins{};
    uint64_t counted = 0;
    for (int64_t i = 0; pixels.HasPixels() && i < pixels.pixelCount; ++i) {
        const Pixel16& p = pixels.Pixels()[i];
        if (p.a == 0) continue;
        ++counted;
        ++bins.red[p.r >> 9];
        ++bins.green[p.g >> 9];
        ++bins.blue[p.b >> 9];
        // The weights add up to 10, so the largest sum is 655350, and 655350 / 5120 rounds down to
        // 127, the last bin.
        ++bins.grey[(3u * p.r + 6u * p.g + p.b) / 5120u];
    }
    return DrawHistogramBins(bins, counted, pixels.HasPixels() ? static_cast<uint64_t>(pixels.pixelCount) : 0,
                             picture, height);
}

int32_t DrawHistogramBins(const HistogramBins& bins, uint64_t counted, uint64_t total, ImageBGRA8& picture,
                          int32_t height)
{
    if (!CreateImageBGRA8(picture, kHistogramBins, height)) return 0;
    // Cleared before the early returns below, so a histogram that is not drawn is fully
    // transparent; a drawn one ends with alpha 255 everywhere.
    std::memset(picture.data, 0, static_cast<size_t>(picture.byteSize));
    if (counted * 4 < total || counted < 1280) return 1;
    uint64_t most = 0;
    for (int32_t i = 0; i < kHistogramBins; ++i) {
        most = std::max({most, bins.red[i], bins.green[i], bins.blue[i], bins.grey[i]});
    }
    if (most == 0) return 1;
    // Full height stands for the highest bin, but for no more than four times the average bin.
    // With 1280 counted pixels the average is 10 and the limit 40, so one dominant colour cannot
    // flatten all the other bars; bins above the limit are cut off at the top.
    const uint64_t scale = std::min<uint64_t>(4 * (counted / kHistogramBins), most);
    if (scale == 0) return 1;
    // 64-bit products: a bin of a large picture times the height overflows
    // 32 bits.
    const uint64_t h = static_cast<uint64_t>(height);
    for (int32_t y = 0; y < height; ++y) {
        // Height above the bottom edge: the top row has g = h and the last row g = 1. With h = 38,
        // scale 40 and a bin of 20, the bar limit is 19, so rows with g from 1 to 18 are coloured.
        const uint64_t g = h - static_cast<uint64_t>(y);
        Pixel8* row = picture.Row(y);
        for (int32_t i = 0; i < kHistogramBins; ++i) {
            Pixel8& p = row[i];
            if (g < h * bins.red[i] / scale) p.r = static_cast<uint8_t>(p.r + 80);
            if (g < h * bins.green[i] / scale) p.g = static_cast<uint8_t>(p.g + 80);
            if (g < h * bins.blue[i] / scale) p.b = static_cast<uint8_t>(p.b + 80);
            // The subtraction wraps modulo 256 on purpose of the arithmetic: 0 becomes 140 and 80
            // becomes 220. Grey alone thus shows as mid grey, and grey under all three colours as
            // light grey, while single colours still tint it.
            if (g < h * bins.grey[i] / scale) {
                p.r = static_cast<uint8_t>(p.r - 116);
                p.g = static_cast<uint8_t>(p.g - 116);
                p.b = static_cast<uint8_t>(p.b - 116);
            }
            p.a = 255;
        }
    }
    return 1;
}

// Loads the icons before adding items, since the items are given pointers into the icon lists. The
// first failure returns 0 and leaves whatever was added up to then.
int32_t CSEditView::BuildPanels()
{
    m_viewIcons.Clear();
    m_selectionIcons.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"editview.png")), m_viewIcons, kViewIconWidth) ||
        m_viewIcons.Count() < 11 || !ResizeImageListToWidth(m_viewIcons, kZoomIconWidth, 0, 4)) {
        return 0;
    }
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"selection.png")), m_selectionIcons,
                         kSelectionIconWidth) ||
        m_selectionIcons.Count() < 4) {
        return 0;
    }
    auto add = [](CPanelSprite& panel, const ImageList& icons, const ItemRow& row) {
        return panel.AddItem(row.id, kPanelPushButton, nullptr, LocalText(row.tip), IconOf(icons, row.icon),
                             row.left, row.top, row.right, row.bottom) != 0;
    };
    for (const ItemRow& row : kZoomItems) {
        if (!add(m_topPanel, m_viewIcons, row)) return 0;
    }
    // A host page gets one apply button across the space of the five file buttons, so the two sets
    // never appear together.
    const bool host = m_page != nullptr && m_page->m_hostHandOff != 0;
    if (host) {
        if (!m_topPanel.AddItem(kViewHandBack, kPanelPushButton, LocalText(u"pluginapply"),
                                LocalText(u"pluginapply"), IconOf(m_viewIcons, 4), 50, 1, 250, 39)) {
            return 0;
        }
    } else {
        for (const ItemRow& row : kFileItems) {
            if (!add(m_topPanel, m_viewIcons, row)) return 0;
        }
    }
    // The cell is 130 x 38 pixels, room for the 128 x 38 picture that UpdateHistogram makes.
    if (!m_topPanel.AddItem(kEditViewHistogramItem, kPanelLabel, nullptr, nullptr, nullptr, 410, 1, 540, 39)) {
        return 0;
    }
    for (const ItemRow& row : kSelectionItems) {
        if (!add(m_selectionPanel, m_selectionIcons, row)) return 0;
    }
    if (!m_zoomMenu.Create(m_window, nullptr, kZoomMenuId, 0, 0, 100, 100, 201) ||
        !m_selectionMenu.Create(m_window, nullptr, kSelectionMenuId, 0, 0, 100, 100, 201) ||
        !m_selectionSubmenu.Create(m_window, nullptr, kSelectionSubmenuId, 0, 0, 100, 100, 201)) {
        return 0;
    }
    UpdatePanelButtons();
    return 1;
}

// Reads the callbacks at the time of the call, so it must run again after a dialog or the page's
// handBack is set. Adding an image needs no outside dialog, so that button is not touched.
void CSEditView::UpdatePanelButtons()
{
    const EditViewDialogs& dialogs = GetEditViewDialogs();
    m_topPanel.EnableItem(kViewSave, dialogs.save ? 1 : 0);
    m_topPanel.EnableItem(kViewWizard, dialogs.wizard ? 1 : 0);
    m_topPanel.EnableItem(kViewInfo, dialogs.photoInfo ? 1 : 0);
    m_topPanel.EnableItem(kViewPrint, dialogs.print ? 1 : 0);
    m_topPanel.EnableItem(kViewHandBack, m_page != nullptr && m_page->handBack ? 1 : 0);
}

void CSEditView::OnPanelClick(int32_t id)
{
    // Ignores ids that neither panel has; a file button's id does nothing on a host page, where
    // that button was not added.
    if (m_topPanel.GetItem(id) == nullptr && m_selectionPanel.GetItem(id) == nullptr) return;
    auto noTool = [this] {
        if (m_page != nullptr) m_page->SetActiveTool(nullptr);
    };
    const SpriteRect& v = m_visibleRect;
    switch (id) {
    case kViewZoomIn:
    // Zooms about the middle of what is shown: a visible rectangle from 100 to 300 gives 200.
    case kViewZoomOut: ZoomStep(id == kViewZoomIn, (v.left + v.right) / 2, (v.top + v.bottom) / 2); break;
    case kViewZoomFit: ZoomToFit(); break;
    case kViewZoomReal:
        m_zoom = 1;
        SetScroll(0, 0);
        break;
    case kViewSave:
        noTool();
        OnSave();
        break;
    case kViewInfo:
        noTool();
        ShowPhotoInfo();
        break;
    // Unlike the other file buttons, this one runs its dialog first and drops the current tool
    // afterwards.
    case kViewWizard:
        OnWizard();
        noTool();
        break;
    case kViewAddImage:
        noTool();
        OnAddImage();
        break;
    case kViewPrint:
        noTool();
        OnPrint();
        break;
    case kEditViewZoomLabelItem: ShowZoomMenu(); break;
    case kViewHandBack:
        if (m_page != nullptr && m_page->handBack) m_page->handBack(*m_page);
        break;
    // Drops the selection only; the pixels stay. Erasing them is the work of DeleteSelection,
    // which this button does not call.
    case kViewSelectionDelete:
        if (m_window != nullptr) m_window->HideTip();
        ClearSelection();
        break;
    case kViewSelectionFeather:
        if (m_page != nullptr) m_page->OnSelectionCommand(kCmdFeather);
        break;
    // Without a selection a null pointer is passed, which SmartEraseSelection takes as nothing to
    // do, so no message appears.
    case kViewSelectionErase: {
        const Gray8* selection = m_doc != nullptr && m_doc->m_selection.HasPixels() ? &m_doc->m_selection : nullptr;
        SmartEraseSelection(selection);
        break;
    }
    case kViewSelectionMore: ShowSelectionMenu(); break;
    default: break;
    }
    // Every case breaks instead of returning, so this reset and redraw also follow commands that
    // were cancelled or failed.
    m_topPanel.OnCaptureLost();
    m_topPanel.MarkDirty();
}

int32_t CSEditView::ShowZoomMenu()
{
    if (m_window == nullptr) return 0;
    // The menu object is reused; without clearing it, each opening would append the same eleven
    // rows again.
    m_zoomMenu.m_items.clear();
    m_zoomMenu.AddItem(u"F", 1, LocalText(u"bestfit"), nullptr);
    m_zoomMenu.AddItem(nullptr, 0, nullptr, nullptr);
    // back() is the empty row just added, so this line must stay directly after that AddItem.
    m_zoomMenu.m_items.back()->rowHeight = 10;
    for (int32_t i = 0; i < 9; ++i) {
        // Ids run from 2 to 10, because 1 is the best-fit entry: 800% is 2, 100% is 5 and 10% is
        // 10.
        m_zoomMenu.AddItem(nullptr, i + 2, kZoomMenuCaptions[i], nullptr);
    }
    const SpritePoint corner = ClientToWindow(SpritePoint{m_pictureArea.right, m_pictureArea.top});
    return m_zoomMenu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

// Rebuilds the entries on each opening from the document and, when there is a page, its history.
// The menu opens at the top right corner of the button that called it, converted from panel to
// window coordinates.
int32_t CSEditView::ShowSelectionMenu()
{
    const PanelItem* item = m_selectionPanel.GetItem(kViewSelectionMore);
    if (m_window == nullptr || item == nullptr) return 0;
    CSMenu* subs[1] = {&m_selectionSubmenu};
    BuildMenuById(m_doc, m_page != nullptr ? &m_page->m_history : nullptr, m_selectionMenu, kMenuSelection, subs);
    const SpritePoint corner = m_selectionPanel.ClientToWindow(SpritePoint{item->right, item->top});
    return m_selectionMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
}

// When there is no document, no layer image or the drawing fails, it returns early and the panel
// keeps its previous histogram.
void CSEditView::UpdateHistogram()
{
    ScopedImage<ImageBGRA8> picture;
    {
        const int32_t height = kEditViewTopHeight - 2;
        if (m_doc == nullptr) return;
        // Held until the picture is drawn, because pixels points into the document. The block ends
        // before the panel is updated, so no document lock is held while calling into another
        // sprite.
        std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
        const ImageBGRA16* pixels = m_doc->GetCurrentLayerImage();
        if (pixels == nullptr || !DrawHistogramPicture(*pixels, *picture, height)) return;
    }
    m_topPanel.SetItemImage(kEditViewHistogramItem, &*picture);
    m_topPanel.MarkDirty();
}

void CSEditView::ClearSelection()
{
    if (m_doc == nullptr || !m_doc->m_selection.HasPixels()) return;
    if (m_page != nullptr) {
        // The mask panel must be attached and must store the selection before the mask is freed
        // below; afterwards there would be nothing left to keep. Without a page the selection is
        // dropped with no copy.
        m_page->m_maskPanel.Attach(m_doc);
        m_page->m_maskPanel.StoreSelection(LastAreaName());
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
        FreeGray8(m_doc->m_selection);
        m_doc->m_modified = 1;
    }
    if (m_page != nullptr) m_page->m_maskPanel.UpdateButtons();
    ShowDocumentChange();
}

// A null selection answers 1, but a selection object without pixels answers 0. The selection is
// dropped only after a successful run.
int32_t CSEditView::SmartEraseSelection(const Gray8* selection)
{
    if (selection == nullptr) return 1;
    if (m_doc == nullptr || !selection->HasPixels()) return 0;
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    const int32_t patch = CImageInpainting::EstimatePatchSize(*selection);
    if (m_window != nullptr) m_window->HideProgress();
    // The algorithm blurs its mask in place: it gets a copy, so a failed run
    // leaves the selection as it was.
    ScopedImage<Gray8> mask;
    ImageBGRA16* pixels = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
        CBVLayer* layer = m_doc->GetActiveLayer();
        if (layer == nullptr) return 0;
        pixels = &layer->m_pixels;
        // The selection is in document coordinates. That fits the bottom layer (kind 0) directly,
        // so a plain copy is enough; for other layers the mask is made from the layer and the
        // selection together.
        const int32_t made =
            layer->m_kind != 0 ? ExtractLayerMask(*mask, *layer, *selection) : CopyGray8(*mask, *selection);
        if (!made) return 0;
    }
    InpaintParams params{&*mask, patch, 0, 1, 1};
    CImageInpainting inpainting;
    const auto run = runWithProgress ? runWithProgress : RunAlgorithmWithProgress;
    // Any result other than 1 counts as failure: the user is told, and neither a history step nor
    // the modified flag is set here.
    if (run(&inpainting, &params, LocalText(u"selinpaint"), pixels) != 1) {
        Tell(u"smarterasefaild", 0, kMessageBoxOk);
        return 0;
    }
    m_doc->m_modified = 1;
    if (m_page != nullptr) {
        HistoryAddStep(m_page->m_history, kHistoryLayer, m_doc->m_activeLayer, LocalText(u"hismarterase"), 0, 0,
                       nullptr, 0);
        // The selection argument may be the document's own mask, as it is when called from
        // OnPanelClick, so it must not be read after this command.
        m_page->OnSelectionCommand(kCmdSelectNone);
    }
    ShowDocumentChange();
    return 1;
}

// Works in two locked steps with the colour choice between them. Only a layer of kind 0 asks for a
// colour; other layers go straight to the second step and lose alpha.
int32_t CSEditView::DeleteSelection()
{
    if (m_doc == nullptr) return 0;
    int32_t kind = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
        const CBVLayer* layer = m_doc->GetActiveLayer();
        if (layer == nullptr || !m_doc->m_selection.HasPixels()) return 0;
        kind = layer->m_kind;
    }
    Pixel16 fill{};
    if (kind == 0) {
        // The colour picker runs its own loop: no lock is held across it.
        fill.b = static_cast<uint16_t>(ReadRegDword(u"FillB", 0, u"Editor", true));
        fill.g = static_cast<uint16_t>(ReadRegDword(u"FillG", 0, u"Editor", true));
        fill.r = static_cast<uint16_t>(ReadRegDword(u"FillR", 0, u"Editor", true));
        fill.a = 0xFFFF;
        const Pixel16 chosen = pickColour ? pickColour(fill) : RunColorPicker(fill);
        // Alpha 0 in the answer means no colour was chosen. Returning here leaves both the pixels
        // and the stored fill colour unchanged, which is why the initial colour is given full
        // alpha.
        if (chosen.a == 0) return 0;
        fill = chosen;
        WriteRegDword(u"Editor", u"FillR", fill.r);
        WriteRegDword(u"Editor", u"FillG", fill.g);
        WriteRegDword(u"Editor", u"FillB", fill.b);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
        CBVLayer* layer = m_doc->GetActiveLayer();
        const Gray8& sel = m_doc->m_selection;
        // Checked again because the layer or the selection may have gone while the picker was
        // open.
        if (layer == nullptr || !sel.HasPixels()) return 0;
        std::lock_guard<std::recursive_mutex> layerGuard(layer->m_lock);
        ImageBGRA16& pixels = layer->m_pixels;
        for (int32_t y = 0; y < pixels.height; ++y) {
            // Moves the layer row into document coordinates, in 64 bits so that a large offset
            // cannot overflow. With m_y = -5, row 3 maps to -2 and is skipped, while row 5 reads
            // mask row 0.
            const int64_t dy = static_cast<int64_t>(y) + layer->m_y;
            if (dy < 0 || dy >= sel.height) continue;
            const uint8_t* mask = sel.Row(static_cast<int32_t>(dy));
            Pixel16* row = pixels.Row(y);
            for (int32_t x = 0; x < pixels.width; ++x) {
                const int64_t dx = static_cast<int64_t>(x) + layer->m_x;
                if (dx < 0 || dx >= sel.width) continue;
                const uint32_t m = mask[dx];
                if (m == 0) continue;
                Pixel16& p = row[x];
                if (kind != 0) {
                    // The mask works as a strength, not as a switch: 255 removes all alpha, and 51
                    // leaves four fifths, so 65535 becomes 52428. Colour values are kept.
                    p.a = static_cast<uint16_t>(p.a * (255 - m) / 255);
                } else {
                    // A weighted mean of fill and pixel: fill 60000, pixel 20000 and mask 51 give
                    // 28000. The largest sum is 65535 * 255, which fits 32 bits. Alpha is left
                    // alone.
                    p.b = static_cast<uint16_t>((fill.b * m + p.b * (255 - m)) / 255);
                    p.g = static_cast<uint16_t>((fill.g * m + p.g * (255 - m)) / 255);
                    p.r = static_cast<uint16_t>((fill.r * m + p.r * (255 - m)) / 255);
                }
            }
        }
        m_doc->m_modified = 1;
    }
    if (m_page != nullptr) {
        HistoryAddStep(m_page->m_history, kHistoryLayer, m_doc->m_activeLayer, LocalText(u"hisdelsel"), 0, 0,
                       nullptr, 0);
    }
    ShowDocumentChange();
    return 1;
}

int32_t CSEditView::OnAddImage()
{
    if (m_window == nullptr || m_doc == nullptr) return 0;
    std::u16string path;
    // Cancelling the file choice or getting an empty path ends quietly; only a file that fails to
    // open shows a message.
    if (!m_window->Platform().ChooseFile(LocalText(u"addimg"), u"", {}, false, path) || path.empty()) return 0;
    CBVDoc opened;
    if (!opened.OpenImage(path) || opened.GetCurrentLayerImage() == nullptr) {
        Tell(u"Cannotopenfile", kIconError, kMessageBoxOk);
        return 0;
    }
    // Points into the local document, so it is valid only until this function returns. Only the
    // opened file's active layer is added, not its other layers.
    const CBVLayer* source = opened.GetActiveLayer();
    {
        std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
        if (!m_doc->AddLayerFromImage(source->m_pixels, source->m_name, -1)) return 0;
        m_doc->m_modified = 1;
    }
    if (m_page != nullptr) {
        // Recorded as a document step with no layer index, because the set of layers changed and
        // not the pixels of one layer.
        HistoryAddStep(m_page->m_history, kHistoryDocument, -1, LocalText(u"hisaddimage"), 0, 0, nullptr, 0);
    }
    ShowDocumentChange();
    return 1;
}

int32_t CSEditView::OnSave()
{
    const EditViewDialogs& dialogs = GetEditViewDialogs();
    if (!dialogs.save || dialogs.save(*this) != 1) return 0;
    // Remembers the history position that matches the saved file. A cancelled or failed save
    // leaves the old position in place.
    if (m_page != nullptr) m_page->m_savedIndex = m_page->m_history.m_current;
    return 1;
}

int32_t CSEditView::OnPrint()
{
    const EditViewDialogs& dialogs = GetEditViewDialogs();
    return dialogs.print ? dialogs.print(*this) : 0;
}

// Returns 1 once the dialog was confirmed, even for a task that has no command; then nothing is
// posted.
int32_t CSEditView::OnWizard()
{
    const EditViewDialogs& dialogs = GetEditViewDialogs();
    int32_t task = 0;
    if (!dialogs.wizard || dialogs.wizard(*this, task) != 1 || m_page == nullptr) return 0;
    const int32_t command = WizardTaskCommand(task, m_doc != nullptr && m_doc->m_selection.HasPixels());
    if (command != 0) PostSpriteMessage(m_page, kSmMenuCommand, command, 0, this);
    return 1;
}

int32_t CSEditView::ShowPhotoInfo()
{
    const EditViewDialogs& dialogs = GetEditViewDialogs();
    return dialogs.photoInfo ? dialogs.photoInfo(*this) : 0;
}
