// Helpers every file codec shares: the size check made from a file's header
// before any pixel is decoded, a bounds-checked byte reader, a little-endian
// byte writer, and the hand-over of a decoded picture to the caller's record.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace codecs {

// The sizes a decoder accepts: 1..20000 on each side and within the pixel
// cap of the pixel records, so a header that lies about its size allocates
// nothing.
bool IsDecodableSize(int64_t width, int64_t height);

// Replaces the caller's image with a freshly decoded one (the caller's old
// block is freed; the decoded record is left empty).
void AdoptImage(ImageBGRA8& output, ImageBGRA8& decoded);

// Reads little- or big-endian fields from a byte span; every read past the end
// sets the failed flag and yields 0, so parsers check once at the end.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Size() const { return m_size; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_pos <= m_size ? m_size - m_pos : 0; }
    bool Failed() const { return m_failed; }
    const uint8_t* Data() const { return m_data; }

    void Seek(size_t position)
    {
        if (position > m_size) {
            m_failed = true;
            m_pos = m_size;
        } else {
            m_pos = position;
        }
    }
    void Skip(size_t count) { Seek(count > Remaining() ? m_size + 1 : m_pos + count); }

    uint8_t U8()
    {
        if (m_pos >= m_size) {
            m_failed = true;
            return 0;
        }
        return m_data[m_pos++];
    }
    uint16_t U16LE()
    {
        const uint16_t lo = U8();
        return static_cast<uint16_t>(lo | (U8() << 8));
    }
    uint32_t U32LE()
    {
        const uint32_t lo = U16LE();
        return lo | (static_cast<uint32_t>(U16LE()) << 16);
    }
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }

    // A pointer to count bytes at the position (advancing), or null when fewer remain.
    const uint8_t* Take(size_t count)
    {
        if (count > Remaining()) {
            m_failed = true;
            m_pos = m_size;
            return nullptr;
        }
        const uint8_t* p = m_data + m_pos;
        m_pos += count;
        return p;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

class ByteWriter {
public:
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    void Reserve(size_t size) { m_bytes.reserve(size); }
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16LE(uint16_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32LE(uint32_t v)
    {
        U16LE(static_cast<uint16_t>(v));
        U16LE(static_cast<uint16_t>(v >> 16));
    }
    void Fill(uint8_t v, size_t count) { m_bytes.insert(m_bytes.end(), count, v); }
    void Append(const uint8_t* data, size_t count) { m_bytes.insert(m_bytes.end(), data, data + count); }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace codecs
