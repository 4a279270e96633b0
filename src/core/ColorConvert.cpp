/*
 * Converts whole images and single pixels between 8-bit sRGB and the 16-bit working space, mostly
 * by table lookup plus a small mix of green into red and blue. BuildGammaTables fills the shared
 * tables once; afterwards the conversions only read them, which lets row blocks run in parallel
 * without locks. Most image functions check for pixels or equal sizes and then hand rows to
 * ForRows. The dithered conversion is the exception: its rows depend on one another, so it runs
 * its own threads and orders them with atomic counters.
 */
#include "core/ColorConvert.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Zero-filled until BuildTablesOnce has run, so a lookup before that would silently give black.
std::array<uint16_t, 256> g_srgbDecode;
std::array<uint16_t, 256> g_adobeDecode;
std::array<uint8_t, 65536> g_srgbEncode;

// The products of the change of primaries to the working space, one per
// decoded byte. Each is the same double the formula computes per pixel, so
// the sums and truncations stay exact.
double g_redFromRed[256];
double g_redFromGreen[256];
double g_blueFromBlue[256];
double g_blueFromGreen[256];

// The order of the loops matters: the product tables are computed from g_srgbDecode and would be
// zero if filled first.
void BuildTablesOnce()
{
    for (int i = 0; i < 256; ++i) {
        const double b = i / 256.0;
        const double c = b < 0.0404499 ? b / 12.92 : std::pow((b + 0.055) / 1.055, 2.4);
        // Byte 10 is the last on the linear part: 10 / 256 / 12.92 * 65536 = 198.1, stored as 198.
        // Byte 128 takes the power curve and gives 14027. Since b stays below 1, the rounded value
        // fits 16 bits.
        g_srgbDecode[i] = static_cast<uint16_t>(std::trunc(c * 65536 + 0.5));
        g_adobeDecode[i] = static_cast<uint16_t>(std::trunc(std::pow(b, 2.19921875) * 65536 + 0.5));
    }
    for (int i = 0; i < 65536; ++i) {
        const double b = i / 65536.0;
        const double c = b < 0.0031308 ? b * 12.92 : 1.055 * std::pow(b, 0.4166666666666667) - 0.055;
        // The topmost entries round to 256, which would wrap to 0 in a byte and turn the brightest
        // values black; the minimum holds them at 255.
        g_srgbEncode[i] = static_cast<uint8_t>(std::min(255.0, std::trunc(c * 256 + 0.5)));
    }
    for (int i = 0; i < 256; ++i) {
        // Each pair of weights adds up to slightly more than 1 (1.000002 for red, 1.000005 for
        // blue). The truncated sum of a grey pixel therefore lands exactly on its green value, and
        // greys stay grey.
        g_redFromRed[i] = 0.715146 * g_srgbDecode[i];
        g_redFromGreen[i] = 0.284856 * g_srgbDecode[i];
        g_blueFromBlue[i] = 0.958839 * g_srgbDecode[i];
        g_blueFromGreen[i] = 0.041166 * g_srgbDecode[i];
    }
}

// Takes 64 bits so that a sum can be formed without overflow before it is limited; high must fit
// in T.
template <class T>
T ClampTo(int64_t v, int64_t high)
{
    return static_cast<T>(v < 0 ? 0 : (v > high ? high : v));
}

// Clamped to 0..65535 and truncated, in a branch-free form the compiler
// vectorises.
inline uint16_t ClampTrunc16(double v)
{
    return static_cast<uint16_t>(static_cast<int32_t>(std::min(std::max(v, 0.0), 65535.0)));
}

// Full alpha is a special case because 255 * 256 = 65280 would fall short of opaque. Taking the
// high byte restores the original in both cases: 65535 gives 255, 32768 gives 128.
uint16_t AlphaTo16(uint8_t a) { return a == 255 ? 65535 : static_cast<uint16_t>(a * 256); }

// Linear sRGB red and blue of a working-space pixel, clamped.
uint16_t RedToSrgb(const Pixel16& p) { return ClampTrunc16(p.r + 0.39832 * (p.r - p.g)); }
// Undoes the mixing of green done by ConvertPixelFromSrgb. The differences are signed, so
// saturated colours can leave the range: r = 60000 with g = 10000 gives 79916 for red and is
// clamped to 65535, while r = 10000 with g = 60000 goes negative and becomes 0.
uint16_t BlueToSrgb(const Pixel16& p) { return ClampTrunc16(p.b + 0.0429289 * (p.b - p.g)); }

