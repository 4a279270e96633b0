/*
 * Builds the page's tool panel and turns its clicks into actions on the matting page. OnCreate
 * adds the buttons and wires the five general tools to the page's work data and view; OnMessage
 * then maps item ids to display modes, tool selection, undo and redo, and calls UpdateButtons to
 * bring the checks, the colour icon and the undo state back in line with the view and the history.
 * m_page has to be set before OnCreate, which fails without it. m_savedMode carries the display
 * mode from the press of the first button to its click.
 */
#include "matting/MaskToolPage.h"

#include "app/Settings.h"
#include "core/ColorConvert.h"
#include "matting/MaskPage.h"
#include "ui/ColorPicker.h"
#include "ui/UIResources.h"

namespace {

struct ToolItem {
    int32_t id;
    uint8_t type;
    int32_t left, top;
    const char16_t* tooltip;
    int32_t frame;
};

// In the order they are added; cells of 35 x 35.
constexpr ToolItem kItems[] = {
    {3000, kPanelToggleButton, 0, 0, u"maskviewOrginal", 0},
    {3001, kPanelToggleButton, 35, 0, u"maskviewNormal", 1},
    {3002, kPanelToggleButton, 70, 0, u"maskviewBW", 2},
    {3003, kPanelToggleButton, 105, 0, u"maskviewMask", 3},
    {3004, kPanelToggleButton, 140, 0, u"maskviewColor", 4},
    {3020, kPanelToggleButton, 0, 35, u"maskPolygonTool", 5},
    {3021, kPanelToggleButton, 35, 35, u"maskPaintTool", 6},
    {3022, kPanelToggleButton, 70, 35, u"maskMattingTool", 7},
    {3101, kPanelPushButton, 0, 70, u"hisundo", 8},
    {3102, kPanelPushButton, 35, 70, u"hisredo", 9},
    {3023, kPanelToggleButton, 105, 35, u"maskDesatTool", 10},
    {3024, kPanelToggleButton, 140, 35, u"maskFeatherTool", 11},
};

// Looks up a caption or tooltip and falls back to the key itself, so a text without a local string
// still gives a non-null pointer.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

CMaskToolPage::CMaskToolPage()
{
    m_inputFlags = 3;
}

CMaskToolPage::~CMaskToolPage()
{
    FreeImageBuffer(m_colourIcon);
}

int32_t CMaskToolPage::OnCreate()
{
    // The frames are loaded once; a repeated call reuses them.
    if (m_icons.Count() == 0 &&
        !LoadImageFrames(std::u16string_view(GetSkinPath(u"masktool.png")), m_icons, kMaskToolFrameWidth)) {
        return 0;
    }
    // kItems uses frames 0 to 11, so a shorter strip would be indexed past its end below.
    if (m_icons.Count() < 12) return 0;
    if (!m_panel.Create(m_window, this, kMaskToolPanelId, 0, 10, 240, 100, 2)) return 0;
    for (const ToolItem& item : kItems) {
        if (!m_panel.AddItem(item.id, item.type, nullptr, Text(item.tooltip), &m_icons[item.frame], item.left, item.top,
                             item.left + 35, item.top + 35)) {
            return 0;
        }
    }
    AddChild(&m_panel);
    if (m_page == nullptr) return 0;
    struct General {
        int32_t id;
        int32_t frame;
        const char16_t* caption;
    };
    constexpr General kGeneral[] = {{kMaskItemPolygon, 5, u"maskModify"},
                                    {kMaskItemPaint, 6, u"maskPaintTool"},
                                    {kMaskItemMatting, 7, u"maskMattingTool"},
                                    {kMaskItemDesat, 10, u"maskDesatTool"},
                                    {kMaskItemFeather, 11, u"maskFeatherTool"}};
    for (const General& g : kGeneral) {
        // Not null here: ToolOfItem has a case for each of the five ids in kGeneral.
        CMaskTool* tool = ToolOfItem(g.id);
        tool->m_ownerKind = kMaskOwnerPanel;
        tool->m_owner = &m_panel;
        // The links are set before CreateOptionPanel, which is virtual, so that an override can
        // already use them.
        tool->m_work = &m_page->Work();
        tool->m_view = &m_page->View();
        if (!tool->CreateOptionPanel(g.id, &m_icons[g.frame], Text(g.caption))) return 0;
        // The page gets a plain pointer; the tool stays a member of this object.
        m_page->m_paramTools.push_back(tool);
    }
    UpdateButtons();
    return 1;
}

CMaskTool* CMaskToolPage::ToolOfItem(int32_t id)
{
    switch (id) {
    case kMaskItemPolygon: return &m_polygonTool;
    case kMaskItemPaint: return &m_paintTool;
    case kMaskItemMatting: return &m_matteTool;
    case kMaskItemDesat: return &m_desatTool;
    case kMaskItemFeather: return &m_featherTool;
    default: return nullptr;
    }
}

void CMaskToolPage::Release(int32_t flag)
{
    FreeImageBuffer(m_colourIcon);
    CSTabPage::Release(flag);
}

void CMaskToolPage::UpdateButtons()
{
    if (m_page == nullptr) return;
    CMaskView& view = m_page->View();
    // The mode buttons act as a radio group: ids 3000 to 3004 are unchecked, then 3000 + mode is
    // checked, so mode 3 checks item 3003.
    for (int32_t id = kMaskItemOriginal; id <= kMaskItemColour; ++id) m_panel.SetItemCheck(id, 0);
    m_panel.SetItemCheck(kMaskItemOriginal + view.Mode(), 1);

    if (m_icons.Count() > 4) {
        const Pixel8 c = ConvertPixelToBGRA8(view.m_background);
        ImageBGRA8 icon{};
        // Works on a copy because the recolouring looks for black pixels: painted into the strip's
        // own frame, they would no longer be found at the next colour change.
        if (CopyImageBGRA8(icon, &m_icons[4])) {
            for (int64_t i = 0; i < icon.pixelCount; ++i) {
                Pixel8& p = icon.Pixels()[i];
                if (p.b == 0 && p.g == 0 && p.r == 0 && p.a == 255) p = Pixel8{c.b, c.g, c.r, 255};
            }
            m_panel.SetItemImage(kMaskItemColour, &icon);
        }
        FreeImageBuffer(icon);
    }

    const MaskHistory& history = m_page->History();
    const int32_t count = static_cast<int32_t>(history.m_entries.size());
    const bool undo = history.m_current > 0;
    // With three entries, current 1 enables both, 0 only redo and 2 only undo; a negative current
    // disables both.
    const bool redo = history.m_current >= 0 && history.m_current < count - 1;
    bool changed = false;
    for (const auto& [id, on] : {std::pair{kMaskItemUndo, undo}, std::pair{kMaskItemRedo, redo}}) {
        const PanelItem* item = m_panel.GetItem(id);
        // A missing item, or one already in the wanted state, is left alone.
        if (item == nullptr || (item->enabled != 0) == on) continue;
        m_panel.EnableItem(id, on ? 1 : 0);
        changed = true;
    }
    if (changed) m_panel.MarkDirty();
    m_panel.MarkDirty();
}

void CMaskToolPage::ChooseBackground()
{
    if (m_page == nullptr) return;
    CMaskView& view = m_page->View();
    const Pixel16 chosen = RunColorPicker(view.m_background);
    // A cancelled chooser answers with alpha 0: the colour stays.
    if (chosen.a != 0) view.m_background = Pixel16{chosen.b, chosen.g, chosen.r, 0};
    // Runs after a cancel as well: the double click still switches to the colour mode.
    view.SetMode(kMaskViewColour);
    view.Compose();
    WriteRegDword(setting::kMaskBkColorR.section, setting::kMaskBkColorR.name, view.m_background.r);
    WriteRegDword(setting::kMaskBkColorG.section, setting::kMaskBkColorG.name, view.m_background.g);
    WriteRegDword(setting::kMaskBkColorB.section, setting::kMaskBkColorB.name, view.m_background.b);
    UpdateButtons();
}

int32_t CMaskToolPage::OnMessage(const SpriteMessage& message)
{
    if (m_page != nullptr && message.sender == &m_panel) {
        CMaskView& view = m_page->View();
        const auto id = static_cast<int32_t>(message.p1);
        if (message.code == kSmPanelClicked) {
            if (id == kMaskItemOriginal) {
                // The press branch below saved the mode and showed the source; the click puts the
                // saved mode back.
                view.SetMode(m_savedMode);
                view.Compose();
            } else if (id > kMaskItemOriginal && id <= kMaskItemOriginal + 9) {
                m_savedMode = view.Mode();
                view.SetMode(id - kMaskItemOriginal);
                view.Compose();
            } else if (CMaskTool* tool = ToolOfItem(id)) {
                // A tool must not write the result while a run writes it:
                // the selection waits for the run (behind a small box).
                if (m_page->WaitUntilIdle()) m_page->SelectTool(tool);
                else m_page->ReleaseToolButtons();
            } else if (id == kMaskItemUndo) {
                UndoMaskHistory(m_page->History());
                // The view's Draw picks up this flag and posts a recompose, so the picture follows
                // the restored history entry.
                m_page->Work().m_dirty = 1;
            } else if (id == kMaskItemRedo) {
                RedoMaskHistory(m_page->History());
                m_page->Work().m_dirty = 1;
            }
            UpdateButtons();
        } else if (message.code == kSmPanelPressed && id == kMaskItemOriginal) {
            m_savedMode = view.Mode();
            view.SetMode(kMaskViewOriginal);
            view.Compose();
            UpdateButtons();
        } else if (message.code == kSmPanelDblClk && id == kMaskItemColour) {
            ChooseBackground();
        }
    }
    // The base class also sees the messages handled above.
    return CSTabPage::OnMessage(message);
}
