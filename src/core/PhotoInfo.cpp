/*
 * Keeps a photo's metadata in two forms: the raw EXIF items, owned by the list in PhotoInfo, and
 * the plain fields read from them. Items receive their bytes through SetExifItemValue;
 * ParseExifItems then walks the list and fills the fields, with helpers for text, dates, fractions
 * and maker notes. Fields must hold their "not set" values from InitFields before a first parse,
 * because some items are used only while a field is still unset. Loading a saved list ends with
 * the same parse, so the fields need not be stored with it.
 */
#include "core/PhotoInfo.h"

#include "platform/File.h"
#include "platform/Utf.h"

#include <cmath>
#include <cstring>
#include <new>

// Replaces the item's value with a copy of the bytes. valueClass must be set beforehand, as count
// is derived from it. The old value is released first, so bytes must not point into this item;
// when memory runs out the item is left empty and 0 is returned.
int SetExifItemValue(ExifItem& item, uint32_t length, const uint8_t* bytes)
{
    item.heapValue.reset();
    item.length = 0;
    item.count = 0;
    item.inlineValue[0] = 0;
    uint8_t* target = item.inlineValue;
    if (length > kExifInlineLimit) {
        // One byte more than the length, for the zero written after the value; the inline array
        // needs the same spare byte at kExifInlineLimit.
        item.heapValue.reset(new (std::nothrow) uint8_t[size_t{length} + 1]);
        if (!item.heapValue) return 0;
        target = item.heapValue.get();
    }
    if (length) std::memcpy(target, bytes, length);
    target[length] = 0;
    item.length = length;
    // The number of whole elements: 7 bytes of shorts count as 3, 24 bytes of rationals as 3.
    switch (item.valueClass) {
    case kExifClassShort: item.count = length / 2; break;
    case kExifClassLong: item.count = length / 4; break;
    case kExifClassRational: item.count = length / 8; break;
    default: item.count = length; break;
    }
    return 1;
}

// Sets the "not set" values that the parser and readers rely on: 0xFFFF for iso and colorSpace, -1
// for the coded exposure fields, 0/0 for fractions. A zero denominator is what lets the APEX items
// fill exposureTime and fNumber.
void PhotoInfo::InitFields()
{
    const SystemTime noTime{};
    const PhotoRational none{0, 0};
    width = height = 0;
    fileSize = 0;
    fileTime = noTime;
    fileName.clear();
    dateTime = noTime;
    description.clear();
    make.clear();
    model.clear();
    software.clear();
    artist.clear();
    copyright.clear();
    keywords.clear();
    colorSpace = 0xFFFF;
    userComment = nullptr;
    shootingDate = digitizedDate = noTime;
    fNumber = exposureTime = none;
    exposureProgram = -1;
    iso = 0xFFFF;
    exposureBias = subjectDistance = none;
    meteringMode = lightSource = flash = -1;
    focalLength = flashEnergy = none;
    gpsLatitudeRef = gpsLongitudeRef = 0;
    gpsAltitudeRef = 0;
    for (int i = 0; i < 3; ++i) gpsLatitude[i] = gpsLongitude[i] = none;
    gpsAltitude = none;
    items.clear();
    totalItemSize = 0;
    orientation = 0;
}

void InitPhotoInfo(PhotoInfo& info) { info.InitFields(); }

// userComment points into an item of the list, so the two must go together. The fields already
// parsed from the items stay.
void ClearPhotoInfoItems(PhotoInfo& info)
{
    info.userComment = nullptr;
    info.items.clear();
}

// Clearing the containers releases what the record owns, and the record can be used again at once.
void FreePhotoInfo(PhotoInfo& info) { info.InitFields(); }

