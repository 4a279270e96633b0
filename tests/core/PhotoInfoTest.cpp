// The PhotoInfo record without files: item parsing (dates, APEX values,
// maker-note ISO), the stored item list of project files, and the size
// reserve for metadata.
#include "core/PhotoInfo.h"

#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Numerator first, both in the machine's own byte order, as the parser expects item values to be.
std::vector<uint8_t> RationalBytes(int32_t numerator, int32_t denominator)
{
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &numerator, 4);
    std::memcpy(out.data() + 4, &denominator, 4);
    return out;
}

// Appends without looking for an item of the same tag, so a test can place duplicates and control
// their order. Nothing is parsed yet: the record's fields change only when ParseExifItems runs. If
// the value is refused, the assertion leaves this helper before the item is added.
void Add(PhotoInfo& info, uint32_t tag, uint16_t type, uint32_t valueClass, const std::vector<uint8_t>& value)
{
    auto item = std::make_unique<ExifItem>();
    item->tag = tag;
    item->type = type;
    item->valueClass = valueClass;
    ASSERT_EQ(SetExifItemValue(*item, static_cast<uint32_t>(value.size()), value.data()), 1);
    info.items.push_back(std::move(item));
}

// The terminating zero is part of the stored value, so "Maker" takes 6 bytes; the size sums
// further down count it.
void AddText(PhotoInfo& info, uint32_t tag, const std::string& text)
{
    Add(info, tag, kExifAscii, kExifClassBytes, Bytes(text + std::string(1, '\0')));
}

void AddShort(PhotoInfo& info, uint32_t tag, uint16_t value)
{
    Add(info, tag, kExifShort, kExifClassShort, {static_cast<uint8_t>(value & 255), static_cast<uint8_t>(value >> 8)});
}

}  // namespace

TEST(PhotoInfo, ExifDates)
{
    struct Case {
        const char* text;
        uint16_t year, month, day, hour, minute, second;
    };
    // One part out of range clears the whole date, not just that part: month 13, hour 25 and the
    // year 1975 all give zeros throughout.
    const Case cases[] = {
        {"2011:07:14 18:05:33", 2011, 7, 14, 18, 5, 33},
        {"2011::07:14   18:05:33", 2011, 7, 14, 18, 5, 33},  // runs of separators are one
        {"1975:01:01 00:00:00", 0, 0, 0, 0, 0, 0},
        {"2011:13:01 00:00:00", 0, 0, 0, 0, 0, 0},
        {"2011:07:14 25:00:00", 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExifItem item{};
        item.valueClass = kExifClassBytes;
        // The terminator is added by hand because it belongs to the item's length: 20 bytes for a
        // full date, 1 for the empty text.
        const std::string text = std::string(c.text) + std::string(1, '\0');
        ASSERT_EQ(SetExifItemValue(item, static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data())), 1);
        const SystemTime t = ParseExifDate(item);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
    }
}

TEST(PhotoInfo, ParsesItemsInListOrder)
{
    PhotoInfo info;
    AddText(info, 271, "Maker");
    AddText(info, 53089, "beach seaside");
    Add(info, 37377, kExifSRational, kExifClassRational, RationalBytes(8, 1));   // Tv 8: 1/256 s
    Add(info, 37378, kExifRational, kExifClassRational, RationalBytes(4, 1));    // Av 4: f/4
    Add(info, 37380, kExifSRational, kExifClassRational, RationalBytes(-7, 10));
    AddShort(info, 34855, 400);
    AddShort(info, 40961, 0xFFFF);
    AddShort(info, 274, 6);
    AddText(info, 36867, "2011:07:14 18:05:33");
    std::vector<uint8_t> latitude;
    // Degrees, minutes and seconds form one value of 24 bytes: 48, 51 and 3000/100 = 30.
    for (auto [n, d] : {std::pair{48, 1}, std::pair{51, 1}, std::pair{3000, 100}}) {
        const auto bytes = RationalBytes(n, d);
        latitude.insert(latitude.end(), bytes.begin(), bytes.end());
    }
    Add(info, 2, kExifRational, kExifClassRational, latitude);
    Add(info, 1, kExifAscii, kExifClassBytes, Bytes(std::string("N") + std::string(1, '\0')));
    ParseExifItems(info);

    EXPECT_EQ(info.make, u"Maker");
    EXPECT_EQ(info.keywords, u"beach seaside");
    // 2 to the power -8 is 0.00390625, which over 10000 rounds to 39.
    EXPECT_EQ(info.exposureTime.numerator, 39);
    EXPECT_EQ(info.exposureTime.denominator, 10000);
    // The aperture is 2 to the power Av / 2, so Av 4 gives 4, stored as 40000 over 10000.
    EXPECT_EQ(info.fNumber.numerator, 40000);
    EXPECT_EQ(info.exposureBias.numerator, -7);
    EXPECT_EQ(info.exposureBias.denominator, 10);
    EXPECT_EQ(info.iso, 400);
    // A stored 0xFFFF is recorded as 0xFFFE, because 0xFFFF in the record stands for a photo
    // without the tag.
    EXPECT_EQ(info.colorSpace, 0xFFFE);
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.shootingDate.year, 2011);
    EXPECT_EQ(info.gpsLatitudeRef, 'N');
    EXPECT_EQ(info.gpsLatitude[2].numerator, 3000);
    // Counted: make 6, keywords 14, Tv 8, Av 8, bias 8, ISO 2, colour space 2,
    // date 20, latitude 24, reference 2 (orientation is not), each + 12.
    EXPECT_EQ(info.totalItemSize, 6 + 14 + 8 + 8 + 8 + 2 + 2 + 20 + 24 + 2 + 10 * 12);

    // A later ExposureTime overwrites the derived value; a later
    // ShutterSpeedValue does not touch a recorded one.
    Add(info, 33434, kExifRational, kExifClassRational, RationalBytes(1, 100));
    // Were this one applied, the exposure would become 1/4 s, that is 2500 over 10000, instead of
    // the recorded 1/100.
    Add(info, 37377, kExifSRational, kExifClassRational, RationalBytes(2, 1));
    ParseExifItems(info);
    EXPECT_EQ(info.exposureTime.numerator, 1);
    EXPECT_EQ(info.exposureTime.denominator, 100);
}

