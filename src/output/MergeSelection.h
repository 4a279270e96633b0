// What the album's merge commands share: the window services they use (busy
// indicator, message boxes, the shot alignment behind the progress dialog,
// opening the result in an edit page), gathered in one record so that tests
// can stand in for them, and the check of the selected photos that every
// merge makes before it loads anything at full size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/ShakeMap.h"

class CAlgorithm;
class CBVDoc;

struct MergeCommandUi {
    // 1 (OK), 6 (Yes) or 7 (No), as ShowMessageBox.
    std::function<int32_t(std::u16string_view text, int32_t icon, int32_t buttons)> message;
    // The busy indicator on or off; percent < 0 shows none.
    std::function<void(bool on, int32_t percent)> busy;
    // Aligns params.second to params.base with the caption shown; 1 when a
    // transform was found (left in transform).
    std::function<int32_t(ShakeMapParams& params, std::u16string_view caption, ShotTransform& transform)> align;
    // Opens the document in a new edit page under the path.
    std::function<void(const std::u16string& path, const CBVDoc& document)> open;
};

// The services the merge commands use: the window's own unless a test has
// replaced some.
MergeCommandUi& GetMergeCommandUi();
// Puts the window's own services back.
void ResetMergeCommandUi();

// The text of a string-table key (the key itself when the table lacks it).
const char16_t* MergeText(const char16_t* key);
// The file name of a path.
std::u16string PhotoDisplayName(std::u16string_view path);

// How two thumbnails must agree before the merge goes on without asking.
enum class MergeMatch { kSameSize, kSameScene };

// The selected photos after the shared checks: a camera raw file stops with
// "cannotmergeraw"; a thumbnail that cannot be loaded with "unexpect"; a
// photo that does not match the first is asked about ("photonotsame") and No
// stops. keys holds the mean luma of each thumbnail. 1 when the command may
// go on (the count is the caller's to check).
int32_t CheckMergeSelection(const std::vector<std::u16string>& paths, MergeMatch match, std::vector<uint8_t>& keys);

// Runs an algorithm that reads photos and writes no pixels (an alignment) on
// the algorithm thread behind the progress dialog. 1 when it ended well.
int32_t RunMergeAlgorithm(CAlgorithm& algorithm, const void* params, std::u16string_view caption);

// "ErrOpeninbat" with the photo's name.
void ShowOpenError(std::u16string_view path);

// Aligns every photo to the one at reference, loading each at full size;
// transforms gets one entry a photo (the reference's left as it is). A photo
// that cannot be opened stops with "ErrOpeninbat", an alignment that fails
// with "unexpect". 1 when every photo was aligned.
int32_t AlignShotsToReference(const std::vector<std::u16string>& paths, size_t reference,
                              std::vector<ShotTransform>& transforms);

class CRenderWindow;
// The window's busy indicator on or off, centred in its client area;
// percent < 0 shows no figure. Does nothing without a window.
void ShowBusyIndicator(CRenderWindow* window, bool on, int32_t percent);