// Copies the plain fields only. The target keeps its own items, orientation and totalItemSize, so
// a size taken from it with mode 1 does not describe the source.
void CopyPhotoInfo(PhotoInfo& target, const PhotoInfo& source)
{
    target.width = source.width;
    target.height = source.height;
    target.fileSize = source.fileSize;
    target.fileTime = source.fileTime;
    target.fileName = source.fileName;
    target.dateTime = source.dateTime;
    target.description = source.description;
    target.make = source.make;
    target.model = source.model;
    target.software = source.software;
    target.artist = source.artist;
    target.copyright = source.copyright;
    target.keywords = source.keywords;
    target.colorSpace = source.colorSpace;
    // The source's pointer leads into the source's items and would dangle once they are freed.
    target.userComment = nullptr;
    target.shootingDate = source.shootingDate;
    target.digitizedDate = source.digitizedDate;
    target.fNumber = source.fNumber;
    target.exposureTime = source.exposureTime;
    target.exposureProgram = source.exposureProgram;
    target.iso = source.iso;
    target.exposureBias = source.exposureBias;
    target.subjectDistance = source.subjectDistance;
    target.meteringMode = source.meteringMode;
    target.lightSource = source.lightSource;
    target.flash = source.flash;
    target.focalLength = source.focalLength;
    target.flashEnergy = source.flashEnergy;
    target.gpsLatitudeRef = source.gpsLatitudeRef;
    target.gpsLongitudeRef = source.gpsLongitudeRef;
    target.gpsAltitudeRef = source.gpsAltitudeRef;
    for (int i = 0; i < 3; ++i) {
        target.gpsLatitude[i] = source.gpsLatitude[i];
        target.gpsLongitude[i] = source.gpsLongitude[i];
    }
    target.gpsAltitude = source.gpsAltitude;
}

namespace {

// Values are read low byte first whatever the machine; one shorter than 2 bytes reads as 0.
uint16_t U16At(const ExifItem& item)
{
    const uint8_t* v = item.Value();
    return item.length >= 2 ? static_cast<uint16_t>(v[0] | (v[1] << 8)) : 0;
}

int32_t I32At(const uint8_t* v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) |
                                (static_cast<uint32_t>(v[2]) << 16) | (static_cast<uint32_t>(v[3]) << 24));
}

// The index-th pair of 32-bit numbers. A value too short for it gives 0/0, which the rest of the
// code takes as "not set".
PhotoRational RationalAt(const ExifItem& item, uint32_t index)
{
    if (item.length < (index + 1) * 8) return {0, 0};
    const uint8_t* v = item.Value() + index * 8;
    return {I32At(v), I32At(v + 4)};
}

// Text ends at the first zero byte or at the item's length, whichever comes first.
std::u16string ItemText(const ExifItem& item)
{
    const uint8_t* v = item.Value();
    size_t length = 0;
    while (length < item.length && v[length]) ++length;
    return MetadataTextToUtf16(v, length);
}

// Damaged files can hold APEX values whose power leaves the 32-bit range.
int32_t ApexToTenThousandths(double value)
{
    const double scaled = value * 10000 + 0.5;
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(scaled >= 0)) return 0;
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(scaled);
}

}  // namespace

bool IsNeverKeptTag(uint32_t tag)
{
    static const uint32_t kNeverKept[] = {256,   257,   273,   278,   279,   282,   283,   296,
                                          301,   318,   319,   513,   514,   529,   532,   36864,
                                          37121, 37122, 40960, 40962, 40963, 40965};
    for (uint32_t id : kNeverKept)
        if (id == tag) return true;
    return false;
}

// Treats the bytes as UTF-8 when each lead byte is followed by the right number of continuation
// bytes, else as Latin-1, where each byte becomes the character of the same number. Only this
// structure is checked. Plain ASCII passes as UTF-8.
std::u16string MetadataTextToUtf16(const uint8_t* bytes, size_t length)
{
    bool utf8 = true;
    for (size_t i = 0; i < length && utf8;) {
        const uint8_t b = bytes[i];
        const size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 4;
        // extra is 4 for a byte that cannot start a sequence; the other half catches a sequence
        // cut off by the end. A final byte 0xE9 needs 2 more, so the text is taken as Latin-1 and
        // the byte becomes U+00E9.
        if (extra == 4 || i + extra >= length + (extra ? 0 : 1)) {
            utf8 = extra == 0;
            break;
        }
        for (size_t k = 1; k <= extra; ++k) utf8 = utf8 && (bytes[i + k] & 0xC0) == 0x80;
        i += extra + 1;
    }
    if (utf8) return platform::ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), length));
    std::u16string latin1;
    for (size_t k = 0; k < length; ++k) latin1.push_back(static_cast<char16_t>(bytes[k]));
    return latin1;
}

