// Where a list of user presets (crop ratios, JPEG settings) lives: the
// user's copy in the maker's folder under the application data folder, with
// the copy shipped beside the program read when the user has none yet.
#pragma once

#include <string>

// Makes the maker's folder if needed and names the user's file in it;
// 0 when there is no application data folder or it cannot be made.
int UserPresetFilePath(const char* fileName, std::string& userFolder, std::string& filePath);
// Reads the user's file, else the shipped one; false when neither is there.
bool ReadUserOrShippedPresets(const std::string& filePath, const char* fileName, std::string& bytes);
// Writes the user's file whole (a reader never sees half of it).
int WriteUserPresets(const std::string& filePath, const std::string& bytes);
