/*
 * Stores settings as typed values in text files and works on the file afresh at each call. RegRead
 * parses the whole hive into a temporary CRegistryStore and copies one value out, so nothing is
 * cached between calls. RegWrite parses the user's hive, sets one value and replaces the file with
 * the serialised store, all while holding a mutex and a file lock. Parse and Serialize have to
 * agree on the line format, with Quote and Unquote as the matching pair. Text is UTF-16 in memory
 * and UTF-8 in the file.
 */
#include "platform/Registry.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Utf.h"

#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kHiveName = "registry.txt";

// Works byte by byte on the UTF-8 form: bytes of multi-byte characters are all 0x80 or above, so
// none is mistaken for a quote or backslash. Line breaks have to be escaped because Parse splits
// at raw line breaks before it looks at quotes. The text a"b becomes "a\"b".
std::string Quote(std::u16string_view text)
{
    std::string out = "\"";
    for (char c : ToUtf8(text)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted text at pos (which must be at the opening quote) and moves
// pos past the closing one.
bool Unquote(std::string_view line, size_t& pos, std::u16string& text)
{
    // text is assigned only on success; pos may have moved even when the result is false.
    if (pos >= line.size() || line[pos] != '"') return false;
    std::string raw;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            // Leaves pos behind the closing quote so that callers can check what follows: '='
            // after a name, the end of the line after a text.
            ++pos;
            text = ToUtf16(raw);
            return true;
        }
        if (c == '\\') {
            if (++pos >= line.size()) return false;
            switch (line[pos]) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case '0': c = '\0'; break;
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            // An unknown escape rejects the whole text instead of keeping the backslash.
            default: return false;
            }
        }
        raw += c;
    }
    return false;
}

// Returns a view into the caller's buffer. Dropping '\r' at the end lets files with CRLF line ends
// read the same.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseValue(std::string_view rest, RegValue& value)
{
    if (rest.rfind("dword:", 0) == 0) {
        std::string_view digits = rest.substr(6);
        uint32_t number = 0;
        // Decimal digits only, without sign or leading space, and all of them must be used:
        // 4294967295 is read, 4294967296 is out of range, and 12a stops at the 'a' and is refused.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return false;
        value.type = RegValue::kDword;
        value.dword = number;
        return true;
    }
    if (rest.rfind("text:", 0) == 0) {
        // 5 is the length of "text:", which puts pos on the opening quote.
        size_t pos = 5;
        std::u16string text;
        if (!Unquote(rest, pos, text) || pos != rest.size()) return false;
        value.type = RegValue::kText;
        value.text = std::move(text);
        return true;
    }
    return false;
}

std::mutex g_writeMutex;  // serialises the writers of this process

}  // namespace

// Adds to what the store already holds. A key may appear in several sections, and a later value of
// the same name replaces the earlier one.
int CRegistryStore::Parse(std::string_view text)
{
    int skipped = 0;
    // Points at the key inside m_keys; map nodes stay in place when others are inserted, so it
    // remains valid while lines are added.
    const std::u16string* key = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                // Without a current key the value lines below a broken header are skipped, not
                // filed under the previous key.
                key = nullptr;
                ++skipped;
                continue;
            }
            const std::u16string name = ToUtf16(line.substr(1, line.size() - 2));
            // Registers a key even if no values follow, and keeps the values of a key already
            // present.
            key = &m_keys.try_emplace(name).first->first;
            continue;
        }
        size_t at = 0;
        std::u16string name;
        RegValue value;
        // The tests depend on their order: at is meaningful only after Unquote, and is checked
        // against the length before it is used. No spaces are accepted around '='.
        if (!key || !Unquote(line, at, name) || at >= line.size() || line[at] != '=' ||
            !ParseValue(line.substr(at + 1), value)) {
            ++skipped;
            continue;
        }
        m_keys[*key][name] = std::move(value);
    }
    return skipped;
}