// Whole-image loops split by rows; a task gets at least about 64K pixels so
// thumbnails stay on the caller's thread.
template <class Fn>
void ForRows(int32_t width, int32_t height, Fn&& fn)
{
    // A width of 1000 gives blocks of at least 65 rows; the inner maximum avoids a division by
    // zero.
    const int32_t minRows = std::max<int32_t>(1, 65536 / std::max<int32_t>(1, width));
    platform::ParallelForRows(height, minRows, fn);
}

bool SameSize(const ImageBGRA16& a, const ImageBGRA8& b)
{
    return a.HasPixels() && b.HasPixels() && a.width == b.width && a.height == b.height;
}

// Gives one colour channel at hue position t, measured in turns: a rise from p to q over the first
// sixth, q up to one half, a fall back to p by two thirds, then p. With p = 0 and q = 1, t = 1/12
// gives 0.5.
double HslHue(double p, double q, double t)
{
    // Callers pass the hue shifted by a third either way, so one wrap in each direction is enough.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return p + (q - p) * (6 * t);
    if (2 * t < 1) return q;
    if (3 * t < 2) return p + (q - p) * (2.0 / 3.0 - t) * 6;
    return p;
}

// Expects v within 0..1; nothing is clamped here, and a value outside would not fit the cast.
uint16_t Scale16(double v) { return static_cast<uint16_t>(std::trunc(v * 65535)); }

}  // namespace

// Read-only views of the private arrays. Binding a reference to a static object needs no run-time
// code, so these are usable even from static initialisers in other files.
const std::array<uint16_t, 256>& SrgbDecodeTable = g_srgbDecode;
const std::array<uint16_t, 256>& AdobeDecodeTable = g_adobeDecode;
const std::array<uint8_t, 65536>& SrgbEncodeTable = g_srgbEncode;

void BuildGammaTables()
{
    // The language guarantees that a local static is initialised once and that concurrent callers
    // block until it is done; the comma expression turns the void call into an initialiser.
    static const bool built = (BuildTablesOnce(), true);
    (void)built;
}

Pixel16 ConvertPixelFromSrgb(const Pixel8& s)
{
    Pixel16 p;
    p.g = g_srgbDecode[s.g];
    // The sums stay below 65536 (at most about 64955.3), so the cast needs no clamp.
    p.b = static_cast<uint16_t>(g_blueFromBlue[s.b] + g_blueFromGreen[s.g]);
    p.r = static_cast<uint16_t>(g_redFromRed[s.r] + g_redFromGreen[s.g]);
    p.a = AlphaTo16(s.a);
    return p;
}

void ConvertImageFromSrgb(ImageBGRA16& target, const ImageBGRA8& source)
{
    // Rows of both images are walked with one width and height, so a mismatch would run past the
    // smaller one.
    if (!SameSize(target, source)) return;
    ForRows(source.width, source.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const Pixel8* in = source.Row(y);
            Pixel16* out = target.Row(y);
            for (int32_t x = 0; x < source.width; ++x) out[x] = ConvertPixelFromSrgb(in[x]);
        }
    });
}

void DecodeImageToBGRA16(ImageBGRA16& target, const ImageBGRA8& source)
{
    if (!SameSize(target, source)) return;
    ForRows(source.width, source.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const Pixel8* in = source.Row(y);
            Pixel16* out = target.Row(y);
            for (int32_t x = 0; x < source.width; ++x) {
                out[x] = {g_srgbDecode[in[x].b], g_srgbDecode[in[x].g], g_srgbDecode[in[x].r],
                          AlphaTo16(in[x].a)};
            }
        }
    });
}

int ConvertImageByColorSpace(ImageBGRA16& target, const ImageBGRA8* source, int colorSpace)
{
    if (!source || !source->HasPixels()) return 0;
    // Created before the fill because both converters silently do nothing unless the sizes match.
    if (!CreateImageBGRA16(target, source->width, source->height)) return 0;
    if (colorSpace == 2) {
        DecodeImageToBGRA16(target, *source);
    } else {
        ConvertImageFromSrgb(target, *source);
    }
    return 1;
}

Pixel8 ConvertPixelToBGRA8(const Pixel16& p)
{
    return {g_srgbEncode[BlueToSrgb(p)], g_srgbEncode[p.g], g_srgbEncode[RedToSrgb(p)],
            static_cast<uint8_t>(p.a >> 8)};
}

