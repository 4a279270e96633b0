/*
 * Reads the option list of a property row and keeps its value text and cached value image.
 * SetChoiceList turns one string into PropOption entries, FindOption looks them up by number, and
 * DropValueImage makes the next draw render the value afresh.
 */
#include "ui/PropItem.h"

#include <limits>

#include "ui/ParseRational.h"

namespace {

constexpr size_t kOptionWhole = 62;  // longest option text kept whole
constexpr size_t kOptionCut = 61;

// A decimal integer as the C library's atoi reads it, saturated at the
// 32-bit limits.
int32_t ReadDecimal(std::u16string_view text)
{
    const int64_t value = ReadLeadingInteger(text);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

CPropItem::~CPropItem()
{
    FreeImageBuffer(m_valueImage);
}

void CPropItem::Clear()
{
    m_options.clear();
    CTreeNode::Clear();
}

int32_t CPropItem::SetChoiceList(std::u16string_view list)
{
    m_options.clear();
    list = list.substr(0, kPropChoiceListUnits);
    // "Off^0|On^1" gives two options with values 0 and 1. A bar at the very end leaves an empty
    // rest, which ends the loop without an extra option.
    while (!list.empty()) {
        const size_t bar = list.find(u'|');
        const std::u16string_view entry = list.substr(0, bar);
        const size_t caret = entry.find(u'^');
        if (caret == std::u16string_view::npos) break;
        PropOption option;
        const std::u16string_view text = entry.substr(0, caret);
        if (text.size() <= kOptionWhole) {
            option.text.assign(text);
        } else {
            option.text.assign(text.substr(0, kOptionCut));
            // 61 units plus the two dots make 63, the most that PropOption's text may hold.
            option.text += u"..";
        }
        option.value = ReadDecimal(entry.substr(caret + 1));
        m_options.push_back(std::move(option));
        if (bar == std::u16string_view::npos) break;
        list.remove_prefix(bar + 1);
    }
    return static_cast<int32_t>(m_options.size());
}

const PropOption* CPropItem::FindOption(int32_t value) const
{
    // With duplicate values the first entry wins. The pointer goes stale when the option list is
    // rebuilt or cleared.
    for (const PropOption& option : m_options) {
        if (option.value == value) return &option;
    }
    return nullptr;
}

void CPropItem::SetValueText(std::u16string_view text)
{
    m_valueText.assign(text.substr(0, kPropValueUnits - 1));
}

void CPropItem::DropValueImage()
{
    FreeImageBuffer(m_valueImage);
    // The cut mark belongs to the dropped image; left set, it would still call up a tip for the
    // old value.
    m_valueCut = 0;
}
