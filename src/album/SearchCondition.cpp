/*
 * Decides whether a photo record satisfies a saved search. GetSearchRecordValues turns a record
 * into an array of integers plus three texts, and MatchRecordValues tests each against the
 * condition at the same position, stopping at the first that fails. Merging folds a chain of nodes
 * into one such block, the nearest node taking precedence. Tag words take a separate path through
 * MatchTags, which keeps the levels apart because each has its own mode.
 */
#include "album/SearchCondition.h"

#include "core/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Changes only a to z; accented and other letters stay as they are, so comparisons built on it
// ignore case for ASCII alone.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

size_t TextLength(const char16_t* text, size_t max)
{
    size_t n = 0;
    while (n < max && text[n]) ++n;
    return n;
}

std::u16string FromAscii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

}  // namespace

void SetConditionText(SearchCondition& condition, std::u16string_view text)
{
    std::memset(condition.text, 0, sizeof(condition.text));
    // At most 63 units are copied, so the last one stays zero. Clearing the whole array first
    // keeps remains of an older text out of the stored block.
    const size_t n = std::min<size_t>(text.size(), 63);
    std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), condition.text);
}

std::u16string ConditionText(const SearchCondition& condition)
{
    return std::u16string(condition.text, TextLength(condition.text, 64));
}

int MatchSearchCondition(const SearchCondition& c, int64_t x, const std::u16string* text)
{
    switch (c.kind) {
    case kCondEqual: return x == c.a;
    case kCondRange:
    // The upper bound is excluded: a = 20240101 and b = 20240201 cover January 2024 exactly.
    case kCondDateRange: return c.a <= x && x < c.b;
    case kCondWords: {
        std::vector<std::u16string> words;
        if (SplitTagWords(ConditionText(c), words) == 0) return 1;
        if (!text) return 0;
        for (const std::u16string& word : words) {
            // Every word must occur somewhere in the text with its case exact, or equal the whole
            // text ignoring ASCII case. "IMG" holds for "IMG_001".
            if (text->find(word) == std::u16string::npos && !EqualNoCase(word, *text)) return 0;
        }
        return 1;
    }
    case kCondNear:
        if (c.a == 0) return 1;
        return std::llabs(x - c.a) <= c.b;
    // Kinds without a case of their own, kCondOff among them, do not restrict the result.
    default: return 1;
    }
}

void MergeSearchCondition(SearchCondition& target, const SearchCondition& source)
{
    if (target.kind == kCondOff) {
        target = source;
        return;
    }
    // When the kinds differ, or are equal but neither words nor flags, the target stays as it is,
    // so the node merged first wins.
    if (target.kind != source.kind) return;
    if (target.kind == kCondWords) {
        const size_t t = TextLength(target.text, 64), s = TextLength(source.text, 64);
        // Both texts and the blank may take 62 units, leaving room for the zero: 30 and 31 units
        // fit, 30 and 32 do not. Words that do not fit are dropped whole.
        if (t + s + 1 <= 62) {
            target.text[t] = u' ';
            std::copy(source.text, source.text + s, target.text + t + 1);
            target.text[t + 1 + s] = 0;
        }
    } else if (target.kind == kCondFlagSet) {
        target.a |= source.a;
    }
}

void MergeConditionBlock(SearchConditionBlock& target, const SearchConditionBlock& source)
{
    for (int i = 0; i < kConditionCount; ++i) MergeSearchCondition(target.conditions[i], source.conditions[i]);
}

void MergeNodeConditions(const std::vector<const SearchConditionBlock*>& nearestFirst, SearchConditionBlock& out)
{
    // Zeroing makes all conditions kCondOff, so the first block is copied in and later ones only
    // fill gaps or add to it. The tag words in out stay empty.
    std::memset(&out, 0, sizeof(out));
    for (const SearchConditionBlock* block : nearestFirst) MergeConditionBlock(out, *block);
}

namespace {

// Degrees in ten-thousandths. A damaged catalogue may hold NaN, an infinity
// or a value beyond the globe, which no integer holds: it counts as no
// position (0), like a photo without one.
int64_t CoordinateValue(double degrees, double limit)
{
    // The negated test also catches NaN, for which each comparison is false. Otherwise 48.5
    // becomes 485000, and digits past the fourth decimal are cut toward zero.
    if (!(std::fabs(degrees) <= limit)) return 0;
    return static_cast<int64_t>(std::trunc(degrees * 10000));
}

}  // namespace

