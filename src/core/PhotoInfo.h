// PhotoInfo: one photo's file data and metadata (size, file time, EXIF texts,
// dates, exposure data, GPS, orientation, keywords) and the list of metadata
// items (ExifItem) read from the file, which travel with the photo so that
// they can be written into saved files again. Item tags are the flat property
// ids of the program (IFD0/EXIF tag numbers, GPS tags 0..31, 20507 for the
// embedded thumbnail's data); PhotoMetadata.h maps them to files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Calendar time in the field order of the program's stored records; a year of
// 0 means "absent".
struct SystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// Numerator then denominator, two's complement; a denominator of 0 means
// "absent". Unsigned EXIF rationals are stored bit for bit.
struct PhotoRational {
    int32_t numerator;
    int32_t denominator;
};

// Value classes of an item.
enum ExifValueClass : uint32_t {
    kExifClassOther = 0,
    kExifClassShort = 1,
    kExifClassLong = 2,
    kExifClassRational = 4,
    kExifClassBytes = 5,
};

// Item types (the EXIF type codes).
enum ExifType : uint16_t {
    kExifByte = 1,
    kExifAscii = 2,
    kExifShort = 3,
    kExifLong = 4,
    kExifRational = 5,
    kExifUndefined = 7,
    kExifSLong = 9,
    kExifSRational = 10,
};

constexpr uint32_t kExifInlineLimit = 254;

struct ExifItem {
    uint8_t inlineValue[256];           // the value when length <= 254, then a 0 byte
    std::unique_ptr<uint8_t[]> heapValue;  // length + 1 bytes when length > 254
    uint32_t tag;
    uint32_t valueClass;
    uint16_t type;
    uint32_t count;
    uint32_t length;

    const uint8_t* Value() const { return heapValue ? heapValue.get() : inlineValue; }
};

// Replaces the item's value; count follows from the class. 0 when the heap
// block cannot be had (the item is then empty).
int SetExifItemValue(ExifItem& item, uint32_t length, const uint8_t* bytes);

struct PhotoInfo {
    uint16_t width;
    uint16_t height;
    uint32_t fileSize;
    SystemTime fileTime;
    std::u16string fileName;  // without folder, at most 255 units
    SystemTime dateTime;
    // Texts: empty means absent.
    std::u16string description;
    std::u16string make;
    std::u16string model;
    std::u16string software;
    std::u16string artist;
    std::u16string copyright;
    std::u16string keywords;  // separated by single blanks
    uint16_t colorSpace;      // 1 sRGB, 2 Adobe RGB, 0xFFFE uncalibrated, 0xFFFF absent
    const ExifItem* userComment;  // points into items; valid while the list is unchanged
    SystemTime shootingDate;
    SystemTime digitizedDate;
    PhotoRational fNumber;
    PhotoRational exposureTime;
    int16_t exposureProgram;
    uint16_t iso;  // 0xFFFF absent
    PhotoRational exposureBias;
    PhotoRational subjectDistance;
    int16_t meteringMode;
    int16_t lightSource;
    int16_t flash;
    PhotoRational focalLength;
    PhotoRational flashEnergy;
    uint16_t gpsLatitudeRef;
    PhotoRational gpsLatitude[3];
    uint16_t gpsLongitudeRef;
    PhotoRational gpsLongitude[3];
    int16_t gpsAltitudeRef;
    PhotoRational gpsAltitude;
    std::vector<std::unique_ptr<ExifItem>> items;
    int32_t totalItemSize;
    uint16_t orientation;

    PhotoInfo() { InitFields(); }
    PhotoInfo(const PhotoInfo&) = delete;
    PhotoInfo& operator=(const PhotoInfo&) = delete;
    void InitFields();
};

// Every field at its absent value, no items.
void InitPhotoInfo(PhotoInfo& info);
// Deletes the items and the texts.
void FreePhotoInfo(PhotoInfo& info);
void ClearPhotoInfoItems(PhotoInfo& info);
// Copies width through GPS altitude; the user comment reference, the items,
// the total and the orientation are not copied.
void CopyPhotoInfo(PhotoInfo& target, const PhotoInfo& source);

namespace platform {
class CFile;
}

// The scalar fields and the total item size from the item list, in list
// order (a later ExposureTime or FNumber overwrites a value derived from
// ShutterSpeedValue or ApertureValue).
void ParseExifItems(PhotoInfo& info);
// An EXIF date text ("2011:07:14 18:05:33"); all zero when it is not a date
// of 1980 to 2100 with fields in range.
SystemTime ParseExifDate(const ExifItem& item);
// Takes the ISO from a maker note when the record has none.
void ParseMakerNote(const uint8_t* value, PhotoInfo& info, uint32_t length);

// Items in their stored form inside project files: u32 tag, u32 class, u16
// type, u32 count, u32 length, value; little-endian. Reading replaces the list
// and stops at the first item that cannot be read; always 1.
int SerializePhotoInfoItems(PhotoInfo& info, platform::CFile& file, bool loading);

// Room to reserve for metadata when a JPEG must meet a size target: mode 1
// total item size + 256; mode 2 256 + (length + 12) of every item but the
// embedded thumbnail (20507); else 256.
uint32_t GetPhotoInfoItemsSize(int mode, const PhotoInfo& info);

// Program property ids used by name.
constexpr uint32_t kTagThumbnailData = 20507;
constexpr uint32_t kTagKeywords = 53089;
constexpr uint32_t kTagUserComment = 37510;

// Ids that describe the stored file (geometry, layout, resolution, thumbnail
// location, versions, pointers) and are never kept.
bool IsNeverKeptTag(uint32_t tag);

// The program's 8-bit metadata text is UTF-8; bytes that are not UTF-8 are
// read as Latin-1.
std::u16string MetadataTextToUtf16(const uint8_t* bytes, size_t length);
