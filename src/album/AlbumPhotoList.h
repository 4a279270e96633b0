// CSAlbumPhotoList: the album's photo list. To the photo list it adds what
// the user does with the listed files: items filled from the photo catalogue,
// the right-click menu with its enabled rules, the keyboard shortcuts, the
// EXIF badge click, the information tip over a thumbnail, and the hand-offs of
// the selection to the editor, the batch tools and the dialogs.
//
// Hand-offs to parts of the program above the album list (the editor, the
// dialogs, the file operations, the album page's refresh) go through
// AlbumListHooks, filled by the album page; an empty hook does nothing.
//
// Messages: code 11 runs a list command (first value); code 95 shows or hides
// the information tip in the thumbnail views. To the album page: 94 (open the
// preview of the first selected file) and 11 with a merge command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "album/PhotoList.h"
#include "ui/SMenu.h"

// List commands (sprite message 11, first value).
enum AlbumListCommand : int32_t {
    kCmdView = 101,
    kCmdEdit = 102,
    kCmdBatch = 103,
    kCmdRotateLeft = 104,
    kCmdRotateRight = 105,
    kCmdRotateExif = 106,
    kCmdRename = 107,
    kCmdDelete = 108,
    kCmdCopy = 109,
    kCmdCut = 110,
    kCmdPaste = 111,
    kCmdProperty = 112,
    kCmdAddTag = 113,
    kCmdPasteTag = 121,
    kCmdNewFolder = 122,
    kCmdBatchPrint = 131,
    kCmdChromaKey = 132,
    kCmdInOut = 133,
    kCmdRefresh = 1011,
    kCmdMultiShot = 2001,
    kCmdMultiHdr = 2002,
    kCmdMulti3D = 2003,
};

struct AlbumListHooks {
    // Opens a file in a new edit page; matting 0 none, 1 chroma key, 2 in/out.
    std::function<void(const std::u16string& path, int32_t matting)> openDocument;
    // Lists the current folder (or search) again, keeping the items.
    std::function<void()> refresh;
    // Rotations, rename, delete (shift: for good), copy, cut, paste, paste tag.
    std::function<void(int32_t command, bool shift)> fileCommand;
    // The EXIF dialog of one file with its metadata.
    std::function<void(const std::u16string& path, PhotoInfo& info)> showExif;
    // The tag dialog of one file.
    std::function<void(const std::u16string& path)> addTag;
    // Batch conversion and batch print of the selected files (paths).
    std::function<void(const std::vector<std::u16string>& paths)> batchConvert;
    std::function<void(const std::vector<std::u16string>& paths)> batchPrint;
    // The folder page's new-folder button.
    std::function<void()> newFolder;
    // Which tab of the album is current, and what the clipboard and the
    // search tree offer (for the menu's paste items).
    std::function<bool()> searchTabCurrent;
    std::function<bool()> tagNodeSelected;
    std::function<bool()> clipboardHasFiles;
    // The merge commands (multi-shot, HDR, 3D) on the selected files (paths,
    // in list order, folders left out).
    std::function<void(int32_t command, const std::vector<std::u16string>& paths)> mergePhotos;
};

class CSAlbumPhotoList : public CSPhotoList {
public:
    CSAlbumPhotoList();
    ~CSAlbumPhotoList() override;

    int32_t OnCreate() override;
    void Release(int32_t flag) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t WantsFocusFrame() override { return 0; }
    int32_t OnMessage(const SpriteMessage& message) override;
    void ClearBackground() override;

    // Adds a file or folder; a file gets its photo information from the
    // catalogue and its file time from the file system.
    CPhotoItem* AddFileItem(int32_t kind, std::u16string_view path);
    // Selected items: bit 0 counts files, bit 1 folders.
    int32_t CountSelected(int32_t flags) const;
    void BuildContextMenu(CSMenu& menu);
    void SelectAllFiles();
    void OpenFocused(int32_t matting);
    void ShowExifDialog(int32_t index);
    void ShowInfoTip(int32_t show, CPhotoItem* item);
    void RunCommand(int32_t command);
    // Paths of the selected files, in list order.
    std::vector<std::u16string> SelectedFilePaths() const;

    AlbumListHooks m_hooks;
    CMessageSprite* m_albumPage = nullptr;
    int32_t m_korvelEdition = 0;
    CSMenu m_contextMenu;
    ImageBGRA8 m_background{};
    int32_t m_ownId = 0;
};

// The information tip of an item (its photo information read by the caller
// under the first-pass loader's lock): caption, size, shooting data, dates.
// The exposure fraction is simplified in place. lines gets the number of
// lines after the first.
std::u16string BuildInfoTipText(std::u16string_view caption, PhotoInfo& info, int32_t& lines);
