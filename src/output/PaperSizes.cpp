/*
 * Keeps a list of named paper sizes and converts it to and from a compact binary file.
 * LoadPaperSizes and SavePaperSizes work on a PaperSizeList, whose file path is looked up on first
 * need, and leave the byte format to ParsePaperSizes and SerializePaperSizes. The remaining
 * functions edit the presets in memory only, so a change reaches the disk when SavePaperSizes is
 * called. Names live in fixed arrays that are kept zero-terminated.
 */
#include "output/PaperSizes.h"

#include <algorithm>
#include <cstring>

#include "core/PresetFiles.h"

namespace {

// Folds A to Z only; accented and other letters have to match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// Shifting the bits out lowest byte first gives the same file on any byte order, and GetF64 reads
// them back the same way.
void PutF64(uint8_t* p, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double GetF64(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t{p[i]} << (8 * i);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// The file starts with the record size in two bytes, low byte first. Each record then holds width
// at 0, height at 8 and the name from 16, two bytes per unit.
std::string SerializePaperSizes(const std::vector<PaperSizePreset>& presets)
{
    std::string bytes(2 + presets.size() * kPaperSizeRecordSize, '\0');
    bytes[0] = static_cast<char>(kPaperSizeRecordSize & 0xFF);
    bytes[1] = static_cast<char>(kPaperSizeRecordSize >> 8);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data()) + 2;
    for (const PaperSizePreset& preset : presets) {
        PutF64(p, preset.width);
        PutF64(p + 8, preset.height);
        for (size_t i = 0; i < kPaperSizeNameUnits; ++i) {
            p[16 + 2 * i] = static_cast<uint8_t>(preset.name[i]);
            p[16 + 2 * i + 1] = static_cast<uint8_t>(preset.name[i] >> 8);
        }
        p += kPaperSizeRecordSize;
    }
    return bytes;
}

int ParsePaperSizes(std::string_view bytes, std::vector<PaperSizePreset>& out)
{
    out.clear();
    if (bytes.size() < 2) return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t recordSize = data[0] | data[1] << 8;
    // A size of zero would keep the loop below from advancing, and a larger one would overrun the
    // record buffer.
    if (recordSize == 0 || recordSize > kPaperSizeRecordSize) return 0;
    // An incomplete record at the end is dropped, as are records beyond kMaxPaperSizes.
    for (size_t at = 2; at + recordSize <= bytes.size() && out.size() < kMaxPaperSizes; at += recordSize) {
        // Zeroed for each record, so fields missing from a shorter record read as zero: with a
        // record size of 16 the name comes out empty.
        uint8_t record[kPaperSizeRecordSize] = {};
        std::memcpy(record, data + at, recordSize);
        PaperSizePreset preset;
        preset.width = GetF64(record);
        preset.height = GetF64(record + 8);
        for (size_t i = 0; i < kPaperSizeNameUnits; ++i) {
            preset.name[i] = static_cast<char16_t>(record[16 + 2 * i] | record[16 + 2 * i + 1] << 8);
        }
        // A full name in the file carries no terminator of its own.
        preset.name[kPaperSizeNameUnits - 1] = 0;
        out.push_back(preset);
    }
    return 1;
}

int GetPaperSizePath(PaperSizeList& list)
{
    // A path found once is kept, so changing userFolder later has no effect until filePath is
    // emptied.
    if (!list.filePath.empty()) return 1;
    return UserPresetFilePath(kPaperSizeFileName, list.userFolder, list.filePath);
}

void LoadPaperSizes(PaperSizeList& list)
{
    // Cleared first, so a failed lookup or read leaves an empty list and not the old one.
    list.presets.clear();
    if (!GetPaperSizePath(list)) return;
    std::string bytes;
    if (!ReadUserOrShippedPresets(list.filePath, kPaperSizeFileName, bytes)) return;
    ParsePaperSizes(bytes, list.presets);
}

int SavePaperSizes(PaperSizeList& list)
{
    if (!GetPaperSizePath(list)) return 0;
    return WriteUserPresets(list.filePath, SerializePaperSizes(list.presets));
}

std::u16string_view PaperSizeName(const PaperSizePreset& preset)
{
    const std::u16string_view all(preset.name, kPaperSizeNameUnits);
    // Without a terminator find gives npos, and the minimum then takes the whole array. The view
    // points into the preset and must not outlive it.
    return all.substr(0, std::min(all.find(u'\0'), all.size()));
}

void SetPaperSizeName(PaperSizePreset& preset, std::u16string_view name)
{
    // Clearing the whole array removes the rest of a longer old name, which would otherwise be
    // saved too, and supplies the terminator. The name passed in must not be a view of this same
    // preset.
    std::fill(std::begin(preset.name), std::end(preset.name), u'\0');
    const size_t n = std::min(name.size(), kPaperSizeNameUnits - 1);
    std::copy_n(name.begin(), n, preset.name);
}

void SortPaperSizesByArea(std::vector<PaperSizePreset>& presets)
{
    // Smallest area first: 4 x 6 (24) comes before 5 x 7 (35), while 4 x 6 and 3 x 8 keep their
    // order.
    std::stable_sort(presets.begin(), presets.end(), [](const PaperSizePreset& a, const PaperSizePreset& b) {
        return a.width * a.height < b.width * b.height;
    });
}

int AddOrReplacePaperSize(std::vector<PaperSizePreset>& presets, std::u16string_view name, double width,
                          double height)
{
    // Cut to the stored length before comparing; otherwise an overlong name would never match its
    // own shortened entry and would be added again.
    const std::u16string_view cut = name.substr(0, kPaperSizeNameUnits - 1);
    for (PaperSizePreset& preset : presets) {
        if (SameIgnoringCase(PaperSizeName(preset), cut)) {
            // A replaced entry keeps its place and the spelling of its name, and this works even
            // when the list is full.
            preset.width = width;
            preset.height = height;
            return 1;
        }
    }
    if (presets.size() >= kMaxPaperSizes) return 0;
    PaperSizePreset preset;
    preset.width = width;
    preset.height = height;
    SetPaperSizeName(preset, cut);
    presets.push_back(preset);
    return 1;
}
