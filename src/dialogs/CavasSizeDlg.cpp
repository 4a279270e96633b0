/*
 * Changes the canvas size of a document, with a choice of where the old picture sits and which
 * colour fills the new area. OnInitDialog builds two panels beside the size fields: a grid of nine
 * anchors and a colour button. Clicks reach OnMessage, which updates m_anchor or m_fill and
 * redraws the icons. Nothing touches the document until OnOK, which resizes it and adds a history
 * step, or puts the old body back when the step fails. The document must be set before the dialog
 * initialises.
 */
#include "dialogs/CavasSizeDlg.h"

#include <algorithm>

#include "app/DialogHost.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/DocGeometry.h"
#include "core/HistoryStore.h"
#include "dialogs/SizeDialogHelpers.h"
#include "editor/CommandLaunchers.h"
#include "ui/ColorPicker.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kCell = 25;
constexpr int32_t kGrid = 75;
constexpr int32_t kSwatch = 32;

// Grid position (column, row) of each anchor id.
constexpr int32_t kAnchorColumn[9] = {1, 0, 1, 2, 0, 0, 2, 2, 1};
// Id 0 is the centre and 1 to 8 are the cells around it. The two tables are read as pairs, so a
// change to one needs the same change in the other.
constexpr int32_t kAnchorRow[9] = {1, 0, 0, 0, 1, 2, 1, 2, 2};

// Positions outside the grid give -1, which UpdateAnchorIcons relies on when it looks past an
// edge.
int32_t AnchorAt(int32_t column, int32_t row)
{
    for (int32_t id = 0; id < 9; ++id) {
        if (kAnchorColumn[id] == column && kAnchorRow[id] == row) return id;
    }
    return -1;
}

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

void Outline(ImageBGRA8& image, int32_t size, Pixel8 colour)
{
    for (int32_t i = 0; i < size; ++i) {
        image.Row(0)[i] = image.Row(size - 1)[i] = colour;
        image.Row(i)[0] = image.Row(i)[size - 1] = colour;
    }
}

}  // namespace

// Gives the position of the old picture's top-left corner on the new canvas. Going from 100 to 160
// wide, the left column gives 0, the middle 30 and the right 60. Shrinking gives negative offsets,
// which cut from the left or top. An unknown anchor counts as the centre.
void CanvasAnchorOffset(int32_t anchor, int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight,
                        int32_t& x, int32_t& y)
{
    const int32_t dw = newWidth - oldWidth, dh = newHeight - oldHeight;
    const int32_t column = anchor >= 0 && anchor < 9 ? kAnchorColumn[anchor] : 1;
    const int32_t row = anchor >= 0 && anchor < 9 ? kAnchorRow[anchor] : 1;
    x = column == 0 ? 0 : column == 1 ? dw >> 1 : dw;
    y = row == 0 ? 0 : row == 1 ? dh >> 1 : dh;
}

CCavasSizeDlg::CCavasSizeDlg() : m_pickColour(RunColorPicker), m_messageBox(ShowMessageBox) {}

CCavasSizeDlg::~CCavasSizeDlg()
{
    // The panels are given only the addresses of these two pictures; the dialog creates them and
    // frees them here.
    FreeImageBuffer(m_cellMark);
    FreeImageBuffer(m_swatch);
}

