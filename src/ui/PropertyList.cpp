/*
 * Builds property rows, draws them as a name column and a value column, and lets one row at a time
 * be edited, either in an inline text editor or through a popup menu. The Add functions hang
 * CPropItem nodes under a tree node, and DrawRow renders a value into the image cached on its
 * item. A press leads to BeginEdit, which asks EditModeOf how the row is edited; CloseEdit ends
 * the edit and has CommitEdit check and store the typed text, while a menu pick arrives in
 * OnMessage. m_activeEditor, m_editedRow and m_editMode describe the open edit and are reset
 * together. Edits change value text and image under m_lock, because the render thread works with
 * the same fields.
 */
#include "ui/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/GeometryHelpers.h"
#include "core/PhotoFraction.h"
#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/ParseRational.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIndent = 12;
constexpr int32_t kScrollBarWidth = 17;
// Values start this far right of the name column (after their row's indent)
// and end a pixel before the scroll bar, or this far before the edit icon.
constexpr int32_t kValueIndent = 22;
constexpr int32_t kEditIconFromRight = 32;
constexpr int32_t kValueIconGap = 4;
constexpr int32_t kChoiceMenuLayer = 201;
constexpr int32_t kGroupBand = 45;
constexpr int32_t kSelectedBand = 20;
constexpr uint32_t kEditableColour = 0xEBEBEB;
constexpr uint32_t kReadOnlyColour = 0xC8C8C8;
constexpr uint32_t kDisabledColour = 0x808080;
// Both limits also serve EditModeOf, which compares a row's range with them to decide whether the
// row can be edited. A change here must keep the Add functions and that test in step.
constexpr int32_t kUnsignedMax = 0xFFFFFE;
constexpr int32_t kSignedMax = 2147483647;
constexpr int32_t kTextMaxLength = 255;
constexpr int32_t kTextFilter = kEditFilterAscii;
// One unit less than the field size, which counts a terminator: 255.
constexpr int32_t kValueMaxLength = static_cast<int32_t>(kPropValueUnits) - 1;
constexpr const char16_t* kNumberCharacters = u"0123456789-+";
constexpr const char16_t* kRationalCharacters = u"0123456789-+./";

std::u16string Widen(const char* text)
{
    std::u16string out;
    // The step through unsigned char keeps bytes above 127 positive. Where char is signed, byte
    // 0xE9 would otherwise widen to 0xFFE9 instead of 0x00E9.
    for (; *text; ++text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

template <class... Args>
std::u16string Printf(const char* format, Args... args)
{
    char buffer[512];
    // Output beyond 511 characters is cut by snprintf; a formatting error gives an empty string.
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    return n < 0 ? std::u16string() : Widen(buffer);
}

const char16_t* LocalText(const char16_t* key, const char16_t* fallback)
{
    const char16_t* text = GetLocalString(key);
    return text ? text : fallback;
}

// A typed integer as the C library's strtol reads it (leading blanks, a sign,
// digits), saturated at the 64-bit limits so that a long number still
// reaches the range check. False for text that reads as nothing.
bool ReadTypedInteger(std::u16string_view text, int64_t& number)
{
    number = ReadLeadingInteger(text);
    // Refused: a text that starts with something else than a digit or a sign
    // and reads as 0. An empty text is 0.
    if (text.empty()) return true;
    const char16_t first = text[0];
    const bool startsAsNumber = (first >= u'0' && first <= u'9') || first == u'+' || first == u'-';
    // "x" reads as 0 and does not start as a number, so it is refused; " 7" starts with a blank
    // but reads as 7 and passes. A lone "+" passes as 0.
    return startsAsNumber || number != 0;
}

// "%.1f" of value; empty when the text would not fit the value field.
std::u16string FormatTenths(double value)
{
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, "%.1f", value);
    // The buffer takes any finite double, whose longest form here is 312 characters, so the test
    // is about the value field. 1e300 prints as 303 characters and gives an empty string, which
    // CommitEdit reports as an invalid number.
    if (n < 0 || static_cast<size_t>(n) >= kPropValueUnits) return std::u16string();
    return Widen(buffer);
}

// What a property row shows as its value, so that the tip of a cut value
// repeats what the row drew and not a value the row marks as unknown.
std::u16string_view ShownValueText(const CPropItem& item)
{
    // A choice row goes by m_choiceValue alone and looks at neither m_valueText nor m_hasValue. A
    // number that matches no option falls through to the "Unknown" text. The returned view may
    // point into the item, so it must be used or copied before the item's text changes.
    if (item.m_type == kPropChoice) {
        if (const PropOption* option = item.FindOption(item.m_choiceValue)) return option->text;
    } else if (item.m_hasValue) {
        return item.m_valueText;
    }
    return LocalText(u"Unknown", u"Unknown");
}

std::u16string FormatFraction(int32_t numerator, int32_t denominator)
{
    ReducePhotoFraction(numerator, denominator);
    if (numerator == 0) return u"0";
    return Printf("%d/%d", numerator, denominator);
}

}  // namespace

