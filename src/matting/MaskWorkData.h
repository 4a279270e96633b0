// The images a matting page works on: the untouched source, the result that
// the algorithm writes and the mask tools change, and on the in/out page the
// two marker planes (0 inside marks, 1 outside marks).
//
// The lock is taken only by FreeMarkers; the tools, the pages, the history
// and the algorithms work without it.
#pragma once

#include "core/PixelBuffers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct MarkerPlaneDeleter {
    void operator()(Gray8* plane) const;
};
using MarkerPlane = std::unique_ptr<Gray8, MarkerPlaneDeleter>;

class MaskWorkData {
public:
    MaskWorkData();
    ~MaskWorkData();
    MaskWorkData(const MaskWorkData&) = delete;
    MaskWorkData& operator=(const MaskWorkData&) = delete;

    // Appends two empty planes (inside, then outside); 0 when one cannot be
    // made.
    int CreateMarkerPlanes();
    // Frees every marker plane and empties the list, under the lock.
    void FreeMarkers();

    std::recursive_mutex m_lock;
    // Set whenever the result or a marker plane changes; the view redraws
    // and clears it (read and written from the UI and render threads).
    std::atomic<int32_t> m_dirty{0};
    ImageBGRA16 m_result{};
    ImageBGRA16 m_source{};
    std::vector<MarkerPlane> m_markers;
};
