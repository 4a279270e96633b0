/*
 * Keeps named presets in a list and moves them to and from a file of fixed-size records. Loading
 * and saving both go through GetJpegPresetPath, which fills the list's path on first use, while
 * parsing and serialising work on plain byte strings and touch no file. Names are fixed-length
 * fields, so lookups measure them with NameOf first.
 */
#include "output/JpegPresets.h"

#include <cstring>

#include "core/PresetFiles.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Utf.h"

namespace {

std::u16string_view NameOf(const JpegPreset& preset)
{
    size_t n = 0;
    while (n < kJpegPresetNameUnits && preset.name[n] != 0) ++n;
    return {preset.name, n};
}

}  // namespace

void SetJpegPresetName(JpegPreset& preset, std::u16string_view name)
{
    // Clearing the whole field leaves a terminator after the at most 31 copied units, and no
    // remains of a longer old name reach the saved bytes.
    std::memset(preset.name, 0, sizeof preset.name);
    const size_t n = name.size() < kJpegPresetNameUnits - 1 ? name.size() : kJpegPresetNameUnits - 1;
    for (size_t i = 0; i < n; ++i) preset.name[i] = name[i];
}

std::string SerializeJpegPresets(const std::vector<JpegPreset>& presets)
{
    std::string bytes(2 + presets.size() * kJpegPresetSize, '\0');
    // Low byte first: 2432 is stored as 0x80, 0x09.
    bytes[0] = static_cast<char>(kJpegPresetSize & 0xFF);
    bytes[1] = static_cast<char>(kJpegPresetSize >> 8);
    uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data()) + 2;
    for (const JpegPreset& preset : presets) {
        for (size_t i = 0; i < kJpegPresetNameUnits; ++i) {
            p[2 * i] = static_cast<uint8_t>(preset.name[i]);
            p[2 * i + 1] = static_cast<uint8_t>(preset.name[i] >> 8);
        }
        WriteJpegOptimizeParams(preset.params, p + 2 * kJpegPresetNameUnits);
        p += kJpegPresetSize;
    }
    return bytes;
}

int ParseJpegPresets(const std::string& bytes, std::vector<JpegPreset>& out)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t recordSize = bytes.size() >= 2 ? (data[0] | data[1] << 8) : 0;
    // Refused before out is cleared; a larger record would overrun the buffer used below.
    if (recordSize > kJpegPresetSize) return 0;
    out.clear();
    if (recordSize == 0) return 1;
    // Short records are allowed, so a small file may still hold thousands.
    out.reserve((bytes.size() - 2) / recordSize);
    // A cut-off last record is ignored: 5000 bytes at record size 2432 give two presets, with 134
    // bytes left over.
    for (size_t at = 2; at + recordSize <= bytes.size(); at += recordSize) {
        uint8_t record[kJpegPresetSize] = {};
        std::memcpy(record, data + at, recordSize);
        JpegPreset preset;
        for (size_t i = 0; i < kJpegPresetNameUnits; ++i) {
            preset.name[i] = static_cast<char16_t>(record[2 * i] | record[2 * i + 1] << 8);
        }
        // Names from the file carry no terminator of their own when full.
        preset.name[kJpegPresetNameUnits - 1] = 0;
        // The full size is passed because a short record has already been padded with zeros.
        ReadJpegOptimizeParams(record + 2 * kJpegPresetNameUnits, kJpegOptimizeParamsSize, preset.params);
        out.push_back(preset);
    }
    return 1;
}

int GetJpegPresetPath(JpegPresetList& list)
{
    if (!list.filePath.empty()) return 1;
    return UserPresetFilePath(kJpegPresetFileName, list.userFolder, list.filePath);
}

int LoadJpegPresets(JpegPresetList& list)
{
    if (!GetJpegPresetPath(list)) return 0;
    std::string bytes;
    if (!ReadUserOrShippedPresets(list.filePath, kJpegPresetFileName, bytes)) return 1;
    return ParseJpegPresets(bytes, list.presets);
}

int SaveJpegPresets(JpegPresetList& list)
{
    if (!GetJpegPresetPath(list)) return 0;
    return WriteUserPresets(list.filePath, SerializeJpegPresets(list.presets));
}

JpegPreset* FindJpegPreset(JpegPresetList& list, std::u16string_view name)
{
    for (JpegPreset& preset : list.presets) {
        // The pointer leads into list.presets, so adding, removing or reloading presets can
        // invalidate it.
        if (platform::EqualsIgnoreCase(NameOf(preset), name)) return &preset;
    }
    return nullptr;
}
