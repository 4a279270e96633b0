// What the output dialogs give the rest of the program through the main
// window's hooks: applying the history's replayable steps to other photos
// (the scheme dialog, then the batch dialog).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/HistoryEntry.h"

class CBVDoc;

// Fills the hooks; called by main before the edit commands are installed.
void InstallOutputCommands();

// The history panel's "apply to other photos": the replayable entries go
// into the scheme dialog (an image-size step first asks how its size adapts
// to other photos; Cancel there ends everything), then the batch dialog
// converts photos with a temporary scheme of them, starting with the
// document itself. 1 when the batch dialog ran.
// The album's batch conversion: the batch dialog listing these photos, its
// output folder the first one's. 1 when the dialog ran.
int32_t ConvertPhotosInBatch(const std::vector<std::u16string>& paths);

int32_t ApplyStepsToOtherPhotos(CBVDoc& document, const std::vector<HistoryEntry>& entries);
