// Hook points of the JPEG and camera-raw decoders: one place to wire them.
#include "core/codecs/PhotoDecoderHooks.h"

namespace photo_hooks {

int DecodeJpegFile(const std::string&, ImageBGRA8&) { return 0; }
int DecodeJpegPhoto(const std::string&, ImageBGRA8&) { return 0; }
int DecodeRawPhoto(const std::string&, ImageBGRA8&) { return 0; }
int ScaledJpegThumbnail(const std::string&, int, ImageBGRA8&) { return 0; }
int JpegPlatformThumbnail(int, const std::string&, ImageBGRA8&) { return 0; }
int RawThumbnail(int, const std::string&, ImageBGRA8&) { return 0; }
int SaveJpegFile(const ImageBGRA8&, const std::string&) { return 0; }

}  // namespace photo_hooks