TEST(PhotoInfo, MakerNoteIso)
{
    // "Nikon", 0, version, then a big-endian TIFF header whose directory
    // lies 8 bytes in: one entry, tag 2, ISO 400 in bytes 10..11.
    std::vector<uint8_t> nikon = {'N', 'i', 'k', 'o', 'n', 0, 2, 16, 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8,
                                  0, 1, 0, 2, 0, 3, 0, 0, 0, 2, 0, 0, 0x01, 0x90};
    // In the sample note the TIFF header begins at byte 10 and its offset of 8 counts from there,
    // so the directory starts at byte 18 and its entry at byte 20. The value 0x0190 in bytes 30
    // and 31 is 400.
    struct Case {
        const char* name;
        std::vector<uint8_t> note;
        uint16_t iso;
    };
    std::vector<uint8_t> wildOffset = nikon;
    wildOffset[14] = 0x7F;  // directory far outside the note
    std::vector<uint8_t> hugeCount = nikon;
    hugeCount[18] = 0x03;  // 768 entries: refused
    // Ends in the middle of the directory offset, which occupies bytes 14 to 17.
    std::vector<uint8_t> cut(nikon.begin(), nikon.begin() + 16);
    std::vector<uint8_t> notNikon = nikon;
    // Turns the big-endian mark 0x002A into 0x012A.
    notNikon[12] = 0x01;
    const Case cases[] = {
        {"nikon", nikon, 400},      {"wild offset", wildOffset, 0xFFFF}, {"huge count", hugeCount, 0xFFFF},
        {"cut header", cut, 0xFFFF}, {"no TIFF mark", notNikon, 0xFFFF},
        {"kodak", Bytes("KDK INFO and more bytes"), 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoInfo info;
        ParseMakerNote(c.note.data(), info, static_cast<uint32_t>(c.note.size()));
        // 0xFFFF is what a fresh record holds, so it means that the note supplied nothing.
        EXPECT_EQ(info.iso, c.iso);
    }
    PhotoInfo hasIso;
    // An ISO already known wins over the one in the maker note.
    hasIso.iso = 100;
    ParseMakerNote(nikon.data(), hasIso, static_cast<uint32_t>(nikon.size()));
    EXPECT_EQ(hasIso.iso, 100);
}

TEST(PhotoInfo, StoredItemListRoundTrip)
{
    TempDir dir;
    PhotoInfo info;
    AddText(info, 272, "Model X");
    AddShort(info, 34855, 800);
    Add(info, 33437, kExifRational, kExifClassRational, RationalBytes(28, 10));
    Add(info, kTagThumbnailData, kExifByte, kExifClassBytes, std::vector<uint8_t>(1000, 0xAB));  // heap value
    ParseExifItems(info);
    {
        // The block ends the writer's life before the same file is opened for reading.
        platform::CFile file;
        ASSERT_EQ(file.Open(dir.File("items.bin"), platform::CFile::kWrite), 1);
        EXPECT_EQ(SerializePhotoInfoItems(info, file, false), 1);
        // An item of length 0 ends the list when read.
        ASSERT_EQ(file.WriteU32(271) && file.WriteU32(5) && file.WriteU16(2) && file.WriteU32(0) && file.WriteU32(0), 1);
    }
    PhotoInfo back;
    platform::CFile file;
    ASSERT_EQ(file.Open(dir.File("items.bin"), platform::CFile::kRead), 1);
    // The last argument selects the direction, true for reading. Reading also parses the items,
    // which is why the fields below are filled without a call to ParseExifItems.
    EXPECT_EQ(SerializePhotoInfoItems(back, file, true), 1);
    // The appended item of length 0 must not show up in the list.
    ASSERT_EQ(back.items.size(), info.items.size());
    for (size_t i = 0; i < info.items.size(); ++i) {
        const ExifItem& a = *info.items[i];
        const ExifItem& b = *back.items[i];
        EXPECT_EQ(a.tag, b.tag);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.count, b.count);
        // Asserted, not just expected, because the memcmp below reads that many bytes from both
        // values.
        ASSERT_EQ(a.length, b.length);
        EXPECT_EQ(std::memcmp(a.Value(), b.Value(), a.length), 0);
    }
    EXPECT_EQ(back.model, u"Model X");
    EXPECT_EQ(back.iso, 800);
    EXPECT_EQ(back.fNumber.numerator, 28);
    EXPECT_EQ(back.items[3]->count, 1000u);

    // The first argument chooses what to reserve on top of a fixed 256 bytes: 1 takes all counted
    // items, 2 only some, 3 none. For 2 these are the model (8), ISO (2) and f-number (8), each +
    // 12, so 54 + 256 = 310; the 1000 thumbnail bytes stay out.
    EXPECT_EQ(GetPhotoInfoItemsSize(1, back), static_cast<uint32_t>(back.totalItemSize) + 256);
    EXPECT_EQ(GetPhotoInfoItemsSize(2, back), 256u + (8 + 12) + (2 + 12) + (8 + 12));
    EXPECT_EQ(GetPhotoInfoItemsSize(3, back), 256u);
}

