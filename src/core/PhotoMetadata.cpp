/*
 * Moves photo metadata between image files and PhotoInfo records by way of exiv2. Reading loads
 * the file into memory, turns its EXIF data into the record's item list and then derives the
 * scalar fields from that list; raw and TGA pictures take shorter paths of their own. Writing
 * works on a copy in memory: an edit function changes the parsed EXIF data, exiv2 rebuilds the
 * bytes, and the file is replaced only when all of that succeeded. The writers share one routine
 * that puts the scalar fields into EXIF, either all of them or just those that differ from the
 * file.
 */
#include "core/PhotoMetadata.h"

#include "core/ImageCodec.h"
#include "core/RawInput.h"
#include "platform/File.h"
#include "platform/Utf.h"

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <set>

#include <exiv2/exiv2.hpp>

namespace {

// Exclusive limit: a value of 65535 bytes is kept, one of 65536 is left out, and the same holds
// for the thumbnail.
constexpr uint32_t kMaxKeptItem = 65536;
// Counted in UTF-8 bytes, not characters.
constexpr size_t kMaxTextBytes = 2047;

// Tags that describe how a file stores its picture. An item list may carry
// them from another file; writing them into a new file would misdescribe it.
bool IsStructureTag(uint32_t tag)
{
    static const std::set<uint32_t> kStructure = {
        254, 255, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 284, 292, 293,
        317, 322, 323, 324, 325, 330, 338, 339, 513, 514, 530, 531, 532, 34665, 34853, 40965};
    return kStructure.count(tag) != 0;
}

// The set is built once from exiv2's own table, whose end is marked by tag 0xFFFF. KeyForId needs
// it because a program id no longer says which group it came from.
bool IsPhotoTag(uint32_t tag)
{
    static const std::set<uint32_t> tags = [] {
        std::set<uint32_t> out;
        for (const Exiv2::TagInfo* info = Exiv2::ExifTags::tagList("Photo"); info && info->tag_ != 0xFFFF;
             ++info)
            out.insert(info->tag_);
        return out;
    }();
    return tags.count(tag) != 0;
}

// The program id of an EXIF datum, or -1 for data the program does not keep
// (IFD1 tags, interoperability, maker-note sub-directories).
int64_t ProgramId(const Exiv2::Exifdatum& datum)
{
    const std::string group = datum.groupName();
    if (group == "Image" || group == "Photo") return datum.tag();
    if (group == "GPSInfo" && datum.tag() < 32) return datum.tag();
    return -1;
}

// The way back from ProgramId. Ids below 32 belong to GPS, so id 2 becomes a GPSInfo key; 33434 is
// in exiv2's Photo list and goes there; 271 is not and goes to Image, as does any other number the
// Photo list lacks.
Exiv2::ExifKey KeyForId(uint32_t id)
{
    if (id < 32) return Exiv2::ExifKey(static_cast<uint16_t>(id), "GPSInfo");
    return Exiv2::ExifKey(static_cast<uint16_t>(id), IsPhotoTag(id) ? "Photo" : "Image");
}

// A result of -1 tells CollectItems to drop the datum. It is not a class and must not reach an
// item.
int ValueClassOf(uint16_t type)
{
    switch (type) {
    case kExifByte:
    case kExifAscii: return kExifClassBytes;
    case kExifShort: return kExifClassShort;
    case kExifRational:
    case kExifSRational: return kExifClassRational;
    case kExifLong:
    case kExifSLong: return -1;  // pointers and counts of the stored file: not kept
    default: return kExifClassOther;
    }
}

void AppendItem(PhotoInfo& info, uint32_t tag, uint16_t type, int valueClass,
                const std::vector<uint8_t>& bytes)
{
    auto item = std::make_unique<ExifItem>();
    item->tag = tag;
    item->type = type;
    // The class has to be set before the value, since SetExifItemValue works out the count from
    // it. If the value cannot be stored, the item is discarded and the list stays as it was.
    item->valueClass = static_cast<uint32_t>(valueClass);
    if (SetExifItemValue(*item, static_cast<uint32_t>(bytes.size()), bytes.data()))
        info.items.push_back(std::move(item));
}

void CollectItems(PhotoInfo& info, const Exiv2::ExifData& exif)
{
    std::vector<uint8_t> bytes;
    for (const Exiv2::Exifdatum& datum : exif) {
        const int64_t id = ProgramId(datum);
        const long size = datum.size();
        if (id < 0 || IsNeverKeptTag(static_cast<uint32_t>(id)) || size <= 0 ||
            static_cast<uint64_t>(size) >= kMaxKeptItem)
            continue;
        const int type = datum.typeId();
        // Only the basic TIFF types 1 to 12 fit an item; exiv2 also uses type ids outside that
        // range.
        if (type < 1 || type > 12) continue;
        const int valueClass = ValueClassOf(static_cast<uint16_t>(type));
        if (valueClass < 0) continue;
        bytes.assign(static_cast<size_t>(size), 0);
        // Values are stored little-endian whatever the byte order of the file, so a short of 6 is
        // always 06 00. SaveExifToFile reads them back in the same order; the two must change
        // together.
        datum.copy(bytes.data(), Exiv2::littleEndian);
        AppendItem(info, static_cast<uint32_t>(id), static_cast<uint16_t>(type), valueClass, bytes);
    }
    // The thumbnail lives in IFD1, which ProgramId rejects, so it is fetched separately and
    // appended last under its own id.
    Exiv2::ExifThumbC thumb(exif);
    const Exiv2::DataBuf data = thumb.copy();
    if (data.size_ > 0 && static_cast<uint64_t>(data.size_) < kMaxKeptItem) {
        bytes.assign(data.pData_, data.pData_ + data.size_);
        AppendItem(info, kTagThumbnailData, kExifByte, kExifClassBytes, bytes);
    }
}

std::u16string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::u16string name = platform::ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
    // Lengths count UTF-16 units. A name of 254 is kept whole; from 255 on, 253 units and two dots
    // make exactly the 255 that the field allows.
    if (name.size() >= 255) name = name.substr(0, 253) + u"..";
    return name;
}

