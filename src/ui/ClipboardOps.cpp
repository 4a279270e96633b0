/*
 * Moves raw bytes, file lists and images between memory and the clipboard of the main or render
 * window. Reads go through FetchFormat and single-format writes through PutBlock, and both hold
 * the clipboard only for the life of a ClipboardSession. Blocks are built before the clipboard is
 * opened, so a failure to build one leaves the old content in place. Pasting files fetches the
 * list and the effect first, and leaves the file work to PasteFilesIntoFolder with the clipboard
 * closed.
 */
#include "ui/ClipboardOps.h"

#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Window.h"
#include "ui/RenderWindow.h"

namespace {

platform::CClipboard* OwnerClipboard()
{
    CRenderWindow* window = GetMainWindow();
    if (window == nullptr) window = GetRenderWindow();
    return window ? &window->Platform().Clipboard() : nullptr;
}

// Opens the clipboard for one operation and closes it on every path.
class ClipboardSession {
public:
    ClipboardSession() : m_clipboard(OwnerClipboard())
    {
        // A failed open clears the pointer, so the session tests false and the destructor does not
        // close what was not opened.
        if (m_clipboard && !m_clipboard->Open()) m_clipboard = nullptr;
    }
    ~ClipboardSession()
    {
        if (m_clipboard) m_clipboard->Close();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    platform::CClipboard* operator->() const { return m_clipboard; }
    explicit operator bool() const { return m_clipboard != nullptr; }

private:
    platform::CClipboard* m_clipboard;
};

void PutU32(std::vector<uint8_t>& block, size_t at, uint32_t v)
{
    // Lowest byte first: 2 is stored as 2, 0, 0, 0. The block must already hold at least at + 4
    // bytes.
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool FetchFormat(uint32_t format, std::vector<uint8_t>& bytes)
{
    ClipboardSession clipboard;
    if (!clipboard || !clipboard->IsFormatAvailable(format)) return false;
    try {
        return clipboard->GetData(format, bytes) != 0;
    } catch (const std::exception&) {
        // Whatever was fetched before the exception is dropped, so callers do not mistake it for
        // the whole data.
        bytes.clear();
        return false;
    }
}

// Empties the clipboard and hands it the block, without another copy.
int32_t PutBlock(uint32_t format, std::vector<uint8_t> block)
{
    ClipboardSession clipboard;
    if (!clipboard) return 0;
    clipboard->Empty();
    return clipboard->SetData(format, std::move(block)) ? 1 : 0;
}

}  // namespace

int32_t ClipboardHasFormat(uint32_t format)
{
    ClipboardSession clipboard;
    return clipboard && clipboard->IsFormatAvailable(format) ? 1 : 0;
}

size_t GetClipboardDataSize(uint32_t format)
{
    std::vector<uint8_t> bytes;
    return FetchFormat(format, bytes) ? bytes.size() : 0;
}

std::unique_ptr<uint8_t[]> GetClipboardBytes(uint32_t format, size_t& size)
{
    size = 0;
    std::vector<uint8_t> bytes;
    if (!FetchFormat(format, bytes)) return nullptr;
    // One byte is allocated even for empty data, so a present but empty format returns a non-null
    // pointer with size 0, unlike a failure.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!copy) return nullptr;
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    size = bytes.size();
    return copy;
}

int32_t PutClipboardBytes(size_t size, uint32_t format, const void* data)
{
    if (data == nullptr && size != 0) return 0;
    std::vector<uint8_t> block;
    try {
        block.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (const std::exception&) {
        return 0;
    }
    return PutBlock(format, std::move(block));
}

void PutFilesOnClipboard(int32_t copy, const char16_t* list, size_t n)
{
    if (list == nullptr) n = 0;
    std::vector<uint8_t> files = platform::DropFilesBlockFromList(list, n);
    if (files.empty()) return;
    std::vector<uint8_t> effect(4, 0);
    PutU32(effect, 0, copy ? kDropEffectCopy : kDropEffectMove);
    ClipboardSession clipboard;
    if (!clipboard) return;
    // One Empty precedes both formats; going through PutBlock twice would make the second call
    // wipe the file list.
    clipboard->Empty();
    clipboard->SetData(platform::kCfHdrop, std::move(files));
    clipboard->SetData(platform::PreferredDropEffectFormat(), std::move(effect));
}

int32_t PasteFilesFromClipboard(std::u16string_view folder)
{
    return PasteFilesFromClipboard(folder, MessageBoxPasteUi());
}

int32_t PasteFilesFromClipboard(std::u16string_view folder, const PasteFilesUi& ui, PasteFilesResult* result)
{
    if (result) *result = PasteFilesResult{};
    std::vector<uint8_t> list;
    if (!FetchFormat(platform::kCfHdrop, list)) return 0;
    std::vector<std::u16string> paths;
    if (!platform::ParseDropFilesBlock(list.data(), list.size(), paths)) return 0;
    std::vector<uint8_t> effect;
    // Copying is the default: only an effect of exactly 2 moves, while a missing, short or
    // different one copies.
    uint32_t dropEffect = kDropEffectCopy;
    if (FetchFormat(platform::PreferredDropEffectFormat(), effect) && effect.size() >= 4) {
        // Low byte first, so 2, 0, 0, 0 reads as 2. The last byte is widened before its shift
        // because shifting by 24 could reach the sign bit of int.
        dropEffect = effect[0] | effect[1] << 8 | effect[2] << 16 | static_cast<uint32_t>(effect[3]) << 24;
    }
    // The questions run modal loops: the clipboard is not held open meanwhile.
    const int32_t ok = PasteFilesIntoFolder(paths, folder, dropEffect == kDropEffectMove, ui, result);
    ClipboardSession clipboard;
    if (clipboard) clipboard->Empty();
    return ok;
}

void PutImageOnClipboard(const ImageBGRA8& image)
{
    if (!image.HasPixels() || image.width <= 0 || image.height <= 0) return;
    const size_t rowBytes = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> dib =
        platform::NewDibBlock32(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height));
    if (dib.empty()) return;
    uint8_t* out = dib.data() + kBitmapInfoHeaderSize;
    // Rows go in last to first: for an image 2 wide and 3 high, row 2 lands at byte 40, row 1 at
    // 48 and row 0 at 56.
    for (int32_t y = image.height - 1; y >= 0; --y, out += rowBytes) {
        std::memcpy(out, image.Row(y), rowBytes);
    }
    PutBlock(platform::kCfDib, std::move(dib));
}