int32_t CCavasSizeDlg::OnInitDialog()
{
    if (m_document == nullptr || m_document->LayerCount() == 0) return 0;
    // UpdateAnchorIcons indexes arrows 0 to 3 without a test, so fewer than four frames are
    // refused here.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"canvasarrow.png")), m_arrows, 16) ||
        m_arrows.Count() < 4) {
        return 0;
    }
    if (!CreateImageBGRA8(m_cellMark, 16, 16)) return 0;
    Outline(m_cellMark, 16, Pixel8{0xC8, 0xC8, 0xC8, 0xFF});

    for (int32_t id : {kCavasWidthEdit, kCavasHeightEdit}) {
        if (!SetupDigitEdit(*this, id, 7)) return 0;
    }
    // A size set before opening is kept; only a missing one is taken from the document.
    if (m_width <= 0) m_width = m_document->m_width;
    if (m_height <= 0) m_height = m_document->m_height;
    AddDataExchange(kCavasWidthEdit, &m_width, kDdxRange, 32768, m_document->m_width);
    AddDataExchange(kCavasHeightEdit, &m_height, kDdxRange, 32768, m_document->m_height);

    CDialogControl* separator = GetControl(kCavasSeparator);
    CDialogControl* label = GetControl(kCavasFillLabel);
    if (separator == nullptr || label == nullptr) return 0;
    const int32_t spaceLeft = separator->m_left + 10, spaceRight = Width() - 10;
    // Centres the grid between the separator and the right edge, 10 pixels in from each. With the
    // separator at 200 and a width of 400, the space is 210 to 390 and the grid starts at 262.
    const int32_t gridLeft = spaceLeft + (spaceRight - spaceLeft - kGrid) / 2;
    const int32_t gridTop = separator->m_top + (separator->Height() - kGrid) / 2;
    if (!m_anchorPanel.Create(m_window, this, kCavasAnchorPanelId, gridLeft, gridTop, gridLeft + kGrid,
                              gridTop + kGrid, 2)) {
        return 0;
    }
    AddChild(&m_anchorPanel);
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const int32_t l = column * kCell, t = row * kCell;
            // Each item's id is its anchor id, so a click can be passed to SetAnchor without
            // translation.
            if (!m_anchorPanel.AddItem(AnchorAt(column, row), kPanelToggleButton, nullptr, nullptr, nullptr, l, t,
                                       l + kCell, t + kCell)) {
                return 0;
            }
        }
    }

    if (!CreateImageBGRA8(m_swatch, kSwatch, kSwatch)) return 0;
    // The fill starts as opaque black.
    m_fill = Pixel16{0, 0, 0, 65535};
    const int32_t s = separator->m_left, L = label->m_bottom;
    if (!m_colourPanel.Create(m_window, this, kCavasColourPanelId, s / 2 - 20, L + 10, s / 2 + 20, L + 50, 2)) {
        return 0;
    }
    AddChild(&m_colourPanel);
    if (!m_colourPanel.AddItem(kCavasColourButton, kPanelPushButton, nullptr, Text(u"colorpicker"), nullptr, 0, 0,
                               40, 40)) {
        return 0;
    }
    UpdateAnchorIcons();
    UpdateColourSwatch();
    UpdateData(0);
    return 1;
}

// Clears all nine cells first, then checks the chosen one and puts arrows on its direct
// neighbours, so no arrow remains from the previous anchor.
void CCavasSizeDlg::UpdateAnchorIcons()
{
    for (int32_t id = 0; id < 9; ++id) {
        m_anchorPanel.SetItemImage(id, &m_cellMark);
        m_anchorPanel.SetItemCheck(id, 0);
    }
    m_anchorPanel.SetItemCheck(m_anchor, 1);
    const int32_t column = kAnchorColumn[m_anchor], row = kAnchorRow[m_anchor];
    // Column step, row step and arrow frame for left, up, right and down.
    const struct {
        int32_t dc, dr, arrow;
    } neighbours[] = {{-1, 0, 0}, {0, -1, 1}, {1, 0, 2}, {0, 1, 3}};
    for (const auto& n : neighbours) {
        // At an edge some neighbours do not exist. For the top-left anchor, left and up give -1,
        // and only the cells to the right and below get arrows.
        const int32_t id = AnchorAt(column + n.dc, row + n.dr);
        if (id >= 0) m_anchorPanel.SetItemImage(id, &m_arrows[n.arrow]);
    }
    m_anchorPanel.MarkDirty();
}

