// Automation schemes on disk and in memory: a scheme is a list of replayable
// editing steps, each a step type with the parameter block its dialog
// recorded in the undo history. The .bvscm file is a plain sequence of
// records, little-endian, without a header:
//
//   u32 L = P + 6 | u16 step type | u32 P | P parameter bytes
//
// Scheme files are shared between users and so are outside input: the reader
// takes only whole, consistent records and stops at the first bad one.
#pragma once

#include "core/HistoryEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Largest record the reader accepts (L).
constexpr uint32_t kSchemeMaxRecord = 65536;

struct SchemeStep {
    uint16_t stepType = 0;
    std::vector<uint8_t> params;  // P bytes, exactly as the history entry holds them
};

struct SchemeDefinition {
    std::vector<SchemeStep> steps;
    std::u16string path;         // empty for a scheme built in memory
    uint32_t folderFlag = 0;     // nonzero: stands for a folder; running it does nothing
    std::u16string displayName;  // file name without folder and extension, or "tempscheme"
};

// 1 when the file could be opened (also when it holds no valid record), 0
// when it is missing, not a regular file or unreadable. Records are appended
// up to the first one that is cut short, longer than kSchemeMaxRecord, below
// 6 or whose P does not fit its L. Sets path, display name and folder flag 0.
int LoadAutomationScheme(const std::u16string& path, SchemeDefinition& scheme);

// The records of the steps, in order.
std::vector<uint8_t> EncodeSchemeRecords(const std::vector<SchemeStep>& steps);
// Writes the records of the steps to the path through a temporary file beside
// it and a rename: the path holds either its old contents or the whole new
// scheme. 0 when a step's parameters are longer than a record may be or the
// file cannot be written.
int SaveAutomationScheme(const std::u16string& path, const std::vector<SchemeStep>& steps);
// One step a history entry, in order; the heap copy of the parameters when
// the entry holds one, else the inline bytes. Nested-scheme entries are taken
// as they are.
std::vector<SchemeStep> SchemeStepsFromHistory(const std::vector<HistoryEntry>& entries);
// A scheme of the entries named by the text of "tempscheme" (256 units at
// most), with an empty path; null when memory runs out.
std::unique_ptr<SchemeDefinition> MakeTempScheme(const std::vector<HistoryEntry>& entries);

// Empty the step list; Destroy also gives its storage back.
void ClearSchemeSteps(std::vector<SchemeStep>& steps);
void DestroySchemeSteps(std::vector<SchemeStep>& steps);
