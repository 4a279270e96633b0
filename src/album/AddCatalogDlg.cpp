/*
 * Turns a search condition block into editable rows and back. CatalogRowsFromBlock fills a map of
 * row values, BuildRows makes a tree of list items from it, and on OK ReadRows gathers the map
 * again for CollectCatalogConditions, which checks it and builds a new block. CatalogRowEnabled
 * works on the same kind of map to disable rows whose switch is off. The tree under m_root belongs
 * to the dialog and m_list points at it, so Release detaches the list before clearing the tree.
 * m_block is replaced after the checks have passed, so a refused OK leaves it as it was.
 */
#include "album/AddCatalogDlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Utf.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/ParseRational.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconError = 3, kButtonsOk = 4;
// Posted to itself after a row's value was committed.
constexpr int32_t kSmCatalogRowsChanged = 11202;
// Groups carry their id in m_propertyId just as rows do, so these numbers must stay clear of the
// CatalogRowId values.
constexpr int32_t kGroupBasic = 1001, kGroupExif = 1002, kGroupTagTime = 1003;

// A key without a translation is shown as it is, so a caption is still readable when the string
// table lacks it.
const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

// Decimal text to an integer: an optional sign and the digits that follow;
// anything else ends the number. Saturates instead of overflowing.
int32_t ToInt(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Clamping at each digit keeps the product far inside 64 bits however long the text is.
        // "99999999999" gives 2147483647, and with a minus sign -2147483647.
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), INT32_MAX);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::u16string Decimal(int64_t value) { return platform::ToUtf16(std::to_string(value)); }

// Inverse of ParseDateValue for a full date: 20240315 splits into 2024, 3 and 15 and reads
// "2024-03-15". Key 0 means no date and gives an empty text.
std::u16string DateText(int32_t key)
{
    if (key == 0) return {};
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
    return platform::ToUtf16(text);
}

// The value is a fixed-point number: 28 over 10 stands for 2.8. Zero is written here directly and
// does not reach FormatPropRational.
std::u16string RationalText(int32_t numerator, int32_t denominator)
{
    return numerator == 0 ? std::u16string(u"0") : FormatPropRational(numerator, denominator);
}

void Set(SearchCondition& c, int32_t kind, int32_t a, int32_t b)
{
    c.kind = kind;
    c.a = a;
    c.b = b;
}

// A row missing from the map counts as 0, which the callers treat as off or no condition, so a
// partly filled map is acceptable.
int32_t Choice(const CatalogRowValues& rows, int32_t id)
{
    const auto it = rows.find(id);
    return it == rows.end() ? 0 : it->second.choice;
}

std::u16string RowText(const CatalogRowValues& rows, int32_t id)
{
    const auto it = rows.find(id);
    return it == rows.end() ? std::u16string() : it->second.text;
}

}  // namespace

// Splits the text into at most three runs between separators and takes them as year, month and
// day. Further runs are ignored, so "2024-3-15 10:20" gives 20240315.
int32_t ParseDateValue(std::u16string_view text)
{
    int32_t numbers[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    auto separator = [](char16_t c) { return c == u' ' || c == u'-' || c == u'/' || c == u':' || c == u'\\' || c == u'_'; };
    while (i < text.size() && count < 3) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && !separator(text[i])) ++i;
        const std::u16string_view run = text.substr(start, i - start);
        // A run that is not all digits, or too long for a date, is no number.
        const bool digits = run.size() <= 9 && std::all_of(run.begin(), run.end(), [](char16_t c) {
                                return c >= u'0' && c <= u'9';
                            });
        // A bad run still takes its place as 0, so the runs after it keep their meaning. As year
        // or month, 0 then fails the range check below.
        numbers[count++] = digits ? ToInt(run) : 0;
    }
    const int32_t year = numbers[0], month = numbers[1], day = numbers[2];
    if (year < 1980 || year > 2100 || month < 1 || month > 12 || day > 31) return 0;
    // With the year in the highest digits, comparing two keys as plain numbers compares the dates,
    // which the range check in CollectCatalogConditions relies on.
    return year * 10000 + month * 100 + day;
}

