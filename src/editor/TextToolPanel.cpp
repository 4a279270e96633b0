// The text tool's option panel, its two menus and the list of faces.
#include <algorithm>
#include <string>

#include "core/ColorConvert.h"
#include "core/ImageResample.h"
#include "core/StringEllipsis.h"
#include "editor/EditView.h"
#include "editor/TextTool.h"
#include "ui/ColorPicker.h"
#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kSpacingMenuId = 100;
constexpr int32_t kFontMenuId = 101;
// These index the strip that Init loads into m_panelImages. kFrameAlignLeft starts a run of three:
// UpdatePanel adds an alignment of 0 to 2 to it and so reaches frames 3, 4 and 5, which must stay
// together.
constexpr int32_t kFrameUnderline = 0;
constexpr int32_t kFrameItalic = 1;
constexpr int32_t kFrameBold = 2;
constexpr int32_t kFrameAlignLeft = 3;
constexpr int32_t kFrameSpacing = 6;
constexpr int32_t kFrameAntialiasOn = 7;
constexpr int32_t kFrameAntialiasOff = 8;
constexpr int32_t kFaceLabelWidth = 80;
constexpr int32_t kSampleWidth = 200;

// Falls back to the key itself, so a label without a translation still shows something.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

struct PanelRow {
    int32_t id;
    const char16_t* tip;
    uint8_t type;
    int32_t frame;  // -1: an image made by UpdatePanel
    int32_t left, right;
};

// Init builds the buttons from this table and UpdatePanel shows or hides them by it, so a new row
// joins both. A row with frame -1 starts without an image and needs one set in UpdatePanel.
constexpr PanelRow kPanelRows[] = {
    {kTextFontItem, u"textFont", kPanelPushButton, -1, 0, 90},
    {kTextSizeItem, u"textSize", kPanelPushButton, -1, 90, 130},
    {kTextColorItem, u"textColor", kPanelPushButton, -1, 130, 160},
    {kTextUnderlineItem, u"textUnderline", kPanelToggleButton, kFrameUnderline, 160, 190},
    {kTextItalicItem, u"textItalic", kPanelToggleButton, kFrameItalic, 190, 220},
    {kTextBoldItem, u"textBold", kPanelToggleButton, kFrameBold, 220, 250},
    {kTextAlignItem, u"textAlign", kPanelPushButton, kFrameAlignLeft, 250, 280},
    {kTextLinespaceItem, u"textLinespace", kPanelPushButton, kFrameSpacing, 280, 310},
    {kTextAntialiasItem, u"textAias", kPanelPushButton, kFrameAntialiasOn, 310, 340},
};

// A caption's position is its command offset from kTextSpacingCommandFirst. ShowLineSpacingMenu
// counts nine entries and finds the checked one from steps of ten starting at -10, so length,
// order and step must change together with it.
constexpr const char16_t* kSpacingCaptions[] = {u"-10%", u"0%",  u"10%", u"20%", u"30%",
                                                u"40%",  u"50%", u"60%", u"70%"};

}  // namespace

// Reads the number at the start of the text and ignores what follows, so " 24px" gives 24 and
// "+12" gives 12. Text without a leading number and negative numbers give 0, and the caller then
// decides by kTextSizeMin.
int32_t LeadingSize(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return 0;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Capping after each digit holds value at 1000000, so the next step reaches at most
        // 10000009 and a long run of digits cannot overflow.
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), 1000000);
    }
    if (negative) return 0;
    return static_cast<int32_t>(std::min<int64_t>(value, kTextSizeMax));
}

int32_t CTextTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    if (!CTool::Init(id, toolbarImage, tooltip)) return 0;
    if (!m_panel.Create(GetRenderWindow(), nullptr, 30000 + id, 0, 0, 400, 40, 5)) return 0;
    m_optionPanel = &m_panel;
    m_panelImages.Clear();
    // The strip is loaded before the items are added because they are given pointers into it.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"texttool.png")), m_panelImages, kTextToolFrameWidth) ||
        m_panelImages.Count() < 10) {
        return 0;
    }
    // Items are added just when the panel has none, so a repeated Init does not double the
    // buttons.
    if (m_panel.ItemCount() == 0) {
        for (const PanelRow& row : kPanelRows) {
            const ImageBGRA8* icon = row.frame >= 0 ? &m_panelImages[row.frame] : nullptr;
            if (!m_panel.AddItem(row.id, row.type, nullptr, Text(row.tip), icon, row.left, 4, row.right, 36)) return 0;
        }
    }
    CRenderWindow* window = GetRenderWindow();
    if (!m_spacingMenu.Create(window, nullptr, kSpacingMenuId, 0, 0, 100, 100, 201) ||
        !m_fontMenu.Create(window, nullptr, kFontMenuId, 0, 0, 100, 100, 201)) {
        return 0;
    }
    EnumerateFonts();
    UpdatePanel();
    return 1;
}

