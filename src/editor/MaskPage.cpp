/*
 * Turns the document's selection into named masks and back, and shows the masks as rows with a
 * thumbnail and a name. Storing crops the selection to its non-zero bounds and samples a
 * thumbnail; loading copies the cropped plane into a new selection plane of the document's size.
 * The rows hold pointers to thumbnails that belong to the masks, so code that replaces or frees a
 * mask takes the list's lock first, then the document's, and rebuilds the rows before letting go.
 * RefreshMaskList takes both locks again inside that scope, so both must be re-entrant. Until
 * OnCreate has succeeded, refreshing rows and buttons does nothing.
 */
#include "editor/MaskPage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/StringEllipsis.h"
#include "editor/PanelButtonColumn.h"
#include "platform/Sync.h"
#include "ui/DrawPrimitives.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kFrameWidth = 28;
constexpr int32_t kButtonColumn = kPanelButtonColumn;
constexpr int32_t kRowHeight = 50;
constexpr int32_t kThumbSide = 40;
// A typed name is limited to 30 units, which stays below the 32 given to CopyStringEllipsis when
// the name goes into the mask.
constexpr size_t kMaskNameUnits = 32;
constexpr int32_t kMaskNameInput = 30;
constexpr int32_t kIconQuestion = 1;
constexpr int32_t kIconError = 3;
constexpr int32_t kButtonsOk = 0;
constexpr int32_t kButtonsYesNo = 5;
constexpr int32_t kAnswerYes = 6;

constexpr PanelButtonRow kButtons[] = {
    {kMaskLoad, u"mask2sel", 6, 0, 0, 30, 30},
    {kMaskStore, u"sel2mask", 7, 0, 30, 30, 60},
    {kMaskDelete, u"del sel", 1, 0, 60, 30, 90},
    {kMaskMore, u"more...", 5, 0, 128, 30, 168},
};

// Folds ASCII A to Z and leaves other characters alone, so "Sky" and "SKY" name the same mask
// while "É" and "é" name two different ones.
char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

// Right and bottom are exclusive: left 46 and right 47 give a line one pixel wide. The loops are
// clipped to the surface, so a row scrolled partly out of view can pass negative coordinates.
void FillRect(ImageBGRA8& s, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t grey)
{
    for (int32_t y = std::max(0, top); y < std::min(s.height, bottom); ++y) {
        for (int32_t x = std::max(0, left); x < std::min(s.width, right); ++x) s.Row(y)[x] = Pixel8{grey, grey, grey, 255};
    }
}

}  // namespace

// Samples the plane at two columns by two rows of points per thumbnail pixel and averages them.
// The thumbnail covers the whole document, so the mask shows at its real place. It replaces pixels
// that list rows may point at, so a caller with a listed mask must hold the list's lock.
int MakeMaskThumbnail(DocMask& mask, int32_t docWidth, int32_t docHeight)
{
    if (docWidth <= 0 || docHeight <= 0) return 0;
    int32_t tw, th;
    if (docWidth > docHeight) {
        tw = kThumbSide;
        // The product is 64-bit so a large side cannot overflow it, and the shorter side is at
        // least 1: a 10000 x 100 document gives 100 * 40 / 10000 = 0, raised to 1.
        th = std::max<int32_t>(1, static_cast<int32_t>(int64_t{docHeight} * kThumbSide / docWidth));
    } else {
        th = kThumbSide;
        tw = std::max<int32_t>(1, static_cast<int32_t>(int64_t{docWidth} * kThumbSide / docHeight));
    }
    std::vector<int32_t> cols(static_cast<size_t>(2 * tw)), rows(static_cast<size_t>(2 * th));
    // Maps sample positions to plane columns, with -1 for those outside the plane. With docWidth
    // 4000 and tw 40 the samples lie 50 pixels apart; for mask.x = 100, k = 3 gives 150 - 100 =
    // 50, and k = 1 gives -50, stored as -1.
    for (int32_t k = 0; k < 2 * tw; ++k) {
        const int64_t c = int64_t{k} * docWidth / (2 * tw) - mask.x;
        cols[static_cast<size_t>(k)] = (c >= 0 && c < mask.plane.width) ? static_cast<int32_t>(c) : -1;
    }
    for (int32_t k = 0; k < 2 * th; ++k) {
        const int64_t r = int64_t{k} * docHeight / (2 * th) - mask.y;
        rows[static_cast<size_t>(k)] = (r >= 0 && r < mask.plane.height) ? static_cast<int32_t>(r) : -1;
    }
    // From here the old thumbnail is gone, so a failed creation leaves the mask without one; a
    // document without area returned earlier and kept it.
    FreeImageBuffer(mask.thumbnail);
    if (!CreateImageBGRA8(mask.thumbnail, tw, th)) return 0;
    for (int32_t r = 0; r < th; ++r) {
        Pixel8* out = mask.thumbnail.Row(r);
        for (int32_t c = 0; c < tw; ++c) {
            uint32_t sum = 0, n = 0;
            for (int32_t dr = 0; dr < 2; ++dr) {
                const int32_t pr = rows[static_cast<size_t>(2 * r + dr)];
                if (pr < 0 || !mask.plane.HasPixels()) continue;
                for (int32_t dc = 0; dc < 2; ++dc) {
                    const int32_t pc = cols[static_cast<size_t>(2 * c + dc)];
                    if (pc < 0) continue;
                    sum += mask.plane.Row(pr)[pc];
                    ++n;
                }
            }
            // Samples outside the plane are left out of the average instead of counting as black:
            // two samples of 255 and two outside give 255. A pixel with no sample inside is
            // transparent, whereas unselected bytes inside the plane come out as opaque black.
            if (n == 0) {
                out[c] = Pixel8{0, 0, 0, 0};
            } else {
                const auto v = static_cast<uint8_t>(sum / n);
                out[c] = Pixel8{v, v, v, 255};
            }
        }
    }
    return 1;
}

