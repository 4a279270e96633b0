/*
 * Holds the one shared UIResources object and fills it at start: program folder, resource text,
 * string table, log, images and hand cursor, in that order because the later steps need the
 * earlier ones. The base table comes from the resource text, and a language file can afterwards
 * replace texts in it but not add keys. The path functions, string lookups and WriteLog all work
 * on this shared object. A failed load returns 0 and leaves what was already loaded in place until
 * FreeUIResources.
 */
#include "ui/UIResources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/SdlWindow.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/LocalFormat.h"

namespace {

UIResources g_resources;
PlainMessageSink g_sink;
platform::CWindow* g_window = nullptr;
// The overrides and the message sink are not touched by FreeUIResources, so they can be set before
// loading and survive a reload.
std::u16string g_programFolderOverride;
std::string g_logFolderOverride;

// Shows a message by the first way available: the installed sink, the window, or the startup
// message when there is no window yet. The title has a fixed fallback because a parse error may be
// reported before the string table holds one.
void ShowPlain(std::u16string_view text)
{
    const char16_t* title = GetLocalString(g_resources.stringTable, u"title");
    std::u16string_view t = title != nullptr ? std::u16string_view(title) : u"Brevant";
    if (g_sink) {
        g_sink(t, text);
    } else if (g_window != nullptr) {
        g_window->ShowPlainMessage(t, text);
    } else {
        platform::ShowStartupMessage(t, text);
    }
}

// An empty folder stays empty instead of becoming "/", so that the tests for an empty folder still
// work.
std::u16string WithSlash16(std::u16string folder)
{
    if (!folder.empty() && folder.back() != u'/') {
        folder.push_back(u'/');
    }
    return folder;
}

}  // namespace

UIResources& GetUIResources() { return g_resources; }

void InitUIResources()
{
    FreeUIResources();
}

void FreeUIResources()
{
    g_resources.resourceText.clear();
    g_resources.resourceText.shrink_to_fit();
    g_resources.resourceLength = 0;
    // Negative means no cursor, the same range that LoadUIResources treats as a failed creation.
    g_resources.handCursor = -1;
    FreeDrawKitImages(g_resources.kit);
    FreeStringTable(g_resources.stringTable);
    g_resources.logging = 0;
    g_resources.logPath.clear();
    g_window = nullptr;
}

void SetPlainMessageSink(PlainMessageSink sink) { g_sink = std::move(sink); }

void SetProgramFolder(const std::u16string& folder) { g_programFolderOverride = WithSlash16(folder); }

void SetLogFolder(const std::string& folder) { g_logFolderOverride = platform::WithSlash(folder); }

// A null path parses the resource text already in memory, otherwise the file is read. A bad line
// is shown to the user; an unreadable file or a missing marker just returns 0.
int LoadStringTab(const char16_t* path, StringTable& list)
{
    std::u16string text;
    if (path != nullptr) {
        std::string bytes;
        if (!platform::ReadWholeFile(platform::ToUtf8(path), bytes)) {
            return 0;
        }
        text = DecodeUtf16Le(bytes);
    } else {
        text = g_resources.resourceText;
    }
    std::u16string bad;
    switch (ParseStringTab(text, list, bad)) {
    case StringTabParse::Ok:
        return 1;
    case StringTabParse::NoMarker:
        return 0;
    case StringTabParse::BadLine:
        ShowPlain(u"Error in parse string resource:'" + bad + u"'");
        return 0;
    }
    return 0;
}

int BuildBaseStringTable()
{
    if (!LoadStringTab(nullptr, g_resources.stringTable)) {
        return 0;
    }
    // These two texts are built in rather than taken from the resource file. They are added before
    // the sort so that they take their place in the order.
    AddStringEntry(g_resources.stringTable, u"errmem", u"Not enough memory.");
    AddStringEntry(g_resources.stringTable, u"errinit", u"Can not init application.");
    SortStringTable(g_resources.stringTable);
    return 1;
}

