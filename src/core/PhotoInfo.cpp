#include "core/PhotoInfo.h"

#include <cstring>
#include <new>

int SetExifItemValue(ExifItem& item, uint32_t length, const uint8_t* bytes)
{
    item.heapValue.reset();
    item.length = 0;
    item.count = 0;
    item.inlineValue[0] = 0;
    uint8_t* target = item.inlineValue;
    if (length > kExifInlineLimit) {
        item.heapValue.reset(new (std::nothrow) uint8_t[size_t{length} + 1]);
        if (!item.heapValue) return 0;
        target = item.heapValue.get();
    }
    if (length) std::memcpy(target, bytes, length);
    target[length] = 0;
    item.length = length;
    switch (item.valueClass) {
    case kExifClassShort: item.count = length / 2; break;
    case kExifClassLong: item.count = length / 4; break;
    case kExifClassRational: item.count = length / 8; break;
    default: item.count = length; break;
    }
    return 1;
}

void PhotoInfo::InitFields()
{
    const SystemTime noTime{};
    const PhotoRational none{0, 0};
    width = height = 0;
    fileSize = 0;
    fileTime = noTime;
    fileName.clear();
    dateTime = noTime;
    description.clear();
    make.clear();
    model.clear();
    software.clear();
    artist.clear();
    copyright.clear();
    keywords.clear();
    colorSpace = 0xFFFF;
    userComment = nullptr;
    shootingDate = digitizedDate = noTime;
    fNumber = exposureTime = none;
    exposureProgram = -1;
    iso = 0xFFFF;
    exposureBias = subjectDistance = none;
    meteringMode = lightSource = flash = -1;
    focalLength = flashEnergy = none;
    gpsLatitudeRef = gpsLongitudeRef = 0;
    gpsAltitudeRef = 0;
    for (int i = 0; i < 3; ++i) gpsLatitude[i] = gpsLongitude[i] = none;
    gpsAltitude = none;
    items.clear();
    totalItemSize = 0;
    orientation = 0;
}

void InitPhotoInfo(PhotoInfo& info) { info.InitFields(); }

void ClearPhotoInfoItems(PhotoInfo& info)
{
    info.userComment = nullptr;
    info.items.clear();
}

void FreePhotoInfo(PhotoInfo& info) { info.InitFields(); }

void CopyPhotoInfo(PhotoInfo& target, const PhotoInfo& source)
{
    target.width = source.width;
    target.height = source.height;
    target.fileSize = source.fileSize;
    target.fileTime = source.fileTime;
    target.fileName = source.fileName;
    target.dateTime = source.dateTime;
    target.description = source.description;
    target.make = source.make;
    target.model = source.model;
    target.software = source.software;
    target.artist = source.artist;
    target.copyright = source.copyright;
    target.keywords = source.keywords;
    target.colorSpace = source.colorSpace;
    target.userComment = nullptr;
    target.shootingDate = source.shootingDate;
    target.digitizedDate = source.digitizedDate;
    target.fNumber = source.fNumber;
    target.exposureTime = source.exposureTime;
    target.exposureProgram = source.exposureProgram;
    target.iso = source.iso;
    target.exposureBias = source.exposureBias;
    target.subjectDistance = source.subjectDistance;
    target.meteringMode = source.meteringMode;
    target.lightSource = source.lightSource;
    target.flash = source.flash;
    target.focalLength = source.focalLength;
    target.flashEnergy = source.flashEnergy;
    target.gpsLatitudeRef = source.gpsLatitudeRef;
    target.gpsLongitudeRef = source.gpsLongitudeRef;
    target.gpsAltitudeRef = source.gpsAltitudeRef;
    for (int i = 0; i < 3; ++i) {
        target.gpsLatitude[i] = source.gpsLatitude[i];
        target.gpsLongitude[i] = source.gpsLongitude[i];
    }
    target.gpsAltitude = source.gpsAltitude;
}
