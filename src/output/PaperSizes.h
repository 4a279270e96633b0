// The batch print dialog's named copy sizes, kept in papersize.set in the
// maker's per-user folder (a copy in the program folder serves while the user
// has none). File, little-endian: u16 record size (written as 80), then
// records of that size back to back; a record is an f64 width and an f64
// height in inches and a UTF-16 name of 32 units (zero-terminated). Shorter
// records load with a zero tail; a trailing part record is dropped. The list
// holds at most 512 presets: copies are counted per preset in a table of that
// size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kPaperSizeNameUnits = 32;
constexpr size_t kPaperSizeRecordSize = 80;
constexpr size_t kMaxPaperSizes = 512;
// Names are entered with at most this many units.
constexpr int32_t kPaperSizeNameInput = 31;
inline constexpr const char* kPaperSizeFileName = "papersize.set";

struct PaperSizePreset {
    double width = 0;   // inches
    double height = 0;
    char16_t name[kPaperSizeNameUnits] = {};
};

struct PaperSizeList {
    std::vector<PaperSizePreset> presets;
    std::string userFolder;  // UTF-8; made once
    std::string filePath;    // the user's papersize.set
};

// The file's bytes for a list.
std::string SerializePaperSizes(const std::vector<PaperSizePreset>& presets);
// out replaced by the file's presets (the first 512); out emptied when the
// record size is missing, 0 or above 80. 1 when the bytes were taken.
int ParsePaperSizes(std::string_view bytes, std::vector<PaperSizePreset>& out);

int GetPaperSizePath(PaperSizeList& list);
// The user's file, else the shipped one; no presets when neither is there
// or the file is refused.
void LoadPaperSizes(PaperSizeList& list);
// Replaces the user's file: 1, or 0 when it cannot be written.
int SavePaperSizes(PaperSizeList& list);

std::u16string_view PaperSizeName(const PaperSizePreset& preset);
// Sets the name, cut to 31 units.
void SetPaperSizeName(PaperSizePreset& preset, std::u16string_view name);
// By area, smallest first.
void SortPaperSizesByArea(std::vector<PaperSizePreset>& presets);
// Adds a preset or, when one of that name exists (ignoring case), replaces
// its size. 0 when the list is full and the name is new.
int AddOrReplacePaperSize(std::vector<PaperSizePreset>& presets, std::u16string_view name, double width,
                          double height);
