// The album's two thumbnail loader threads. The photo list asks the
// first-pass loader for a thumbnail when it draws an item without one; that
// loader makes a picture of at most 200 pixels on the longer side as fast as
// it can (a large JPEG from its embedded thumbnail), fills the item's photo
// information while it is empty, and reports the item with sprite message
// 2369. Where the quick picture came from an embedded thumbnail it hands a
// second request to the second-pass loader, which decodes the photo's own
// data (DCT-scaled) and replaces the quick picture. Folders get a composite:
// the folder picture with up to four small photos of the folder on it.
//
// Locks: each loader's lock guards its queue and every write the loader makes
// into an item (thumbnail pixels, photo information); the liveness test of the
// item is made under that lock, right before the write. Code that reads or
// frees item thumbnails or photo information on the UI or render thread takes
// both loaders' locks, the first-pass loader's first (LockBothLoaders). A
// loader never holds its own lock while it takes the other's, and decodes
// outside any lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "core/PhotoInfo.h"
#include "core/PixelBuffers.h"
#include "platform/Sync.h"
#include "ui/ThumbnailLoader.h"

class CMessageSprite;

constexpr int32_t kThumbnailSide = 200;
constexpr int32_t kFolderMiniatureSide = 64;
constexpr int32_t kThumbnailPathUnits = 1024;

struct ThumbnailRequest {
    int32_t itemId = 0;            // the item's registry id; skipped once dead
    uint8_t pass = 0;              // 1 first pass, 2 second pass; others dropped
    ImageBGRA8* thumbnail = nullptr;
    CMessageSprite* list = nullptr;  // notified with 2369; null for none
    int32_t listId = 0;            // the list's registry id when queued
    PhotoInfo* photoInfo = nullptr;  // filled while empty; null in second passes
    int32_t notifyId = 0;          // first value of the notification
    char16_t path[kThumbnailPathUnits]{};
};

class CHelpLoaderThread : public CThumbnailLoader {
public:
    CHelpLoaderThread() = default;
    ~CHelpLoaderThread() override;
    CHelpLoaderThread(const CHelpLoaderThread&) = delete;
    CHelpLoaderThread& operator=(const CHelpLoaderThread&) = delete;

    // Starts the loader loop on its own thread (below-normal priority) and
    // registers its exit event with the window. A loop of an earlier window
    // is ended first. 1 when the thread runs.
    int Start(CRenderWindow& window) override;
    // Ends the loop after the request in hand and waits for the thread.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    // The loop body: serves the front request, if any, and removes it.
    // 1 when a request was taken from the queue.
    int ServeFront();
    size_t QueueLength();

    platform::CCriticalSection& Lock() { return m_lock; }
    // Set by the photo list: its unknown-file picture (the last list wins).
    void SetPlaceholder(const ImageBGRA8* picture) { m_placeholder.store(picture); }
    const ImageBGRA8* Placeholder() const { return m_placeholder.load(); }
    // The folder picture; loaded on first use (loader thread only).
    ImageBGRA8& FolderBackdrop() { return m_backdrop; }

private:
    friend void QueueThumbnailRequest(CHelpLoaderThread& loader, const ThumbnailRequest& request);
    void Loop(std::shared_ptr<platform::CEvent> exitEvent);

    platform::CCriticalSection m_lock;
    std::deque<ThumbnailRequest> m_queue;  // m_lock
    platform::CEvent m_wake;               // set when a request is queued
    ImageBGRA8 m_backdrop{};               // loader thread only
    std::atomic<const ImageBGRA8*> m_placeholder{nullptr};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The program's two loaders (static objects for the whole run).
CHelpLoaderThread& FirstPassLoader();
CHelpLoaderThread& SecondPassLoader();

// Both loaders' locks in the order every UI-side reader takes them.
class LockBothLoaders {
public:
    LockBothLoaders() : m_first(FirstPassLoader().Lock()), m_second(SecondPassLoader().Lock()) {}

private:
    platform::CSingleLock m_first;
    platform::CSingleLock m_second;
};

// Appends a copy of the request at the back of the loader's queue and wakes
// the loader. Takes the loader's lock itself (it is re-entrant).
void QueueThumbnailRequest(CHelpLoaderThread& loader, const ThumbnailRequest& request);
// Runs one request by its pass and posts 2369 when a thumbnail was stored for
// a live item. The result of LoadThumbnailRequest, 0 for another pass.
int HandleThumbnailRequest(CHelpLoaderThread& loader, const ThumbnailRequest& request);
// Makes the thumbnail and stores it: 1 when stored for a live item, else 0.
int LoadThumbnailRequest(CHelpLoaderThread& loader, bool full, const ThumbnailRequest& request);
// The folder's composite into image; 0 only when the folder picture cannot be
// loaded.
int MakeFolderThumbnail(ImageBGRA8& image, CHelpLoaderThread& loader, const char16_t* folder);
// Draws miniature number index onto a folder thumbnail: 1 when it counts as
// placed, 0 when it is rejected (above 64 pixels or beyond 3:1).
int PlaceFolderMiniature(int32_t index, const ImageBGRA8& miniature, ImageBGRA8& image);
