/*
 * Cuts a subject out of a coloured backdrop by giving pixels an alpha and taking the backdrop's
 * tint out of their colours. Run copies the source into the destination, chooses one key colour
 * and then either cuts by plain colour distance or goes through the hue tables, the alpha
 * estimate, the un-mixing and the two optional finishing passes. The destination doubles as
 * workspace: the estimate leaves HSL words there and the un-mixing reads them before writing
 * colours back. m_rawAlpha carries the mask from pass to pass, so the order of the passes is
 * fixed.
 */
#include "matting/Chromakey.h"

#include "algorithms/GaussBlur.h"
#include "algorithms/ParallelRows.h"
#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"
#include "matting/MattingColor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int32_t kTableSize = 65536;
constexpr int32_t kGaussReach = 32768;  // the largest circular hue distance
constexpr int64_t kProgressPixels = 40000;
constexpr int32_t kUnmixProgressRows = 40;
constexpr int32_t kEdgeProgressRows = 100;
constexpr int32_t kEdgeRadius = 3;  // the refine window is 7 x 7

// Gives null instead of throwing when memory runs out, so callers must test the result. The
// entries are not zeroed; whoever allocates a table has to fill it before it is read.
template <class T>
std::unique_ptr<T[]> AllocateTable(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

inline uint16_t ClampTrunc16(double v)
{
    // Written as a negated comparison so that a NaN also ends as 0. Un-mixed values can leave the
    // range on both sides: -12.5 becomes 0 and 70000 becomes 65535.
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<uint16_t>(v);
}

inline uint16_t Hue(const Pixel16& colour)
{
    Pixel16 hsl = colour;
    // The conversion works in place, hence the copy; it leaves the hue in the red word.
    RgbToHsl16(&hsl, 1);
    return hsl.r;
}

// Progress of a pass whose rows are shared by the help threads: reports only
// rising values, whatever order the parts finish in; a cancel seen by one part
// stops the others at their next check.
class CPassProgress {
public:
    CPassProgress(CAlgorithm& owner, int64_t total, int32_t from, int32_t span)
        : m_owner(owner), m_total(std::max<int64_t>(total, 1)), m_from(from), m_span(span)
    {
    }
    // Adds finished work and reports; false when the pass must stop.
    bool Advance(int64_t amount)
    {
        // fetch_add returns the count before the addition, so the amount is added again to include
        // this part. With 400 rows in all, a start of 30 and a span of 20, the first 40 rows
        // report 30 + 40 * 20 / 400 = 32.
        const int64_t done = m_done.fetch_add(amount) + amount;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const int32_t p = m_from + static_cast<int32_t>(done * m_span / m_total);
            // A part that counted its work earlier may get the lock later; its smaller value is
            // dropped here. SetProgress is called under the lock so that two reports cannot
            // overtake each other.
            if (p > m_last) {
                m_last = p;
                m_owner.SetProgress(p);
            }
        }
        if (CAlgorithm::IsCancelled()) m_stop.store(true);
        return !m_stop.load();
    }
    bool Stopped() const { return m_stop.load(); }

private:
    CAlgorithm& m_owner;
    int64_t m_total;
    int32_t m_from;
    int32_t m_span;
    std::atomic<int64_t> m_done{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    int32_t m_last = -1;  // guarded by m_lock
};

// Rows per progress step for a pass that reports every kProgressPixels.
int32_t RowsPerStep(int32_t width)
{
    // A width of 4000 gives 10 rows. Beyond 40000 the quotient is 0 and is raised to 1, since a
    // step of 0 would keep the row loops from advancing.
    return static_cast<int32_t>(std::max<int64_t>(1, kProgressPixels / std::max(width, 1)));
}

}  // namespace

void InitChromakeyParams(ChromakeyParams& params)
{
    // keyCount stays 0, and Run refuses such a block until the caller has put in at least one key
    // colour.
    params = ChromakeyParams{};
    params.size = static_cast<uint16_t>(sizeof(ChromakeyParams));
    params.sensitivity = 50;
    params.edgeRefine = 1;
}

CChromakey::CChromakey() = default;

CChromakey::~CChromakey() { FreeImageBuffer(m_rawAlpha); }