// Draws a sample of the face and appends an entry, or returns 0 with m_fonts untouched when
// drawing or shrinking fails. The sample is rendered large and reduced to a quarter in each
// direction.
int32_t CTextTool::AddFontEntry(const std::u16string& face, int32_t charset)
{
    TextStyleValues style;
    style.face = face;
    style.charset = charset;
    style.size = 16;
    style.antialias = 1;
    const platform::FontSpec font = CreateStyleFont(style);
    ScopedImage<ImageBGRA8> full;
    if (!RenderTextWithFont(*full, u"ABCdef", GetUIResources().kit, font, kSampleWidth) || !full->HasPixels()) {
        return 0;
    }
    auto entry = std::make_unique<FontEntry>();
    // The source area is a whole multiple of four: a render 203 wide gives w = 50 and reads 200
    // columns, dropping the last 3. The lower bound of 1 keeps the sample from being empty.
    const int32_t w = std::max(full->width / 4, 1), h = std::max(full->height / 4, 1);
    if (!ResampleImageBGRA8(*full, entry->sample, w, h, 4, 0, 0, w * 4, h * 4)) return 0;
    for (int32_t i = 0; i < entry->sample.pixelCount; ++i) {
        Pixel8& p = entry->sample.Pixels()[i];
        // The grey level moves into alpha and the colour turns black: level 200 becomes black at
        // alpha 200, and level 0 becomes fully transparent.
        p = Pixel8{0, 0, 0, p.r};
    }
    entry->face = face.substr(0, kTextFaceUnits - 1);
    entry->charset = charset;
    m_fonts.push_back(std::move(entry));
    return 1;
}

// Rebuilds the list from nothing, with names from listFaces when it is set and from the font kit
// otherwise. Font menu commands are positions in this sorted list, so they hold only until the
// next rebuild.
void CTextTool::EnumerateFonts()
{
    m_fonts.clear();
    const std::vector<std::u16string> faces =
        listFaces ? listFaces() : platform::CFontKit::Instance().ListTextFamilies();
    for (const std::u16string& face : faces) {
        if (face.empty() || face[0] == u'@') continue;
        // A face that cannot be rendered is left out; the others still come.
        AddFontEntry(face, 0);
    }
    std::sort(m_fonts.begin(), m_fonts.end(),
              [](const std::unique_ptr<FontEntry>& a, const std::unique_ptr<FontEntry>& b) { return a->face < b->face; });
}

