/*
 * Finds the language files, loads the chosen one at start and stores a new choice. InitLanguage
 * has to run first, as it fills the entries that SwitchLanguageByCommand indexes. A menu command
 * goes through SwitchLanguage to StoreLanguageChoice, which changes the setting and list.chosen
 * but not the texts already loaded.
 */
#include "app/Language.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/Settings.h"
#include "platform/Utf.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kExtension = u".txt";

std::u16string CutName(std::u16string_view name)
{
    return std::u16string(name.substr(0, std::min(name.size(), kLanguageNameMax)));
}

}  // namespace

LanguageList& GetLanguageList()
{
    static LanguageList list;
    return list;
}

void ListLanguageFiles(LanguageList& list, const std::u16string& programFolder)
{
    list.entries.clear();
    const fs::path folder = fs::path(platform::ToUtf8(programFolder)) / "basic" / "Localize";
    std::error_code ec;
    // The error-code forms do not throw for file system errors, so a missing folder simply gives
    // an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that one entry whose type cannot be read does not end the loop.
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        const std::u16string file = platform::ToUtf16(it->path().filename().string());
        // Tested before the subtraction in substr below, which would wrap around for a name
        // shorter than the extension.
        if (file.size() <= kExtension.size() || file.size() - kExtension.size() > kLanguageNameMax) continue;
        if (!platform::EqualsIgnoreCase(std::u16string_view(file).substr(file.size() - kExtension.size()),
                                        kExtension)) {
            continue;
        }
        list.entries.push_back({platform::ToUtf16(it->path().string()),
                                file.substr(0, file.size() - kExtension.size())});
    }
    // Compares UTF-16 units, so capitals come before small letters: "Zulu" sorts ahead of
    // "arabic".
    std::sort(list.entries.begin(), list.entries.end(),
              [](const LanguageFileEntry& a, const LanguageFileEntry& b) { return a.name < b.name; });
}

int InitLanguage(LanguageList& list, const std::u16string& programFolder)
{
    list.chosen = CutName(ReadLanguageSetting());
    ListLanguageFiles(list, programFolder);
    if (list.chosen.empty()) return 1;
    for (const LanguageFileEntry& entry : list.entries) {
        if (platform::EqualsIgnoreCase(entry.name, list.chosen)) {
            return LoadLanguageFile(entry.path.c_str());
        }
    }
    // Only the list forgets the name; the stored setting stays, so the file is found again if it
    // returns.
    list.chosen.clear();
    return 1;
}

const char16_t* StoreLanguageChoice(LanguageList& list, std::u16string_view name)
{
    list.chosen = CutName(name);
    if (!WriteRegString(setting::kProgramSection, setting::kLanguageName, list.chosen)) {
        return u"unexpect";
    }
    // Read back with room for the longest name that can be written, so a long
    // name is never reported as lost.
    char16_t back[setting::kLanguageUnits];
    ReadRegString(back, setting::kProgramSection, setting::kLanguageName, u"",
                  setting::kLanguageUnits, true);
    return platform::EqualsIgnoreCase(back, list.chosen) ? u"restartTosee" : u"unexpect";
}

int SwitchLanguage(LanguageList& list, std::u16string_view name)
{
    const char16_t* key = StoreLanguageChoice(list, name);
    // If the table has no text for the key, the key itself is shown.
    const char16_t* text = GetLocalString(key);
    ShowMessageBox(text != nullptr ? text : key, 0, kMessageBoxOk);
    return std::u16string_view(key) == u"restartTosee" ? 1 : 0;
}

// The 1 says that the command named a language, not that the choice was stored; SwitchLanguage has
// already told the user about that.
int SwitchLanguageByCommand(LanguageList& list, uint32_t command)
{
    if (command == kCmdDefaultLanguage) {
        SwitchLanguage(list, u"");
        return 1;
    }
    if (command < kCmdFirstLanguage || command > kCmdLastLanguage) return 0;
    const size_t index = command - kCmdFirstLanguage;
    if (index >= list.entries.size()) return 0;
    // A copy: the list's own name may be what SwitchLanguage overwrites.
    const std::u16string name = list.entries[index].name;
    SwitchLanguage(list, name);
    return 1;
}
