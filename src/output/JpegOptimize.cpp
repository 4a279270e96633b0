/*
 * Takes a picture through resizing, smoothing, luma damping and JPEG encoding, with the caller's
 * work image carrying the result from stage to stage. Run copies the parameter block and calls the
 * stages in order; after the filters it copies work to m_encode, because KeepAndDecode overwrites
 * work with the decoded JPEG and later encodings must not start from that. EncodeBoth leaves its
 * result in m_kept, m_keptSize and m_lastSize, a size target may replace it through
 * RescaleToTarget or SearchQuality, and Write puts those bytes on disk.
 */
#include "output/JpegOptimize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "algorithms/Convolution.h"
#include "algorithms/Dct8x8.h"
#include "algorithms/ImageSize.h"
#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"
#include "platform/File.h"
#include "platform/Utf.h"

const int32_t kJpegBaseLumaTable[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

namespace {

constexpr int32_t kResizeSharpness = 75;

// Pre-filter strength of the shrinking resampler for a scale (new / old width).
int32_t PreFilterFor(double scale)
{
    // Scale 0.75 gives 17 (17.5 cut). The formula reaches 30 at 0.5, so the constant takes over
    // without a jump.
    if (scale < 0.5) return 30;
    return static_cast<int32_t>((1 - scale) * 50 + 5);
}

// The 16-bit detour of every resize: sRGB in, best resampler, error-diffused out.
int ResizeFrom16(const ImageBGRA16& source16, int32_t sourceWidth, int32_t width, int32_t height,
                 ImageBGRA8& out)
{
    CImageSize sizer;
    sizer.m_block.detail = kResizeSharpness;
    sizer.m_block.sharpen = PreFilterFor(static_cast<double>(width) / sourceWidth);
    ScopedImage<ImageBGRA16> resized;
    if (!CImageSize::ResizeBest(sizer, source16, *resized, width, height)) return 0;
    return ConvertImageToBGRA8Dithered(out, *resized);
}

int ToWorkingSpace(const ImageBGRA8& source, ImageBGRA16& out)
{
    if (!CreateImageBGRA16(out, source.width, source.height)) return 0;
    ConvertImageFromSrgb(out, source);
    return 1;
}

int32_t ClampSide(int64_t v) { return static_cast<int32_t>(std::max<int64_t>(1, v)); }

}  // namespace

CJpegOptimize::CJpegOptimize()
{
    m_block.formatMark = 2;
    for (int n = 0; n < 64; ++n) m_adaptedTable.values[n] = static_cast<uint32_t>(kJpegBaseLumaTable[n]);
}

// Relies on Run having replaced kJpegChromaByDetail by a concrete mode. Full chroma is passed as
// an offset of 100, so quality 75 goes to the encoder as 175.
int CJpegOptimize::EncoderQuality(int quality) const
{
    // Quality 0 stands for 100; with full chroma it goes as 200 (100 without
    // subsampling) rather than falling back to subsampled chroma.
    if (m_block.chromaMode != kJpegChromaFull) return quality;
    return quality == 0 ? 200 : quality + 100;
}

int CJpegOptimize::Encode(const JpegQuantTable* table, int quality, EncodedBlock& block, size_t& size)
{
    unsigned char* raw = nullptr;
    size = 0;
    ++m_encodeCount;
    const int ok = EncodeJpegToMemory(&raw, *m_encode, table, &size, EncoderQuality(quality));
    // Owned before the result is checked, so a buffer left by a failed encode is freed as well.
    block.reset(raw);
    return ok && raw && size > 0;
}

int CJpegOptimize::KeepAndDecode(EncodedBlock block, size_t size, ImageBGRA8& work)
{
    // Decoding comes first: if it fails, the previous encoding and its size stay kept. After
    // success work has the pixel size of this encoding, which RescaleToTarget reads for its next
    // step.
    if (!DecodeJpegFromMemory(block.get(), size, work)) return 0;
    m_kept = std::move(block);
    m_keptSize = size;
    m_lastSize = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    return 1;
}

int CJpegOptimize::Run()
{
    if (!m_params) return kJpegOptimizeFailed;
    m_block = *static_cast<const JpegOptimizeParams*>(m_params);
    m_foundQuality = 0;
    m_standardTable = 1;
    m_lastSize = 0;
    m_encodeCount = 0;
    m_kept.reset();
    m_keptSize = 0;
    const ImageBGRA8* source = m_block.source;
    ImageBGRA8* work = m_block.work;
    // The source has to be a separate image: the detail test and RescaleToTarget still read it
    // after work has been overwritten.
    if (!source || !work || !source->HasPixels() || source == work) return kJpegOptimizeFailed;
    // Blocks come from preset files too: refuse values no dialog offers.
    if (!InRange(m_block.quality, 0, 100) || !InRange(m_block.smoothing, 0, 100) ||
        m_block.chromaMode > kJpegChromaByDetail || m_block.resizeMode > kJpegResizePixels) {
        return kJpegOptimizeFailed;
    }

    if (!ResizeSource(*source, *work)) return IsCancelled() ? kJpegOptimizeCancelled : kJpegOptimizeFailed;
    if (m_block.chromaMode == kJpegChromaByDetail) {
        // Judged on the source, since smoothing would already have blurred fine colour detail in
        // work. The 0 or 1 answer is stored as the chroma mode itself, so the numeric values of
        // the modes matter here.
        m_block.chromaMode = static_cast<uint8_t>(IsDetailedImage(*source));
    }
    SetProgress(10);
    if (!Smooth(*work)) return kJpegOptimizeFailed;
    SetProgress(20);
    if (IsCancelled()) {
        SetProgress(100);
        return kJpegOptimizeCancelled;
    }

    // Both options need the DCT pass, which expects luma and chroma in the pixel slots. The
    // conversion back has to follow before work is encoded or handed to the caller.
    if (m_block.damping || m_block.adaptiveTable) {
        ImageToYCbCr8(*work);
        Analyse(*work);
        YCbCr8ToImage(*work);
        SetProgress(60);
        if (IsCancelled()) return kJpegOptimizeCancelled;
    }

    // With neither flag set only the filtered picture is produced: nothing is encoded and
    // m_lastSize stays 0.
    if ((m_block.outputFlags & (kJpegOutputWrite | kJpegOutputComputeOnly)) == 0) {
        SetProgress(100);
        return kJpegOptimizeDone;
    }
    if (!CopyImageBGRA8(*m_encode, work)) return kJpegOptimizeFailed;
    const int both = EncodeBoth(*work);
    if (both != kJpegOptimizeDone) return both;

    const int64_t target = int64_t{m_block.targetKB} * 1024;
    if (m_block.targetMode != kJpegTargetNone && m_lastSize > target) {
        int ok = 0;
        if (m_block.targetMode == kJpegTargetRescale) {
            ok = RescaleToTarget(*source, *work);
        } else if (m_block.targetMode == kJpegTargetQuality) {
            ok = SearchQuality(*work);
        } else {
            SetProgress(100);
            return kJpegOptimizeDone;
        }
        if (!ok) return IsCancelled() ? kJpegOptimizeCancelled : kJpegOptimizeFailed;
    }
    if (!Write()) return kJpegOptimizeFailed;
    SetProgress(100);
    return kJpegOptimizeDone;
}

int CJpegOptimize::ResizeSource(const ImageBGRA8& source, ImageBGRA8& work)
{
    // 64-bit sides keep products such as h * limit from overflowing. Each mode acts only when the
    // limit is below the present size: 4000 x 3000 with a long side of 1000 becomes 1000 x 750.
    const int64_t w = source.width;
    const int64_t h = source.height;
    const int64_t limit = m_block.resizeLimit;
    int64_t nw = w;
    int64_t nh = h;
    switch (m_block.resizeMode) {
    case kJpegResizeWidth:
        if (limit < w) nw = limit, nh = h * limit / w;
        break;
    case kJpegResizeHeight:
        if (limit < h) nw = w * limit / h, nh = limit;
        break;
    case kJpegResizeLongSide:
        if (limit < std::max(w, h)) {
            if (h < w) {
                nw = limit, nh = h * limit / w;
            } else {
                nw = w * limit / h, nh = limit;
            }
        }
        break;
    case kJpegResizePixels:
        if (limit < w * h) {
            // A real scale: in integers the ratio below 1 would always be 0.
            const double s = std::sqrt(static_cast<double>(std::max<int64_t>(limit, 0)) / static_cast<double>(w * h));
            // For 4000 x 3000 and a limit of 3000000 the scale is 0.5, giving 2000 x 1500. Neither
            // side is set below 10 pixels.
            nw = std::max<int64_t>(10, static_cast<int64_t>(s * static_cast<double>(w)));
            nh = std::max<int64_t>(10, static_cast<int64_t>(s * static_cast<double>(h)));
        }
        break;
    default:
        break;
    }
    // An unchanged size is copied directly, without the 16-bit round trip and its dithering.
    if (nw == w && nh == h) return CopyImageBGRA8(work, &source);
    ScopedImage<ImageBGRA16> source16;
    if (!ToWorkingSpace(source, *source16)) return 0;
    // A narrow picture can reach a side of 0, which ClampSide lifts to 1: 3000 x 2 limited to
    // width 100 gives height 2 * 100 / 3000 = 0.
    return ResizeFrom16(*source16, source.width, ClampSide(nw), ClampSide(nh), work);
}

int CJpegOptimize::Smooth(ImageBGRA8& work) const
{
    const int32_t p = m_block.smoothing;
    if (p == 0) return 1;
    static const int32_t kKernel[25] = {1, 2, 2, 2, 1, 2, 4, 4, 4, 2, 2, 4, 8, 4, 2, 2, 4, 4, 4, 2, 1, 2, 2, 2, 1};
    // 68 is the sum of the kernel's entries, so flat areas keep their value.
    const ConvKernel kernel{kKernel, 68, 5, 5, 2, 2};
    ScopedImage<ImageBGRA8> blurred;
    if (!CreateImageBGRA8(*blurred, work.width, work.height)) return 0;
    if (!ConvolveImageBGRA8(kernel, work, *blurred)) return 0;
    // Mixes in p percent of the blur: 200 with a blur of 100 at p = 25 becomes 175. The outermost
    // ring of pixels is left as it was.
    for (int32_t y = 1; y + 1 < work.height; ++y) {
        Pixel8* own = work.Row(y);
        const Pixel8* blur = blurred->Row(y);
        for (int32_t x = 1; x + 1 < work.width; ++x) {
            own[x].b = static_cast<uint8_t>(((100 - p) * own[x].b + p * blur[x].b) / 100);
            own[x].g = static_cast<uint8_t>(((100 - p) * own[x].g + p * blur[x].g) / 100);
            own[x].r = static_cast<uint8_t>(((100 - p) * own[x].r + p * blur[x].r) / 100);
        }
    }
    return 1;
}

int CJpegOptimize::IsDetailedImage(const ImageBGRA8& image)
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    if (w < 4 || h < 4) return 1;
    ScopedImage<ImageBGRA8> copy;
    if (!CopyImageBGRA8(*copy, &image)) return 0;
    ImageToYCbCr8(*copy);
    int64_t count = 0;
    // Visits every second row and column and compares the pixel between two neighbours with their
    // average, across and down. The run 100, 110, 120 gives 0, while 100, 180, 100 gives 80 and
    // counts as detail.
    for (int32_t y = 0; y <= h - 3; y += 2) {
        const Pixel8* r0 = copy->Row(y);
        const Pixel8* r1 = copy->Row(y + 1);
        const Pixel8* r2 = copy->Row(y + 2);
        for (int32_t x = 0; x <= w - 3; x += 2) {
            int32_t most = 0;
            // Cb sits in the green slot, Cr in the blue one.
            for (int c = 0; c < 2; ++c) {
                auto at = [c](const Pixel8* row, int32_t i) { return c == 0 ? int32_t{row[i].g} : int32_t{row[i].b}; };
                const int32_t hv = std::abs((at(r0, x) + at(r0, x + 2)) / 2 - at(r0, x + 1));
                const int32_t vv = std::abs((at(r0, x) + at(r2, x)) / 2 - at(r1, x));
                most = std::max({most, hv, vv});
            }
            if (most > 20) ++count;
        }
    }
    // A 1000 x 800 picture needs more than 410 such places. The constant 10 keeps a few stray
    // pixels from deciding for a small picture.
    return count > int64_t{w} * h / 2000 + 10 ? 1 : 0;
}