// Brings the buttons in line with m_style, so a changed style must be stored before this is
// called. Without a live layer the items are hidden and no label is drawn.
void CTextTool::UpdatePanel()
{
    if (m_panelImages.Count() < 10) return;
    const bool shown = LiveLayer() != nullptr;
    for (const PanelRow& row : kPanelRows) m_panel.ShowItem(row.id, shown ? 1 : 0);
    if (!shown) {
        m_panel.MarkDirty();
        return;
    }
    DrawKit& kit = GetUIResources().kit;
    ScopedImage<ImageBGRA8> faceLabel, sizeLabel, swatch;
    int cut = 0;
    RenderText(kit, m_style.face, *faceLabel, nullptr, 0, kFaceLabelWidth, cut);
    // Sixteen units suffice: a 32-bit number has at most 11 characters, and px with the terminator
    // makes 14.
    char16_t sizeText[16];
    const std::string digits = std::to_string(m_style.size) + "px";
    std::copy(digits.begin(), digits.end(), sizeText);
    sizeText[digits.size()] = 0;
    RenderText(kit, sizeText, *sizeLabel, nullptr, 0, 0, cut);
    if (CreateImageBGRA8(*swatch, 24, 24)) {
        Pixel8 fill = ConvertPixelToBGRA8(Pixel16{m_style.blue, m_style.green, m_style.red, 65535});
        fill.a = 255;
        std::fill(swatch->Pixels(), swatch->Pixels() + swatch->pixelCount, fill);
        std::lock_guard guard(kit.lock);
        DrawRectLines(kit, false, *swatch, 0xE6E6E6, 10, 0, 0, 23, 23);
    }
    // Labels are grey masks: shown white on the panel.
    m_panel.SetItemImage(kTextFontItem, faceLabel.get());
    m_panel.SetItemImage(kTextSizeItem, sizeLabel.get());
    m_panel.SetItemImage(kTextColorItem, swatch.get());
    // An alignment above 2 is held at 2, so the frame cannot run on into the spacing picture at 6.
    m_panel.SetItemImage(kTextAlignItem, &m_panelImages[kFrameAlignLeft + std::min<int32_t>(m_style.alignment, 2)]);
    m_panel.SetItemImage(kTextAntialiasItem, &m_panelImages[m_style.antialias ? kFrameAntialiasOn : kFrameAntialiasOff]);
    {
        // The caption is written through the item pointer, so the lookup and the write share one
        // hold of the panel's lock.
        platform::CSingleLock guard(m_panel.m_lock);
        if (PanelItem* item = m_panel.GetItem(kTextFontItem)) {
            CopyStringEllipsis(item->caption, 17, m_style.face.c_str());
        }
    }
    m_panel.SetItemCheck(kTextUnderlineItem, m_style.underline);
    m_panel.SetItemCheck(kTextItalicItem, m_style.italic);
    m_panel.SetItemCheck(kTextBoldItem, m_style.bold);
    m_panel.MarkDirty();
}

// Works from the style already stored in m_style. The font is recreated before the layout runs, so
// the text is laid out with the new one. Colour, alignment and line spacing pass fontChanged as
// false and keep the font.
void CTextTool::StyleChanged(bool fontChanged, bool updatePanel)
{
    if (updatePanel) UpdatePanel();
    if (fontChanged) RecreateFont();
    LayoutText(fontChanged);
}

void CTextTool::ShowFontMenu()
{
    m_fontMenu.m_items.clear();
    for (size_t i = 0; i < m_fonts.size() && i < 1000; ++i) {
        const FontEntry& f = *m_fonts[i];
        if (!f.sample.HasPixels()) continue;
        // The id carries the position in m_fonts, not the row in the menu. If entry 4 is skipped
        // for lack of a sample, entry 5 still gets offset 5, and OnPanelMessage can index m_fonts
        // with it directly.
        m_fontMenu.AddItem(nullptr, kTextFontCommandFirst + static_cast<int32_t>(i), f.face.c_str(), &f.sample);
        std::u16string a = f.face, b = m_style.face;
        // Folds A to Z alone; other letters must match exactly for the check mark to be set.
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        std::transform(a.begin(), a.end(), a.begin(), lower);
        std::transform(b.begin(), b.end(), b.begin(), lower);
        if (a == b) m_fontMenu.m_items.back()->checked = 1;
    }
    PanelItem* item = m_panel.GetItem(kTextFontItem);
    if (m_view == nullptr || m_view->m_window == nullptr || item == nullptr) return;
    const SpritePoint corner = m_panel.ClientToWindow(SpritePoint{item->right, item->bottom});
    m_fontMenu.ShowMenu(m_view->m_window, false, true, m_view, corner.x, corner.y);
}

void CTextTool::ShowLineSpacingMenu()
{
    m_spacingMenu.m_items.clear();
    for (int32_t i = 0; i < 9; ++i) m_spacingMenu.AddItem(nullptr, kTextSpacingCommandFirst + i, kSpacingCaptions[i], nullptr);
    // The added 1 makes room for the -10% entry: a spacing of 20 gives offset 3, captioned 20%.
    // Division drops the remainder, so 25 marks 20% as well.
    const int32_t checked = kTextSpacingCommandFirst + 1 + m_style.lineSpacing / 10;
    m_spacingMenu.CheckItem(checked, 1);
    PanelItem* item = m_panel.GetItem(kTextLinespaceItem);
    if (m_view == nullptr || m_view->m_window == nullptr || item == nullptr) return;
    const SpritePoint corner = m_panel.ClientToWindow(SpritePoint{item->right, item->bottom});
    m_spacingMenu.ShowMenu(m_view->m_window, true, true, m_view, corner.x, corner.y);
}