void ConvertImageToBGRA8(const ImageBGRA16& source, ImageBGRA8& target)
{
    if (!SameSize(source, target)) return;
    ForRows(source.width, source.height, [&](int32_t begin, int32_t end) {
        // The change of primaries runs over a row first in a plain loop the
        // compiler vectorises; the table lookups follow.
        std::vector<uint16_t> red(source.width), blue(source.width);
        for (int32_t y = begin; y < end; ++y) {
            const Pixel16* in = source.Row(y);
            Pixel8* out = target.Row(y);
            for (int32_t x = 0; x < source.width; ++x) {
                // The same formulas as RedToSrgb and BlueToSrgb, written out for the loop. They
                // must be changed together, or ConvertPixelToBGRA8 would disagree with the
                // whole-image conversion.
                red[x] = ClampTrunc16(in[x].r + 0.39832 * (in[x].r - in[x].g));
                blue[x] = ClampTrunc16(in[x].b + 0.0429289 * (in[x].b - in[x].g));
            }
            for (int32_t x = 0; x < source.width; ++x) {
                out[x] = {g_srgbEncode[blue[x]], g_srgbEncode[in[x].g], g_srgbEncode[red[x]],
                          static_cast<uint8_t>(in[x].a >> 8)};
            }
        }
    });
}

int ConvertImageToBGRA8New(ImageBGRA8& target, const ImageBGRA16& source)
{
    if (!source.HasPixels()) return 0;
    if (!CreateImageBGRA8(target, source.width, source.height)) return 0;
    ConvertImageToBGRA8(source, target);
    return 1;
}

void ConvertToLinearSrgb16(ImageBGRA16& image)
{
    if (!image.HasPixels()) return;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            Pixel16* row = image.Row(y);
            for (int32_t x = 0; x < image.width; ++x) {
                // Not idempotent: a second call on the same image would apply the change of
                // primaries again.
                const Pixel16 p = row[x];
                row[x].r = RedToSrgb(p);
                row[x].b = BlueToSrgb(p);
            }
        }
    });
}