const uint16_t* CChromakey::BalanceCurve(int channel) const
{
    if (!m_curves || channel < 0 || channel > 2) return nullptr;
    return m_curves.get() + static_cast<size_t>(channel) * kTableSize;
}

int CChromakey::Run()
{
    // Both flags are reset before the first early return, so a refused run does not show the
    // outcome of the one before.
    m_nearGrey = 0;
    m_cancelled = false;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    // The passes read the source after the destination holds HSL words.
    if (m_source->data == m_destination->data) return 0;
    if (!CopyParamBlock(m_paramsCopy, m_params)) return 0;
    // Blocks also come from history and scheme files.
    if (m_paramsCopy.keyCount < 1 || m_paramsCopy.keyCount > kChromakeyMaxKeys) return 0;
    if (m_paramsCopy.sensitivity > 100) return 0;

    // The copy supplies the colours that CutNearGrey keeps and the words that EstimateAlpha
    // balances and converts in place. The source itself is only read.
    if (!CopyImageBGRA16(*m_destination, m_source)) return 0;
    ChooseKey();
    // The hue of a nearly grey key says next to nothing, so the hue passes are left out, together
    // with feathering and edge refinement. The tables and m_rawAlpha then still hold what an
    // earlier run left in them.
    if (IsNearGreyKey()) {
        m_nearGrey = 1;
        CutNearGrey();
        return 1;
    }
    if (!BuildTables()) return 0;
    if (!CreateGray16(m_rawAlpha, m_source->width, m_source->height)) return 0;

    const auto cancelled = [this] {
        m_cancelled = true;
        return kChromakeyCancelled;
    };
    // The second pass of EstimateAlpha runs to its end even when a cancel arrives, so the cancel
    // is asked for once more before going on.
    if (!EstimateAlpha() || IsCancelled()) return cancelled();
    if (!Unmix()) return cancelled();
    if (m_paramsCopy.feather && !Feather()) return 0;
    if (m_paramsCopy.edgeRefine && !RefineEdges()) return cancelled();
    return 1;
}

// Takes the darkest sample; the strict comparison keeps the earlier one when two are equally dark.
// This single key serves the grey test, the balance curves and the un-mixing, while the hue
// similarity uses all the samples.
void CChromakey::ChooseKey()
{
    m_key = m_paramsCopy.keyColors[0];
    uint16_t keyLuma = Luminance16(m_key);
    for (int32_t i = 1; i < m_paramsCopy.keyCount; ++i) {
        const Pixel16& c = m_paramsCopy.keyColors[i];
        const uint16_t y = Luminance16(c);
        if (y < keyLuma) {
            m_key = c;
            keyLuma = y;
        }
    }
}

bool CChromakey::IsNearGreyKey() const
{
    const int32_t y = Luminance16(m_key);
    // Sums how far the three channels lie from the key's own luma: deviations of 300, 100 and 100
    // make 500 and count as grey.
    return std::abs(m_key.b - y) + std::abs(m_key.g - y) + std::abs(m_key.r - y) < 1000;
}

// Writes alpha alone, from the distance to the chosen key: 0 below 5000, opaque from 5000 + span
// on, a linear ramp between. At sensitivity 50 the span is 10000, so a distance of 10000 gives
// 5000 * 65535 / 10000 = 32767. At sensitivity 0 the span is 0, but then the first two cases cover
// every distance and the division is not reached.
void CChromakey::CutNearGrey()
{
    const int64_t span = int64_t{200} * m_paramsCopy.sensitivity;
    const ImageBGRA16& src = *m_source;
    ImageBGRA16& dst = *m_destination;
    const Pixel16 key = m_key;
    RunRowsInParallel(src.height, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const Pixel16* in = src.Row(y);
            Pixel16* out = dst.Row(y);
            for (int32_t x = 0; x < src.width; ++x) {
                // Squares of 16-bit differences overflow 32 bits.
                const int64_t dr = int64_t{in[x].r} - key.r;
                const int64_t dg = int64_t{in[x].g} - key.g;
                const int64_t db = int64_t{in[x].b} - key.b;
                const int64_t e = static_cast<int64_t>(
                    std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
                uint16_t a = 0;
                if (e < 5000) {
                    a = 0;
                } else if (e >= 5000 + span) {
                    a = 65535;
                } else {
                    a = static_cast<uint16_t>((e - 5000) * 65535 / span);
                }
                out[x].a = a;
            }
        }
    });
}

