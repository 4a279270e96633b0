#include "core/RawInput.h"

#include "core/ImageCodec.h"
#include "core/JpegCodec.h"
#include "core/PhotoInfo.h"
#include "core/PhotoMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>

namespace {

// Largest buffer LibRaw may allocate for one file.
constexpr INT64 kRawMaxBuffer = 262144000;

// A LibRaw object is large (several hundred KB), so it lives on the heap; it
// is recycled before it goes away.
// LibRaw reports damaged data on standard error by default; our callers
// report failures themselves.
void IgnoreDataError(void*, const char*, const int) {}

struct RawHandle {
    std::unique_ptr<LibRaw> raw;

    RawHandle() : raw(new (std::nothrow) LibRaw(0))
    {
        if (raw) raw->set_dataerror_handler(IgnoreDataError, nullptr);
    }
    ~RawHandle()
    {
        if (raw) raw->recycle();
    }
    bool Open(const std::string& path)
    {
        return raw && raw->open_file(path.c_str(), kRawMaxBuffer) == LIBRAW_SUCCESS;
    }
};

// Values from damaged files may leave the 32-bit range: they are limited.
int32_t LimitToInt32(double value)
{
    if (value != value) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

int32_t ToTenThousandths(double value) { return LimitToInt32(value * 10000 + 0.5); }

// Negative values (exposure compensation) round to nearest as well: adding
// 0.5 and truncating toward zero would turn -0.7 EV into -6999/10000.
int32_t SignedToTenThousandths(double value) { return LimitToInt32(std::round(value * 10000)); }

// LibRaw 0.20 keeps no exposure compensation; TIFF-based raws carry it in
// their EXIF directory. False when the file's EXIF cannot be read (the value
// is then absent); a readable EXIF without the tag gives 0.
bool ReadExposureBias(const std::string& path, double& bias)
{
    bias = 0;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (!image.get()) return false;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        if (exif.empty()) return false;
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.ExposureBiasValue"));
        if (it != exif.end() && it->count() > 0) {
            const Exiv2::Rational r = it->toRational(0);
            if (r.second) bias = static_cast<double>(r.first) / r.second;
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::u16string Widen(const char* text, size_t limit)
{
    std::u16string out;
    for (size_t i = 0; i < limit && text[i]; ++i)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    return out.substr(0, 1023);
}

PhotoRational GpsRational(const unsigned* data, int index)
{
    return {static_cast<int32_t>(data[index]), static_cast<int32_t>(data[index + 1])};
}

}  // namespace

std::recursive_mutex& RawDecoderLock()
{
    static std::recursive_mutex lock;
    return lock;
}

int IsRawFileName(const std::string& path)
{
    static const char* const kExtensions[] = {".nef", ".cr2", ".crw", ".orf", ".mrw",
                                              ".raf", ".pef", ".dcr", ".srf", ".erf",
                                              ".dng", ".raw", ".arw", ".rw2", ".srw"};
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.size() - dot > 9) return 0;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* known : kExtensions)
        if (ext == known) return 1;
    return 0;
}

int LoadRawImage(const std::string& path, ImageBGRA16& image)
{
    if (!IsRawFileName(path)) return 0;
    std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());
    RawHandle handle;
    if (!handle.raw) return 0;
    libraw_output_params_t& params = handle.raw->imgdata.params;
    params.highlight = 0;
    params.use_auto_wb = 0;
    params.use_camera_wb = 1;
    params.output_color = 2;  // Adobe RGB, our working space
    params.user_qual = 3;     // AHD
    if (!handle.Open(path)) return 0;
    // A picture larger than we can hold fails before its sensor data is read.
    const libraw_image_sizes_t& declared = handle.raw->imgdata.sizes;
    if (!IsSaneImageSize(declared.raw_width, declared.raw_height) ||
        !IsSaneImageSize(declared.width, declared.height))
        return 0;
    if (handle.raw->unpack() != LIBRAW_SUCCESS || handle.raw->dcraw_process() != LIBRAW_SUCCESS) return 0;
    // After processing, image holds iwidth x iheight linear 16-bit pixels of
    // four values (R, G, B, unused); no gamma and no brightening are applied
    // before output.
    const libraw_data_t& data = handle.raw->imgdata;
    const int32_t width = data.sizes.iwidth;
    const int32_t height = data.sizes.iheight;
    if (!data.image || width <= 0 || height <= 0) return 0;
    ImageBGRA16 out{};
    if (!CreateImageBGRA16(out, width, height)) return 0;
    for (int32_t y = 0; y < height; ++y) {
        const ushort(*source)[4] = data.image + static_cast<int64_t>(y) * width;
        Pixel16* row = out.Row(y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = Pixel16{source[x][2], source[x][1], source[x][0], 65535};
    }
    FreeImageBuffer(image);
    image = out;
    return 1;
}

int LoadRawThumbnail(const std::string& path, std::vector<uint8_t>& block, int& kind)
{
    if (!IsRawFileName(path)) return 0;
    std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());
    RawHandle handle;
    if (!handle.Open(path) || handle.raw->unpack_thumb() != LIBRAW_SUCCESS) return 0;
    const libraw_thumbnail_t& thumb = handle.raw->imgdata.thumbnail;
    if (!thumb.thumb || thumb.tlength == 0) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(thumb.thumb);
    try {
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
            block.assign(bytes, bytes + thumb.tlength);
            kind = kRawThumbJpeg;
        } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
            // LibRaw gives bare 8-bit pixels (three or one a pixel); the block
            // the codec takes starts with the size, so it is put in front.
            const size_t count = size_t{thumb.twidth} * thumb.theight;
            const int colors = thumb.tcolors == 1 ? 1 : 3;
            if (count == 0 || thumb.tlength < count * colors) return 0;
            block.resize(4 + count * 3);
            block[0] = static_cast<uint8_t>(thumb.twidth & 255);
            block[1] = static_cast<uint8_t>(thumb.twidth >> 8);
            block[2] = static_cast<uint8_t>(thumb.theight & 255);
            block[3] = static_cast<uint8_t>(thumb.theight >> 8);
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) block[4 + i * 3 + c] = bytes[i * colors + (colors == 3 ? c : 0)];
            kind = kRawThumbBitmap;
        } else {
            block.assign(bytes, bytes + thumb.tlength);
            kind = kRawThumbOther;
        }
    } catch (const std::bad_alloc&) {
        block.clear();
        return 0;
    }
    return 1;
}

