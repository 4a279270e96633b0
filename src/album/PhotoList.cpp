/*
 * Shows files and folders as list items and keeps their pictures, captions and order current while
 * background loaders fill them in. AddFile registers an item, drawing it without a thumbnail
 * queues a request, and the loader's answer arrives in OnMessage, which drops the scaled picture
 * so that the next draw rebuilds it. A folder refresh needs DetachItems first, then ReAddFile for
 * each path, then DeleteDetachedItems for what was not taken back, and a Sort to restore the
 * order.
 */
#include "album/PhotoList.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>

#include "core/ImageCodec.h"
#include "core/StringEllipsis.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kReservedCaptionWidth = 20;
constexpr int32_t kTypeIconWidth = 20;

// Only A to Z are folded, so accented capitals and small letters stay different.
char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Case-insensitive caption order: <0, 0, >0.
int CompareCaptions(const CListItem* a, const CListItem* b)
{
    // Compares UTF-16 units, not numbers: img10 comes before img2 because '1' < '2', and a caption
    // that is the start of another comes first.
    const std::u16string_view x = a->Caption(), y = b->Caption();
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t p = Fold(x[i]), q = Fold(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// The digitized date wins over the shooting date, and the file time is the last resort. Halving a
// 2024 file time gives about 532 million, below the 1,046 million of an EXIF date in 1990.
uint32_t ExifDateKey(const CPhotoItem* item)
{
    const PhotoInfo& info = item->photoInfo;
    if (info.digitizedDate.year != 0) return PhotoDateKey(info.digitizedDate);
    if (info.shootingDate.year != 0) return PhotoDateKey(info.shootingDate);
    // Halved, so that photos without an EXIF date come before those with one.
    return PhotoDateKey(info.fileTime) >> 1;
}

// Callers hold the first-pass loader's lock (photo information).
bool PhotoItemLess(int32_t key, const CPhotoItem* a, const CPhotoItem* b)
{
    // Folders skip the date keys below and go by caption under every key. EXIF dates run oldest
    // first, file dates newest first, and equal keys fall back to the caption.
    if (a->IsFolder() != b->IsFolder()) return a->IsFolder();
    if (!a->IsFolder()) {
        if (key == kSortByExifDate) {
            const uint32_t ka = ExifDateKey(a), kb = ExifDateKey(b);
            if (ka != kb) return ka < kb;
        } else if (key == kSortByFileDate) {
            const uint32_t ka = PhotoDateKey(a->photoInfo.fileTime), kb = PhotoDateKey(b->photoInfo.fileTime);
            if (ka != kb) return ka > kb;
        }
    }
    return CompareCaptions(a, b) < 0;
}

// The caption of a path: the file name without its extension; a folder keeps
// its whole name. A leading dot never starts an extension.
std::u16string CaptionOfPath(std::u16string_view path, int32_t kind)
{
    while (path.size() > 1 && path.back() == u'/') path.remove_suffix(1);
    const size_t slash = path.rfind(u'/');
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    // The name ".." must be spared: its last dot is at index 1, so the cut would leave a single
    // dot. Otherwise only the last extension goes: a.tar.gz gives a.tar.
    if (kind != kFolderKind && name != u"..") {
        const size_t dot = name.rfind(u'.');
        if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
    }
    return std::u16string(name.substr(0, 512));
}

}  // namespace

uint32_t PhotoDateKey(const SystemTime& time)
{
    if (time.year == 0) return 0;
    return static_cast<uint32_t>(time.year) * 525600u + time.month * 44640u + time.day * 1440u +
           time.hour * 60u + time.minute;
}

std::u16string FormatPhotoDate(const SystemTime& time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute);
    return platform::ToUtf16(text);
}

int GetFileWriteTime(std::u16string_view path, SystemTime& time)
{
    struct stat st {};
    if (::stat(platform::ToUtf8(path).c_str(), &st) != 0) return 0;
    std::tm utc{};
    const time_t when = st.st_mtime;
    if (!gmtime_r(&when, &utc)) return 0;
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; the weekday stands before
    // the day in SystemTime. The failures above leave time as it was.
    time = SystemTime{static_cast<uint16_t>(utc.tm_year + 1900), static_cast<uint16_t>(utc.tm_mon + 1),
                      static_cast<uint16_t>(utc.tm_wday),       static_cast<uint16_t>(utc.tm_mday),
                      static_cast<uint16_t>(utc.tm_hour),       static_cast<uint16_t>(utc.tm_min),
                      static_cast<uint16_t>(utc.tm_sec),        0};
    return 1;
}

