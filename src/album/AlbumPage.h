// CSAlbumPage: the album's tab, the first page of the main tab frame in a
// normal start. For now it carries the album's page-kind flags, its caption
// and the album's photo list showing the current folder, which the folder
// watch thread keeps in step with the disk; the album's folder tree,
// previews and searches fill it in.
#pragma once

#include <string>
#include <string_view>

#include "album/AlbumPhotoList.h"
#include "album/FolderWatchThread.h"
#include "app/AppPage.h"

constexpr int32_t kAlbumListId = 200;

class CSAlbumPage : public CSAppPage {
public:
    explicit CSAlbumPage(std::u16string_view caption);
    ~CSAlbumPage() override;

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Lists the folder in the photo list (refresh: keeping the items that
    // still exist) and watches it. 1 when it could be read.
    int32_t ShowFolder(const std::u16string& folder, bool refresh);
    CSAlbumPhotoList& PhotoList() { return m_list; }
    CFolderWatchThread& FolderWatch() { return m_watch; }
    const std::u16string& CurrentFolder() const { return m_folder; }

private:
    CSAlbumPhotoList m_list;
    std::u16string m_folder;
    // Last, so that it is stopped before the list goes.
    CFolderWatchThread m_watch;
};
