// The crop ratio presets: named width/height pairs kept in lockratio.set in
// the maker's per-user folder (a copy in the program folder serves while the
// user has none). File, little-endian: u16 record size (written as 72), then
// records of that size back to back; a record is a UTF-16 name of 32 units
// (zero-terminated), an i32 width and an i32 height. Shorter records load
// with a zero tail. Presets with a side of 0 or below are dropped on reading:
// a ratio needs two positive numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kRatioPresetNameUnits = 32;
constexpr size_t kRatioPresetSize = 72;
// Names are entered with at most this many units.
constexpr int32_t kRatioPresetNameInput = 30;
inline constexpr const char* kRatioPresetFileName = "lockratio.set";

struct LockRatioPreset {
    char16_t name[kRatioPresetNameUnits] = {};
    int32_t width = 0;
    int32_t height = 0;
};

struct RatioPresetList {
    std::vector<LockRatioPreset> presets;  // in file order until sorted
    std::string userFolder;                // UTF-8, ends in '/'; made once
    std::string filePath;                  // the user's lockratio.set
};

// The file's bytes for a list.
std::string SerializeRatioPresets(const std::vector<LockRatioPreset>& presets);
// 1 with out replaced by the file's presets; 0 with out untouched when the
// record size is missing, 0 or above 72.
int ParseRatioPresets(std::string_view bytes, std::vector<LockRatioPreset>& out);

// Fills the list's folder and file path once, making the maker's folder. 0 on error.
int GetRatioPresetPath(RatioPresetList& list);
// 1 also when neither file exists (the list stays as it was); 0 when the
// folder cannot be had or the file's record size is refused.
int LoadRatioPresets(RatioPresetList& list);
// Replaces the user's file; 0 when it cannot be written.
int SaveRatioPresets(RatioPresetList& list);

// The first preset named name, ignoring case; null for none.
LockRatioPreset* FindRatioPreset(RatioPresetList& list, std::u16string_view name);
// By name ignoring case, ascending, stable.
void SortRatioPresets(RatioPresetList& list);
// The preset at a 0-based index; null outside the list.
const LockRatioPreset* GetRatioPreset(const RatioPresetList& list, size_t index);
// The name as a view (up to its terminator).
std::u16string_view RatioPresetName(const LockRatioPreset& preset);
// Sets the name, cut to 31 units.
void SetRatioPresetName(LockRatioPreset& preset, std::u16string_view name);
