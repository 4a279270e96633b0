/*
 * Keeps clipboard contents as byte blocks in a map keyed by format id, hands out ids for named
 * formats, and packs and unpacks the blocks for file lists and bitmaps. A writer opens the store,
 * empties it and puts blocks; a reader opens it and copies them out, and one flag refuses a second
 * user until the close. Format names live in a process-wide table with a lock of its own, apart
 * from the store's mutex. The block functions keep no state and need no open clipboard.
 */
#include "platform/Clipboard.h"

#include <cstring>
#include <exception>

#include "platform/Utf.h"
#include "platform/Window.h"

namespace platform {

namespace {

constexpr size_t kDropFilesHeader = 20;

std::mutex g_formatNamesLock;
std::vector<std::u16string> g_formatNames;  // g_formatNamesLock; index + kFirstRegisteredFormat

char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Ids are positions in a table that is only appended to, so an id stays valid while the process
// runs: the first name gets 0xC000, the next distinct one 0xC001. Search and append happen under
// one lock, or two threads could enter the same name twice.
uint32_t RegisterClipboardFormat(std::u16string_view name)
{
    if (name.empty()) return 0;
    std::lock_guard<std::mutex> guard(g_formatNamesLock);
    for (size_t i = 0; i < g_formatNames.size(); ++i) {
        if (SameName(g_formatNames[i], name)) return kFirstRegisteredFormat + static_cast<uint32_t>(i);
    }
    g_formatNames.emplace_back(name);
    return kFirstRegisteredFormat + static_cast<uint32_t>(g_formatNames.size() - 1);
}

std::u16string ClipboardFormatName(uint32_t format)
{
    std::lock_guard<std::mutex> guard(g_formatNamesLock);
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= g_formatNames.size()) return {};
    return g_formatNames[format - kFirstRegisteredFormat];
}

uint32_t PreferredDropEffectFormat()
{
    static const uint32_t id = RegisterClipboardFormat(u"Preferred DropEffect");
    return id;
}

// Backends without a system clipboard of their own share one store in the process.
CClipboard& CWindow::Clipboard()
{
    static CMemoryClipboard local;
    return local;
}

// Refuses at once instead of waiting when the store is already open, and counts only the opens
// that succeed. The mutex is held just for this call; m_open is what keeps the store taken until
// Close.
int CMemoryClipboard::Open()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_failOpen || m_open) return 0;
    m_open = true;
    ++m_opens;
    return 1;
}

void CMemoryClipboard::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = false;
}

int CMemoryClipboard::Empty()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open) return 0;
    m_formats.clear();
    m_order.clear();
    // Scripted fetch failures go with the contents, so a test has to set them after this call.
    m_failFetch.clear();
    return 1;
}

int CMemoryClipboard::SetData(uint32_t format, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open || format == 0) return 0;
    m_formats[format] = std::move(bytes);
    // Replacing a format leaves one block in the map but adds a second entry here.
    m_order.push_back(format);
    return 1;
}

int CMemoryClipboard::IsFormatAvailable(uint32_t format)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_formats.count(format) ? 1 : 0;
}

int CMemoryClipboard::GetData(uint32_t format, std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open || m_failFetch.count(format)) return 0;
    auto it = m_formats.find(format);
    if (it == m_formats.end()) return 0;
    bytes = it->second;
    return 1;
}

int ParseDropFilesBlock(const uint8_t* data, size_t size, std::vector<std::u16string>& paths)
{
    paths.clear();
    if (data == nullptr || size < kDropFilesHeader) return 0;
    const uint32_t offset = ReadU32(data);
    const bool wide = ReadU32(data + 16) != 0;
    // An offset below 20 would read header bytes as names; one equal to the size is accepted and
    // gives an empty list.
    if (offset < kDropFilesHeader || offset > size) return 0;
    size_t at = offset;
    if (wide) {
        std::u16string name;
        // Both bytes of a unit must lie in the block, so an odd last byte is ignored.
        for (; at + 1 < size; at += 2) {
            const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
            if (unit != 0) {
                name.push_back(unit);
                continue;
            }
            if (name.empty()) return 1;  // the empty name ends the list
            paths.push_back(std::move(name));
            name.clear();
        }
    } else {
        std::string name;
        for (; at < size; ++at) {
            if (data[at] != 0) {
                name.push_back(static_cast<char>(data[at]));
                continue;
            }
            if (name.empty()) return 1;
            paths.push_back(ToUtf16(name));
            name.clear();
        }
    }
    return 1;  // ended by the block: a name without its terminator is not trusted
}

std::vector<uint8_t> BuildDropFilesBlock(const std::vector<std::u16string>& paths)
{
    std::u16string list;
    for (const std::u16string& p : paths) {
        // An empty name would end the list early and hide the names after it.
        if (p.empty()) continue;
        list += p;
        list.push_back(0);
    }
    // For the names a and b the list is a 0 b 0 0, five units, and the block comes to 38 bytes.
    list.push_back(0);
    return DropFilesBlockFromList(list.data(), list.size());
}

std::vector<uint8_t> DropFilesBlockFromList(const char16_t* list, size_t n)
{
    std::vector<uint8_t> block;
    try {
        block.assign(kDropFilesHeader + 2 * n + 8, 0);
    } catch (const std::exception&) {
        return {};
    }
    block[0] = kDropFilesHeader;
    block[16] = 2;  // the names are UTF-16
    for (size_t i = 0; i < n; ++i) {
        block[kDropFilesHeader + 2 * i] = static_cast<uint8_t>(list[i] & 0xFF);
        block[kDropFilesHeader + 2 * i + 1] = static_cast<uint8_t>(list[i] >> 8);
    }
    return block;
}

std::vector<uint8_t> NewDibBlock32(uint32_t width, uint32_t height)
{
    constexpr size_t kInfoHeader = 40;
    std::vector<uint8_t> dib;
    try {
        // Widening width first keeps the product from being computed in 32 bits. A 100 by 50 image
        // takes 40 + 20000 = 20040 bytes.
        dib.assign(kInfoHeader + size_t{width} * height * 4, 0);
    } catch (const std::exception&) {
        return {};
    }
    for (int i = 0; i < 4; ++i) {
        dib[i] = static_cast<uint8_t>(kInfoHeader >> (8 * i));
        dib[4 + i] = static_cast<uint8_t>(width >> (8 * i));
        dib[8 + i] = static_cast<uint8_t>(height >> (8 * i));  // positive: rows bottom-up
    }
    dib[12] = 1;   // planes
    dib[14] = 32;  // bits a pixel
    return dib;
}

}  // namespace platform