// Values above 1 are shown with one decimal, others as a fraction: 28/10 gives "2.8", while 1/60
// stays a fraction. Exactly 1, zero and negative values take the fraction branch, where a zero
// numerator gives plain "0". CommitEdit follows the same split, so a typed value looks like a
// loaded one.
std::u16string FormatPropRational(int32_t numerator, int32_t denominator)
{
    const double value = RatioToDouble(numerator, denominator);
    if (value > 1) return FormatTenths(value);
    return FormatFraction(numerator, denominator);
}

CSPropertyList::CSPropertyList()
{
    // DrawRow paints its own band behind the selected row.
    m_showSelection = 0;
    m_clickWaveOnSelect = 0;
}

CSPropertyList::~CSPropertyList()
{
    FreeImageBuffer(m_editIcon);
}

int32_t CSPropertyList::OnCreate()
{
    if (!CSTree::OnCreate()) return 0;
    // Frees an image left from an earlier creation before the load fills the buffer again.
    FreeImageBuffer(m_editIcon);
    if (!LoadSkinImage(m_editIcon, GetBasicPath(u"propedit.png"))) return 0;
    if (!m_inlineEditor.Create(m_window, this, kPropInlineEditorId, 0, 0, 100, 20, 1)) return 0;
    AddChild(&m_inlineEditor);
    m_inlineEditor.Show(0);
    // The menu is created without a parent and is not added as a child, unlike the inline editor.
    // That is why Release has to release it explicitly.
    if (!m_choiceMenu.Create(m_window, nullptr, kPropChoiceMenuId, 0, 0, 0, 0, kChoiceMenuLayer)) return 0;
    return 1;
}

void CSPropertyList::Release(int32_t flag)
{
    m_choiceMenu.Release(flag);
    CSTree::Release(flag);
    // Cleared so that no later event takes an edit for open and reads through these pointers.
    m_activeEditor = nullptr;
    m_editedRow = nullptr;
    m_editMode = kPropEditNone;
}

void CSPropertyList::ShowError(std::u16string_view text)
{
    ShowMessageBox(text, 3, kMessageBoxOk);
}

// The parent must not be null; the Add functions test it before they call. The new node is handed
// over to the parent, and the returned pointer is for filling in the row. Rows start read-only,
// since m_editable defaults to 0, and stay so until someone sets it.
CPropItem* CSPropertyList::AddItem(CTreeNode* parent, int32_t id, std::u16string_view name, int32_t type)
{
    auto item = std::make_unique<CPropItem>();
    item->SetText(name);
    item->m_propertyId = id;
    item->m_type = type;
    CPropItem* raw = item.release();
    parent->AddChild(raw);
    return raw;
}

// A value equal to missingValue marks the property as absent: the row is left out, or with
// addWhenMissing it is added and shows "Unknown". The result is 1 when a row was added. The other
// Add functions work the same way with their own mark for absence.
int32_t CSPropertyList::AddUIntItem(CTreeNode* parent, int32_t id, std::u16string_view name, uint32_t value,
                                    uint32_t missingValue, int32_t addWhenMissing)
{
    if (!parent || (value == missingValue && !addWhenMissing)) return 0;
    CPropItem* item = AddItem(parent, id, name, kPropUnsigned);
    item->SetValueText(Printf("%u", value));
    item->m_rangeFirst = 0;
    item->m_rangeSecond = kUnsignedMax;
    item->m_hasValue = value != missingValue;
    return 1;
}