// Fills a value for each row, also for conditions that are off, so that BuildRows finds an entry
// for every id it asks for. Choice rows get their number and the others the text to show.
void CatalogRowsFromBlock(const SearchConditionBlock& block, CatalogRowValues& rows)
{
    rows.clear();
    const SearchCondition* c = block.conditions;
    auto text = [&](int32_t id, std::u16string value) { rows[id].text = std::move(value); };
    auto choice = [&](int32_t id, int32_t value) { rows[id].choice = value; };
    text(kRowFileName, ConditionText(c[kCondFileName]));
    // The file type row uses 100 for a range of types, which CollectCatalogConditions turns back
    // into the range 2 to 8. A single type is shown by its own number.
    choice(kRowFileType, c[kCondFileType].kind == kCondRange   ? 100
                         : c[kCondFileType].kind == kCondEqual ? c[kCondFileType].a
                                                               : 0);
    choice(kRowSizeOn, c[kCondFileSize].kind != kCondOff ? 1 : 0);
    text(kRowSizeFrom, Decimal(c[kCondFileSize].a));
    text(kRowSizeTo, Decimal(c[kCondFileSize].b));
    // One choice row stands for four conditions: 1 width, 2 height, 3 long side, and 4 or 5 for a
    // shape value of 0 or 1. If a block holds several of them, the first test that matches decides
    // what is shown.
    int32_t shape = 0;
    if (c[kCondShape].kind != kCondOff) shape = c[kCondShape].a + 4;
    else if (c[kCondLongSide].kind != kCondOff) shape = 3;
    else if (c[kCondHeight].kind != kCondOff) shape = 2;
    else if (c[kCondWidth].kind != kCondOff) shape = 1;
    choice(kRowShape, shape);
    // Needs the width, height and long side conditions to follow each other in the array: shape 3
    // reads kCondWidth + 2. For other shapes the width slot supplies the numbers, in rows that are
    // disabled then.
    const SearchCondition& size = c[shape >= 1 && shape <= 3 ? kCondWidth + shape - 1 : kCondWidth];
    text(kRowShapeFrom, Decimal(size.a));
    text(kRowShapeTo, Decimal(size.b));
    choice(kRowTimeOn, c[kCondDate].kind != kCondOff ? 1 : 0);
    text(kRowTimeFrom, DateText(c[kCondDate].a));
    text(kRowTimeTo, DateText(c[kCondDate].b));
    // The search is bounded by the array, so words that fill it without a terminator are still
    // read correctly.
    text(kRowTags, std::u16string(block.tagWords, std::find(block.tagWords, std::end(block.tagWords), u'\0')));
    choice(kRowTagMode, block.tagMode != 0 ? 1 : 0);
    // The choice is one above the stored value because 0 is taken by "no condition": a stored 0
    // shows as 1 and a stored 1 as 2. The flash row works the same way.
    choice(kRowHaveExif, c[kCondExif].kind != kCondOff ? c[kCondExif].a + 1 : 0);
    text(kRowMaker, ConditionText(c[kCondMaker]));
    text(kRowModel, ConditionText(c[kCondModel]));
    choice(kRowFlash, c[kCondFlash].kind != kCondOff ? c[kCondFlash].a + 1 : 0);
    choice(kRowIsoOn, c[kCondIso].kind != kCondOff ? 1 : 0);
    // ISO is stored in steps of 50, so a stored 8 shows as 400. The product is made in 64 bits
    // because a large stored value would overflow 32.
    text(kRowIsoFrom, Decimal(int64_t{c[kCondIso].a} * 50));
    text(kRowIsoTo, Decimal(int64_t{c[kCondIso].b} * 50));
    choice(kRowFNumberOn, c[kCondFNumber].kind != kCondOff ? 1 : 0);
    text(kRowFNumberFrom, RationalText(c[kCondFNumber].a, 10));
    text(kRowFNumberTo, RationalText(c[kCondFNumber].b, 10));
    choice(kRowShutterOn, c[kCondExposure].kind != kCondOff ? 1 : 0);
    text(kRowShutterFrom, RationalText(c[kCondExposure].a, 10000));
    text(kRowShutterTo, RationalText(c[kCondExposure].b, 10000));
}

