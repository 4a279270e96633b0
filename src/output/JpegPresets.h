// The JPEG presets: named optimiser blocks kept in jpgsave.set in the maker's
// per-user folder (a copy in the program folder serves when the user's file
// cannot be opened). File: u16 record size, then records of that size to the
// end; a record is a UTF-16 name of 32 units and a stored JpegOptimizeParams
// (2432 bytes in all). Shorter records (older layouts) load with a zero tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/JpegSaveParams.h"

constexpr size_t kJpegPresetNameUnits = 32;
constexpr size_t kJpegPresetSize = 2 * kJpegPresetNameUnits + kJpegOptimizeParamsSize;  // 2432
inline constexpr const char* kJpegPresetFileName = "jpgsave.set";

struct JpegPreset {
    char16_t name[kJpegPresetNameUnits] = {};
    JpegOptimizeParams params;
};

// One per dialog that shows presets.
struct JpegPresetList {
    std::vector<JpegPreset> presets;  // in file order
    std::string userFolder;           // UTF-8, ends in '/'; computed once
    std::string filePath;             // the user's jpgsave.set
};

// 1 also when neither file exists (the list is then left as it was); 0 when
// the user folder cannot be made or the record size is above 2432 (no
// presets). The list is emptied once the record size is accepted.
int LoadJpegPresets(JpegPresetList& list);
// Replaces the user's file (through a temporary beside it) with record size
// 2432 and every record; 0 when it cannot be written.
int SaveJpegPresets(JpegPresetList& list);
// Fills the list's folder and file path once; makes the maker's folder inside
// the application-data folder (which is made when missing). 0 on error.
int GetJpegPresetPath(JpegPresetList& list);
// The first preset whose name equals name ignoring case, or null.
JpegPreset* FindJpegPreset(JpegPresetList& list, std::u16string_view name);

// The file's bytes for a list, and the parse of such bytes (results as
// LoadJpegPresets; out is untouched unless the record size is accepted).
std::string SerializeJpegPresets(const std::vector<JpegPreset>& presets);
int ParseJpegPresets(const std::string& bytes, std::vector<JpegPreset>& out);

// Sets a preset's name, cut to 31 units.
void SetJpegPresetName(JpegPreset& preset, std::u16string_view name);
