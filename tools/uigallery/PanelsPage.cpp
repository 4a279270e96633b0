/*
 * Builds the panels page and answers its controls. Build places everything from top to bottom in
 * two columns, stops with 0 at the first control that fails, and hooks OnMessage to the page as
 * its last step. From then on messages from the page's children arrive there: panel events go to
 * the status line and flip toggles, range changes refresh the handle text, and the colour button
 * runs the picker. The kit owns most controls and the members point into it, but the stacked
 * pages, the tool pages and their two frames are members of the page object itself.
 */
#include "PanelsPage.h"

#include <algorithm>
#include <string>

#include "core/ColorConvert.h"
#include "platform/Utf.h"
#include "ui/ColorPicker.h"
#include "ui/DrawPrimitives.h"
#include "ui/PanelItemIcon.h"
#include "ui/PanelSprite.h"
#include "ui/RangeSelector.h"
#include "ui/SButton.h"
#include "ui/SStaticText.h"

namespace {

constexpr int32_t kChooseColourButton = 70;
constexpr int32_t kToolsPanel = 71;
constexpr int32_t kTilesPanel = 72;
constexpr int32_t kPlainPanel = 73;
constexpr int32_t kRangeSelector = 74;

std::u16string Number(int64_t v) { return platform::ToUtf16(std::to_string(v)); }

// Label returns nothing, so success is read from the growth of kit.controls. The cast holds
// because Label appends only a CSStaticText, and nothing else is added in between.
CSStaticText* LabelAt(GalleryKit& kit, CSprite* page, std::u16string_view text, int32_t l, int32_t t, int32_t r, int32_t b)
{
    const size_t before = kit.controls.size();
    kit.Label(page, text, l, t, r, b);
    return kit.controls.size() > before ? static_cast<CSStaticText*>(kit.controls.back().get()) : nullptr;
}

// One row of a table for AddRow. A null caption gives an item with its icon alone, and colour
// counts only when there is an icon.
struct ItemSpec {
    int32_t id;
    uint8_t type;
    const char16_t* caption;
    const char16_t* tooltip;
    int iconKind;  // -1: none
    Pixel8 colour;
};

// Adds items in a row of cells of the given size, 4 pixels apart.
int32_t AddRow(CPanelSprite& panel, const ItemSpec* items, int count, int32_t cellW, int32_t cellH, int32_t iconSize)
{
    for (int i = 0; i < count; ++i) {
        ScopedImage<ImageBGRA8> icon;
        if (items[i].iconKind >= 0 && !MakeIcon(*icon, iconSize, items[i].iconKind, items[i].colour)) return 0;
        // With cells 120 wide the items start at 4, 128, 252, 376 and 500, so five of them end at
        // 620, inside the 640 pixels of the tool strip. Nothing here checks that a row fits its
        // panel.
        const int32_t x = 4 + i * (cellW + 4);
        if (!panel.AddItem(items[i].id, items[i].type, items[i].caption, items[i].tooltip,
                           items[i].iconKind >= 0 ? &*icon : nullptr, x, 4, x + cellW, 4 + cellH)) {
            return 0;
        }
    }
    return 1;
}

// Nine boxes, each with a text placed by one of the alignment pairs.
class CAlignedTextBoxes : public CMessageSprite {
public:
    int32_t Draw(uint32_t) override
    {
        if (!m_dirty || !m_surface.HasPixels()) return 0;
        std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{20, 19, 18, 255});
        const int32_t w = Width() / 3, h = Height() / 3;
        const char16_t* names[] = {u"start", u"centre", u"end"};
        for (int32_t v = 0; v < 3; ++v) {
            for (int32_t hz = 0; hz < 3; ++hz) {
                // Each box keeps 2 pixels clear inside its cell, which leaves 4 between
                // neighbours. With w = 150 the middle box spans 152 to 298 and its text 156 to
                // 294. The loop counters go straight to DrawTextAligned as the alignment values,
                // in the order of names.
                const int32_t l = hz * w + 2, t = v * h + 2, r = l + w - 4, b = t + h - 4;
                DrawRectFrame(m_surface, 0x505050, 255, l, t, r, b);
                DrawTextAligned(std::u16string(names[hz]) + u", " + names[v], m_surface, 0, 0xEBEBEB, hz, v,
                                l + 4, t + 2, r - 4, b - 2);
            }
        }
        Invalidate(0, 0, 0, 0, 1);
        return 1;
    }
};

}  // namespace