// Reads up to six numbers separated by colons or spaces, in the order year, month, day, hour,
// minute, second. "2024:05:17 10:30:00" fills all six; after "2024:05" the rest stay 0, which the
// range test accepts for the day and the time. A date out of range gives an all-zero SystemTime.
SystemTime ParseExifDate(const ExifItem& item)
{
    const uint8_t* v = item.Value();
    int fields[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (i < item.length && v[i] && count < 6) {
        while (i < item.length && (v[i] == ':' || v[i] == ' ')) ++i;
        const size_t start = i;
        while (i < item.length && v[i] && v[i] != ':' && v[i] != ' ') ++i;
        if (i == start) break;
        if (i - start > 50) break;
        long value = 0;
        // Digits are taken up to the first other character. Stopping once the value reaches 100000
        // bounds it at 999999, so a long run of digits cannot overflow and still fails the range
        // test.
        for (size_t k = start; k < i && v[k] >= '0' && v[k] <= '9' && value < 100000; ++k)
            value = value * 10 + (v[k] - '0');
        fields[count++] = static_cast<int>(value);
    }
    const bool valid = fields[0] >= 1980 && fields[0] <= 2100 && fields[1] >= 1 && fields[1] <= 12 &&
                       fields[2] <= 31 && fields[3] <= 24 && fields[4] <= 60 && fields[5] <= 60;
    if (!valid) return SystemTime{};
    SystemTime date{};
    date.year = static_cast<uint16_t>(fields[0]);
    date.month = static_cast<uint16_t>(fields[1]);
    date.day = static_cast<uint16_t>(fields[2]);
    date.hour = static_cast<uint16_t>(fields[3]);
    date.minute = static_cast<uint16_t>(fields[4]);
    date.second = static_cast<uint16_t>(fields[5]);
    return date;
}

// Looks for the ISO value in a maker note, and only while info.iso is unset. Since the standard
// ISO item simply overwrites the field, it wins whichever of the two comes first in the list.
void ParseMakerNote(const uint8_t* v, PhotoInfo& info, uint32_t n)
{
    if (info.iso != 0xFFFF || !v || n < 2) return;
    // At most 10 bytes are copied into 11 zeroed ones, so head is always terminated. named()
    // therefore needs a zero byte right after the name, while prefix() accepts anything there.
    char head[11] = {};
    std::memcpy(head, v, n < 10 ? n : 10);
    auto prefix = [&](const char* text) { return std::strncmp(head, text, std::strlen(text)) == 0; };
    auto named = [&](const char* text) { return std::strcmp(head, text) == 0; };
    if (prefix("KDK") || prefix("VER") || prefix("IIII") || prefix("MMMM") || prefix("KC") ||
        prefix("MLY"))
        return;
    bool nikon = false;
    uint64_t start = 0;
    if (named("Nikon")) {
        // The header reads are bounded like the entries.
        if (n < 18 || v[12] != 0x00 || v[13] != 0x2A) return;
        // The offset in bytes 14 to 17 counts from byte 10 of the note: an offset of 8 puts the
        // table at 18. The 64-bit sum keeps a huge offset from wrapping past the bounds test
        // below.
        start = 10 + ((uint64_t{v[14]} << 24) | (v[15] << 16) | (v[16] << 8) | v[17]);
        nikon = true;
    } else if (named("OLYMPUS") || prefix("FUJIFILM") || prefix("SONY") || named("Panasonic")) {
        start = 12;
    } else if (named("OLYMP") || named("LEICA") || named("Ricoh") || named("EPSON")) {
        start = 8;
    } else if (named("AOC") || named("QVC")) {
        start = 6;
    }
    if (start + 2 > n) return;
    // A big-endian entry count followed by entries of 12 bytes. A count outside 1..100 is taken as
    // a sign that no such table starts here.
    const uint32_t entries = (v[start] << 8) | v[start + 1];
    if (entries < 1 || entries > 100) return;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint64_t at = start + 2 + uint64_t{e} * 12;
        if (at + 12 > n) return;
        const uint8_t* entry = v + at;
        const uint32_t tag = (entry[0] << 8) | entry[1];
        const uint32_t count = (uint32_t{entry[4]} << 24) | (entry[5] << 16) | (entry[6] << 8) | entry[7];
        if (tag == 2 && nikon) {
            // The value field is bytes 8 to 11 of the entry; the ISO is its second 16-bit half.
            info.iso = static_cast<uint16_t>((entry[10] << 8) | entry[11]);
            return;
        }
        // Such an entry ends the walk; no ISO is derived from it.
        if (tag == 4 && count >= 27 && count <= 34) return;
    }
}