const ImageBGRA8* CPhotoItem::GetScaledImage(int32_t size, bool squareCrop)
{
    // Held through the whole scaling: a loader that stored a new picture midway would replace the
    // pixels being read.
    LockBothLoaders locks;
    return CListItem::GetScaledImage(size, squareCrop);
}

CSPhotoList::CSPhotoList()
{
    m_captionMargin = kReservedCaptionWidth;
    platform::CSingleLock lock(FirstPassLoader().Lock());
    // The picture is empty until OnCreate loads it; a loader that finds it without pixels stores
    // the grey blank instead.
    FirstPassLoader().SetPlaceholder(&m_unknownPicture);
}

CSPhotoList::~CSPhotoList()
{
    {
        // The loader must not copy a picture that is about to go.
        platform::CSingleLock lock(FirstPassLoader().Lock());
        // Another list may have set its own picture since; that one must stay.
        if (FirstPassLoader().Placeholder() == &m_unknownPicture) FirstPassLoader().SetPlaceholder(nullptr);
    }
    CSPhotoList::Release(0);
    DeleteDetachedItems();
    FreeImageBuffer(m_folderPicture);
    FreeImageBuffer(m_unknownPicture);
    FreeImageBuffer(m_exifBadge);
    m_typeIcons.Clear();
}

int32_t CSPhotoList::OnCreate()
{
    if (!CListSprite::OnCreate()) return 0;
    const std::u16string skin = GetUIResources().programFolder + u"skin/";
    auto path = [&skin](const char16_t* name) { return skin + name; };
    if (!LoadImageFile(std::u16string_view(path(u"folderthumb.png")), m_folderPicture)) return 0;
    if (!LoadImageFile(std::u16string_view(path(u"unknownthumb.png")), m_unknownPicture)) return 0;
    m_typeIcons.Clear();
    if (!LoadImageFrames(std::u16string_view(path(u"imgtype.png")), m_typeIcons, kTypeIconWidth)) return 0;
    if (!LoadImageFile(std::u16string_view(path(u"exif.png")), m_exifBadge)) return 0;
    return 1;
}

void CSPhotoList::DeleteItem(CPhotoItem* item)
{
    UnregisterSprite(item->itemId);
    // A loader tests liveness under its lock right before it writes: once
    // both locks were held after the unregistration, no write is in flight.
    LockBothLoaders locks;
    item->FreeImages();
    delete item;
}

void CSPhotoList::Release(int32_t flag)
{
    {
        platform::CSingleLock lock(m_lock);
        for (CListItem* item : m_items) DeleteItem(static_cast<CPhotoItem*>(item));
        m_items.clear();
        // These index m_items, which is now empty. Detached items are left alone here;
        // DeleteDetachedItems frees them.
        m_hotItem = m_pressedItem = -1;
    }
    CListSprite::Release(flag);
}

CPhotoItem* CSPhotoList::AddFile(std::u16string_view path, int32_t kind)
{
    const std::u16string caption = CaptionOfPath(path, kind);
    const int32_t index = AddItem(caption, nullptr);
    if (index < 0) return nullptr;
    platform::CSingleLock lock(m_lock);
    auto* item = static_cast<CPhotoItem*>(m_items[static_cast<size_t>(index)]);
    // Borrowed from this list, so the pictures have to outlive the items; the destructor deletes
    // the items before it frees the pictures.
    item->fallbackImage = kind == kFolderKind ? &m_folderPicture : &m_unknownPicture;
    item->itemId = RegisterSprite(item);
    item->kind = kind;
    const std::u16string text(path);
    CopyStringEllipsis(item->path, kPhotoPathUnits, text.c_str());
    return item;
}

// Ownership moves to m_detached, but the items stay registered, so a loader can still store
// pictures in them while they are unlisted.
void CSPhotoList::DetachItems()
{
    platform::CSingleLock lock(m_lock);
    for (CListItem* item : m_items) m_detached.push_back(static_cast<CPhotoItem*>(item));
    m_items.clear();
    m_hotItem = m_pressedItem = -1;
}

int32_t CSPhotoList::ReAddFile(int32_t kind, std::u16string_view path, const SystemTime& lastWrite)
{
    // Paths are compared exactly: on this system a.jpg and A.JPG are two files.
    auto found = std::find_if(m_detached.begin(), m_detached.end(), [&](const CPhotoItem* item) {
        return item->kind == kind && item->Path() == path;
    });
    if (found != m_detached.end()) {
        CPhotoItem* item = *found;
        {
            platform::CSingleLock lock(m_lock);
            {
                platform::CSingleLock info(FirstPassLoader().Lock());
                item->photoInfo.fileTime = lastWrite;
            }
            FreeImageBuffer(item->scaledImage);
            item->dirty = 1;
            // Joins at the end whatever its old position, so a Sort has to follow for the list to
            // be in order.
            m_items.push_back(item);
        }
        // Left in m_detached, the item would be deleted by DeleteDetachedItems while still listed.
        m_detached.erase(found);
        return 1;
    }
    return AddFile(path, kind) != nullptr ? 1 : 0;
}

