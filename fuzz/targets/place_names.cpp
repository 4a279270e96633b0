// Place names of the search tree (gpsname.set).
#include "FuzzSupport.h"

#include "album/GpsNames.h"

#include <cstring>

// Loads the input as a place list and, if it is accepted, looks up one fixed near condition, then
// the coordinates of each of its own records, so that stored values serve as queries too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GpsPlaceList list;
    list.filePath = fuzz::WriteInput(data, size, "gpsname.set");
    list.folder = fuzz::ScratchFolder();
    if (!LoadGpsPlaceNames(list)) return 0;
    SearchCondition latitude, longitude;
    std::memset(&latitude, 0, sizeof latitude);
    std::memset(&longitude, 0, sizeof longitude);
    latitude.kind = longitude.kind = kCondNear;
    latitude.a = 515000;
    latitude.b = longitude.b = 1000;
    FindGpsPlace(list, latitude, longitude);
    for (const GpsPlaceRecord& record : list.records) FindGpsPlace(list, record.latitude, record.longitude);
    return 0;
}