// Texts are used as formats, and a language file is exchangeable data: a
// translation replaces the base text only when it carries the same
// conversions in the same order. A base text that is no valid format (a lone
// "%") takes any translation that converts nothing.
static bool SameConversions(const char16_t* base, const char16_t* translated)
{
    std::u16string a, b;
    const bool baseValid = FormatConversions(base != nullptr ? base : u"", a);
    const bool translatedValid = FormatConversions(translated, b);
    if (!baseValid) return !translatedValid || b.empty();
    // A base "%d of %s" accepts a translation with %d before %s whatever the words around them,
    // and rejects one with the two swapped, as the arguments are passed in the base order.
    return translatedValid && a == b;
}

int LoadLanguageFile(const char16_t* path)
{
    StringTable language;
    if (!LoadStringTab(path, language)) {
        return 0;
    }
    SortStringTable(language);
    // The loop runs over the base table, so keys found just in the language file are ignored, and
    // a text that is absent or rejected keeps its base wording. A file that fails to load changes
    // nothing.
    for (auto& entry : g_resources.stringTable) {
        // "104" names the edition, which the base table alone decides.
        if (!entry->key || entry->key[0] == 0 || std::u16string_view(entry->key.get()) == u"104") {
            continue;
        }
        const char16_t* text = GetLocalString(language, entry->key.get());
        if (text != nullptr && HasLocalString(language, entry->key.get()) &&
            SameConversions(entry->text.get(), text)) {
            ReplaceStringCopy(entry->text, text);
        }
    }
    return 1;
}

const char16_t* GetLocalString(const char16_t* key)
{
    return GetLocalString(g_resources.stringTable, key);
}

int HasLocalString(const char16_t* key) { return HasLocalString(g_resources.stringTable, key); }

// The result points into a buffer shared with GetSkinPath. The next call of either function
// overwrites it, so a caller that needs the path for longer must copy it.
const char16_t* GetBasicPath(const char16_t* name)
{
    g_resources.kit.pathBuffer = g_resources.programFolder + u"basic/" + (name ? name : u"");
    return g_resources.kit.pathBuffer.c_str();
}

const char16_t* GetSkinPath(const char16_t* name)
{
    g_resources.kit.pathBuffer = g_resources.programFolder + u"skin/" + (name ? name : u"");
    return g_resources.kit.pathBuffer.c_str();
}

void WriteLog(const char* text)
{
    if (!g_resources.logging || g_resources.logPath.empty()) {
        return;
    }
    char line[2048];
    // Bounded: a long text is cut, the line end always fits.
    int n = std::snprintf(line, sizeof line - 2, "%08u %s", platform::TickCount(),
                          text != nullptr ? text : "");
    // snprintf returns the length the full text would have had, not what it stored, hence the
    // limit. A text of 3000 characters gives 3009 with the tick count, is held to 2045, and with
    // CR and LF fills 2047 of the 2048 bytes.
    size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof line - 3);
    line[len++] = '\r';
    line[len++] = '\n';
    // The file is opened and closed for each line, so earlier lines are already handed to the
    // system if the program ends abruptly. O_NOFOLLOW makes the open fail when the log name is a
    // symbolic link. A failure loses the line but does not disturb the caller.
    int fd = ::open(g_resources.logPath.c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ssize_t written = ::write(fd, line, len);
    (void)written;
    ::close(fd);
}