// Finds the smallest box around the non-zero bytes and copies it unchanged, partial values
// included. Bytes set in columns 10 to 14 and rows 3 to 4 give a 5 x 2 plane at x = 10, y = 3. The
// result is 0 as well when just the thumbnail fails.
int CropSelectionToMask(DocMask& mask, const Gray8& selection, int32_t docWidth, int32_t docHeight)
{
    if (!selection.HasPixels()) return 0;
    // The box starts inside out, so the first non-zero byte sets all four sides; if none is found,
    // right stays 0 and the test after the loops catches it.
    int32_t left = selection.width, top = selection.height, right = 0, bottom = 0;
    for (int32_t y = 0; y < selection.height; ++y) {
        const uint8_t* row = selection.Row(y);
        for (int32_t x = 0; x < selection.width; ++x) {
            if (row[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (right <= left || bottom <= top) return 0;
    // The old plane is freed after the empty check, so an empty selection leaves the mask as it
    // was, but a failed allocation does not.
    FreeGray8(mask.plane);
    if (!CreateGray8(mask.plane, right - left, bottom - top)) return 0;
    for (int32_t y = top; y < bottom; ++y) {
        std::memcpy(mask.plane.Row(y - top), selection.Row(y) + left, static_cast<size_t>(right - left));
    }
    mask.x = left;
    mask.y = top;
    return MakeMaskThumbnail(mask, docWidth, docHeight);
}

int CopyChannelToSelection(const DocMask& mask, Gray8& selection)
{
    if (!selection.HasPixels()) return 1;
    for (int32_t y = 0; y < selection.height; ++y) std::memset(selection.Row(y), 0, static_cast<size_t>(selection.width));
    for (int32_t i = 0; i < mask.plane.height; ++i) {
        // The sum is 64-bit so that a large offset cannot wrap round into the valid range. Rows
        // and columns falling outside the selection are skipped, which clips a mask lying partly
        // off the canvas.
        const int64_t y = int64_t{mask.y} + i;
        if (y < 0 || y >= selection.height) continue;
        const uint8_t* src = mask.plane.Row(i);
        uint8_t* dst = selection.Row(static_cast<int32_t>(y));
        for (int32_t j = 0; j < mask.plane.width; ++j) {
            const int64_t x = int64_t{mask.x} + j;
            if (x >= 0 && x < selection.width) dst[x] = src[j];
        }
    }
    return 1;
}

std::u16string LastAreaName()
{
    return LocalText(u"Lastarea");
}

// Names "07 sky", "12" and "sky 40" count as 7, 12 and 0, so the next name is "13"; with no masks
// it is "01".
std::u16string NextMaskName(const CBVDoc& document)
{
    int64_t most = 0;
    for (const auto& mask : document.m_masks) {
        int64_t n = 0;
        // Digits are read while n is below 100000000, so n ends at 999999999 at most and the
        // number after it still fits the 32-bit %d.
        for (const char16_t* p = mask->name; *p >= u'0' && *p <= u'9' && n < 100000000; ++p) n = n * 10 + (*p - u'0');
        most = std::max(most, n);
    }
    return FormatText(u"%02d", {most + 1}, kMaskNameUnits - 1);
}

// Returns 1 for a row that starts below the visible height. A row without thumbnail pixels is left
// undrawn.
int32_t CSMaskList::DrawRow(int32_t index)
{
    const int32_t y = index * m_rowHeight - m_scrollOffset;
    if (y >= Height()) return 1;
    CTreeNode& node = *m_rows[static_cast<size_t>(index)].node;
    if (node.icon == nullptr || !node.icon->HasPixels()) return 0;
    ImageBGRA8& s = m_surface;
    if (index == m_selected) DrawRowHighlight(y, m_rowHeight, 64);
    FillRect(s, 4, y + 4, 47, y + 5, 128);
    FillRect(s, 4, y + 46, 47, y + 47, 128);
    FillRect(s, 4, y + 4, 5, y + 47, 128);
    FillRect(s, 46, y + 4, 47, y + 47, 128);
    const ImageBGRA8& thumb = *node.icon;
    // Centres the thumbnail in a 40 x 40 area inside the frame: one of 40 x 30 is drawn at x = 5
    // and y + 10.
    AlphaBlendImage(s, thumb, 5 + (kThumbSide - thumb.width) / 2, y + 5 + (kThumbSide - thumb.height) / 2, true, 256);
    // The name is rendered once and kept in the node, so a changed name shows only when the row
    // gets a node with an empty textImage.
    if (!node.textImage.HasPixels() && !node.Text().empty()) {
        int cut = 0;
        RenderText(GetUIResources().kit, node.Text(), node.textImage, nullptr, 0, 0, cut);
    }
    if (node.textImage.HasPixels()) DrawTextMask(s, node.textImage, 50, y + 5, 0xFFDCDCDCu);
    return 0;
}

// Both callbacks can be replaced, and both are tested before use: without askString no new mask
// can be named, and without messageBox an existing name is not overwritten.
CSMaskPage::CSMaskPage()
{
    askString = [](std::u16string_view title, std::u16string_view prompt, std::u16string& text, int32_t most,
                   int32_t x, int32_t y) { return ShowStringInputDialog(title, prompt, text, most, x, y); };
    messageBox = [](std::u16string_view text, int32_t icon, int32_t buttons) {
        return ShowMessageBox(text, icon, buttons);
    };
}

CSMaskPage::~CSMaskPage() = default;

// Keeps the pointer without taking ownership and redraws nothing. A document attached before
// OnCreate is listed there; one attached later needs RefreshMaskList and UpdateButtons.
void CSMaskPage::Attach(CBVDoc* document)
{
    m_document = document;
}

int32_t CSMaskPage::OnCreate()
{
    // The page may not have its size yet, so the list gets at least one pixel beside the button
    // column; SetRect places both children later.
    const int32_t w = std::max(Width(), kButtonColumn + 1), h = std::max(Height(), 1);
    if (!m_list.Create(m_window, this, 1, kButtonColumn, 0, w, h, 2)) return 0;
    AddChild(&m_list);
    m_list.m_rowHeight = kRowHeight;
    m_buttonFrames.Clear();
    // The largest third value in kButtons is 7, so a strip of seven frames or fewer makes the
    // creation fail.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"layertool.png")), m_buttonFrames, kFrameWidth) ||
        m_buttonFrames.Count() <= 7) {
        return 0;
    }
    if (!m_buttons.Create(m_window, this, 2, 0, 0, kButtonColumn, h, 2)) return 0;
    AddChild(&m_buttons);
    if (!AddPanelButtons(m_buttons, kButtons, m_buttonFrames)) return 0;
    // Must come before the two calls below, which return at once while m_created is 0.
    m_created = 1;
    RefreshMaskList();
    UpdateButtons();
    return 1;
}

void CSMaskPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSTabPage::SetRect(left, top, width, height);
    PlaceButtonColumnAndList(m_buttons, m_list, width, height);
}

void CSMaskPage::Release(int32_t flag)
{
    // The rows are dropped because they point into the document's masks; with m_created at 0, a
    // later refresh cannot fill them again.
    if (m_created) m_list.ClearListItems();
    m_created = 0;
    CSTabPage::Release(flag);
}

void CSMaskPage::RefreshMaskList()
{
    if (m_document == nullptr || !m_created) return;
    platform::CSingleLock lock(m_list.m_lock);
    // The rows go before the thumbnails are rebuilt, since MakeMaskThumbnail frees the pixels they
    // refer to.
    m_list.ClearListItems();
    std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
    for (const auto& mask : m_document->m_masks) {
        if (MakeMaskThumbnail(*mask, m_document->m_width, m_document->m_height)) {
            m_list.AddListItem(mask->name, &mask->thumbnail);
        }
    }
    m_list.MarkDirty();
}

void CSMaskPage::UpdateButtons()
{
    if (m_document == nullptr || !m_created) return;
    const bool row = m_list.m_selected >= 0 && m_list.m_selected < m_list.RowCount();
    const bool selection = m_document->m_selection.HasPixels();
    const std::pair<int32_t, bool> states[] = {
        {kMaskLoad, row}, {kMaskStore, selection}, {kMaskDelete, row}, {kMaskMore, true}};
    bool changed = false;
    for (const auto& [id, on] : states) {
        const PanelItem* item = m_buttons.GetItem(id);
        // Buttons already in the wanted state are skipped, so the column is repainted only after a
        // real change.
        if (item == nullptr || (item->enabled != 0) == on) continue;
        m_buttons.EnableItem(id, on ? 1 : 0);
        changed = true;
    }
    if (changed) m_buttons.MarkDirty();
}

void CSMaskPage::StoreSelection(std::u16string_view name)
{
    if (m_document == nullptr) return;
    {
        // The rows point at the thumbnails: they change only under the list's lock.
        platform::CSingleLock lock(m_list.m_lock);
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        auto& masks = m_document->m_masks;
        auto same = std::find_if(masks.begin(), masks.end(),
                                 [name](const auto& m) { return SameName(m->name, name); });
        const bool reused = same != masks.end();
        std::unique_ptr<DocMask> fresh;
        DocMask* mask = nullptr;
        if (reused) {
            // A reused mask keeps its object and its place in the list, so LoadMaskAsSelection can
            // still recognise it by address.
            mask = same->get();
            FreeGray8(mask->plane);
            FreeImageBuffer(mask->thumbnail);
        } else {
            fresh = std::make_unique<DocMask>();
            mask = fresh.get();
        }
        // A view need not end in a zero, which c_str() guarantees. The name is written for a
        // reused mask too, so its spelling follows the latest request: storing "SKY" over "Sky"
        // renames it.
        const std::u16string text(name);
        CopyStringEllipsis(mask->name, kMaskNameUnits, text.c_str());
        mask->docWidth = m_document->m_width;
        mask->docHeight = m_document->m_height;
        // A new mask joins the list only once it has a plane and a thumbnail; otherwise fresh
        // destroys it at the end of the scope.
        if (CropSelectionToMask(*mask, m_document->m_selection, m_document->m_width, m_document->m_height)) {
            if (!reused) masks.push_back(std::move(fresh));
        } else if (reused) {
            // Ownership is taken out before the erase, because DeleteMaskChannel needs the mask
            // itself and not an empty slot.
            std::unique_ptr<DocMask> gone = std::move(*same);
            masks.erase(same);
            DeleteMaskChannel(std::move(gone));
        }
        // Runs before the locks are released, so the render thread cannot meet a row whose
        // thumbnail was freed above.
        RefreshMaskList();
    }
    UpdateButtons();
}

int32_t CSMaskPage::NewMaskFromSelection()
{
    if (m_document == nullptr || !m_document->m_selection.HasPixels()) return 0;
    std::u16string name = NextMaskName(*m_document);
    if (!askString || !askString(u"", LocalText(u"InputChannelName"), name, kMaskNameInput, -1, -1)) return 0;
    bool exists = false;
    for (const auto& mask : m_document->m_masks) exists = exists || SameName(mask->name, name);
    // Anything but Yes leaves the existing mask untouched.
    if (exists && (!messageBox || messageBox(LocalText(u"Areaexist"), kIconQuestion, kButtonsYesNo) != kAnswerYes)) {
        return 0;
    }
    StoreSelection(name);
    return 1;
}

int32_t CSMaskPage::LoadMaskAsSelection(int32_t index)
{
    if (m_document == nullptr || index < 0 || index >= static_cast<int32_t>(m_document->m_masks.size())) return 0;
    // A copy first: keeping the current selection may replace this very record.
    DocMask copy;
    const DocMask* asked = m_document->m_masks[static_cast<size_t>(index)].get();
    // If the copy fails, nothing in the document has changed yet.
    if (asked->plane.HasPixels() && !CopyGray8(copy.plane, asked->plane)) return 0;
    copy.x = asked->x;
    copy.y = asked->y;
    copy.docWidth = asked->docWidth;
    copy.docHeight = asked->docHeight;
    // The name is copied for the same reason as the plane: StoreSelection may rewrite or erase the
    // mask that asked points to.
    const std::u16string askedName = asked->name;
    const std::u16string lastArea = LastAreaName();
    if (m_document->m_selection.HasPixels()) {
        // If the current selection holds nothing but zeros, this removes an existing "Lastarea"
        // mask, and the masks behind it move down by one.
        StoreSelection(lastArea);
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        FreeGray8(m_document->m_selection);
    }
    if (copy.docWidth != m_document->m_width || copy.docHeight != m_document->m_height) {
        if (messageBox) messageBox(LocalText(u"failedmaskbycavaschanged"), kIconError, kButtonsOk);
        // The "Lastarea" mask was just replaced by the selection: it is not the one asked for any more.
        if (!SameName(askedName, lastArea)) {
            // The index may be out of date after StoreSelection, for example 3 may have become 2,
            // so the mask is looked up by its address.
            for (size_t i = 0; i < m_document->m_masks.size(); ++i) {
                if (m_document->m_masks[i].get() == asked) {
                    DeleteMask(static_cast<int32_t>(i));
                    break;
                }
            }
        }
        m_document->m_modified = 1;
        if (onChanged) onChanged();
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        if (!CreateGray8(m_document->m_selection, m_document->m_width, m_document->m_height)) return 0;
        CopyChannelToSelection(copy, m_document->m_selection);
        m_document->m_modified = 1;
    }
    // Called after the document's lock is released, so the callback does not run under it.
    if (onChanged) onChanged();
    UpdateButtons();
    return 1;
}

int32_t CSMaskPage::DeleteMask(int32_t index)
{
    if (m_document == nullptr || index < 0 || index >= static_cast<int32_t>(m_document->m_masks.size())) return 0;
    {
        platform::CSingleLock lock(m_list.m_lock);
        std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
        auto it = m_document->m_masks.begin() + index;
        // As in StoreSelection, the mask is moved out first, and the rows are rebuilt before the
        // list's lock is given up.
        std::unique_ptr<DocMask> gone = std::move(*it);
        m_document->m_masks.erase(it);
        DeleteMaskChannel(std::move(gone));
        RefreshMaskList();
    }
    UpdateButtons();
    return 1;
}

int32_t CSMaskPage::OnMessage(const SpriteMessage& message)
{
    if (message.sender == &m_list && message.code == kSmSelectionChanged) {
        UpdateButtons();
    } else if (message.sender == &m_list && message.code == 99) {
        // For this code p1 holds the row's index, whereas a message from the button column carries
        // a button id there.
        LoadMaskAsSelection(static_cast<int32_t>(message.p1));
    } else if (message.code == kSmPanelClicked && message.sender == &m_buttons) {
        switch (message.p1) {
        case kMaskLoad: LoadMaskAsSelection(m_list.m_selected); break;
        case kMaskStore: NewMaskFromSelection(); break;
        case kMaskDelete: DeleteMask(m_list.m_selected); break;
        default: break;
        }
        m_buttons.OnCaptureLost();
    }
    // Messages handled above are passed on to the base class as well, and its answer is the one
    // returned.
    return CSTabPage::OnMessage(message);
}
