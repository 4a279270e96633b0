// A short editing session recorded by the history store: a document of
// three layers (one a text layer) with a step of every kind, its swap file
// and its entries. The history and crash-recovery targets replay damaged
// copies of its swap file and of its entries; the seed maker writes both.
#pragma once

#include "core/HistoryEntry.h"

#include <string>
#include <vector>

namespace fuzz {

struct RecordedSession {
    std::string swapPath;
    std::vector<HistoryEntry> entries;  // oldest first
};

// Records the session into swapPath (which must not exist). Aborts when the
// store refuses a step: the targets are worthless without it.
RecordedSession RecordSession(const std::string& swapPath);

}  // namespace fuzz
