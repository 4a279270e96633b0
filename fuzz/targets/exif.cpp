// The metadata of a photo file (EXIF with its maker note, keywords, sizes):
// the input is read as a JPEG, and its bytes also as a bare maker note.
#include "FuzzSupport.h"

#include "core/PhotoInfo.h"
#include "core/PhotoMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "photo.jpg");
    PhotoInfo info;
    InitPhotoInfo(info);
    ReadPhotoInfo(info, path);
    FreePhotoInfo(info);

    PhotoInfo note;
    InitPhotoInfo(note);
    ParseMakerNote(data, note, static_cast<uint32_t>(size));
    FreePhotoInfo(note);
    return 0;
}