int32_t CSPropertyList::AddIntItem(CTreeNode* parent, int32_t id, std::u16string_view name, int32_t value,
                                   int32_t missingValue, int32_t addWhenMissing)
{
    if (!parent || (value == missingValue && !addWhenMissing)) return 0;
    CPropItem* item = AddItem(parent, id, name, kPropSigned);
    item->SetValueText(Printf("%d", value));
    // The range is symmetric, so -2147483648 lies outside it and cannot be typed in.
    item->m_rangeFirst = -kSignedMax;
    item->m_rangeSecond = kSignedMax;
    item->m_hasValue = value != missingValue;
    return 1;
}

int32_t CSPropertyList::AddTextItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                                    std::u16string_view text, int32_t addWhenEmpty)
{
    if (!parent || (text.empty() && !addWhenEmpty)) return 0;
    CPropItem* item = AddItem(parent, id, name, kPropText);
    item->SetValueText(text);
    // For a text row the two range fields hold the maximum length and the editor's filter, not a
    // minimum and a maximum. BeginEdit reads them that way.
    item->m_rangeFirst = kTextMaxLength;
    item->m_rangeSecond = kTextFilter;
    item->m_hasValue = text.empty() ? 0 : 1;
    return 1;
}

// A year of 0 marks a missing date. The row is of the text type, so CommitEdit would store
// whatever was typed without checking that it is a date; the row is therefore set read-only here.
int32_t CSPropertyList::AddDateItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                                    const SystemTime& date, int32_t addWhenMissing)
{
    if (!parent || (date.year == 0 && !addWhenMissing)) return 0;
    CPropItem* item = AddItem(parent, id, name, kPropText);
    item->m_rangeFirst = kTextMaxLength;
    item->m_rangeSecond = kTextFilter;
    item->m_editable = 0;
    if (date.year == 0) {
        item->SetValueText(LocalText(u"Unknown", u"Unknown"));
        item->m_hasValue = 0;
        return 1;
    }
    std::u16string text = Printf("%d-%02d-%02d", date.year, date.month, date.day);
    if (date.hour != 0) text += Printf(" %02d:%02d:%02d", date.hour, date.minute, date.second);
    item->SetValueText(text);
    return 1;
}

int32_t CSPropertyList::AddChoiceItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                                      std::u16string_view options, int32_t choiceValue, int32_t addWhenMissing)
{
    // -1 stands for no choice. A choice number without a matching option still gives a row, but
    // its value text stays empty and it shows "Unknown".
    if (!parent || (choiceValue == -1 && !addWhenMissing)) return 0;
    CPropItem* item = AddItem(parent, id, name, kPropChoice);
    item->SetChoiceList(options);
    item->m_choiceValue = choiceValue;
    item->m_hasValue = choiceValue != -1;
    if (const PropOption* option = item->FindOption(choiceValue)) item->SetValueText(option->text);
    return 1;
}

int32_t CSPropertyList::AddRationalItem(CTreeNode* parent, int32_t id, std::u16string_view name,
                                        int32_t numerator, int32_t denominator, int32_t addWhenMissing)
{
    if (!parent || (denominator == 0 && !addWhenMissing)) return 0;
    CPropItem* item = AddItem(parent, id, name, kPropRational);
    item->SetValueText(FormatPropRational(numerator, denominator));
    // A zero denominator marks the value as missing, so the row shows "Unknown" whatever text was
    // formatted above.
    item->m_hasValue = denominator != 0;
    return 1;
}

// Decides from type, flags and range how a row opens. Number rows are edited only with the full
// ranges set by the Add functions (a signed row may also start at 0); a row narrowed to 1 to 5,
// say, counts as not editable even with m_editable set. CommitEdit still checks the number against
// the range.
int32_t CSPropertyList::EditModeOf(const CPropItem& item) const
{
    if (!item.m_editable || !item.m_enabled) return kPropEditNotEditable;
    switch (item.m_type) {
    case kPropUnsigned:
        return item.m_rangeFirst == 0 && item.m_rangeSecond == kUnsignedMax ? kPropEditInline
                                                                            : kPropEditNotEditable;
    case kPropSigned:
        return (item.m_rangeFirst == -kSignedMax || item.m_rangeFirst == 0) && item.m_rangeSecond == kSignedMax
                   ? kPropEditInline
                   : kPropEditNotEditable;
    case kPropRational:
    case kPropText:
        return kPropEditInline;
    case kPropChoice:
        return kPropEditChoice;
    default:
        return kPropEditNotEditable;
    }
}