int32_t CPanelsPage::Build(GalleryKit& kit, CGalleryPage* page, int32_t width, int32_t height)
{
    // A failed Build leaves the controls placed so far in the kit and on the page; the caller has
    // to give up the whole gallery.
    m_kit = &kit;
    const Pixel8 light{235, 235, 235, 255}, amber{60, 170, 240, 255}, sky{235, 160, 70, 255};

    LabelAt(kit, page, u"Tool strip: icon left of the caption, a checked toggle, a disabled item and a label", 20, 12, 660, 30);
    m_tools = kit.Place<CPanelSprite>(page, kToolsPanel, 20, 34, 660, 82);
    if (m_tools == nullptr) return 0;
    m_tools->m_layoutMode = 1;
    const ItemSpec tools[] = {
        {1, kPanelPushButton, u"Open", u"Open a photo", 4, light},
        {2, kPanelToggleButton, u"Crop", u"Crop tool (a toggle)", 1, light},
        {3, kPanelPushButton, u"Rotate", u"Turn the photo a quarter", 2, light},
        {4, kPanelPushButton, u"Disabled", u"Not available now", 5, light},
        {5, kPanelLabel, u"A label item", nullptr, -1, light},
    };
    if (!AddRow(*m_tools, tools, 5, 120, 40, 20)) return 0;
    // These calls take the item's id from the table, not its position, so they must follow AddRow.
    m_tools->SetItemCheck(2, 1);
    m_tools->EnableItem(4, 0);

    LabelAt(kit, page, u"Tiles: icon above the caption; a caption too long for the item is cut and wrapped", 20, 96, 660, 114);
    m_tiles = kit.Place<CPanelSprite>(page, kTilesPanel, 20, 118, 660, 218);
    if (m_tiles == nullptr) return 0;
    m_tiles->m_layoutMode = 2;
    const ItemSpec tiles[] = {
        {11, kPanelPushButton, u"Sunny", u"Warm light", 0, amber},
        {12, kPanelPushButton, u"Landscape", u"Hills and sky", 4, sky},
        {13, kPanelToggleButton, u"Gems", u"A checked toggle", 3, light},
        {14, kPanelPushButton, u"A caption of thirty-five characters", u"Cut to 29 characters and two dots", 1, light},
        {15, kPanelPushButton, u"No icon", u"Caption alone", -1, light},
        {16, kPanelPushButton, nullptr, u"Icon alone", 5, amber},
    };
    if (!AddRow(*m_tiles, tiles, 6, 100, 92, 32)) return 0;
    m_tiles->SetItemCheck(13, 1);

    LabelAt(kit, page, u"Without its own background", 690, 12, width - 20, 30);
    auto* plain = kit.Place<CPanelSprite>(page, kPlainPanel, 690, 34, width - 20, 82);
    if (plain == nullptr) return 0;
    plain->m_background = 0;
    const ItemSpec plainItems[] = {
        {21, kPanelPushButton, u"Undo", u"Undo the last step", 2, light},
        {22, kPanelPushButton, u"Redo", u"Redo the step", 2, amber},
        {23, kPanelToggleButton, u"Grid", u"Show the grid", 1, light},
    };
    if (!AddRow(*plain, plainItems, 3, 120, 40, 20)) return 0;
    // Icon-only tiles: the face is the panel tile with the icon in its centre.
    LabelAt(kit, page, u"Tile faces", 690, 96, width - 20, 114);
    auto* metro = kit.Place<CMetroPanel>(page, kPlainPanel + 1, 690, 118, width - 20, 178);
    if (metro == nullptr) return 0;
    for (int i = 0; i < 6; ++i) {
        const SpriteRect cell{4 + i * 56, 4, 4 + i * 56 + 52, 56};
        ScopedImage<ImageBGRA8> icon;
        // The order of these three conditions matters: SetLastPanelItemIcon works on the item
        // added last, so it has to come straight after its own AddItem. AddItem gets no icon here
        // because the icon is set in that next step. Cells are 52 wide and 56 apart, so the sixth
        // spans 284 to 336.
        if (!MakeIcon(*icon, 24, i, i % 2 ? amber : light) ||
            !metro->AddItem(31 + i, kPanelPushButton, nullptr, u"A tile face", nullptr, cell.left, cell.top,
                            cell.right, cell.bottom) ||
            !SetLastPanelItemIcon(cell, *metro, &*icon)) {
            return 0;
        }
    }

    LabelAt(kit, page, u"Text aligned in boxes: start, centre, end", 690, 192, width - 20, 210);
    auto* aligned = kit.Place<CAlignedTextBoxes>(page, 0, 690, 214, width - 20, 364);
    if (aligned == nullptr) return 0;

    LabelAt(kit, page, u"Hue range: drag a handle, the band between the outer handles, or the marker above", 20, 240, 660, 258);
    m_range = kit.Place<CRangeSelector>(page, kRangeSelector, 20, 262, 660, 306);
    m_rangeText = LabelAt(kit, page, u"", 20, 310, 660, 328);
    auto* shifted = kit.Place<CRangeSelector>(page, kRangeSelector + 1, 20, 356, 660, 400);
    if (m_range == nullptr || shifted == nullptr) return 0;
    LabelAt(kit, page, u"Disabled, spectrum shifted by a third", 20, 336, 660, 354);
    // 0x5555 is 21845, a third of 65535.
    shifted->SetValues({4000, 9000, 16000, 30000}, 0x5555);
    shifted->m_enabled = 0;
    // m_enabled is written directly, which asks for no redraw by itself.
    shifted->MarkDirty();
    // Fills the empty label with the starting values; no message has arrived yet to do it.
    ShowRange();

    LabelAt(kit, page, u"Colour picker", 20, 426, 660, 444);
    if (kit.Button(page, kChooseColourButton, u"Choose a colour\u2026", 20, 448, 170) == nullptr) return 0;
    // Place builds its control with the default constructor, so a fill with its own colour is made
    // by hand. This one reaches one pixel beyond the swatch on every side and is added before it,
    // which leaves a thin border. AddChild has to come before Keep, because the move empties the
    // unique pointer.
    auto frame = std::make_unique<CGalleryFill>(Pixel8{230, 230, 230, 255});
    if (!frame->Create(kit.window, page, 0, 199, 447, 241, 479, 1)) return 0;
    page->AddChild(frame.get());
    kit.Keep(std::move(frame));
    // The same colour as the swatch below, in 16 bits, so that the picker starts from what the
    // page shows. Change both together.
    m_colour = ConvertPixelFromSrgb(Pixel8{40, 90, 200, 255});
    auto swatch = std::make_unique<CGalleryFill>(Pixel8{40, 90, 200, 255});
    if (!swatch->Create(kit.window, page, 0, 200, 448, 240, 478, 1)) return 0;
    page->AddChild(swatch.get());
    m_swatch = kit.Keep(std::move(swatch));
    m_colourText = LabelAt(kit, page, u"No colour chosen yet", 252, 455, 660, 473);

    if (!BuildFrames(kit, page, 690, 392, width - 20, height - 40)) return 0;

    m_status = LabelAt(kit, page, u"Click an item: the panel's messages show here.", 20, height - 30, 660, height - 12);
    // The callback holds this, so the object must stay in place for as long as the page can
    // deliver messages.
    page->m_onMessage = [this](const SpriteMessage& m) { return OnMessage(m); };
    // ChooseColour uses m_colourText without a null test and relies on this check.
    return m_rangeText != nullptr && m_colourText != nullptr && m_status != nullptr;
}