int CChromakey::BuildTables()
{
    // The squares depend on no parameter and are filled once; the other tables are refilled on
    // each call. The 64-bit index matters because i * i exceeds 32 bits. The last entry is 65534,
    // so a squared alpha stays within 16 bits.
    if (!m_square) {
        m_square = AllocateTable<int32_t>(kTableSize);
        if (!m_square) return 0;
        for (int64_t i = 0; i < kTableSize; ++i) m_square[i] = static_cast<int32_t>(i * i / 65536);
    }
    if (!m_curves) m_curves = AllocateTable<uint16_t>(size_t{3} * kTableSize);
    if (!m_gauss) m_gauss = AllocateTable<uint16_t>(kTableSize);
    if (!m_hueSimilarity) m_hueSimilarity = AllocateTable<uint16_t>(kTableSize);
    if (!m_curves || !m_gauss || !m_hueSimilarity) return 0;

    // Balance curves: each channel brought toward the key's luma, so a
    // reflection of the backdrop on the subject loses its tint.
    m_balanceOn = m_paramsCopy.removeReflection != 0;
    const int32_t keyLuma = Luminance16(m_key);
    const uint16_t keyChannel[3] = {m_key.b, m_key.g, m_key.r};
    for (int c = 0; c < 3; ++c) {
        uint16_t* curve = m_curves.get() + static_cast<size_t>(c) * kTableSize;
        if (m_balanceOn) {
            // Divides the luma by a blend of three parts luma and one part channel. With luma
            // 30000, a channel of 50000 gets 30000 / 35000, about 0.86, and one of 10000 gets
            // 30000 / 25000 = 1.2. A black key would divide zero by zero, but it counts as near
            // grey and does not come this far.
            const double gain = keyLuma / ((3.0 * keyLuma + keyChannel[c]) * 0.25);
            const double knee = gain >= 1 ? 40000 : 3000;
            BuildToneLut(curve, static_cast<uint16_t>(kToneGain | kToneFromIdentity), gain, knee);
        } else {
            // Identity curves let the key hues below go through the same lookups whether balancing
            // is on or off.
            for (int32_t i = 0; i < kTableSize; ++i) curve[i] = static_cast<uint16_t>(i);
        }
    }

    // 2.7188282, not e: the tolerance curve as the page's sensitivity was
    // tuned with it.
    const int32_t w = m_paramsCopy.sensitivity * 8192 / 100 + 1;
    // The 1 added to w keeps this divisor above zero at sensitivity 0. At 50, w is 4097: a hue
    // that far from the key keeps about 61 percent similarity, and beyond roughly 19300 steps the
    // value truncates to 0, which EstimateAlpha treats as opaque.
    const double twoWw = 2.0 * w * w;
    for (int32_t d = 0; d <= kGaussReach; ++d) {
        const double dd = static_cast<double>(d) * d;
        m_gauss[d] = static_cast<uint16_t>(65535 * std::pow(2.7188282, -dd / twoWw));
    }
    for (int32_t d = kGaussReach + 1; d < kTableSize; ++d) m_gauss[d] = 0;

    std::array<int32_t, kChromakeyMaxKeys> keyHues{};
    const uint16_t* blue = BalanceCurve(0);
    const uint16_t* green = BalanceCurve(1);
    const uint16_t* red = BalanceCurve(2);
    for (int32_t k = 0; k < m_paramsCopy.keyCount; ++k) {
        const Pixel16& c = m_paramsCopy.keyColors[k];
        // The key hues are taken after balancing because EstimateAlpha also balances pixels before
        // reading their hue; otherwise the two would not be comparable.
        keyHues[k] = Hue(Pixel16{blue[c.b], green[c.g], red[c.r], c.a});
    }
    for (int32_t h = 0; h < kTableSize; ++h) {
        int32_t nearest = kGaussReach;
        for (int32_t k = 0; k < m_paramsCopy.keyCount; ++k) {
            const int32_t diff = std::abs(h - keyHues[k]);
            // Hue is a circle, so the shorter way round counts: hue 1000 against a key at 65000
            // differs by 64000 directly but by 1536 across the wrap. With several keys the closest
            // one decides.
            nearest = std::min(nearest, std::min(diff, kTableSize - diff));
        }
        m_hueSimilarity[h] = m_gauss[nearest];
    }
    return 1;
}

