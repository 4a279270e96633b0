// CSPhotoList: the list sprite that shows files and folders as photo items.
// Items are registered in the sprite liveness registry so that the thumbnail
// loaders can tell whether an item still exists; a drawn item without a
// thumbnail is requested from the first-pass loader, and redrawn when the
// loader reports it (sprite message 2369). Items sort folders first, then by
// caption, EXIF date or file date; a refreshed folder keeps the items that
// still exist, with their ids and thumbnails.
//
// Threads: the item vector and scaled-image caches change under the sprite
// lock. Thumbnails and photo information are written by the loaders under
// their own locks; everything here that reads or frees them takes both loader
// locks (LockBothLoaders) after the sprite lock, never the other way round.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "album/HelpLoaderThread.h"
#include "core/ImageList.h"
#include "core/PhotoInfo.h"
#include "ui/ListSprite.h"

constexpr int32_t kFolderKind = -2;
constexpr int32_t kPhotoPathUnits = 1024;

enum PhotoSortKey : int32_t { kSortByName = 0, kSortByExifDate = 1, kSortByFileDate = 2 };

class CPhotoItem : public CListItem {
public:
    CPhotoItem() = default;
    ~CPhotoItem() override = default;

    // The base's scaling reads the thumbnail, which the loaders write.
    const ImageBGRA8* GetScaledImage(int32_t size, bool squareCrop) override;
    std::u16string_view Path() const { return path; }
    bool IsFolder() const { return kind == kFolderKind; }

    int32_t itemId = 0;
    char16_t path[kPhotoPathUnits]{};
    int32_t kind = 0;      // kFolderKind, or the file type of the path
    PhotoInfo photoInfo;   // first-pass loader's lock; its item list stays empty
    SpriteRect exifRect{}; // the EXIF badge in list coordinates (thumbnail views)
};

// The sort key of a date: 0 without a year, else minutes with every month
// counted as 31 days.
uint32_t PhotoDateKey(const SystemTime& time);
// "%d/%d/%d %02d:%02d": year, month, day, hour, minute.
std::u16string FormatPhotoDate(const SystemTime& time);
// The file's last-write time in UTC; 0 when the file cannot be found.
int GetFileWriteTime(std::u16string_view path, SystemTime& time);

class CSPhotoList : public CListSprite {
public:
    CSPhotoList();
    ~CSPhotoList() override;

    int32_t OnCreate() override;
    void Release(int32_t flag) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void Sort() override;
    void DrawItem(int32_t index) override;
    CListItem* CreateItem() override { return new CPhotoItem(); }
    void DrawItemCaption(int32_t index, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         const SpriteRect& thumb) override;

    // Adds one item at the end; null when it could not be added.
    CPhotoItem* AddFile(std::u16string_view path, int32_t kind);
    // Takes back the detached item of the same kind and path (compared
    // exactly) with the new file time, or adds a new one. 1 when listed.
    int32_t ReAddFile(int32_t kind, std::u16string_view path, const SystemTime& lastWrite);
    void DetachItems();
    void DeleteDetachedItems();
    void SetSortMode(int32_t key);
    int32_t SortKey() const { return m_sortKey; }
    CPhotoItem* PhotoItem(int32_t index) const { return static_cast<CPhotoItem*>(GetItem(index)); }
    size_t DetachedCount() const { return m_detached.size(); }
    // The caption, date and type icon of one cell.
    void DrawItemText(int32_t index, const SpriteRect& cell, const SpriteRect& picture);

    ImageBGRA8 m_folderPicture{};
    ImageBGRA8 m_unknownPicture{};
    ImageList m_typeIcons;
    ImageBGRA8 m_exifBadge{};
    int32_t m_sortKey = kSortByName;

protected:
    void DeleteItem(CPhotoItem* item);

private:
    std::vector<CPhotoItem*> m_detached;  // owned; UI thread only
};