void CCavasSizeDlg::UpdateColourSwatch()
{
    Outline(m_swatch, kSwatch, Pixel8{0xE6, 0xE6, 0xE6, 0xFF});
    Pixel8 inner = ConvertPixelToBGRA8(m_fill);
    // Only the swatch is made opaque; m_fill keeps its own alpha for the resize.
    inner.a = 255;
    for (int32_t y = 1; y < kSwatch - 1; ++y) std::fill_n(m_swatch.Row(y) + 1, kSwatch - 2, inner);
    m_colourPanel.SetItemImage(kCavasColourButton, &m_swatch);
    m_colourPanel.MarkDirty();
}

void CCavasSizeDlg::SetAnchor(int32_t anchor)
{
    // UpdateAnchorIcons uses m_anchor as a table index without checking it, so a bad id must stop
    // here.
    if (anchor < 0 || anchor > 8) return;
    m_anchor = anchor;
    UpdateAnchorIcons();
}

void CCavasSizeDlg::PickColour()
{
    const Pixel16 picked = m_pickColour(m_fill);
    // A cancelled picker answers alpha 0: the colour stays as it was.
    if (picked.a != 0) m_fill = picked;
    UpdateColourSwatch();
}

int32_t CCavasSizeDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked) {
        if (message.sender == &m_anchorPanel) SetAnchor(static_cast<int32_t>(message.p1));
        if (message.sender == &m_colourPanel && message.p1 == kCavasColourButton) PickColour();
    }
    return CDialogSprite::OnMessage(message);
}

int32_t CCavasSizeDlg::OnOK()
{
    if (m_document == nullptr || !UpdateData(1)) return 0;
    int32_t x = 0, y = 0;
    // The offset needs the old size, so it is worked out before the resize changes the document.
    CanvasAnchorOffset(m_anchor, m_width, m_height, m_document->m_width, m_document->m_height, x, y);
    // A history step that cannot be recorded takes the resize back.
    CBVDoc before;
    // The copy comes before any change. If it fails, the resize is skipped, since there would be
    // no way back.
    bool done = before.CopyFrom(*m_document) == 1;
    const int32_t wasModified = m_document->m_modified;
    // The 16-bit fill colour travels as two 32-bit words, blue and green in the first, red and
    // alpha in the second, the later one in the high half. Opaque black is 0 and 0xFFFF0000.
    done = done && ResizeDocumentCanvas(*m_document, m_width, m_height, x, y,
                                        m_fill.b | static_cast<uint32_t>(m_fill.g) << 16,
                                        m_fill.r | static_cast<uint32_t>(m_fill.a) << 16) == 1;
    if (done) {
        m_document->m_modified = 1;
        HistoryStore* history = CurrentEditHistory();
        done = history != nullptr &&
               HistoryAddStep(*history, kHistoryDocument, 0, Text(u"hisCavasSize"), 0, 0, nullptr, 0) == 1;
        if (!done) {
            // Swapping puts the old body back and leaves the resized one in before, which goes
            // away when the function returns. The modified flag is restored separately.
            SwapDocumentBody(*m_document, before);
            m_document->m_modified = wasModified;
        }
    }
    MarkDocumentChanged(m_document);
    if (!done) {
        m_messageBox(Text(u"unexpect"), 0, kMessageBoxOk);
        // Returning 0 without setting m_result reports that the resize did not happen.
        return 0;
    }
    UpdateData(1);
    m_result = 1;
    return 1;
}

int32_t RunCavasSizeDialog()
{
    CBVDoc* document = CurrentEditDoc();
    if (document == nullptr) return 0;
    return LaunchDialog<CCavasSizeDlg>(kCavasSizeLayout, {}, [document](CCavasSizeDlg& dialog) {
        // OnInitDialog refuses a null document, so the setup step supplies it along with the
        // starting size.
        dialog.m_document = document;
        dialog.m_width = document->m_width;
        dialog.m_height = document->m_height;
    });
}