void CSPhotoList::DeleteDetachedItems()
{
    for (CPhotoItem* item : m_detached) DeleteItem(item);
    m_detached.clear();
}

void CSPhotoList::SetSortMode(int32_t key)
{
    if (key == m_sortKey) return;
    m_sortKey = key;
    Sort();
}

void CSPhotoList::Sort()
{
    // A key outside the three leaves the order as it is; layout and redraw follow in any case.
    if (ItemCount() >= 2 && m_sortKey >= kSortByName && m_sortKey <= kSortByFileDate) {
        platform::CSingleLock lock(m_lock);
        // One loader's lock is enough, as second-pass requests carry no photo information. It
        // spans the whole sort because a date changing between comparisons would make the order
        // inconsistent, which stable_sort does not allow.
        platform::CSingleLock info(FirstPassLoader().Lock());
        const int32_t key = m_sortKey;
        std::stable_sort(m_items.begin(), m_items.end(), [key](const CListItem* a, const CListItem* b) {
            return PhotoItemLess(key, static_cast<const CPhotoItem*>(a), static_cast<const CPhotoItem*>(b));
        });
    }
    Layout(true);
    MarkDirty();
}

void CSPhotoList::DrawItem(int32_t index)
{
    CListSprite::DrawItem(index);
    auto* item = PhotoItem(index);
    if (item == nullptr || !item->onScreen) return;
    bool needed;
    {
        LockBothLoaders locks;
        // The ".." entry and other captions with a leading dot get no thumbnail. Until the picture
        // arrives a redraw may queue the item again; ServeFront drops the repeats once the
        // thumbnail has pixels.
        needed = !item->image.HasPixels() && item->caption[0] != u'.' && item->scaledImage.HasPixels();
    }
    if (!needed) return;
    ThumbnailRequest request;
    request.itemId = item->itemId;
    request.pass = 1;
    // A pointer into the item, good only while the id is alive: DeleteItem unregisters the id
    // before it frees anything, which is how the loader can tell.
    request.thumbnail = &item->image;
    request.list = this;
    request.listId = m_registryId;
    request.photoInfo = &item->photoInfo;
    request.notifyId = item->itemId;
    CopyStringEllipsis(request.path, kThumbnailPathUnits, item->path);
    QueueThumbnailRequest(FirstPassLoader(), request);
}

void CSPhotoList::DrawItemCaption(int32_t index, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, const SpriteRect& thumb)
{
    if (m_viewMode == kListDetails) {
        CListSprite::DrawItemCaption(index, left, top, right, bottom, thumb);
        return;
    }
    DrawItemText(index, SpriteRect{left, top, right, bottom}, thumb);
}

