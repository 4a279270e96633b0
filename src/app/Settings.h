// Settings kept between runs: the four registry functions over the settings
// store (platform/Registry.h) and every value of the shell, the editor and
// the matting pages with its default.
//
// A section is the subkey "Software\Marnaq\Brevant\<section>"; an empty
// section means the program's key itself. Writes always go to the current
// user; reads take the current user's or the machine-wide hive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 1 written, 0 failed.
int WriteRegDword(std::u16string_view section, std::u16string_view name, uint32_t value);
int WriteRegString(std::u16string_view section, std::u16string_view name, std::u16string_view text);
// The stored number, or def when the key or value is missing or the value is
// not a number.
uint32_t ReadRegDword(std::u16string_view name, uint32_t def, std::u16string_view section,
                      bool currentUser);
// Fills buffer (n units, terminator included) and returns 1 when the value
// was read, 0 when the buffer holds the default (def cut to n units; empty
// for a null def). A text of more than kMaxRegText units, or a value that is
// not a text, counts as missing. Texts longer than the buffer are cut to
// n - 3 units and "..".
int ReadRegString(char16_t* buffer, std::u16string_view section, std::u16string_view name,
                  const char16_t* def, size_t n, bool currentUser);
inline constexpr size_t kMaxRegText = 511;

// A number setting: where it lives and its default.
struct DwordSetting {
    const char16_t* section;
    const char16_t* name;
    uint32_t def;
};

namespace setting {
inline constexpr DwordSetting kAnimation{u"Program", u"Animation", 1};
inline constexpr DwordSetting kLastCheckVersion{u"Program", u"LastCheckVersion", 740};
inline constexpr DwordSetting kAutoWizard{u"Editor", u"AutoWizard", 1};
inline constexpr DwordSetting kFilmForRaw{u"Editor", u"FilmForRAW", 1};
inline constexpr DwordSetting kFillR{u"Editor", u"FillR", 0};
inline constexpr DwordSetting kFillG{u"Editor", u"FillG", 0};
inline constexpr DwordSetting kFillB{u"Editor", u"FillB", 0};
inline constexpr DwordSetting kTextCharset{u"TextTool", u"Charset", 0};
inline constexpr DwordSetting kTextSize{u"TextTool", u"Size", 20};
inline constexpr DwordSetting kTextR{u"TextTool", u"R", 0};
inline constexpr DwordSetting kTextG{u"TextTool", u"G", 0};
inline constexpr DwordSetting kTextB{u"TextTool", u"B", 0};
inline constexpr DwordSetting kTextUnderline{u"TextTool", u"Underline", 0};
inline constexpr DwordSetting kTextItalic{u"TextTool", u"Italic", 0};
inline constexpr DwordSetting kTextBold{u"TextTool", u"Bold", 0};
inline constexpr DwordSetting kTextAntialias{u"TextTool", u"Antialias", 1};
inline constexpr DwordSetting kTextLinespace{u"TextTool", u"Linespace", 20};
inline constexpr DwordSetting kTextAlignment{u"TextTool", u"Alignment", 0};
inline constexpr DwordSetting kMaskBkColorR{u"Mask", u"BkColorR", 0};
inline constexpr DwordSetting kMaskBkColorG{u"Mask", u"BkColorG", 0};
inline constexpr DwordSetting kMaskBkColorB{u"Mask", u"BkColorB", 0};
// The update server; an empty host (the default) means no connection.
inline constexpr DwordSetting kUpdatePort{u"Program", u"UpdatePort", 1480};
inline constexpr const char16_t* kUpdateServerName = u"UpdateServer";
// Machine-wide: the edition flag before string resource 104 replaces it.
inline constexpr DwordSetting kEditionZedlar{u"Version", u"Zedlar", 0};

// Texts.
inline constexpr const char16_t* kProgramSection = u"Program";
inline constexpr const char16_t* kPathName = u"Path";
inline constexpr const char16_t* kLanguageName = u"Language";
inline constexpr const char16_t* kTextToolSection = u"TextTool";
inline constexpr const char16_t* kFontName = u"Font";
inline constexpr const char16_t* kDefaultFont = u"Tahoma";
inline constexpr size_t kFontUnits = 64;      // 63 characters and the terminator
inline constexpr size_t kHelpUnits = 512;     // 511 characters and the terminator
inline constexpr size_t kLanguageUnits = 256;
}  // namespace setting

uint32_t ReadSetting(const DwordSetting& s);  // current user
int WriteSetting(const DwordSetting& s, uint32_t value);
uint32_t ReadMachineSetting(const DwordSetting& s);

// Brush settings per paint tool, in section "PaintSettings" as
// "PaintSize_<tool>", "PaintOpacity_<tool>", "PaintSoft_<tool>" (tool name
// cut to 63 characters); defaults 8, 100, 50.
enum class PaintValue { kSize, kOpacity, kSoft };
uint32_t ReadPaintSetting(PaintValue which, std::u16string_view tool);
int WritePaintSetting(PaintValue which, std::u16string_view tool, uint32_t value);
// Colour channel ('R', 'G' or 'B') of a paint tool, in the section named
// after the tool; default 0xFFFF.
uint32_t ReadToolColor(std::u16string_view tool, char16_t channel);
int WriteToolColor(std::u16string_view tool, char16_t channel, uint32_t value);

// TextTool\Font, default "Tahoma", at most 63 characters.
std::u16string ReadTextFont();
// Program\Language of the current user; the machine-wide value only when the
// user's one is missing. Empty means the built-in texts.
std::u16string ReadLanguageSetting();
// Version\Help, machine-wide; helpPageText (the text of "helppage") when absent.
std::u16string ReadHelpDocument(std::u16string_view helpPageText);
// AllowUpgrade directly under the program's key, machine-wide: 1 with the
// value when present, 0 when absent.
int ReadAllowUpgrade(uint32_t& value);