// Fills the fields from the items in list order, so a later item with the same tag overwrites an
// earlier one. Fields without an item keep what they held. counted decides whether an item adds to
// totalItemSize.
void ParseExifItems(PhotoInfo& info)
{
    info.totalItemSize = 0;
    for (const std::unique_ptr<ExifItem>& owned : info.items) {
        const ExifItem& item = *owned;
        const uint8_t* v = item.Value();
        bool counted = true;
        switch (item.tag) {
        case 1: if (item.length) info.gpsLatitudeRef = v[0]; break;
        case 3: if (item.length) info.gpsLongitudeRef = v[0]; break;
        case 2:
        case 4:
            // A position needs exactly three fractions; anything else leaves the field alone and
            // is not counted.
            counted = item.count == 3 && item.valueClass == kExifClassRational;
            if (counted) {
                PhotoRational* target = item.tag == 2 ? info.gpsLatitude : info.gpsLongitude;
                for (uint32_t i = 0; i < 3; ++i) target[i] = RationalAt(item, i);
            }
            break;
        case 5: if (item.length) info.gpsAltitudeRef = v[0]; break;
        case 6: info.gpsAltitude = RationalAt(item, 0); break;
        case 270: info.description = ItemText(item); break;
        case 271: info.make = ItemText(item); break;
        case 272: info.model = ItemText(item); break;
        case 305: info.software = ItemText(item); break;
        case 315: info.artist = ItemText(item); break;
        case 33432: info.copyright = ItemText(item); break;
        case kTagKeywords: info.keywords = ItemText(item); break;
        case 274: info.orientation = U16At(item); counted = false; break;
        case 306: info.dateTime = ParseExifDate(item); counted = false; break;
        case 36867: info.shootingDate = ParseExifDate(item); break;
        case 36868: info.digitizedDate = ParseExifDate(item); break;
        case 33434: info.exposureTime = RationalAt(item, 0); break;
        case 33437: info.fNumber = RationalAt(item, 0); break;
        case 37380: info.exposureBias = RationalAt(item, 0); break;
        case 37382: info.subjectDistance = RationalAt(item, 0); break;
        case 37386: info.focalLength = RationalAt(item, 0); break;
        case 34850: info.exposureProgram = static_cast<int16_t>(U16At(item)); break;
        case 34855: info.iso = U16At(item); break;
        case 37383: info.meteringMode = static_cast<int16_t>(U16At(item)); break;
        case 37384: info.lightSource = static_cast<int16_t>(U16At(item)); break;
        case 37385: info.flash = static_cast<int16_t>(U16At(item)); break;
        case 37377:  // ShutterSpeedValue, APEX Tv: 1 / 2^Tv seconds
            // Used only while no exposure time is known; a later ExposureTime item still
            // overwrites it. Tv = 6/1 gives 1/64 s, stored as 156/10000.
            counted = info.exposureTime.denominator == 0;
            if (counted) {
                const PhotoRational tv = RationalAt(item, 0);
                info.exposureTime = tv.denominator == 0
                    ? PhotoRational{0, 0}
                    : PhotoRational{ApexToTenThousandths(1.0 / std::pow(2.0, static_cast<double>(tv.numerator) / tv.denominator)), 10000};
            }
            break;
        case 37378:  // ApertureValue, APEX Av: F = 2^(Av / 2)
            // The same fallback for the F-number: Av = 3/1 gives 2^1.5 = 2.828, stored as
            // 28284/10000.
            counted = info.fNumber.denominator == 0;
            if (counted) {
                const PhotoRational av = RationalAt(item, 0);
                info.fNumber = av.denominator == 0
                    ? PhotoRational{0, 0}
                    : PhotoRational{ApexToTenThousandths(std::pow(2.0, static_cast<double>(av.numerator) / av.denominator / 2)), 10000};
            }
            break;
        case 37500: ParseMakerNote(v, info, item.length); counted = false; break;
        // Points into the list rather than copying, so it holds only as long as this item stays in
        // info.items.
        case kTagUserComment: info.userComment = &item; break;
        case 40961: {
            const uint16_t space = U16At(item);
            // 0xFFFF already means "not set" in this field, so a file that really stores it is
            // recorded as 0xFFFE.
            info.colorSpace = space == 0xFFFF ? 0xFFFE : space;
            break;
        }
        case 41483: info.flashEnergy = RationalAt(item, 0); counted = false; break;
        default: counted = false; break;
        }
        // 12 bytes are added for the item's directory entry, as in a TIFF directory.
        if (counted) info.totalItemSize += static_cast<int32_t>(item.length + 12);
    }
}