void FillFileData(PhotoInfo& info, const std::string& path)
{
    struct stat st {};
    // On failure the time, size and name all keep their absent values.
    if (::stat(path.c_str(), &st) != 0) return;
    std::tm utc{};
    const time_t when = st.st_mtime;
    if (gmtime_r(&when, &utc)) {
        // The time is UTC. tm_year counts from 1900 and tm_mon from 0, so 111 and 6 give July
        // 2011.
        info.fileTime = SystemTime{static_cast<uint16_t>(utc.tm_year + 1900), static_cast<uint16_t>(utc.tm_mon + 1),
                                   static_cast<uint16_t>(utc.tm_wday),       static_cast<uint16_t>(utc.tm_mday),
                                   static_cast<uint16_t>(utc.tm_hour),       static_cast<uint16_t>(utc.tm_min),
                                   static_cast<uint16_t>(utc.tm_sec),        0};
    }
    // Only the low 32 bits are kept: a file of 5 GiB is recorded as 1 GiB.
    info.fileSize = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
    info.fileName = FileNameOf(path);
}

uint16_t ClampU16(int value) { return static_cast<uint16_t>(value < 0 ? 0 : value > 65535 ? 65535 : value); }

void EraseKey(Exiv2::ExifData& exif, const Exiv2::ExifKey& key)
{
    // A key can occur more than once, so the search is repeated until none is left. Searching
    // afresh also avoids using an iterator that the erase has made invalid.
    for (auto it = exif.findKey(key); it != exif.end(); it = exif.findKey(key)) exif.erase(it);
}

// exiv2's add appends without replacing, so without the erase the file would carry the same tag
// twice.
void Put(Exiv2::ExifData& exif, const Exiv2::ExifKey& key, const Exiv2::Value& value)
{
    EraseKey(exif, key);
    exif.add(key, &value);
}

