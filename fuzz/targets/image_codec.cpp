// One image file format, named by FUZZ_EXTENSION (each format is a target of
// its own): the editor's decode, the photo decode and both thumbnail paths.
#include "FuzzSupport.h"

#include "core/ImageCodec.h"
#include "core/PixelBuffers.h"

namespace {

void CheckPicture(const ImageBGRA8& image)
{
    FUZZ_CHECK(image.HasPixels());
    FUZZ_CHECK(IsSaneImageSize(image.width, image.height));
    // Touch the first and last pixel: a block shorter than its size shows here.
    volatile uint8_t first = image.Row(0)[0].b;
    volatile uint8_t last = image.Row(image.height - 1)[image.width - 1].a;
    (void)first;
    (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "input" FUZZ_EXTENSION);
    {
        ScopedImage<ImageBGRA8> image;
        if (LoadImageFile(path, *image)) CheckPicture(*image);
    }
    {
        ScopedImage<ImageBGRA8> image;
        if (LoadPhotoImage(*image, path)) CheckPicture(*image);
    }
    for (int scaled : {0, 1}) {
        ScopedImage<ImageBGRA8> thumbnail;
        if (LoadPhotoThumbnail(64, path, *thumbnail, scaled) != kThumbFailed) {
            CheckPicture(*thumbnail);
            FUZZ_CHECK(thumbnail->width <= 64 && thumbnail->height <= 64);
        }
    }
    return 0;
}