// Each pixel is encoded to a byte, and the difference to what that byte decodes to is passed on to
// its right, lower and lower-right neighbours. Workers take rows from a counter, load the
// following row into the ring, then work in chunks, waiting on the row above and publishing their
// own progress for the row below. The source is only read; the errors accumulate in the ring.
int ConvertImageToBGRA8Dithered(ImageBGRA8& target, const ImageBGRA16& source)
{
    if (!source.HasPixels()) return 0;
    if (!CreateImageBGRA8(target, source.width, source.height)) return 0;
    const int32_t width = source.width;
    const int32_t height = source.height;

    // Rows run as a wavefront: pixel x of a row starts once the row above has
    // finished pixel x + 1, so every clamped sum happens in the same order as
    // in a single pass from the top-left. Errors only reach the next row, so a
    // ring of rows of the linear copy replaces a copy of the whole image.
    const bool wide = width >= 1024 && source.pixelCount >= 262144;
    const int workers = wide ? std::min(platform::ProcessorCount(), 16) : 1;
    // With 4 workers there are 6 slots, so row 10 loads row 11 into the slot that held row 5.
    // Unfinished rows are consecutive, because no row can finish before the one above it.
    const int32_t ringRows = workers + 2;
    // Progress is published per chunk rather than per pixel, which keeps the atomic traffic low.
    constexpr int32_t kChunk = 256;
    // A row that catches up with the one above waits for this much more of it,
    // so rows do not hand over every chunk.
    constexpr int32_t kSlack = 2048;
    std::vector<Pixel16> ring;
    std::vector<std::atomic<int32_t>> done;    // pixels finished, per row
    std::vector<std::atomic<int32_t>> wanted;  // what the row below waits for
    try {
        ring.resize(static_cast<size_t>(ringRows) * width);
        done = std::vector<std::atomic<int32_t>>(height);
        wanted = std::vector<std::atomic<int32_t>>(height);
    } catch (const std::bad_alloc&) {
        // The target has already been created at this point, so a failure here leaves it at the
        // new size without converted pixels.
        return 0;
    }
    // Starting at the full width means a row wakes nobody before its end unless the row below has
    // lowered the value.
    for (auto& w : wanted) w.store(width);
    auto slot = [&](int32_t row) { return ring.data() + static_cast<size_t>(row % ringRows) * width; };
    auto loadLinear = [&](int32_t row) {
        const Pixel16* in = source.Row(row);
        Pixel16* out = slot(row);
        for (int32_t x = 0; x < width; ++x) out[x] = {BlueToSrgb(in[x]), in[x].g, RedToSrgb(in[x]), in[x].a};
    };
    // A finished row always notifies; before that only once the row below's
    // target is reached. Sequentially consistent stores and loads of done and
    // wanted on both sides make sure a waiter never misses its notification.
    auto waitFor = [&](int32_t row, int32_t pixels, bool slack) {
        if (done[row].load() >= pixels) return;
        // In a row 6000 wide, a wait for 257 pixels becomes a wait for 2305, so the waiter wakes
        // less often.
        const int32_t target = slack ? std::min(width, pixels + kSlack) : pixels;
        // Waits without slack are for the full width, which notifies regardless of wanted, so they
        // need not register a target.
        if (slack) wanted[row].store(target);
        // Passing the value just seen closes the gap between check and sleep: if done has changed
        // meanwhile, wait returns at once.
        for (int32_t seen; (seen = done[row].load()) < target;) done[row].wait(seen);
    };
    auto publish = [&](int32_t row, int32_t pixels) {
        // Stored only after the chunk's errors are written; the row below reads this counter
        // before touching those pixels, which makes the writes visible to it.
        done[row].store(pixels);
        if (pixels == width || pixels >= wanted[row].load()) done[row].notify_all();
    };
    // Clamping after each addition makes the order count: 65000 + 1000 - 600 ends at 64935, but
    // 65000 - 600 + 1000 at 65400.
    auto spread = [](uint16_t& value, int32_t error) { value = ClampTo<uint16_t>(int64_t{value} + error, 65535); };

    auto processRow = [&](int32_t y) {
        const bool lastRow = y == height - 1;
        if (!lastRow) {
            // The slot of the next row last held a row that must be finished.
            if (y + 1 - ringRows >= 0) waitFor(y + 1 - ringRows, width, false);
            // Must precede the first publish of this row: the row below starts on that signal and
            // expects its slot to be loaded, and errors spread earlier would be overwritten.
            loadLinear(y + 1);
        }
        Pixel16* current = slot(y);
        Pixel16* next = lastRow ? nullptr : slot(y + 1);
        Pixel8* out = target.Row(y);
        for (int32_t begin = 0; begin < width; begin += kChunk) {
            const int32_t end = std::min(width, begin + kChunk);
            // One pixel beyond the chunk is needed: pixel 255 adds to pixel 256, which must first
            // have received the shares of pixels 255 and 256 above. That makes 257 finished pixels
            // for end = 256.
            if (y > 0) waitFor(y - 1, std::min(width, end + 1), true);
            for (int32_t x = begin; x < end; ++x) {
                Pixel16& p = current[x];
                const uint8_t b = g_srgbEncode[p.b];
                const uint8_t g = g_srgbEncode[p.g];
                const uint8_t r = g_srgbEncode[p.r];
                out[x] = {b, g, r, static_cast<uint8_t>(p.a >> 8)};
                if (lastRow || x == width - 1) continue;
                // The error is measured against the decode table: 65535 encodes to 255, which
                // decodes to 64955, leaving 580 to spread as 232, 232 and 116.
                const int32_t eb = p.b - g_srgbDecode[b];
                const int32_t eg = p.g - g_srgbDecode[g];
                const int32_t er = p.r - g_srgbDecode[r];
                Pixel16& right = current[x + 1];
                Pixel16& below = next[x];
                Pixel16& belowRight = next[x + 1];
                // Integer division truncates towards zero, so small remainders are dropped: an
                // error of 7 spreads 2, 2 and 1.
                spread(right.b, 2 * eb / 5);
                spread(right.g, 2 * eg / 5);
                spread(right.r, 2 * er / 5);
                spread(below.b, 2 * eb / 5);
                spread(below.g, 2 * eg / 5);
                spread(below.r, 2 * er / 5);
                spread(belowRight.b, eb / 5);
                spread(belowRight.g, eg / 5);
                spread(belowRight.r, er / 5);
            }
            publish(y, end);
        }
    };

    // Rows are taken strictly in order, so every row a taken row waits for is
    // already taken by a running worker; fewer workers than asked only slow it.
    std::atomic<int32_t> nextRow{0};
    auto work = [&] {
        for (int32_t y; (y = nextRow.fetch_add(1)) < height;) processRow(y);
    };
    // Row 0 has no row above to load it, and it must be ready before any worker starts.
    loadLinear(0);
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is itself a worker; with a single worker no thread is
    // created.
    for (int i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    // The workers hold references to the locals of this function, so they must end before it
    // returns.
    for (auto& thread : threads) thread.join();
    return 1;
}

int ImageToLumaGray8(Gray8& plane, const ImageBGRA16& image)
{
    if (!image.HasPixels()) return 0;
    if (!CreateGray8(plane, image.width, image.height)) return 0;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            const Pixel16* in = image.Row(y);
            uint8_t* out = plane.Row(y);
            // The luma is taken on the linear values and encoded afterwards; a grey of 14027 gives
            // 128.
            for (int32_t x = 0; x < image.width; ++x) out[x] = g_srgbEncode[Luminance16(in[x])];
        }
    });
    return 1;
}

