/*
 * Reduces camera-shake blur by estimating the blur kernel from the picture itself and dividing it
 * out in the frequency domain. Run looks for small isolated spots in a sixth-size copy, refines
 * their positions in a half-size copy, and sums the full-size surroundings of the remaining points
 * into a kernel. SetKernel stores its spectrum in m_kernelSpectrum, which must be ready before
 * RunStrips, since ProcessStrip reads it through DeconvolveBlock for each block. When no spots or
 * no usable kernel are found, Run returns 0 before it plans any strip.
 */
#include "algorithms/AntiShakeBlur.h"

#include "algorithms/Descreen.h"
#include "algorithms/ImageSize.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMargin = 16;
// With 128-cell blocks this is 128 - 32 = 96, so neighbouring blocks overlap by 32 columns.
constexpr int32_t kStep = CAntiShakeBlur::kBlockSide - 2 * kMargin;
constexpr int32_t kKernelCells = CAntiShakeBlur::kKernelSide * CAntiShakeBlur::kKernelSide;
constexpr int32_t kKernelOffset = 40;  // where the kernel sits in a 128 block
// Half the window is 24 and the filter in EstimateShakeKernel reaches 2 further, so 26 pixels are
// needed on the left and above.
constexpr int32_t kBorder = 27;        // a point needs this much room for its 48 x 48 window

uint16_t DecodeSample(double v)
{
    double t = std::trunc(v + 0.5);
    // Written as a negated test so that NaN also becomes 0; the table index therefore stays within
    // 0 to 255.
    if (!(t >= 0.0)) t = 0.0;
    if (t > 255.0) t = 255.0;
    return SrgbDecodeTable[static_cast<size_t>(t)];
}

}  // namespace

void CAntiShakeBlur::FindShakeCandidates(const Gray8& l, std::vector<ShakeCandidate>& list)
{
    list.clear();
    if (!l.HasPixels() || l.width < 3 || l.height < 3) return;
    for (int32_t y = 1; y < l.height - 1; ++y) {
        for (int32_t x = 1; x < l.width - 1; ++x) {
            int32_t v[9];
            int32_t mx = 0, mn = 255, sum = 0;
            for (int32_t k = 0; k < 9; ++k) {
                v[k] = l.Row(y - 1 + k / 3)[x - 1 + k % 3];
                mx = std::max(mx, v[k]);
                mn = std::min(mn, v[k]);
                sum += v[k];
            }
            // The contrast needed grows with brightness: a mean of 128 asks for 128 * 80 / 512 +
            // 10 = 30 levels.
            if (mx - mn < (sum / 9) * 80 / 512 + 10) continue;
            // The middle quarter between darkest and brightest is undecided: 40 and 120 give lo 70
            // and hi 90, and one value from 70 to 90 drops the spot.
            const int32_t lo = (5 * mn + 3 * mx) / 8;
            const int32_t hi = (3 * mn + 5 * mx) / 8;
            const int32_t centre = v[4];
            if (!(centre < lo || centre > hi)) continue;
            const bool bright = centre > hi;
            int32_t opposite = 0;
            bool mixed = false;
            for (int32_t k = 0; k < 9 && !mixed; ++k) {
                if (k == 4) continue;
                if (v[k] < lo) {
                    opposite += bright ? 1 : 0;
                } else if (v[k] > hi) {
                    opposite += bright ? 0 : 1;
                } else {
                    mixed = true;
                }
            }
            // At least five of the eight neighbours must lie on the other side from the centre.
            // The position is the middle of the 6 x 6 source pixels: x = 10 becomes 63.
            if (!mixed && opposite > 4) list.push_back({6 * x + 3, 6 * y + 3, bright});
        }
    }
}

void CAntiShakeBlur::RefineShakeCandidates(const Gray8& h, int32_t fullWidth, int32_t fullHeight,
                                           std::vector<ShakeCandidate>& list)
{
    std::vector<ShakeCandidate> refined;
    if (h.HasPixels()) {
        for (const ShakeCandidate& cand : list) {
            const int32_t b = cand.x / 2;
            const int32_t d = cand.y / 2;
            // The search spans about six half-size pixels each way and stays 2 from the edges,
            // because the samples below are taken 2 apart.
            const int32_t c0 = b < 8 ? 2 : b - 6;
            const int32_t c1 = std::min(b + 6, h.width - 2);  // exclusive
            const int32_t r0 = d > 7 ? d - 6 : 2;
            const int32_t r1 = std::min(d + 6, h.height - 2);
            int64_t best = 0;
            ShakeCandidate pick{0, 0, false};
            for (int32_t row = r0; row < r1; ++row) {
                for (int32_t col = c0; col < c1; ++col) {
                    int32_t g[9];
                    int32_t o = 0, t = 255;
                    for (int32_t k = 0; k < 9; ++k) {
                        g[k] = h.Row(row + 2 * (k / 3 - 1))[col + 2 * (k % 3 - 1)];
                        o = std::max(o, g[k]);
                        t = std::min(t, g[k]);
                    }
                    if (o - t <= 79) continue;
                    const int32_t u = (o + t) >> 1;
                    const bool bright = g[4] > u;
                    int32_t i = 0;
                    for (int32_t k = 0; k < 9; ++k) {
                        if (k != 4 && (g[k] > u) != bright) ++i;
                    }
                    // Contrast times opposite neighbours, so 100 with 5 (500) beats 150 with 3
                    // (450). Fewer than three opposite neighbours score 0 and are never picked.
                    const int64_t score = i < 3 ? 0 : int64_t{o - t} * i;
                    if (score > best) {
                        best = score;
                        pick = {2 * col + 1, 2 * row + 1, bright};
                    }
                }
            }
            if (best > 0 && pick.x >= kBorder && pick.x < fullWidth - 26 && pick.y >= kBorder &&
                pick.y < fullHeight - 26) {
                refined.push_back(pick);
            }
        }
    }
    list = std::move(refined);
}

