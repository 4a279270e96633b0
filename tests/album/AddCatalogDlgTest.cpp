// The catalogue dialog's rows: dates parsed, blocks collected from the rows
// (and the faulty row named), rows shown again for a stored block, enabled
// rows; its resources (keys, choice lists, layouts) in both string tables.
#include <gtest/gtest.h>

#include <cstring>

#include "album/AddCatalogDlg.h"
#include "album/SearchResources.h"
#include "platform/Utf.h"
#include "ui/DialogLayout.h"
#include "ui/LocalFormat.h"
#include "ui/PropItem.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

namespace {

// Builds a dialog state from (row, choice) and (row, text) pairs; rows not named keep their
// default values, so a case lists only what it sets.
CatalogRowValues Rows(std::initializer_list<std::pair<int32_t, int32_t>> choices,
                      std::initializer_list<std::pair<int32_t, const char16_t*>> texts)
{
    CatalogRowValues rows;
    for (const auto& [id, v] : choices) rows[id].choice = v;
    for (const auto& [id, t] : texts) rows[id].text = t;
    return rows;
}

// The conditions set in a block, as (index, kind, a, b).
std::vector<std::array<int32_t, 4>> SetConditions(const SearchConditionBlock& block)
{
    std::vector<std::array<int32_t, 4>> out;
    for (int i = 0; i < kConditionCount; ++i) {
        const SearchCondition& c = block.conditions[i];
        // Kept in index order, so the expected lists must name their conditions by ascending
        // index.
        if (c.kind != kCondOff) out.push_back({i, c.kind, c.a, c.b});
    }
    return out;
}

}  // namespace

TEST(AddCatalog, ParseDateValue)
{
    // A date becomes year * 10000 + month * 100 + day, and 0 means no date. A missing day stays 0
    // ("2010_1" gives 20100100), but a month written as 00 is refused. Years 1979 and 2101 are out
    // of range, a fourth number is ignored, and digits without separators are no date.
    const struct {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"2010-02-30", 20100230},  // the day is not checked against the month
        {u"2010/2/30", 20100230},   {u"2010:12:31", 20101231}, {u"2010_1", 20100100},
        {u"  2010 - 3 - 4 ", 20100304}, {u"1979-12-31", 0},    {u"2101-01-01", 0},
        {u"2010-13-01", 0},         {u"2010-00-01", 0},        {u"2010-01-32", 0},
        {u"", 0},                   {u"2010-x-01", 0},         {u"20100101", 0},
        {u"2010-01-01-99", 20100101},
    };
    // The text is printed on failure, since the values alone do not tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(ParseDateValue(c.text), c.value) << platform::ToUtf8(c.text);
    // A very long run is no number and overruns nothing.
    EXPECT_EQ(ParseDateValue(std::u16string(5000, u'7') + u"-01-01"), 0);
}

