/*
 * Turns text and a font description into pixel sizes and coverage masks. Fontconfig ranks the font
 * files for a description, FreeType opens them, and one layout routine walks the text, either
 * adding up advances or also drawing the glyphs. Ranked lists, opened faces and advances are
 * cached in the shared instance, so the public calls take its lock before touching them, while the
 * internal helpers rely on it being held. A measurement therefore speeds up later ones, and
 * drawing fills the same advance cache.
 */
#include "platform/FontKit.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <set>

#include "platform/Utf.h"

namespace platform {

// Owns one FreeType face. It must be destroyed before the library that opened it, as
// FT_Done_FreeType releases the remaining faces itself.
struct CFontKit::Face {
    FT_Face face = nullptr;
    ~Face()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

// A face name resolved by fontconfig: the candidates in its order of
// preference, the first being the face itself.
struct CFontKit::Resolved {
    struct Candidate {
        std::string file;
        int index = 0;
        // Holds a reference of its own, released by the destructor of Resolved; null when
        // fontconfig gave no character set. A copied Candidate would share that one reference, so
        // candidates are moved into the list.
        FcCharSet* charset = nullptr;
        bool bold = false;
        bool italic = false;
    };
    std::vector<Candidate> candidates;
    std::map<char32_t, size_t> fallback;  // code point -> candidate
    ~Resolved()
    {
        for (Candidate& c : candidates) {
            if (c.charset != nullptr) {
                FcCharSetDestroy(c.charset);
            }
        }
    }
};

namespace {

// Size and antialiasing are left out because they do not affect which files are chosen. Weights
// fall into two classes split at 700: "Arial" at 700 upright gives "Arial|br", and at 400 italic
// "Arial|ni".
std::u16string ResolveKey(const FontSpec& font)
{
    std::u16string key = font.face;
    key += u'|';
    key += font.weight >= 700 ? u'b' : u'n';
    key += font.italic ? u'i' : u'r';
    return key;
}

std::vector<char32_t> CodePoints(std::u16string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
            // without its partner becomes U+FFFD below, so it still takes up one character.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

// The set belongs to the caller even when 0 is returned, because an empty set may have been
// allocated.
int SortedCandidates(const std::string& family, const FontSpec& font, FcFontSet*& set)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return 0;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Fontconfig expects both substitutions before a sort: the first applies the configured
    // aliases, the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcTrue trims fonts that add no characters beyond those ranked before them, which keeps the
    // fallback search short.
    set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    return set != nullptr && set->nfont > 0 ? 1 : 0;
}

}  // namespace

CFontKit::CFontKit()
{
    FcInit();
    FT_Library library = nullptr;
    // When this fails the library stays null and OpenFace returns null for everything, so layouts
    // fail while the family lists, which need fontconfig alone, still work.
    if (FT_Init_FreeType(&library) == 0) {
        m_library = library;
    }
}

CFontKit::~CFontKit()
{
    // The order matters: character sets go before FcFini and faces before their library.
    m_resolved.clear();
    m_faces.clear();
    if (m_library != nullptr) {
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
    }
    FcFini();
}

CFontKit& CFontKit::Instance()
{
    static CFontKit kit;
    return kit;
}

// Gives the ranked candidates for a description, from the cache when possible. A non-null result
// has at least one candidate, which callers rely on when they take element 0. Failures are not
// cached, so the next call tries again.
CFontKit::Resolved* CFontKit::Resolve(const FontSpec& font)
{
    std::u16string key = ResolveKey(font);
    auto it = m_resolved.find(key);
    if (it != m_resolved.end()) {
        return it->second.get();
    }
    FcFontSet* set = nullptr;
    std::string family = ToUtf8(font.face.empty() ? u"Tahoma" : font.face);
    if (!SortedCandidates(family, font, set)) {
        if (set != nullptr) {
            FcFontSetDestroy(set);
            set = nullptr;
        }
        // Reached only when the first sort yields nothing; an unknown family normally still gets
        // substitutes from fontconfig.
        if (!SortedCandidates("DejaVu Sans", font, set)) {
            if (set != nullptr) {
                FcFontSetDestroy(set);
            }
            return nullptr;
        }
    }
    auto resolved = std::make_unique<Resolved>();
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
            continue;
        }
        Resolved::Candidate c;
        c.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(p, FC_INDEX, 0, &c.index);
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs != nullptr) {
            // The pattern's character set goes away with the font set below, so a reference is
            // kept for later lookups.
            c.charset = FcCharSetCopy(cs);
        }
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        c.bold = weight >= FC_WEIGHT_DEMIBOLD;
        c.italic = slant != FC_SLANT_ROMAN;
        resolved->candidates.push_back(std::move(c));
    }
    FcFontSetDestroy(set);
    if (resolved->candidates.empty()) {
        return nullptr;
    }
    // The map owns the object through a pointer, so this address stays valid as the map grows. The
    // advance cache uses it as part of its key.
    Resolved* raw = resolved.get();
    m_resolved.emplace(key, std::move(resolved));
    return raw;
}

