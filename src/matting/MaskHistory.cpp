/*
 * Keeps the undo history of the matting result as pixel blocks in a swap file, with a list of
 * entries that hold each block's kind, offset and length. AddMaskHistory records the result as it
 * stands, so it has to be called after an edit. Restoring goes back to the nearest whole image at
 * or before the wanted entry and replays the entries from there. m_current is the index of the
 * entry shown, or -1 while the list is empty. CreateMaskHistory must come first, since the other
 * steps open the file it names.
 */
#include "matting/MaskHistory.h"

#include "core/ProjectFile.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

// Zero stands for failure: a write that reported an error or did not advance the file position
// counts as no block.
uint64_t WrittenSince(platform::CFile& file, int64_t start, int ok)
{
    const int64_t end = file.Tell();
    if (!ok || end <= start) return 0;
    return static_cast<uint64_t>(end - start);
}

std::u16string SwapPath(const MaskHistory& history)
{
    return std::u16string(history.m_swapPath, platform::StrLen16(history.m_swapPath));
}

// Accepts corners in either order: left 120 and right -5 on an image 100 wide become 0 and 100. A
// rectangle without area inside the image becomes all zeros, which the block format uses for a
// whole image, so callers must tell the two apart.
MaskRect ClipToImage(const MaskRect& r, const ImageBGRA16& image)
{
    MaskRect c{std::max(std::min(r.left, r.right), 0), std::max(std::min(r.top, r.bottom), 0),
               std::min(std::max(r.left, r.right), image.width), std::min(std::max(r.top, r.bottom), image.height)};
    if (c.left >= c.right || c.top >= c.bottom) return MaskRect{0, 0, 0, 0};
    return c;
}

int ReadRect(platform::CFile& file, MaskRect& rect)
{
    return file.ReadI32(rect.left) && file.ReadI32(rect.top) && file.ReadI32(rect.right) &&
           file.ReadI32(rect.bottom);
}

// Puts a block read from the swap file into the result: a whole image must
// have the result's size, a patch must lie inside it with the block's size.
// Nothing changes when it does not fit (a damaged swap file).
int PlaceBlock(ImageBGRA16& result, ImageBGRA16& block, const MaskRect& rect)
{
    if (!block.HasPixels()) return 0;
    if (rect.IsEmpty()) {
        if (result.HasPixels() && (block.width != result.width || block.height != result.height)) return 0;
        // Swapping avoids a copy; the former pixels leave with the block, which the caller owns. A
        // result without pixels takes a block of whatever size.
        std::swap(result, block);
        return 1;
    }
    if (!result.HasPixels() || rect.left < 0 || rect.top < 0 || rect.right > result.width ||
        rect.bottom > result.height || block.width != rect.right - rect.left ||
        block.height != rect.bottom - rect.top) {
        return 0;
    }
    for (int32_t i = 0; i < block.height; ++i) {
        // Eight bytes per pixel: four channels of 16 bits.
        std::memcpy(result.Row(rect.top + i) + rect.left, block.Row(i), static_cast<size_t>(block.width) * 8);
    }
    return 1;
}

void Refresh(MaskHistory& history)
{
    if (history.m_owner) history.m_owner->UpdateButtons();
}

MaskHistoryEntry MakeEntry(uint8_t kind, uint64_t offset, uint64_t length)
{
    MaskHistoryEntry entry{};
    entry.kind = kind;
    entry.offset = static_cast<uint32_t>(offset);
    entry.length = static_cast<uint32_t>(length);
    return entry;
}

// Entries hold offset and length in 32 bits, so larger values are refused before MakeEntry narrows
// them.
constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();

// A reset writes its snapshot from the start of the file. It goes to a new
// file that replaces the swap file only once complete, so a failed reset
// leaves the old list and the blocks it refers to intact.
int ResetMaskHistory(MaskHistory& history)
{
    platform::CFile file;
    std::string newPath;
    if (!platform::CreateTempFile("his", file, newPath)) return 0;
    const uint64_t length = WriteMaskSnapshot(file, history.m_work->m_result);
    const int flushed = file.Flush();
    file.Close();
    const std::string swapPath = platform::ToUtf8(SwapPath(history));
    if (length == 0 || length > kMaxOffset || !flushed || std::rename(newPath.c_str(), swapPath.c_str()) != 0) {
        platform::DeleteFileAt(newPath);
        return 0;
    }
    // Reached only after the rename succeeded, because the old entries point into the file it
    // replaced.
    history.m_entries.clear();
    history.m_entries.push_back(MakeEntry(kMaskSnapshot, 0, length));
    history.m_current = 0;
    history.m_patchCount = 0;
    history.m_wholeCount = 0;
    Refresh(history);
    return 1;
}

}  // namespace

