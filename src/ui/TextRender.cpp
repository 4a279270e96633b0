/*
 * Measures a text through the shared font kit, shortens it when it is too wide, renders it to a
 * coverage mask and copies that into a BGRA image. The wrapped form unescapes its text, splits it
 * into lines and then segments, renders the segments one by one with RenderText and stacks the
 * results. The kit's lock is held from measuring to the finished image; it has to be recursive, as
 * RenderWrappedText calls RenderText and RenderText calls itself. Results are 1 for success and 0
 * for failure.
 */
#include "ui/TextRender.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "ui/DrawPrimitives.h"

namespace {

platform::FontSpec InterfaceFont(const char16_t* face, int32_t height)
{
    platform::FontSpec request;
    request.face = (face != nullptr && *face != 0) ? std::u16string(face) : std::u16string(u"Tahoma");
    request.height = height > 0 ? height : 14;
    return request;
}

// Zero, negative and oversized widths all become kTextWidthLimit, so callers can pass 0 for "no
// limit of my own" and the result is positive.
int32_t WidthLimit(int32_t maxWidth)
{
    return (maxWidth <= 0 || maxWidth > kTextWidthLimit) ? kTextWidthLimit : maxWidth;
}

// dst becomes the mask's size with B = G = R = A = coverage.
int MaskToImage(const platform::TextMask& mask, ImageBGRA8& dst)
{
    // An empty mask still yields a 1 x 1 image. The copy loops then do nothing, which is why the
    // pixels are cleared first: that one pixel stays transparent.
    if (!CreateImageBGRA8(dst, std::max(mask.width, 1), std::max(mask.height, 1))) {
        return 0;
    }
    std::fill_n(dst.Pixels(), dst.pixelCount, Pixel8{0, 0, 0, 0});
    for (int32_t y = 0; y < mask.height; ++y) {
        Pixel8* row = dst.Row(y);
        const uint8_t* cov = mask.coverage.data() + static_cast<size_t>(y) * mask.width;
        for (int32_t x = 0; x < mask.width; ++x) {
            row[x] = Pixel8{cov[x], cov[x], cov[x], cov[x]};
        }
    }
    return 1;
}

// Measures text with the width growth of RenderTextWithFont when grow is set.
int MeasureWith(const platform::FontSpec& font, std::u16string_view text, bool grow,
                int32_t& width, int32_t& height)
{
    if (!platform::CFontKit::Instance().Measure(text, font, width, height)) {
        return 0;
    }
    // The growth leaves room for the slant and the thicker strokes. A bold italic text of 6 units
    // measured at 90 becomes 90 + 30 + 6 = 126; the italic third is taken first, so the bold
    // pixels are not enlarged with it. Units are UTF-16, so a surrogate pair counts as two.
    if (grow) {
        if (font.italic) {
            width += width / 3;
        }
        if (font.weight >= 700) {
            width += static_cast<int32_t>(text.size());
        }
        // These sizes later become the size of a mask, so a result outside 0..65535 is replaced by
        // a small 32 x 32 instead of being passed on.
        if (width < 0 || width > 65535 || height < 0 || height > 65535) {
            width = 32;
            height = 32;
        }
    }
    return 1;
}

// Cuts text until it is narrower than limit, ".." appended; ".." alone for
// limits of 31 or less.
std::u16string CutToFit(const platform::FontSpec& font, std::u16string_view text, int32_t limit,
                        bool grow)
{
    if (limit <= 31) {
        return u"..";
    }
    std::u16string base(text);
    // Drops one unit from the end per round and measures with the dots included: "Hello" tries
    // "Hell..", then "Hel.." and so on. The full text is not tried, as the callers have already
    // found it too wide. A failed measurement counts as not fitting. When nothing fits, the bare
    // dots are returned even if they are wider than limit.
    while (!base.empty()) {
        base.pop_back();
        // Never leave half of a surrogate pair at the cut.
        if (!base.empty() && base.back() >= 0xD800 && base.back() <= 0xDBFF) {
            base.pop_back();
        }
        std::u16string candidate = base + u"..";
        int32_t w = 0, h = 0;
        if (MeasureWith(font, candidate, grow, w, h) && w < limit) {
            return candidate;
        }
    }
    return u"..";
}

}  // namespace

