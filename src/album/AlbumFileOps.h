// CAlbumFileOps: what the album photo list does with the listed files
// themselves: copy and cut to the clipboard, paste into the folder page's
// current folder, delete to the desktop's trash or for good, rename one file
// (through the rename dialog) or one folder, and turn JPEG photos without
// recompression, by the user's choice or by their EXIF orientation.
//
// Nothing is replaced by a rename or a move; ".." and dot-folders are never
// renamed; a permanent delete always asks first. The questions and notices
// go through AlbumFileOpsUi, message boxes by default. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "album/RenameDlg.h"
#include "ui/PasteFiles.h"

class CSAlbumPhotoList;
class CPhotoItem;

struct AlbumFileOpsUi {
    // A Yes/No question; true for Yes.
    std::function<bool(const std::u16string& text)> ask;
    // A notice with an OK button.
    std::function<void(const std::u16string& text)> tell;
    // The new name of a folder (initial: its caption); empty when cancelled.
    std::function<std::u16string(const std::u16string& initial)> askFolderName;
    // Runs the rename dialog over the files; 1 when it processed them.
    std::function<int32_t(const std::vector<RenameEntry>& files)> renameFiles;
    // The folder page's current folder, where a paste goes.
    std::function<std::u16string()> currentFolder;
    // Lists the folder again.
    std::function<void()> refresh;
    // The busy indicator around rotations: true shows, false hides.
    std::function<void(bool shown)> busy;
    // The questions of a paste (a name that exists) and its progress.
    PasteFilesUi paste;
};

class CAlbumFileOps {
public:
    explicit CAlbumFileOps(CSAlbumPhotoList& list);

    // The list's file commands (rotations, rename, delete, copy, cut, paste);
    // shift turns a delete into a permanent one.
    void Run(int32_t command, bool shift);

    // Selected items in list order: files, and folders when asked, never ".."
    // or another folder whose caption begins with ".".
    std::vector<std::u16string> CollectSelectedPaths(bool withFolders) const;
    // The clipboard's list form: every path followed by a 0 unit, then one
    // more 0 unit.
    static std::u16string PathListBlock(const std::vector<std::u16string>& paths);

    void CopySelectedFiles();
    void CutSelectedFiles();
    // Copies (or after a cut moves) the clipboard's files into the current
    // folder, then lists it again. 1 when everything arrived.
    int32_t PasteClipboardFiles();
    // Moves the selection to the trash, or deletes it for good, after the
    // user's Yes. 1 when every item went.
    int32_t DeleteSelectedFiles(bool toTrash);
    // One or more selected files: the rename dialog; otherwise the first
    // selected folder gets a new name. 1 when something was renamed.
    int32_t Rename();
    // Turns the selected JPEG photos a quarter to the right or left.
    void LosslessRotate(bool right);
    // Turns every listed JPEG photo stored landscape whose EXIF orientation
    // says it is shown turned (6 or 8), and resets its orientation.
    void RotateByExif();

    AlbumFileOpsUi m_ui;

private:
    void DropCachedImages(CPhotoItem* item);
    void PutOnClipboard(bool copy);

    CSAlbumPhotoList& m_list;
};

// The default questions and notices: message boxes over the render window.
AlbumFileOpsUi MessageBoxFileOpsUi();
