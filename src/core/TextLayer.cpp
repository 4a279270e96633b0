/*
 * Stores a text layer on disk as the base record, a 2050-byte text block and the 224-byte style,
 * and copies the same data between layers in memory. Text, value and style fields are packed and
 * unpacked one byte at a time, so the file is little-endian whatever the machine. Loading goes
 * through local buffers first, then through DecodeText and SanitizeTextStyle, so the layer takes
 * over text and style only once both blocks have been read in full. Decoding and encoding a style
 * share the same fixed offsets, which have to change together.
 */
#include "core/TextLayer.h"

#include "platform/File.h"

#include <algorithm>
#include <cstring>

namespace {

// 1024 units of two bytes each, then the two-byte value: 2048 + 2.
constexpr size_t kTextBytes = 2050;

void EncodeText(const CTextLayer& layer, uint8_t* out)
{
    for (size_t i = 0; i < 1024; ++i) {
        out[2 * i] = static_cast<uint8_t>(layer.m_text[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(layer.m_text[i] >> 8);
    }
    out[2048] = static_cast<uint8_t>(layer.m_textValue & 0xFF);
    out[2049] = static_cast<uint8_t>(layer.m_textValue >> 8);
}

void DecodeText(const uint8_t* in, CTextLayer& layer)
{
    for (size_t i = 0; i < 1024; ++i) {
        layer.m_text[i] = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    }
    // A file may fill all 1024 units without a zero, so the last unit is overwritten to keep
    // m_text terminated.
    layer.m_text[1023] = 0;
    layer.m_textValue = static_cast<uint16_t>(in[2048] | (in[2049] << 8));
}

int32_t GetI32(const TextStyle& s, size_t at)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // overflow a signed int. The bytes F6 FF FF FF give -10.
    return static_cast<int32_t>(uint32_t{s.bytes[at]} | uint32_t{s.bytes[at + 1]} << 8 |
                                uint32_t{s.bytes[at + 2]} << 16 | uint32_t{s.bytes[at + 3]} << 24);
}

uint16_t GetU16(const TextStyle& s, size_t at)
{
    return static_cast<uint16_t>(s.bytes[at] | s.bytes[at + 1] << 8);
}

void PutI32(TextStyle& s, size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) s.bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU16(TextStyle& s, size_t at, uint16_t value)
{
    s.bytes[at] = static_cast<uint8_t>(value & 0xFF);
    s.bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

TextStyleValues DecodeTextStyle(const TextStyle& style)
{
    TextStyleValues v;
    v.face.clear();
    // Ends after 63 units even when the record has no zero unit, so a damaged face cannot run into
    // the size field at 128.
    for (size_t i = 0; i + 1 < kTextFaceUnits; ++i) {
        const char16_t c = GetU16(style, 2 * i);
        if (c == 0) break;
        v.face.push_back(c);
    }
    v.size = GetI32(style, 128);
    v.bold = style.bytes[132];
    v.italic = style.bytes[133];
    v.underline = style.bytes[134];
    v.alignment = style.bytes[135];
    v.blue = GetU16(style, 136);
    v.green = GetU16(style, 138);
    v.red = GetU16(style, 140);
    v.alpha = GetU16(style, 142);
    v.lineSpacing = GetI32(style, 144);
    v.antialias = style.bytes[148];
    v.charset = GetI32(style, 152);
    return v;
}

void EncodeTextStyle(TextStyle& style, const TextStyleValues& v)
{
    // All 64 units are written, so a short face also wipes what a longer one left behind. Unit 63
    // is zero in every case, which cuts a longer face to 63 units.
    for (size_t i = 0; i < kTextFaceUnits; ++i) {
        PutU16(style, 2 * i, i + 1 < kTextFaceUnits && i < v.face.size() ? v.face[i] : char16_t{0});
    }
    PutI32(style, 128, v.size);
    style.bytes[132] = v.bold;
    style.bytes[133] = v.italic;
    style.bytes[134] = v.underline;
    style.bytes[135] = v.alignment;
    PutU16(style, 136, v.blue);
    PutU16(style, 138, v.green);
    PutU16(style, 140, v.red);
    PutU16(style, 142, v.alpha);
    PutI32(style, 144, v.lineSpacing);
    style.bytes[148] = v.antialias;
    PutI32(style, 152, v.charset);
}

void CopyTextStyle(TextStyle& destination, const TextStyle& source)
{
    // Covers offsets 0..148; the next copy covers 152..219, so the destination keeps its own bytes
    // 149..151 and 220..223.
    std::memcpy(destination.bytes, source.bytes, 149);  // face .. antialias
    std::memcpy(destination.bytes + 152, source.bytes + 152, 4 + 64);  // charset, reserved
}

void SanitizeTextStyle(TextStyle& style)
{
    TextStyleValues v = DecodeTextStyle(style);
    // A size of 0 becomes 1 and 300 becomes 256; a line spacing of 100 becomes 70.
    v.size = std::clamp(v.size, kTextSizeMin, kTextSizeMax);
    v.lineSpacing = std::clamp(v.lineSpacing, kLineSpacingMin, kLineSpacingMax);
    if (v.alignment > 2) v.alignment = 0;
    v.bold = v.bold != 0 ? 1 : 0;
    v.italic = v.italic != 0 ? 1 : 0;
    v.underline = v.underline != 0 ? 1 : 0;
    v.antialias = v.antialias != 0 ? 1 : 0;
    EncodeTextStyle(style, v);  // also zeroes the face after its terminator
}

CTextLayer::CTextLayer()
{
    m_flags = 1;
}

int CTextLayer::Serialize(platform::CFile& file, bool loading)
{
    if (!CBVLayer::Serialize(file, loading)) return 0;
    uint8_t text[kTextBytes];
    if (loading) {
        TextStyle style;
        // The base part is already loaded here, so a short read calls Clear() before reporting
        // failure.
        if (!file.ReadExact(text, sizeof(text)) || !file.ReadExact(style.bytes, sizeof(style.bytes))) {
            Clear();
            return 0;
        }
        DecodeText(text, *this);
        SanitizeTextStyle(style);
        m_style = style;
        return 1;
    }
    // The style is written as it stands; its ranges are enforced when it is read back.
    EncodeText(*this, text);
    if (!file.Write(text, sizeof(text))) return 0;
    return file.Write(m_style.bytes, sizeof(m_style.bytes));
}

int CTextLayer::CopyFrom(const CBVLayer& other)
{
    if (!CBVLayer::CopyFrom(other)) return 0;
    if (other.IsTextLayer()) {
        // The cast is checked as well as the flag. If either says no, this layer keeps its own
        // text and style and the copy still succeeds.
        const auto* text = dynamic_cast<const CTextLayer*>(&other);
        if (text) {
            std::memcpy(m_text, text->m_text, sizeof(m_text));
            m_textValue = text->m_textValue;
            // The whole record, padding included, so that a copy is exact.
            m_style = text->m_style;
        }
    }
    return 1;
}
