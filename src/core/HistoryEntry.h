// One step of an edit page's undo history, and its 1116-byte record as it is
// stored in the crash-recovery file (the layout of the 32-bit program, alignment
// bytes included, written field by field).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform { class CFile; }

// What an entry's data in the swap file is.
enum HistoryKind : uint8_t {
    kHistoryLayer = 12,       // one layer: record and pixels
    kHistoryRect = 13,        // pixels of a rectangle of one layer
    kHistoryProperties = 32,  // properties of all layers, no pixels
    kHistoryDocument = 255,   // the document body without masks and selection
};

// The operation of a replayable step; automation schemes replay these. Ids 6,
// 7, 9, 11, 16, 17 and 33 are never recorded.
enum StepType : uint16_t {
    kStepFilmAdjust = 1,
    kStepRotateRight = 2,
    kStepRotateLeft = 3,
    kStepFlipHorizontal = 4,
    kStepFlipVertical = 5,
    kStepFreeRotate = 8,
    kStepBarrel = 10,
    kStepImageSize = 12,
    kStepAutoLevel = 13,
    kStepAutoContrast = 14,
    kStepAutoColor = 15,
    kStepBrightnessContrast = 18,
    kStepColorMix = 19,
    kStepAdjustColor = 20,
    kStepToneMaker = 21,
    kStepCurve = 22,
    kStepHSBCurve = 23,
    kStepThreshold = 24,
    kStepSharpen = 25,
    kStepEdgeShrink = 26,
    kStepBlur = 27,
    kStepDiffuse = 28,
    kStepNoiseReduction = 29,
    kStepDefog = 30,
    kStepGradient = 31,
    kStepDescreen = 32,
    kStepPurpleFringe = 34,
    kStepEnhanceDynamic = 35,
    kStepApplyScheme = 36,
    kStepSkin = 37,
};

struct StepTypeInfo {
    uint16_t id;
    const char* nameKeys;  // string-table keys of the entry names, '|' between several
    int32_t paramBytes;    // -1: variable (curves: 1 + 264 per curve; schemes: the path)
    uint8_t kind;          // kind recorded; the quarter turns and flips record 12
                           // instead when a layer other than the bottom one is active
};

// The table row of a step type; null for ids that are never recorded.
const StepTypeInfo* FindStepType(uint16_t id);

constexpr size_t kHistoryEntrySize = 1116;
constexpr size_t kHistoryInlineParams = 1024;

struct HistoryEntry {
    char16_t name[32]{};          // zero-terminated, cut by CopyStringEllipsis
    // 64-bit in memory so that a swap file may grow past 4 GiB.
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    uint8_t kind = 0;             // HistoryKind
    uint8_t layerIndex = 0;       // kinds 12 and 13
    int32_t layerId = -1;         // kinds 12 and 13; -1 otherwise
    uint8_t hasStep = 0;          // 1: a scheme can replay the step
    uint16_t stepType = 0;        // StepType; the tool id in kind 13 entries
    uint8_t params[kHistoryInlineParams]{};  // kind 13: i32 left, top, right, bottom
    uint32_t paramLength = 0;
    std::vector<uint8_t> extraParams;        // the parameters when longer than 1024 bytes

    // The parameter bytes by the one rule every reader uses: longer than 1024
    // bytes means the separate block.
    const uint8_t* Params() const
    {
        return paramLength > kHistoryInlineParams ? extraParams.data() : params;
    }
};

// The 1116-byte record. The u32 offset and size hold the low words; the word
// at 1112, a pointer in the 32-bit program and meaningless in a file, carries
// their high 16 bits each (older readers ignore it). Alignment bytes and the
// name after its terminator are zeros.
void EncodeHistoryEntry(const HistoryEntry& entry, uint8_t* record);
// Decodes a record; separate parameter blocks are not in the record, so an
// entry whose length exceeds 1024 comes back without its parameters
// (paramLength 0, hasStep 0). 0 when the kind is not one of the four.
int DecodeHistoryEntry(const uint8_t* record, HistoryEntry& entry);

// One edit page as the crash-recovery file lists it.
struct StatusFlagPage {
    std::u16string swapPath;                    // at most 511 units
    const std::vector<HistoryEntry>* entries;   // in history order
};

// The crash-recovery file: u16 page count, then per page its swap path (512
// UTF-16 units), u16 entry count and the 1116-byte entries. With no pages the
// file is deleted. Written whole by way of a temporary file and a rename, so
// a crash during the write leaves the previous file. 1 done, 0 failed.
int WriteStatusFlagFile(const std::string& path, const std::vector<StatusFlagPage>& pages);
// Reads the file back (page and entry counts 1..256 each); 0 when it is
// missing, truncated or out of range.
struct StatusFlagPageData {
    std::u16string swapPath;
    std::vector<HistoryEntry> entries;
};
int ReadStatusFlagFile(const std::string& path, std::vector<StatusFlagPageData>& pages);
