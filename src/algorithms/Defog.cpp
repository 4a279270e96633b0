/*
 * Removes haze in two stages. BuildEstimate shrinks the source to a small grey proxy, blurs it,
 * takes the minimum and maximum around each place and enlarges both to the source's size in
 * m_estimate. ProcessStrip then reads source and estimate side by side, turns each pair of
 * extremes into a black and a white point and stretches the pixel between them. Run checks the
 * block first and finishes the estimate before it starts the strips, which share it and only read
 * it.
 */
#include "algorithms/Defog.h"

#include "algorithms/GaussBlur.h"
#include "algorithms/ImageSize.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

double EncodeSrgb(double x)
{
    return x < 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
}

// enc(i / 65535) for every 16-bit value: the same numbers the formula gives,
// without three powers a pixel.
const std::array<double, 65536>& EncodeTable()
{
    // The language runs this initialiser once even when several threads arrive together, so strips
    // can share the table without a lock of their own.
    static const std::array<double, 65536> table = [] {
        std::array<double, 65536> t{};
        for (int32_t i = 0; i < 65536; ++i) t[i] = EncodeSrgb(i / 65535.0);
        return t;
    }();
    return table;
}

// Minimum and maximum of a plane over a window clipped to it, done as a row
// pass and a column pass (the window is a rectangle, so the result is the
// same as a direct scan).
void MinMaxWindow(const std::vector<uint16_t>& plane, int32_t w, int32_t h, int32_t k,
                  std::vector<uint16_t>& lo, std::vector<uint16_t>& hi)
{
    std::vector<uint16_t> rowLo(plane.size()), rowHi(plane.size());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The window is half open, from x - k up to but not including x + k: with k = 20,
            // column 50 looks at columns 30 to 69. Near an edge it shrinks instead of reading
            // outside.
            const int32_t x0 = std::max(x - k, 0), x1 = std::min(x + k, w);
            uint16_t mn = 65535, mx = 0;
            for (int32_t i = x0; i < x1; ++i) {
                mn = std::min(mn, plane[static_cast<size_t>(y) * w + i]);
                mx = std::max(mx, plane[static_cast<size_t>(y) * w + i]);
            }
            rowLo[static_cast<size_t>(y) * w + x] = mn;
            rowHi[static_cast<size_t>(y) * w + x] = mx;
        }
    }
    lo.assign(plane.size(), 0);
    hi.assign(plane.size(), 0);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(y - k, 0), y1 = std::min(y + k, h);
        for (int32_t x = 0; x < w; ++x) {
            uint16_t mn = 65535, mx = 0;
            for (int32_t j = y0; j < y1; ++j) {
                mn = std::min(mn, rowLo[static_cast<size_t>(j) * w + x]);
                mx = std::max(mx, rowHi[static_cast<size_t>(j) * w + x]);
            }
            lo[static_cast<size_t>(y) * w + x] = mn;
            hi[static_cast<size_t>(y) * w + x] = mx;
        }
    }
}

}  // namespace

CDefog::CDefog() { m_block.size = sizeof(DefogParams); }

CDefog::~CDefog() { FreeImageBuffer(m_estimate); }

// Scales the longer side to kProxySide and the other in proportion, rounded down: 6000 x 4000
// gives 200 x 133. The products are 64-bit so that large sides cannot overflow.
void CDefog::ProxySize(int32_t width, int32_t height, int32_t& proxyWidth, int32_t& proxyHeight)
{
    if (height < width) {
        proxyWidth = kProxySide;
        proxyHeight = static_cast<int32_t>(int64_t{height} * kProxySide / width);
    } else {
        proxyWidth = static_cast<int32_t>(int64_t{width} * kProxySide / std::max(height, 1));
        proxyHeight = kProxySide;
    }
    // A very long, thin picture would otherwise get a proxy side of 0.
    proxyWidth = std::max(proxyWidth, 1);
    proxyHeight = std::max(proxyHeight, 1);
}

// Rises from 100 to 200 as mid goes from 10000 to 30000; 20000 gives 150. ProcessStrip divides by
// this value and by 300 minus it, and both stay within 100..200.
int32_t CDefog::Divisor(int32_t mid)
{
    if (mid <= 9999) return 100;
    if (mid >= 30000) return 200;
    return (mid - 10000) / 200 + 100;
}

// Needs bp below wp, otherwise the division has a zero or negative divisor; ProcessStrip tests
// this before it calls.
uint16_t CDefog::LevelsInSrgb(uint16_t v, int32_t bp, int32_t wp)
{
    const auto& enc = EncodeTable();
    const double eb = enc[std::clamp(bp, 0, 65535)];
    const double ew = enc[std::clamp(wp, 0, 65535)];
    double l = (enc[v] - eb) / (ew - eb);
    l = std::clamp(l, 0.0, 1.0);
    const double linear = l < 0.0404499 ? l / 12.92 : std::pow((l + 0.055) / 1.055, 2.4);
    return static_cast<uint16_t>(std::clamp(linear * 65535.0, 0.0, 65535.0));
}