// Takes a menu choice, with the command id in p1, or a panel click, with the item id in p1.
// Changes are made in the local copy s, so a cancelled dialog leaves the style as it was.
void CTextTool::OnPanelMessage(const SpriteMessage* message)
{
    if (message == nullptr || LiveLayer() == nullptr) return;
    // Draw reads the style: it changes through SetStyle, under the overlay's lock.
    TextStyleValues s = m_style;
    const auto apply = [this, &s](bool fontChanged, bool updatePanel) {
        SetStyle(s);
        StyleChanged(fontChanged, updatePanel);
    };
    if (message->code == kSmMenuCommand) {
        const auto id = static_cast<int32_t>(message->p1);
        if (id >= kTextSpacingCommandFirst && id <= kTextSpacingCommandLast) {
            // Turns the id into a percentage in steps of ten: 3000801 gives 0 and 3000804 gives
            // 30. The panel shows no spacing value and the glyphs stay the same, so neither is
            // refreshed.
            s.lineSpacing = std::clamp(id * 10 - 30008010, kLineSpacingMin, kLineSpacingMax);
            apply(false, false);
        } else if (id >= kTextFontCommandFirst && id <= kTextFontCommandLast) {
            const auto index = static_cast<size_t>(id - kTextFontCommandFirst);
            // The range test above says nothing about the length of the list, so the index is
            // checked separately.
            if (index >= m_fonts.size()) return;
            s.face = m_fonts[index]->face;
            s.charset = m_fonts[index]->charset;
            apply(true, true);
        }
        return;
    }
    if (message->code != kSmPanelClicked) return;
    switch (static_cast<int32_t>(message->p1)) {
    case kTextFontItem: ShowFontMenu(); break;
    case kTextSizeItem: {
        const std::string shown = std::to_string(s.size);
        std::u16string text(shown.begin(), shown.end());
        PanelItem* item = m_panel.GetItem(kTextSizeItem);
        const SpritePoint corner =
            item != nullptr ? m_panel.ClientToWindow(SpritePoint{item->right, item->bottom}) : SpritePoint{-1, -1};
        const int32_t ok = askSize ? askSize(text, corner.x, corner.y)
                                   : ShowStringInputDialog(Text(u"textSize"), Text(u"textSizeTip"), text, 6,
                                                           corner.x, corner.y);
        if (!ok) break;
        const int32_t value = LeadingSize(text);
        // A size under the minimum is ignored, not raised to it, whereas LeadingSize has already
        // cut a large one to kTextSizeMax.
        if (value < kTextSizeMin) break;
        s.size = value;
        apply(true, true);
        break;
    }
    case kTextColorItem: {
        const Pixel16 start{s.blue, s.green, s.red, 65535};
        const Pixel16 chosen = pickColour ? pickColour(start) : RunColorPicker(start);
        // The picker starts with full alpha, and a result with alpha 0 counts as no choice.
        if (chosen.a == 0) break;
        s.blue = chosen.b;
        s.green = chosen.g;
        s.red = chosen.r;
        apply(false, true);
        break;
    }
    case kTextUnderlineItem:
        s.underline = s.underline ? 0 : 1;
        apply(true, true);
        break;
    case kTextItalicItem:
        s.italic = s.italic ? 0 : 1;
        apply(true, true);
        break;
    case kTextBoldItem:
        s.bold = s.bold ? 0 : 1;
        apply(true, true);
        break;
    case kTextAntialiasItem:
        s.antialias = s.antialias ? 0 : 1;
        apply(true, true);
        break;
    case kTextAlignItem:
        // Steps 0, 1, 2 and back to 0, matching the three alignment frames.
        s.alignment = static_cast<uint8_t>((s.alignment + 1) % 3);
        apply(false, true);
        break;
    case kTextLinespaceItem:
        LayoutText(false);
        ShowLineSpacingMenu();
        break;
    default: break;
    }
}
