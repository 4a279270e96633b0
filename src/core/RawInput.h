// Camera raw input through LibRaw: full development into the 16-bit working
// image (linear Adobe RGB, camera white balance, AHD), the embedded thumbnail,
// the shooting data for PhotoInfo, and the raw branches of the image codec
// (whole picture and thumbnail from the embedded thumbnail).
//
// LibRaw is used by one thread at a time: every function here takes
// RawDecoderLock() itself for each LibRaw call and for the conversion of a
// thumbnail block. The lock is recursive, so callers that hold it around a
// longer sequence (the Part's contract) may keep doing so.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/PixelBuffers.h"
#include "platform/Utf.h"

struct PhotoInfo;

// The process-wide lock of the raw decoder.
std::recursive_mutex& RawDecoderLock();

// Embedded thumbnail kinds.
enum RawThumbnailKind : int {
    kRawThumbOther = 0,
    kRawThumbJpeg = 1,
    kRawThumbBitmap = 2,  // u16 width, u16 height (little-endian), then R, G, B pixels
};

// 1 when the extension (at most 9 characters with the dot) is one LibRaw is
// used for here: .nef .cr2 .crw .orf .mrw .raf .pef .dcr .srf .erf .dng .raw
// .arw .rw2 .srw, compared without regard to case.
int IsRawFileName(const std::string& path);

// Develops the file into image (B, G, R, alpha 65535, LibRaw's row order,
// orientation not applied). image is left as it was on failure.
int LoadRawImage(const std::string& path, ImageBGRA16& image);
inline int LoadRawImage(std::u16string_view path, ImageBGRA16& image)
{
    return LoadRawImage(platform::ToUtf8(path), image);
}

// The embedded thumbnail's bytes and kind; 0 when there is none.
int LoadRawThumbnail(const std::string& path, std::vector<uint8_t>& block, int& kind);

// Shooting data: make, model, flash, exposure bias (from the EXIF of
// TIFF-based raws, 0/10000 when that EXIF has none, absent for other raws), ISO, exposure time, F-number, focal length,
// size, GPS and the shooting date in local time.
int ReadRawPhotoInfo(const std::string& path, PhotoInfo& info);

// The raw branches of the image codec: the embedded thumbnail as a whole
// picture, and as a thumbnail fitted to side.
int LoadRawPhotoImage(const std::string& path, ImageBGRA8& image);
int LoadRawPhotoThumbnail(int side, const std::string& path, ImageBGRA8& image);

// A bitmap-kind block as a picture; refused unless its length is exactly
// 4 + 3 x width x height.
int RawBitmapToImage(const std::vector<uint8_t>& block, ImageBGRA8& image);