int MeasureText(DrawKit& kit, std::u16string_view text, const char16_t* face, int32_t height,
                int32_t& width, int32_t& lineHeight)
{
    std::lock_guard<std::recursive_mutex> lock(kit.lock);
    return platform::CFontKit::Instance().Measure(text, InterfaceFont(face, height), width,
                                                  lineHeight);
}

// cut is set to 1 on shortening but is not reset otherwise, so the caller must set it to 0 first.
// An empty text with a positive height gives a transparent column of that height, which
// RenderWrappedText relies on for blank lines.
int RenderText(DrawKit& kit, std::u16string_view text, ImageBGRA8& dst, const char16_t* face,
               int32_t height, int32_t maxWidth, int& cut)
{
    if (text.empty()) {
        if (height <= 0) {
            FreeImageBuffer(dst);
            dst.width = 1;  // a 1 x 0 image: nothing to allocate
            return 1;
        }
        if (!CreateImageBGRA8(dst, 1, height)) {
            return 0;
        }
        std::fill_n(dst.Pixels(), dst.pixelCount, Pixel8{0, 0, 0, 0});
        return 1;
    }
    const platform::FontSpec font = InterfaceFont(face, height);
    const int32_t limit = WidthLimit(maxWidth);
    std::lock_guard<std::recursive_mutex> lock(kit.lock);
    kit.cachedFont = font;
    int32_t w = 0, h = 0;
    if (!MeasureWith(font, text, false, w, h)) {
        return 0;
    }
    std::u16string shown(text);
    if (w >= limit) {
        // The retry cannot recurse twice, since 12 is not above 14. A 20 high text 300 wide with a
        // limit of 200 is measured again at 12: at 180 it is drawn whole and cut stays untouched,
        // at 200 or more it is shortened at that height.
        if (font.height > 14) {
            return RenderText(kit, text, dst, face, 12, maxWidth, cut);
        }
        cut = 1;
        shown = CutToFit(font, text, limit, false);
    }
    platform::TextMask mask;
    if (!platform::CFontKit::Instance().Render(shown, font, mask)) {
        return 0;
    }
    return MaskToImage(mask, dst);
}

int RenderTextWithFont(ImageBGRA8& dst, std::u16string_view text, DrawKit& kit,
                       const platform::FontSpec& font, int32_t maxWidth)
{
    std::lock_guard<std::recursive_mutex> lock(kit.lock);
    const int32_t limit = WidthLimit(maxWidth);
    int32_t w = 0, h = 0;
    if (!MeasureWith(font, text, true, w, h)) {
        return 0;
    }
    std::u16string shown(text);
    if (!text.empty() && w >= limit) {
        shown = CutToFit(font, text, limit, true);
        // The mask below takes its size from w and h, so they must describe the shortened text,
        // not the one that was too wide.
        MeasureWith(font, shown, true, w, h);
    }
    platform::TextMask mask;
    // RenderInto draws into a mask sized by the caller, unlike Render in RenderText. This is how
    // the width added for italic and bold reaches the image.
    mask.width = std::max(w, 1);
    mask.height = std::max(h, 1);
    if (!platform::CFontKit::Instance().RenderInto(shown, font, mask)) {
        return 0;
    }
    return MaskToImage(mask, dst);
}

std::u16string UnescapeTipText(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 1 >= text.size()) {
            break;
        }
        // The increment consumes the escaped character, so the second of two backslashes cannot
        // start an escape of its own.
        char16_t next = text[++i];
        out.push_back(next == u'n' ? u'\n' : next == u'r' ? u'\r' : next == u'\\' ? u'\\' : u' ');
    }
    return out;
}