int CDefog::BuildEstimate()
{
    const ImageBGRA16& source = *m_source;
    int32_t pw = 0, ph = 0;
    ProxySize(source.width, source.height, pw, ph);

    ScopedImage<ImageBGRA16> proxy;
    {
        CImageSize sizer;
        sizer.SetParent(this, 0, 10);
        if (!CImageSize::ResizeBicubic(sizer, source, *proxy, pw, ph, 0.33f, 0.73f)) return 0;
    }
    SetProgress(10);
    for (int64_t i = 0; i < proxy->pixelCount; ++i) {
        Pixel16& p = proxy->Pixels()[i];
        const uint16_t l = Luminance16(p);
        p.b = p.g = p.r = l;
    }
    ScopedImage<ImageBGRA16> blurred;
    {
        CGaussBlur blur;
        blur.SetParent(this, 10, 20);
        if (!blur.BlurImage(*proxy, *blurred, 12.0)) return 0;
    }
    const int32_t bw = blurred->width, bh = blurred->height;
    std::vector<uint16_t> luma(static_cast<size_t>(blurred->pixelCount));
    for (int64_t i = 0; i < blurred->pixelCount; ++i) luma[static_cast<size_t>(i)] = blurred->Pixels()[i].g;
    std::vector<uint16_t> lo, hi;
    MinMaxWindow(luma, bw, bh, m_block.window / 2, lo, hi);
    // The blurred image is reused to carry both planes, so a single resize enlarges them together.
    for (int64_t i = 0; i < blurred->pixelCount; ++i) {
        Pixel16& p = blurred->Pixels()[i];
        p.b = 0;
        p.a = 0;
        p.g = lo[static_cast<size_t>(i)];
        p.r = hi[static_cast<size_t>(i)];
    }
    SetProgress(30);
    FreeImageBuffer(m_estimate);
    {
        CImageSize sizer;
        sizer.SetParent(this, 30, 50);
        if (!CImageSize::ResizeBilinear(sizer, *blurred, m_estimate, source.width, source.height)) {
            return 0;
        }
    }
    SetProgress(50);
    return 1;
}

int CDefog::Run()
{
    // Checked in a local copy, so a rejected block leaves m_block as it was.
    DefogParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    block.size = sizeof(DefogParams);
    if (!InRange(block.strength, 0, 100) || !InRange(block.window, 1, 400)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;

    if (!BuildEstimate()) return 0;
    // ProcessStrip indexes the estimate with source coordinates, so the sizes must agree.
    if (m_estimate.width != m_source->width || m_estimate.height != m_source->height) return 0;

    PushProgressRange(50, 100);
    // No margin is needed: a result depends only on the source and estimate pixels at the same
    // place.
    if (!PlanStrips(0, 0)) {
        PopProgressRange();
        return 0;
    }
    const int ok = RunStrips();
    PopProgressRange();
    return ok;
}

int CDefog::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    return PrepareStripInPlace(strip);
}

int CDefog::ProcessStrip(StripJob& strip)
{
    if (!strip.outputStrip || !m_source || !m_estimate.HasPixels()) return 0;
    ImageBGRA16& out = *strip.outputStrip;
    const int64_t s = m_block.strength;
    for (int32_t y = strip.firstOutputRow; y < strip.endOutputRow; ++y) {
        const Pixel16* src = m_source->Row(y);
        const Pixel16* est = m_estimate.Row(y);
        Pixel16* dst = out.Row(y - strip.firstSourceRow);
        for (int32_t x = 0; x < m_source->width; ++x) {
            const int64_t lo = est[x].g;
            const int64_t hi = est[x].r;
            const int64_t o = Divisor(static_cast<int32_t>((hi + lo) / 2));
            // With strength 50, lo 6000 and hi 40000, the middle is 23000 and o is 165, so wp is
            // 57797 and bp 2222. Strength 0 gives 65535 and 0, the full range.
            const int64_t wp = (s * (hi - 65535) + o * 65535) / o;
            const int64_t bp = lo * s / (300 - o);
            Pixel16 p = src[x];
            // The points can meet, as in an all-black neighbourhood at strength 100, where both
            // are 0; such a pixel is copied as it is.
            if (bp < wp) {
                p.r = LevelsInSrgb(p.r, static_cast<int32_t>(bp), static_cast<int32_t>(wp));
                p.g = LevelsInSrgb(p.g, static_cast<int32_t>(bp), static_cast<int32_t>(wp));
                p.b = LevelsInSrgb(p.b, static_cast<int32_t>(bp), static_cast<int32_t>(wp));
            }
            dst[x] = p;
        }
    }
    return 1;
}
