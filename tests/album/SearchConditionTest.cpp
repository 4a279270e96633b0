// Condition kinds, merging of node blocks, record values and tag matching.
#include "album/SearchCondition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

namespace {

// Checks how search conditions are matched, merged along a chain of catalogues and fed from photo
// records. Cond builds a zeroed condition with optional text, and most tests run tables of such
// conditions against a value or a text. Merging takes the nearest node first, and that order
// decides which range stays and how words are joined. Tags are matched apart from the conditions,
// level by level. The last test writes raw positions into a record and reads them back as the
// whole numbers that conditions compare.
SearchCondition Cond(int32_t kind, int32_t a = 0, int32_t b = 0, std::u16string_view text = {})
{
    SearchCondition c;
    std::memset(&c, 0, sizeof(c));
    c.kind = kind;
    c.a = a;
    c.b = b;
    SetConditionText(c, text);
    return c;
}

}  // namespace

TEST(SearchCondition, KindsTable)
{
    // The table keeps pointers to these strings, so they must outlive it.
    const std::u16string name = u"IMG_2010", maker = u"Canon";
    // Ranges include a and exclude b, so 2 to 8 takes 2 but not 8. Dates are numbers of the form
    // yyyymmdd, and the bounds 20080500 and 20080532 enclose every day of May without needing the
    // month's length. A word matches as a case-sensitive part of the text or, ignoring case, as
    // the whole of it: img fails on IMG_2010 while img_2010 holds. Near includes its tolerance, so
    // 123456 with 1000 reaches 124456, and a centre of 0 switches the check off.
    struct Case {
        const char* name;
        SearchCondition condition;
        int64_t value;
        const std::u16string* text;
        int result;
    } cases[] = {
        {"off", Cond(kCondOff), 5, nullptr, 1},
        {"equal", Cond(kCondEqual, 3), 3, nullptr, 1},
        {"not equal", Cond(kCondEqual, 3), 4, nullptr, 0},
        {"range includes its start", Cond(kCondRange, 2, 8), 2, nullptr, 1},
        {"range excludes its end: ISO 400", Cond(kCondRange, 2, 8), 8, nullptr, 0},
        {"range is signed", Cond(kCondRange, -5, 0), -1, nullptr, 1},
        {"May 2008, day 0 to day 32", Cond(kCondDateRange, 20080500, 20080532), 20080531, nullptr, 1},
        {"no date never matches a range above 0", Cond(kCondDateRange, 20080500, 20080532), 0, nullptr, 0},
        {"F2.8 in 2.8 to 5.6", Cond(kCondRange, 28, 56), 28, nullptr, 1},
        {"F5.6 not in 2.8 to 5.6", Cond(kCondRange, 28, 56), 56, nullptr, 0},
        {"word as typed", Cond(kCondWords, 0, 0, u"IMG"), 0, &name, 1},
        {"word of another case is no substring", Cond(kCondWords, 0, 0, u"img"), 0, &name, 0},
        {"whole text without regard to case", Cond(kCondWords, 0, 0, u"img_2010"), 0, &name, 1},
        {"all words must hold", Cond(kCondWords, 0, 0, u"IMG 2011"), 0, &name, 0},
        {"maker Can", Cond(kCondWords, 0, 0, u"Can"), 0, &maker, 1},
        {"maker can", Cond(kCondWords, 0, 0, u"can"), 0, &maker, 0},
        {"maker canon", Cond(kCondWords, 0, 0, u"canon"), 0, &maker, 1},
        {"no words always hold", Cond(kCondWords, 0, 0, u"   "), 0, nullptr, 1},
        {"words without a text fail", Cond(kCondWords, 0, 0, u"x"), 0, nullptr, 0},
        {"flag set holds", Cond(kCondFlagSet, 4), 0, nullptr, 1},
        {"near", Cond(kCondNear, 123456, 1000), 124456, nullptr, 1},
        {"not near", Cond(kCondNear, 123456, 1000), 124457, nullptr, 0},
        {"near 0 holds everywhere", Cond(kCondNear, 0, 1000), 999999, nullptr, 1},
        {"unknown kind holds", Cond(77, 1, 1), 5, nullptr, 1},
        {"flash 3 is neither yes", Cond(kCondEqual, 1), 3, nullptr, 0},
        {"nor no", Cond(kCondEqual, 0), 3, nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchSearchCondition(c.condition, c.value, c.text), c.result) << c.name;
}

TEST(SearchCondition, MergingNodesNearestFirst)
{
    SearchConditionBlock year{}, month{}, outer{}, inner{}, merged{};
    year.conditions[kCondDate] = Cond(kCondDateRange, 20080000, 20090000);
    month.conditions[kCondDate] = Cond(kCondDateRange, 20080500, 20080532);
    // The list runs from the innermost node outwards. The month lies inside the year, and its
    // narrower range is the one that must come out.
    MergeNodeConditions({&month, &year}, merged);
    EXPECT_EQ(merged.conditions[kCondDate].a, 20080500);
    EXPECT_EQ(merged.conditions[kCondDate].b, 20080532);

    inner.conditions[kCondFileName] = Cond(kCondWords, 0, 0, u"IMG");
    outer.conditions[kCondFileName] = Cond(kCondWords, 0, 0, u"2010");
    inner.conditions[kCondFlash] = Cond(kCondFlagSet, 1);
    outer.conditions[kCondFlash] = Cond(kCondFlagSet, 4);
    outer.conditions[kCondWidth] = Cond(kCondRange, 0, 100);
    // copy writes no terminator; the zeroed block supplies the one after the three letters.
    std::u16string(u"sea").copy(inner.tagWords, 3);
    inner.tagMode = 1;
    MergeNodeConditions({&inner, &outer}, merged);
    // Words of both nodes are joined with a space, the nearer node's first. As all words must
    // hold, the merged condition asks for both.
    EXPECT_EQ(ConditionText(merged.conditions[kCondFileName]), u"IMG 2010");
    // Flag bits are combined: 1 and 4 give 5.
    EXPECT_EQ(merged.conditions[kCondFlash].a, 5);
    // Only the outer node sets a width, so its condition is carried over unchanged.
    EXPECT_EQ(merged.conditions[kCondWidth].b, 100);
    // Tag words and mode are not merged.
    EXPECT_EQ(merged.tagWords[0], 0);
    EXPECT_EQ(merged.tagMode, 0);

    // Words that no longer fit the text are left out.
    SearchCondition longWords = Cond(kCondWords, 0, 0, std::u16string(40, u'a'));
    // 40 + 1 + 22 = 63 units are too many, and the added word is dropped whole, not cut. The text
    // is therefore still 40 units long for the next merge, where 40 + 1 + 21 = 62 fit.
    MergeSearchCondition(longWords, Cond(kCondWords, 0, 0, std::u16string(22, u'b')));
    EXPECT_EQ(ConditionText(longWords), std::u16string(40, u'a'));
    MergeSearchCondition(longWords, Cond(kCondWords, 0, 0, std::u16string(21, u'c')));
    EXPECT_EQ(ConditionText(longWords), std::u16string(40, u'a') + u" " + std::u16string(21, u'c'));
    // Different kinds: the nearer one stays.
    SearchCondition equal = Cond(kCondEqual, 1);
    MergeSearchCondition(equal, Cond(kCondRange, 5, 9));
    EXPECT_EQ(equal.kind, kCondEqual);
}

TEST(SearchCondition, TagLevels)
{
    // The number beside the words is the mode: 1 asks for all of them, 0 for at least one.
    const std::vector<TagLevel> andMode{{u"sea beach", 1}}, orMode{{u"sea beach", 0}};
    struct Case {
        const char* name;
        std::u16string tags;
        const std::vector<TagLevel>* levels;
        int result;
    } cases[] = {
        {"AND: all words, any case and order", u"Beach Sea sunset", &andMode, 1},
        {"AND: one missing", u"sea", &andMode, 0},
        {"OR: one word is enough", u"sea", &orMode, 1},
        {"OR: whole words only", u"seaside", &orMode, 0},
        {"no tags never match tag words", u"", &orMode, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchTags(c.tags, *c.levels), c.result) << c.name;

    // A catalogue inside another must satisfy both levels, each by its mode.
    const std::vector<TagLevel> nested{{u"sunset", 1}, {u"sea lake", 0}};
    // The tag sunset meets the first level and lake the second. With sunset alone, the second
    // level finds neither sea nor lake and the whole match fails.
    EXPECT_EQ(MatchTags(u"sunset lake", nested), 1);
    EXPECT_EQ(MatchTags(u"sunset", nested), 0);
    // A level without words asks for nothing, so it holds even for a photo without tags.
    EXPECT_EQ(MatchTags(u"", {{u"", 1}}), 1);
}

// A damaged catalogue may hold any double as a position: NaN, infinities and
// values beyond the globe count as no position (0); real ones keep their
// ten-thousandths.
TEST(SearchCondition, RecordPositionsOutsideTheGlobeCountAsNone)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Degrees are multiplied by 10000: 51.5 becomes 515000 and -0.125 becomes -1250. The limits
    // themselves, -90 and 180, still count as positions. Values such as 1e300 or NaN must be
    // sorted out before the conversion, since turning a double that does not fit into an integer
    // is undefined in C++.
    struct Case {
        double latitude, longitude;
        int64_t lat, lon;
    } cases[] = {
        {51.5, -0.125, 515000, -1250},
        {-90, 180, -900000, 1800000},
        {nan, inf, 0, 0},
        {-inf, -nan, 0, 0},
        {1e300, -1e19, 0, 0},
        {90.0001, -180.5, 0, 0},
    };
    for (const Case& c : cases) {
        // The rest of the record stays zero, so the two positions are its only content. The view
        // is built on this buffer's address, so the buffer must live as long as the view is read.
        std::vector<uint8_t> record(photo_record::kHeadSize + 2, 0);
        // Copying the bytes puts the double at its offset whatever the alignment, and keeps NaN
        // and infinities as they are.
        std::memcpy(record.data() + photo_record::kLatitude, &c.latitude, 8);
        std::memcpy(record.data() + photo_record::kLongitude, &c.longitude, 8);
        SearchRecordValues values;
        GetSearchRecordValues(PhotoRecordView{record.data()}, values);
        EXPECT_EQ(values.values[kCondLatitude], c.lat) << c.latitude;
        EXPECT_EQ(values.values[kCondLongitude], c.lon) << c.longitude;
    }
}