void CSPropertyList::CloseEdit()
{
    // Hidden first, so that a refused value's message box stands alone; the
    // commit still reads the editor, which stays the active one until then.
    if (m_activeEditor) {
        m_activeEditor->Show(0);
        // Keys would otherwise go to a hidden editor and be lost.
        if (m_window && m_window->GetFocusSprite() == m_activeEditor) m_window->SetFocusSprite(this, 0);
    }
    // The result is not looked at: after a refused value the edit closes all the same and the row
    // keeps its old value.
    CommitEdit();
    // Uncovered only after the commit, so DrawRow does not bring the old value back while the
    // commit is still running.
    m_coveredValue = nullptr;
    MarkDirty();
    m_activeEditor = nullptr;
    m_editedRow = nullptr;
    m_editMode = kPropEditNone;
}

// Opens the edit of a row after closing one that is still open. A row of -1, or one that is no
// CPropItem, just closes, which is how the mouse handlers end an edit. Asking again for the row
// already open in the inline editor changes nothing, so typed text is kept.
void CSPropertyList::BeginEdit(int32_t row)
{
    CPropItem* item = nullptr;
    if (row >= 0 && row < RowCount()) item = dynamic_cast<CPropItem*>(m_rows[static_cast<size_t>(row)].node);
    if (item && item == m_editedRow && m_activeEditor) return;
    if (m_editedRow || m_activeEditor) CloseEdit();
    if (!item) return;

    const int32_t depth = m_rows[static_cast<size_t>(row)].depth;
    const int32_t left = m_nameWidth + depth * kIndent + 1;
    const int32_t right = Width() - kScrollBarWidth;
    // The editor reaches two pixels beyond the row above and below. Row 3 at 20 px height with a
    // scroll offset of 10 lies at 50 to 70; the editor starts at 60 - 10 - 2 = 48 and is 24 high,
    // so it ends at 72.
    const int32_t top = row * m_rowHeight - m_scrollOffset - 2;
    m_editMode = EditModeOf(*item);
    if (m_editMode == kPropEditInline) {
        CEditSprite& editor = m_inlineEditor;
        // Never more than the value field holds, so nothing typed is lost at the commit.
        editor.m_maxLength = kValueMaxLength;
        editor.m_allowed.clear();
        switch (item->m_type) {
        case kPropRational:
            editor.m_filter = kEditFilterAllowed;
            editor.m_allowed = kRationalCharacters;
            break;
        case kPropText:
            if (item->m_rangeFirst > 0) editor.m_maxLength = std::min(item->m_rangeFirst, kValueMaxLength);
            // The allowed set was emptied above and a text row does not fill it, so a filter that
            // goes by that set is replaced by the one for all characters.
            editor.m_filter = item->m_rangeSecond == kEditFilterAllowed ? kEditFilterAll : item->m_rangeSecond;
            break;
        default:
            editor.m_filter = kEditFilterAllowed;
            editor.m_allowed = kNumberCharacters;
            break;
        }
        editor.SetRect(left, top, std::max(1, right - left), m_rowHeight + 4);
        // A row without a value starts empty: its text is not what the user sees.
        editor.SetTextValue(item->m_hasValue ? std::u16string_view(item->m_valueText) : std::u16string_view());
        // The editor is shared by all rows; without this an undo could bring back text typed for
        // another row.
        editor.m_undo.clear();
        editor.m_redo.clear();
        editor.Show(1);
        editor.MarkDirty();
        m_activeEditor = &editor;
        // While set, DrawRow leaves out this row's value and edit icon, which would otherwise show
        // around the editor.
        m_coveredValue = item;
        MarkDirty();
        if (m_window) m_window->SetFocusSprite(&editor, 0);
    } else if (m_editMode == kPropEditChoice) {
        // Closing a menu that is not shown would take the focus from whatever holds it.
        if (m_window && m_window->TopPopup() == &m_choiceMenu) m_choiceMenu.Close(false);
        m_choiceMenu.m_items.clear();
        for (const PropOption& option : item->m_options) {
            // Summed in 64 bits, since an option value can be as large as 2147483647 and adding
            // the base could overflow. Options whose command does not fit 32 bits are left out,
            // and so are repeated values; FindOption would return the first of those anyway.
            const int64_t command = int64_t{option.value} + kPropChoiceCommandBase;
            if (command == 0) {
                m_choiceMenu.AddItem(u"", 0, nullptr, nullptr);
            } else if (command <= std::numeric_limits<int32_t>::max() &&
                       m_choiceMenu.FindItem(nullptr, static_cast<int32_t>(command)) < 0) {
                m_choiceMenu.AddItem(u"", static_cast<int32_t>(command), option.text.c_str(), nullptr);
            }
        }
        if (m_window) {
            // The menu is placed in window coordinates, while the editor above, a child of the
            // list, takes list coordinates. Passing this list as the receiver brings the pick back
            // to OnMessage.
            const SpritePoint at = ClientToWindow({left, top});
            m_choiceMenu.ShowMenu(m_window, true, true, this, at.x, at.y);
        }
    }
    // Set for rows that turned out not editable too, so the next BeginEdit or press goes through
    // CloseEdit and resets the mode.
    m_editedRow = item;
}

