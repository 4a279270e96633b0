// Copies or moves files and folders into a folder, as pasting a file list
// does: folders recursively, a move by rename where it can and by copy and
// delete across file systems. Nothing is overwritten without a Yes from the
// user, a folder is never copied or moved into itself, and a file is never
// left half-written under its final name (each copy is written beside it
// under a temporary name and renamed when complete). While bytes are copied
// the window's busy indicator shows how many of them are done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where a paste reports its progress (UI thread). show comes before the
// sources are counted, when anything has to be copied (a move by rename
// within one file system copies nothing); then percent with the share of the
// counted bytes done, never decreasing, ending at 100; hide on every path,
// and around every question or notice (show and the last percent follow).
// idle comes between blocks of a copy, so the window keeps showing frames.
struct PasteProgressSink {
    std::function<void()> show;
    std::function<void(int32_t percent)> percent;
    std::function<void()> hide;
    std::function<void()> idle;
};

struct PasteFilesUi {
    // The name already exists in the target folder: true replaces it; for two
    // folders (folder true) true merges into it, replacing files of the same
    // name without asking again.
    std::function<bool(const std::u16string& name, bool folder)> askReplace;
    // A source that was refused (a folder into itself, a file over a folder),
    // and at the end how many sources failed, when any did.
    std::function<void(const std::u16string& text)> tell;
    PasteProgressSink progress;
};

struct PasteFilesResult {
    int32_t done = 0;      // sources copied or moved
    int32_t skipped = 0;   // declined by the user, or nothing to do
    int32_t refused = 0;   // a folder into itself, a file over a folder and the like
    int32_t failed = 0;    // missing sources, file-system errors, every source when the folder is none
};

// The default questions: message boxes over the render window (Yes/No, and an
// OK notice for refusals), and its busy indicator for the progress.
PasteFilesUi MessageBoxPasteUi();
// The render window's busy indicator in the middle of the window, with the
// percent as its label; idle presents the frames the render thread drew.
PasteProgressSink BusyIndicatorProgress();

// Sources are full paths. 1 when every source was copied or moved, or skipped
// by the user's choice; 0 when the folder is not one, or a source failed or
// was refused.
int32_t PasteFilesIntoFolder(const std::vector<std::u16string>& sources, std::u16string_view folder, bool move,
                             const PasteFilesUi& ui, PasteFilesResult* result = nullptr);

// Gives one file or folder a new full path (a rename, or a move to another
// folder), never replacing an entry that exists there: a rename where the file
// system allows it, else a copy and the removal of the source once the copy is
// whole. 1 done; 0 failed, with the source in place (errno tells why).
int32_t MovePathNoReplace(std::u16string_view from, std::u16string_view to);