// Faces are shared by file and index, so different descriptions may get the same object, including
// whatever size was last requested on it. Callers must set the size before loading glyphs.
CFontKit::Face* CFontKit::OpenFace(const std::string& file, int index)
{
    auto key = std::make_pair(file, index);
    auto it = m_faces.find(key);
    if (it != m_faces.end()) {
        return it->second.get();
    }
    if (m_library == nullptr) {
        return nullptr;
    }
    auto face = std::make_unique<Face>();
    if (FT_New_Face(static_cast<FT_Library>(m_library), file.c_str(), index, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    Face* raw = face.get();
    m_faces.emplace(key, std::move(face));
    return raw;
}

CFontKit::Face* CFontKit::FaceForChar(Resolved& resolved, char32_t c)
{
    Face* primary = OpenFace(resolved.candidates[0].file, resolved.candidates[0].index);
    // Glyph index 0 means that the font lacks the character. The face itself is preferred whenever
    // it has the character.
    if (primary != nullptr && FT_Get_Char_Index(primary->face, c) != 0) {
        return primary;
    }
    auto it = resolved.fallback.find(c);
    if (it == resolved.fallback.end()) {
        // Candidate 0 also stands for "no font has it". Remembering that spares another search
        // through the list, and the primary face then shows its missing-glyph shape.
        size_t chosen = 0;
        for (size_t i = 1; i < resolved.candidates.size(); ++i) {
            const auto& cand = resolved.candidates[i];
            if (cand.charset != nullptr && FcCharSetHasChar(cand.charset, c)) {
                chosen = i;
                break;
            }
        }
        it = resolved.fallback.emplace(c, chosen).first;
    }
    const auto& cand = resolved.candidates[it->second];
    Face* face = OpenFace(cand.file, cand.index);
    // A fallback file that cannot be opened leaves the primary face, which may itself be null;
    // Layout has checked it beforehand.
    return face != nullptr ? face : primary;
}

// Runs in two modes: without a mask it only measures, with one it also draws, clipped to the
// mask's size. The mask must already have its dimensions and a zeroed buffer of width times height
// bytes. Both modes advance the pen alike, so a measured width fits the drawing.
int CFontKit::Layout(std::u16string_view text, const FontSpec& font, TextMask* mask,
                     int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    Resolved* resolved = Resolve(font);
    if (resolved == nullptr) {
        return 0;
    }
    Face* primary = OpenFace(resolved->candidates[0].file, resolved->candidates[0].index);
    if (primary == nullptr) {
        return 0;
    }
    const int32_t cell = std::clamp(font.height, 1, 4096);
    // A cell request scales the font so that ascender plus descender fill the height, rather than
    // the em square. FreeType counts in 1/64 pixel, hence the factor 64.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, cell * 64, 0, 0};
    if (FT_Request_Size(primary->face, &request) != 0) {
        return 0;
    }
    // Adding 32 before the shift rounds to the nearest pixel: an ascender of 870 (13.6 pixels)
    // gives (870 + 32) >> 6 = 14.
    const int32_t baseline =
        static_cast<int32_t>((primary->face->size->metrics.ascender + 32) >> 6);
    const FT_Int32 loadFlags = font.antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    const FT_Render_Mode renderMode = font.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    const bool wantBold = font.weight >= 700;

    FT_Pos pen = 0;
    // Weight and slant are absent from the key because the resolved pointer already stands for
    // them.
    for (char32_t c : CodePoints(text)) {
        // Measuring needs only advances: loading glyphs is what costs.
        const auto key = std::make_tuple(static_cast<const void*>(resolved), cell, font.antialias, c);
        if (mask == nullptr) {
            auto known = m_advances.find(key);
            if (known != m_advances.end()) {
                pen += known->second;
                continue;
            }
        }
        Face* face = FaceForChar(*resolved, c);
        // The primary face was sized above. A fallback face may still carry the size of an earlier
        // call, so it is set each time. A failure here or in loading skips the character without
        // moving the pen.
        if (face != primary && FT_Request_Size(face->face, &request) != 0) {
            continue;
        }
        FT_UInt glyph = FT_Get_Char_Index(face->face, c);
        if (FT_Load_Glyph(face->face, glyph, loadFlags) != 0) {
            continue;
        }
        FT_GlyphSlot slot = face->face->glyph;
        const auto& cand = resolved->candidates[0];
        // Bold is imitated only where the chosen face is not bold already, by fontconfig's word
        // for the primary or FreeType's own flag. It must happen before the advance is read, since
        // emboldening can widen it. Slanting below follows the same idea using the flag alone.
        if (wantBold && !(face == primary && cand.bold) && !(face->face->style_flags & FT_STYLE_FLAG_BOLD)) {
            FT_GlyphSlot_Embolden(slot);
        }
        if (font.italic && !(face->face->style_flags & FT_STYLE_FLAG_ITALIC)) {
            FT_GlyphSlot_Oblique(slot);
        }
        if (mask != nullptr && FT_Render_Glyph(slot, renderMode) == 0) {
            const FT_Bitmap& bm = slot->bitmap;
            int32_t left = static_cast<int32_t>((pen + 32) >> 6) + slot->bitmap_left;
            // bitmap_top counts upwards from the baseline while mask rows count downwards, hence
            // the subtraction.
            int32_t top = baseline - slot->bitmap_top;
            for (uint32_t row = 0; row < bm.rows; ++row) {
                int32_t y = top + static_cast<int32_t>(row);
                if (y < 0 || y >= mask->height) {
                    continue;
                }
                // Rows are pitch bytes apart, which may differ from the bitmap's width because of
                // padding or one-bit packing.
                const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
                uint8_t* dst = mask->coverage.data() + static_cast<size_t>(y) * mask->width;
                for (uint32_t col = 0; col < bm.width; ++col) {
                    int32_t x = left + static_cast<int32_t>(col);
                    if (x < 0 || x >= mask->width) {
                        continue;
                    }
                    uint8_t v;
                    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                        // Eight pixels share a byte, the leftmost in the highest bit: column 10 is
                        // bit 0x20 of byte 1.
                        v = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                    } else {
                        v = src[col];
                    }
                    // Where neighbouring glyphs overlap, the stronger coverage stays; plain
                    // assignment would let the empty margin of one glyph erase the edge of
                    // another.
                    dst[x] = std::max(dst[x], v);
                }
            }
        }
        // The pen keeps its fractions, and rounding is done per glyph and for the total, so errors
        // do not add up along the line.
        pen += slot->advance.x;
        // Bounds the cache by dropping it whole. Entries are only a shortcut, so they are simply
        // computed again.
        if (m_advances.size() > 100000) {
            m_advances.clear();
        }
        m_advances[key] = slot->advance.x;
    }
    width = static_cast<int32_t>((pen + 32) >> 6);
    height = cell;
    if (mask != nullptr && font.underline && mask->width > 0) {
        FT_Face f = primary->face;
        int32_t pos = 1;
        int32_t thick = 1;
        if (FT_IS_SCALABLE(f)) {
            // FreeType gives the position in font units, negative below the baseline. Scaling
            // yields 1/64 pixels and the sign is turned: -100 becomes (100 + 32) >> 6 = 2 rows
            // down.
            pos = static_cast<int32_t>(
                (-FT_MulFix(f->underline_position, f->size->metrics.y_scale) + 32) >> 6);
            thick = static_cast<int32_t>(
                (FT_MulFix(f->underline_thickness, f->size->metrics.y_scale) + 32) >> 6);
        }
        thick = std::max(thick, 1);
        // Moves the line up when it would leave the mask: baseline 14, offset 2, thickness 1 and
        // height 16 give min(16, 15) = 15. In a mask lower than the line is thick, y0 turns
        // negative and the loop starts at row 0.
        int32_t y0 = std::min(baseline + std::max(pos, 1), mask->height - thick);
        for (int32_t y = std::max(y0, 0); y < y0 + thick && y < mask->height; ++y) {
            std::fill_n(mask->coverage.data() + static_cast<size_t>(y) * mask->width,
                        std::min(width, mask->width), uint8_t{255});
        }
    }
    return 1;
}

int CFontKit::Measure(std::u16string_view text, const FontSpec& font, int32_t& width,
                      int32_t& height)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return Layout(text, font, nullptr, width, height);
}

