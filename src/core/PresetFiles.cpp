/*
 * Finds, reads and writes preset files: UserPresetFilePath comes first, and the path it builds is
 * then passed to the read and write functions.
 */
#include "core/PresetFiles.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Utf.h"

int UserPresetFilePath(const char* fileName, std::string& userFolder, std::string& filePath)
{
    const std::string appData = platform::WithSlash(platform::AppDataFolder());
    if (appData.empty() || !platform::CreateFolderTree(appData, 0700)) return 0;
    const std::string folder = appData + platform::kMakerFolderName + "/";
    if (!platform::CreateFolder(folder)) return 0;
    // Both outputs are set only after the folders exist, so a failed call leaves the caller's
    // strings unchanged.
    userFolder = folder;
    filePath = folder + fileName;
    return 1;
}

bool ReadUserOrShippedPresets(const std::string& filePath, const char* fileName, std::string& bytes)
{
    // An existing but empty user file depends on ReadWholeFile's result alone; the bytes
    // themselves are not examined here.
    if (platform::ReadWholeFile(filePath, bytes)) return true;
    const std::string program = platform::ProgramFolder();
    return !program.empty() && platform::ReadWholeFile(platform::WithSlash(program) + fileName, bytes);
}

int WriteUserPresets(const std::string& filePath, const std::string& bytes)
{
    return platform::WriteFileAtomic(filePath, bytes.data(), bytes.size());
}
