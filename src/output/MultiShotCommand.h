// The album's multi-shot command: a burst of photos of one scene is aligned
// to the photo in the middle of the selection and averaged into one cleaner
// picture, which opens in a new edit page as "title(merge).ext" beside the
// first photo (nothing is written to disk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/ShakeMap.h"

// The command on the selected photo paths (folders already left out), in list
// order. 1 when the merged document was opened.
int32_t MergeMultiShot(const std::vector<std::u16string>& paths);

// Loads every photo again, adds those of the reference's size with a valid
// transform into the average and opens it. reference indexes paths.
int32_t MergeAlignedShots(const std::vector<ShotTransform>& transforms, const std::vector<std::u16string>& paths,
                          size_t reference);
