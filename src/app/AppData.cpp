/*
 * Reads and writes config.dat as a fixed little-endian byte layout and runs the folder steps of
 * the start. InitAppData makes the folders first, then sets configPath, on which ReadAppConfig and
 * WriteAppConfig depend. Reading goes strictly forward, so each block must be consumed in full for
 * the next to line up. The writer cuts texts and counts to the limits the reader accepts. The
 * shared state is one AppGlobals, which carries no lock here.
 */
#include "app/AppData.h"

#include "app/Settings.h"
#include "platform/ByteOrder.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t kConfigVersion = 1;
constexpr size_t kNameUnits = 32;
constexpr size_t kPathUnits = 1024;

// Low byte first, whatever the machine's own order: 0x0140 goes out as 40 01.
void AppendU16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutUnits(std::string& out, const char16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) AppendU16(out, static_cast<uint16_t>(units[i]));
}

// Needs 2 * count readable bytes at p and a count of at least 1, because the last unit is
// overwritten with zero.
void GetUnits(const uint8_t* p, char16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(platform::GetU16LE(p + 2 * i));
    units[count - 1] = 0;  // a field always ends inside itself
}

// Text of a zero-terminated field, or of the whole field when unterminated.
std::u16string FieldText(const char16_t* units, size_t count)
{
    return std::u16string(units, std::find(units, units + count, u'\0'));
}

// A record splits at byte 64 (32 name units) and byte 2112 (1024 path units more); the remaining
// 512 bytes are kept as read, so a rewrite returns them unchanged.
int ReadFavorite(platform::CFile& file, FavoriteFolder& fav)
{
    uint8_t raw[kFavoriteBytes];
    if (!file.ReadExact(raw, sizeof raw)) return 0;
    GetUnits(raw, fav.name, kNameUnits);
    GetUnits(raw + 2 * kNameUnits, fav.path, kPathUnits);
    std::copy(raw + 2 * (kNameUnits + kPathUnits), raw + sizeof raw, fav.reserved);
    return 1;
}

// Reads favourites, folder and scan folders; false when the file is damaged
// before the scan folders (these may end early without harm).
bool ReadConfigBody(platform::CFile& file, AppGlobals& g)
{
    uint8_t version = 0;
    uint16_t count = 0;
    if (!file.ReadU8(version) || !file.ReadU16(count)) return false;
    for (size_t i = 0; i < count; ++i) {
        FavoriteFolder fav;
        if (!ReadFavorite(file, fav)) return false;
        // Records past the 256th are still read and dropped, since the folder length stands after
        // the last of them.
        if (g.favorites.size() < kMaxFavorites) g.favorites.push_back(fav);
    }
    uint16_t length = 0;
    // The stored length excludes the terminator, so 1023 passes and 1024 counts as damage.
    if (!file.ReadU16(length) || length >= kFolderUnits) return false;
    std::vector<uint8_t> raw(2 * static_cast<size_t>(length));
    if (length > 0 && !file.ReadExact(raw.data(), raw.size())) return false;
    g.currentFolder.clear();
    for (size_t i = 0; i < length; ++i) g.currentFolder += static_cast<char16_t>(platform::GetU16LE(&raw[2 * i]));
    // A terminator inside the stored length ends the folder there.
    g.currentFolder.resize(std::min(g.currentFolder.size(), g.currentFolder.find(u'\0')));

    uint16_t scanCount = 0;
    // A file that ends here is accepted with no scan folders; in the loop below, a record cut
    // short ends the list and keeps the ones before it.
    if (!file.ReadU16(scanCount)) return true;
    uint8_t record[2 * kScanFolderUnits];
    for (size_t i = 0; i < scanCount && file.ReadExact(record, sizeof record); ++i) {
        char16_t units[kScanFolderUnits];
        GetUnits(record, units, kScanFolderUnits);
        g.scanFolders.push_back(FieldText(units, kScanFolderUnits));
    }
    return true;
}

// Cuts at the first zero unit, then at maxUnits. Without a zero, find gives npos and substr takes
// the whole text.
std::u16string CutUnits(const std::u16string& text, size_t maxUnits)
{
    const std::u16string bare = text.substr(0, text.find(u'\0'));
    return bare.substr(0, std::min(bare.size(), maxUnits));
}

}  // namespace