// Works in two passes. The first rates each pixel, writes the rating to m_rawAlpha and counts it
// in a histogram; the second cuts and stretches the ratings by a threshold that needs the finished
// histogram. The destination is left in HSL for Unmix.
int CChromakey::EstimateAlpha()
{
    const ImageBGRA16& src = *m_source;
    ImageBGRA16& dst = *m_destination;
    const int32_t width = src.width;
    const int64_t n = src.pixelCount;
    const uint16_t* blue = BalanceCurve(0);
    const uint16_t* green = BalanceCurve(1);
    const uint16_t* red = BalanceCurve(2);
    const uint16_t* similarity = m_hueSimilarity.get();
    const auto& encode = SrgbEncodeTable;
    const int32_t step = RowsPerStep(width);

    // Raw alphas are t x 257 for t = 0..255: 256 bins say it all.
    std::array<int64_t, 256> counts{};
    std::mutex countsLock;
    {
        CPassProgress progress(*this, n, 0, 20);
        RunRowsInParallel(src.height, step, [&](int32_t first, int32_t end) {
            std::array<int64_t, 256> local{};
            for (int32_t y0 = first; y0 < end && !progress.Stopped(); y0 += step) {
                const int32_t y1 = std::min(end, y0 + step);
                for (int32_t y = y0; y < y1; ++y) {
                    const Pixel16* in = src.Row(y);
                    Pixel16* out = dst.Row(y);
                    if (m_balanceOn) {
                        for (int32_t x = 0; x < width; ++x) {
                            out[x].b = blue[out[x].b];
                            out[x].g = green[out[x].g];
                            out[x].r = red[out[x].r];
                        }
                    }
                    // The curves expect colour channels, so balancing has to come before this
                    // call. Afterwards red holds the hue and blue the lightness.
                    RgbToHsl16(out, width);
                    uint16_t* raw = m_rawAlpha.Row(y);
                    for (int32_t x = 0; x < width; ++x) {
                        const uint16_t similar = similarity[out[x].r];
                        // The formula below would give the same 255 for a similarity of 0; the
                        // shortcut merely saves the square root.
                        if (similar == 0) {  // a hue far from every key: opaque
                            raw[x] = 65535;
                            ++local[255];
                            continue;
                        }
                        const int32_t el = encode[out[x].b];
                        const int32_t dr = encode[in[x].r] - el;
                        const int32_t dg = encode[in[x].g] - el;
                        const int32_t db = encode[in[x].b] - el;
                        const double c =
                            std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
                        // The distance of the source pixel from a grey of its lightness, weighted
                        // by hue similarity, is taken off full opacity. A distance of 100 at
                        // similarity 32768 removes 50, so t is 205 and the raw alpha 52685. Strong
                        // backdrop colours go below zero and are held at 0.
                        const int32_t t = std::max(
                            0, 255 - static_cast<int32_t>(c * similar / 65535));
                        raw[x] = static_cast<uint16_t>(t * 257);
                        ++local[static_cast<size_t>(t)];
                    }
                }
                progress.Advance(int64_t{y1 - y0} * width);
            }
            // Parts count into their own histogram and add it here once, so the lock is not taken
            // for single pixels. The order of the additions does not matter.
            std::lock_guard<std::mutex> guard(countsLock);
            for (size_t t = 0; t < local.size(); ++t) counts[t] += local[t];
        });
        if (progress.Stopped()) return 0;
    }

    // Threshold: one past the bin at which a tenth of the pixels is reached.
    const int64_t tenth = n / 10;
    int32_t level = 0;
    if (tenth > 0) {
        int64_t sum = 0;
        for (int32_t t = 0; t < 256; ++t) {
            sum += counts[static_cast<size_t>(t)];
            if (sum >= tenth) {
                // The extra 1 puts the whole bin at or below the level, so it becomes transparent:
                // bin 40 gives 10281. Pictures under ten pixels keep level 0.
                level = t * 257 + 1;
                break;
            }
        }
        // Were the tenth reached only in bin 255, the level would be 65536 and the range below
        // negative. The cap keeps the range at 2500 or more.
        level = std::min(level, 63000);
    }
    const int32_t range = 65500 - level;
    CPassProgress progress(*this, n, 20, 10);
    RunRowsInParallel(src.height, step, [&](int32_t first, int32_t end) {
        for (int32_t y0 = first; y0 < end; y0 += step) {
            const int32_t y1 = std::min(end, y0 + step);
            for (int32_t y = y0; y < y1; ++y) {
                uint16_t* raw = m_rawAlpha.Row(y);
                for (int32_t x = 0; x < width; ++x) {
                    const int32_t a = raw[x];
                    if (a <= level) {
                        raw[x] = 0;
                    } else if (a >= 65500) {
                        raw[x] = 65535;
                    } else {
                        // Scaling to 16384 and then by 4 keeps the product inside 32 bits, which a
                        // direct factor of 65536 would not. With level 10281 the range is 55219,
                        // and a raw alpha of 38550 becomes 28269 * 16384 / 55219 = 8387, times 4 =
                        // 33548.
                        raw[x] = static_cast<uint16_t>(
                            std::min(65535, ((a - level) * 16384 / range) * 4));
                    }
                }
            }
            progress.Advance(int64_t{y1 - y0} * width);
        }
    });
    return 1;
}