// Text, image and value mark change under one lock, so a frame cannot pair the new text with the
// old image. The lock is given up before MarkDirty.
void CSPropertyList::StoreValue(CPropItem& item, std::u16string_view text)
{
    {
        platform::CSingleLock lock(m_lock);
        item.SetValueText(text);
        item.DropValueImage();
        item.m_hasValue = 1;
    }
    MarkDirty();
}

// Checks the typed text against the row's type and stores it in the form the row shows. Returns 0
// after an error message, with the item unchanged, otherwise 1.
int32_t CSPropertyList::CommitEdit()
{
    // Posted before any check, so the message tells that an edit of this row was committed, not
    // that a new value was stored. It also goes out for menu picks, refused input and rows left
    // empty.
    Post(kSmPropertyCommitted, 0, reinterpret_cast<intptr_t>(m_editedRow), false);
    if (m_editMode != kPropEditInline || !m_activeEditor || !m_editedRow) return 1;
    CPropItem& item = *m_editedRow;
    const std::u16string text = m_activeEditor->TextValue().substr(0, kPropValueUnits);
    // Opening and leaving a row that has no value stores nothing.
    if (!item.m_hasValue && text.empty()) return 1;
    const char16_t* invalid = LocalText(u"propUpdateErr", u"This is not a valid number.");
    switch (item.m_type) {
    case kPropUnsigned:
    case kPropSigned: {
        int64_t number = 0;
        if (!ReadTypedInteger(text, number)) {
            ShowError(invalid);
            return 0;
        }
        // The limits are 32-bit numbers, so a value that passes fits the cast below. In an
        // unsigned row -5 and 16777215 are both refused, as the range is 0 to 16777214.
        if (number < item.m_rangeFirst || number > item.m_rangeSecond) {
            const char16_t* format = GetLocalFormat(GetUIResources().stringTable, u"propRangeErr", u"ddd",
                                                    u"The number must lie between %d and %d (you entered %d).");
            ShowError(FormatText(format, {item.m_rangeFirst, item.m_rangeSecond, number}, kPropValueUnits));
            return 0;
        }
        StoreValue(item, Printf("%d", static_cast<int32_t>(number)));
        return 1;
    }
    case kPropRational: {
        double value = 0;
        std::u16string shown;
        // "5/2" reads as 2.5 and is stored as "2.5"; "1/4" is not above 1 and is turned back into
        // a fraction. Text that does not parse, an infinite result, a failed conversion and a
        // number too long for the field all leave shown empty and end in the same error message.
        if (ParseRational(text, value) && std::isfinite(value)) {
            if (value > 1) {
                shown = FormatTenths(value);
            } else {
                int32_t numerator = 0, denominator = 0;
                if (DoubleToRational(value, numerator, denominator)) shown = FormatFraction(numerator, denominator);
            }
        }
        if (shown.empty()) {
            ShowError(invalid);
            return 0;
        }
        StoreValue(item, shown);
        return 1;
    }
    case kPropText:
        StoreValue(item, text);
        return 1;
    default:
        return 1;
    }
}

// Takes the pick from the choice menu; messages from other senders or with other codes go to the
// tree. A pick that comes when no choice edit is open is dropped.
int32_t CSPropertyList::OnMessage(const SpriteMessage& message)
{
    if (message.code != kSmMenuCommand || message.sender != &m_choiceMenu) return CSTree::OnMessage(message);
    if (m_editMode != kPropEditChoice || !m_editedRow) return 1;
    CPropItem& item = *m_editedRow;
    // Undoes the base that BeginEdit added. The 64-bit difference is tested before the cast, so an
    // out-of-range command cannot wrap round to the value of another option.
    const int64_t value = static_cast<int64_t>(message.p1) - kPropChoiceCommandBase;
    const PropOption* option = nullptr;
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        option = item.FindOption(static_cast<int32_t>(value));
    }
    if (!option) return 1;
    {
        platform::CSingleLock lock(m_lock);
        // The number and its text change under the same lock, because ShownValueText looks the
        // text up by the number.
        item.m_choiceValue = option->value;
        item.DropValueImage();
        item.m_hasValue = 1;
        item.SetValueText(option->text);
    }
    MarkDirty();
    // In choice mode this just posts the committed message, as there is no editor text to read.
    CommitEdit();
    return 1;
}