int ReadRawPhotoInfo(const std::string& path, PhotoInfo& info)
{
    if (!IsRawFileName(path)) return 0;
    std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());
    InitMetadataLibrary();
    RawHandle handle;
    if (!handle.Open(path)) return 0;
    const libraw_data_t& data = handle.raw->imgdata;
    if (data.idata.make[0]) info.make = Widen(data.idata.make, sizeof data.idata.make);
    if (data.idata.model[0]) info.model = Widen(data.idata.model, sizeof data.idata.model);
    info.flash = data.color.flash_used != 0 ? 1 : 0;
    double bias = 0;
    if (ReadExposureBias(path, bias)) info.exposureBias = {SignedToTenThousandths(bias), 10000};
    if (data.other.iso_speed > 0)
        info.iso = static_cast<uint16_t>(std::min(data.other.iso_speed, 65535.0f));
    if (data.other.shutter > 0) info.exposureTime = {ToTenThousandths(data.other.shutter), 10000};
    if (data.other.aperture > 0) info.fNumber = {ToTenThousandths(data.other.aperture), 10000};
    if (data.other.focal_len > 0) info.focalLength = {ToTenThousandths(data.other.focal_len), 10000};
    if (data.sizes.width) info.width = data.sizes.width;
    if (data.sizes.height) info.height = data.sizes.height;
    const unsigned* gps = data.other.gpsdata;
    if (gps[1] != 0) {
        info.gpsLatitudeRef = static_cast<uint16_t>(gps[29] & 0xFFFF);
        info.gpsLongitudeRef = static_cast<uint16_t>(gps[30] & 0xFFFF);
        info.gpsAltitudeRef = static_cast<int16_t>(gps[31] & 0xFFFF);
        for (int i = 0; i < 3; ++i) {
            info.gpsLatitude[i] = GpsRational(gps, i * 2);
            info.gpsLongitude[i] = GpsRational(gps, 6 + i * 2);
        }
        info.gpsAltitude = GpsRational(gps, 18);
    }
    // LibRaw made the stamp with mktime from the camera's local clock text,
    // so local time gives the camera's calendar time back.
    if (data.other.timestamp > 0) {
        std::tm local{};
        const time_t stamp = data.other.timestamp;
        if (localtime_r(&stamp, &local)) {
            for (SystemTime* date : {&info.shootingDate, &info.digitizedDate}) {
                date->year = static_cast<uint16_t>(local.tm_year + 1900);
                date->month = static_cast<uint16_t>(local.tm_mon + 1);
                date->day = static_cast<uint16_t>(local.tm_mday);
                date->hour = static_cast<uint16_t>(local.tm_hour);
                date->minute = static_cast<uint16_t>(local.tm_min);
                date->second = static_cast<uint16_t>(local.tm_sec);
            }
        }
    }
    return 1;
}

int RawBitmapToImage(const std::vector<uint8_t>& block, ImageBGRA8& image)
{
    if (block.size() < 4) return 0;
    const int32_t width = block[0] | (block[1] << 8);
    const int32_t height = block[2] | (block[3] << 8);
    if (width == 0 || height == 0 || block.size() != 4 + size_t{3} * width * height) return 0;
    ImageBGRA8 out{};
    if (!CreateImageBGRA8(out, width, height)) return 0;
    const uint8_t* p = block.data() + 4;
    for (int32_t y = 0; y < height; ++y) {
        Pixel8* row = out.Row(y);
        for (int32_t x = 0; x < width; ++x, p += 3) row[x] = Pixel8{p[2], p[1], p[0], 255};
    }
    FreeImageBuffer(image);
    image = out;
    return 1;
}

int LoadRawPhotoImage(const std::string& path, ImageBGRA8& image)
{
    std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());
    std::vector<uint8_t> block;
    int kind = kRawThumbOther;
    if (!LoadRawThumbnail(path, block, kind)) return 0;
    if (kind == kRawThumbJpeg) return DecodeJpegFromMemory(block.data(), block.size(), image);
    // A bitmap block becomes the picture at its own size, as for thumbnails.
    return RawBitmapToImage(block, image);
}

int LoadRawPhotoThumbnail(int side, const std::string& path, ImageBGRA8& image)
{
    if (side <= 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());
    std::vector<uint8_t> block;
    int kind = kRawThumbOther;
    if (!LoadRawThumbnail(path, block, kind)) return 0;
    if (kind == kRawThumbJpeg) return DecodeJpegThumbnailFromMemory(block.data(), block.size(), side, image);
    ScopedImage<ImageBGRA8> picture;
    if (!RawBitmapToImage(block, *picture)) return 0;
    int32_t width = 0, height = 0;
    FittedThumbnailSize(picture->width, picture->height, side, width, height);
    return KitResample(*picture, image, width, height);
}
