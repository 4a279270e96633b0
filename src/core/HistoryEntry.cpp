/*
 * Converts history entries to fixed-size little-endian records and back, and keeps lists of them,
 * page by page, in one file. The file holds a 16-bit page count, then for each page a fixed-length
 * path field, a 16-bit entry count and the records. Writer and reader must agree on this layout
 * and on the byte offsets used by EncodeHistoryEntry and DecodeHistoryEntry. A separate constant
 * table describes the step types and is searched by id.
 */
#include "core/HistoryEntry.h"

#include "platform/ByteOrder.h"

#include "platform/File.h"

#include <cstring>

namespace {

using platform::GetU16LE;
using platform::GetU32LE;
using platform::PutU16LE;
using platform::PutU32LE;

bool KnownKind(uint8_t kind)
{
    return kind == kHistoryLayer || kind == kHistoryRect || kind == kHistoryProperties || kind == kHistoryDocument;
}

// Length of the path field in 16-bit units. The writer keeps one for the ending zero, so a stored
// path has at most 511.
constexpr size_t kPathUnits = 512;

constexpr StepTypeInfo kStepTypes[] = {
    {kStepFilmAdjust, "hisFilmAdjust", 28, kHistoryLayer},
    {kStepRotateRight, "hisRR", 0, kHistoryDocument},
    {kStepRotateLeft, "hisRL", 0, kHistoryDocument},
    {kStepFlipHorizontal, "hisFH", 0, kHistoryDocument},
    {kStepFlipVertical, "hisFV", 0, kHistoryDocument},
    {kStepFreeRotate, "hisRotate", 24, kHistoryLayer},
    {kStepBarrel, "hisBarrel", 24, kHistoryDocument},
    {kStepImageSize, "hisIS", 40, kHistoryDocument},
    {kStepAutoLevel, "hisAutoLevel", 1, kHistoryLayer},
    {kStepAutoContrast, "hisAutoContrast", 1, kHistoryLayer},
    {kStepAutoColor, "menuColorAuto", 0, kHistoryLayer},
    {kStepBrightnessContrast, "hisBricon", 12, kHistoryLayer},
    {kStepColorMix, "hisColorMix", 72, kHistoryLayer},
    {kStepAdjustColor, "hisAdjColor", 56, kHistoryLayer},
    {kStepToneMaker, "hisToneMaker", 48, kHistoryLayer},
    {kStepCurve, "hisCurve", -1, kHistoryLayer},
    {kStepHSBCurve, "hisHSBCurve", 792, kHistoryLayer},
    {kStepThreshold, "hisThreshold", 20, kHistoryLayer},
    {kStepSharpen, "hisSharpen|hisSharpenTexture|hisAdvSharpen", 296, kHistoryLayer},
    {kStepEdgeShrink, "hisEdgeShrink", 8, kHistoryLayer},
    {kStepBlur, "menuBlur|hisAdvBlur", 8, kHistoryLayer},
    {kStepDiffuse, "hisDiffuse", 32, kHistoryLayer},
    {kStepNoiseReduction, "hisNR", 20, kHistoryLayer},
    {kStepDefog, "hisDefog", 12, kHistoryLayer},
    {kStepGradient, "hisGradient", 48, kHistoryLayer},
    {kStepDescreen, "hisDescreen", 16, kHistoryLayer},
    {kStepPurpleFringe, "hisPurpleFringe", 24, kHistoryLayer},
    {kStepEnhanceDynamic, "hisEnhanceDynamic", 16, kHistoryLayer},
    {kStepApplyScheme, "", -1, kHistoryLayer},
    {kStepSkin, "hisSkin", 40, kHistoryLayer},
};

}  // namespace

