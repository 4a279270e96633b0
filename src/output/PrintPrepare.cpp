/*
 * Works through the copy list one item at a time: load the photo into a 16-bit cache, cut or pad
 * it to the copy's aspect, resize it to the exact pixel size, convert it to 8 bits and write the
 * dump. The cached photo and its two energy profiles are shared by consecutive items, so items of
 * one photo should stand together in the list. Each item reports progress within its own band of 0
 * to 100. Afterwards the print side looks up the finished files by source path and size.
 */
#include "output/PrintPrepare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "algorithms/ImageSize.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"

namespace {

// ResizeBest's tuning for prints: the area kernel's detail (the shrinking
// kernel's sharpness) at 90 and its sharpening (the pre-filter strength) at
// 100; clear edge stays at its default.
constexpr int32_t kPrintDetail = 90;
constexpr int32_t kPrintSharpen = 100;

// F = the rectangle (x0, y0, w, h) of S; parts outside S are opaque white.
int CutOrPad(const ImageBGRA16& s, int64_t x0, int64_t y0, int64_t w, int64_t h, ImageBGRA16& f)
{
    if (!s.HasPixels() || w <= 0 || h <= 0 || !IsSaneImageSize(w, h)) return 0;
    if (!CreateImageBGRA16(f, static_cast<int32_t>(w), static_cast<int32_t>(h))) return 0;
    // Columns ix0 to ix1 - 1 are the part of the rectangle inside the photo. For x0 = -10, w = 120
    // and a photo 100 wide they are 0 to 99, copied to out + 10, which leaves 10 white columns on
    // either side.
    const int64_t ix0 = std::max<int64_t>(x0, 0);
    const int64_t ix1 = std::min<int64_t>(x0 + w, s.width);
    const bool covered = x0 >= 0 && y0 >= 0 && x0 + w <= s.width && y0 + h <= s.height;
    for (int64_t y = 0; y < h; ++y) {
        Pixel16* out = f.Row(static_cast<int32_t>(y));
        if (!covered) std::fill(out, out + w, Pixel16{65535, 65535, 65535, 65535});
        const int64_t sy = y0 + y;
        // Rows above or below the photo, or a rectangle wholly beside it, keep the white fill.
        if (sy < 0 || sy >= s.height || ix1 <= ix0) continue;
        const Pixel16* in = s.Row(static_cast<int32_t>(sy));
        std::copy(in + ix0, in + ix1, out + (ix0 - x0));
    }
    return 1;
}

// The first start with the largest sum of profile[start .. start + length - 1]
// over starts 0 .. size - length - 1; the start flush with the far edge is
// never tried. 0 when no start is tried or every sum is 0.
int32_t BestStart(const std::vector<uint8_t>& profile, int32_t length)
{
    const auto size = static_cast<int32_t>(profile.size());
    if (length <= 0 || length >= size) return 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += profile[i];
    int64_t best = 0;
    int32_t bestStart = 0;
    for (int32_t start = 0; start < size - length; ++start) {
        // Slides the window by one: the entering value is added and the leaving one subtracted, so
        // the search takes one pass. For the profile 1, 5, 5, 1 and length 2, starts 0 and 1 give
        // 6 and 10, and 1 is returned. On equal sums the earliest start stays.
        if (start > 0) sum += int64_t{profile[start + length - 1]} - profile[start - 1];
        if (sum > best) {
            best = sum;
            bestStart = start;
        }
    }
    return bestStart;
}

}  // namespace

std::u16string MakePrintDumpName(int32_t row)
{
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "prt%03d", static_cast<int>(row));
    return platform::MakeTempFileName(platform::ToUtf16(prefix));
}

// The cached photo is a plain buffer member rather than a ScopedImage, so it has to be released by
// hand.
CPrintPrepare::~CPrintPrepare() { FreeImageBuffer(m_photo); }

int CPrintPrepare::Run()
{
    m_failedIndex = -1;
    const auto n = static_cast<int64_t>(m_items.size());
    for (int64_t i = 0; i < n; ++i) {
        // Three items get the bands 0-33, 33-66 and 66-100; each starts where the one before
        // ended, so progress does not jump.
        const auto low = static_cast<int32_t>(i * 100 / n);
        const auto high = static_cast<int32_t>((i * 100 + 100) / n);
        if (!PrepareItem(m_items[static_cast<size_t>(i)], low, high)) {
            m_failedIndex = static_cast<int32_t>(i);
            return 0;
        }
        SetProgress(high);
        // A cancelled run returns 1 with no failed index, so the caller has to ask for the cancel
        // separately.
        if (IsCancelled()) return 1;
    }
    return 1;
}