namespace {

// One row of each conversion; vector lanes chosen at run time.
__attribute__((target_clones("avx2", "default"))) void RowToYCbCr16(Pixel16* row, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        // All three channels are copied out first because Y, Cb and Cr overwrite the same slots.
        const int32_t r = row[x].r, g = row[x].g, b = row[x].b;
        // The weights add up to 1024, so grey keeps its value and y stays within 65535; the sum
        // fits 32 bits.
        const int32_t y = (306 * r + 601 * g + 117 * b) >> 10;
        const int32_t cb = (((b - y) * 579) >> 10) + 32768;
        const int32_t cr = (((r - y) * 730) >> 10) + 32768;
        row[x].r = static_cast<uint16_t>(y);
        // Clamping is needed at the extremes: pure blue of 65535 has y = 7487 and cb = 65590,
        // which would wrap to a small value.
        row[x].g = ClampTo<uint16_t>(cb, 65535);
        row[x].b = ClampTo<uint16_t>(cr, 65535);
    }
}

__attribute__((target_clones("avx2", "default"))) void RowFromYCbCr16(Pixel16* row, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        const int32_t y = row[x].r, cb = row[x].g, cr = row[x].b;
        // The offset is subtracted before the shift, so chroma of 32768 contributes exactly 0. For
        // green, 1083 is the sum of 731 and 352.
        const int32_t r = y + ((1437 * cr - 1437 * 32768) >> 10);
        const int32_t g = y - ((731 * cr + 352 * cb - 1083 * 32768) >> 10);
        const int32_t b = y + ((1812 * cb - 1812 * 32768) >> 10);
        row[x].r = ClampTo<uint16_t>(r, 65535);
        row[x].g = ClampTo<uint16_t>(g, 65535);
        row[x].b = ClampTo<uint16_t>(b, 65535);
    }
}

}  // namespace

void ImageToYCbCr16(ImageBGRA16& image)
{
    if (!image.HasPixels()) return;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t yRow = begin; yRow < end; ++yRow) RowToYCbCr16(image.Row(yRow), image.width);
    });
}

void YCbCr16ToImage(ImageBGRA16& image)
{
    if (!image.HasPixels()) return;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t yRow = begin; yRow < end; ++yRow) RowFromYCbCr16(image.Row(yRow), image.width);
    });
}

void ImageToYCbCr8(ImageBGRA8& image)
{
    if (!image.HasPixels()) return;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t yRow = begin; yRow < end; ++yRow) {
            Pixel8* row = image.Row(yRow);
            for (int32_t x = 0; x < image.width; ++x) {
                // The 8-bit twin of RowToYCbCr16, with 128 as the neutral chroma; the same rule of
                // reading before writing applies.
                const int32_t r = row[x].r, g = row[x].g, b = row[x].b;
                const int32_t y = (306 * r + 601 * g + 117 * b) >> 10;
                const int32_t cb = (((b - y) * 579) >> 10) + 128;
                const int32_t cr = (((r - y) * 730) >> 10) + 128;
                row[x].r = static_cast<uint8_t>(y);
                row[x].g = ClampTo<uint8_t>(cb, 255);
                row[x].b = ClampTo<uint8_t>(cr, 255);
            }
        }
    });
}

void YCbCr8ToImage(ImageBGRA8& image)
{
    if (!image.HasPixels()) return;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t yRow = begin; yRow < end; ++yRow) {
            Pixel8* row = image.Row(yRow);
            for (int32_t x = 0; x < image.width; ++x) {
                const int32_t y = row[x].r, cb = row[x].g, cr = row[x].b;
                const int32_t r = y + ((1437 * cr - 183936) >> 10);
                // The constants are the weights times 128 (731 * 128 = 93568), so neutral chroma
                // returns y in all three channels.
                const int32_t g = y - ((731 * cr + 352 * (cb - 128) - 93568) >> 10);
                const int32_t b = y + (((cb - 128) * 1812) >> 10);
                row[x].r = ClampTo<uint8_t>(r, 255);
                row[x].g = ClampTo<uint8_t>(g, 255);
                row[x].b = ClampTo<uint8_t>(b, 255);
            }
        }
    });
}

