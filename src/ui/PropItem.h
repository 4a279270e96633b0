// CPropItem: one row of the property list, a tree node with a typed value
// (number, rational, text or date, choice), its options, its edit flags and
// the cached image of its shown value. The album's information dialogs fill
// rows through CSPropertyList and read the value text back after an edit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/STree.h"

enum PropItemType : int32_t {
    kPropUnsigned = 1,
    kPropSigned = 3,
    kPropRational = 4,
    kPropText = 6,  // dates too
    kPropChoice = 7,
};

// Units of the fixed text fields the rows were laid out for (terminator
// included): the value text and an option's text.
constexpr size_t kPropValueUnits = 256;
constexpr size_t kPropOptionUnits = 64;
// How much of a choice list text is read.
constexpr size_t kPropChoiceListUnits = 1023;

struct PropOption {
    int32_t value = 0;
    std::u16string text;  // at most kPropOptionUnits - 1 units
};

class CPropItem : public CTreeNode {
public:
    CPropItem() = default;
    ~CPropItem() override;

    // Empties the option list, then the node's own clear.
    void Clear() override;

    // Options from "text^value|text^value|..." (the first 1023 units); an
    // option text over 62 units is cut to 61 plus "..". Reading stops at an
    // entry without "^". Earlier options are dropped. The number of options.
    int32_t SetChoiceList(std::u16string_view list);
    // The option whose value is value, or null.
    const PropOption* FindOption(int32_t value) const;
    // Stores the text cut to the field (255 units).
    void SetValueText(std::u16string_view text);
    // The shown value changed: its image is made again by the next frame.
    void DropValueImage();

    int32_t m_propertyId = 0;
    std::u16string m_valueText;
    int32_t m_type = 0;           // PropItemType
    // Numbers: minimum and maximum. Text: maximum length and the editor's
    // filter kind.
    int32_t m_rangeFirst = 0;
    int32_t m_rangeSecond = 0;
    int32_t m_choiceValue = 0;
    std::vector<PropOption> m_options;
    uint8_t m_editable = 0;
    uint8_t m_enabled = 1;        // 0 draws grey and ignores clicks
    uint8_t m_hasValue = 1;       // 0 shows "Unknown"
    // The list's render thread makes and reads the image under the list's
    // lock; the UI thread drops it under the same lock.
    ImageBGRA8 m_valueImage{};
    int32_t m_valueCut = 0;       // the shown value had to be shortened
    int32_t m_valueMaxWidth = 0;  // the room the image was made for; other room, another image
    int32_t m_valueX = 0;         // where the value was drawn (list coordinates)
    int32_t m_valueY = 0;
};