int CAntiShakeBlur::EstimateShakeKernel(const Gray8& f, const std::vector<ShakeCandidate>& list,
                                        std::vector<double>& kernel)
{
    constexpr int32_t half = kKernelSide / 2;
    std::vector<double> a(kKernelCells, 0.0);
    for (const ShakeCandidate& c : list) {
        // Refinement keeps points 27 from every edge; anything else would read outside.
        if (c.x < kBorder || c.y < kBorder || c.x >= f.width - 26 || c.y >= f.height - 26) continue;
        for (int32_t py = c.y - half; py < c.y + half; ++py) {
            for (int32_t px = c.x - half; px < c.x + half; ++px) {
                // Eight times the pixel minus its eight neighbours at distance 2, so flat areas
                // cancel out: 200 on a surround of 100 gives 1600 - 800 = 800. Dark spots are
                // negated, so both kinds add up.
                int32_t w = 8 * f.Row(py)[px];
                for (int32_t dy = -2; dy <= 2; dy += 2) {
                    for (int32_t dx = -2; dx <= 2; dx += 2) {
                        if (dx || dy) w -= f.Row(py + dy)[px + dx];
                    }
                }
                if (!c.bright) w = -w;
                if (w > 0) a[(py - c.y + half) * kKernelSide + (px - c.x + half)] += w;
            }
        }
    }
    const double mx = *std::max_element(a.begin(), a.end());
    double lo = 0.0, hi = mx, t = 0.0;
    // Halves the interval until exactly 76 cells lie above t. Equal cells can make that count
    // unreachable, so the search ends after 33 rounds with the last t tried.
    for (int32_t test = 0; test < 33; ++test) {
        t = (lo + hi) / 2.0;
        const auto above = std::count_if(a.begin(), a.end(), [&](double v) { return v > t; });
        if (above == 76) break;
        if (above > 76) {
            lo = t;
        } else {
            hi = t;
        }
    }
    // A kernel without weight would divide by zero below.
    if (!(mx > t)) return 0;
    double sum = 0.0;
    for (double& v : a) {
        // Cells below t drop to zero and the peak becomes 1; the division by the sum then makes
        // the weights add up to 1.
        v = v >= t ? (v - t) / (mx - t) : 0.0;
        sum += v;
    }
    if (!(sum > 0.0)) return 0;
    for (double& v : a) v /= sum;
    kernel = std::move(a);
    return 1;
}

int CAntiShakeBlur::SetKernel(const std::vector<double>& kernel)
{
    if (kernel.size() != static_cast<size_t>(kKernelCells)) return 0;
    ScopedFrequencyBuffer block;
    if (!AllocFrequencyBuffer(*block, kBlockLog2)) return 0;
    std::fill(block->data, block->data + kBlockSide * kBlockSide, 0.0);
    for (int32_t i = 0; i < kKernelSide; ++i) {
        for (int32_t j = 0; j < kKernelSide; ++j) {
            // Only the magnitude of this spectrum is used later, so where the kernel sits in the
            // block does not shift the picture.
            block->data[(i + kKernelOffset) * kBlockSide + j + kKernelOffset] = kernel[i * kKernelSide + j];
        }
    }
    m_kernelSpectrum.assign(kBlockSide * kBlockSide, ComplexValue{0.0, 0.0});
    FrequencyBufferFft2D(*block, m_kernelSpectrum.data());
    return 1;
}

