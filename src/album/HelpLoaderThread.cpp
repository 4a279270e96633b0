/*
 * Background workers turn queued requests into thumbnails, one at a time and in the order they
 * were queued. The loop copies the front request out, decodes without holding the lock, then takes
 * the lock again to test that the item still lives and to store the pixels. A stored thumbnail is
 * reported to the list by a sprite message, while a failed one is replaced by a placeholder
 * without a message. Requests carry raw pointers into the item, so its thumbnail and photo
 * information may be touched only after the liveness test under the lock.
 */
#include "album/HelpLoaderThread.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/ImageCodec.h"
#include "core/PhotoMetadata.h"
#include "core/StringEllipsis.h"
#include "platform/Thread.h"
#include "platform/Utf.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

namespace {

constexpr uint32_t kIdlePollMs = 100;

// The file time is not tested: the list sets it on its own, and a record holding nothing else
// still counts as empty and gets filled.
bool PhotoInfoEmpty(const PhotoInfo& info)
{
    return info.height == 0 && info.fNumber.denominator == 0 && info.exposureTime.denominator == 0;
}

// The picture stored for an unreadable file when no placeholder is set.
int MakeBlankThumbnail(ImageBGRA8& image)
{
    if (!CreateImageBGRA8(image, kThumbnailSide, kThumbnailSide)) return 0;
    std::fill(image.Pixels(), image.Pixels() + image.pixelCount, Pixel8{0x40, 0x40, 0x40, 0xFF});
    return 1;
}

}  // namespace

CHelpLoaderThread& FirstPassLoader()
{
    static CHelpLoaderThread loader;
    return loader;
}

CHelpLoaderThread& SecondPassLoader()
{
    static CHelpLoaderThread loader;
    return loader;
}

CHelpLoaderThread::~CHelpLoaderThread()
{
    // The loop must have ended before the backdrop goes, since the loader thread reads it without
    // a lock.
    Stop();
    FreeImageBuffer(m_backdrop);
}

int CHelpLoaderThread::Start(CRenderWindow& window)
{
    Stop();
    m_stop = false;
    std::shared_ptr<platform::CEvent> exitEvent = window.AddExitEvent();
    m_thread = platform::StartThread("thumbloader", [this, exitEvent] { Loop(exitEvent); },
                                     platform::ThreadPriority::kBelowNormal);
    if (!m_thread.joinable()) {
        // No loop will run to set the event, so it is set here; otherwise it would stay registered
        // with the window unsignalled.
        exitEvent->Set();
        return 0;
    }
    return 1;
}

void CHelpLoaderThread::Stop()
{
    m_stop = true;
    m_wake.Set();
    if (m_thread.joinable()) m_thread.join();
    // Clears the signal meant for the loop just ended. The queue is kept, so requests still in it
    // are served after the next Start, where the liveness test drops those of items deleted
    // meanwhile.
    m_wake.Reset();
}

void CHelpLoaderThread::Loop(std::shared_ptr<platform::CEvent> exitEvent)
{
    // Once the window has gone the request in hand is finished and the rest
    // of the queue is left unserved.
    while (GetMainWindow() != nullptr && !m_stop) {
        if (!ServeFront()) m_wake.Wait(kIdlePollMs);
    }
    if (exitEvent) exitEvent->Set();
}

size_t CHelpLoaderThread::QueueLength()
{
    platform::CSingleLock lock(m_lock);
    return m_queue.size();
}

int CHelpLoaderThread::ServeFront()
{
    ThumbnailRequest request;
    bool run = false;
    {
        platform::CSingleLock lock(m_lock);
        if (m_queue.empty()) return 0;
        request = m_queue.front();
        // The pixel test reads the item: only under this lock, right after
        // the liveness test, since the list frees items under both locks.
        run = IsSpriteIdAlive(request.itemId) && request.thumbnail != nullptr &&
              (request.pass == 2 || !request.thumbnail->HasPixels());
    }
    if (run) HandleThumbnailRequest(*this, request);
    // Removed only after it was served, so QueueLength counts the request in hand. New requests
    // join at the back, so the front is still the one copied above.
    platform::CSingleLock lock(m_lock);
    m_queue.pop_front();
    return 1;
}

void QueueThumbnailRequest(CHelpLoaderThread& loader, const ThumbnailRequest& request)
{
    {
        platform::CSingleLock lock(loader.m_lock);
        loader.m_queue.push_back(request);
    }
    loader.m_wake.Set();
}

int HandleThumbnailRequest(CHelpLoaderThread& loader, const ThumbnailRequest& request)
{
    int result;
    switch (request.pass) {
    case 1: result = LoadThumbnailRequest(loader, false, request); break;
    case 2: result = LoadThumbnailRequest(loader, true, request); break;
    default: return 0;
    }
    if (result != 0 && request.list != nullptr && IsSpriteIdAlive(request.itemId)) {
        PostSpriteMessageToId(request.listId, request.list, kSmThumbnailReady, request.notifyId,
                              reinterpret_cast<intptr_t>(&loader), request.list);
    }
    return result;
}