// An empty text means absent and removes the tag instead of writing an empty one.
void PutText(Exiv2::ExifData& exif, const Exiv2::ExifKey& key, const std::u16string& text)
{
    if (text.empty()) {
        EraseKey(exif, key);
        return;
    }
    std::string bytes = platform::ToUtf8(text);
    if (bytes.size() > kMaxTextBytes) {
        // bytes[cut] is the first byte to be dropped; while it continues a character, the cut
        // moves back. With a three-byte character at offsets 2046 to 2048, byte 2047 is a
        // continuation, so the cut goes to 2046 and the whole character is dropped.
        size_t cut = kMaxTextBytes;
        while (cut > 0 && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        bytes.resize(cut);
    }
    Put(exif, key, Exiv2::AsciiValue(bytes));
}

void PutRational(Exiv2::ExifData& exif, const char* key, PhotoRational r)
{
    if (r.denominator == 0) {
        EraseKey(exif, Exiv2::ExifKey(key));
        return;
    }
    // The casts restore the unsigned bits the record holds: a stored -1 is written as 4294967295.
    // Signed values therefore cannot go through here.
    Exiv2::URationalValue value;
    value.value_.push_back({static_cast<uint32_t>(r.numerator), static_cast<uint32_t>(r.denominator)});
    Put(exif, Exiv2::ExifKey(key), value);
}

// The caller decides on presence because the fields use different absent values, such as 0xFFFF
// for ISO and -1 for flash.
void PutShort(Exiv2::ExifData& exif, const char* key, bool present, uint16_t v)
{
    if (!present) {
        EraseKey(exif, Exiv2::ExifKey(key));
        return;
    }
    Exiv2::UShortValue value;
    value.value_.push_back(v);
    Put(exif, Exiv2::ExifKey(key), value);
}

void PutDate(Exiv2::ExifData& exif, const char* key, const SystemTime& t)
{
    if (t.year == 0) {
        EraseKey(exif, Exiv2::ExifKey(key));
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    Put(exif, Exiv2::ExifKey(key), Exiv2::AsciiValue(text));
}

// Compares the stored pairs, not the quotients: 1/2 and 2/4 count as different, and an edit in
// place would then write the new pair.
bool SameRational(PhotoRational a, PhotoRational b)
{
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

// Weekday and milliseconds are ignored because PutDate writes neither.
bool SameDate(const SystemTime& a, const SystemTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// The record's scalar fields into EXIF. Light source, flash energy, GPS,
// orientation and user comment are left as the file holds them. With before
// (the file's own values), only the fields that differ from it are written,
// and the colour space is left alone: an edit in place changes nothing the
// user did not change.
void ApplyPhotoInfo(Exiv2::ExifData& exif, const PhotoInfo& info, const PhotoInfo* before = nullptr)
{
    auto text = [&](const char* key, const std::u16string PhotoInfo::*field) {
        if (!before || info.*field != before->*field) PutText(exif, Exiv2::ExifKey(key), info.*field);
    };
    auto rational = [&](const char* key, PhotoRational PhotoInfo::*field, const char* apex) {
        if (before && SameRational(info.*field, before->*field)) return;
        PutRational(exif, key, info.*field);
        // ParseExifItems can derive the F number and exposure time from these APEX tags. The tag
        // is removed even when the field is absent, as a cleared value would otherwise come back
        // on the next read.
        if (apex) EraseKey(exif, Exiv2::ExifKey(apex));
    };
    // The absent value is compared in the field's own type, before the cast to unsigned;
    // afterwards -1 would look like 65535.
    auto number = [&]<class T>(const char* key, T PhotoInfo::*field, T absent) {
        if (before && info.*field == before->*field) return;
        PutShort(exif, key, info.*field != absent, static_cast<uint16_t>(info.*field));
    };
    auto date = [&](const char* key, SystemTime PhotoInfo::*field) {
        if (!before || !SameDate(info.*field, before->*field)) PutDate(exif, key, info.*field);
    };
    text("Exif.Image.Make", &PhotoInfo::make);
    text("Exif.Image.Software", &PhotoInfo::software);
    text("Exif.Image.Model", &PhotoInfo::model);
    text("Exif.Image.ImageDescription", &PhotoInfo::description);
    text("Exif.Image.Artist", &PhotoInfo::artist);
    text("Exif.Image.Copyright", &PhotoInfo::copyright);
    rational("Exif.Photo.FNumber", &PhotoInfo::fNumber, "Exif.Photo.ApertureValue");
    rational("Exif.Photo.ExposureTime", &PhotoInfo::exposureTime, "Exif.Photo.ShutterSpeedValue");
    number("Exif.Photo.ISOSpeedRatings", &PhotoInfo::iso, static_cast<uint16_t>(0xFFFF));
    number("Exif.Photo.ExposureProgram", &PhotoInfo::exposureProgram, static_cast<int16_t>(-1));
    // Exposure compensation is signed: written as a signed rational so that
    // -0.7 EV reads as -0.7 everywhere.
    if (!before || !SameRational(info.exposureBias, before->exposureBias)) {
        if (info.exposureBias.denominator == 0) {
            EraseKey(exif, Exiv2::ExifKey("Exif.Photo.ExposureBiasValue"));
        } else {
            Exiv2::RationalValue bias;
            bias.value_.push_back({info.exposureBias.numerator, info.exposureBias.denominator});
            Put(exif, Exiv2::ExifKey("Exif.Photo.ExposureBiasValue"), bias);
        }
    }
    number("Exif.Photo.MeteringMode", &PhotoInfo::meteringMode, static_cast<int16_t>(-1));
    number("Exif.Photo.Flash", &PhotoInfo::flash, static_cast<int16_t>(-1));
    rational("Exif.Photo.FocalLength", &PhotoInfo::focalLength, nullptr);
    rational("Exif.Photo.SubjectDistance", &PhotoInfo::subjectDistance, nullptr);
    if (!before || info.keywords != before->keywords)
        PutText(exif, Exiv2::ExifKey(static_cast<uint16_t>(kTagKeywords), "Image"), info.keywords);
    date("Exif.Photo.DateTimeDigitized", &PhotoInfo::digitizedDate);
    date("Exif.Photo.DateTimeOriginal", &PhotoInfo::shootingDate);
    date("Exif.Image.DateTime", &PhotoInfo::dateTime);
    // In SaveExifToFile this comes after the items are copied, so it replaces a ColorSpace taken
    // over from the source photo.
    if (!before) PutShort(exif, "Exif.Photo.ColorSpace", true, 1);  // saved pictures are sRGB
}

bool IsMetadataWritable(const std::string& path)
{
    const int type = GetImageFileType(std::string_view(path));
    return type == kFileTypeJpeg || type == kFileTypePng || type == kFileTypeTiff;
}

// Opens a copy of the bytes in memory, lets edit change its EXIF, and gives the
// rewritten bytes back. exiv2 copies the picture data untouched.
template <class Edit>
int RewriteInMemory(const uint8_t* data, size_t size, std::vector<uint8_t>& result, Edit&& edit)
{
    InitMetadataLibrary();
    // exiv2 reports damaged or unsupported data by throwing; every exception ends here as a 0.
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, static_cast<long>(size));
        if (!image.get()) return 0;
        image->readMetadata();
        // An edit that returns false has changed nothing, and the caller gets the input bytes back
        // exactly, without a rewrite by exiv2.
        if (!edit(image->exifData())) {
            result.assign(data, data + size);
            return 1;
        }
        image->writeMetadata();
        // The image was opened from memory, so the rewritten file is in its own io object and has
        // to be read out from there.
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return 0;
        const Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
        io.close();
        if (buffer.size_ <= 0) return 0;
        result.assign(buffer.pData_, buffer.pData_ + buffer.size_);
        return 1;
    } catch (...) {
        return 0;
    }
}

// The file is read completely before anything is written, and a failed edit returns before the
// write, which leaves the file on disk as it was. An empty file counts as a failure.
template <class Edit>
int RewriteFile(const std::string& path, Edit&& edit)
{
    std::string original;
    if (!platform::ReadWholeFile(path, original) || original.empty()) return 0;
    std::vector<uint8_t> rewritten;
    if (!RewriteInMemory(reinterpret_cast<const uint8_t*>(original.data()), original.size(), rewritten,
                         std::forward<Edit>(edit)))
        return 0;
    return platform::WriteFileAtomic(path, rewritten.data(), rewritten.size());
}

// Changes only the letters a to z; accented and other letters stay as they are, so they compare
// case-sensitively.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string UpperCase(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out) c = Upper(c);
    return out;
}

}  // namespace

