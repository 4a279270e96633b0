/*
 * Maps the program's settings onto registry values and puts a default in place of a value that is
 * missing or of the wrong type. The generic read and write functions build the key path and check
 * types; the named ones mostly choose section, value name, hive and default for them.
 * ReadAllowUpgrade goes to the store directly because it must report absence. Nothing is cached
 * here, so each read sees what the store holds at that moment.
 */
#include "app/Settings.h"

#include "core/StringEllipsis.h"
#include "platform/Registry.h"

namespace {

constexpr std::u16string_view kProgramKey = u"Software\\Marnaq\\Brevant";
constexpr size_t kToolNameUnits = 63;

std::u16string SectionKey(std::u16string_view section)
{
    // Section "Mask" gives "Software\Marnaq\Brevant\Mask". The separator is added only with a
    // section, so the program's own key gets no trailing backslash.
    std::u16string key(kProgramKey);
    if (!section.empty()) {
        key += u'\\';
        key += section;
    }
    return key;
}

platform::RegHive Hive(bool currentUser)
{
    return currentUser ? platform::RegHive::kCurrentUser : platform::RegHive::kLocalMachine;
}

std::u16string PaintValueName(PaintValue which, std::u16string_view tool)
{
    // Only the tool name is cut, not the prefix. Reading and writing both build the name here, so
    // a long tool name still finds its value, but two tools that share their first 63 characters
    // share their settings.
    std::u16string name = which == PaintValue::kSize      ? u"PaintSize_"
                          : which == PaintValue::kOpacity ? u"PaintOpacity_"
                                                          : u"PaintSoft_";
    name += tool.substr(0, kToolNameUnits);
    return name;
}

uint32_t PaintDefault(PaintValue which)
{
    return which == PaintValue::kSize ? 8 : which == PaintValue::kOpacity ? 100 : 50;
}

}  // namespace

int WriteRegDword(std::u16string_view section, std::u16string_view name, uint32_t value)
{
    // The type is left as RegValue constructs it; it has to be kDword for ReadRegDword to accept
    // the value later.
    platform::RegValue v;
    v.dword = value;
    return platform::RegWrite(SectionKey(section), name, v);
}

int WriteRegString(std::u16string_view section, std::u16string_view name, std::u16string_view text)
{
    platform::RegValue v;
    v.type = platform::RegValue::kText;
    v.text = text;
    return platform::RegWrite(SectionKey(section), name, v);
}

uint32_t ReadRegDword(std::u16string_view name, uint32_t def, std::u16string_view section,
                      bool currentUser)
{
    platform::RegValue v;
    if (!platform::RegRead(Hive(currentUser), SectionKey(section), name, v)) return def;
    // A number written as text is no number.
    return v.type == platform::RegValue::kDword ? v.dword : def;
}

int ReadRegString(char16_t* buffer, std::u16string_view section, std::u16string_view name,
                  const char16_t* def, size_t n, bool currentUser)
{
    if (!buffer || n == 0) return 0;
    // The default goes in first, so the later returns of 0 all leave a usable text in the buffer.
    CopyStringEllipsis(buffer, n, def);
    platform::RegValue v;
    if (!platform::RegRead(Hive(currentUser), SectionKey(section), name, v)) return 0;
    if (v.type != platform::RegValue::kText) return 0;
    // The stored text ends at its first terminator, as a registry text does.
    const std::u16string text = v.text.substr(0, v.text.find(u'\0'));
    // The length is taken after the cut at the terminator, so units behind it do not count: 511
    // are accepted, while 512 leave the default in place.
    if (text.size() > kMaxRegText) return 0;
    CopyStringEllipsis(buffer, n, text.c_str());
    return 1;
}

uint32_t ReadSetting(const DwordSetting& s)
{
    return ReadRegDword(s.name, s.def, s.section, true);
}

int WriteSetting(const DwordSetting& s, uint32_t value)
{
    return WriteRegDword(s.section, s.name, value);
}

uint32_t ReadMachineSetting(const DwordSetting& s)
{
    return ReadRegDword(s.name, s.def, s.section, false);
}

uint32_t ReadPaintSetting(PaintValue which, std::u16string_view tool)
{
    return ReadRegDword(PaintValueName(which, tool), PaintDefault(which), u"PaintSettings", true);
}

int WritePaintSetting(PaintValue which, std::u16string_view tool, uint32_t value)
{
    return WriteRegDword(u"PaintSettings", PaintValueName(which, tool), value);
}

uint32_t ReadToolColor(std::u16string_view tool, char16_t channel)
{
    // The channel letter is itself the value name and the tool name the section, so a tool called
    // "TextTool" would share its colours with setting::kTextR and its companions.
    return ReadRegDword(std::u16string(1, channel), 0xFFFF, tool, true);
}

int WriteToolColor(std::u16string_view tool, char16_t channel, uint32_t value)
{
    return WriteRegDword(tool, std::u16string(1, channel), value);
}

std::u16string ReadTextFont()
{
    char16_t buffer[setting::kFontUnits];
    // The result can be ignored, since on 0 the buffer already holds the default font.
    ReadRegString(buffer, setting::kTextToolSection, setting::kFontName, setting::kDefaultFont,
                  setting::kFontUnits, true);
    return buffer;
}

std::u16string ReadLanguageSetting()
{
    char16_t buffer[setting::kLanguageUnits];
    // An empty text stored for the user counts as read and keeps the machine-wide value from being
    // used. A user value of another type, or one of more than kMaxRegText units, does fall through
    // to it.
    if (!ReadRegString(buffer, setting::kProgramSection, setting::kLanguageName, u"",
                       setting::kLanguageUnits, true))
        ReadRegString(buffer, setting::kProgramSection, setting::kLanguageName, u"",
                      setting::kLanguageUnits, false);
    return buffer;
}

std::u16string ReadHelpDocument(std::u16string_view helpPageText)
{
    // A view need not end in a terminator, which the default passed to ReadRegString must have.
    const std::u16string def(helpPageText);
    char16_t buffer[setting::kHelpUnits];
    ReadRegString(buffer, u"Version", u"Help", def.c_str(), setting::kHelpUnits, false);
    return buffer;
}

int ReadAllowUpgrade(uint32_t& value)
{
    platform::RegValue v;
    // ReadRegDword could not tell a missing value from a stored number equal to its default. On 0
    // the caller's value is left untouched.
    if (!platform::RegRead(platform::RegHive::kLocalMachine, SectionKey(u""), u"AllowUpgrade", v) ||
        v.type != platform::RegValue::kDword)
        return 0;
    value = v.dword;
    return 1;
}
