// Hook points of the JPEG and camera-raw decoders: one place to wire them.
#include "core/codecs/PhotoDecoderHooks.h"

#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "core/RawInput.h"

namespace photo_hooks {

int DecodeJpegFile(const std::string& path, ImageBGRA8& image)
{
    // The leading :: selects the global decoder, not the function of the same name in this
    // namespace. The side limit is passed explicitly here; DecodeJpegPhoto calls the same decoder
    // without that argument.
    return ::DecodeJpegFile(path, image, kMaxCodecSide);
}
int DecodeJpegPhoto(const std::string& path, ImageBGRA8& image) { return ::DecodeJpegFile(path, image); }
int DecodeRawPhoto(const std::string& path, ImageBGRA8& image) { return LoadRawPhotoImage(path, image); }
int ScaledJpegThumbnail(const std::string& path, int side, ImageBGRA8& image)
{
    return LoadScaledJpegThumbnail(path, side, image);
}
int JpegPlatformThumbnail(int side, const std::string& path, ImageBGRA8& image)
{
    // The result goes back unchanged, because LoadPhotoThumbnail tells a finished thumbnail, an
    // EXIF one, a failure and the fallback request apart by it.
    return LoadJpegPlatformThumbnail(side, path, image);
}
int RawThumbnail(int side, const std::string& path, ImageBGRA8& image)
{
    return LoadRawPhotoThumbnail(side, path, image);
}
int SaveJpegFile(const ImageBGRA8& image, const std::string& path)
{
    return SaveImageAsJpeg(image, path, nullptr, 75);  // the encoder's default quality
}

}  // namespace photo_hooks