// Must run before exiv2 is used. The once flag makes it cheap to call from each entry point and
// lets several threads arrive together; the XMP parser's setup is not meant to run concurrently.
// exiv2's own messages are silenced for the whole process.
void InitMetadataLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// Returns 1 even when exiv2 cannot parse the file, with the file data alone filled in; 0 means
// that the file could not be read or, for raw and TGA, that their loader failed.
int ReadPhotoInfo(PhotoInfo& info, const std::string& path)
{
    // Every field starts absent: a record read photo after photo (the batch
    // conversion) must not keep a camera or a date the new photo lacks.
    info.InitFields();
    const int type = GetImageFileType(std::string_view(path));
    if (type == kFileTypeRaw) {
        // Raw reading is serialized by the decoder's lock. The mutex is recursive, so a thread
        // that already holds it can enter again.
        std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());
        return ReadRawPhotoInfo(path, info);
    }
    // TGA carries no EXIF, so the picture is decoded merely to learn its size and the item list
    // stays empty.
    if (type == kFileTypeTga) {
        ScopedImage<ImageBGRA8> picture;
        if (!LoadImageFile(path, *picture)) return 0;
        info.width = ClampU16(picture->width);
        info.height = ClampU16(picture->height);
        FillFileData(info, path);
        return 1;
    }
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes)) return 0;
    // Filled before parsing starts, so that it survives an exception from exiv2.
    FillFileData(info, path);
    InitMetadataLibrary();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
        if (image.get()) {
            image->readMetadata();
            info.width = ClampU16(image->pixelWidth());
            info.height = ClampU16(image->pixelHeight());
            CollectItems(info, image->exifData());
        }
    } catch (...) {
        // Not decodable: file data only.
        ClearPhotoInfoItems(info);
        info.width = info.height = 0;
    }
    // Needs the complete list; after a failed parse it runs on an empty one.
    ParseExifItems(info);
    // Cameras commonly mark Adobe RGB pictures as uncalibrated. With a camera make present the
    // value is therefore taken as Adobe RGB; without one it stays uncalibrated.
    if (info.colorSpace == 0xFFFE && !info.make.empty()) info.colorSpace = 2;
    return 1;
}

