/*
 * Keeps named width and height pairs in a list and converts them to and from a small binary file.
 * Loading settles the path, reads the user's or the shipped bytes and parses them into the list;
 * saving settles the same path and writes the whole list. Names are fixed arrays, so lookup and
 * sorting go through RatioPresetName, which finds where the text ends.
 */
#include "editor/RatioPresets.h"

#include <algorithm>
#include <cstring>

#include "core/PresetFiles.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Utf.h"

namespace {

void PutI32(uint8_t* p, int32_t v)
{
    // Shifting the unsigned value, lowest byte first, gives the same file on a machine of either
    // byte order.
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetI32(const uint8_t* p)
{
    // Each byte is widened to unsigned first; as an int, a byte of 128 or more shifted by 24 would
    // reach the sign bit.
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

}  // namespace

std::u16string_view RatioPresetName(const LockRatioPreset& preset)
{
    size_t n = 0;
    while (n < kRatioPresetNameUnits && preset.name[n] != 0) ++n;
    // The view points into the preset and must not outlive it. A name without a terminator gives
    // all 32 units.
    return {preset.name, n};
}

void SetRatioPresetName(LockRatioPreset& preset, std::u16string_view name)
{
    // Clearing the whole array supplies the terminator and removes the rest of a longer old name,
    // which would otherwise reach the file, since all 32 units are written.
    std::memset(preset.name, 0, sizeof preset.name);
    const size_t n = std::min(name.size(), kRatioPresetNameUnits - 1);
    for (size_t i = 0; i < n; ++i) preset.name[i] = name[i];
}

std::string SerializeRatioPresets(const std::vector<LockRatioPreset>& presets)
{
    // Two presets take 2 + 2 * 72 = 146 bytes.
    std::string bytes(2 + presets.size() * kRatioPresetSize, '\0');
    bytes[0] = static_cast<char>(kRatioPresetSize & 0xFF);
    bytes[1] = static_cast<char>(kRatioPresetSize >> 8);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data()) + 2;
    for (const LockRatioPreset& preset : presets) {
        for (size_t i = 0; i < kRatioPresetNameUnits; ++i) {
            p[2 * i] = static_cast<uint8_t>(preset.name[i]);
            p[2 * i + 1] = static_cast<uint8_t>(preset.name[i] >> 8);
        }
        // The name fills 32 * 2 = 64 bytes, so the two numbers start at 64 and 68 and the record
        // ends at 72.
        PutI32(p + 64, preset.width);
        PutI32(p + 68, preset.height);
        p += kRatioPresetSize;
    }
    return bytes;
}

int ParseRatioPresets(std::string_view bytes, std::vector<LockRatioPreset>& out)
{
    if (bytes.size() < 2) return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t recordSize = data[0] | data[1] << 8;
    if (recordSize == 0 || recordSize > kRatioPresetSize) return 0;
    out.clear();
    // An incomplete last record is ignored: 150 bytes with size 72 hold two records and 4 spare
    // bytes.
    for (size_t at = 2; at + recordSize <= bytes.size(); at += recordSize) {
        uint8_t record[kRatioPresetSize] = {};
        std::memcpy(record, data + at, recordSize);
        LockRatioPreset preset;
        for (size_t i = 0; i < kRatioPresetNameUnits; ++i) {
            preset.name[i] = static_cast<char16_t>(record[2 * i] | record[2 * i + 1] << 8);
        }
        // A full name in the file carries no terminator of its own.
        preset.name[kRatioPresetNameUnits - 1] = 0;
        preset.width = GetI32(record + 64);
        preset.height = GetI32(record + 68);
        if (preset.width <= 0 || preset.height <= 0) continue;
        out.push_back(preset);
    }
    return 1;
}

int GetRatioPresetPath(RatioPresetList& list)
{
    if (!list.filePath.empty()) return 1;
    return UserPresetFilePath(kRatioPresetFileName, list.userFolder, list.filePath);
}

int LoadRatioPresets(RatioPresetList& list)
{
    if (!GetRatioPresetPath(list)) return 0;
    std::string bytes;
    if (!ReadUserOrShippedPresets(list.filePath, kRatioPresetFileName, bytes)) return 1;
    return ParseRatioPresets(bytes, list.presets);
}

int SaveRatioPresets(RatioPresetList& list)
{
    if (!GetRatioPresetPath(list)) return 0;
    return WriteUserPresets(list.filePath, SerializeRatioPresets(list.presets));
}

LockRatioPreset* FindRatioPreset(RatioPresetList& list, std::u16string_view name)
{
    for (LockRatioPreset& preset : list.presets) {
        // The returned pointer goes into the vector, so adding or removing presets can invalidate
        // it, and sorting can put another preset there.
        if (platform::EqualsIgnoreCase(RatioPresetName(preset), name)) return &preset;
    }
    return nullptr;
}

void SortRatioPresets(RatioPresetList& list)
{
    if (list.presets.size() < 2) return;
    std::stable_sort(list.presets.begin(), list.presets.end(), [](const LockRatioPreset& a, const LockRatioPreset& b) {
        const std::u16string_view x = RatioPresetName(a), y = RatioPresetName(b);
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            const char16_t p = platform::FoldCase16(x[i]), q = platform::FoldCase16(y[i]);
            if (p != q) return p < q;
        }
        // When one name begins the other, the shorter sorts first: "4:3" comes before "4:3 wide".
        return x.size() < y.size();
    });
}

const LockRatioPreset* GetRatioPreset(const RatioPresetList& list, size_t index)
{
    return index < list.presets.size() ? &list.presets[index] : nullptr;
}