int CFontKit::Render(std::u16string_view text, const FontSpec& font, TextMask& mask)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int32_t w = 0, h = 0;
    // The first pass finds the size for the buffer, the second draws into it. Ink reaching past
    // the advance width is cut off. Empty text succeeds with a mask of width 0.
    if (!Layout(text, font, nullptr, w, h)) {
        return 0;
    }
    mask.width = w;
    mask.height = h;
    mask.coverage.assign(static_cast<size_t>(w) * h, 0);
    return Layout(text, font, &mask, w, h);
}

int CFontKit::RenderInto(std::u16string_view text, const FontSpec& font, TextMask& mask)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Here the caller's mask size rules: text beyond it is clipped and the unused area stays 0.
    // Negative dimensions give an empty buffer.
    mask.coverage.assign(static_cast<size_t>(std::max(mask.width, 0)) *
                             static_cast<size_t>(std::max(mask.height, 0)), 0);
    int32_t w = 0, h = 0;
    return Layout(text, font, &mask, w, h);
}

std::string CFontKit::ResolvedFile(const FontSpec& font)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Resolved* r = Resolve(font);
    return r != nullptr ? r->candidates[0].file : std::string();
}

std::vector<std::u16string> CFontKit::ListFamilies()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The set removes duplicates, as a family has an entry per style, and returns the names sorted
    // by code unit rather than by language rules.
    std::set<std::u16string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
                names.insert(ToUtf16(reinterpret_cast<const char*>(family)));
            }
        }
        FcFontSetDestroy(set);
    }
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        FcPatternDestroy(pattern);
    }
    return std::vector<std::u16string>(names.begin(), names.end());
}

std::vector<std::u16string> CFontKit::ListTextFamilies()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::set<std::u16string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, FC_CHARSET, nullptr);
    FcFontSet* set = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcBool scalable = FcFalse;
            FcCharSet* charset = nullptr;
            FcChar8* family = nullptr;
            // Bitmap-only fonts are left out, and below so are fonts without a capital A, such as
            // pure symbol fonts. Both values must be among the requested objects, or the listed
            // patterns would not carry them.
            if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
            if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch || charset == nullptr ||
                !FcCharSetHasChar(charset, 'A')) {
                continue;
            }
            if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
                // The family text belongs to the font set, so it is converted into an own string
                // before the set is destroyed.
                names.insert(ToUtf16(reinterpret_cast<const char*>(family)));
            }
        }
        FcFontSetDestroy(set);
    }
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (pattern != nullptr) FcPatternDestroy(pattern);
    return std::vector<std::u16string>(names.begin(), names.end());
}

}  // namespace platform
