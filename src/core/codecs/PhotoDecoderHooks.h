// The JPEG and camera-raw branches of the image codec dispatch. Each answers
// as the dispatch step it stands for; until a decoder is wired in, a hook
// answers 0 (failed), so those file types simply do not load yet.
// Every path is UTF-8; outputs follow the codec rule (untouched on failure).
#pragma once

#include "core/PixelBuffers.h"

#include <string>

namespace photo_hooks {

// LoadImageFile of a JPEG: a full decode.
int DecodeJpegFile(const std::string& path, ImageBGRA8& image);
// LoadPhotoImage of a JPEG: the whole photo for editing.
int DecodeJpegPhoto(const std::string& path, ImageBGRA8& image);
// LoadPhotoImage of a camera raw file: its embedded thumbnail as the picture.
int DecodeRawPhoto(const std::string& path, ImageBGRA8& image);
// LoadPhotoThumbnail of a JPEG with scaled decoding allowed (1 or 0).
int ScaledJpegThumbnail(const std::string& path, int side, ImageBGRA8& image);
// LoadPhotoThumbnail of a JPEG without it: 1, 2 (embedded EXIF thumbnail,
// see FinishEmbeddedThumbnail), 0, or -1 to fall back to ScaledJpegThumbnail.
int JpegPlatformThumbnail(int side, const std::string& path, ImageBGRA8& image);
// LoadPhotoThumbnail of a camera raw file (1 or 0).
int RawThumbnail(int side, const std::string& path, ImageBGRA8& image);
// SaveImageFile to a .jpg/.jpeg name: the JPEG encoder at its default settings.
int SaveJpegFile(const ImageBGRA8& image, const std::string& path);

}  // namespace photo_hooks