const StepTypeInfo* FindStepType(uint16_t id)
{
    // The first match wins, so ids have to be unique. The pointer leads into the constant table
    // and stays valid for the whole run.
    for (const StepTypeInfo& info : kStepTypes) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

void EncodeHistoryEntry(const HistoryEntry& entry, uint8_t* record)
{
    // Zeroes the units after the name and the bytes that no field uses, such as 74, 75 and 81, so
    // no leftover memory gets into the record.
    std::memset(record, 0, kHistoryEntrySize);
    // A name that fills all 32 units is stored without an ending zero; decoding then overwrites
    // its last unit with one.
    for (size_t i = 0; i < 32 && entry.name[i]; ++i) PutU16LE(record + 2 * i, entry.name[i]);
    PutU32LE(record + 64, static_cast<uint32_t>(entry.dataOffset));
    PutU32LE(record + 68, static_cast<uint32_t>(entry.dataSize));
    record[72] = entry.kind;
    record[73] = entry.layerIndex;
    PutU32LE(record + 76, static_cast<uint32_t>(entry.layerId));
    record[80] = entry.hasStep;
    PutU16LE(record + 82, entry.stepType);
    // Only the inline part of the parameters is stored, while paramLength keeps the full length. A
    // length above the inline limit is how decoding learns that bytes are missing.
    std::memcpy(record + 84, entry.params, kHistoryInlineParams);
    PutU32LE(record + 1108, entry.paramLength);
    // Bits 32 to 47 go here, apart from the low words at 64 and 68, so values up to 2^48 - 1 are
    // held. An offset of 0x123456789 is stored as 0x23456789 at 64 and 1 at 1112.
    PutU16LE(record + 1112, static_cast<uint16_t>(entry.dataOffset >> 32));
    PutU16LE(record + 1114, static_cast<uint16_t>(entry.dataSize >> 32));
}

int DecodeHistoryEntry(const uint8_t* record, HistoryEntry& entry)
{
    // Tested before entry is written, so a refused record leaves the caller's entry as it was.
    if (!KnownKind(record[72])) return 0;
    entry = HistoryEntry{};
    for (size_t i = 0; i < 32; ++i) entry.name[i] = static_cast<char16_t>(GetU16LE(record + 2 * i));
    entry.name[31] = 0;
    entry.dataOffset = GetU32LE(record + 64) | (uint64_t{GetU16LE(record + 1112)} << 32);
    entry.dataSize = GetU32LE(record + 68) | (uint64_t{GetU16LE(record + 1114)} << 32);
    entry.kind = record[72];
    entry.layerIndex = record[73];
    entry.layerId = static_cast<int32_t>(GetU32LE(record + 76));
    entry.hasStep = record[80];
    entry.stepType = GetU16LE(record + 82);
    std::memcpy(entry.params, record + 84, kHistoryInlineParams);
    entry.paramLength = GetU32LE(record + 1108);
    if (entry.paramLength > kHistoryInlineParams) {
        // The bytes lay in a separate block of the writing run: not recoverable.
        entry.paramLength = 0;
        // Only the step is given up; the entry itself is kept and decoding still succeeds.
        entry.hasStep = 0;
    }
    return 1;
}

int WriteStatusFlagFile(const std::string& path, const std::vector<StatusFlagPage>& pages)
{
    // No pages means no file: an existing one is deleted, and success is reported whatever the
    // deletion returns.
    if (pages.empty()) {
        platform::DeleteFileAt(path);
        return 1;
    }
    if (pages.size() > 65535) return 0;
    std::vector<uint8_t> bytes(2);
    PutU16LE(bytes.data(), static_cast<uint16_t>(pages.size()));
    for (const StatusFlagPage& page : pages) {
        const size_t count = page.entries ? page.entries->size() : 0;
        if (page.swapPath.size() >= kPathUnits || count > 65535) return 0;
        const size_t start = bytes.size();
        // The added bytes are zero, which ends the path. resize may move the buffer, so the
        // position is kept as an index and the pointer is taken afterwards.
        bytes.resize(start + kPathUnits * 2 + 2 + count * kHistoryEntrySize);
        uint8_t* p = bytes.data() + start;
        for (size_t i = 0; i < page.swapPath.size(); ++i) PutU16LE(p + 2 * i, page.swapPath[i]);
        PutU16LE(p + kPathUnits * 2, static_cast<uint16_t>(count));
        p += kPathUnits * 2 + 2;
        for (size_t i = 0; i < count; ++i) EncodeHistoryEntry((*page.entries)[i], p + i * kHistoryEntrySize);
    }
    return platform::WriteFileAtomic(path, bytes.data(), bytes.size());
}

int ReadStatusFlagFile(const std::string& path, std::vector<StatusFlagPageData>& pages)
{
    // Emptied at the start and again when a later page fails, so the caller gets either all pages
    // or none.
    pages.clear();
    platform::CFile file;
    if (!file.Open(path, platform::CFile::kRead)) return 0;
    uint16_t pageCount = 0;
    // Page and entry counts outside 1..256 reject the whole file, which also bounds the memory a
    // damaged file can claim.
    if (!file.ReadU16(pageCount) || pageCount < 1 || pageCount > 256) return 0;
    std::vector<uint8_t> pathBytes(kPathUnits * 2);
    uint8_t record[kHistoryEntrySize];
    for (uint16_t p = 0; p < pageCount; ++p) {
        StatusFlagPageData page;
        uint16_t entryCount = 0;
        if (!file.ReadExact(pathBytes.data(), pathBytes.size()) || !file.ReadU16(entryCount) || entryCount < 1 ||
            entryCount > 256) {
            pages.clear();
            return 0;
        }
        for (size_t i = 0; i < kPathUnits; ++i) {
            const char16_t unit = static_cast<char16_t>(GetU16LE(pathBytes.data() + 2 * i));
            // The path ends at the first zero unit; a field without one yields all 512 units.
            if (!unit) break;
            page.swapPath.push_back(unit);
        }
        for (uint16_t e = 0; e < entryCount; ++e) {
            HistoryEntry entry;
            if (!file.ReadExact(record, sizeof(record)) || !DecodeHistoryEntry(record, entry)) {
                pages.clear();
                return 0;
            }
            page.entries.push_back(std::move(entry));
        }
        pages.push_back(std::move(page));
    }
    return 1;
}