// Runs each dialog state through CollectCatalogConditions and compares the result, the row it
// blames and the conditions it stores.
TEST(AddCatalog, CollectedBlocksAndFaultyRows)
{
    // Values are stored scaled: 1/250 s is 40 and 1/60 s is 166 in ten-thousandths, cut off and
    // not rounded, and F 2.8 is 28 in tenths. A range needs its start below its end, so the same
    // day twice or 100 to 100 is an error. With EXIF set to no, even the reversed ISO range 900 to
    // 100 goes unnoticed. When the size and shape rows are both faulty, the size row is named.
    const struct {
        const char* name;
        CatalogRowValues rows;
        int32_t result;
        // The key of the faulty row, null when no row is to blame; "nothing set" has a result of
        // its own but no row.
        const char16_t* errorRow;
        // Index, kind and the two values; compared only when the block was collected, so the other
        // cases leave it empty.
        std::vector<std::array<int32_t, 4>> conditions;
    } cases[] = {
        {"landscape only", Rows({{kRowShape, 5}}, {}), kCatalogCollected, nullptr, {{kCondShape, kCondEqual, 1, 0}}},
        {"exposure 1/250 to 1/60",
         Rows({{kRowHaveExif, 2}, {kRowShutterOn, 1}}, {{kRowShutterFrom, u"1/250"}, {kRowShutterTo, u"1/60"}}),
         kCatalogCollected, nullptr, {{kCondExif, kCondEqual, 1, 0}, {kCondExposure, kCondRange, 40, 166}}},
        {"ISO 100 to 400", Rows({{kRowHaveExif, 2}, {kRowIsoOn, 1}}, {{kRowIsoFrom, u"100"}, {kRowIsoTo, u"400"}}),
         kCatalogCollected, nullptr, {{kCondExif, kCondEqual, 1, 0}, {kCondIso, kCondRange, 2, 8}}},
        {"F 2.8 to 8", Rows({{kRowHaveExif, 2}, {kRowFNumberOn, 1}}, {{kRowFNumberFrom, u"2.8"}, {kRowFNumberTo, u"8"}}),
         kCatalogCollected, nullptr, {{kCondExif, kCondEqual, 1, 0}, {kCondFNumber, kCondRange, 28, 80}}},
        {"EXIF no ignores the EXIF rows",
         Rows({{kRowHaveExif, 1}, {kRowIsoOn, 1}, {kRowFlash, 2}}, {{kRowIsoFrom, u"900"}, {kRowIsoTo, u"100"}}),
         kCatalogCollected, nullptr, {{kCondExif, kCondEqual, 0, 0}}},
        {"same day twice", Rows({{kRowTimeOn, 1}}, {{kRowTimeFrom, u"2010-05-01"}, {kRowTimeTo, u"2010-05-01"}}),
         kCatalogRowError, u"TimeRange", {}},
        {"date before 1980", Rows({{kRowTimeOn, 1}}, {{kRowTimeFrom, u"1979-12-31"}, {kRowTimeTo, u"2010-05-01"}}),
         kCatalogRowError, u"TimeRange", {}},
        {"thirtieth of February",
         Rows({{kRowTimeOn, 1}}, {{kRowTimeFrom, u"2010/02/30"}, {kRowTimeTo, u"2010/03/02"}}), kCatalogCollected,
         nullptr, {{kCondDate, kCondDateRange, 20100230, 20100302}}},
        {"size 100 to 100", Rows({{kRowSizeOn, 1}}, {{kRowSizeFrom, u"100"}, {kRowSizeTo, u"100"}}), kCatalogRowError,
         u"Filelength", {}},
        {"first faulty row wins",
         Rows({{kRowSizeOn, 1}, {kRowShape, 2}}, {{kRowSizeFrom, u"5"}, {kRowSizeTo, u"1"}, {kRowShapeFrom, u"9"}}),
         kCatalogRowError, u"Filelength", {}},
        {"height range", Rows({{kRowShape, 2}}, {{kRowShapeFrom, u"100"}, {kRowShapeTo, u"900"}}), kCatalogCollected,
         nullptr, {{kCondHeight, kCondRange, 100, 900}}},
        {"F-number not a number",
         Rows({{kRowHaveExif, 2}, {kRowFNumberOn, 1}}, {{kRowFNumberFrom, u"fast"}, {kRowFNumberTo, u"8"}}),
         kCatalogRowError, u"exifFnumber", {}},
        {"other file types and a name part", Rows({{kRowFileType, 100}}, {{kRowFileName, u"IMG"}}), kCatalogCollected,
         nullptr, {{kCondFileName, kCondWords, 0, 0}, {kCondFileType, kCondRange, 2, 8}}},
        {"nothing set", Rows({}, {}), kCatalogNoCondition, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block for each case, so that no condition is carried over from the one before.
        SearchConditionBlock block{};
        const char16_t* errorRow = nullptr;
        EXPECT_EQ(CollectCatalogConditions(c.rows, block, errorRow), c.result);
        // Compared as text, because equal literals need not share an address; null counts as the
        // empty string.
        EXPECT_EQ(errorRow == nullptr ? std::string() : platform::ToUtf8(errorRow),
                  c.errorRow == nullptr ? std::string() : platform::ToUtf8(c.errorRow));
        if (c.result == kCatalogCollected) {
            EXPECT_EQ(SetConditions(block), c.conditions);
        }
    }
}

// A block must survive the way into the dialog and back, since an existing catalogue is edited
// through the rows it fills.
TEST(AddCatalog, StoredBlocksShowAgainAndRowsFollowTheirSwitches)
{
    CatalogRowValues rows = Rows({{kRowHaveExif, 2}, {kRowIsoOn, 1}, {kRowFNumberOn, 1}, {kRowShape, 2}, {kRowTagMode, 1}},
                                 {{kRowIsoFrom, u"100"}, {kRowIsoTo, u"400"}, {kRowFNumberFrom, u"2.8"},
                                  {kRowFNumberTo, u"8"}, {kRowShapeFrom, u"10"}, {kRowShapeTo, u"20"},
                                  {kRowTags, u"sea beach"}});
    // Zeroed, as is the second block below, because memcmp later compares all their bytes,
    // including any the collector does not set.
    SearchConditionBlock block{};
    const char16_t* errorRow = nullptr;
    ASSERT_EQ(CollectCatalogConditions(rows, block, errorRow), kCatalogCollected);
    CatalogRowValues shown;
    CatalogRowsFromBlock(block, shown);
    EXPECT_EQ(shown[kRowIsoFrom].text, u"100");
    EXPECT_EQ(shown[kRowIsoTo].text, u"400");
    EXPECT_EQ(shown[kRowFNumberFrom].text, u"2.8");
    // Typed as "8" but stored as 80 tenths, so it comes back with its decimal.
    EXPECT_EQ(shown[kRowFNumberTo].text, u"8.0");
    EXPECT_EQ(shown[kRowShape].choice, 2);
    EXPECT_EQ(shown[kRowShapeFrom].text, u"10");
    EXPECT_EQ(shown[kRowShapeTo].text, u"20");
    EXPECT_EQ(shown[kRowHaveExif].choice, 2);
    EXPECT_EQ(shown[kRowTags].text, u"sea beach");
    EXPECT_EQ(shown[kRowTagMode].choice, 1);
    // Shown again and collected again: the same block.
    SearchConditionBlock again{};
    ASSERT_EQ(CollectCatalogConditions(shown, again, errorRow), kCatalogCollected);
    // Also shows that "8.0" is read as the same value as the "8" first typed.
    EXPECT_EQ(std::memcmp(&again, &block, sizeof(block)), 0);

    // The ISO row needs two things, EXIF set to yes and its own switch on; both hold here.
    EXPECT_TRUE(CatalogRowEnabled(rows, kRowIsoFrom));
    EXPECT_TRUE(CatalogRowEnabled(rows, kRowShapeTo));
    // EXIF is set to yes, but the shutter's own switch is off.
    EXPECT_FALSE(CatalogRowEnabled(rows, kRowShutterFrom));
    EXPECT_FALSE(CatalogRowEnabled(rows, kRowTimeFrom));
    // EXIF set to no overrules the ISO switch, which is still on, and disables the maker row as
    // well.
    rows[kRowHaveExif].choice = 1;
    EXPECT_FALSE(CatalogRowEnabled(rows, kRowIsoFrom));
    EXPECT_FALSE(CatalogRowEnabled(rows, kRowMaker));
}

TEST(AddCatalog, ResourcesInBothTables)
{
    // The base table and a translation pass the same checks, so a key added to one file only fails
    // here.
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        SCOPED_TRACE(file);
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1);
        // LoadStringTab appends entries as they come, so the table is sorted before the lookups.
        SortStringTable(table);
        for (const ResourceKey& k : kSearchStringKeys) {
            const char16_t* text = GetLocalString(table, k.key);
            ASSERT_NE(text, nullptr) << platform::ToUtf8(k.key);
            // Null means that the text is not used as a format and needs no check.
            if (k.conversions != nullptr) {
                std::u16string letters;
                EXPECT_TRUE(FormatConversions(text, letters));
                // A translation must have the same conversions in the same order, or the arguments
                // passed with it would be read wrongly.
                EXPECT_EQ(letters, k.conversions) << platform::ToUtf8(k.key);
            }
        }
        for (const SearchChoiceList& list : kSearchChoiceLists) {
            CPropItem item;
            // A translated list with an option too many or too few shows up in the count, one with
            // a changed value in the lookup below.
            ASSERT_EQ(item.SetChoiceList(GetLocalString(table, list.key)), list.count) << platform::ToUtf8(list.key);
            for (int32_t i = 0; i < list.count; ++i) EXPECT_NE(item.FindOption(list.values[i]), nullptr);
        }
    }
    // The resources are shared by the whole process, so the folder is put back for the tests that
    // follow.
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    for (int32_t id : kSearchDialogLayouts) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
}
