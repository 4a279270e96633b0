/*
 * Asks what to do with a cut-out by showing five clickable cards. OnInitDialog loads the icons,
 * creates the panel where the template's placeholder lies, and lets BuildChoices paint each card
 * into an image that becomes a push button. A click returns as a panel message: its p1 becomes
 * m_action, UpdateData fetches the check box, and m_result is set as the answer. Cancel and OK
 * both end in AskDiscard.
 */
#include "matting/AfterMattingDlg.h"

#include <algorithm>
#include <string_view>

#include "core/BVDoc.h"
#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/PanelItemIcon.h"
#include "ui/SpriteMessage.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr uint32_t kCardTitle = 0xE6E6E6;  // (230, 230, 230)
constexpr uint32_t kCardTip = 0xC8C8C8;    // (200, 200, 200)
constexpr Pixel8 kCardFace{0x3A, 0x36, 0x33, 0xFF};

// The fallback to the key matters here, since building a string view from a null pointer is
// undefined.
std::u16string_view Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// The id doubles as panel item and action number, so a click needs no translation; frame indexes
// m_icons.
struct CardRow {
    int32_t id;
    const char16_t* caption;
    int32_t frame;
};

// The captions are lookup keys, so their spelling must match the string resources. Frames 0 to 4
// are why OnInitDialog insists on five icons.
constexpr CardRow kCards[] = {
    {kMatteChangeBackground, u"matChangeBack", 0}, {kMatteBlurBackground, u"matBlurBack", 1},
    {kMatteDeleteBackground, u"matDelete", 2},     {kMatteSeparate, u"matSeperate", 3},
    {kMatteDuplicate, u"matduplicate", 4},
};

int32_t DefaultAskDiscard() { return ShowMessageBox(Text(u"cancelmatwar"), 1, kMessageBoxYesNo); }

}  // namespace

CAfterMattingDlg::CAfterMattingDlg() = default;

CAfterMattingDlg::~CAfterMattingDlg() = default;

void CAfterMattingDlg::Release(int32_t flag)
{
    m_icons.Clear();
    CDialogSprite::Release(flag);
}

SpriteRect CAfterMattingDlg::CardRect(int32_t id) const
{
    // Integer division: a 500 x 301 panel gives b = 166 and d = 150, so the cards cover 498 x 300
    // and the remainder stays free at the right and bottom. The first card spans two columns, 0 to
    // 332.
    const int32_t b = m_panel.Width() / 3, d = m_panel.Height() / 2;
    switch (id) {
    case kMatteChangeBackground: return {0, 0, 2 * b, d};
    case kMatteBlurBackground: return {2 * b, 0, 3 * b, d};
    case kMatteDeleteBackground: return {0, d, b, 2 * d};
    case kMatteSeparate: return {b, d, 2 * b, 2 * d};
    case kMatteDuplicate: return {2 * b, d, 3 * b, 2 * d};
    default: return {0, 0, 0, 0};
    }
}

int32_t CAfterMattingDlg::OnInitDialog()
{
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"aftermat.png")), m_icons, kAfterMattingIconWidth) ||
        m_icons.Count() < 5) {
        return 0;
    }
    const CDialogControl* place = GetControl(kAfterMattingPanelPlace);
    if (place == nullptr) return 0;
    if (!m_panel.Create(m_window, this, kAfterMattingPanelId, place->m_left, place->m_top, place->m_right,
                        place->m_bottom, 3)) {
        return 0;
    }
    AddChild(&m_panel);
    if (!BuildChoices()) return 0;
    // Emptied first so that a repeated initialisation does not register the check box twice.
    // UpdateData(0) then shows the cleared value, and UpdateData(1) reads the box back on a click.
    m_exchange.clear();
    m_maskAsSelection = 0;
    AddDataExchange(kAfterMattingSelectionBox, &m_maskAsSelection, kDdxUnsigned);
    UpdateData(0);
    return CDialogSprite::OnInitDialog();
}