// Writes every field that ApplyPhotoInfo handles, so an absent field removes its tag from the
// file. To keep what the user did not touch, use UpdateFileExifEdits.
int UpdateFileExif(const std::string& path, const PhotoInfo& info)
{
    if (!IsMetadataWritable(path)) return 0;
    return RewriteFile(path, [&](Exiv2::ExifData& exif) {
        ApplyPhotoInfo(exif, info);
        return true;
    });
}

int UpdateFileExifEdits(const std::string& path, const PhotoInfo& info)
{
    if (!IsMetadataWritable(path)) return 0;
    // The comparison is with the file as it is now, not as it was when info was read. If only the
    // artist differs, only that tag is set.
    PhotoInfo before;
    if (!ReadPhotoInfo(before, path)) return 0;
    return RewriteFile(path, [&](Exiv2::ExifData& exif) {
        ApplyPhotoInfo(exif, info, &before);
        return true;
    });
}

int SaveExifToFile(const PhotoInfo& info, const std::string& path)
{
    // A format that takes no metadata is no error when saving, unlike in the two update functions,
    // which return 0.
    if (!IsMetadataWritable(path)) return 1;
    return RewriteFile(path, [&](Exiv2::ExifData& exif) {
        // Items go in first and the scalar fields last, so the fields win: an artist cleared in
        // the record also removes the Artist item copied here. Among items with the same tag the
        // later one replaces the earlier.
        for (const std::unique_ptr<ExifItem>& item : info.items) {
            const uint32_t tag = item->tag;
            if (tag > 0xFFFF || tag == kTagThumbnailData || IsNeverKeptTag(tag) || IsStructureTag(tag) ||
                item->length == 0 || item->type < 1 || item->type > 12)
                continue;
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(static_cast<Exiv2::TypeId>(item->type));
            // A value that exiv2 cannot read for its type is skipped alone; the remaining items
            // are still written.
            if (!value.get() || value->read(item->Value(), static_cast<long>(item->length), Exiv2::littleEndian) != 0)
                continue;
            Put(exif, KeyForId(tag), *value);
        }
        // The saved picture is not the one the old thumbnail shows.
        Exiv2::ExifThumb(exif).erase();
        ApplyPhotoInfo(exif, info);
        return true;
    });
}