void CSPhotoList::DrawItemText(int32_t index, const SpriteRect& cell, const SpriteRect& picture)
{
    CPhotoItem* item = PhotoItem(index);
    if (item == nullptr) return;
    ImageBGRA8& s = m_surface;
    const ImageBGRA8& mask = item->captionImage;
    if (mask.HasPixels()) {
        const int32_t g = item->selected ? 234 : 183;
        const uint32_t colour = static_cast<uint32_t>(g) * 0x010101u;
        const Pixel8 pixel{static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g), 255};
        const ImageBGRA8* icon = nullptr;
        // File types count from 1 and frames from 0, so type 1 takes frame 0; folders (-2) and
        // type 0 get no icon.
        if (item->kind > 0 && item->kind - 1 < m_typeIcons.Count()) icon = &m_typeIcons[item->kind - 1];
        const int32_t iconOpacity = item->selected ? 255 : 200;

        int32_t x = cell.left + 8;
        const int32_t right = cell.right - 8;
        int32_t y = cell.bottom - mask.height - 4;
        if (m_viewMode == kListTiles) {
            // Tiles stack their text 58 pixels in: the caption at the top, the type icon directly
            // below it, and the date 16 pixels under the caption's end.
            x = cell.left + 58;
            y = cell.top + 2;
            if (icon) {
                AlphaBlendImage(s, *icon, x, y + mask.height, false, iconOpacity, cell.left, cell.top,
                                cell.right, cell.bottom);
            }
        } else {
            // 22 is the 20-pixel icon and a 2-pixel gap. In a cell from 0 to 200, x is 8 and right
            // is 192; a 98-pixel caption with its icon takes 120, so x moves by (192 - 120 - 8) /
            // 2 = 32 to 40, and the text starts at 62. Content too wide to centre stays at the
            // left margin.
            const int32_t w = mask.width + (icon ? 22 : 0);
            if (w < right - x) x += (right - w - x) / 2;
            if (icon) {
                AlphaBlendImage(s, *icon, x, y, false, iconOpacity, cell.left, cell.top, cell.right,
                                cell.bottom);
                x += 22;
            }
        }

        if (mask.width < right - x) {
            DrawTextMask(s, mask, x, y, colour, x, y, right, y + 16);
        } else {
            // Cut 8 pixels before the limit, with a two-dot mark on the
            // caption's last row.
            for (int32_t r = 0; r < mask.height; ++r) {
                const int32_t dy = y + r;
                if (dy < 0 || dy >= s.height) continue;
                Pixel8* d = s.Row(dy);
                const Pixel8* m = mask.Row(r);
                for (int32_t c = 0; c < mask.width && x + c < right - 8; ++c) {
                    const int32_t dx = x + c;
                    if (dx < 0 || dx >= s.width) continue;
                    // The mask's red channel is the coverage: 0 keeps the background, 255 gives g.
                    // With background 40, g 183 and a 128, 143 * 128 / 255 = 71 is added, giving
                    // 111.
                    const int32_t a = m[c].r;
                    Pixel8& p = d[dx];
                    p.b = static_cast<uint8_t>(p.b + ((g - p.b) * a) / 255);
                    p.g = static_cast<uint8_t>(p.g + ((g - p.g) * a) / 255);
                    p.r = static_cast<uint8_t>(p.r + ((g - p.r) * a) / 255);
                    p.a = 255;
                }
            }
            const int32_t dotY = y + mask.height - 1;
            for (int32_t dx : {right - 6, right - 2}) {
                if (dotY >= 0 && dotY < s.height && dx >= 0 && dx < s.width) s.Row(dotY)[dx] = pixel;
            }
        }

        if (m_viewMode == kListTiles && !item->IsFolder()) {
            // Copied out under the lock so that the text is rendered without holding up the
            // loader. The dates are preferred in the same order as in ExifDateKey.
            SystemTime shown;
            {
                platform::CSingleLock info(FirstPassLoader().Lock());
                const PhotoInfo& p = item->photoInfo;
                shown = p.digitizedDate.year != 0 ? p.digitizedDate
                        : p.shootingDate.year != 0 ? p.shootingDate
                                                   : p.fileTime;
            }
            ImageBGRA8 dateMask{};
            int cut = 0;
            if (RenderText(GetUIResources().kit, FormatPhotoDate(shown), dateMask, nullptr, 13, 0, cut)) {
                DrawTextMask(s, dateMask, x, y + 16 + mask.height, colour);
            }
            FreeImageBuffer(dateMask);
        }
    }

    if (m_viewMode == kListThumbs || m_viewMode == kListLarge) {
        item->exifRect = SpriteRect{picture.left, picture.top, picture.left + m_exifBadge.width,
                                    picture.top + m_exifBadge.height};
        bool badge;
        {
            platform::CSingleLock info(FirstPassLoader().Lock());
            badge = item->photoInfo.fNumber.denominator != 0 || item->photoInfo.exposureTime.denominator != 0;
        }
        if (badge && m_exifBadge.HasPixels()) AlphaBlendImage(s, m_exifBadge, picture.left, picture.top, true, 100);
    } else {
        // An empty rectangle fails the test in OnSetCursor at every point, so a badge area from a
        // former view mode does not linger.
        item->exifRect = SpriteRect{0, 0, 0, 0};
    }
}

int32_t CSPhotoList::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmThumbnailReady) {
        const int32_t id = static_cast<int32_t>(message.p1);
        // The item may have been deleted while the message waited. A detached one is not found
        // below either; ReAddFile drops its scaled picture when it returns.
        if (IsSpriteIdAlive(id) && !m_items.empty()) {
            platform::CSingleLock lock(m_lock);
            for (CListItem* base : m_items) {
                auto* item = static_cast<CPhotoItem*>(base);
                if (item->itemId != id) continue;
                item->dirty = 1;
                // Only the scaled picture: the caption stays as it was.
                FreeImageBuffer(item->scaledImage);
                break;
            }
        }
    }
    return CListSprite::OnMessage(message);
}

int32_t CSPhotoList::OnSetCursor(int32_t x, int32_t y)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        return child->OnSetCursor(x - child->m_left, y - child->m_top);
    }
    bool hand = false;
    if (const CPhotoItem* item = PhotoItem(ItemFromPoint(x, y))) {
        const SpriteRect& r = item->exifRect;
        hand = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }
    if (m_window) {
        const auto kind = hand ? platform::CursorKind::Hand : platform::CursorKind::Arrow;
        m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    }
    return 1;
}
