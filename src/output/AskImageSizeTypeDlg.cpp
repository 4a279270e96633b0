/*
 * Lets the user pick one of four resize rules and stores the choice straight in the caller's
 * block. OnInitDialog builds the captions from the recorded size, OnMessage writes the rule of a
 * clicked radio, and RefreshStates sets the radios and OK from what the block now holds. The block
 * is the only place the choice is kept, so m_block must be set before the dialog opens and outlive
 * it.
 */
#include "output/AskImageSizeTypeDlg.h"

#include <algorithm>
#include <cstring>

#include "ui/LocalFormat.h"
#include "ui/SCheckBox.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kTipId = 1002;
constexpr int32_t kRadios[] = {1150, 1151, 1155, 1152};

// Reads byte by byte, lowest byte first, so the block needs no alignment.
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Rules 3 and 4 do not follow the order of the ids: 3 is 1155 and 4 is 1152. RuleOfRadio must stay
// the exact inverse.
int32_t CAskImageSizeTypeDlg::RadioOfRule(uint32_t rule)
{
    switch (rule) {
    case 1: return 1150;
    case 2: return 1151;
    case 3: return 1155;
    case 4: return 1152;
    default: return 0;
    }
}

uint32_t CAskImageSizeTypeDlg::RuleOfRadio(int32_t id)
{
    switch (id) {
    case 1150: return 1;
    case 1151: return 2;
    case 1155: return 3;
    case 1152: return 4;
    default: return 0;
    }
}

uint32_t CAskImageSizeTypeDlg::Rule() const
{
    return m_block != nullptr ? ReadU32(m_block + kImageSizeRuleOffset) : 0;
}

int32_t CAskImageSizeTypeDlg::OnInitDialog()
{
    if (m_block == nullptr) return 0;
    // 64 bits keep the pixel count from overflowing: 70000 x 70000 is 4900000000, more than 32
    // bits hold.
    const auto width = static_cast<int64_t>(ReadU32(m_block + kImageSizeWidthOffset));
    const auto height = static_cast<int64_t>(ReadU32(m_block + kImageSizeHeightOffset));
    StringTable& table = GetUIResources().stringTable;
    if (CDialogControl* tip = GetControl(kTipId)) {
        tip->SetText(FormatText(GetLocalFormat(table, u"ISTypeTip", u"dd", u"Recorded size: %d x %d"), {width, height}));
    }
    struct Caption {
        int32_t id;
        const char16_t* key;
        const char16_t* fallback;
        int64_t value;
    };
    const Caption captions[] = {
        {1150, u"ISResizetowidth", u"Width %d", width},
        {1151, u"ISResizetoheight", u"Height %d", height},
        {1155, u"ISResizetolong", u"Long side %d", std::max(width, height)},
        {1152, u"ISResizetopixel", u"Pixels %d", width * height},
    };
    for (const Caption& c : captions) {
        if (auto* radio = dynamic_cast<CSCheckBox*>(GetControl(c.id))) {
            const std::u16string text = FormatText(GetLocalFormat(table, c.key, u"d", c.fallback), {c.value});
            radio->SetText(text.c_str(), SpriteRect{0, 0, radio->Width(), radio->Height()});
        }
    }
    RefreshStates();
    return 1;
}

void CAskImageSizeTypeDlg::RefreshStates()
{
    const uint32_t rule = Rule();
    for (int32_t id : kRadios) {
        if (auto* radio = dynamic_cast<CSCheckBox*>(GetControl(id))) {
            // No radio maps to rule 0, so a block without a rule leaves all four unchecked.
            radio->m_checked = RuleOfRadio(id) == rule ? 1 : 0;
            radio->MarkDirty();
        }
    }
    if (CDialogControl* ok = GetControl(1)) {
        ok->m_enabled = rule != 0 ? 1 : 0;
        ok->MarkDirty();
    }
}

int32_t CAskImageSizeTypeDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmCheckToggled && m_block != nullptr) {
        // The rule goes into the block at the click, before OK is pressed. Toggles from other
        // controls map to 0 and change nothing.
        const uint32_t rule = RuleOfRadio(static_cast<int32_t>(message.p1));
        if (rule != 0) {
            WriteU32(m_block + kImageSizeRuleOffset, rule);
            RefreshStates();
        }
    }
    return CDialogSprite::OnMessage(message);
}