// Draws one row and renders its value image when that is missing or was made for another width. It
// takes no lock itself, so m_lock must be held around it, as the image may be dropped by an edit
// on the UI thread. Rows with children, and nodes that are no CPropItem, are left to the tree's
// drawing.
int32_t CSPropertyList::DrawRow(int32_t index)
{
    TreeRow& row = m_rows[static_cast<size_t>(index)];
    const int32_t top = index * m_rowHeight - m_scrollOffset;
    if (top >= Height()) return 1;
    if (top + m_rowHeight <= 0) return 0;
    auto* item = dynamic_cast<CPropItem*>(row.node);
    if (!item || !row.node->children.empty()) {
        if (!row.node->children.empty()) DrawRowHighlight(index * m_rowHeight, m_rowHeight, kGroupBand);
        return CSTree::DrawRow(index);
    }
    const ImageBGRA8& name = row.node->textImage;
    if (!name.HasPixels()) return 1;
    // The room counts the row's indent and stops before the edit icon, so a
    // long value is cut (and tipped) rather than run under the icon or past
    // the edge; a new size or name column gives other room and a new image.
    const int32_t valueX = m_nameWidth + row.depth * kIndent + kValueIndent;
    const int32_t valueEnd =
        item->m_editable ? Width() - kEditIconFromRight - kValueIconGap : Width() - kScrollBarWidth - 1;
    const int32_t maxWidth = std::max(1, valueEnd - valueX);
    if (!item->m_valueImage.HasPixels() || item->m_valueMaxWidth != maxWidth) {
        // Also resets the cut mark, which the render below sets again if the text does not fit the
        // new room.
        item->DropValueImage();
        item->m_valueMaxWidth = maxWidth;
        const std::u16string_view text = ShownValueText(*item);
        // An empty value (a text emptied by an edit) has nothing to show.
        if (!text.empty()) {
            int cut = 0;
            if (!RenderText(GetUIResources().kit, text, item->m_valueImage, nullptr, 0, maxWidth, cut)) return 1;
            item->m_valueCut = cut;
        }
    }

    // The highlight gets the row's position in the whole list, without the scroll offset, while
    // the drawing below uses top.
    if (index == m_selected) DrawRowHighlight(index * m_rowHeight, m_rowHeight, kSelectedBand);
    ImageBGRA8& s = m_surface;
    // Disabled outranks editable, so a disabled row is grey even if its edit flag is set.
    const uint32_t colour = !item->m_enabled ? kDisabledColour : item->m_editable ? kEditableColour : kReadOnlyColour;
    int32_t x = row.depth * kIndent + 16;
    if (row.node->icon && row.node->icon->HasPixels()) {
        const ImageBGRA8& icon = *row.node->icon;
        AlphaBlendImage(s, icon, x, top + (m_rowHeight - icon.height) / 2, true, 256, 0, 0, m_nameWidth, s.height);
        x += icon.width + 4;
    }
    // The name is clipped at the name column, so a long one does not run into the value.
    DrawTextMask(s, name, x, top + (m_rowHeight - name.height) / 2, colour, 0, 0, m_nameWidth, s.height);
    // The tree's own name tip has nothing to add: the value tip is ours.
    row.textFits = 1;

    const int32_t divider = m_nameWidth + 1;
    // Clipped to the surface for rows that are partly scrolled out of view.
    const int32_t lineTop = std::max(0, top), lineBottom = std::min(s.height - 1, top + m_rowHeight - 1);
    if (lineBottom > lineTop) DrawGradientLine(s, 0x202020, 0x181818, false, divider, lineTop, divider, lineBottom, 2.0);

    const ImageBGRA8& value = item->m_valueImage;
    // Kept for OnMouseMove, which places the tip of a cut value by this position.
    item->m_valueX = valueX;
    item->m_valueY = top + (m_rowHeight - value.height) / 2;
    const bool covered = item == m_coveredValue.load();
    if (!covered) DrawTextMask(s, value, item->m_valueX, item->m_valueY, colour);
    if (item->m_editable && !covered && m_editIcon.HasPixels()) {
        AlphaBlendImage(s, m_editIcon, Width() - kEditIconFromRight, top + (m_rowHeight - m_editIcon.height) / 2, true, 256);
    }

    const int32_t bottom = top + m_rowHeight - 1;
    // The separator is written straight into the pixels, so this test is what keeps a row cut off
    // by the lower edge from writing past the surface.
    if (bottom >= 0 && bottom < s.height) {
        Pixel8* line = s.Row(bottom);
        std::fill(line, line + s.width, Pixel8{32, 32, 32, 255});
    }
    return 0;
}

