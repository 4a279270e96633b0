// The process-wide UI resources: the program folder, the string table (base
// file overlaid by a language file), the drawing kit with its skin images,
// the hand cursor and the optional text log. The render window loads them
// when it is created.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/DrawKit.h"
#include "ui/StringTable.h"

namespace platform {
class CWindow;
}

struct UIResources {
    int logging = 0;
    std::u16string programFolder;  // ends with '/'
    StringTable stringTable;
    DrawKit kit;
    std::u16string resourceText;   // the whole base resource file
    int32_t resourceLength = 0;    // its length in bytes
    int32_t handCursor = -1;       // cursor id of the window, -1 when none
    std::string logPath;           // fixed log file; empty while logging is off
};

UIResources& GetUIResources();

// Static set-up and tear-down of the process-wide object.
void InitUIResources();
void FreeUIResources();

// Where plain start-up messages go (parse errors of string tables). The
// default shows them through the window given to LoadUIResources, or on
// standard error before a window exists.
using PlainMessageSink = std::function<void(std::u16string_view title, std::u16string_view text)>;
void SetPlainMessageSink(PlainMessageSink sink);

// Program folder (ends with '/'); LoadUIResources uses it when set.
void SetProgramFolder(const std::u16string& folder);
// The per-user folder the log file goes to.
void SetLogFolder(const std::string& folder);

// Loads the base string table, the kit's images and the hand cursor (window
// may be null: no cursor then). 1, or 0 on any failure.
int LoadUIResources(platform::CWindow* window);
// Parses the resource text into the table, adds "errmem" and "errinit" and
// sorts. 1 or 0.
int BuildBaseStringTable();
// With a path: the file's table; without (null): the base resource text.
// Entries are appended unsorted. 0 on a missing file, a missing marker or a
// bad line (the parse message is shown first).
int LoadStringTab(const char16_t* path, StringTable& list);
// Replaces the texts of the base table's keys that the language file defines,
// where the translation carries the base text's conversions. The edition's
// name ("104") is never replaced.
int LoadLanguageFile(const char16_t* path);

// The text of key in the process-wide table (see StringTable.h).
const char16_t* GetLocalString(const char16_t* key);
int HasLocalString(const char16_t* key);

// Appends "%08d %s\r\n" (tick count, text) to the log when logging is on.
void WriteLog(const char* text);
// The log file's name inside the per-user folder.
constexpr const char* kLogFileName = "brevant.log";

// program folder + "basic/" + name, and + "skin/" + name, in the kit's path
// buffer (valid until the next call).
const char16_t* GetBasicPath(const char16_t* name);
const char16_t* GetSkinPath(const char16_t* name);

// The hand cursor's picture: 32 x 32, hot spot (15, 15), 1 bit a pixel as
// CWindow::CreateCustomCursor takes it.
void BuildHandCursorBits(uint8_t data[128], uint8_t mask[128]);
