// The undo list of a matting page's result image. Each state lies in a swap
// file in the private temporary folder as a whole image or as the pixels of
// a rectangle; a restore replays from the nearest whole image, and the
// recording rules keep that at most eight blocks.
//
// UI thread only; the work data's lock is not taken (the pages record after
// a run has ended, the tools after their change).
#pragma once

#include "matting/MaskWorkData.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform { class CFile; }

enum MaskHistoryKind : uint8_t {
    kMaskSnapshot = 0,    // one image block of the whole result
    kMaskRectPatch = 1,   // a rectangle, then the result's pixels inside it
    kMaskWholePatch = 2,  // an empty rectangle, then the whole result
    kMaskReset = 255,     // request only: empty the list, store a snapshot
};

// Left, top, right, bottom; right and bottom exclusive.
struct MaskRect {
    int32_t left, top, right, bottom;
    bool IsEmpty() const { return left == right || top == bottom; }
};

struct MaskHistoryEntry {
    uint8_t kind;
    uint32_t reserved;    // stays 0
    MaskRect rect;        // stays zero: a patch keeps its rectangle in the file
    uint32_t offset;      // of the entry's block in the swap file
    uint32_t length;      // of that block in bytes
    char16_t name[513];   // stays empty
};

// The page whose tool page shows the undo and redo buttons.
class IMaskHistoryOwner {
public:
    virtual ~IMaskHistoryOwner() = default;
    virtual void UpdateButtons() = 0;
};

class MaskHistory {
public:
    MaskHistory() = default;
    ~MaskHistory();
    MaskHistory(const MaskHistory&) = delete;
    MaskHistory& operator=(const MaskHistory&) = delete;

    IMaskHistoryOwner* m_owner = nullptr;
    MaskWorkData* m_work = nullptr;
    std::vector<MaskHistoryEntry> m_entries;
    int32_t m_current = -1;  // the entry the result shows; -1 when empty
    char16_t m_swapPath[1024]{};
    int32_t m_patchCount = 0;  // rectangle patches since the last whole image
    int32_t m_wholeCount = 0;  // whole-image patches since the last snapshot
};

// Names the swap file ("his" prefix in this run's temporary folder) and
// creates it exclusively; 0 when it cannot be created.
int CreateMaskHistory(MaskHistory& history, MaskWorkData* work);

// Records the current result as the requested kind (1 with a rectangle, 2,
// or 255 for a reset); the recording rules may store another kind. 1 when an
// entry was added; 0 leaves the list, the counters and the result as they
// were. A rectangle is clipped to the result; kind 1 with nothing left of it
// records nothing.
int AddMaskHistory(MaskHistory& history, int kind, const MaskRect* rect);
void UndoMaskHistory(MaskHistory& history);
void RedoMaskHistory(MaskHistory& history);
// Rebuilds the result for entry n; on success n becomes current.
int RestoreMaskHistory(MaskHistory& history, int32_t n);
int ApplyMaskHistoryEntry(MaskHistory& history, int32_t j);
void FreeMaskHistory(MaskHistory& history);

// Block writers and reader: bytes written (0 on failure) / 1 or 0.
uint64_t WriteMaskSnapshot(platform::CFile& file, const ImageBGRA16& result);
uint64_t WriteMaskPatch(platform::CFile& file, const ImageBGRA16& result, const MaskRect& rect);
// Reads the image block of a patch whose rectangle has been read; the
// result changes only when the whole block was read and fits it.
int ReadMaskPatch(platform::CFile& file, ImageBGRA16& result, const MaskRect& rect);