// A press in the value column of an enabled, editable row starts its edit, provided the row is
// also the hot one. If an edit is already open, the press just closes it and another press is
// needed to open the next row. Presses elsewhere close an open edit too, and the tree then handles
// the press as usual.
void CSPropertyList::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    const int32_t row = RowFromPoint(x, y);
    CPropItem* item = nullptr;
    if (!OverScrollBar(x, y) && x > m_nameWidth && row >= 0 && row == m_hotRow) {
        item = dynamic_cast<CPropItem*>(m_rows[static_cast<size_t>(row)].node);
    }
    if (item && item->m_enabled && item->m_editable) {
        if (m_editedRow || m_activeEditor) {
            BeginEdit(-1);
        } else {
            SelectRow(row, 1, 1);
            BeginEdit(row);
        }
    } else if (m_editedRow || m_activeEditor) {
        BeginEdit(-1);
    }
    CSTree::OnLButtonDown(x, y, flags);
}

void CSPropertyList::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    // The inline editor stands over its row; rows that scroll away from under
    // it close the edit first, as a press on the scroll bar does.
    const int32_t most = std::max(0, RowCount() * m_rowHeight - Height());
    // The edit stays open when the wheel cannot move the list. With 600 px of rows in a height of
    // 400 the offset ends at 200; at 200 a delta of -120 asks for 320, is clamped back to 200, and
    // nothing closes.
    if (m_activeEditor && std::clamp(m_scrollOffset - delta, 0, most) != m_scrollOffset) BeginEdit(-1);
    CSTree::OnMouseWheel(x, y, delta);
}

void CSPropertyList::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    CSTree::OnMouseMove(x, y, flags);
    if (!m_window) return;
    const int32_t row = x >= 0 && x < Width() ? RowFromPoint(x, y) : -1;
    const CPropItem* item = row >= 0 ? dynamic_cast<CPropItem*>(m_rows[static_cast<size_t>(row)].node) : nullptr;
    bool tip = false;
    SpritePoint at;
    std::u16string text;
    // The row being edited gets no tip, since its value is covered by the editor or is being
    // chosen in the menu.
    if (m_hovered && item && item->m_enabled && x > m_nameWidth && item != m_editedRow && !OverScrollBar(x, y)) {
        // The frame writes the cut mark and the position; the tip itself takes
        // the window lock, which must not be taken inside this one.
        platform::CSingleLock lock(m_lock);
        tip = item->m_valueCut != 0;
        at = {item->m_valueX - 4, item->m_valueY - 4};
        // Copied into a string while the lock is held; the view may point into the item and must
        // not be used after the lock is gone.
        text = ShownValueText(*item);
    }
    if (tip) {
        const SpritePoint p = ClientToWindow(at);
        m_window->ShowTip(p.x, p.y, text, 0);
    } else {
        m_window->HideTip();
    }
}

int32_t CSPropertyList::OnSetCursor(int32_t, int32_t)
{
    if (!m_window) return 0;
    bool hand = false;
    // The hot row is a stored index, so it is checked against the present number of rows before
    // use. The hand appears on group rows and on rows that can be edited.
    if (m_hotRow >= 0 && m_hotRow < RowCount()) {
        const CTreeNode* node = m_rows[static_cast<size_t>(m_hotRow)].node;
        const auto* item = dynamic_cast<const CPropItem*>(node);
        hand = !node->children.empty() || (item && item->m_editable && item->m_enabled);
    }
    m_window->Platform().SetCursor(
        static_cast<int32_t>(hand ? platform::CursorKind::Hand : platform::CursorKind::Arrow));
    return 1;
}