// Writes or reads the items as plain records, one after another, with no count in front. Reading
// goes on until a record cannot be read or is refused, so the list must be the last thing in the
// file.
int SerializePhotoInfoItems(PhotoInfo& info, platform::CFile& file, bool loading)
{
    if (!loading) {
        for (const std::unique_ptr<ExifItem>& item : info.items) {
            if (!file.WriteU32(item->tag) || !file.WriteU32(item->valueClass) ||
                !file.WriteU16(item->type) || !file.WriteU32(item->count) ||
                !file.WriteU32(item->length) || (item->length && !file.Write(item->Value(), item->length)))
                break;
        }
        return 1;
    }
    // Only the items are dropped here. A caller that wants no leftovers from an earlier photo must
    // reset the fields before loading.
    ClearPhotoInfoItems(info);
    constexpr uint32_t kMaxStoredValue = 256000;
    std::vector<uint8_t> buffer(kMaxStoredValue);
    for (;;) {
        uint32_t tag = 0, valueClass = 0, count = 0, length = 0;
        uint16_t type = 0;
        if (!file.ReadU32(tag) || !file.ReadU32(valueClass) || !file.ReadU16(type) ||
            !file.ReadU32(count) || !file.ReadU32(length))
            break;
        // The length is checked before the read because the buffer holds kMaxStoredValue bytes. A
        // length of zero or one too large ends the list, and the items read so far are kept.
        if (length == 0 || length > kMaxStoredValue || !file.ReadExact(buffer.data(), length)) break;
        auto item = std::make_unique<ExifItem>();
        item->tag = tag;
        item->valueClass = valueClass;
        item->type = type;
        // The stored count is not used: it is worked out again from the length and valueClass,
        // which is why valueClass is assigned first.
        if (!SetExifItemValue(*item, length, buffer.data())) break;
        info.items.push_back(std::move(item));
    }
    ParseExifItems(info);
    return 1;
}

// An estimate of the space the items need, with 256 bytes on top. Mode 1 relies on the total from
// the last ParseExifItems; mode 2 adds up the present list without the thumbnail data, so items of
// 20 and 8 bytes give 256 + 32 + 20 = 308. Other modes give the bare 256.
uint32_t GetPhotoInfoItemsSize(int mode, const PhotoInfo& info)
{
    if (mode == 1) return static_cast<uint32_t>(info.totalItemSize) + 256;
    if (mode != 2) return 256;
    uint32_t size = 256;
    for (const std::unique_ptr<ExifItem>& item : info.items)
        if (item->tag != kTagThumbnailData) size += item->length + 12;
    return size;
}