void GetSearchRecordValues(const PhotoRecordView& record, SearchRecordValues& out)
{
    int64_t* v = out.values;
    std::fill(v, v + kConditionCount, 0);
    const std::u16string path = record.Path();
    const size_t slash = path.find_last_of(u'/');
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // Folder and extension are both dropped: /a/img_1.jpg is matched as IMG_1.
    const size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    if (name.size() > 255) name.resize(255);
    // Only the matched name is upper-cased: the stored path keeps its case.
    for (char16_t& c : name) c = Upper(c);
    out.fileName = name;
    out.maker = FromAscii(record.Maker());
    out.model = FromAscii(record.Model());

    const bool exif = (record.ExifWord() & 1) != 0;
    const uint32_t word = record.ExifWord();
    // Bit 0 is the EXIF flag, bits 1 to 4 the month, 5 to 9 the day and 10 to 23 the year. The
    // word 2073131 gives 2024, 5 and 17, stored below as 20240517.
    const int64_t year = (word >> 10) & 0x3FFF, month = (word >> 1) & 0xF, day = (word >> 5) & 0x1F;
    const uint8_t fm = record.FlashMetering();
    v[kCondFileType] = GetImageFileType(std::u16string_view(path));
    v[kCondWidth] = record.Width();
    v[kCondHeight] = record.Height();
    v[kCondLongSide] = std::max(record.Width(), record.Height());
    v[kCondShape] = record.Width() > record.Height() ? 1 : 0;
    v[kCondFileSize] = record.FileSize();
    v[kCondExif] = exif ? 1 : 0;
    // The date is tested whenever the record holds one: date nodes are built
    // from every dated record, with or without other EXIF data.
    v[kCondDate] = year != 0 ? year * 10000 + month * 100 + day : 0;
    // Without EXIF data these values become 65535, which the masked fields cannot reach, so a
    // condition asking for 0 does not match such a photo.
    v[kCondColorSpace] = exif ? (fm & 3) : 65535;
    v[kCondMetering] = exif ? ((fm >> 2) & 15) : 65535;
    v[kCondFlash] = exif ? ((fm >> 6) & 3) : 65535;
    v[kCondIso] = exif ? record.IsoBy50() : 65535;
    v[kCondFNumber] = record.FNumberBy10();
    const uint16_t den = record.ExposureDenominator();
    // Seconds in ten-thousandths: 1/4 gives 2500. The cast avoids integer division, and a zero
    // denominator gives 0.
    v[kCondExposure] = den == 0 ? 0 : static_cast<int64_t>(std::trunc(static_cast<double>(record.ExposureNumerator()) / den * 10000));
    const uint8_t reserved = record.Reserved();
    // Splits the byte into fields of 3, 2, 1, 1 and 1 bits: 0xAD gives 5, 1, 1, 0 and 1.
    v[17] = reserved & 7;
    v[18] = (reserved >> 3) & 3;
    v[19] = (reserved >> 5) & 1;
    v[20] = (reserved >> 6) & 1;
    v[21] = reserved >> 7;
    v[kCondLatitude] = CoordinateValue(record.Latitude(), 90);
    v[kCondLongitude] = CoordinateValue(record.Longitude(), 180);
}

int MatchRecordValues(const SearchRecordValues& values, const SearchConditionBlock& block)
{
    for (int i = 0; i < kConditionCount; ++i) {
        // No value is derived for position 22, so its condition is not tested.
        if (i == 22) continue;
        const std::u16string* text = i == kCondFileName ? &values.fileName
                                     : i == kCondMaker  ? &values.maker
                                     : i == kCondModel  ? &values.model
                                                        : nullptr;
        if (!MatchSearchCondition(block.conditions[i], values.values[i], text)) return 0;
    }
    return 1;
}

// To test one record against several blocks, call GetSearchRecordValues once and MatchRecordValues
// per block.
int MatchRecord(const PhotoRecordView& record, const SearchConditionBlock& block)
{
    SearchRecordValues values;
    GetSearchRecordValues(record, values);
    return MatchRecordValues(values, block);
}

int MatchTags(std::u16string_view tagText, const std::vector<TagLevel>& levels)
{
    std::vector<std::u16string> photoWords;
    SplitTagWords(tagText, photoWords);
    for (const TagLevel& level : levels) {
        std::vector<std::u16string> nodeWords;
        // A level without words sets no condition. Once a level has words, a photo without tags
        // fails.
        if (SplitTagWords(level.words, nodeWords) == 0) continue;
        if (photoWords.empty()) return 0;
        auto present = [&](const std::u16string& word) {
            return std::any_of(photoWords.begin(), photoWords.end(),
                               [&](const std::u16string& p) { return EqualNoCase(word, p); });
        };
        // Whole words are compared, ignoring ASCII case. For a photo tagged "sea sunset", the
        // level "Sea beach" holds in mode 0 and fails in other modes.
        const bool ok = level.mode == 0 ? std::any_of(nodeWords.begin(), nodeWords.end(), present)
                                        : std::all_of(nodeWords.begin(), nodeWords.end(), present);
        if (!ok) return 0;
    }
    return 1;
}
