// UserSearchTree.db and gpsname.set: layouts, round trips and damaged files.
#include "album/GpsNames.h"
#include "album/SavedSearches.h"

#include "platform/File.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the binary forms of the saved-search tree and the GPS place list, comparing raw bytes as
// well as the values read back. U16Bytes builds 16-bit numbers low byte first, as the files store
// them, and Near builds the position conditions. The damaged files are put together by hand from
// one valid record, so that each case breaks a single rule. The GPS tests point both environment
// variables into the temporary folder before the first load, because loading and saving find their
// files through them.
std::string U16Bytes(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

SearchCondition Near(int32_t a, int32_t b)
{
    SearchCondition c;
    // Clears the text along with the numbers, so the condition holds nothing but the three fields
    // set below.
    std::memset(&c, 0, sizeof(c));
    c.kind = kCondNear;
    c.a = a;
    c.b = b;
    return c;
}

}  // namespace

TEST(SavedSearches, TreeRoundTripAndLayout)
{
    TempDir dir;
    CatalogNode outer, inner, other;
    outer.name = u"Holidays";
    outer.block.conditions[kCondMaker].kind = kCondWords;
    SetConditionText(outer.block.conditions[kCondMaker], u"Canon");
    outer.block.tagMode = 1;
    inner.name = std::u16string(31, u'n');  // stored as 29 units and ".."
    inner.block.conditions[kCondIso] = SearchCondition{kCondRange, 2, 8, {}};
    other.name = u"Other";
    // Copies inner, and roots below copies outer in turn, so both nodes must be complete before
    // this point.
    outer.children.push_back(inner);
    const std::vector<CatalogNode> roots{outer, other};
    const std::string path = dir.File("UserSearchTree.db");
    ASSERT_EQ(WriteCatalogTree(path, roots), 1);

    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(path, bytes), 1);
    // Three nodes of 4084 bytes each: 2 for the length, 64 for the name, 4016 for the block and 2
    // for the child count. The stored length, 4082, leaves out its own two bytes.
    ASSERT_EQ(bytes.size(), 3u * 4084);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes.substr(i * 4084, 2), U16Bytes(4082));
    // Records follow each other parent first: outer, inner, other. Nesting is told by the child
    // count alone, so outer's 1 makes the second record its child and the third a root again.
    EXPECT_EQ(bytes.substr(4082, 2), U16Bytes(1));          // outer has one child
    EXPECT_EQ(bytes.substr(4084 + 4082, 2), U16Bytes(0));   // inner none
    EXPECT_EQ(bytes.substr(2 * 4084 + 4082, 2), U16Bytes(0));

    std::vector<CatalogNode> read;
    ASSERT_EQ(ReadCatalogTree(path, read), 1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, u"Holidays");
    EXPECT_EQ(ConditionText(read[0].block.conditions[kCondMaker]), u"Canon");
    EXPECT_EQ(read[0].block.tagMode, 1);
    ASSERT_EQ(read[0].children.size(), 1u);
    EXPECT_EQ(read[0].children[0].name, std::u16string(29, u'n') + u"..");
    EXPECT_EQ(read[0].children[0].block.conditions[kCondIso].b, 8);
    EXPECT_EQ(read[1].name, u"Other");
}