// Decides from the switch rows alone, never from the text of a dependent row. A row below an EXIF
// switch needs both that switch and the EXIF row at 2, so turning EXIF off disables all of them at
// once.
bool CatalogRowEnabled(const CatalogRowValues& rows, int32_t id)
{
    const bool exif = Choice(rows, kRowHaveExif) == 2;
    switch (id) {
    case kRowSizeFrom:
    case kRowSizeTo:
        return Choice(rows, kRowSizeOn) > 0;
    case kRowShapeFrom:
    case kRowShapeTo:
        return Choice(rows, kRowShape) >= 1 && Choice(rows, kRowShape) <= 3;
    case kRowTimeFrom:
    case kRowTimeTo:
        return Choice(rows, kRowTimeOn) > 0;
    case kRowMaker:
    case kRowModel:
    case kRowFlash:
    case kRowIsoOn:
    case kRowFNumberOn:
    case kRowShutterOn:
        return exif;
    case kRowIsoFrom:
    case kRowIsoTo:
        return exif && Choice(rows, kRowIsoOn) > 0;
    case kRowFNumberFrom:
    case kRowFNumberTo:
        return exif && Choice(rows, kRowFNumberOn) > 0;
    case kRowShutterFrom:
    case kRowShutterTo:
        return exif && Choice(rows, kRowShutterOn) > 0;
    default:
        return true;
    }
}