int LoadUIResources(platform::CWindow* window)
{
    // Set first, so that a parse error further down can already be shown in this window.
    g_window = window;
    UIResources& r = g_resources;
    r.programFolder = !g_programFolderOverride.empty()
                          ? g_programFolderOverride
                          : WithSlash16(platform::ToUtf16(platform::ProgramFolder()));
    if (r.programFolder.empty()) {
        return 0;
    }
    std::string bytes;
    // resourceLength is a signed 32-bit number, so a file too large for it is refused.
    if (!platform::ReadWholeFile(platform::ToUtf8(r.programFolder + u"basic/resource.txt"), bytes) ||
        bytes.size() > 0x7FFFFFFF) {
        return 0;
    }
    // Must come before BuildBaseStringTable, which parses this text. The old table is freed in
    // between, so loading again does not start from the earlier entries.
    r.resourceText = DecodeUtf16Le(bytes);
    r.resourceLength = static_cast<int32_t>(bytes.size());
    FreeStringTable(r.stringTable);
    if (!BuildBaseStringTable()) {
        return 0;
    }
    // "logpath" only switches the log on: the file has a fixed name in the
    // per-user folder, so no data file can name a file to delete.
    r.logging = HasLocalString(r.stringTable, u"logpath");
    r.logPath.clear();
    if (r.logging) {
        std::string folder = !g_logFolderOverride.empty() ? g_logFolderOverride
                                                          : platform::UserDataFolder();
        if (!folder.empty() && platform::CreateFolderTree(folder, 0700)) {
            // The file of an earlier run is removed, and the first WriteLog creates a new one.
            // Without a usable folder logging is switched off again.
            r.logPath = folder + kLogFileName;
            ::unlink(r.logPath.c_str());
        } else {
            r.logging = 0;
        }
    }
    if (!LoadBasicImages(r.kit, r.programFolder)) {
        return 0;
    }
    WriteLog("Image resource loaded.");
    // Without a window there is nothing to create the cursor with, and loading still succeeds with
    // the images and texts.
    if (window != nullptr) {
        uint8_t data[128], mask[128];
        BuildHandCursorBits(data, mask);
        r.handCursor = window->CreateCustomCursor(data, mask, 32, 32, 15, 15);
        if (r.handCursor < 0) {
            return 0;
        }
    }
    WriteLog("Resource loaded.");
    return 1;
}

namespace {

// The open hand, drawn from shapes: palm, four fingers with one-pixel gaps
// and the thumb. Inside is white; the ring of pixels around it is black.
bool InHand(int x, int y)
{
    // The outline test asks about neighbours at -1 and 32, so points outside the grid must be
    // answered too.
    if (x < 0 || y < 0 || x >= 32 || y >= 32) {
        return false;
    }
    if (y >= 14 && y <= 24 && x >= 9 && x <= 22) return true;          // palm
    if (y >= 25 && y <= 27 && x >= 10 && x <= 21) return true;
    if (y == 28 && x >= 11 && x <= 20) return true;
    struct Finger { int l, r, top; };
    static const Finger fingers[] = {{9, 11, 7}, {13, 15, 4}, {17, 19, 5}, {21, 22, 9}};
    for (const Finger& f : fingers) {
        if (x >= f.l && x <= f.r && y >= f.top && y < 14) {
            // Fingers three columns wide lose both top corners: the first shows just x = 10 at y =
            // 7. The last finger is two wide and keeps its top row, which would otherwise vanish.
            bool corner = y == f.top && (x == f.l || x == f.r) && f.r - f.l >= 2;
            return !corner;
        }
    }
    // A 3 x 3 square moved six times diagonally, from columns 3..5 at rows 12..14 to columns 8..10
    // at rows 17..19, where it runs into the palm.
    for (int t = 0; t < 6; ++t) {                                       // thumb
        if (x >= 3 + t && x <= 5 + t && y >= 12 + t && y <= 14 + t) return true;
    }
    return false;
}

}  // namespace

void BuildHandCursorBits(uint8_t data[128], uint8_t mask[128])
{
    std::memset(data, 0, 128);
    std::memset(mask, 0, 128);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Four bytes a row, the leftmost pixel in the highest bit: x = 10, y = 7 is bit 0x20
            // of byte 29. Bits are only ever set here, so both arrays are cleared first; a pixel
            // with neither bit stays transparent.
            const int byte = y * 4 + x / 8;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            if (InHand(x, y)) {
                mask[byte] |= bit;  // white
            } else if (InHand(x - 1, y) || InHand(x + 1, y) || InHand(x, y - 1) ||
                       InHand(x, y + 1)) {
                mask[byte] |= bit;  // black outline
                data[byte] |= bit;
            }
        }
    }
}
