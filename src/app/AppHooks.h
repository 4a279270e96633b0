// What the main window needs of the libraries above it (editor, matting,
// album, output), which it cannot include: src/main.cpp fills these in
// before the window is made. An empty hook is skipped, so the program runs
// with whatever libraries exist.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBVDoc;
class CBrevantDlg;
class CSAppPage;
class CThumbnailLoader;
struct ServerMessageBlock;
struct HistoryEntry;

struct AppHooks {
    // The album page of a normal start, with its caption; null fails the
    // start ("errinit").
    std::function<std::unique_ptr<CSAppPage>(const std::u16string& caption)> makeAlbumPage;
    // The album's two thumbnail loaders (first pass, second pass), which the
    // window starts at its creation; null for none.
    CThumbnailLoader* thumbnailLoaders[2] = {nullptr, nullptr};
    // Opens a document into a new edit page (what CBrevantDlg::OpenDocument
    // does after looking for a page that already shows the path): path,
    // mode (OpenDocumentMode), the caller's document or null, matting command.
    std::function<void(CBrevantDlg& dlg, const std::u16string& path, int32_t mode, const CBVDoc* doc,
                       int32_t mattingCommand)>
        openDocument;
    // Post-initialisation of the album: its folder page (0 fails the start),
    // then the photo-scan thread with the album's search page as receiver.
    std::function<int32_t(CSAppPage& album)> initAlbumFolders;
    std::function<void(CSAppPage& album)> startPhotoScan;
    // The editor tools: made ready at post-initialisation (0 fails the
    // start) and ended when the window goes.
    std::function<int32_t()> initEditTools;
    std::function<void()> endAllTools;
    // At the window's end: compact and save the photo database when a scan
    // has finished.
    std::function<void()> savePhotoDatabase;
    // The start action of a host hand-off run (start modes 1 to 3).
    std::function<void(CBrevantDlg& dlg, int32_t startMode)> startModeAction;
    // A server message of the update client, for the album to show.
    std::function<void(const ServerMessageBlock& message)> showServerMessage;
    // A command posted to the main window that it does not handle itself
    // (sprite message 11): 1 when handled.
    std::function<int32_t(CBrevantDlg& dlg, uint32_t command)> onCommand;
    // The history panel's "apply to other photos": the scheme dialog, then
    // the batch dialog, over the document's history entries.
    std::function<int32_t(CBVDoc& document, const std::vector<HistoryEntry>& entries)> applyStepsToOthers;
    // The album's print command on the selected files (the print dialogs
    // live above the album).
    std::function<void(const std::vector<std::u16string>& paths)> batchPrint;
    // The album's batch conversion of the selected photos: the batch dialog
    // with these files.
    std::function<int32_t(const std::vector<std::u16string>& paths)> convertPhotos;
};

// The process-wide hooks.
AppHooks& GetAppHooks();
