/*
 * Creates and frees a matting page's pixel buffers; clearing the marker list runs the deleter,
 * which frees each plane's pixels before the header that refers to them.
 */
#include "matting/MaskWorkData.h"

#include <new>

void MarkerPlaneDeleter::operator()(Gray8* plane) const
{
    if (!plane) return;
    FreeGray8(*plane);
    delete plane;
}

MaskWorkData::MaskWorkData() = default;

MaskWorkData::~MaskWorkData()
{
    m_markers.clear();
    FreeImageBuffer(m_result);
    FreeImageBuffer(m_source);
}

int MaskWorkData::CreateMarkerPlanes()
{
    // Planes are appended, so a second call without FreeMarkers makes four.
    for (int i = 0; i < 2; ++i) {
        MarkerPlane plane(new (std::nothrow) Gray8{});
        if (!plane) return 0;
        m_markers.push_back(std::move(plane));
    }
    return 1;
}

void MaskWorkData::FreeMarkers()
{
    std::lock_guard guard(m_lock);
    m_markers.clear();
}
