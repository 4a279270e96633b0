// Camera raw files through LibRaw: the metadata, the embedded thumbnail and
// the developed picture.
#include "FuzzSupport.h"

#include "core/PhotoInfo.h"
#include "core/PixelBuffers.h"
#include "core/RawInput.h"

#include <vector>

// Runs three separate reads over one file written from the input: photo info, thumbnail and full
// picture. A failed read does not stop the next one, and a thumbnail block is turned into a bitmap
// whatever its kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "photo.dng");
    PhotoInfo info;
    InitPhotoInfo(info);
    ReadRawPhotoInfo(path, info);
    FreePhotoInfo(info);

    std::vector<uint8_t> block;
    int kind = 0;
    if (LoadRawThumbnail(path, block, kind)) {
        ScopedImage<ImageBGRA8> bitmap;
        RawBitmapToImage(block, *bitmap);
    }
    ScopedImage<ImageBGRA16> image;
    if (LoadRawImage(path, *image)) FUZZ_CHECK(IsSaneImageSize(image->width, image->height));
    return 0;
}
