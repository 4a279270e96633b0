// The photo catalogue: one in-memory block of variable-length records, one per
// image file under the catalogue folders, kept in PhotoScan.db (a version byte
// 3, then the block byte for byte). A record is a 152-byte head (size, type,
// EXIF summary, GPS position, use count), the path and the keyword text, both
// UTF-16 without terminator.
//
// Paths are stored with their case and compared exactly; the path hash is
// computed over an upper-cased copy, so its values are those of upper-cased
// paths. No function here modifies a caller's buffer.
//
// Locking: PhotoDatabase::lock (recursive) guards the block. Walks hold it
// from their first to their last record; a record pointer stays valid only
// while the caller holds it (a compaction or a growing append moves records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CPhotoScanThread;

// PhotoDbRecord: the 152-byte head of a record, in memory and in the file
// (little-endian, no gaps); the path and then the tag text follow it. Code
// reads and writes the fields at the offsets below, taken from this layout.
#pragma pack(push, 1)
struct PhotoDbRecord {
    uint32_t marker;               // always 0xFFFFFFFF
    uint16_t lengthWord;           // bits 0-14 the record's length, bit 15 the seen flag
    uint16_t zero6;
    uint32_t hash;                 // PhotoDbPathHash of the path
    uint8_t fileType;              // ImageFileType
    uint8_t zero13;
    uint16_t width;
    uint16_t height;
    uint16_t zero18;
    uint32_t fileSize;             // low 32 bits
    uint32_t lastWrite;            // low 32 bits of the file time
    uint32_t exifWord;             // bit 0 EXIF; bits 1-4 month, 5-9 day, 10-23 year
    char maker[16];                // 7-bit, zero-terminated
    char model[32];
    uint8_t flashMetering;         // bits 0-1 colour space, 2-5 metering, 6-7 flash
    uint8_t isoBy50;
    uint8_t fNumberBy10;
    uint8_t zero83;
    uint16_t exposureNumerator;
    uint16_t exposureDenominator;  // 0 when absent
    uint8_t reserved;
    uint8_t zero89[33];
    uint16_t pathLength;           // bytes
    uint16_t tagLength;            // bytes
    uint16_t zero126;
    double latitude;               // degrees, North positive
    double longitude;              // degrees, West positive
    uint32_t useCount;
    uint32_t zero148;
};
#pragma pack(pop)
static_assert(sizeof(PhotoDbRecord) == 152);

// Field offsets of a record.
namespace photo_record {
constexpr size_t kMarker = offsetof(PhotoDbRecord, marker);
constexpr size_t kLengthWord = offsetof(PhotoDbRecord, lengthWord);
constexpr size_t kHash = offsetof(PhotoDbRecord, hash);
constexpr size_t kFileType = offsetof(PhotoDbRecord, fileType);
constexpr size_t kWidth = offsetof(PhotoDbRecord, width);
constexpr size_t kHeight = offsetof(PhotoDbRecord, height);
constexpr size_t kFileSize = offsetof(PhotoDbRecord, fileSize);
constexpr size_t kLastWrite = offsetof(PhotoDbRecord, lastWrite);
constexpr size_t kExifWord = offsetof(PhotoDbRecord, exifWord);
constexpr size_t kMaker = offsetof(PhotoDbRecord, maker);  // 16 bytes
constexpr size_t kModel = offsetof(PhotoDbRecord, model);  // 32 bytes
constexpr size_t kFlashMetering = offsetof(PhotoDbRecord, flashMetering);
constexpr size_t kIso = offsetof(PhotoDbRecord, isoBy50);
constexpr size_t kFNumber = offsetof(PhotoDbRecord, fNumberBy10);
constexpr size_t kExposureNumerator = offsetof(PhotoDbRecord, exposureNumerator);
constexpr size_t kExposureDenominator = offsetof(PhotoDbRecord, exposureDenominator);
constexpr size_t kReserved = offsetof(PhotoDbRecord, reserved);
constexpr size_t kPathLength = offsetof(PhotoDbRecord, pathLength);
constexpr size_t kTagLength = offsetof(PhotoDbRecord, tagLength);
constexpr size_t kLatitude = offsetof(PhotoDbRecord, latitude);
constexpr size_t kLongitude = offsetof(PhotoDbRecord, longitude);
constexpr size_t kUseCount = offsetof(PhotoDbRecord, useCount);
constexpr size_t kHeadSize = sizeof(PhotoDbRecord);
constexpr size_t kMaxRecord = 2048;
constexpr uint16_t kSeenFlag = 0x8000;
constexpr uint16_t kLengthMask = 0x7FFF;
constexpr uint32_t kMarkerValue = 0xFFFFFFFF;
}  // namespace photo_record

constexpr uint8_t kPhotoDbVersion = 3;

struct PhotoDatabase {
    std::vector<uint8_t> block;  // records back to back from offset 0; size() is the capacity
    size_t used = 0;             // bytes in use
    bool exists = false;         // a block has been set up (also an empty one)
    std::string path;            // PhotoScan.db
    mutable std::recursive_mutex lock;
    // Offsets of the records by path hash, for finds without a walk; records
    // from indexedUpTo on are indexed by the next find. Reset whenever
    // records move (load, compaction, free).
    mutable std::unordered_multimap<uint32_t, size_t> index;
    mutable size_t indexedUpTo = 0;
};

// The process-wide catalogue.
PhotoDatabase& ThePhotoDatabase();

// A read-only view of one record inside the block (valid under the lock).
struct PhotoRecordView {
    const uint8_t* bytes = nullptr;