// Goes through the rows in order and counts the conditions it sets, as a catalogue needs at least
// one. On an error the block is left partly filled, so a caller must use it only when the result
// is kCatalogCollected.
int32_t CollectCatalogConditions(const CatalogRowValues& rows, SearchConditionBlock& block, const char16_t*& errorRow)
{
    block = SearchConditionBlock{};
    errorRow = nullptr;
    SearchCondition* c = block.conditions;
    int count = 0;
    auto fail = [&](const char16_t* key) {
        errorRow = key;
        return kCatalogRowError;
    };
    if (const std::u16string name = RowText(rows, kRowFileName); !name.empty()) {
        c[kCondFileName].kind = kCondWords;
        SetConditionText(c[kCondFileName], name);
        ++count;
    }
    const int32_t type = Choice(rows, kRowFileType);
    // Other type values, 0 among them, set no condition and do not count.
    if (type == 1 || type == 8) {
        Set(c[kCondFileType], kCondEqual, type, 0);
        ++count;
    } else if (type == 100) {
        Set(c[kCondFileType], kCondRange, 2, 8);
        ++count;
    }
    if (Choice(rows, kRowSizeOn) > 0) {
        Set(c[kCondFileSize], kCondRange, ToInt(RowText(rows, kRowSizeFrom)), ToInt(RowText(rows, kRowSizeTo)));
        // The bounds must differ: 500 to 500 is refused just like 600 to 500. The other ranges
        // follow the same rule.
        if (c[kCondFileSize].a >= c[kCondFileSize].b) return fail(u"Filelength");
        ++count;
    }
    const int32_t shape = Choice(rows, kRowShape);
    if (shape >= 1 && shape <= 3) {
        // Uses the same neighbouring slots as CatalogRowsFromBlock, so shape 2 writes the height
        // condition and the other two stay off.
        SearchCondition& size = c[kCondWidth + shape - 1];
        Set(size, kCondRange, ToInt(RowText(rows, kRowShapeFrom)), ToInt(RowText(rows, kRowShapeTo)));
        if (size.a >= size.b) return fail(u"FileShape");
        ++count;
    } else if (shape == 4 || shape == 5) {
        Set(c[kCondShape], kCondEqual, shape - 4, 0);
        ++count;
    }
    if (Choice(rows, kRowTimeOn) > 0) {
        const int32_t from = ParseDateValue(RowText(rows, kRowTimeFrom)), to = ParseDateValue(RowText(rows, kRowTimeTo));
        // ParseDateValue reports an unusable date as 0, so an empty or mistyped field is refused
        // along with a range that does not run forward.
        if (from == 0 || to == 0 || from >= to) return fail(u"TimeRange");
        Set(c[kCondDate], kCondDateRange, from, to);
        ++count;
    }
    if (const std::u16string tags = RowText(rows, kRowTags); !tags.empty()) {
        // Longer text is cut to leave one element free. The block was zeroed at the start, so that
        // element ends the words.
        const size_t n = std::min(tags.size(), std::size(block.tagWords) - 1);
        std::copy_n(tags.data(), n, block.tagWords);
        block.tagMode = Choice(rows, kRowTagMode);
        ++count;
    }
    if (const int32_t exif = Choice(rows, kRowHaveExif); exif != 0) {
        Set(c[kCondExif], kCondEqual, exif - 1, 0);
        ++count;
        // The same condition that enables these rows in CatalogRowEnabled. Values left in them
        // while EXIF is set otherwise stay out of the block.
        if (exif == 2) {
            for (const auto& [row, index] : {std::pair{kRowMaker, kCondMaker}, std::pair{kRowModel, kCondModel}}) {
                if (const std::u16string t = RowText(rows, row); !t.empty()) {
                    c[index].kind = kCondWords;
                    SetConditionText(c[index], t);
                    ++count;
                }
            }
            if (const int32_t flash = Choice(rows, kRowFlash); flash != 0) {
                Set(c[kCondFlash], kCondEqual, flash - 1, 0);
                ++count;
            }
            if (Choice(rows, kRowIsoOn) > 0) {
                // Division drops the remainder before the comparison, so both bounds must lie in
                // different steps: 100 to 140 becomes 2 to 2 and is refused, while 100 to 400
                // becomes 2 to 8.
                Set(c[kCondIso], kCondRange, ToInt(RowText(rows, kRowIsoFrom)) / 50, ToInt(RowText(rows, kRowIsoTo)) / 50);
                if (c[kCondIso].a >= c[kCondIso].b) return fail(u"exifISO");
                ++count;
            }
            // Shared by aperture, kept in tenths, and shutter time, kept in ten-thousandths: 1/125
            // is 0.008 and is stored as 80. Returns true when its switch is off, as that is no
            // error.
            auto rational = [&](int32_t onRow, int32_t fromRow, int32_t toRow, int index, double scale,
                                const char16_t* key) {
                if (Choice(rows, onRow) <= 0) return true;
                double from = 0, to = 0;
                // Written as not less-than so that a NaN is refused too. The limits are checked
                // before the casts below, since converting a double that does not fit into an
                // int32_t is undefined.
                if (!ParseRational(RowText(rows, fromRow), from) || !ParseRational(RowText(rows, toRow), to) ||
                    !(from < to) || !std::isfinite(from * scale) || !std::isfinite(to * scale) ||
                    std::fabs(to * scale) > INT32_MAX || std::fabs(from * scale) > INT32_MAX) {
                    errorRow = key;
                    return false;
                }
                // A little over the exact product, so that 2.8 x 10 is 28
                // and not 27.999...
                Set(c[index], kCondRange, static_cast<int32_t>(std::trunc(from * scale + 1e-6)),
                    static_cast<int32_t>(std::trunc(to * scale + 1e-6)));
                ++count;
                return true;
            };
            if (!rational(kRowFNumberOn, kRowFNumberFrom, kRowFNumberTo, kCondFNumber, 10, u"exifFnumber"))
                return kCatalogRowError;
            if (!rational(kRowShutterOn, kRowShutterFrom, kRowShutterTo, kCondExposure, 10000, u"exifShutter"))
                return kCatalogRowError;
        }
    }
    return count == 0 ? kCatalogNoCondition : kCatalogCollected;
}

