/*
 * Keeps user-visible names for places in a list of fixed-size records, stored as a two-byte record
 * size followed by the raw records. Loading, looking up and naming work on the list in memory;
 * only SaveGpsPlaceNames writes it back. Both file functions first settle the path through
 * GetGpsNamePath.
 */
#include "album/GpsNames.h"

#include "core/StringEllipsis.h"
#include "platform/File.h"
#include "platform/Folders.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kRecordSize = sizeof(GpsPlaceRecord);

bool Names(const SearchCondition& record, const SearchCondition& node)
{
    // The record's b is both a tolerance and a value that must match. With a record of a = 1000, b
    // = 50, a node with b = 50 matches at a = 1049 but not at 1050. Widening to 64 bits keeps the
    // subtraction from overflowing.
    return std::llabs(int64_t{record.a} - node.a) < record.b && record.b == node.b;
}

}  // namespace

int GetGpsNamePath(GpsPlaceList& list)
{
    if (!list.filePath.empty()) return 1;
    const std::string folder = platform::MakerDataFolder();
    if (folder.empty() || !platform::CreateFolderTree(folder, 0700)) return 0;
    list.folder = folder;
    list.filePath = folder + "gpsname.set";
    return 1;
}

int LoadGpsPlaceNames(GpsPlaceList& list)
{
    if (!GetGpsNamePath(list)) return 0;
    std::string bytes;
    // The program folder's copy is read only when the user's own file cannot be; with neither, the
    // list stays as it was and the call still succeeds.
    if (!platform::ReadWholeFile(list.filePath, bytes) &&
        !platform::ReadWholeFile(platform::WithSlash(platform::ProgramFolder()) + "gpsname.set", bytes))
        return 1;
    if (bytes.size() < 2) return 1;
    const size_t size = static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8);
    // Larger records would overrun the struct in the memcpy below. Rejecting them before the clear
    // keeps the old list.
    if (size > kRecordSize) return 0;
    list.records.clear();
    // A size of 0 would never advance: the file then holds no records.
    for (size_t pos = 2; size != 0 && bytes.size() - pos >= size; pos += size) {
        GpsPlaceRecord record;
        // Shorter stored records are accepted, and the fields they lack stay zero. An incomplete
        // last record is dropped: with size 40 and 100 bytes, records start at 2 and 42, and the
        // final 18 bytes are ignored.
        std::memset(&record, 0, sizeof(record));
        std::memcpy(&record, bytes.data() + pos, size);
        list.records.push_back(record);
    }
    return 1;
}

int SaveGpsPlaceNames(GpsPlaceList& list)
{
    if (!GetGpsNamePath(list)) return 0;
    std::string out;
    out.push_back(static_cast<char>(kRecordSize & 0xFF));
    out.push_back(static_cast<char>(kRecordSize >> 8));
    for (const GpsPlaceRecord& record : list.records)
        out.append(reinterpret_cast<const char*>(&record), sizeof(record));
    return platform::WriteFileAtomic(list.filePath, out.data(), out.size());
}

int FindGpsPlace(const GpsPlaceList& list, const SearchCondition& latitude, const SearchCondition& longitude)
{
    for (size_t i = 0; i < list.records.size(); ++i) {
        const GpsPlaceRecord& record = list.records[i];
        if (Names(record.latitude, latitude) && Names(record.longitude, longitude)) return static_cast<int>(i);
    }
    return -1;
}

int SetGpsPlaceName(GpsPlaceList& list, const SearchCondition& latitude, const SearchCondition& longitude,
                    std::u16string_view name)
{
    const std::u16string text(name);
    int index = FindGpsPlace(list, latitude, longitude);
    if (index < 0) {
        GpsPlaceRecord record;
        std::memset(&record, 0, sizeof(record));
        record.latitude = latitude;
        record.longitude = longitude;
        list.records.push_back(record);
        index = static_cast<int>(list.records.size()) - 1;
    }
    char16_t* field = list.records[static_cast<size_t>(index)].name;
    // Clears the whole field so that no tail of a longer old name reaches the file, since records
    // are saved as raw bytes.
    std::memset(field, 0, 32 * sizeof(char16_t));
    CopyStringEllipsis(field, 32, text.c_str());
    return index;
}