void CJpegOptimize::Analyse(ImageBGRA8& work)
{
    // Only whole 8 x 8 blocks take part; leftover columns at the right and rows at the bottom are
    // neither measured nor damped. With a side under 8 pixels there are no blocks at all.
    const int32_t bw = work.width / 8;
    const int32_t bh = work.height / 8;
    const int64_t blocks = int64_t{bw} * bh;
    double rootK[64];
    for (int k = 0; k < 64; ++k) rootK[k] = std::sqrt(static_cast<double>(k));
    const bool damping = m_block.damping != 0;
    // Sums per block row, added in row order afterwards: the split over the
    // help threads cannot change the result.
    std::vector<std::array<uint64_t, 64>> rowSums(static_cast<size_t>(bh));
    auto blockRows = [&](int32_t first, int32_t end) {
        int32_t samples[64];
        int16_t coefficients[64];
        for (int32_t by = first; by < end; ++by) {
            // Each block row writes only its own sums and its own pixels, so the threads need no
            // lock.
            std::array<uint64_t, 64>& sums = rowSums[static_cast<size_t>(by)];
            sums.fill(0);
            for (int32_t bx = 0; bx < bw; ++bx) {
                for (int r = 0; r < 8; ++r) {
                    const Pixel8* row = work.Row(by * 8 + r) + bx * 8;
                    for (int c = 0; c < 8; ++c) samples[r * 8 + c] = row[c].r;  // Y
                }
                ForwardDct8x8(samples, coefficients);
                if (damping) {
                    // The DC coefficient is eight times the block's mean. The strength b is 0 at
                    // mean 128 and rises to 0.5 at black and almost 1 at white. At mean 192, b is
                    // 0.5 and b3 is 0.125, so coefficient 16 is cut by 4 * 4 * 0.125 = 2.
                    const int32_t mean = coefficients[0] / 8;
                    const double b = mean >= 128 ? (mean - 128) / 128.0 : (128 - mean) / 256.0;
                    const double b3 = b * b * b;
                    for (int k = 1; k < 64; ++k) {
                        const int32_t v = coefficients[k];
                        const int32_t cut = static_cast<int32_t>(4 * rootK[k] * b3);
                        // Shrinks the magnitude, at most to 0, and then restores the sign. The
                        // loop starts at 1, so the block's mean is left alone.
                        const int32_t a = std::max(0, std::abs(v) - cut);
                        coefficients[k] = static_cast<int16_t>(v < 0 ? -a : a);
                    }
                    InverseDct8x8(coefficients, samples);
                    for (int r = 0; r < 8; ++r) {
                        Pixel8* row = work.Row(by * 8 + r) + bx * 8;
                        for (int c = 0; c < 8; ++c) {
                            row[c].r = static_cast<uint8_t>(std::clamp(samples[r * 8 + c], 0, 255));
                        }
                    }
                }
                // Measured after damping, so the table is derived from the coefficients that
                // remain.
                for (int k = 1; k < 64; ++k) sums[k] += static_cast<uint64_t>(std::abs(int32_t{coefficients[k]}));
            }
        }
    };
    // Ten slices, each spread over the help threads, for progress 20..40.
    constexpr int32_t kSlices = 10;
    for (int32_t slice = 0; slice < kSlices && bh > 0; ++slice) {
        // Neighbouring slices share a bound, so no row is missed or done twice: 25 rows give 0 to
        // 2, then 2 to 5. With fewer than ten rows some slices are empty.
        const int32_t first = static_cast<int32_t>(int64_t{bh} * slice / kSlices);
        const int32_t end = static_cast<int32_t>(int64_t{bh} * (slice + 1) / kSlices);
        if (end > first) RunRowsInParallel(end - first, 1, [&](int32_t a, int32_t b) { blockRows(first + a, first + b); });
        SetProgress(20 + 20 * (slice + 1) / kSlices);
    }
    SetProgress(40);
    uint64_t sums[64] = {};
    for (const auto& row : rowSums) {
        for (int k = 1; k < 64; ++k) sums[k] += row[k];
    }

    double averages[64] = {};
    double most = 0;
    for (int k = 1; k < 64 && blocks > 0; ++k) {
        averages[k] = static_cast<double>(sums[k]) / static_cast<double>(blocks);
        most = std::max(most, averages[k]);
    }
    // Coefficient k (zigzag) belongs at the natural position n whose zigzag
    // index is k: the codec reads the table in natural order.
    for (int n = 0; n < 64; ++n) {
        double t = kJpegBaseLumaTable[n];
        if (n != 0 && m_block.adaptiveTable) {
            const int x = n % 8;
            const int y = n / 8;
            const double num = kJpegBaseLumaTable[n] * most;
            const double den = std::sqrt(static_cast<double>(x * x + y * y)) * averages[kDctZigzagPosition[n]];
            // Weak frequencies get coarse steps: at n = 2 the base is 10, so a largest average of
            // 50 and an own average of 10 give 10 * 50 / (2 * 10) = 25. A frequency that does not
            // occur gets 255; if none occurs at all, the 0 chosen here is raised to 1 below. The
            // DC entry keeps its standard value.
            t = den == 0 ? (num == 0 ? 0 : 255) : std::round(std::min(255.0, num / den));
        }
        // The codec raises quantisers below 1 to 1; store what it will use.
        m_adaptedTable.values[n] = static_cast<uint32_t>(std::max(1.0, t));
    }
}