// ---- the dialog ----

CAddCatalogDlg::CAddCatalogDlg() = default;

// Also covers a dialog that is destroyed without Release having been called.
CAddCatalogDlg::~CAddCatalogDlg() { m_root.ClearTree(); }

void CAddCatalogDlg::Release(int32_t flag)
{
    CDialogSprite::Release(flag);
    // The list must drop its root before the nodes are freed, or it would hold pointers to deleted
    // items while it is released.
    m_list.SetRoot(nullptr);
    m_root.ClearTree();
    m_list.Release(flag);
}

// Searches the rows inside the groups, not the groups themselves, so a group id such as 1001 gives
// nullptr.
CPropItem* CAddCatalogDlg::FindRow(int32_t rowId)
{
    for (CTreeNode* group : m_root.children) {
        for (CTreeNode* c : group->children) {
            auto* item = dynamic_cast<CPropItem*>(c);
            if (item != nullptr && item->m_propertyId == rowId) return item;
        }
    }
    return nullptr;
}

// Builds the tree anew from m_block, discarding what the rows held before. Groups appear in the
// order they are made here, and the EXIF group starts closed.
int32_t CAddCatalogDlg::BuildRows()
{
    m_root.ClearTree();
    CatalogRowValues v;
    CatalogRowsFromBlock(m_block, v);
    auto group = [this](int32_t id, const char16_t* key, int32_t open) {
        auto* g = new CPropItem();
        g->m_propertyId = id;
        g->SetText(Text(key));
        g->expanded = open;
        m_root.AddChild(g);
        return g;
    };
    CPropItem* basic = group(kGroupBasic, u"Basic Information", 1);
    CPropItem* tagTime = group(kGroupTagTime, u"TagTime", 1);
    CPropItem* exif = group(kGroupExif, u"Exif", 0);
    // Returns the row just added, which is the group's newest child, so it has to be called
    // directly after the Add call it belongs to.
    auto last = [](CPropItem* g) { return static_cast<CPropItem*>(g->children.back()); };
    auto text = [&](CPropItem* g, int32_t id, const char16_t* key, int32_t maxLength) {
        m_list.AddTextItem(g, id, Text(key), v[id].text, 1);
        CPropItem* item = last(g);
        // For a text row this field carries the longest text allowed.
        item->m_rangeFirst = maxLength;
        item->m_editable = 1;
        item->m_hasValue = 1;
    };
    auto integer = [&](CPropItem* g, int32_t id, const char16_t* key) {
        m_list.AddIntItem(g, id, Text(key), ToInt(v[id].text), INT32_MIN, 1);
        last(g)->m_editable = 1;
    };
    auto rational = [&](CPropItem* g, int32_t id, const char16_t* key) {
        m_list.AddTextItem(g, id, Text(key), v[id].text, 1);
        CPropItem* item = last(g);
        // Created as a text row and then switched to the rational type. ReadRows still takes its
        // text, which CollectCatalogConditions parses with ParseRational.
        item->m_type = kPropRational;
        item->m_editable = 1;
        item->m_hasValue = 1;
    };
    auto choice = [&](CPropItem* g, int32_t id, const char16_t* key, const char16_t* list) {
        m_list.AddChoiceItem(g, id, Text(key), Text(list), v[id].choice, 1);
        last(g)->m_editable = 1;
    };
    text(basic, kRowFileName, u"SubStringFileName", 62);
    choice(basic, kRowFileType, u"FileType", u"FileTypeEnum");
    choice(basic, kRowSizeOn, u"Filelength", u"SetRange");
    integer(basic, kRowSizeFrom, u"From");
    integer(basic, kRowSizeTo, u"To");
    choice(basic, kRowShape, u"FileShape", u"FileShapeEnum");
    integer(basic, kRowShapeFrom, u"From");
    integer(basic, kRowShapeTo, u"To");
    choice(tagTime, kRowTimeOn, u"TimeRange", u"SetRange");
    text(tagTime, kRowTimeFrom, u"FromTime", 31);
    text(tagTime, kRowTimeTo, u"ToTime", 31);
    text(tagTime, kRowTags, u"TagKeyword", 31);
    choice(tagTime, kRowTagMode, u"TagANDOR", u"ORAND");
    choice(exif, kRowHaveExif, u"HaveExif", u"AllYesNo");
    text(exif, kRowMaker, u"MakerKeyword", 31);
    text(exif, kRowModel, u"ModelKeyword", 31);
    choice(exif, kRowFlash, u"exifFlash", u"AllYesNo");
    choice(exif, kRowIsoOn, u"exifISO", u"SetRange");
    integer(exif, kRowIsoFrom, u"From");
    integer(exif, kRowIsoTo, u"To");
    choice(exif, kRowFNumberOn, u"exifFnumber", u"SetRange");
    rational(exif, kRowFNumberFrom, u"From");
    rational(exif, kRowFNumberTo, u"To");
    choice(exif, kRowShutterOn, u"exifShutter", u"SetRange");
    rational(exif, kRowShutterFrom, u"From");
    rational(exif, kRowShutterTo, u"To");
    // Has to wait until the whole tree exists, because the state of a row depends on switch rows
    // elsewhere in it.
    UpdateRowStates();
    return 1;
}