void CAntiShakeBlur::DeconvolveBlock(FrequencyBuffer& block) const
{
    if (m_kernelSpectrum.size() != static_cast<size_t>(kBlockSide * kBlockSide)) return;
    // One scratch spectrum per thread, since several help threads may run this on the same object
    // at once.
    thread_local std::vector<ComplexValue> spectrum;
    spectrum.resize(kBlockSide * kBlockSide);
    FrequencyBufferFft2D(block, spectrum.data());
    for (size_t k = 0; k < spectrum.size(); ++k) {
        const ComplexValue kv = m_kernelSpectrum[k];
        const double c = std::sqrt(kv.re * kv.re + kv.im * kv.im);
        // Dividing by the magnitude alone leaves the phase as it is. A magnitude of 0.5 doubles
        // the frequency; those at 0.3 or less stay unchanged, so no gain exceeds about 3.3.
        if (c > 0.3) {
            spectrum[k].re /= c;
            spectrum[k].im /= c;
        }
    }
    FrequencyBufferInverseFft2D(block, spectrum.data());
}

int CAntiShakeBlur::Run()
{
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    const ImageBGRA16& source = *m_source;
    CImageSize sizer;
    std::vector<ShakeCandidate> list;
    {
        ScopedImage<ImageBGRA16> small;
        ScopedImage<Gray8> luma;
        if (!CImageSize::ShrinkArea(sizer, source, *small, source.width / 6, source.height / 6)) return 0;
        SetProgress(3);
        if (!ImageToLumaGray8(*luma, *small)) return 0;
        FindShakeCandidates(*luma, list);
        if (list.empty()) return 0;
    }
    {
        ScopedImage<ImageBGRA16> half;
        ScopedImage<Gray8> luma;
        if (!CImageSize::ShrinkArea(sizer, source, *half, source.width / 2, source.height / 2)) return 0;
        if (!ImageToLumaGray8(*luma, *half)) return 0;
        RefineShakeCandidates(*luma, source.width, source.height, list);
        if (list.empty()) return 0;
    }
    SetProgress(5);
    {
        ScopedImage<Gray8> luma;
        std::vector<double> kernel;
        if (!ImageToLumaGray8(*luma, source)) return 0;
        if (!EstimateShakeKernel(*luma, list, kernel)) return 0;
        if (!SetKernel(kernel)) return 0;
    }
    SetProgress(8);
    // Strip progress from 0 to 100 lands in 8 to 100, so half the strips show as 54.
    PushProgressRange(8, 100);
    int ok = PlanStrips(kBlockSide, kMargin);
    if (ok) ok = RunStrips();
    PopProgressRange();
    return ok;
}

int CAntiShakeBlur::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || !strip.sourceStrip->HasPixels()) return 0;
    const ImageBGRA16& source = *strip.sourceStrip;
    ImageBGRA16& output = *strip.outputStrip;
    const int32_t width = source.width;
    const int32_t rows = source.height;
    // A picture lower than one block stays as it is. The short last strip of
    // a taller one is sharpened too (its block repeats the last row), so the
    // bottom rows get no unsharpened band.
    if (rows < kBlockSide && (!m_source || m_source->height < kBlockSide)) {
        return CopyImageBGRA16(output, &source);
    }
    // Blocks read an unchanged copy, not the output they overwrite.
    ScopedImage<ImageBGRA16> work;
    if (!CopyImageBGRA16(*work, &source)) return 0;
    ImageToYCbCr16(*work);
    // The loop below replaces only r, so the output must already hold the other converted channels
    // for YCbCr16ToImage at the end.
    if (!CopyImageBGRA16(output, work.get())) return 0;
    ScopedFrequencyBuffer block;
    if (!AllocFrequencyBuffer(*block, kBlockLog2)) return 0;

    std::vector<int32_t> columns(kBlockSide);
    // Rounded up so the last columns are covered: width 1000 gives 1095 / 96 = 11 blocks, the last
    // starting at 944.
    const int32_t blockCount = (width + kStep - 1) / kStep;
    const int32_t writeRows = std::min(rows, kBlockSide);
    for (int32_t b = 0, x0 = -kMargin; b < blockCount; ++b, x0 += kStep) {
        for (int32_t j = 0; j < kBlockSide; ++j) columns[j] = FoldColumn(x0 + j, width);
        for (int32_t i = 0; i < kBlockSide; ++i) {
            const Pixel16* row = work->Row(std::min(i, rows - 1));
            double* cell = block->data + i * kBlockSide;
            for (int32_t j = 0; j < kBlockSide; ++j) cell[j] = SrgbEncodeTable[row[columns[j]].r];
        }
        DeconvolveBlock(*block);
        // Clips to the picture: the first block starts at -16, so its cells 0 to 15 are not
        // written.
        const int32_t j0 = std::max(0, -x0);
        const int32_t j1 = std::min(kBlockSide, width - x0);
        for (int32_t i = 0; i < writeRows; ++i) {
            Pixel16* row = output.Row(i);
            const double* cell = block->data + i * kBlockSide;
            for (int32_t j = j0; j < j1; ++j) row[x0 + j].r = DecodeSample(cell[j]);
        }
    }
    YCbCr16ToImage(output);
    return 1;
}