// The record is first replaced by what the file holds, so unsaved changes in info are lost. An
// empty keyword gives 0, but only after that read.
int AddPhotoKeyword(const std::string& path, PhotoInfo& info, std::u16string_view keyword)
{
    if (GetImageFileType(std::string_view(path)) != kFileTypeJpeg) return 0;
    if (!ReadPhotoInfo(info, path)) return 0;
    if (keyword.empty()) return 0;
    std::u16string text;
    if (!info.keywords.empty()) {
        // Keywords are single words of at most 32 characters; a longer one
        // or one with a blank is quietly not added.
        if (keyword.size() > 32 || keyword.find(u' ') != std::u16string_view::npos) return 1;
        // The 1 is the separating blank: a list of 240 units takes a keyword of 14, giving 255,
        // and refuses one of 15.
        if (info.keywords.size() + keyword.size() + 1 > 255) return 0;
        if (UpperCase(info.keywords).find(UpperCase(keyword)) != std::u16string::npos) return 0;
        text = info.keywords + u" " + std::u16string(keyword);
    } else {
        text = std::u16string(keyword);
    }
    info.keywords = text;
    return UpdateFileExif(path, info);
}

// Gives the embedded thumbnail still encoded, from a whole image file in memory. The output is
// left alone when there is none or the data cannot be parsed.
int ReadExifThumbnail(const uint8_t* data, size_t size, std::vector<uint8_t>& jpeg)
{
    if (!data || size == 0) return 0;
    InitMetadataLibrary();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, static_cast<long>(size));
        if (!image.get()) return 0;
        image->readMetadata();
        Exiv2::ExifThumbC thumb(image->exifData());
        const Exiv2::DataBuf buffer = thumb.copy();
        if (buffer.size_ <= 0) return 0;
        jpeg.assign(buffer.pData_, buffer.pData_ + buffer.size_);
        return 1;
    } catch (...) {
        return 0;
    }
}

int RemoveOrientationItem(std::vector<uint8_t>& jpeg)
{
    std::vector<uint8_t> result;
    const int done = RewriteInMemory(jpeg.data(), jpeg.size(), result, [](Exiv2::ExifData& exif) {
        const Exiv2::ExifKey key("Exif.Image.Orientation");
        // Without an orientation tag the rewrite is skipped and the call still succeeds with the
        // same bytes.
        if (exif.findKey(key) == exif.end()) return false;
        EraseKey(exif, key);
        return true;
    });
    // Swapped only on success, so the caller keeps the original picture after a failure.
    if (done) jpeg.swap(result);
    return done;
}