TEST(SavedSearches, ShortAndDamagedRecords)
{
    TempDir dir;
    const std::string path = dir.File("UserSearchTree.db");
    // A record of length 2082: a block of 2016 bytes, the child count in its
    // last two bytes.
    std::string shortRecord = U16Bytes(2082);
    std::u16string name = u"short";
    // Fills the name field to its full 32 units, so the 64 bytes appended next are name and zeros.
    name.resize(32, u'\0');
    shortRecord.append(reinterpret_cast<const char*>(name.data()), 64);
    std::string block(2016, '\0');
    block[0] = 2;  // condition 0: kind 2
    shortRecord += block + U16Bytes(0);
    ASSERT_EQ(shortRecord.size(), 2084u);

    CatalogNode good;
    good.name = u"good";
    std::string goodRecord;
    AppendCatalogNode(goodRecord, good);

    std::string deep;  // every record claims one child, far beyond the depth limit
    // With a count of 1 in every record, each one nests in the record before it, so the file has a
    // single root however many levels are kept.
    for (int i = 0; i < 5000; ++i) {
        std::string r = goodRecord;
        r.replace(4082, 2, U16Bytes(1));
        deep += r;
    }
    std::string nameWithoutEnd = goodRecord;
    // Overwrites bytes 2 to 65, all 32 units of the name, leaving no zero unit to end it. The
    // reader must stop at the field's size.
    for (int i = 0; i < 64; i += 2) nameWithoutEnd.replace(2 + i, 2, U16Bytes(u'z'));

    // Reading stops at the first bad length and keeps the roots before it, even if a good record
    // follows. The lower bound of 66 is the 64-byte name plus the 2-byte child count, a record
    // with an empty block.
    struct Case {
        const char* name;
        std::string file;
        size_t roots;
    } cases[] = {
        {"short record", shortRecord + goodRecord, 2},
        {"length 0 ends", goodRecord + U16Bytes(0) + goodRecord, 1},
        {"length above 4096 ends", goodRecord + U16Bytes(5000) + std::string(5000, 'x'), 1},
        {"length below 66 ends", goodRecord + U16Bytes(10) + std::string(10, 'x'), 1},
        {"cut record ends", goodRecord + goodRecord.substr(0, 3000), 1},
        {"deep nesting", deep, 1},
        {"name without terminator", nameWithoutEnd, 1},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.file);
        std::vector<CatalogNode> read;
        // Damage still counts as a successful read; the missing file below is what returns 0.
        ASSERT_EQ(ReadCatalogTree(path, read), 1);
        EXPECT_EQ(read.size(), c.roots);
    }
    WriteBytes(path, shortRecord);
    std::vector<CatalogNode> read;
    ASSERT_EQ(ReadCatalogTree(path, read), 1);
    EXPECT_EQ(read[0].name, u"short");
    EXPECT_EQ(read[0].block.conditions[0].kind, 2);
    EXPECT_EQ(read[0].block.tagMode, 0);  // beyond the stored 2016 bytes
    WriteBytes(path, nameWithoutEnd);
    ASSERT_EQ(ReadCatalogTree(path, read), 1);
    EXPECT_EQ(read[0].name, std::u16string(32, u'z'));
    EXPECT_EQ(ReadCatalogTree(dir.File("missing.db"), read), 0);
    // The list still held a root from the read before, so a failed read empties it.
    // LoadGpsPlaceNames does the opposite and keeps the caller's records.
    EXPECT_TRUE(read.empty());
}

