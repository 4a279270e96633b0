/*
 * Checks the paper size list as bytes, in memory and on disk. A file is a two-byte record size
 * followed by records of width, height and name; the helpers build such bytes by hand, so the
 * serializer and parser are compared with an independent layout. Parsing replaces the caller's
 * list and returns 1, or empties it and returns 0. The remaining tests cover the length limit,
 * matching by name, sorting by area and the trip through the user's configuration folder.
 */
#include "output/PaperSizes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// Two doubles and 32 UTF-16 units, low byte first, make 8 + 8 + 64 = 80 bytes. Unused name units
// stay zero, and a smaller size cuts the record from its end.
std::string Record(double w, double h, std::u16string_view name, size_t size = kPaperSizeRecordSize)
{
    std::string r(kPaperSizeRecordSize, '\0');
    std::memcpy(r.data(), &w, 8);
    std::memcpy(r.data() + 8, &h, 8);
    for (size_t i = 0; i < name.size() && i < 32; ++i) {
        r[16 + 2 * i] = static_cast<char>(name[i] & 0xFF);
        r[16 + 2 * i + 1] = static_cast<char>(name[i] >> 8);
    }
    return r.substr(0, size);
}

std::string Header(uint16_t size) { return std::string{static_cast<char>(size & 0xFF), static_cast<char>(size >> 8)}; }

}  // namespace

TEST(PaperSizes, FileBytesAreLaidOutAndReadBack)
{
    std::vector<PaperSizePreset> presets(1);
    presets[0].width = 4;
    presets[0].height = 6;
    SetPaperSizeName(presets[0], u"4x6 photo");
    const std::string bytes = SerializePaperSizes(presets);
    ASSERT_EQ(bytes.size(), 82u);
    EXPECT_EQ(bytes, Header(80) + Record(4, 6, u"4x6 photo"));
    std::vector<PaperSizePreset> back;
    ASSERT_EQ(ParsePaperSizes(bytes + "xyz", back), 1);  // a part record at the end is dropped
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(PaperSizeName(back[0]), u"4x6 photo");
    EXPECT_EQ(back[0].height, 6.0);
}

TEST(PaperSizes, RecordSizesShortRecordsAndMalformedFiles)
{
    // The list starts with three entries, so the later count of two shows that parsing replaces
    // them.
    std::vector<PaperSizePreset> out(3);
    // Record size 16: the sizes only, names empty.
    ASSERT_EQ(ParsePaperSizes(Header(16) + Record(5, 7, u"x", 16) + Record(8, 10, u"y", 16), out), 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].width, 8.0);
    EXPECT_TRUE(PaperSizeName(out[1]).empty());
    // 81 exceeds the full record even though 81 bytes are present, 0 would never advance through
    // the file, and "P" is only half a header.
    for (const std::string& bad : {Header(81) + Record(1, 1, u"a") + "z", Header(0) + Record(1, 1, u"a"), std::string("P")}) {
        out.resize(2);
        EXPECT_EQ(ParsePaperSizes(bad, out), 0);
        EXPECT_TRUE(out.empty());
    }
    // A name filling all 32 units gets its terminator.
    ASSERT_EQ(ParsePaperSizes(Header(80) + Record(1, 2, std::u16string(32, u'N')), out), 1);
    // The last of the 32 units is given up for the terminator, leaving 31.
    EXPECT_EQ(PaperSizeName(out[0]).size(), 31u);
}

TEST(PaperSizes, TheListStopsAt512OnLoadAndOnAdd)
{
    std::string bytes = Header(80);
    // Only 26 different names occur, so loading must keep duplicates to reach 512.
    for (int i = 0; i < 600; ++i) bytes += Record(1 + i, 1, u"p" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
    std::vector<PaperSizePreset> presets;
    ASSERT_EQ(ParsePaperSizes(bytes, presets), 1);
    ASSERT_EQ(presets.size(), kMaxPaperSizes);
    EXPECT_EQ(AddOrReplacePaperSize(presets, u"new one", 2, 3), 0);
    EXPECT_EQ(presets.size(), kMaxPaperSizes);
    // An existing name (any case) still takes a new size.
    EXPECT_EQ(AddOrReplacePaperSize(presets, u"PA", 9, 9), 1);
    // The first match in the list is the one changed: "PA" finds "pA" at index 0, whose width was
    // 1.
    EXPECT_EQ(presets[0].width, 9.0);

    std::vector<PaperSizePreset> few;
    AddOrReplacePaperSize(few, u"big", 8, 10);
    AddOrReplacePaperSize(few, u"small", 3, 5);
    AddOrReplacePaperSize(few, u"Small", 4, 6);  // replaces, not appended
    ASSERT_EQ(few.size(), 2u);
    SortPaperSizesByArea(few);
    // The replaced entry keeps its first spelling and sorts ahead by area, 4 x 6 = 24 against 80.
    EXPECT_EQ(PaperSizeName(few[0]), u"small");
    EXPECT_EQ(few[0].width, 4.0);
}

TEST(PaperSizes, SavedInTheUsersFolderAndLoadedAgain)
{
    TempDir config;
    std::string saved;
    // The value is copied because changing the variable can invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    {
        PaperSizeList list;
        LoadPaperSizes(list);
        EXPECT_TRUE(list.presets.empty());
        AddOrReplacePaperSize(list.presets, u"5x7", 5, 7);
        ASSERT_EQ(SavePaperSizes(list), 1);
        EXPECT_NE(list.filePath.find("papersize.set"), std::string::npos);
        PaperSizeList again;
        LoadPaperSizes(again);
        ASSERT_EQ(again.presets.size(), 1u);
        EXPECT_EQ(PaperSizeName(again.presets[0]), u"5x7");
    }
    if (saved.empty()) ::unsetenv("XDG_CONFIG_HOME");
    else ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}