    explicit operator bool() const { return bytes != nullptr; }
    uint16_t Length() const;  // bits 0-14 of the length word
    bool Seen() const;
    uint32_t Hash() const;
    int FileType() const { return bytes[photo_record::kFileType]; }
    uint16_t Width() const;
    uint16_t Height() const;
    uint32_t FileSize() const;
    uint32_t LastWrite() const;
    uint32_t ExifWord() const;
    std::string Maker() const;
    std::string Model() const;
    uint8_t FlashMetering() const { return bytes[photo_record::kFlashMetering]; }
    uint8_t IsoBy50() const { return bytes[photo_record::kIso]; }
    uint8_t FNumberBy10() const { return bytes[photo_record::kFNumber]; }
    uint16_t ExposureNumerator() const;
    uint16_t ExposureDenominator() const;
    uint8_t Reserved() const { return bytes[photo_record::kReserved]; }
    double Latitude() const;
    double Longitude() const;  // positive West
    uint32_t UseCount() const;
    std::u16string Path() const;
    std::u16string Tags() const;
};

// The 32-bit hash of a path, computed over its upper-cased (a-z) copy.
// "abc" hashes to 830641931; an empty path to 0.
uint32_t PhotoDbPathHash(std::u16string_view path);

// Distinct blank-separated words in order of first appearance (compared
// without regard to case), at most 16, each cut to 33 units.
int SplitTagWords(std::u16string_view text, std::vector<std::u16string>& words);

// The low 32 bits of a file time in 100 ns units since 1601.
uint32_t FileTimeLow32(int64_t seconds, int64_t nanoseconds);

// Loads db.path (set by the caller; the process-wide one is the per-user
// folder's PhotoScan.db). The chain is walked once: the first record whose
// marker or lengths are inconsistent, or that runs past the data, ends it;
// the scan rebuilds what followed. 1 when a block exists afterwards.
int PhotoDbLoad(PhotoDatabase& db);
// Writes a temporary file, flushes it and renames it over db.path. 0 when
// there is no block or the file cannot be written (the old file stays).
int PhotoDbSave(const PhotoDatabase& db);
// Drops the records without the seen flag. 0 when a damaged record was met
// (the database is then unchanged).
int PhotoDbCompact(PhotoDatabase& db);
void PhotoDbFree(PhotoDatabase& db);
void PhotoDbMarkAllUnseen(PhotoDatabase& db);
// The first record of the path (exact comparison), or an empty view. The
// caller holds db.lock while it uses the result.
PhotoRecordView PhotoDbFind(const PhotoDatabase& db, std::u16string_view path);
// Appends a record built by PhotoDbReadFileInfo; 0 when the block cannot grow.
int PhotoDbAppend(PhotoDatabase& db, const std::vector<uint8_t>& record);
// Overwrites the record at offset with one of the same length; 0 otherwise.
int PhotoDbReplaceAt(PhotoDatabase& db, size_t offset, const std::vector<uint8_t>& record);
// Takes the record at offset out of the block; the records behind it move up.
// 0 when there is no whole record there.
int PhotoDbRemoveAt(PhotoDatabase& db, size_t offset);
// After a file's metadata was rewritten: its record is read again, with the
// file's last-write time, and takes the place of the old one (in place when
// the lengths match, else the old records of the path go and the new one is
// appended), so that the file is never listed twice. 0 when the file cannot
// be read into a record or the block cannot grow (the old record then stays).
int PhotoDbRefreshFile(PhotoDatabase& db, const std::u16string& path);
// Sets or clears the seen flag of the record at offset.
void PhotoDbSetSeen(PhotoDatabase& db, size_t offset, bool seen);
// Raises the use count (2 for an edit, 1 for a preview) while below 0x7FFFFFFF.
int PhotoDbRaiseUseCount(PhotoDatabase& db, std::u16string_view path, uint32_t amount);

// The record at offset when it is whole and consistent inside the used part,
// with its path and, when tags is given, its tag text; otherwise an empty
// view and both texts empty. The caller holds db.lock.
PhotoRecordView PhotoDbGetText(const PhotoDatabase& db, size_t offset, std::u16string& path, std::u16string* tags);

// Calls visit(offset, record) for every record in block order under the lock,
// until it returns false. Every step is bounds-checked.
template <class Visit>
void PhotoDbForEach(const PhotoDatabase& db, Visit visit);

// Builds the record of one image file from its metadata (seen flag set, last
// write 0: the caller sets it). 0 when the metadata cannot be read, width or
// height is 0, or the path alone does not fit a record. Raises the thread's
// files-read count on success when a thread is given.
int PhotoDbReadFileInfo(const std::u16string& path, std::vector<uint8_t>& record, CPhotoScanThread* thread);

// Sets the last-write field of a record being built.
void SetRecordLastWrite(std::vector<uint8_t>& record, uint32_t lastWrite);

// ---- implementation of the walk ----

// The length of the record at offset when it is whole and consistent inside
// the used part, else 0.
size_t PhotoDbCheckedLength(const PhotoDatabase& db, size_t offset);

template <class Visit>
void PhotoDbForEach(const PhotoDatabase& db, Visit visit)
{
    std::lock_guard guard(db.lock);
    size_t offset = 0;
    while (offset < db.used) {
        const size_t length = PhotoDbCheckedLength(db, offset);
        if (length == 0) return;
        if (!visit(offset, PhotoRecordView{db.block.data() + offset})) return;
        offset += length;
    }
}
