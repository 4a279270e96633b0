// JPEG blocks in memory (clipboard, embedded thumbnails, the catalogue's
// thumbnail loader): header, full, DC-only and thumbnail decodes, the EXIF
// thumbnail and Orientation edits, and the lossless rotation of the file.
#include "FuzzSupport.h"

#include "core/JpegCodec.h"
#include "core/LosslessRotate.h"
#include "core/PhotoMetadata.h"
#include "core/PixelBuffers.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t width = 0, height = 0;
    const int sized = ReadJpegSize(data, size, width, height);
    {
        ScopedImage<ImageBGRA8> full;
        if (DecodeJpegFromMemory(data, size, *full)) {
            FUZZ_CHECK(sized == 1);
            FUZZ_CHECK(full->width == width && full->height == height);
        }
    }
    {
        ScopedImage<ImageBGRA8> reduced;
        if (JpegDecodeDcOnly(data, size, *reduced)) {
            FUZZ_CHECK(reduced->width == width / 8 && reduced->height == height / 8);
        }
    }
    {
        ScopedImage<ImageBGRA8> thumbnail;
        if (DecodeJpegThumbnailFromMemory(data, size, 48, *thumbnail)) {
            FUZZ_CHECK(thumbnail->width <= 48 && thumbnail->height <= 48);
        }
    }
    std::vector<uint8_t> embedded;
    ReadExifThumbnail(data, size, embedded);
    std::vector<uint8_t> edited(data, data + size);
    RemoveOrientationItem(edited);

    const std::string path = fuzz::WriteInput(data, size, "turn.jpg");
    RotateJpegLossless(path, 1 + (size % 3));
    return 0;
}
