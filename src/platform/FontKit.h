// Text engine of the interface: fontconfig finds the faces, FreeType renders
// the glyphs, and this class lays a line out into a coverage mask (one byte a
// pixel, 0 = nothing, 255 = fully covered). A glyph the chosen face lacks is
// taken from the first face fontconfig offers that has it.
//
// FreeType faces are not thread-safe: every call holds the kit lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace platform {

// A font as the interface and the text layers ask for it. Height is the
// cell height in pixels (ascent plus descent), as the interface sizes fonts.
struct FontSpec {
    std::u16string face = u"Tahoma";
    int32_t height = 14;
    int32_t weight = 400;  // 700 and above is bold
    bool italic = false;
    bool underline = false;
    bool antialias = true;

    bool operator==(const FontSpec&) const = default;
};

struct TextMask {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;  // width x height
};

class CFontKit {
public:
    CFontKit();
    ~CFontKit();
    CFontKit(const CFontKit&) = delete;
    CFontKit& operator=(const CFontKit&) = delete;

    // The process-wide kit.
    static CFontKit& Instance();

    // Width (sum of the advances) and height (the cell height) of one line.
    // 0 when no face at all can be loaded.
    int Measure(std::u16string_view text, const FontSpec& font, int32_t& width, int32_t& height);
    // Renders one line at (0, 0) into a mask of the measured size.
    int Render(std::u16string_view text, const FontSpec& font, TextMask& mask);
    // Renders into a mask of the given size (the caller may have grown it).
    int RenderInto(std::u16string_view text, const FontSpec& font, TextMask& mask);

    // The file fontconfig chose for a face name (for checks and diagnostics).
    std::string ResolvedFile(const FontSpec& font);
    // Family names of the installed faces, sorted, without duplicates.
    std::vector<std::u16string> ListFamilies();
    // The same for faces that scale (no bitmap faces) and hold Latin letters
    // (no symbol faces): the faces a text can be set in.
    std::vector<std::u16string> ListTextFamilies();

    std::recursive_mutex& Lock() { return m_lock; }

private:
    struct Face;
    struct Resolved;
    Resolved* Resolve(const FontSpec& font);
    Face* OpenFace(const std::string& file, int index);
    Face* FaceForChar(Resolved& resolved, char32_t c);
    int Layout(std::u16string_view text, const FontSpec& font, TextMask* mask, int32_t& width,
               int32_t& height);

    std::recursive_mutex m_lock;
    void* m_library = nullptr;  // FT_Library
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> m_faces;
    std::map<std::u16string, std::unique_ptr<Resolved>> m_resolved;
    // Advance (26.6 pixels) by resolved face, cell height, antialiasing, code point.
    std::map<std::tuple<const void*, int32_t, bool, char32_t>, long> m_advances;
};

}  // namespace platform
