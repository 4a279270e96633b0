#include "core/TextLayer.h"

#include "platform/File.h"

#include <cstring>

namespace {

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
    layer.m_text[1023] = 0;
    layer.m_textValue = static_cast<uint16_t>(in[2048] | (in[2049] << 8));
}

}  // namespace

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
        if (!file.ReadExact(text, sizeof(text)) || !file.ReadExact(style.bytes, sizeof(style.bytes))) {
            Clear();
            return 0;
        }
        DecodeText(text, *this);
        m_style = style;
        return 1;
    }
    EncodeText(*this, text);
    if (!file.Write(text, sizeof(text))) return 0;
    return file.Write(m_style.bytes, sizeof(m_style.bytes));
}

int CTextLayer::CopyFrom(const CBVLayer& other)
{
    if (!CBVLayer::CopyFrom(other)) return 0;
    if (other.IsTextLayer()) {
        const auto* text = dynamic_cast<const CTextLayer*>(&other);
        if (text) {
            std::memcpy(m_text, text->m_text, sizeof(m_text));
            m_textValue = text->m_textValue;
            m_style = text->m_style;
        }
    }
    return 1;
}