int CPrintPrepare::LoadPhoto(const std::u16string& path, int32_t photoIndex, bool withProfiles)
{
    // The index alone decides whether the cache is used; the path is not compared. Items sharing
    // an index must therefore name the same photo.
    if (photoIndex != m_photoIndex || !m_photo.HasPixels()) {
        // A failed load leaves no photo cached, so a later run cannot take
        // the stale one for this index.
        m_photoIndex = -1;
        FreeImageBuffer(m_photo);
        // BuildEnergyProfiles takes profiles of matching size as current, so a new photo with the
        // old one's dimensions would otherwise be cropped by the old one's energy.
        m_rowProfile.clear();
        m_columnProfile.clear();
        ScopedImage<ImageBGRA8> picture;
        ++m_loadCount;
        if (!LoadImageFile(std::u16string_view(path), *picture) || !picture->HasPixels()) return 0;
        if (!CreateImageBGRA16(m_photo, picture->width, picture->height)) return 0;
        ConvertImageFromSrgb(m_photo, *picture);
        m_photoIndex = photoIndex;
    }
    if (withProfiles && !BuildEnergyProfiles()) return 0;
    return 1;
}

int CPrintPrepare::PrepareItem(const PrintPrepareItem& item, int32_t low, int32_t high)
{
    if (!item.sourcePath || item.outputPath.empty()) return 0;
    if (item.width <= 0 || item.height <= 0 || !IsSaneImageSize(item.width, item.height)) return 0;
    if (!LoadPhoto(*item.sourcePath, item.photoIndex, item.fitMode == kPrintFitSmartCrop)) return 0;
    SetProgress((low + high) / 2);

    // The copy's long side follows the photo's long side; the item keeps its
    // own values, which the lookup accepts in either order.
    int32_t w = item.width;
    int32_t h = item.height;
    const int32_t sw = m_photo.width;
    const int32_t sh = m_photo.height;
    // A 1200 x 1800 copy of a 6000 x 4000 photo is prepared as 1800 x 1200. A square photo or a
    // square copy is not turned.
    if ((w > h && sw < sh) || (w < h && sw > sh)) std::swap(w, h);

    ScopedImage<ImageBGRA16> fitted;
    if (!Fit(item.fitMode, w, h, *fitted)) return 0;

    CImageSize sizer;
    sizer.m_block.detail = kPrintDetail;
    sizer.m_block.sharpen = kPrintSharpen;
    sizer.SetParent(this, 0, 100);
    // Loading took the first half of the item's band; the resizer is given the second half.
    sizer.m_rangeStart = (low + high) / 2;
    sizer.m_rangeEnd = high;
    ScopedImage<ImageBGRA16> resized;
    // Whole-pixel cuts only come close to the copy's aspect, and this resize takes up the
    // remainder. The size is checked because the lookup promises a picture of exactly w x h, in
    // either order.
    if (!CImageSize::ResizeBest(sizer, *fitted, *resized, w, h) || !resized->HasPixels() ||
        resized->width != w || resized->height != h) {
        return 0;
    }
    // Released now rather than at the end of the scope, so the fitted picture does not take up
    // memory while the 8-bit one is made.
    FreeImageBuffer(*fitted);

    ScopedImage<ImageBGRA8> picture;
    if (!ConvertImageToBGRA8New(*picture, *resized)) return 0;
    return WriteBGRImageDump(*picture, platform::ToUtf8(item.outputPath));
}

int CPrintPrepare::Fit(int32_t fitMode, int32_t width, int32_t height, ImageBGRA16& fitted)
{
    if (!m_photo.HasPixels() || width <= 0 || height <= 0) return 0;
    const int64_t sw = m_photo.width;
    const int64_t sh = m_photo.height;
    const int64_t W = width;
    const int64_t H = height;
    // Compares sw / sh with W / H by cross-multiplying in 64 bits, which avoids rounding. Equal
    // aspects count as not wider, and every mode then keeps the full photo.
    const bool wider = H * sw > W * sh;
    switch (fitMode) {
    case kPrintFitCrop:
        if (wider) {
            // A 6000 x 4000 photo for a 2400 x 1800 copy gives cw = 2400 x 4000 / 1800 = 5333, cut
            // from column 333.
            const int64_t cw = W * sh / H;
            return CutOrPad(m_photo, (sw - cw) / 2, 0, cw, sh, fitted);
        } else {
            const int64_t ch = H * sw / W;
            const int64_t top = (sh - ch) / 2;
            // Rows top .. sh - top - 1: one row more than ch when the
            // difference is odd, which the resize absorbs.
            return CutOrPad(m_photo, 0, top, sw, sh - 2 * top, fitted);
        }
    case kPrintFitLeave:
        if (wider) {
            // The same photo and copy give 1800 x 6000 / 2400 = 4500 rows, so extra is 500 and the
            // rectangle starts 250 rows above the photo.
            const int64_t extra = H * sw / W - sh;
            return CutOrPad(m_photo, 0, -(extra / 2), sw, sh + extra, fitted);
        } else {
            const int64_t half = (W * sh / H - sw) / 2;
            return CutOrPad(m_photo, -half, 0, sw + 2 * half, sh, fitted);
        }
    case kPrintFitSmartCrop:
        if (!BuildEnergyProfiles()) return 0;
        if (wider) return SmartCrop(static_cast<int32_t>(W * sh / H), static_cast<int32_t>(sh), fitted);
        return SmartCrop(static_cast<int32_t>(sw), static_cast<int32_t>(H * sw / W), fitted);
    default:
        return 0;
    }
}