int CJpegOptimize::EncodeBoth(ImageBGRA8& work)
{
    EncodedBlock standard;
    size_t standardSize = 0;
    if (!Encode(nullptr, m_block.quality, standard, standardSize)) return kJpegOptimizeFailed;
    m_lastSize = static_cast<int32_t>(std::min<size_t>(standardSize, INT32_MAX));
    m_standardTable = 1;
    if (!m_block.adaptiveTable) {
        return KeepAndDecode(std::move(standard), standardSize, work) ? kJpegOptimizeDone : kJpegOptimizeFailed;
    }
    if (IsCancelled()) return kJpegOptimizeCancelled;
    EncodedBlock adapted;
    size_t adaptedSize = 0;
    if (!Encode(&m_adaptedTable, m_block.quality, adapted, adaptedSize)) return kJpegOptimizeFailed;
    // Only the kept encoding is decoded.
    if (adaptedSize < standardSize) {
        if (!KeepAndDecode(std::move(adapted), adaptedSize, work)) return kJpegOptimizeFailed;
        m_standardTable = 0;
        return kJpegOptimizeDone;
    }
    return KeepAndDecode(std::move(standard), standardSize, work) ? kJpegOptimizeDone : kJpegOptimizeFailed;
}

int CJpegOptimize::RescaleToTarget(const ImageBGRA8& source, ImageBGRA8& work)
{
    // Aims at nine tenths of the limit, so 100 KB gives 92160 bytes.
    const int64_t t = static_cast<int64_t>(static_cast<double>(m_block.targetKB) * 1024 * 0.9);
    ScopedImage<ImageBGRA16> source16;
    if (!ToWorkingSpace(source, *source16)) return 0;
    m_standardTable = 1;
    while (static_cast<int64_t>(m_keptSize) >= t) {
        const int32_t w = work.width;
        const int32_t h = work.height;
        // A 1 x 1 picture cannot shrink further; it is the result.
        if (w <= 1 && h <= 1) break;
        // Size is taken to grow with the area, hence the root: 368640 bytes against an aim of
        // 92160 give 0.5. The cap of 0.9 keeps a pass close to the aim from shrinking by next to
        // nothing.
        const double d = std::min(0.9, std::sqrt(static_cast<double>(std::max<int64_t>(t, 0)) /
                                                 static_cast<double>(m_keptSize)));
        int32_t nw = ClampSide(std::llround(d * w));
        int32_t nh = ClampSide(std::llround(d * h));
        // Rounding must not keep a side of two or three pixels from shrinking.
        if (nw >= w && nh >= h) {
            nw = std::max(1, w - 1);
            nh = std::max(1, h - 1);
        }
        // Each pass resamples the source rather than the last result, so losses do not pile up.
        if (!ResizeFrom16(*source16, source.width, nw, nh, *m_encode)) return 0;
        EncodedBlock block;
        size_t size = 0;
        if (!Encode(nullptr, m_block.quality, block, size)) return 0;
        if (!KeepAndDecode(std::move(block), size, work)) return 0;
        SetProgress(std::min(99, 80 + static_cast<int32_t>(20 * t / std::max<int64_t>(1, size))));
    }
    SetProgress(100);
    return 1;
}