TEST(GpsNames, RenameFindAndFiles)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config").c_str());
    ScopedEnv home("BREVANT_HOME", dir.File("program").c_str());
    GpsPlaceList list;
    ASSERT_EQ(LoadGpsPlaceNames(list), 1);  // neither file: no names
    EXPECT_TRUE(list.records.empty());

    // A 0.1-degree place and a 0.02-degree place inside it.
    const SearchCondition lat1 = Near(485000, 1000), lon1 = Near(-23000, 1000);
    const SearchCondition lat2 = Near(485200, 200), lon2 = Near(-23100, 200);
    // The return value is the record's index. The Louvre gets a record of its own although it lies
    // within 1000 of Paris in both directions, because its tolerance differs; the third call
    // matches the first exactly and only changes the name.
    EXPECT_EQ(SetGpsPlaceName(list, lat1, lon1, u"Paris"), 0);
    EXPECT_EQ(SetGpsPlaceName(list, lat2, lon2, u"Louvre"), 1);
    EXPECT_EQ(SetGpsPlaceName(list, lat1, lon1, u"Paris centre"), 0);  // renamed in place
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(FindGpsPlace(list, Near(485900, 1000), Near(-23000, 1000)), 0);   // within 0.1 degree
    // The difference must stay below the tolerance: 900 matched above, 1000 does not. The
    // kCondNear search condition differs here, as it accepts a difference equal to its tolerance.
    EXPECT_EQ(FindGpsPlace(list, Near(486000, 1000), Near(-23000, 1000)), -1);  // not below the tolerance
    EXPECT_EQ(FindGpsPlace(list, Near(485200, 200), Near(-23100, 200)), 1);     // each kind names its own
    EXPECT_EQ(FindGpsPlace(list, Near(485100, 200), Near(-23000, 200)), 1);
    // The latitude is 200 away from the Louvre's, which is not below 200. Paris has this very
    // latitude but is passed over for its tolerance of 1000.
    EXPECT_EQ(FindGpsPlace(list, Near(485000, 200), Near(-23100, 200)), -1);
    ASSERT_EQ(SaveGpsPlaceNames(list), 1);

    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(dir.File("config") + "/Marnaq Softwares/gpsname.set", bytes), 1);
    // The file is one 2-byte record size followed by the records, with no count: 2 + 2 * 344 = 690
    // bytes.
    ASSERT_EQ(bytes.size(), 2u + 2 * 344);
    EXPECT_EQ(bytes.substr(0, 2), U16Bytes(344));
    GpsPlaceList again;
    ASSERT_EQ(LoadGpsPlaceNames(again), 1);
    ASSERT_EQ(again.records.size(), 2u);
    EXPECT_EQ(std::u16string(again.records[0].name), u"Paris centre");
    EXPECT_EQ(again.records[1].latitude.b, 200);
}

TEST(GpsNames, ProgramFolderCopyAndDamagedFiles)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config").c_str());
    ScopedEnv home("BREVANT_HOME", dir.Path().c_str());
    const std::string program = dir.File("gpsname.set");
    std::string record(300, '\0');
    record[0] = kCondNear;
    // Byte 4 is the low byte of latitude.a, which the padded case reads back as 7.
    record[4] = 7;
    // A count of 9 means the list was left as it was. That happens for a record size above 344,
    // which returns 0, and for a file too short to hold the size, which returns 1. A size of 0 is
    // accepted and empties the list.
    struct Case {
        const char* name;
        std::string where;
        std::string file;
        int result;
        size_t records;
    } cases[] = {
        {"record size 300 padded", program, U16Bytes(300) + record + record, 1, 2},
        {"last record cut", program, U16Bytes(300) + record + record.substr(0, 100), 1, 1},
        {"record size above 344 ignored", program, U16Bytes(345) + std::string(345, 'x'), 0, 9},
        {"record size 0 holds nothing", program, U16Bytes(0) + record, 1, 0},
        {"one byte", program, "\1", 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(c.where, c.file);
        GpsPlaceList list;
        list.records.resize(9);  // what a failed read must keep
        EXPECT_EQ(LoadGpsPlaceNames(list), c.result);
        ASSERT_EQ(list.records.size(), c.records);
        if (c.records == 2) {
            EXPECT_EQ(list.records[1].latitude.a, 7);
            EXPECT_EQ(list.records[1].name[31], 0);
        }
    }
    // The user's copy wins over the program folder's once written.
    GpsPlaceList list;
    // The program folder still holds the one-byte file of the last case. Falling back to it would
    // leave the new list empty, so finding Home shows that the user's copy was read.
    SetGpsPlaceName(list, Near(1, 1000), Near(1, 1000), u"Home");
    ASSERT_EQ(SaveGpsPlaceNames(list), 1);
    GpsPlaceList again;
    ASSERT_EQ(LoadGpsPlaceNames(again), 1);
    ASSERT_EQ(again.records.size(), 1u);
    EXPECT_EQ(std::u16string(again.records[0].name), u"Home");
}
