// Reading and writing image files as 8-bit pictures (ImageBGRA8): the file
// type by extension, whole pictures, bounded thumbnails, and files written in
// BMP, GIF, PNG, TIFF, TGA and PCX. JPEG and camera raw decoding live in their
// own modules and are reached through codecs/PhotoDecoderHooks.h.
//
// Paths are UTF-16 (the UTF-8 overloads are for callers that already hold an
// OS path); '/' is the only separator. Every function answers 1 on success and
// 0 on failure and leaves its output untouched on failure, unless stated.
#pragma once

#include "core/PixelBuffers.h"

#include <cstdint>
#include <string>
#include <string_view>

// File types by extension (GetImageFileType).
enum ImageFileType : int {
    kFileTypeUnknown = -1,
    kFileTypeJpeg = 1,
    kFileTypeBmp = 2,
    kFileTypeGif = 3,
    kFileTypePng = 4,
    kFileTypeTiff = 5,
    kFileTypeTga = 6,
    kFileTypePcx = 7,
    kFileTypeRaw = 8,
};

// The format the codec layer loads and saves a path in: the same values as
// ImageFileType for bmp, gif, jpg/jpeg, png, tif/tiff, tga and pcx; 0 for any
// other extension (raw files have no codec format).
enum KitFormat : int {
    kKitNone = 0,
    kKitJpeg = kFileTypeJpeg,
    kKitBmp = kFileTypeBmp,
    kKitGif = kFileTypeGif,
    kKitPng = kFileTypePng,
    kKitTiff = kFileTypeTiff,
    kKitTga = kFileTypeTga,
    kKitPcx = kFileTypePcx,
};

// Largest width or height a file may state; checked from the header before
// any pixel is decoded (IsSaneImageSize caps the pixel count as well).
constexpr int32_t kMaxCodecSide = 20000;

// Thumbnail results.
constexpr int kThumbFailed = 0;
constexpr int kThumbDone = 1;
constexpr int kThumbFromExif = 2;
constexpr int kThumbDecodeJpeg = -1;  // MakePlatformThumbnail only

int GetImageFileType(std::u16string_view path);
int GetImageFileType(std::string_view utf8Path);
int GetKitFormat(std::u16string_view path);
int GetKitFormat(std::string_view utf8Path);

int LoadImageFile(std::u16string_view path, ImageBGRA8& image);
int LoadImageFile(const std::string& utf8Path, ImageBGRA8& image);

// Writes the picture in the format of the path's extension. Without withAlpha
// the file is opaque; with it the alpha channel is written where the format can
// hold it (PNG, TIFF, TGA, BMP as 32-bit; GIF as a transparent index).
int SaveImageFile(const ImageBGRA8& image, std::u16string_view path, int withAlpha);
int SaveImageFile(const ImageBGRA8& image, const std::string& utf8Path, int withAlpha);

// The whole picture for editing and preview.
int LoadPhotoImage(ImageBGRA8& image, std::u16string_view path);
int LoadPhotoImage(ImageBGRA8& image, const std::string& utf8Path);

// A thumbnail whose long side is at most side; 0, 1 or 2 (kThumb*).
int LoadPhotoThumbnail(int side, std::u16string_view path, ImageBGRA8& image, int allowScaledJpeg);
int LoadPhotoThumbnail(int side, const std::string& utf8Path, ImageBGRA8& image, int allowScaledJpeg);

// The thumbnail of a decoded picture as the platform makes it: pictures with
// a side of at least side are reduced to the fitted size, smaller ones are
// copied at their own size. 0 for an empty picture, else 1.
int MakePlatformThumbnail(int side, const ImageBGRA8& picture, ImageBGRA8& output);
// An embedded EXIF thumbnail becomes a result: borders trimmed, fitted to side.
// Answers kThumbFromExif, or 0 when it cannot be made.
int FinishEmbeddedThumbnail(ImageBGRA8& thumbnail, int side, ImageBGRA8& output);

// The fitted size of a picture for a thumbnail side: landscape (height < width)
// side x (side x height / width), otherwise (side x width / height) x side.
void FittedThumbnailSize(int32_t width, int32_t height, int side, int32_t& fitWidth,
                         int32_t& fitHeight);
// Smooth resampling of the codec layer: bilinear on an axis that grows,
// averaging over the covered area on one that shrinks. Alpha included.
int KitResample(const ImageBGRA8& source, ImageBGRA8& target, int32_t newWidth, int32_t newHeight);
// Fits to side by the 2 x 2 box resampler (enlarges small pictures too).
int FitThumbnail(const ImageBGRA8& image, ImageBGRA8& output, int side);

// Cuts black bars (letterbox of embedded thumbnails), at most a quarter per side.
void TrimBlackBorders(ImageBGRA8& image);

// One 8-bit pixel in place: B, G, R <-> L, S, H (hue 0..255 for the circle).
void RgbToHslPixel8(uint8_t* pixel);
void HslToRgbPixel8(uint8_t* pixel);

// The index of the writer for a MIME type ("image/bmp", "image/jpeg",
// "image/gif", "image/tiff", "image/png"), or -1.
int GetEncoderClsid(std::string_view mimeType);