int CJpegOptimize::SearchQuality(ImageBGRA8& work)
{
    const int64_t target = int64_t{m_block.targetKB} * 1024;
    const JpegQuantTable* table = (m_block.adaptiveTable && m_standardTable == 0) ? &m_adaptedTable : nullptr;
    auto trial = [&](int quality) -> int64_t {
        // Quality 0 would encode as 100, never smaller: no need to try it.
        if (quality <= 0) return target + 1;
        EncodedBlock block;
        size_t size = 0;
        if (!Encode(table, quality, block, size)) return 0;
        return static_cast<int64_t>(size);
    };
    // The block's quality 0 stands for 100.
    int lo = m_block.quality == 0 ? 100 : m_block.quality;
    // Starts at 1, so when no trial fits, the picture is still encoded at quality 1, even if that
    // exceeds the target.
    int best = 1;
    int prev = 0;
    int cand = lo / 2;
    int64_t size = trial(cand);
    // lo is the upper bound, known or taken to be too large; cand is the quality just tried. After
    // a trial that is too large, prev holds the lower bound, which is 0 or a quality that fitted.
    // From 80, with 45 the highest that fits, the trials run 40, 60, 50, 45, 47, 46, 45, and the
    // last stops the loop because lo is 46.
    for (;;) {
        if (size == 0) return 0;
        if (size > target) {
            if (cand <= 0) break;
            lo = cand;
            cand = prev;
        } else {
            best = std::max(best, cand);
            if (cand >= lo - 1) break;
        }
        SetProgress(std::clamp((cand - lo + 100) / 5 + 80, 80, 100));
        const int mid = (cand + lo) / 2;
        size = trial(mid);
        prev = cand;
        cand = mid;
    }
    EncodedBlock block;
    size_t finalSize = 0;
    // The trials keep no bytes, so the chosen quality is encoded once more.
    if (!Encode(table, best, block, finalSize)) return 0;
    if (!KeepAndDecode(std::move(block), finalSize, work)) return 0;
    m_foundQuality = best;
    SetProgress(100);
    return 1;
}

int CJpegOptimize::Write()
{
    // Compute-only wins over the write flag. An empty path also counts as success, with nothing
    // written.
    if ((m_block.outputFlags & kJpegOutputComputeOnly) || !(m_block.outputFlags & kJpegOutputWrite) ||
        m_block.outputPath[0] == 0) {
        return 1;
    }
    if (!m_kept || m_keptSize == 0) return 0;
    size_t n = 0;
    while (n < kJpegOutputPathUnits && m_block.outputPath[n] != 0) ++n;
    const std::string path = platform::ToUtf8(std::u16string_view(m_block.outputPath, n));
    // The kept encoding is the measured one: writing its bytes keeps the file
    // exactly at the size the search chose.
    return platform::WriteFileAtomic(path, m_kept.get(), m_keptSize);
}