namespace {

// Codes that belong to a word: no break after them.
bool IsWordCode(char16_t c)
{
    // Besides letters and digits the first range holds marks such as the comma, full stop and
    // hyphen, so "3.5" stays together. Blanks, the colon and codes above 512 are outside and allow
    // a break.
    return (c >= 33 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) ||
           (c >= 127 && c <= 512);
}

// Splits one line into segments narrower than limit.
void BreakLine(const platform::FontSpec& font, std::u16string_view line, int32_t limit,
               std::vector<std::u16string>& segments)
{
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t left = line.size() - pos;
        size_t n = std::min<size_t>(2, left);
        size_t remembered = 0;  // 0: none (a break at the segment start cannot help)
        bool overflow = false;
        // Grows the segment by one unit until it is too wide, the line ends or 255 units are
        // reached. At a code that is no word code the length before it is remembered. In "ab cd
        // ef", overflowing at "ab cd e", the lengths 2 and then 5 are remembered: the segment is
        // "ab cd", and the next starts at "ef".
        for (;;) {
            int32_t w = 0, h = 0;
            platform::CFontKit::Instance().Measure(line.substr(pos, n), font, w, h);
            if (w >= limit) {
                overflow = true;
                break;
            }
            if (!IsWordCode(line[pos + n - 1]) && n - 1 > 0) {
                remembered = n - 1;
            }
            if (n >= left || n >= 255) {
                break;
            }
            ++n;
        }
        size_t take = n;
        if (overflow) {
            // With no remembered break the word is split just before the unit that overflowed. At
            // least one unit is taken even if it is too wide alone, otherwise pos would stand
            // still and the loop would not end.
            take = remembered > 0 ? remembered : std::max<size_t>(n - 1, 1);
        }
        segments.emplace_back(line.substr(pos, take));
        // The blank a line broke at belongs to neither line: the next one
        // starts after it, flush with the others.
        const bool brokeAtBlank = overflow && remembered > 0 && line[pos + take] == u' ';
        pos += take + (brokeAtBlank ? 1 : 0);
    }
}

}  // namespace

int RenderWrappedText(std::u16string_view text, ImageBGRA8& dst, DrawKit& kit, int32_t maxWidth,
                      int32_t height)
{
    if (text.empty()) {
        if (!CreateImageBGRA8(dst, 1, 1)) {
            return 0;
        }
        dst.Pixels()[0] = Pixel8{0, 0, 0, 0};
        return 1;
    }
    // A text of exactly 4096 units stays whole, a longer one keeps 4095. The cut comes before
    // unescaping, and unescaping before the search for line ends, so that an escaped "\n" starts a
    // new line.
    std::u16string source(text.substr(0, text.size() > 4096 ? 4095 : text.size()));
    source = UnescapeTipText(source);
    std::lock_guard<std::recursive_mutex> lock(kit.lock);
    const platform::FontSpec font = InterfaceFont(nullptr, height);

    std::vector<std::u16string> segments;
    size_t start = 0;
    // The test includes the end position, so a text ending in a line end gets a last empty line.
    // Empty lines are kept as empty segments and hold their height in the stack.
    while (start <= source.size()) {
        size_t end = source.find_first_of(u"\r\n", start);
        std::u16string_view line = std::u16string_view(source).substr(
            start, (end == std::u16string::npos ? source.size() : end) - start);
        if (maxWidth > 0 && !line.empty()) {
            BreakLine(font, line, maxWidth, segments);
        } else {
            segments.emplace_back(line);
        }
        if (end == std::u16string::npos) {
            break;
        }
        // CR LF is one line end.
        start = end + ((source[end] == u'\r' && end + 1 < source.size() && source[end + 1] == u'\n') ? 2 : 1);
    }

    // The images start out empty, so the loop at the end can free them all, including those not
    // reached after a failure.
    std::vector<ImageBGRA8> images(segments.size(), ImageBGRA8{});
    int32_t width = 1, total = 0;
    int ok = 1;
    for (size_t i = 0; i < segments.size() && ok; ++i) {
        int cut = 0;
        // font.height is passed rather than height: it is already resolved to 14 for 0 or less,
        // whereas an empty segment at height 0 would give an image without rows.
        ok = RenderText(kit, segments[i], images[i], nullptr, font.height, maxWidth, cut);
        width = std::max(width, images[i].width);
        total += images[i].height;
    }
    if (ok) {
        ok = CreateImageBGRA8(dst, width, std::max(total, 1));
    }
    if (ok) {
        std::fill_n(dst.Pixels(), dst.pixelCount, Pixel8{0, 0, 0, 0});
        int32_t y = 0;
        for (const ImageBGRA8& img : images) {
            for (int32_t r = 0; r < img.height && img.HasPixels(); ++r) {
                std::memcpy(dst.Row(y + r), img.Row(r), static_cast<size_t>(img.width) * 4);
            }
            y += img.height;
        }
    }
    for (ImageBGRA8& img : images) {
        FreeImageBuffer(img);
    }
    return ok;
}
