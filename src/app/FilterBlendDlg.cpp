#include "app/FilterBlendDlg.h"

#include "app/Menus.h"
#include "core/BlendModes.h"
#include "platform/Utf.h"
#include "ui/SliderSprite.h"
#include "ui/UIResources.h"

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
    AddDataExchange(kBlendOpacitySliderId, &m_blendOpacity, kDdxRange, 100, 0);
    m_modeButton = dynamic_cast<CSButton*>(GetControl(kBlendModeButtonId));
    if (m_modeButton != nullptr) m_modeButton->m_arrow = 1;
    UpdateData(0);
    UpdateModeCaption();
    return 1;
}

void CFilterBlendDlg::UpdateModeCaption()
{
    if (m_modeButton == nullptr) return;
    const std::u16string key = platform::ToUtf16(BlendModeKey(static_cast<uint8_t>(m_blendMode)));
    m_modeButton->SetText(GetLocalString(key.c_str()));
    m_modeButton->MarkDirty();
}

int32_t CFilterBlendDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kBlendModeButtonId && m_modeButton && m_window) {
        BuildMenuById(nullptr, nullptr, m_menu, kMenuBlendMode, {});
        const SpritePoint corner = m_modeButton->ClientToWindow({0, m_modeButton->Height()});
        m_menu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
    } else if (message.code == kSmMenuCommand && message.p1 >= kBlendMenuBase && message.p1 <= kBlendMenuBase + 99) {
        m_blendMode = static_cast<uint16_t>(message.p1 - kBlendMenuBase);
        UpdateModeCaption();
    }
    return CDialogSprite::OnMessage(message);
}