// Choice rows give their number. Text, integer and rational rows all give their text, so numbers
// are parsed again when the conditions are collected.
CatalogRowValues CAddCatalogDlg::ReadRows()
{
    CatalogRowValues rows;
    for (CTreeNode* group : m_root.children) {
        for (CTreeNode* c : group->children) {
            auto* item = dynamic_cast<CPropItem*>(c);
            if (item == nullptr) continue;
            if (item->m_type == kPropChoice) rows[item->m_propertyId].choice = item->m_choiceValue;
            else rows[item->m_propertyId].text = item->m_valueText;
        }
    }
    return rows;
}

void CAddCatalogDlg::UpdateRowStates()
{
    // One snapshot serves all rows, so each is judged against the same switch values.
    const CatalogRowValues rows = ReadRows();
    for (CTreeNode* group : m_root.children) {
        for (CTreeNode* c : group->children) {
            auto* item = dynamic_cast<CPropItem*>(c);
            if (item == nullptr) continue;
            const uint8_t enabled = CatalogRowEnabled(rows, item->m_propertyId) ? 1 : 0;
            // The value image is dropped only for a row whose state changed, as the others can
            // keep theirs.
            if (enabled != item->m_enabled) {
                item->m_enabled = enabled;
                item->DropValueImage();
            }
        }
    }
    m_list.MarkDirty();
}

// Checks the rows first and the name second, showing one message for the first problem found.
// Returns 1 when m_block has been replaced.
int32_t CAddCatalogDlg::CollectConditions()
{
    const char16_t* errorRow = nullptr;
    // Collected into a local block because a failed collection leaves it half filled, and m_block
    // must keep its earlier conditions.
    SearchConditionBlock block{};
    const int32_t result = CollectCatalogConditions(ReadRows(), block, errorRow);
    if (result == kCatalogRowError) {
        std::u16string format = Text(u"ErrorPropSet");
        const size_t at = format.find(u"%s");
        const std::u16string row = Text(errorRow);
        // The caption is put in by text replacement, not by a formatting call. A translation
        // without the placeholder gets the caption added at its end.
        if (at != std::u16string::npos) format.replace(at, 2, row);
        else format += u" " + row;
        ShowMessageBox(format, kIconError, kButtonsOk);
        return 0;
    }
    if (result == kCatalogNoCondition) {
        ShowMessageBox(Text(u"NoCondition"), kIconError, kButtonsOk);
        return 0;
    }
    // Brings the name from the edit control into m_name, without which the test below would look
    // at an old name.
    if (!UpdateData(1)) return 0;
    if (m_name.empty()) {
        ShowMessageBox(Text(u"NameNotSet"), kIconError, kButtonsOk);
        return 0;
    }
    m_block = block;
    return 1;
}