MaskHistory::~MaskHistory() { FreeMaskHistory(*this); }

int CreateMaskHistory(MaskHistory& history, MaskWorkData* work)
{
    platform::CFile file;
    std::string path;
    if (!platform::CreateTempFile("his", file, path)) return 0;
    const std::u16string path16 = platform::ToUtf16(path);
    // The path must leave room for its terminating zero in the fixed array, so a length equal to
    // the array size is refused too.
    if (path16.size() >= std::size(history.m_swapPath)) {
        file.Close();
        platform::DeleteFileAt(path);
        return 0;
    }
    std::fill(std::begin(history.m_swapPath), std::end(history.m_swapPath), u'\0');
    std::copy(path16.begin(), path16.end(), history.m_swapPath);
    history.m_work = work;
    history.m_entries.clear();
    // No entry exists yet; a first request for a rectangle is stored as a whole image, so that
    // replay has a base.
    history.m_current = -1;
    history.m_patchCount = 0;
    history.m_wholeCount = 0;
    return 1;
}

int AddMaskHistory(MaskHistory& history, int kind, const MaskRect* rect)
{
    if (!history.m_work || !history.m_work->m_result.HasPixels()) return 0;
    const ImageBGRA16& result = history.m_work->m_result;
    if (kind == kMaskReset) return ResetMaskHistory(history);
    if (kind != kMaskRectPatch && kind != kMaskWholePatch) return 0;

    platform::CFile file;
    if (!file.Open(SwapPath(history), platform::CFile::kReadWrite)) return 0;
    const int64_t end = file.GetLength();
    if (end < 0 || static_cast<uint64_t>(end) > kMaxOffset) return 0;
    const uint64_t offset = static_cast<uint64_t>(end);

    int32_t patchCount = history.m_patchCount;
    int32_t wholeCount = history.m_wholeCount;
    uint8_t stored = static_cast<uint8_t>(kind);
    MaskRect area{0, 0, 0, 0};
    if (kind == kMaskRectPatch) {
        // Limits how many patches a restore has to replay: after seven in a row the counter stands
        // at 7 and the eighth is stored as a whole image. An empty list forces the same, as a
        // patch needs an image beneath it.
        if (patchCount > 6 || history.m_entries.empty()) {
            stored = kMaskWholePatch;
            patchCount = 0;
        } else {
            area = rect ? ClipToImage(*rect, result) : MaskRect{0, 0, 0, 0};
            if (area.IsEmpty()) return 0;
        }
    } else if (wholeCount > 2) {
        stored = kMaskSnapshot;
        patchCount = 0;
        wholeCount = 0;
    }

    if (!file.Seek(static_cast<int64_t>(offset))) return 0;
    uint64_t length = 0;
    if (stored == kMaskSnapshot) {
        length = WriteMaskSnapshot(file, result);
    } else if (stored == kMaskRectPatch) {
        length = WriteMaskPatch(file, result, area);
        ++patchCount;
    } else {
        length = WriteMaskPatch(file, result, MaskRect{0, 0, 0, 0});
        patchCount = 0;
        ++wholeCount;
    }
    const int flushed = file.Flush();
    file.Close();
    // A short or failed write leaves a block no entry refers to; the list
    // and the counters stay as they were.
    if (length == 0 || !flushed || offset + length > kMaxOffset) return 0;

    history.m_patchCount = patchCount;
    history.m_wholeCount = wholeCount;
    // Drops the entries that could still be redone; their blocks stay in the file unused. Done
    // only after the write succeeded, so a failure keeps the redo list.
    history.m_entries.resize(static_cast<size_t>(history.m_current + 1));
    history.m_entries.push_back(MakeEntry(stored, offset, length));
    history.m_current = static_cast<int32_t>(history.m_entries.size()) - 1;
    Refresh(history);
    return 1;
}

void UndoMaskHistory(MaskHistory& history)
{
    // Entry 0 is the oldest state kept, so there is nothing to go back to from it.
    if (history.m_current <= 0) return;
    if (!RestoreMaskHistory(history, history.m_current - 1)) return;
    if (history.m_work) history.m_work->m_dirty = 1;
    Refresh(history);
}

