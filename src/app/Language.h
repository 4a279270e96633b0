// Language files: further string tables in basic/Localize of the program
// folder. The chosen one (the setting Program\Language) replaces the base
// texts of its keys at start, before the main window builds anything; a new
// choice is stored and shows at the next start.
//
// The list is sorted by name: the menu gives entry i the command 21501 + i,
// and a folder listing has no order of its own. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LanguageFileEntry {
    std::u16string path;  // full path of the file
    std::u16string name;  // the file name without ".txt"
};

// The longest name a language may have; longer file names are not listed.
inline constexpr size_t kLanguageNameMax = 255;

struct LanguageList {
    std::vector<LanguageFileEntry> entries;  // by name
    std::u16string chosen;                   // empty: the base texts
};

// The process-wide list, filled by InitLanguage.
LanguageList& GetLanguageList();

// Lists "*.txt" files (any case of the extension) of the folder
// programFolder + "basic/Localize" into the list, sorted by name. Folders,
// names that are only ".txt" and names longer than kLanguageNameMax are
// skipped.
void ListLanguageFiles(LanguageList& list, const std::u16string& programFolder);

// Reads the chosen name (the user's setting, else the machine-wide one),
// lists the files and loads the one whose name matches without regard to
// case over the base table. A name that matches no file is forgotten for this
// run. 1, or LoadLanguageFile's result when a file was loaded.
int InitLanguage(LanguageList& list, const std::u16string& programFolder);

// Stores a new choice (empty: the base texts) in Program\Language and reads
// it back. Returns the key of the message to show: "restartTosee" when the
// value reads back equal, "unexpect" when it could not be written or reads
// back otherwise.
const char16_t* StoreLanguageChoice(LanguageList& list, std::u16string_view name);

// StoreLanguageChoice, then shows the text of its key in an OK message box.
// 1 when the choice was stored.
int SwitchLanguage(LanguageList& list, std::u16string_view name);

// The language command of a menu: 21500 the base texts, 21501 + i entry i.
// Ids beyond the list do nothing. 1 when the id was a language command that
// named a language.
int SwitchLanguageByCommand(LanguageList& list, uint32_t command);

inline constexpr uint32_t kCmdDefaultLanguage = 21500;
inline constexpr uint32_t kCmdFirstLanguage = 21501;
inline constexpr uint32_t kCmdLastLanguage = 21599;
