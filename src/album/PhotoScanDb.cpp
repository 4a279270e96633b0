/*
 * Keeps the photo catalogue in one byte block: loads it from disk, finds, adds, replaces and
 * removes records in it, and writes it back. The records form a chain in which the length of one
 * gives the start of the next, so PhotoDbCheckedLength guards the steps of a walk and its 0 ends
 * them. Finds go through a hash index that catches up with the block lazily and is reset when
 * offsets or hashes change. PhotoDbReadFileInfo builds a record outside the block; PhotoDbAppend
 * or PhotoDbReplaceAt then copies it in under the lock.
 */
#include "album/PhotoScanDb.h"

#include "album/PhotoScanThread.h"
#include "core/ImageCodec.h"
#include "core/PhotoInfo.h"
#include "core/PhotoMetadata.h"
#include "platform/File.h"
#include "platform/Utf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace photo_record;

// Room after the loaded records, so that a pass rarely reallocates.
constexpr size_t kGrowRoom = 1024000;
constexpr size_t kEmptyCapacity = 1024;

// Copies the bytes out instead of casting the pointer, because a field can be unaligned: after a
// first record of 180 bytes the next latitude sits at 180 + 128 = 308, no multiple of 8. The
// caller checks the bounds.
template <class T>
T ReadAt(const uint8_t* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

template <class T>
void WriteAt(uint8_t* bytes, size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// Folds a-z only; accented letters stay as they are. Stored path hashes depend on this, so a wider
// folding would keep PhotoDbFind from finding paths with such letters already in the file.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameTagWord(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// The 7-bit text of a maker or model field: at most max characters.
void PutText7(uint8_t* field, size_t max, const std::u16string& text)
{
    const size_t count = std::min(max, text.size());
    for (size_t i = 0; i < count; ++i) field[i] = static_cast<uint8_t>(text[i] & 0x7F);
    field[count] = 0;
}

std::string Text7(const uint8_t* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

double RationalValue(const PhotoRational& r)
{
    return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator;
}

// 48/1, 51/1 and 30/1 give 48 + 0.85 + 0.00833 = 48.85833 degrees. The sign of the hemisphere is
// applied by the caller.
double Degrees(const PhotoRational (&dms)[3])
{
    return RationalValue(dms[0]) + RationalValue(dms[1]) / 60 + RationalValue(dms[2]) / 3600;
}

// A stored byte of value x factor, saturated rather than wrapped so that large
// values never read as small ones (ISO 12800 is not "absent").
uint8_t Saturated(double value)
{
    // Written as a negation so that NaN gives 0 as well.
    if (!(value > 0)) return 0;
    return value >= 255 ? 255 : static_cast<uint8_t>(value);
}

// Both parts go together: with indexedUpTo left behind, PhotoDbFind would not index the earlier
// records again. Needed when a record changes its offset or hash; the next find rebuilds from
// offset 0.
void ResetIndex(PhotoDatabase& db)
{
    db.index.clear();
    db.indexedUpTo = 0;
}

}  // namespace

PhotoDatabase& ThePhotoDatabase()
{
    static PhotoDatabase db;
    return db;
}

// These accessors read at fixed offsets without a bounds check, so a view must come from an offset
// that PhotoDbCheckedLength has accepted.
uint16_t PhotoRecordView::Length() const { return ReadAt<uint16_t>(bytes, kLengthWord) & kLengthMask; }
bool PhotoRecordView::Seen() const { return (ReadAt<uint16_t>(bytes, kLengthWord) & kSeenFlag) != 0; }
uint32_t PhotoRecordView::Hash() const { return ReadAt<uint32_t>(bytes, kHash); }
uint16_t PhotoRecordView::Width() const { return ReadAt<uint16_t>(bytes, kWidth); }
uint16_t PhotoRecordView::Height() const { return ReadAt<uint16_t>(bytes, kHeight); }
uint32_t PhotoRecordView::FileSize() const { return ReadAt<uint32_t>(bytes, kFileSize); }
uint32_t PhotoRecordView::LastWrite() const { return ReadAt<uint32_t>(bytes, kLastWrite); }
uint32_t PhotoRecordView::ExifWord() const { return ReadAt<uint32_t>(bytes, kExifWord); }
std::string PhotoRecordView::Maker() const { return Text7(bytes + kMaker, 16); }
std::string PhotoRecordView::Model() const { return Text7(bytes + kModel, 32); }
uint16_t PhotoRecordView::ExposureNumerator() const { return ReadAt<uint16_t>(bytes, kExposureNumerator); }
uint16_t PhotoRecordView::ExposureDenominator() const { return ReadAt<uint16_t>(bytes, kExposureDenominator); }
double PhotoRecordView::Latitude() const { return ReadAt<double>(bytes, kLatitude); }
double PhotoRecordView::Longitude() const { return ReadAt<double>(bytes, kLongitude); }
uint32_t PhotoRecordView::UseCount() const { return ReadAt<uint32_t>(bytes, kUseCount); }

std::u16string PhotoRecordView::Path() const
{
    const size_t units = ReadAt<uint16_t>(bytes, kPathLength) / 2;
    std::u16string path(units, u'\0');
    std::memcpy(path.data(), bytes + kHeadSize, units * 2);
    return path;
}

std::u16string PhotoRecordView::Tags() const
{
    const size_t pathBytes = ReadAt<uint16_t>(bytes, kPathLength);
    const size_t units = ReadAt<uint16_t>(bytes, kTagLength) / 2;
    std::u16string tags(units, u'\0');
    std::memcpy(tags.data(), bytes + kHeadSize + pathBytes, units * 2);
    return tags;
}

// For "abc" the upper-cased units 65, 66, 67 times 2, 3, 5 give 130, 198, 335. Their low bytes XOR
// to 11, the units shifted by 22 sum to 830472192 and the products shifted by 8 to 169728:
// together 830641931. Sums wrap modulo 2^32. The file stores these hashes and the index uses them
// as they are, so a change here makes existing records unfindable.
uint32_t PhotoDbPathHash(std::u16string_view path)
{
    static constexpr uint32_t kPrimes[13] = {2, 3, 5, 7, 11, 13, 17, 23, 29, 31, 37, 41, 43};
    if (path.empty()) return 0;
    uint8_t x = 0;
    uint32_t s = 0;
    const size_t count = std::min<size_t>(path.size(), 1024);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = Upper(path[i]);
        const uint32_t product = c * kPrimes[i % 13];
        x = static_cast<uint8_t>(x ^ (product & 0xFF));
        s = s + (c << 22) + (product << 8);
    }
    return s + x;
}

// "Sea sun SEA" gives Sea and sun. A word is cut before it is compared, so two words that share
// their first 33 units count as one. A tab does not separate words.
int SplitTagWords(std::u16string_view text, std::vector<std::u16string>& words)
{
    words.clear();
    size_t i = 0;
    while (i < text.size() && words.size() < 16) {
        while (i < text.size() && text[i] == u' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != u' ') ++i;
        if (i == start) break;
        const std::u16string_view word = text.substr(start, std::min<size_t>(i - start, 33));
        const bool known = std::any_of(words.begin(), words.end(),
                                       [&](const std::u16string& w) { return SameTagWord(w, word); });
        if (!known) words.emplace_back(word);
    }
    return static_cast<int>(words.size());
}

// 11644473600 seconds lie between 1601 and 1970, so second 0 becomes 116444736000000000 ticks and
// returns 0xD53E8000. The low half wraps about every 429 seconds: it can tell that two times
// differ, not which is later.
uint32_t FileTimeLow32(int64_t seconds, int64_t nanoseconds)
{
    const uint64_t ticks =
        (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(nanoseconds) / 100;
    return static_cast<uint32_t>(ticks & 0xFFFFFFFFu);
}

// Takes no lock; the caller holds db.lock. A record with 20 bytes of path and 8 of tags must state
// 152 + 20 + 8 = 180. Callers stop at 0, since without a length the next record cannot be located.
size_t PhotoDbCheckedLength(const PhotoDatabase& db, size_t offset)
{
    // The first test keeps the unsigned subtraction from wrapping; the whole head must fit before
    // its fields may be read.
    if (offset > db.used || db.used - offset < kHeadSize) return 0;
    const uint8_t* r = db.block.data() + offset;
    if (ReadAt<uint32_t>(r, kMarker) != kMarkerValue) return 0;
    const size_t length = ReadAt<uint16_t>(r, kLengthWord) & kLengthMask;
    const size_t pathBytes = ReadAt<uint16_t>(r, kPathLength);
    const size_t tagBytes = ReadAt<uint16_t>(r, kTagLength);
    if (length < kHeadSize || length > db.used - offset) return 0;
    if (kHeadSize + pathBytes + tagBytes != length || (pathBytes & 1) || (tagBytes & 1)) return 0;
    return length;
}

PhotoRecordView PhotoDbGetText(const PhotoDatabase& db, size_t offset, std::u16string& path, std::u16string* tags)
{
    path.clear();
    if (tags) tags->clear();
    if (PhotoDbCheckedLength(db, offset) == 0) return {};
    const PhotoRecordView record{db.block.data() + offset};
    path = record.Path();
    if (tags) *tags = record.Tags();
    return record;
}

int PhotoDbLoad(PhotoDatabase& db)
{
    std::lock_guard guard(db.lock);
    PhotoDbFree(db);
    std::string contents;
    // A missing, empty or differently versioned file is no error: control falls through to an
    // empty block and still returns 1.
    if (platform::ReadWholeFile(db.path, contents) && !contents.empty() &&
        static_cast<uint8_t>(contents[0]) == kPhotoDbVersion) {
        const size_t length = contents.size() - 1;
        try {
            db.block.reserve(length + kGrowRoom);
            db.block.assign(contents.begin() + 1, contents.end());
            db.block.resize(length + kGrowRoom, 0);
            // Set before the walk, because PhotoDbCheckedLength measures against used; cut back to
            // the intact part below.
            db.used = length;
            db.exists = true;
            // Keep the chain up to its first damaged record: walks then never
            // meet damage, and records appended by the scan stay reachable.
            size_t offset = 0;
            while (offset < db.used) {
                const size_t record = PhotoDbCheckedLength(db, offset);
                if (record == 0) break;
                offset += record;
            }
            db.used = offset;
            return 1;
        } catch (const std::bad_alloc&) {
            PhotoDbFree(db);
        }
    }
    try {
        db.block.assign(kEmptyCapacity, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    db.used = 0;
    db.exists = true;
    return 1;
}

int PhotoDbSave(const PhotoDatabase& db)
{
    std::lock_guard guard(db.lock);
    if (!db.exists) return 0;
    std::vector<uint8_t> bytes;
    // With no records the file is written empty, without a version byte; PhotoDbLoad takes that as
    // an empty catalogue.
    if (db.used != 0) {
        bytes.reserve(db.used + 1);
        bytes.push_back(kPhotoDbVersion);
        bytes.insert(bytes.end(), db.block.begin(), db.block.begin() + static_cast<ptrdiff_t>(db.used));
    }
    return platform::WriteFileAtomic(db.path, bytes.data(), bytes.size());
}

// Copies the seen records into a second block of the same size and swaps it in last, so damage met
// halfway costs nothing. Records of 180, 200 and 160 bytes with the middle one unseen end up at 0
// and 180, with used at 340.
int PhotoDbCompact(PhotoDatabase& db)
{
    std::lock_guard guard(db.lock);
    if (!db.exists || db.used == 0) return 1;
    std::vector<uint8_t> compacted;
    try {
        compacted.assign(db.block.size(), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    size_t offset = 0, kept = 0;
    while (offset < db.used) {
        const size_t length = PhotoDbCheckedLength(db, offset);
        if (length == 0) return 0;
        if (PhotoRecordView{db.block.data() + offset}.Seen()) {
            std::memcpy(compacted.data() + kept, db.block.data() + offset, length);
            kept += length;
        }
        offset += length;
    }
    db.block.swap(compacted);
    db.used = kept;
    ResetIndex(db);
    return 1;
}

void PhotoDbFree(PhotoDatabase& db)
{
    std::lock_guard guard(db.lock);
    std::vector<uint8_t>().swap(db.block);
    db.used = 0;
    db.exists = false;
    ResetIndex(db);
}

void PhotoDbMarkAllUnseen(PhotoDatabase& db)
{
    std::lock_guard guard(db.lock);
    // The visitor may write during the walk because the flag changes neither lengths nor offsets.
    // PhotoDbSetSeen locks again inside the walk, which needs the recursive mutex.
    PhotoDbForEach(db, [&](size_t offset, PhotoRecordView) {
        PhotoDbSetSeen(db, offset, false);
        return true;
    });
}

void PhotoDbSetSeen(PhotoDatabase& db, size_t offset, bool seen)
{
    std::lock_guard guard(db.lock);
    if (PhotoDbCheckedLength(db, offset) == 0) return;
    uint8_t* r = db.block.data() + offset;
    uint16_t word = ReadAt<uint16_t>(r, kLengthWord);
    // Masking clears bit 15 and leaves the length: 0x80B4 becomes 0x00B4, 180 bytes.
    word = seen ? static_cast<uint16_t>(word | kSeenFlag) : static_cast<uint16_t>(word & kLengthMask);
    WriteAt(r, kLengthWord, word);
}

PhotoRecordView PhotoDbFind(const PhotoDatabase& db, std::u16string_view path)
{
    std::lock_guard guard(db.lock);
    // Bring the index up to the used end; the chain holds only whole records.
    while (db.indexedUpTo < db.used) {
        const size_t length = PhotoDbCheckedLength(db, db.indexedUpTo);
        if (length == 0) break;
        db.index.emplace(PhotoRecordView{db.block.data() + db.indexedUpTo}.Hash(), db.indexedUpTo);
        db.indexedUpTo += length;
    }
    const uint32_t hash = PhotoDbPathHash(path);
    const size_t pathBytes = path.size() * 2;
    // Different paths can share a hash, hence the comparison of lengths and bytes; equal_range
    // promises no block order, hence the search for the smallest offset.
    size_t best = SIZE_MAX;
    const auto [first, last] = db.index.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const uint8_t* r = db.block.data() + it->second;
        // The first record of the path in block order, as a walk would find it.
        if (it->second < best && ReadAt<uint16_t>(r, kPathLength) == pathBytes &&
            std::memcmp(r + kHeadSize, path.data(), pathBytes) == 0)
            best = it->second;
    }
    return best == SIZE_MAX ? PhotoRecordView{} : PhotoRecordView{db.block.data() + best};
}

int PhotoDbAppend(PhotoDatabase& db, const std::vector<uint8_t>& record)
{
    if (record.size() < kHeadSize) return 0;
    const size_t length = ReadAt<uint16_t>(record.data(), kLengthWord) & kLengthMask;
    if (length != record.size()) return 0;
    std::lock_guard guard(db.lock);
    if (!db.exists || db.used + length > db.block.size()) {
        // With 1000 of 1024 bytes used, a record of 180 needs 1180, so the block doubles to 2048.
        // Growing may move the block, and views taken earlier are then invalid.
        size_t capacity = db.block.empty() ? kGrowRoom : db.block.size();
        while (db.used + length > capacity) capacity *= 2;
        try {
            db.block.resize(capacity, 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        db.exists = true;
    }
    std::memcpy(db.block.data() + db.used, record.data(), length);
    // The index needs no reset: existing offsets stand, and the next find adds this record because
    // used now lies past indexedUpTo.
    db.used += length;
    return 1;
}

int PhotoDbReplaceAt(PhotoDatabase& db, size_t offset, const std::vector<uint8_t>& record)
{
    std::lock_guard guard(db.lock);
    const size_t length = PhotoDbCheckedLength(db, offset);
    if (length == 0 || length != record.size()) return 0;
    // Compared before the copy overwrites the old hash. With hash and offset unchanged, the index
    // entry still fits.
    const bool sameHash = ReadAt<uint32_t>(db.block.data() + offset, kHash) == ReadAt<uint32_t>(record.data(), kHash);
    std::memcpy(db.block.data() + offset, record.data(), length);
    if (!sameHash) ResetIndex(db);
    return 1;
}

int PhotoDbRemoveAt(PhotoDatabase& db, size_t offset)
{
    std::lock_guard guard(db.lock);
    const size_t length = PhotoDbCheckedLength(db, offset);
    if (length == 0) return 0;
    uint8_t* at = db.block.data() + offset;
    // The ranges can overlap, so memcpy would not do. Removing 180 bytes at offset 200 from 1000
    // used moves 620 bytes and leaves 820.
    std::memmove(at, at + length, db.used - offset - length);
    db.used -= length;
    std::memset(db.block.data() + db.used, 0, length);
    ResetIndex(db);
    return 1;
}

int PhotoDbRefreshFile(PhotoDatabase& db, const std::u16string& path)
{
    struct stat st {};
    // The time is taken before the metadata is read: if the file changes in between, the record
    // keeps the earlier time and the next scan can notice the difference.
    if (::stat(platform::ToUtf8(path).c_str(), &st) != 0) return 0;
    std::vector<uint8_t> fresh;
    if (!PhotoDbReadFileInfo(path, fresh, nullptr)) return 0;
    SetRecordLastWrite(fresh, FileTimeLow32(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    std::lock_guard guard(db.lock);
    // Every record of the path (an earlier run may have left two).
    std::vector<size_t> old;
    const size_t pathBytes = path.size() * 2;
    PhotoDbForEach(db, [&](size_t offset, PhotoRecordView r) {
        if (ReadAt<uint16_t>(r.bytes, kPathLength) == pathBytes &&
            std::memcmp(r.bytes + kHeadSize, path.data(), pathBytes) == 0)
            old.push_back(offset);
        return true;
    });
    if (old.size() == 1 && PhotoDbReplaceAt(db, old[0], fresh)) return 1;
    // Appended first, so a block that cannot grow keeps the old record.
    if (!PhotoDbAppend(db, fresh)) return 0;
    // From last to first, because a removal shifts the records behind it while the smaller offsets
    // still to be removed stay valid.
    for (auto it = old.rbegin(); it != old.rend(); ++it) PhotoDbRemoveAt(db, *it);
    return 1;
}

int PhotoDbRaiseUseCount(PhotoDatabase& db, std::u16string_view path, uint32_t amount)
{
    std::lock_guard guard(db.lock);
    const PhotoRecordView record = PhotoDbFind(db, path);
    if (!record) return 0;
    uint8_t* r = db.block.data() + (record.bytes - db.block.data());
    const uint32_t count = ReadAt<uint32_t>(r, kUseCount);
    // The limit is tested before adding: from 0x7FFFFFFE an amount of 2 gives 0x80000000, and the
    // count then stays there.
    if (count < 0x7FFFFFFF) WriteAt(r, kUseCount, count + amount);
    return 1;
}

void SetRecordLastWrite(std::vector<uint8_t>& record, uint32_t lastWrite)
{
    if (record.size() >= kHeadSize) WriteAt(record.data(), kLastWrite, lastWrite);
}

int PhotoDbReadFileInfo(const std::u16string& path, std::vector<uint8_t>& record, CPhotoScanThread* thread)
{
    const size_t pathBytes = path.size() * 2;
    // A path that does not fit a record is not catalogued (a cut path would
    // name another file).
    if (path.empty() || kHeadSize + pathBytes > kMaxRecord) return 0;
    PhotoInfo info;
    if (!ReadPhotoInfo(info, platform::ToUtf8(path))) return 0;
    if (info.width == 0 || info.height == 0) return 0;

    // Keyword text beyond the record's room is cut; it only serves matching.
    const size_t tagUnits = std::min(info.keywords.size(), (kMaxRecord - kHeadSize - pathBytes) / 2);
    const size_t tagBytes = tagUnits * 2;
    const size_t length = kHeadSize + pathBytes + tagBytes;
    record.assign(length, 0);
    uint8_t* r = record.data();
    WriteAt(r, kMarker, kMarkerValue);
    // The length is at most 2048 and so cannot reach bit 15. The flag is set from the start so
    // that the compaction ending the current scan keeps the record.
    WriteAt(r, kLengthWord, static_cast<uint16_t>(length | kSeenFlag));
    WriteAt(r, kHash, PhotoDbPathHash(path));
    const int type = GetImageFileType(std::u16string_view(path));
    r[kFileType] = static_cast<uint8_t>(type < 0 ? 0 : type);
    WriteAt(r, kWidth, info.width);
    WriteAt(r, kHeight, info.height);
    WriteAt(r, kFileSize, info.fileSize);

    uint32_t exif = 0;
    if (!info.make.empty() || !info.model.empty() || info.exposureTime.denominator != 0 ||
        info.fNumber.denominator != 0)
        exif |= 1;
    const SystemTime& date = info.digitizedDate.year != 0 ? info.digitizedDate : info.shootingDate;
    // 17 May 2024 with bit 0 set gives 2072576 (year) + 544 (day) + 10 (month) + 1 = 2073131.
    if (date.year != 0) {
        exif |= (uint32_t{date.month} & 0xF) << 1;
        exif |= (uint32_t{date.day} & 0x1F) << 5;
        exif |= (uint32_t{date.year} & 0x3FFF) << 10;
    }
    WriteAt(r, kExifWord, exif);
    WriteAt(r, kExposureNumerator, static_cast<uint16_t>(info.exposureTime.numerator & 0xFFFF));
    WriteAt(r, kExposureDenominator, static_cast<uint16_t>(info.exposureTime.denominator & 0xFFFF));
    // Integer arithmetic: F2.8 stored as 28/10 or 14/5 must both give 28.
    if (info.fNumber.denominator != 0)
        r[kFNumber] = Saturated(static_cast<double>(int64_t{info.fNumber.numerator} * 10 / info.fNumber.denominator));
    // The values -1 and 0xFFFF leave their bits at 0. Colour space 1, metering 5 and flash 1 give
    // 1 + 20 + 64 = 85.
    uint8_t flashMetering = 0;
    if (info.colorSpace != 0xFFFF) flashMetering |= static_cast<uint8_t>(info.colorSpace & 3);
    if (info.flash != -1) flashMetering |= static_cast<uint8_t>((info.flash & 3) << 6);
    if (info.meteringMode != -1) flashMetering |= static_cast<uint8_t>((info.meteringMode & 15) << 2);
    r[kFlashMetering] = flashMetering;
    // ISO 400 becomes 8; ISO 12800 gives 256 and is stored as 255.
    if (info.iso != 0xFFFF) r[kIso] = Saturated(info.iso / 50);

    WriteAt(r, kPathLength, static_cast<uint16_t>(pathBytes));
    WriteAt(r, kTagLength, static_cast<uint16_t>(tagBytes));
    std::memcpy(r + kHeadSize, path.data(), pathBytes);
    std::memcpy(r + kHeadSize + pathBytes, info.keywords.data(), tagBytes);
    PutText7(r + kMaker, 15, info.make);
    PutText7(r + kModel, 31, info.model);

    double latitude = 0, longitude = 0;
    if (info.gpsLatitudeRef != 0 && info.gpsLatitude[0].denominator > 0) {
        latitude = Degrees(info.gpsLatitude);
        if (info.gpsLatitudeRef == 'S') latitude = -latitude;
        longitude = Degrees(info.gpsLongitude);
        // East is negated because the catalogue counts West as positive: 2.35 East is stored as
        // -2.35.
        if (info.gpsLongitudeRef == 'E') longitude = -longitude;
    }
    WriteAt(r, kLatitude, latitude);
    WriteAt(r, kLongitude, longitude);
    if (thread) thread->CountFileRead();
    return 1;
}
