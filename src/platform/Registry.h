// The settings store: a small typed key/value store in two text files, the
// current user's hive (written) and the machine-wide hive (read only).
//
// File format (UTF-8 text, one item a line, '#' or ';' starts a comment):
//   [Software\Marnaq\Brevant\Program]
//   "Animation"=dword:1
//   "Path"=text:"/opt/brevant/bin/brevant"
// A key line names the key of the value lines below it. Names and texts are
// quoted with \" and \\ escaped, and \n, \r, \t, \0 for control characters.
// Each value keeps its type, so a number stored as text is no number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace platform {

enum class RegHive { kCurrentUser, kLocalMachine };

struct RegValue {
    enum Type { kDword, kText };
    Type type = kDword;
    uint32_t dword = 0;
    std::u16string text;
};

// One hive in memory.
class CRegistryStore {
public:
    // Lines that cannot be read are skipped, the rest is kept; returns the
    // number of skipped lines.
    int Parse(std::string_view text);
    std::string Serialize() const;

    bool HasKey(std::u16string_view key) const;
    const RegValue* Find(std::u16string_view key, std::u16string_view name) const;
    void Set(std::u16string_view key, std::u16string_view name, const RegValue& value);
    int Remove(std::u16string_view key, std::u16string_view name);
    void CreateKey(std::u16string_view key);

private:
    using Values = std::map<std::u16string, RegValue, std::less<>>;
    std::map<std::u16string, Values, std::less<>> m_keys;
};

// Where the hives live: <application-data>/Brevant/registry.txt for the
// current user, <program folder>/registry.txt for the machine.
std::string HivePath(RegHive hive);

// Reads one value from a hive file: 1 with the value, 0 when the key or the
// value is missing. keyFound (optional) tells whether the key exists.
int RegRead(RegHive hive, std::u16string_view key, std::u16string_view name, RegValue& value,
            bool* keyFound = nullptr);
// Writes one value into the current user's hive: 1, or 0 when the hive file
// cannot be written. Concurrent writers (threads and processes) are
// serialised, and the file is replaced atomically.
int RegWrite(std::u16string_view key, std::u16string_view name, const RegValue& value);

}  // namespace platform