TEST(PhotoInfo, StoredListStopsAtOversizedItem)
{
    TempDir dir;
    {
        platform::CFile file;
        ASSERT_EQ(file.Open(dir.File("items.bin"), platform::CFile::kWrite), 1);
        // Each stored item opens with five numbers of 4, 4, 2, 4 and 4 bytes, followed by its
        // value, here "ab" with its terminator.
        ASSERT_EQ(file.WriteU32(270) && file.WriteU32(5) && file.WriteU16(2) && file.WriteU32(3) && file.WriteU32(3), 1);
        ASSERT_EQ(file.Write("ab", 3), 1);
        // Announces 300000 bytes with none behind it. Reading has to stop at the header, still
        // answer 1 and keep the item before it.
        ASSERT_EQ(file.WriteU32(270) && file.WriteU32(5) && file.WriteU16(2) && file.WriteU32(300000) &&
                      file.WriteU32(300000),
                  1);
    }
    PhotoInfo info;
    AddShort(info, 34855, 100);  // replaced by the read
    platform::CFile file;
    ASSERT_EQ(file.Open(dir.File("items.bin"), platform::CFile::kRead), 1);
    EXPECT_EQ(SerializePhotoInfoItems(info, file, true), 1);
    ASSERT_EQ(info.items.size(), 1u);
    EXPECT_EQ(info.description, u"ab");
}

TEST(PhotoInfo, CopyLeavesItemsBehind)
{
    PhotoInfo source;
    AddText(source, 271, "Maker");
    AddShort(source, 274, 8);
    Add(source, kTagUserComment, kExifUndefined, kExifClassOther, Bytes("ASCII\0\0\0hello"));
    ParseExifItems(source);
    ASSERT_NE(source.userComment, nullptr);
    PhotoInfo target;
    CopyPhotoInfo(target, source);
    EXPECT_EQ(target.make, u"Maker");
    // Only parsed fields travel. The items stay with the source, and so do the comment that was
    // taken from one of them and the orientation.
    EXPECT_TRUE(target.items.empty());
    EXPECT_EQ(target.userComment, nullptr);
    EXPECT_EQ(target.orientation, 0);
}

TEST(PhotoInfo, ApexValuesOutOfRangeAreLimited)
{
    PhotoInfo info;
    Add(info, 37377, kExifSRational, kExifClassRational, RationalBytes(-2000, 1));  // 2^2000 s
    Add(info, 37378, kExifRational, kExifClassRational, RationalBytes(-2000000000, 1));
    Add(info, 37380, kExifSRational, kExifClassRational, RationalBytes(1, 0));
    ParseExifItems(info);
    // 2 to the power 2000 does not fit, so the numerator stops at the largest int32. The huge
    // negative Av goes the other way and ends as 0.
    EXPECT_EQ(info.exposureTime.numerator, 2147483647);
    EXPECT_EQ(info.fNumber.numerator, 0);
    // The bias is copied as stored, without dividing, so a zero denominator passes through
    // unchanged.
    EXPECT_EQ(info.exposureBias.denominator, 0);
}
