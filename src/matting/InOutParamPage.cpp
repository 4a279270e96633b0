/*
 * Builds the controls of the settings page and turns their messages into calls on the owner page.
 * OnCreate lays out the panel, registers the four tools with the owner and connects the polygon
 * tools to UpdateItems, which derives the state of the dot items and the run button from the
 * marker planes. OnMessage selects tools, flips the show flags or starts a run. m_owner has to be
 * set before OnCreate, which gives up without it.
 */
#include "matting/InOutParamPage.h"

#include "matting/InOutMaskPage.h"
#include "matting/MaskLevelCurve.h"
#include "ui/UIResources.h"

namespace {

// Falls back to the key itself when the lookup finds no string, so a caption is still shown.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

constexpr int32_t kIconPolygon = 0;
constexpr int32_t kIconInject = 1;
constexpr int32_t kIconCreate = 4;
constexpr int32_t kIconShow = 5;
constexpr int32_t kIconCount = 6;

}  // namespace

CInOutParamPage::CInOutParamPage()
{
    m_inputFlags = 3;
    // CInjectTool starts out on plane 0, so without this m_outInject would write into the inside
    // marks.
    m_outPolygon.m_planeIndex = 1;
    m_outInject.m_planeIndex = 1;
}

CInOutParamPage::~CInOutParamPage()
{
    FreeImageBuffer(m_thumbnail);
}

int32_t CInOutParamPage::OnCreate()
{
    if (m_owner == nullptr) return 0;
    m_icons.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"inouttool.png")), m_icons, 24) ||
        m_icons.Count() < kIconCount) {
        return 0;
    }
    if (!m_panel.Create(m_window, this, kInOutPanel, 5, 5, 235, 70, 2)) return 0;
    m_panel.m_background = 0;
    AddChild(&m_panel);
    if (!m_panel.AddItem(kInOutInsideText, kPanelLabel, Text(u"maskInside"), nullptr, nullptr, 0, 0, 100, 16) ||
        !m_panel.AddItem(kInOutOutsideText, kPanelLabel, Text(u"maskOutside"), nullptr, nullptr, 115, 0, 200, 16)) {
        return 0;
    }
    struct Item {
        int32_t id;
        int32_t left;
        const char16_t* tip;
        int32_t icon;
        CMaskTool* tool;
    };
    const Item items[] = {{kInOutInPolygon, 0, u"maskInPolygon", kIconPolygon, &m_inPolygon},
                          {kInOutInInject, 35, u"maskInInject", kIconInject, &m_inInject},
                          {kInOutShowIn, 70, u"maskinoutshowin", kIconShow, nullptr},
                          {kInOutOutPolygon, 115, u"maskOutPolygon", kIconPolygon, &m_outPolygon},
                          {kInOutOutInject, 150, u"maskOutInject", kIconInject, &m_outInject},
                          {kInOutShowOut, 185, u"maskinoutshowout", kIconShow, nullptr}};
    // Buttons are 35 wide, so the one at 150 ends at 185, where the next begins. The show switches
    // have no tool and stop after AddItem. For the others the owner receives the address of a
    // member of this page, valid only while the page lives.
    for (const Item& it : items) {
        const ImageBGRA8* icon = &m_icons[it.icon];
        if (!m_panel.AddItem(it.id, kPanelToggleButton, nullptr, Text(it.tip), icon, it.left, 20, it.left + 35, 55)) {
            return 0;
        }
        if (it.tool == nullptr) continue;
        it.tool->m_owner = &m_panel;
        it.tool->m_ownerKind = kMaskOwnerPanel;
        it.tool->CreateOptionPanel(it.id, icon, Text(it.tip));
        m_owner->m_paramTools.push_back(it.tool);
    }
    // Marks changed with a polygon decide whether the dot items and the run button can be used, so
    // both polygon tools report back here.
    m_inPolygon.onMarksChanged = [this] { UpdateItems(); };
    m_outPolygon.onMarksChanged = [this] { UpdateItems(); };

    if (!m_levelText.CreateText(Text(u"maskMasklevel"), this, m_window, kInOutText, 5, 70, 235, 90)) return 0;
    AddChild(&m_levelText);
    if (!m_curve.Create(m_window, this, kInOutCurve, 35, 90, 215, 270, 2)) return 0;
    ResetMaskLevelCurve(m_curve);
    AddChild(&m_curve);
    const SpriteRect button{10, 280, 220, 320};
    if (!m_create.Create(m_window, this, kInOutCreate, button.left, button.top, button.right, button.bottom, 2) ||
        !m_create.Init(Text(u"maskinoutcreat"), u"", 0, SpriteRect{0, 0, button.right - button.left, 40})) {
        return 0;
    }
    m_create.SetIconImage(m_icons[kIconCreate]);
    AddChild(&m_create);
    // Comes last because it sets the state of the panel items and of m_create, which must exist by
    // now.
    UpdateItems();
    return 1;
}