int32_t CAfterMattingDlg::BuildChoices()
{
    DrawKit& kit = GetUIResources().kit;
    for (const CardRow& card : kCards) {
        const SpriteRect rect = CardRect(card.id);
        // The face is two pixels smaller than its cell each way: a 160 x 150 cell gets a 158 x 148
        // face. A panel too small for that makes the whole dialog fail to open.
        const int32_t w = rect.right - rect.left - 2, h = rect.bottom - rect.top - 2;
        if (w <= 0 || h <= 0) return 0;
        ScopedImage<ImageBGRA8> face;
        if (!CreateImageBGRA8(*face, w, h)) return 0;
        for (int64_t i = 0; i < face->pixelCount; ++i) face->Pixels()[i] = kCardFace;
        const ImageBGRA8* icon = &m_icons[card.frame];
        if (card.id == kMatteChangeBackground) {
            // The wide card: icon on the left, title and a wrapped tip beside it.
            AlphaBlendImage(*face, *icon, 5, (h - icon->height) / 2, false, 256);
            // The 80-pixel icon starts at x = 5 and ends before 85, so title and tip both begin at
            // 90.
            DrawTextAligned(Text(card.caption), *face, 20, kCardTitle, 0, 0, 90, h / 2 - 36, w - 5, h / 2 - 10);
            ScopedImage<ImageBGRA8> tip;
            // Keeps the wrap width positive on a narrow card.
            const int32_t wrap = std::max(1, w + 2 - 100);
            if (RenderWrappedText(Text(u"matChangeBackTip"), *tip, kit, wrap, 0)) {
                DrawTextMask(*face, *tip, 90, h / 2 - 5, kCardTip, 90, 0, w, h);
            }
        } else {
            // Centres icon and caption as one block, the 22 being a gap of 2 plus 20 for the text.
            // With h = 148 and an icon 80 high, top is 23 and the caption ends at 125, leaving 23
            // below.
            const int32_t top = (h - icon->height - 22) / 2;
            AlphaBlendImage(*face, *icon, (w - icon->width) / 2, top, false, 256);
            DrawTextAligned(Text(card.caption), *face, 16, kCardTitle, 1, 0, 2, top + icon->height + 2, w - 2,
                            top + icon->height + 22);
        }
        // Read without the key fallback, so a missing text means no tip instead of a raw key. The
        // wide card has its tip painted on its face.
        const char16_t* tip = card.id == kMatteBlurBackground ? GetLocalString(u"matBlurBackTip") : nullptr;
        if (!m_panel.AddItem(card.id, kPanelPushButton, nullptr, tip, face.get(), rect.left, rect.top, rect.right,
                             rect.bottom)) {
            return 0;
        }
    }
    // A background layer cannot hold transparency.
    if (m_document != nullptr) {
        // Kind 0 is the background layer; having no active layer disables the two cards as well.
        const CBVLayer* layer = m_document->GetActiveLayer();
        const int32_t canCut = layer != nullptr && layer->m_kind != 0 ? 1 : 0;
        m_panel.EnableItem(kMatteDeleteBackground, canCut);
        m_panel.EnableItem(kMatteSeparate, canCut);
    }
    return 1;
}

int32_t CAfterMattingDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_panel) {
        m_action = static_cast<int32_t>(message.p1);
        // If the check box cannot be read, no answer is set, though the message still counts as
        // handled.
        if (UpdateData(1)) m_result = kAfterMattingChosen;
        return 1;
    }
    return CDialogSprite::OnMessage(message);
}

void CAfterMattingDlg::AskDiscard()
{
    const int32_t answer = m_askDiscard != nullptr ? m_askDiscard() : DefaultAskDiscard();
    // Any answer but Yes leaves m_result alone, so the cards remain available.
    if (answer == 6) m_result = 2;
}

void CAfterMattingDlg::OnCancel() { AskDiscard(); }

int32_t CAfterMattingDlg::OnOK()
{
    // Enter never confirms a choice: only a click on a card does.
    AskDiscard();
    return 0;
}