// The maps are sorted, so equal stores give equal text. Keys without values still get their header
// line and so survive a reload.
std::string CRegistryStore::Serialize() const
{
    std::string out = "# Brevant settings. Lines: [key], then \"name\"=dword:<decimal> or \"name\"=text:\"...\"\n";
    for (const auto& [key, values] : m_keys) {
        out += "\n[" + ToUtf8(key) + "]\n";
        for (const auto& [name, value] : values) {
            out += Quote(name) + "=";
            if (value.type == RegValue::kDword)
                out += "dword:" + std::to_string(value.dword);
            else
                out += "text:" + Quote(value.text);
            out += '\n';
        }
    }
    return out;
}

bool CRegistryStore::HasKey(std::u16string_view key) const
{
    return m_keys.find(key) != m_keys.end();
}

// The pointer leads into the store and is good only until that value is removed or the store goes
// away.
const RegValue* CRegistryStore::Find(std::u16string_view key, std::u16string_view name) const
{
    const auto k = m_keys.find(key);
    if (k == m_keys.end()) return nullptr;
    const auto v = k->second.find(name);
    return v == k->second.end() ? nullptr : &v->second;
}

void CRegistryStore::Set(std::u16string_view key, std::u16string_view name, const RegValue& value)
{
    m_keys[std::u16string(key)][std::u16string(name)] = value;
}

// The key stays after its last value is gone, so HasKey still finds it.
int CRegistryStore::Remove(std::u16string_view key, std::u16string_view name)
{
    const auto k = m_keys.find(key);
    if (k == m_keys.end()) return 0;
    const auto v = k->second.find(name);
    if (v == k->second.end()) return 0;
    k->second.erase(v);
    return 1;
}

void CRegistryStore::CreateKey(std::u16string_view key)
{
    m_keys.try_emplace(std::u16string(key));
}

std::string HivePath(RegHive hive)
{
    const std::string folder = hive == RegHive::kCurrentUser ? UserDataFolder() : ProgramFolder();
    // The name is appended directly, so the folder has to end in a separator. An empty path tells
    // callers there is no hive.
    return folder.empty() ? std::string() : folder + kHiveName;
}

int RegRead(RegHive hive, std::u16string_view key, std::u16string_view name, RegValue& value,
            bool* keyFound)
{
    if (keyFound) *keyFound = false;
    std::string contents;
    const std::string path = HivePath(hive);
    if (path.empty() || !ReadWholeFile(path, contents)) return 0;
    CRegistryStore store;
    store.Parse(contents);
    if (keyFound) *keyFound = store.HasKey(key);
    const RegValue* found = store.Find(key, name);
    if (!found) return 0;
    value = *found;
    return 1;
}

int RegWrite(std::u16string_view key, std::u16string_view name, const RegValue& value)
{
    const std::string path = HivePath(RegHive::kCurrentUser);
    if (path.empty() || !CreateFolderTree(UserDataFolder(), 0700)) return 0;
    std::lock_guard<std::mutex> guard(g_writeMutex);
    // Other instances (host hand-offs run beside the main one) write the same
    // file: read, change and replace it under one lock so no write is lost.
    const std::string lockPath = path + ".lock";
    // The lock is on a file of its own because the hive itself is replaced, and a lock on the old
    // file would not stop a writer opening the new one. O_CLOEXEC keeps a started program from
    // inheriting the descriptor and holding the lock on.
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) return 0;
    if (::flock(lockFd, LOCK_EX) != 0) {
        ::close(lockFd);
        return 0;
    }
    CRegistryStore store;
    std::string contents;
    if (ReadWholeFile(path, contents)) store.Parse(contents);
    store.Set(key, name, value);
    const std::string text = store.Serialize();
    const int ok = WriteFileAtomic(path, text.data(), text.size());
    ::close(lockFd);  // releases the flock
    return ok;
}

}  // namespace platform