void CInOutParamPage::Release(int32_t flag)
{
    // Cleared before the thumbnail is freed, so the curve holds no histogram source from here on.
    m_curve.m_histogramSource = nullptr;
    FreeImageBuffer(m_thumbnail);
    CSTabPage::Release(flag);
}

// Judges by the pixel buffer alone: a plane that has pixels counts as 1 even if none of them is
// marked. No owner, an index out of range or an empty slot gives 0.
int32_t CInOutParamPage::PlaneHasMarks(int32_t index) const
{
    if (m_owner == nullptr) return 0;
    const MaskWorkData& work = m_owner->m_work;
    if (index < 0 || static_cast<size_t>(index) >= work.m_markers.size()) return 0;
    const Gray8* plane = work.m_markers[static_cast<size_t>(index)].get();
    return plane != nullptr && plane->HasPixels() ? 1 : 0;
}

void CInOutParamPage::SetCreateEnabled(bool enabled)
{
    m_create.m_enabled = enabled ? 1 : 0;
    m_create.m_opacity = enabled ? 255 : kInOutButtonDisabledOpacity;
    m_create.MarkDirty();
}

// With inside marks but no outside ones, the inside dots are enabled while the outside dots and
// the run button stay disabled, since a run needs both planes.
void CInOutParamPage::UpdateItems()
{
    const int32_t inside = PlaneHasMarks(0);
    const int32_t outside = PlaneHasMarks(1);
    m_panel.EnableItem(kInOutInInject, inside);
    m_panel.EnableItem(kInOutOutInject, outside);
    m_panel.SetItemCheck(kInOutShowIn, m_showInside);
    m_panel.SetItemCheck(kInOutShowOut, m_showOutside);
    m_panel.MarkDirty();
    // While a run lasts the button stays disabled; its end enables it.
    const bool running = m_owner != nullptr && m_owner->IsRunning();
    if (!running) SetCreateEnabled(inside != 0 && outside != 0);
}

int32_t CInOutParamPage::OnMessage(const SpriteMessage& message)
{
    if (m_owner != nullptr) {
        if (message.code == kSmButtonClicked && message.sender == &m_create) {
            if (m_create.m_enabled != 0) {
                // Disabled before the run starts, so that a further click fails the test above and
                // a state set during RunFromMarks is not overwritten afterwards.
                SetCreateEnabled(false);
                m_owner->RunFromMarks();
            }
        } else if (message.code == kSmPanelClicked && message.sender == &m_panel) {
            switch (message.p1) {
            case kInOutInPolygon:
                m_owner->SelectTool(&m_inPolygon);
                break;
            case kInOutInInject:
                m_owner->SelectTool(&m_inInject);
                break;
            case kInOutOutPolygon:
                m_owner->SelectTool(&m_outPolygon);
                break;
            case kInOutOutInject:
                m_owner->SelectTool(&m_outInject);
                break;
            case kInOutShowIn:
            case kInOutShowOut: {
                int32_t& flag = message.p1 == kInOutShowIn ? m_showInside : m_showOutside;
                // The page's flag decides: UpdateItems copies it back into the item's check mark,
                // so the two agree after the click.
                flag = flag != 0 ? 0 : 1;
                m_owner->SyncShowFlags();
                UpdateItems();
                break;
            }
            default:
                break;
            }
        }
        // A curve edit starts nothing: the curve takes effect with the next run.
    }
    return CSTabPage::OnMessage(message);
}
