// Checks a loaded scheme before anything runs it. Scheme files are shared
// between users, so a file can hold steps no dialog recorded: unknown step
// types, blocks of the wrong length, size fields that lie, values far outside
// what the dialogs offer (a blur of a million pixels would hold the thread
// for hours). A scheme that fails is listed but never run.
#pragma once

#include <cstdint>

#include "output/SchemeFile.h"

// 1 when every step is one the program records, with a block of the length
// and within the ranges its dialog gives; nested schemes are loaded and
// checked too, to kMaxSchemeNesting levels. 0 otherwise (also for a scheme
// without steps, which would do nothing).
int CheckSchemeSteps(const SchemeDefinition& scheme, int32_t nesting = 0);
// One step, as above.
int CheckSchemeStep(const SchemeStep& step, int32_t nesting = 0);