int LoadThumbnailRequest(CHelpLoaderThread& loader, bool full, const ThumbnailRequest& request)
{
    if (request.thumbnail == nullptr) return 0;
    const std::u16string_view path(request.path);
    const int type = GetImageFileType(path);
    ScopedImage<ImageBGRA8> temp;
    int loaded;
    if (type == kFileTypeUnknown) {
        loaded = MakeFolderThumbnail(*temp, loader, request.path);
    } else {
        loaded = LoadPhotoThumbnail(kThumbnailSide, path, *temp, full ? 1 : 0);
    }
    // The substitute gives the item pixels, so later draws do not ask for the same unreadable file
    // again. The result is 0, so no message goes out for it.
    if (loaded == kThumbFailed || !temp->HasPixels()) {
        ScopedImage<ImageBGRA8> blank;
        platform::CSingleLock lock(loader.Lock());
        if (IsSpriteIdAlive(request.itemId)) {
            const ImageBGRA8* placeholder = loader.Placeholder();
            if (placeholder != nullptr && placeholder->HasPixels()) {
                CopyImageBGRA8(*request.thumbnail, placeholder);
            } else if (MakeBlankThumbnail(*blank)) {
                CopyImageBGRA8(*request.thumbnail, blank.get());
            }
        }
        return 0;
    }

    int result = 0;
    bool wantInfo = false;
    {
        platform::CSingleLock lock(loader.Lock());
        if (IsSpriteIdAlive(request.itemId)) {
            result = CopyImageBGRA8(*request.thumbnail, temp.get());
            wantInfo = request.photoInfo != nullptr && PhotoInfoEmpty(*request.photoInfo);
        }
    }
    if (wantInfo) {
        // The file is read outside the lock, so that a slow disk never holds
        // up the list's drawing; the copy goes in under it.
        PhotoInfo info;
        if (ReadPhotoInfo(info, path)) {
            platform::CSingleLock lock(loader.Lock());
            // Both tests are repeated because the lock was released for the read: the item may
            // have been deleted or its information filled by then.
            if (IsSpriteIdAlive(request.itemId) && PhotoInfoEmpty(*request.photoInfo)) {
                CopyPhotoInfo(*request.photoInfo, info);
            }
        }
    }

    if (loaded == kThumbFromExif && type != kFileTypeRaw) {
        // Queued after this loader's lock is released, whether or not the
        // item still lives: the second pass skips dead items itself.
        ThumbnailRequest second;
        second.itemId = request.itemId;
        second.pass = 2;
        second.thumbnail = request.thumbnail;
        second.list = request.list;
        second.listId = request.listId;
        // Null keeps the second pass out of the photo information, so the first-pass loader's lock
        // alone guards it; CSPhotoList::Sort relies on that.
        second.photoInfo = nullptr;
        second.notifyId = request.itemId;
        CopyStringEllipsis(second.path, kThumbnailPathUnits, request.path);
        QueueThumbnailRequest(SecondPassLoader(), second);
    }
    return result;
}

int MakeFolderThumbnail(ImageBGRA8& image, CHelpLoaderThread& loader, const char16_t* folder)
{
    ImageBGRA8& backdrop = loader.FolderBackdrop();
    // Loaded once and kept for later folders; while it has no pixels, each folder tries the load
    // again.
    if (!backdrop.HasPixels()) {
        const std::u16string file = GetUIResources().programFolder + u"skin/folderthumb.png";
        if (!LoadImageFile(std::u16string_view(file), backdrop)) return 0;
    }
    if (!CopyImageBGRA8(image, &backdrop)) return 0;

    std::u16string base(folder != nullptr ? folder : u"");
    if (base.size() > kThumbnailPathUnits) base.resize(kThumbnailPathUnits);
    if (base.empty() || base.back() != u'/') base.push_back(u'/');
    std::error_code error;
    std::filesystem::directory_iterator it(platform::ToUtf8(base), error);
    // A folder that cannot be opened still gets the plain folder picture.
    if (error) return 1;

    int32_t placed = 0;
    for (; it != std::filesystem::directory_iterator() && placed < 4; it.increment(error)) {
        if (error) break;
        std::error_code statError;
        if (it->is_directory(statError)) continue;
        const std::u16string name = platform::ToUtf16(it->path().filename().string());
        const int type = GetImageFileType(std::u16string_view(name));
        if (type == kFileTypeUnknown || type == kFileTypeRaw) continue;
        ScopedImage<ImageBGRA8> miniature;
        // DCT-scaled decodes: a folder of large photos stays cheap.
        const std::u16string path = base + name;
        if (LoadPhotoThumbnail(kFolderMiniatureSide, std::u16string_view(path), *miniature, 1) &&
            miniature->HasPixels()) {
            // A rejected picture returns 0 and leaves its slot to the next file, so more than four
            // files may be decoded. They come in directory order, which is unspecified.
            placed += PlaceFolderMiniature(placed, *miniature, image);
        }
    }
    return 1;
}

int PlaceFolderMiniature(int32_t index, const ImageBGRA8& miniature, ImageBGRA8& image)
{
    if (!image.HasPixels() || image.width < 198 || image.height < 198) return 1;
    const int32_t w = miniature.width, h = miniature.height;
    if (w > kFolderMiniatureSide || h > kFolderMiniatureSide || w > 3 * h || h > 3 * w) return 0;
    if (index > 4) return 1;
    // Each box lies 24 pixels left of and 16 below the one before: index 0 starts at (130, 57),
    // index 3 at (58, 105). Index 0 ends at x 194 and index 3 at y 169, inside the 198 pixels
    // required above. The shorter side is centred in the box, so a 64 by 48 picture at index 0 is
    // drawn at (130, 65).
    const int32_t boxLeft = 130 - 24 * index, boxTop = 57 + 16 * index;
    int32_t x, y;
    if (w > h) {
        x = boxLeft;
        y = boxTop + (kFolderMiniatureSide - h) / 2;
    } else {
        x = boxLeft + (kFolderMiniatureSide - w) / 2;
        y = boxTop;
    }
    AlphaBlendImage(image, miniature, x, y, false, 256);
    return 1;
}