int32_t CAddCatalogDlg::OnInitDialog()
{
    if (!BuildRows()) return 0;
    // The size set for the dialog has priority over the sprite's current size. The lower limits in
    // the Create call keep the list usable when the dialog is very small.
    const int32_t w = m_dialogWidth > 0 ? m_dialogWidth : Width(), h = m_dialogHeight > 0 ? m_dialogHeight : Height();
    m_list.m_inputFlags |= kSpriteTakesInput;
    if (!m_list.Create(m_window, this, kCatalogListId, 10, 70, std::max(w - 10, 50), std::max(h - 40, 110), 2)) return 0;
    AddChild(&m_list);
    m_list.m_nameWidth = 130;
    // The rows were built before this point, so the list receives a complete tree.
    m_list.SetRoot(&m_root);
    AddDataExchange(kCatalogNameEdit, &m_name, kDdxString);
    if (auto* edit = dynamic_cast<CEditSprite*>(GetControl(kCatalogNameEdit))) {
        edit->m_maxLength = 30;
        edit->m_filter = kEditFilterFileName;
    }
    // The opposite direction to the call in OnOK: it puts the initial m_name into the edit
    // control, so it must come after the exchange is registered.
    UpdateData(0);
    return 1;
}

int32_t CAddCatalogDlg::OnOK()
{
    if (!UpdateData(1)) return 0;
    // A value still being edited is not yet in its row, and ReadRows would miss it. If it cannot
    // be committed, the dialog stays open.
    if (m_list.m_editedRow != nullptr && !m_list.CommitEdit()) return 0;
    if (!CollectConditions()) return 0;
    if (!UpdateData(1)) return 0;
    return CDialogSprite::OnOK();
}

int32_t CAddCatalogDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmTreeExpanded:
        m_list.RebuildRows();
        break;
    case kSmSelectionChanged:
        // The sender is tested before p2 is read as a node, since the same code from another
        // sprite need not carry a tree node.
        if (message.sender == &m_list) {
            CTreeNode* node = reinterpret_cast<CTreeNode*>(message.p2);
            // Selecting a row that has children opens or closes it, so a click anywhere on a group
            // heading works. Rows without children are left alone.
            if (node != nullptr && !node->children.empty()) {
                node->expanded = !node->expanded;
                m_list.RebuildRows();
            }
        }
        break;
    case kSmPropertyCommitted:
        // The value arrives before the list stores it: look again once it has.
        PostSpriteMessage(this, kSmCatalogRowsChanged, 0, 0, this);
        break;
    case kSmCatalogRowsChanged:
        UpdateRowStates();
        break;
    default:
        break;
    }
    // Handled messages are passed on as well, so the base class still sees every one.
    return CDialogSprite::OnMessage(message);
}

// The dialog works on copies, so the caller's block and name stay untouched when it cannot be
// created or ends with anything but 1.
int32_t RunAddCatalogDialog(SearchConditionBlock& block, std::u16string& name)
{
    CAddCatalogDlg dialog;
    dialog.m_block = block;
    dialog.m_name = name;
    if (!dialog.CreateFromTemplate(kAddCatalogDialogId)) return 0;
    if (dialog.DoModal() != 1) return 0;
    block = dialog.m_block;
    name = dialog.m_name;
    return 1;
}
