// A text layer: a layer whose pixels are its rendered text, keeping the text
// and its style so that the text tool can edit it again.
#pragma once

#include "core/BVLayer.h"

#include <cstdint>

// The text tool's style record (face, size, style, colour, alignment). The
// image core stores and copies it unchanged; only the text tool reads it.
struct TextStyle {
    uint8_t bytes[224];
};
static_assert(sizeof(TextStyle) == 224);

class CTextLayer : public CBVLayer {
public:
    CTextLayer();

    // The base record and pixels, then the text (1024 units and the value
    // after them, 2050 bytes) and the 224-byte style.
    int Serialize(platform::CFile& file, bool loading) override;
    // The base copy, then text, value and style when the other is a text layer.
    int CopyFrom(const CBVLayer& other) override;

    char16_t m_text[1024]{};   // zero-terminated
    uint16_t m_textValue = 0;  // stored with the text
    TextStyle m_style{};
};
