/*
 * Holds the blend mode and opacity that the user picks. OnInitDialog ties the opacity to the
 * slider and captions the mode button. A click on the button refills and opens the menu, whose
 * choice comes back through OnMessage and changes the stored mode and the caption.
 */
#include "app/FilterBlendDlg.h"

#include "core/BlendModes.h"
#include "platform/Utf.h"
#include "ui/SliderSprite.h"
#include "ui/UIResources.h"

namespace {

// Menu order only: an item's command carries the mode's value, not its position.
constexpr uint8_t kMenuModes[] = {kBlendNormal,  kBlendDarken,    kBlendLighten,   kBlendMultiply,  kBlendScreen,
                                  kBlendOverlay, kBlendHardLight, kBlendSoftLight, kBlendDifference};

}  // namespace

void BuildBlendModeMenu(CSMenu& menu)
{
    menu.Close(false);
    // The menu is refilled at each click, so old items must go or they would pile up.
    menu.m_items.clear();
    for (uint8_t mode : kMenuModes) {
        const std::u16string key = platform::ToUtf16(BlendModeKey(mode));
        menu.AddItem(key.c_str(), kBlendMenuBase + mode, GetLocalString(key.c_str()), nullptr);
    }
}

CFilterBlendDlg::~CFilterBlendDlg()
{
    m_menu.Close(false);
    m_menu.Release(0);
}

int32_t CFilterBlendDlg::OnInitDialog()
{
    if (auto* slider = dynamic_cast<CSliderSprite*>(GetControl(kBlendOpacitySliderId))) {
        slider->m_minimum = 0;
        slider->m_maximum = 100;
        slider->m_scale = 1;
    }
    // Repeats the slider's limits from above; change both together.
    AddDataExchange(kBlendOpacitySliderId, &m_blendOpacity, kDdxRange, 100, 0);
    m_modeButton = dynamic_cast<CSButton*>(GetControl(kBlendModeButtonId));
    if (m_modeButton != nullptr) m_modeButton->m_arrow = 1;
    UpdateData(0);
    UpdateModeCaption();
    return 1;
}

void CFilterBlendDlg::UpdateModeCaption()
{
    // Null before OnInitDialog, or when the layout has no such button.
    if (m_modeButton == nullptr) return;
    const std::u16string key = platform::ToUtf16(BlendModeKey(static_cast<uint8_t>(m_blendMode)));
    m_modeButton->SetText(GetLocalString(key.c_str()));
    m_modeButton->MarkDirty();
}

int32_t CFilterBlendDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kBlendModeButtonId && m_modeButton && m_window) {
        BuildBlendModeMenu(m_menu);
        const SpritePoint corner = m_modeButton->ClientToWindow({0, m_modeButton->Height()});
        m_menu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
    } else if (message.code == kSmMenuCommand && message.p1 >= kBlendMenuBase && message.p1 <= kBlendMenuBase + 99) {
        // Undoes the offset added in BuildBlendModeMenu: command 23003 gives mode 3.
        m_blendMode = static_cast<uint16_t>(message.p1 - kBlendMenuBase);
        UpdateModeCaption();
    }
    return CDialogSprite::OnMessage(message);
}