// Non-zero means handled; on zero CGalleryPage passes the message on to CSTabPage.
int32_t CPanelsPage::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmPanelClicked:
    case kSmPanelPressed:
    case kSmPanelDblClk: {
        const char16_t* what = message.code == kSmPanelClicked ? u"click (96)"
                               : message.code == kSmPanelPressed ? u"press (97)" : u"double-click (103)";
        Report(u"Panel " + Number(message.sender ? message.sender->m_id : 0) + u": " + what + u" on item " +
               Number(message.p1));
        // A toggle item flips on its click; the panel only draws the state.
        if (message.code == kSmPanelClicked && message.sender != nullptr) {
            // The cast rests on the message code alone: only a panel may send this code to the
            // page. Presses and double-clicks are just reported, so a toggle changes once per
            // click. Crop, for example, starts checked and its first click clears it.
            auto* panel = static_cast<CPanelSprite*>(message.sender);
            if (PanelItem* item = panel->GetItem(static_cast<int32_t>(message.p1));
                item != nullptr && item->type == kPanelToggleButton) {
                panel->SetItemCheck(item->id, item->checked ? 0 : 1);
            }
        }
        return 1;
    }
    case kSmRangeChanged:
        // The sender is not looked at, because the text always describes m_range.
        ShowRange();
        return 1;
    case kSmButtonClicked:
        if (message.sender != nullptr && message.sender->m_id == kChooseColourButton) {
            ChooseColour();
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Reads the values from the selector and not from a message, so Build can call it as well.
void CPanelsPage::ShowRange()
{
    if (m_range == nullptr || m_rangeText == nullptr) return;
    m_rangeText->SetText(u"Handles " + Number(m_range->Value(0)) + u", " + Number(m_range->Value(1)) + u", " +
                         Number(m_range->Value(2)) + u", " + Number(m_range->Value(3)) + u"; shift " +
                         Number(m_range->m_shift));
}

void CPanelsPage::Report(const std::u16string& text)
{
    if (m_status != nullptr) m_status->SetText(text);
}

void CPanelsPage::ChooseColour()
{
    // The picker runs its own modal loop; the gallery carries on when it ends.
    const Pixel16 chosen = RunColorPicker(m_colour);
    // Zero alpha stands for a cancelled picker. m_colour is left alone, so the next opening starts
    // from the last colour chosen.
    if (chosen.a == 0) {
        m_colourText->SetText(u"Cancelled: the colour stays");
        return;
    }
    m_colour = chosen;
    // The swatch needs 8-bit BGRA and is made opaque here, while the text below gives the
    // unconverted 16-bit values. The two sets of numbers therefore differ.
    const Pixel8 shown = ConvertPixelToBGRA8(chosen);
    m_swatch->SetColour(Pixel8{shown.b, shown.g, shown.r, 255});
    m_colourText->SetText(u"Chosen: red " + Number(chosen.r) + u", green " + Number(chosen.g) + u", blue " +
                          Number(chosen.b) + u" (16-bit working space)");
}

int32_t CPanelsPage::BuildFrames(GalleryKit& kit, CGalleryPage* page, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom)
{
    // The halves stop 10 pixels short of the middle on each side. With left 690 and right 1170 the
    // column spans 690 to 920 and the tab frame 940 to 1170.
    const int32_t mid = (left + right) / 2;
    LabelAt(kit, page, u"Stacked pages: click a title", left, top, mid - 10, top + 18);
    if (!m_column.Create(kit.window, page, 80, left, top + 22, mid - 10, bottom, 1)) return 0;
    page->AddChild(&m_column);
    // Create takes the right and bottom edges, but SetRect takes width and height, hence the
    // subtractions.
    m_column.SetRect(left, top + 22, mid - 10 - left, bottom - top - 22);
    // Heights that do not all fit; the navigator's priority keeps it open.
    const int32_t heights[] = {110, 90, 70};
    const int32_t priorities[] = {10, 5, kFramesKeepOpenPriority};
    const char16_t* texts[] = {u"Background, Portrait, Text layer", u"Open, Crop, Levels, Sharpen",
                               u"Always open: its priority keeps it"};
    for (int i = 0; i < 3; ++i) {
        // Only a negative result is a failure; zero counts as success.
        if (m_column.AddFrame(&m_stacked[i], priorities[i], heights[i]) < 0) return 0;
        // A closed page keeps its first size until it opens: the label takes the column's.
        kit.Label(&m_stacked[i], texts[i], 8, 8, m_column.Width() - 16 - 8, 44);
    }
    // Opening the navigator closes the layers page (the lowest priority that
    // is open) to make room; the history page then fits beside it.
    m_column.Layout(2);
    m_column.Layout(1);

    LabelAt(kit, page, u"Tabs along the bottom", mid + 10, top, right, top + 18);
    // This Create takes the parent before the window, the other way round from the column's.
    if (!m_toolFrame.Create(page, kit.window, 81, mid + 10, top + 22, right, bottom, 1)) return 0;
    page->AddChild(&m_toolFrame);
    m_toolFrame.SetRect(mid + 10, top + 22, right - mid - 10, bottom - top - 22);
    const char16_t* tools[] = {u"Soft round brush, 40 px", u"Eraser to transparency", u"Clone from a source point"};
    for (int i = 0; i < 3; ++i) {
        if (m_toolFrame.AddPage(&m_toolPages[i]) < 0) return 0;
        // The label's right edge comes from the page's own width, so it is read only after AddPage
        // has put the page into the frame.
        kit.Label(&m_toolPages[i], tools[i], 8, 8, m_toolPages[i].Width() - 8, 44);
    }
    return 1;
}
