// A text layer: a layer whose pixels are its rendered text, keeping the text
// and its style so that the text tool can edit it again.
#pragma once

#include "core/BVLayer.h"

#include <cstdint>
#include <string>

// The text tool's style record (face, size, style, colour, alignment). The
// image core stores and copies it unchanged; only the text tool reads it.
// Little-endian layout: face UTF-16 x 64 at 0, i32 size at 128, bytes bold,
// italic, underline, alignment at 132..135, u16 blue, green, red, alpha at
// 136..143, i32 line spacing (percent of the line height) at 144, byte
// antialias at 148, i32 charset at 152, 64 reserved bytes at 156 and 4 more
// at 220.
struct TextStyle {
    uint8_t bytes[224];
};
static_assert(sizeof(TextStyle) == 224);

// The ranges the text tool offers; a style read from a file is held in them.
constexpr int32_t kTextSizeMin = 1;
constexpr int32_t kTextSizeMax = 256;
constexpr int32_t kLineSpacingMin = -10;
constexpr int32_t kLineSpacingMax = 70;
constexpr size_t kTextFaceUnits = 64;  // terminator included
// Characters a text layer holds (the text is stored zero-terminated).
constexpr size_t kTextLayerMaxChars = 1023;

// The fields of a style as values.
struct TextStyleValues {
    std::u16string face;  // at most 63 units
    int32_t size = 20;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t alignment = 0;  // 0 left, 1 centre, 2 right
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 65535;
    int32_t lineSpacing = 20;
    uint8_t antialias = 1;
    int32_t charset = 0;
};

// The fields of the record (the face up to its first zero unit).
TextStyleValues DecodeTextStyle(const TextStyle& style);
// Writes the fields into the record; padding and reserved bytes stay.
void EncodeTextStyle(TextStyle& style, const TextStyleValues& values);
// Copies the fields and the 64 reserved bytes at 156 (not the padding and
// not the last 4 bytes).
void CopyTextStyle(TextStyle& destination, const TextStyle& source);
// A style from a file or the history: the face gets its terminator, the size
// is held in 1..256, the line spacing in -10..70, an alignment above 2
// becomes 0 and the style bytes become 0 or 1.
void SanitizeTextStyle(TextStyle& style);

class CTextLayer : public CBVLayer {
public:
    CTextLayer();

    // The base record and pixels, then the text (1024 units and the value
    // after them, 2050 bytes) and the 224-byte style.
    int Serialize(platform::CFile& file, bool loading) override;
    // The base copy, then text, value and the whole style record when the
    // other is a text layer. A style read is held in its ranges
    // (SanitizeTextStyle).
    int CopyFrom(const CBVLayer& other) override;

    char16_t m_text[1024]{};   // zero-terminated
    uint16_t m_textValue = 0;  // stored with the text
    TextStyle m_style{};
};