Pixel16 CChromakey::Desaturate(const Pixel16& colour) const
{
    return DesaturateByHue(colour, Hue(colour));
}

Pixel16 CChromakey::DesaturateByHue(const Pixel16& colour, uint16_t hue) const
{
    // The weights w and 255 - w add up to 255, so the result stays within 16 bits. Similarity
    // 32768 gives w = 128, and a channel of 40000 with luma 20000 becomes 29960; at full
    // similarity the colour turns into pure grey.
    const uint32_t w = m_hueSimilarity[hue] >> 8;
    const uint32_t y = Luminance16(colour);
    const auto mix = [&](uint32_t c) {
        return static_cast<uint16_t>((c * (255 - w) + w * y) / 255);
    };
    return Pixel16{mix(colour.b), mix(colour.g), mix(colour.r), colour.a};
}

int CChromakey::Unmix()
{
    const ImageBGRA16& src = *m_source;
    ImageBGRA16& dst = *m_destination;
    const int32_t width = src.width;
    const Pixel16 key = m_key;
    const int32_t* square = m_square.get();
    CPassProgress progress(*this, src.height, 30, 20);
    RunRowsInParallel(src.height, kUnmixProgressRows, [&](int32_t first, int32_t end) {
        for (int32_t y0 = first; y0 < end && !progress.Stopped(); y0 += kUnmixProgressRows) {
            const int32_t y1 = std::min(end, y0 + kUnmixProgressRows);
            for (int32_t y = y0; y < y1; ++y) {
                const Pixel16* in = src.Row(y);
                Pixel16* out = dst.Row(y);
                uint16_t* raw = m_rawAlpha.Row(y);
                for (int32_t x = 0; x < width; ++x) {
                    const int32_t a = raw[x];
                    const Pixel16& p = in[x];
                    // Nearly transparent pixels are cleared, which also keeps a share of 0 out of
                    // the division below.
                    if (a <= 256) {
                        out[x] = Pixel16{0, 0, 0, 0};
                    } else if (a == 65535) {
                        // Without balance curves the destination still holds
                        // this very pixel's hue from the alpha estimate.
                        const Pixel16 opaque{p.b, p.g, p.r, 65535};
                        // With balancing on, the hue word belongs to the balanced colour, not to
                        // this source pixel, so the hue is computed afresh.
                        out[x] = m_balanceOn ? Desaturate(opaque)
                                             : DesaturateByHue(opaque, out[x].r);
                    } else {
                        // Solves pixel = share * subject + (1 - share) * key for the subject. With
                        // a key channel of 20000, a pixel of 35000 and a = 32768, the share is 0.5
                        // and the subject channel 50000. The alpha stored is the squared one, here
                        // 16384, which thins the soft edge.
                        const double mixShare = a / 65536.0;
                        const Pixel16 u{
                            ClampTrunc16((static_cast<double>(p.b) - key.b) / mixShare + key.b),
                            ClampTrunc16((static_cast<double>(p.g) - key.g) / mixShare + key.g),
                            ClampTrunc16((static_cast<double>(p.r) - key.r) / mixShare + key.r),
                            static_cast<uint16_t>(square[a])};
                        out[x] = Desaturate(u);
                    }
                    // Replaces the estimate with the final alpha; RefineEdges sorts pixels by this
                    // value.
                    raw[x] = out[x].a;
                }
            }
            progress.Advance(y1 - y0);
        }
    });
    return progress.Stopped() ? 0 : 1;
}