// The three lists are emptied first, so a second call does not append to old entries.
int ReadAppConfig(AppGlobals& g, const std::u16string& picturesFolder)
{
    g.favorites.clear();
    g.currentFolder.clear();
    g.scanFolders.clear();
    const std::u16string pictures = CutUnits(picturesFolder, kFolderUnits - 1);
    platform::CFile file;
    if (!file.Open(g.configPath, platform::CFile::kRead)) {
        // Set before the write, so the new file already holds the default folder.
        g.currentFolder = pictures;
        WriteAppConfig(g);
        return 1;
    }
    if (!ReadConfigBody(file, g)) {
        // Favourites read before the damage was met are dropped. Scan folders need no clearing,
        // because the body reader fails only before it adds the first one.
        g.favorites.clear();
        g.currentFolder = pictures;
    }
    return 1;
}

int WriteAppConfig(const AppGlobals& g)
{
    if (g.configPath.empty()) return 0;
    // A file the user made read-only stays as it is, although a rename could
    // replace it: no write permission for us, or no write bit at all (which
    // also holds for root, who may write anything).
    struct stat st {};
    // When stat fails, as for a file that does not exist yet, the write goes ahead.
    if (::stat(g.configPath.c_str(), &st) == 0 &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(g.configPath.c_str(), W_OK) != 0))
        return 0;

    std::string out;
    out += static_cast<char>(kConfigVersion);
    // The stored count and the loop share this capped number; a count that differed from the
    // records would shift everything after them.
    const size_t favorites = std::min(g.favorites.size(), kMaxFavorites);
    AppendU16(out, static_cast<uint16_t>(favorites));
    for (size_t i = 0; i < favorites; ++i) {
        const FavoriteFolder& fav = g.favorites[i];
        PutUnits(out, fav.name, kNameUnits);
        PutUnits(out, fav.path, kPathUnits);
        out.append(reinterpret_cast<const char*>(fav.reserved), sizeof fav.reserved);
    }
    // At most 1023 units, the longest folder the reader takes back.
    const std::u16string folder = CutUnits(g.currentFolder, kFolderUnits - 1);
    AppendU16(out, static_cast<uint16_t>(folder.size()));
    PutUnits(out, folder.data(), folder.size());
    const size_t scans = std::min<size_t>(g.scanFolders.size(), 0xFFFF);
    AppendU16(out, static_cast<uint16_t>(scans));
    for (size_t i = 0; i < scans; ++i) {
        // Zero-filled, and the path takes at most 1023 units, so each record keeps its fixed size
        // and ends in a terminator.
        char16_t units[kScanFolderUnits] = {};
        const std::u16string path = CutUnits(g.scanFolders[i], kScanFolderUnits - 1);
        std::copy(path.begin(), path.end(), units);
        PutUnits(out, units, kScanFolderUnits);
    }
    return platform::WriteFileAtomic(g.configPath, out.data(), out.size());
}

// Only a missing application-data folder or per-user folder stops the start; the results of the
// maker's folder, the configuration and the registry write are not checked.
int InitAppData(AppGlobals& g, platform::CTempArea& temp, time_t now)
{
    const std::string appData = platform::AppDataFolder();
    if (appData.empty() || !platform::CreateFolderTree(appData, 0700)) return 0;
    const std::string userFolder = platform::UserDataFolder();
    if (!platform::CreateFolder(userFolder, 0700)) return 0;
    // The settings files of the album and the output live in the maker's
    // folder; their writers expect it to exist.
    platform::CreateFolder(platform::MakerDataFolder(), 0700);
    g.userDataFolder = userFolder;
    g.configPath = userFolder + "config.dat";

    std::string pictures = platform::PicturesFolder();
    // Drops the trailing slash, but leaves a lone "/" as it is.
    if (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
    ReadAppConfig(g, platform::ToUtf16(pictures));  // a damaged file falls back, never fails
    temp.PurgeStaleTempFiles(now);

    g.programFolder = platform::ProgramFolder();
    const std::string exe = platform::ExecutablePath();
    WriteRegString(setting::kProgramSection, setting::kPathName, platform::ToUtf16(exe));
    g.editionFlag = static_cast<int32_t>(ReadMachineSetting(setting::kEditionZedlar));
    return 1;
}

int HasEnoughTempSpace(const std::string& tempFolder, int64_t minBytes)
{
    // A negative figure means the free space is unknown and gives 0, whatever minBytes is.
    const int64_t free = platform::FreeDiskSpace(tempFolder);
    return free >= 0 && free >= minBytes ? 1 : 0;
}

AppGlobals& GetAppGlobals()
{
    // Built on the first call and kept until the process ends, so references to it stay valid.
    static AppGlobals globals;
    return globals;
}