int CPrintPrepare::BuildEnergyProfiles()
{
    if (!m_photo.HasPixels()) return 0;
    const int32_t sw = m_photo.width;
    const int32_t sh = m_photo.height;
    // Matching sizes mean the profiles belong to the cached photo, because LoadPhoto clears them
    // whenever it replaces the photo.
    if (static_cast<int32_t>(m_rowProfile.size()) == sh && static_cast<int32_t>(m_columnProfile.size()) == sw) {
        return 1;
    }
    ScopedImage<Gray8> luma;
    if (!ImageToLumaGray8(*luma, m_photo)) return 0;
    std::vector<int64_t> rowSums(static_cast<size_t>(sh), 0);
    std::vector<int64_t> columnSums(static_cast<size_t>(sw), 0);
    // The edge plane's border rows and columns are 0, so only inner pixels add.
    for (int32_t y = 1; y + 1 < sh; ++y) {
        const uint8_t* above = luma->Row(y - 1);
        const uint8_t* here = luma->Row(y);
        const uint8_t* below = luma->Row(y + 1);
        for (int32_t x = 1; x + 1 < sw; ++x) {
            // Differences of the three neighbours on opposite sides, in both directions. The
            // stronger one counts, capped at 255: a straight step from black to white gives 765
            // and is stored as 255.
            const int gy = (above[x - 1] + above[x] + above[x + 1]) - (below[x - 1] + below[x] + below[x + 1]);
            const int gx = (above[x - 1] + here[x - 1] + below[x - 1]) - (above[x + 1] + here[x + 1] + below[x + 1]);
            const int e = std::min(255, std::max(std::abs(gx), std::abs(gy)));
            rowSums[static_cast<size_t>(y)] += e;
            columnSums[static_cast<size_t>(x)] += e;
        }
    }
    m_rowProfile.resize(static_cast<size_t>(sh));
    m_columnProfile.resize(static_cast<size_t>(sw));
    // A mean of values up to 255 fits a byte. The divisor is the full width, border pixels
    // included. Photos under 3 pixels in either direction get all zeros, and BestStart then
    // returns 0.
    for (int32_t y = 0; y < sh; ++y) m_rowProfile[static_cast<size_t>(y)] = static_cast<uint8_t>(rowSums[y] / sw);
    for (int32_t x = 0; x < sw; ++x) {
        m_columnProfile[static_cast<size_t>(x)] = static_cast<uint8_t>(columnSums[x] / sh);
    }
    return 1;
}

// Relies on profiles already built, as Fit ensures. At most one side is shorter than the photo's,
// so one search along that side is enough.
int CPrintPrepare::SmartCrop(int32_t cw, int32_t ch, ImageBGRA16& fitted)
{
    const int32_t sw = m_photo.width;
    const int32_t sh = m_photo.height;
    if (cw == sw && ch == sh) return CopyImageBGRA16(fitted, &m_photo);
    if (cw < sw) return CutOrPad(m_photo, BestStart(m_columnProfile, cw), 0, cw, sh, fitted);
    return CutOrPad(m_photo, 0, BestStart(m_rowProfile, ch), sw, ch, fitted);
}

const std::u16string* CPrintPrepare::FindPreparedPrintItem(const std::u16string* sourcePath, int32_t width,
                                                           int32_t height) const
{
    if (!sourcePath) return nullptr;
    for (const PrintPrepareItem& item : m_items) {
        if (!item.sourcePath) continue;
        // Paths are compared exactly: the file system tells case apart.
        const bool samePhoto = item.sourcePath == sourcePath || *item.sourcePath == *sourcePath;
        const bool sameSize =
            (item.width == width && item.height == height) || (item.width == height && item.height == width);
        // Points into m_items, so it is valid only until the list is changed.
        if (samePhoto && sameSize) return &item.outputPath;
    }
    return nullptr;
}