int CChromakey::Feather()
{
    ScopedImage<ImageBGRA16> blurred;
    CGaussBlur blur;
    // Folded into this run's progress without a report of its own, so the
    // bar does not run back to zero between the un-mixing and the edges.
    blur.SetParent(this, 50, 50);
    if (!blur.BlurImage(*m_destination, *blurred, 1.0)) return 0;
    ImageBGRA16& dst = *m_destination;
    RunRowsInParallel(dst.height, 64, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* out = dst.Row(y);
            const Pixel16* in = blurred->Row(y);
            // Only the blurred alpha is taken over, so colours stay sharp. m_rawAlpha is not
            // touched, so edge refinement still classes pixels by the unfeathered mask.
            for (int32_t x = 0; x < dst.width; ++x) out[x].a = in[x].a;
        }
    });
    return 1;
}

// Slides a 7 x 7 window over the mask and, where it holds both subject and backdrop, pulls the
// centre pixel's colour toward the mean subject colour. Parts write only their own destination
// rows and read the source and m_rawAlpha, which stay unchanged here, so they do not disturb one
// another. A three-pixel border is left as it is, and pictures smaller than the window are passed
// over as done.
int CChromakey::RefineEdges()
{
    const ImageBGRA16& src = *m_source;
    ImageBGRA16& dst = *m_destination;
    const int32_t width = src.width;
    const int32_t height = src.height;
    if (width < 2 * kEdgeRadius + 1 || height < 2 * kEdgeRadius + 1) return 1;
    // Large pictures count the key once among the backdrop colours, so a
    // window with a lone stray backdrop pixel does not decide alone.
    const bool seeded = std::max(width, height) + 3 > 2000;
    const Pixel16 key = m_key;
    const int32_t rows = height - 2 * kEdgeRadius;
    constexpr uint8_t kBackground = 1, kForeground = 2;
    const auto classOf = [](uint16_t alpha) -> uint8_t {
        const int32_t b = alpha >> 8;
        // Alphas below 16384 count as backdrop and those from 61696 up as foreground. Those
        // between belong to neither and enter no mean.
        return b < 64 ? kBackground : (b > 240 ? kForeground : 0);
    };

    CPassProgress progress(*this, rows, 50, 40);
    RunRowsInParallel(rows, kEdgeProgressRows, [&](int32_t first, int32_t end) {
        std::vector<uint8_t> columnFg(static_cast<size_t>(width));
        std::vector<uint8_t> columnBg(static_cast<size_t>(width));
        for (int32_t r0 = first; r0 < end && !progress.Stopped(); r0 += kEdgeProgressRows) {
            const int32_t r1 = std::min(end, r0 + kEdgeProgressRows);
            for (int32_t y = r0 + kEdgeRadius; y < r1 + kEdgeRadius; ++y) {
                // Counts per column first: most windows lie wholly on one
                // side and are passed over without looking at their colours.
                std::fill(columnFg.begin(), columnFg.end(), uint8_t{0});
                std::fill(columnBg.begin(), columnBg.end(), uint8_t{0});
                for (int32_t j = y - kEdgeRadius; j <= y + kEdgeRadius; ++j) {
                    const uint16_t* raw = m_rawAlpha.Row(j);
                    for (int32_t x = 0; x < width; ++x) {
                        const uint8_t c = classOf(raw[x]);
                        columnFg[x] += c == kForeground;
                        columnBg[x] += c == kBackground;
                    }
                }
                int32_t fgCount = 0, bgCount = 0;
                // Starts with six columns; each step below adds the seventh on the right, tests,
                // and then drops the leftmost. The drop must come before the skip, or the counts
                // would drift.
                for (int32_t x = 0; x < 2 * kEdgeRadius; ++x) {
                    fgCount += columnFg[x];
                    bgCount += columnBg[x];
                }
                Pixel16* out = dst.Row(y);
                for (int32_t x = kEdgeRadius; x < width - kEdgeRadius; ++x) {
                    fgCount += columnFg[x + kEdgeRadius];
                    bgCount += columnBg[x + kEdgeRadius];
                    // These minimums also guarantee that nFg and nBg are not zero when the means
                    // are divided below.
                    const bool mixed = fgCount >= 2 && bgCount >= 1;
                    fgCount -= columnFg[x - kEdgeRadius];
                    bgCount -= columnBg[x - kEdgeRadius];
                    if (!mixed) continue;

                    int64_t fg[3] = {0, 0, 0}, bg[3] = {0, 0, 0};
                    int64_t nFg = 0, nBg = 0;
                    if (seeded) {
                        bg[0] = key.b;
                        bg[1] = key.g;
                        bg[2] = key.r;
                        nBg = 1;
                    }
                    int32_t lumaMax = 0, lumaMin = 65535;
                    for (int32_t j = y - kEdgeRadius; j <= y + kEdgeRadius; ++j) {
                        const uint16_t* raw = m_rawAlpha.Row(j);
                        const Pixel16* in = src.Row(j);
                        for (int32_t i = x - kEdgeRadius; i <= x + kEdgeRadius; ++i) {
                            const uint8_t c = classOf(raw[i]);
                            if (c == kBackground) {
                                bg[0] += in[i].b;
                                bg[1] += in[i].g;
                                bg[2] += in[i].r;
                                ++nBg;
                            } else if (c == kForeground) {
                                fg[0] += in[i].b;
                                fg[1] += in[i].g;
                                fg[2] += in[i].r;
                                ++nFg;
                                const int32_t l = Luminance16(in[i]);
                                lumaMax = std::max(lumaMax, l);
                                lumaMin = std::min(lumaMin, l);
                            }
                        }
                    }
                    const Pixel16 f{static_cast<uint16_t>(fg[0] / nFg),
                                    static_cast<uint16_t>(fg[1] / nFg),
                                    static_cast<uint16_t>(fg[2] / nFg), 65535};
                    const Pixel16 k{static_cast<uint16_t>(bg[0] / nBg),
                                    static_cast<uint16_t>(bg[1] / nBg),
                                    static_cast<uint16_t>(bg[2] / nBg), 65535};
                    const MattingColorPair pair = MakeMattingColorPair(f, k);
                    double confidence = 0;
                    const double estimate = EstimateMattingAlpha(pair, src.Row(y)[x], &confidence);
                    // A pixel is left alone only if both its present alpha and the estimate from
                    // the two local means call it opaque.
                    if (out[x].a >= 65500 && static_cast<int32_t>(estimate * 65535) >= 65500) {
                        continue;
                    }
                    // The flatter the foreground, the harder the pull.
                    const uint32_t v = static_cast<uint32_t>(65535 - (lumaMax - lumaMin)) / 256;
                    // Blends by v, which is 255 for a foreground of even luma. A luma spread of
                    // 20000 gives v = 177, so a mean of 30000 pulls a channel of 10000 to 23882.
                    const auto pull = [&](uint32_t fc, uint32_t c) {
                        return static_cast<uint16_t>((fc * v + c * (255 - v)) / 255);
                    };
                    const Pixel16 pulled{pull(f.b, out[x].b), pull(f.g, out[x].g),
                                         pull(f.r, out[x].r), out[x].a};
                    // The pull can change the hue, so the similarity is looked up again and any
                    // remaining backdrop tint is greyed. The alpha passes through unchanged.
                    out[x] = Desaturate(pulled);
                }
            }
            progress.Advance(r1 - r0);
        }
    });
    return progress.Stopped() ? 0 : 1;
}
