#include "app/StatusFlag.h"

#include "platform/File.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr size_t kMaxCount = 0xFFFF;
constexpr size_t kPathBytes = 2 * kStatusPathUnits;

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void AppendU16(std::string& out, uint16_t v)
{
    uint8_t b[2];
    PutU16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}

}  // namespace

void EncodeRecoveryEntry(const RecoveryEntry& e, uint8_t* out)
{
    std::memset(out, 0, kStatusEntryBytes);  // alignment bytes are 0
    for (size_t i = 0; i < e.name.size(); ++i) PutU16(out + 2 * i, static_cast<uint16_t>(e.name[i]));
    PutU32(out + 64, static_cast<uint32_t>(e.dataOffset));
    PutU32(out + 68, static_cast<uint32_t>(e.dataSize));
    PutU16(out + 1112, static_cast<uint16_t>(e.dataOffset >> 32));
    PutU16(out + 1114, static_cast<uint16_t>(e.dataSize >> 32));
    out[72] = e.kind;
    out[73] = e.layerIndex;
    PutU32(out + 76, static_cast<uint32_t>(e.layerId));
    out[80] = e.hasStep;
    PutU16(out + 82, e.stepType);
    std::memcpy(out + 84, e.params.data(), e.params.size());
    PutU32(out + 1108, e.paramLength);
}


void DecodeRecoveryEntry(const uint8_t* in, RecoveryEntry& e)
{
    for (size_t i = 0; i < e.name.size(); ++i) e.name[i] = static_cast<char16_t>(GetU16(in + 2 * i));
    e.name.back() = 0;
    e.dataOffset = GetU32(in + 64) | (uint64_t{GetU16(in + 1112)} << 32);
    e.dataSize = GetU32(in + 68) | (uint64_t{GetU16(in + 1114)} << 32);
    e.kind = in[72];
    e.layerIndex = in[73];
    e.layerId = static_cast<int32_t>(GetU32(in + 76));
    e.hasStep = in[80];
    e.stepType = GetU16(in + 82);
    std::memcpy(e.params.data(), in + 84, e.params.size());
    e.paramLength = GetU32(in + 1108);
}

int WriteRecoveryFile(const std::string& path, const std::vector<RecoveryPage>& pages)
{
    if (pages.empty()) {
        platform::DeleteFileAt(path);
        return 1;
    }
    const size_t pageCount = std::min(pages.size(), kMaxCount);
    std::string out;
    AppendU16(out, static_cast<uint16_t>(pageCount));
    uint8_t record[kStatusEntryBytes];
    for (size_t p = 0; p < pageCount; ++p) {
        const RecoveryPage& page = pages[p];
        uint8_t pathField[kPathBytes] = {};
        const size_t units = std::min(page.historyPath.size(), kStatusPathUnits - 1);
        for (size_t i = 0; i < units; ++i) PutU16(pathField + 2 * i, static_cast<uint16_t>(page.historyPath[i]));
        out.append(reinterpret_cast<const char*>(pathField), kPathBytes);
        const size_t count = std::min(page.entries.size(), kMaxCount);
        AppendU16(out, static_cast<uint16_t>(count));
        for (size_t i = 0; i < count; ++i) {
            EncodeRecoveryEntry(page.entries[i], record);
            out.append(reinterpret_cast<const char*>(record), sizeof record);
        }
    }
    return platform::WriteFileAtomic(path, out.data(), out.size());
}

int ReadRecoveryFile(const std::string& path, std::vector<RecoveryPage>& pages)
{
    pages.clear();
    std::string data;
    if (!platform::ReadWholeFile(path, data) || data.size() < 2) return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t pos = 0;
    const size_t pageCount = GetU16(bytes);
    pos += 2;
    for (size_t p = 0; p < pageCount; ++p) {
        if (data.size() - pos < kPathBytes + 2) break;
        RecoveryPage page;
        char16_t units[kStatusPathUnits];
        for (size_t i = 0; i < kStatusPathUnits; ++i) units[i] = static_cast<char16_t>(GetU16(bytes + pos + 2 * i));
        units[kStatusPathUnits - 1] = 0;
        page.historyPath = units;
        pos += kPathBytes;
        const size_t count = GetU16(bytes + pos);
        pos += 2;
        if (count == 0 || (data.size() - pos) / kStatusEntryBytes < count) break;
        page.entries.resize(count);
        for (size_t i = 0; i < count; ++i, pos += kStatusEntryBytes) DecodeRecoveryEntry(bytes + pos, page.entries[i]);
        pages.push_back(std::move(page));
    }
    return pages.empty() ? 0 : 1;
}

int ValidateRecoveryPage(RecoveryPage& page)
{
    struct stat st {};
    const std::string swapPath = platform::ToUtf8(page.historyPath);
    if (page.entries.empty() || swapPath.empty() || ::stat(swapPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const uint64_t swapSize = static_cast<uint64_t>(st.st_size);
    for (RecoveryEntry& e : page.entries) {
        if (e.dataOffset > swapSize || e.dataSize > swapSize - e.dataOffset) return 0;
        if (e.paramLength > kInlineParamBytes) {
            e.hasStep = 0;
            e.stepType = 0;
            e.paramLength = 0;
        }
    }
    return 1;
}

int RecoverAfterCrash(const std::string& path, int startMode, IRecoveryHost& host)
{
    if (startMode != 0 || !platform::FileExists(path)) return 0;
    if (!host.AskRecover()) return 0;
    std::vector<RecoveryPage> pages;
    ReadRecoveryFile(path, pages);
    int rebuilt = 0;
    for (RecoveryPage& page : pages) {
        if (ValidateRecoveryPage(page) && host.RebuildPage(page)) ++rebuilt;
    }
    platform::DeleteFileAt(path);
    return rebuilt;
}