void RedoMaskHistory(MaskHistory& history)
{
    if (history.m_current + 1 >= static_cast<int32_t>(history.m_entries.size())) return;
    if (!RestoreMaskHistory(history, history.m_current + 1)) return;
    if (history.m_work) history.m_work->m_dirty = 1;
    Refresh(history);
}

// Rebuilds the state of entry n. With snapshot, patch, patch, whole patch, patch, entry 2 replays
// 0, 1 and 2, while entry 4 replays only 3 and 4. m_current moves after the last block is in
// place.
int RestoreMaskHistory(MaskHistory& history, int32_t n)
{
    if (n < 0 || n >= static_cast<int32_t>(history.m_entries.size())) return 0;
    int32_t base = n;
    while (base >= 0 && history.m_entries[static_cast<size_t>(base)].kind != kMaskSnapshot &&
           history.m_entries[static_cast<size_t>(base)].kind != kMaskWholePatch) {
        --base;
    }
    if (base < 0) return 0;
    for (int32_t j = base; j <= n; ++j) {
        if (!ApplyMaskHistoryEntry(history, j)) return 0;
    }
    history.m_current = n;
    return 1;
}

int ApplyMaskHistoryEntry(MaskHistory& history, int32_t j)
{
    if (!history.m_work || j < 0 || j >= static_cast<int32_t>(history.m_entries.size())) return 0;
    const MaskHistoryEntry& entry = history.m_entries[static_cast<size_t>(j)];
    platform::CFile file;
    if (!file.Open(SwapPath(history), platform::CFile::kRead)) return 0;
    if (!file.Seek(entry.offset)) return 0;
    MaskRect rect{0, 0, 0, 0};
    // Patches begin with their rectangle and snapshots with the pixels, so reading a rectangle
    // from a snapshot would shift everything after it. For a snapshot rect stays empty, which
    // PlaceBlock takes as a whole image.
    if (entry.kind == kMaskRectPatch || entry.kind == kMaskWholePatch) {
        if (!ReadRect(file, rect)) return 0;
    } else if (entry.kind != kMaskSnapshot) {
        return 0;
    }
    ScopedImage<ImageBGRA16> block;
    if (!ReadLayerPixels(file, *block)) return 0;
    // The block must end where the entry says: anything else is a damaged
    // or overwritten file.
    if (file.Tell() != static_cast<int64_t>(entry.offset) + entry.length) return 0;
    return PlaceBlock(history.m_work->m_result, *block, rect);
}

void FreeMaskHistory(MaskHistory& history)
{
    history.m_entries.clear();
    history.m_entries.shrink_to_fit();
    history.m_current = -1;
}

uint64_t WriteMaskSnapshot(platform::CFile& file, const ImageBGRA16& result)
{
    const int64_t start = file.Tell();
    return WrittenSince(file, start, WriteLayerPixels(result, file));
}

// Writes four coordinates, then the pixels; an empty rectangle announces the whole image. The
// returned length covers both parts, as the check in ApplyMaskHistoryEntry expects.
uint64_t WriteMaskPatch(platform::CFile& file, const ImageBGRA16& result, const MaskRect& rect)
{
    const int64_t start = file.Tell();
    if (!file.WriteI32(rect.left) || !file.WriteI32(rect.top) || !file.WriteI32(rect.right) ||
        !file.WriteI32(rect.bottom)) {
        return 0;
    }
    if (rect.IsEmpty()) return WrittenSince(file, start, WriteLayerPixels(result, file));
    const MaskRect r = ClipToImage(rect, result);
    // The coordinates are already written, so a rectangle that clipping would alter is refused:
    // the stored block would not match them.
    if (r.left != rect.left || r.top != rect.top || r.right != rect.right || r.bottom != rect.bottom) return 0;
    ScopedImage<ImageBGRA16> part;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (!CreateImageBGRA16(*part, width, height)) return 0;
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(part->Row(y), result.Row(r.top + y) + r.left, static_cast<size_t>(width) * 8);
    }
    return WrittenSince(file, start, WriteLayerPixels(*part, file));
}

// Expects the file to stand at the pixels, behind the four coordinates, and the caller to pass
// that rectangle.
int ReadMaskPatch(platform::CFile& file, ImageBGRA16& result, const MaskRect& rect)
{
    ScopedImage<ImageBGRA16> block;
    if (!ReadLayerPixels(file, *block)) return 0;
    return PlaceBlock(result, *block, rect);
}