void RgbToHsl16(Pixel16* pixels, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        Pixel16& p = pixels[i];
        const double r = p.r / 65535.0, g = p.g / 65535.0, b = p.b / 65535.0;
        const double max = std::max({r, g, b});
        const double min = std::min({r, g, b});
        const double l = (max + min) / 2;
        double h = 0, s = 0;
        // Grey pixels keep hue and saturation 0; the divisions by d below would otherwise be by
        // zero.
        if (max != min) {
            const double d = max - min;
            // Neither divisor can be 0 here: max is above min, so max + min is positive and max +
            // min is below 2.
            s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
            const double dR = ((max - r) / 6 + d / 2) / d;
            const double dG = ((max - g) / 6 + d / 2) / d;
            const double dB = ((max - b) / 6 + d / 2) / d;
            if (r == max) {
                h = dB - dG;
            } else if (g == max) {
                h = 1.0 / 3.0 + dR - dB;
            } else {
                h = 2.0 / 3.0 + dG - dR;
            }
            // Hues just before red come out negative: magenta with r = b = 1 and g = 0 gives 0.5 -
            // 0.667 = -0.167, which wraps to 0.833.
            if (h < 0) h += 1;
            if (h > 1) h -= 1;
        }
        p.b = Scale16(l);
        p.g = Scale16(s);
        p.r = Scale16(h);
    }
}

void HslToRgb16(Pixel16* pixels, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        Pixel16& p = pixels[i];
        // Without saturation the hue has no effect, so lightness is copied exactly instead of
        // passing through rounding.
        if (p.g == 0) {
            p.r = p.g = p.b;
            continue;
        }
        const double l = p.b / 65535.0, s = p.g / 65535.0, h = p.r / 65535.0;
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double pp = 2 * l - q;
        // Red sits a third of a turn ahead of green and blue a third behind. At h = 0, s = 1 and l
        // = 0.5, q is 1 and pp is 0, so red gets q while green gets pp.
        p.r = Scale16(HslHue(pp, q, h + 1.0 / 3.0));
        p.g = Scale16(HslHue(pp, q, h));
        p.b = Scale16(HslHue(pp, q, h - 1.0 / 3.0));
    }
}

void ConvertAdobeRgb8ToSrgb8(ImageBGRA8& image)
{
    if (!image.HasPixels()) return;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t yRow = begin; yRow < end; ++yRow) {
            Pixel8* row = image.Row(yRow);
            for (int32_t x = 0; x < image.width; ++x) {
                const double r = g_adobeDecode[row[x].r];
                const double g = g_adobeDecode[row[x].g];
                const double b = g_adobeDecode[row[x].b];
                // The first three sums give XYZ from linear Adobe RGB, the next three linear sRGB
                // from XYZ. Each needs all three inputs, hence the copies above.
                const double cx = 0.57667 * r + 0.18556 * g + 0.18823 * b;
                const double cy = 0.29734 * r + 0.62736 * g + 0.07529 * b;
                const double cz = 0.02703 * r + 0.07069 * g + 0.99134 * b;
                // Colours outside sRGB leave the range (pure Adobe green gives a red of about -0.4
                // of full scale), and the clamp also keeps the table index valid.
                row[x].r = g_srgbEncode[ClampTrunc16(3.2406 * cx - 1.5372 * cy - 0.4986 * cz)];
                row[x].g = g_srgbEncode[ClampTrunc16(-0.9689 * cx + 1.8758 * cy + 0.0415 * cz)];
                row[x].b = g_srgbEncode[ClampTrunc16(0.0557 * cx - 0.2040 * cy + 1.057 * cz)];
            }
        }
    });
}

void SetAlphaFromLuma(ImageBGRA8& image)
{
    if (!image.HasPixels()) return;
    ForRows(image.width, image.height, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            Pixel8* row = image.Row(y);
            for (int32_t x = 0; x < image.width; ++x) {
                // The weights add up to 10, so white gives 255 and the result fits a byte; r =
                // 100, g = 50, b = 20 gives 620 / 10 = 62.
                row[x].a = static_cast<uint8_t>((3 * row[x].r + 6 * row[x].g + row[x].b) / 10);
            }
        }
    });
}
