// The clipboard of formats other than plain text: each format is a block of
// bytes under a numeric id, as the interface code builds and reads them (file
// lists, bitmaps, the drop effect). A backend either keeps them inside the
// process (headless, or no X display) or bridges them to the X selection.
//
// Use: Open, then Empty/SetData or IsFormatAvailable/GetData, then Close on
// every path. Changes reach other programs when the clipboard is closed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Fixed format ids of the classic desktop clipboard the file layouts come from.
constexpr uint32_t kCfDib = 8;
constexpr uint32_t kCfUnicodeText = 13;
constexpr uint32_t kCfHdrop = 15;
// Registered formats get ids from here on, one per distinct name.
constexpr uint32_t kFirstRegisteredFormat = 0xC000;

// The id of a named format, the same for the same name (case-insensitive for
// ASCII, as names are compared there); 0 for an empty name. Thread-safe.
uint32_t RegisterClipboardFormat(std::u16string_view name);
// The name a registered format was given; empty for other ids.
std::u16string ClipboardFormatName(uint32_t format);
// "Preferred DropEffect": one 32-bit value, 1 copy, 2 move.
uint32_t PreferredDropEffectFormat();

class CClipboard {
public:
    virtual ~CClipboard() = default;
    // 1 when opened. Not re-entrant: a second Open before Close fails.
    virtual int Open() = 0;
    virtual void Close() = 0;
    // While open: removes every format and makes this process the owner.
    virtual int Empty() = 0;
    // While open: adds or replaces one format (after Empty, as a rule).
    virtual int SetData(uint32_t format, std::vector<uint8_t> bytes) = 0;
    virtual int IsFormatAvailable(uint32_t format) = 0;
    // While open: 1 with a copy of the format's bytes; 0 when it is absent or
    // cannot be fetched.
    virtual int GetData(uint32_t format, std::vector<uint8_t>& bytes) = 0;
};

// Formats kept inside this process. Tests script failures with the Fail...
// switches and read what was put with Formats().
class CMemoryClipboard : public CClipboard {
public:
    int Open() override;
    void Close() override;
    int Empty() override;
    int SetData(uint32_t format, std::vector<uint8_t> bytes) override;
    int IsFormatAvailable(uint32_t format) override;
    int GetData(uint32_t format, std::vector<uint8_t>& bytes) override;

    void FailOpen(bool fail) { m_failOpen = fail; }
    // The format stays listed as available, but fetching it fails.
    void FailFetch(uint32_t format) { m_failFetch.insert(format); }
    bool IsOpen() const { return m_open; }
    int OpenCount() const { return m_opens; }
    const std::map<uint32_t, std::vector<uint8_t>>& Formats() const { return m_formats; }
    // The order formats were put since the last Empty.
    const std::vector<uint32_t>& PutOrder() const { return m_order; }

private:
    mutable std::mutex m_lock;  // guards everything below
    bool m_open = false;
    bool m_failOpen = false;
    int m_opens = 0;
    std::set<uint32_t> m_failFetch;
    std::map<uint32_t, std::vector<uint8_t>> m_formats;
    std::vector<uint32_t> m_order;
};

// The file list block (a 20-byte header, then the names): read strictly
// within its size. Names are zero-terminated and the list ends with an empty
// name or with the block; a name running past the end is dropped. The header
// may mark 8-bit names (taken as UTF-8). 0 for a block too short or an offset
// outside it; 1 otherwise (the list may be empty).
int ParseDropFilesBlock(const uint8_t* data, size_t size, std::vector<std::u16string>& paths);
// A file list block of the same layout for the names (UTF-16, wide flag set).
std::vector<uint8_t> BuildDropFilesBlock(const std::vector<std::u16string>& paths);
// The block for a list already laid out (names, zero units, a final empty
// name): 2 n + 28 bytes, zero-filled 8 bytes beyond the list so a list
// without its final empty name still ends. Empty when memory runs out.
std::vector<uint8_t> DropFilesBlockFromList(const char16_t* list, size_t n);
// A zero-filled 32-bit bottom-up bitmap block with its 40-byte header
// written (1 plane, no compression). Empty when memory runs out.
std::vector<uint8_t> NewDibBlock32(uint32_t width, uint32_t height);

}  // namespace platform
