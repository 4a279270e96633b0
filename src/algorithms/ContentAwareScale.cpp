#include "algorithms/ContentAwareScale.h"

#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Gradient energy of a position from its eight neighbours' luma.
inline uint8_t GradientEnergy(int32_t ul, int32_t u, int32_t ur, int32_t l, int32_t r, int32_t dl, int32_t d,
                              int32_t dr)
{
    const int32_t gx = std::abs((ul + l + dl) - (ur + r + dr)) / 3;
    const int32_t gy = std::abs((ul + u + ur) - (dl + d + dr)) / 3;
    return static_cast<uint8_t>(std::min(255, std::max(gx, gy)));
}

// Gradient energy of interior position x of a row, from the row and the
// rows above and below it.
inline uint8_t GradientEnergy(const uint8_t* up, const uint8_t* row, const uint8_t* down, int64_t x)
{
    return GradientEnergy(up[x - 1], up[x], up[x + 1], row[x - 1], row[x + 1], down[x - 1], down[x], down[x + 1]);
}

// The seam search keeps a position's cumulative cost and energy in one word.
constexpr uint32_t kEnergyBits = 8;
constexpr uint32_t kEnergyMask = 0xFF;

// The hot loop, built for processors with AVX2 (chosen at run time) and for
// any x86-64; integer minima and sums, so both give the same costs.
#define BREVANT_CLONES __attribute__((target_clones("avx2", "default")))

// Cumulative costs of positions lo..hi (0 <= lo <= hi < W) of a row of
// cells (cost << 8 | energy) from the row above: energy + the least cost of
// up[x - 1], up[x], up[x + 1] (only those inside 0..W - 1; the least cell
// holds the least cost). Only changed cells are written; the first and the
// last changed position go to changedLo and changedHi (changedLo > changedHi
// when none changed).
BREVANT_CLONES void UpdateCostRow(const uint32_t* __restrict up, uint32_t* __restrict row, int32_t lo, int32_t hi,
                                  int32_t W, int32_t& changedLo, int32_t& changedHi)
{
    int32_t first = -1, last = -1;
    auto scalar = [&](int32_t x) {
        uint32_t best = up[x];
        if (x > 0) best = std::min(best, up[x - 1]);
        if (x + 1 < W) best = std::min(best, up[x + 1]);
        const uint32_t e = row[x] & kEnergyMask;
        const uint32_t value = (e + (best >> kEnergyBits)) << kEnergyBits | e;
        if (value != row[x]) {
            row[x] = value;
            if (first < 0) first = x;
            last = x;
        }
    };
    int32_t x = lo;
    if (x == 0) scalar(x++);
    // Interior positions (both neighbours present) in blocks of 16, written
    // only when one of them changed; the old values of the last changed
    // block are kept to find its last change afterwards.
    constexpr int32_t kBlock = 16;
    const int32_t interiorEnd = std::min(hi, W - 2);
    int32_t lastBlock = -1;
    uint32_t saved[kBlock];
    for (; x + kBlock - 1 <= interiorEnd; x += kBlock) {
        uint32_t v[kBlock];
        uint32_t diff = 0;
        for (int32_t i = 0; i < kBlock; ++i) {
            const uint32_t best = std::min(std::min(up[x + i - 1], up[x + i]), up[x + i + 1]);
            const uint32_t e = row[x + i] & kEnergyMask;
            v[i] = (e + (best >> kEnergyBits)) << kEnergyBits | e;
            diff |= v[i] ^ row[x + i];
        }
        if (diff != 0) {
            if (first < 0) {
                int32_t i = 0;
                while (v[i] == row[x + i]) ++i;
                first = x + i;
            }
            std::memcpy(saved, row + x, sizeof(saved));
            std::memcpy(row + x, v, sizeof(v));
            lastBlock = x;
        }
    }
    if (lastBlock >= 0) {
        int32_t i = kBlock - 1;
        while (saved[i] == row[lastBlock + i]) --i;
        last = lastBlock + i;
    }
    for (; x <= hi; ++x) scalar(x);
    if (first < 0) {
        changedLo = 1;
        changedHi = 0;
    } else {
        changedLo = first;
        changedHi = last;
    }
}

template <class T>
void Transpose(const T* in, int32_t w, int32_t h, std::vector<T>& out)
{
    out.resize(size_t(int64_t{w} * h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) out[size_t(int64_t{x} * h + y)] = in[size_t(int64_t{y} * w + x)];
    }
}

struct Sum {
    uint64_t b = 0, g = 0, r = 0, a = 0;
    void Add(const Pixel16& p)
    {
        b += p.b;
        g += p.g;
        r += p.r;
        a += p.a;
    }
    Pixel16 Mean(uint64_t n) const
    {
        return Pixel16{static_cast<uint16_t>(b / n), static_cast<uint16_t>(g / n), static_cast<uint16_t>(r / n),
                       static_cast<uint16_t>(a / n)};
    }
};

// One destination line (a row, or a column with its steps) from one source
// line and its line of the order table. Half-resolution positions removed by
// seams 1 .. e - 1 are left out; the pixels of a left-out run are shared out
// into the kept pixels on either side of it.
void AssembleLine(const Pixel16* src, ptrdiff_t srcStep, Pixel16* dst, ptrdiff_t dstStep, int32_t dstCount,
                  const uint16_t* order, ptrdiff_t orderStep, int32_t halfCount, int32_t e)
{
    auto S = [&](int64_t i) -> const Pixel16& { return src[i * srcStep]; };
    auto D = [&](int64_t i) -> Pixel16& { return dst[i * dstStep]; };
    int32_t written = 0;
    int64_t previousRight = -1;  // destination index of the last kept position's right pixel
    int32_t run = 0;
    for (int32_t c = 0; c < halfCount && written < dstCount; ++c) {
        const uint16_t n = order[c * orderStep];
        if (n != 0 && n < e) {
            ++run;
            continue;
        }
        Pixel16 left = S(2 * int64_t{c});
        if (run > 0) {
            const int64_t runStart = 2 * int64_t{c - run};
            if (previousRight >= 0) {
                Sum sum;
                sum.Add(D(previousRight));
                for (int32_t i = 0; i < run; ++i) sum.Add(S(runStart + i));
                D(previousRight) = sum.Mean(uint64_t(run) + 1);
            }
            Sum sum;
            sum.Add(left);
            for (int32_t i = 0; i < run; ++i) sum.Add(S(2 * int64_t{c} - run + i));
            left = sum.Mean(uint64_t(run) + 1);
            run = 0;
        }
        D(written++) = left;
        previousRight = -1;
        if (written < dstCount) {
            previousRight = written;
            D(written++) = S(2 * int64_t{c} + 1);
        }
    }
}

}  // namespace

void CContentAwareScale::FreeSeamOrders()
{
    std::vector<uint16_t>().swap(m_verticalOrder);
    std::vector<uint16_t>().swap(m_horizontalOrder);
    m_tableWidth = m_tableHeight = 0;
}

int CContentAwareScale::Run()
{
    ContentAwareScaleParams block = m_block;
    if (!CopyParamBlock(block, m_params)) return 0;
    if (!m_source || !m_destination || !m_source->HasPixels() || m_source == m_destination) return 0;
    const ImageBGRA16& src = *m_source;
    if (!InRange(block.targetWidth, 0, src.width) || !InRange(block.targetHeight, 0, src.height)) return 0;
    if (block.protectMask) {
        const Gray8& mask = *block.protectMask;
        if (!mask.HasPixels() || mask.width != src.width || mask.height != src.height) return 0;
    }
    m_block = block;

    if (!m_block.analyseOnly && m_block.targetWidth == src.width && m_block.targetHeight == src.height) {
        SetProgress(100);
        return CopyImageBGRA16(*m_destination, m_source);
    }
    if (m_block.analyseOnly) return Analyse();
    if (!HasSeamOrders() || m_tableWidth != (src.width >> 1) || m_tableHeight != (src.height >> 1)) {
        if (!Analyse() || !HasSeamOrders()) return 0;
    }
    return Assemble();
}

int CContentAwareScale::Analyse()
{
    FreeSeamOrders();
    const ImageBGRA16& src = *m_source;
    const int32_t w2 = src.width >> 1;
    const int32_t h2 = src.height >> 1;
    // Seam numbers and positions are 16-bit.
    if (w2 < 1 || h2 < 1 || w2 > 65535 || h2 > 65535) return 0;
    if (!CreateGray8(*m_luma, w2, h2) || !CreateGray8(*m_energy, w2, h2)) return 0;

    RunRowsInParallel(h2, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const Pixel16* r0 = src.Row(2 * y);
            const Pixel16* r1 = src.Row(2 * y + 1);
            uint8_t* out = m_luma->Row(y);
            auto luma = [](const Pixel16& p) { return (3 * uint32_t{p.r} + 6 * uint32_t{p.g} + p.b) / 10; };
            for (int32_t x = 0; x < w2; ++x) {
                const uint32_t sum = luma(r0[2 * x]) + luma(r0[2 * x + 1]) + luma(r1[2 * x]) + luma(r1[2 * x + 1]);
                out[x] = static_cast<uint8_t>(sum >> 10);
            }
        }
    });
    std::memset(m_energy->data, 0, static_cast<size_t>(m_energy->byteSize));
    const Gray8* mask = m_block.protectMask;
    RunRowsInParallel(h2, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            uint8_t* e = m_energy->Row(y);
            if (y >= 1 && y + 1 < h2) {
                for (int32_t x = 1; x + 1 < w2; ++x) {
                    e[x] = GradientEnergy(m_luma->Row(y - 1), m_luma->Row(y), m_luma->Row(y + 1), x);
                }
            }
            if (mask) {
                const uint8_t* m = mask->Row(2 * y);
                for (int32_t x = 0; x < w2; ++x) {
                    const int32_t c = m[2 * x];
                    e[x] = static_cast<uint8_t>((c * 255 + (255 - c) * e[x]) / 255);
                }
            }
        }
    });
    SetProgress(10);
    if (IsCancelled()) return 1;

    const size_t count = size_t(int64_t{w2} * h2);
    try {
        m_verticalOrder.assign(count, 0);
        m_horizontalOrder.assign(count, 0);
    } catch (const std::bad_alloc&) {
        FreeSeamOrders();
        return 0;
    }
    // The two directions do not depend on each other: with help threads
    // they run side by side. Progress runs from 10 to 100 over the seams of
    // both; a cancel, or a direction that fails, stops the other one too.
    const int64_t total = std::max(0, w2 - m_block.targetWidth / 2) + std::max(0, h2 - m_block.targetHeight / 2);
    std::mutex progressLock;
    int64_t done[2] = {0, 0};  // guarded by progressLock
    std::atomic<bool> stop{false};
    std::atomic<int32_t> failed{0};
    RunRowsInParallel(2, 1, [&](int32_t first, int32_t end) {
        for (int32_t direction = first; direction < end; ++direction) {
            bool ok = false;
            try {
                const std::function<bool(int64_t)> progress = [&, direction](int64_t seams) {
                    std::lock_guard<std::mutex> guard(progressLock);
                    done[direction] = seams;
                    SetProgress(10 + static_cast<int32_t>((done[0] + done[1]) * 90 / std::max<int64_t>(total, 1)));
                    if (IsCancelled()) stop.store(true);
                    return !stop.load();
                };
                ok = !stop.load() && CarveDirection(direction == 1, progress);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            if (!ok) {
                failed.store(1);
                stop.store(true);
            }
        }
    });
    if (failed.load()) {
        FreeSeamOrders();
        return 0;
    }
    m_tableWidth = w2;
    m_tableHeight = h2;
    SetProgress(100);
    return 1;
}

int CContentAwareScale::CarveDirection(bool horizontal, const std::function<bool(int64_t)>& progress)
{
    const int32_t w2 = m_luma->width;
    const int32_t h2 = m_luma->height;
    const size_t count = size_t(int64_t{w2} * h2);
    const Gray8* mask = m_block.protectMask;
    try {
        // The mask at half resolution (its value at each block's top-left).
        std::vector<uint8_t> protect;
        if (mask) {
            protect.resize(count);
            for (int32_t y = 0; y < h2; ++y) {
                const uint8_t* m = mask->Row(2 * y);
                for (int32_t x = 0; x < w2; ++x) protect[size_t(int64_t{y} * w2 + x)] = m[2 * x];
            }
        }
        if (!horizontal) {
            return CarveSeams(m_luma->data, m_energy->data, mask ? protect.data() : nullptr, w2, h2,
                              m_block.targetWidth / 2, m_verticalOrder.data(), w2, 1, progress);
        }
        // Horizontal seams are vertical seams of the transposed planes; the
        // tie rules turn with them (topmost row for leftmost column, the
        // lower row for the right one).
        std::vector<uint8_t> luma, energy, turned;
        Transpose(m_luma->data, w2, h2, luma);
        Transpose(m_energy->data, w2, h2, energy);
        if (mask) {
            Transpose(protect.data(), w2, h2, turned);
            protect.swap(turned);
        }
        return CarveSeams(luma.data(), energy.data(), mask ? protect.data() : nullptr, h2, w2,
                          m_block.targetHeight / 2, m_horizontalOrder.data(), 1, w2, progress);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CContentAwareScale::CarveSeams(const uint8_t* luma, const uint8_t* energy, const uint8_t* protect, int32_t w,
                                   int32_t h, int32_t keepWidth, uint16_t* order, ptrdiff_t orderRowStep,
                                   ptrdiff_t orderColumnStep, const std::function<bool(int64_t)>& progress)
{
    const int64_t stride = w;
    const size_t count = size_t(int64_t{w} * h);
    // Each current position holds its cumulative cost and its energy in one
    // word (cost << 8 | energy; a cost is at most 255 x h, below 2^24), and
    // the original column it came from. The luma is read from the original
    // plane through that column, so it never moves.
    std::unique_ptr<uint32_t[]> cellPlane(new uint32_t[count]);
    std::unique_ptr<uint16_t[]> columnPlane(new uint16_t[count]);
    uint32_t* cell = cellPlane.get();
    uint16_t* column = columnPlane.get();
    std::vector<int32_t> seam(static_cast<size_t>(h));
    // Row y's current positions start at y * stride + start[y]: a seam
    // position takes the shorter side of its row with it, moving the part
    // before it one place right (and the start with it) or the part after it
    // one place left.
    std::vector<int64_t> start(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
        start[size_t(y)] = y * stride;
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y * stride + x);
            column[i] = static_cast<uint16_t>(x);
            cell[i] = energy[i];
        }
    }
    auto at = [&](int32_t y) { return start[size_t(y)]; };
    auto costOf = [](uint32_t c) { return c >> kEnergyBits; };
    // M at (x, y) from row y - 1 over the current width W, with the energy.
    auto cellValue = [&](int32_t y, int32_t x, int32_t W) {
        const uint32_t* up = &cell[size_t(at(y - 1))];
        uint32_t best = up[x];
        if (x > 0) best = std::min(best, up[x - 1]);
        if (x + 1 < W) best = std::min(best, up[x + 1]);
        const uint32_t e = cell[size_t(at(y) + x)] & kEnergyMask;
        return (e + costOf(best)) << kEnergyBits | e;
    };
    auto fullPass = [&](int32_t W) {
        for (int32_t x = 0; x < W; ++x) {
            uint32_t& c = cell[size_t(at(0) + x)];
            c = (c & kEnergyMask) << kEnergyBits | (c & kEnergyMask);
        }
        for (int32_t y = 1; y < h; ++y) {
            for (int32_t x = 0; x < W; ++x) cell[size_t(at(y) + x)] = cellValue(y, x, W);
        }
    };
    // The order entries of the last seams, written out together a batch at a
    // time: for the vertical table the entries of one row then lie together.
    constexpr int32_t kBatch = 64;
    std::vector<uint16_t> pending(size_t(kBatch) * size_t(h));
    int32_t pendingSeams = 0;
    uint16_t firstPending = 1;
    auto flush = [&] {
        if (orderColumnStep == 1) {
            for (int32_t y = 0; y < h; ++y) {
                uint16_t* row = order + y * orderRowStep;
                for (int32_t j = 0; j < pendingSeams; ++j) {
                    row[pending[size_t(j) * size_t(h) + size_t(y)]] = static_cast<uint16_t>(firstPending + j);
                }
            }
        } else {
            for (int32_t j = 0; j < pendingSeams; ++j) {
                const uint16_t* columns = &pending[size_t(j) * size_t(h)];
                for (int32_t y = 0; y < h; ++y) {
                    order[y * orderRowStep + columns[y] * orderColumnStep] = static_cast<uint16_t>(firstPending + j);
                }
            }
        }
        firstPending = static_cast<uint16_t>(firstPending + pendingSeams);
        pendingSeams = 0;
    };

    // The energy beside a removed position (the position before it and the
    // one that moved into its place) is recomputed where the position has
    // neighbours on all sides. The protect mask is applied again: without it
    // every seam that passes a protected area would strip its edge column of
    // protection, and the next seam could take it.
    auto recomputeEnergy = [&](int32_t y, int32_t W) {
        const int32_t s = seam[size_t(y)];
        const uint16_t* up = &column[size_t(at(y - 1))];
        const uint16_t* row = &column[size_t(at(y))];
        const uint16_t* down = &column[size_t(at(y + 1))];
        const uint8_t* lumaUp = luma + (y - 1) * stride;
        const uint8_t* lumaRow = luma + y * stride;
        const uint8_t* lumaDown = luma + (y + 1) * stride;
        for (int32_t x = std::max(s - 1, 1); x <= s && x + 1 < W; ++x) {
            int32_t e = GradientEnergy(lumaUp[up[x - 1]], lumaUp[up[x]], lumaUp[up[x + 1]], lumaRow[row[x - 1]],
                                       lumaRow[row[x + 1]], lumaDown[down[x - 1]], lumaDown[down[x]],
                                       lumaDown[down[x + 1]]);
            if (protect) {
                const int32_t c = protect[size_t(y * stride) + row[x]];
                e = (c * 255 + (255 - c) * e) / 255;
            }
            uint32_t& target = cell[size_t(at(y) + x)];
            target = (target & ~kEnergyMask) | static_cast<uint32_t>(e);
        }
    };
    // After a seam only positions near it, and those below a changed cost,
    // can differ from the shifted costs: row y recomputes those from row
    // y - 1, whose changed range it is given and replaces with its own.
    int32_t changedLo = 1, changedHi = 0;
    auto updateCosts = [&](int32_t y, int32_t W) {
        int32_t lo = std::min(seam[size_t(y)], seam[size_t(y - 1)]) - 2;
        int32_t hi = std::max(seam[size_t(y)], seam[size_t(y - 1)]) + 1;
        if (changedLo <= changedHi) {
            lo = std::min(lo, changedLo - 1);
            hi = std::max(hi, changedHi + 1);
        }
        lo = std::max(lo, 0);
        hi = std::min(hi, W - 1);
        UpdateCostRow(&cell[size_t(at(y - 1))], &cell[size_t(at(y))], lo, hi, W, changedLo, changedHi);
    };
    // How far ahead the rows a pass will reach are fetched into the cache.
    constexpr int32_t kAhead = 8;

    fullPass(w);
    for (int32_t W = w; W > keepWidth;) {
        // The seam ends at the leftmost least cost of the bottom row and is
        // traced upward; ties go right first, then to the centre. A seam
        // moves at most one place a row, so the rows ahead are fetched
        // around its present place.
        const uint32_t* bottom = &cell[size_t(at(h - 1))];
        int32_t a = 0;
        for (int32_t x = 1; x < W; ++x) {
            if (costOf(bottom[x]) < costOf(bottom[a])) a = x;
        }
        seam[size_t(h - 1)] = a;
        for (int32_t y = h - 1; y > 0; --y) {
            if (y > kAhead) __builtin_prefetch(&cell[size_t(at(y - kAhead) + a)]);
            const uint32_t* up = &cell[size_t(at(y - 1))];
            int32_t next = a;
            uint32_t best = costOf(up[a]);
            if (a + 1 < W && costOf(up[a + 1]) <= best) {
                next = a + 1;
                best = costOf(up[a + 1]);
            }
            if (a > 0 && costOf(up[a - 1]) < best) next = a - 1;
            a = next;
            seam[size_t(y - 1)] = a;
        }

        // One pass down the rows: each row leaves out its seam position,
        // then the row above it (whose neighbours have all moved now) gets
        // its energy and costs for the next seam.
        uint16_t* removed = &pending[size_t(pendingSeams) * size_t(h)];
        const bool incremental = !m_fullCostPass && W - 1 > keepWidth;
        changedLo = 1;
        changedHi = 0;
        for (int32_t y = 0; y < h; ++y) {
            if (y + 2 * kAhead < h) {
                const size_t ahead = size_t(at(y + 2 * kAhead) + seam[size_t(y + 2 * kAhead)]);
                __builtin_prefetch(&cell[ahead]);
                __builtin_prefetch(&column[ahead]);
            }
            if (y + kAhead < h) {
                // The luma the energy of that row will read, found through
                // the column fetched earlier.
                const size_t ahead = size_t(at(y + kAhead) + seam[size_t(y + kAhead)]);
                __builtin_prefetch(luma + (y + kAhead) * stride + column[ahead]);
            }
            const int32_t s = seam[size_t(y)];
            const size_t base = size_t(at(y));
            removed[y] = column[base + size_t(s)];
            const size_t tail = size_t(W - s - 1);
            if (size_t(s) < tail) {
                std::memmove(&cell[base + 1], &cell[base], size_t(s) * sizeof(uint32_t));
                std::memmove(&column[base + 1], &column[base], size_t(s) * sizeof(uint16_t));
                ++start[size_t(y)];
            } else {
                std::memmove(&cell[base + s], &cell[base + s + 1], tail * sizeof(uint32_t));
                std::memmove(&column[base + s], &column[base + s + 1], tail * sizeof(uint16_t));
            }
            if (y >= 2) {
                recomputeEnergy(y - 1, W - 1);
                if (incremental) updateCosts(y - 1, W - 1);
            }
        }
        if (incremental && h >= 2) updateCosts(h - 1, W - 1);
        if (++pendingSeams == kBatch) flush();
        --W;
        if (m_fullCostPass && W > keepWidth) fullPass(W);
        if (W % 100 == 0 && !progress(w - W)) return 0;
    }
    flush();
    return 1;
}

int CContentAwareScale::Assemble()
{
    const ImageBGRA16& src = *m_source;
    ImageBGRA16& dst = *m_destination;
    const int32_t w2 = m_tableWidth;
    const int32_t h2 = m_tableHeight;
    const bool narrower = m_block.targetWidth < src.width;
    const int32_t width = narrower ? m_block.targetWidth : src.width;
    const int32_t height = narrower ? src.height : m_block.targetHeight;
    if (!CreateImageBGRA16(dst, width, height)) return 0;
    std::fill_n(dst.Pixels(), dst.pixelCount, Pixel16{0, 0, 0, 0});
    if (narrower) {
        const int32_t e = w2 - m_block.targetWidth / 2;
        RunRowsInParallel(height, 16, [&](int32_t first, int32_t end) {
            for (int32_t y = first; y < end; ++y) {
                const uint16_t* order = &m_verticalOrder[size_t(int64_t{std::min(h2 - 1, y / 2)} * w2)];
                AssembleLine(src.Row(y), 1, dst.Row(y), 1, width, order, 1, w2, e);
            }
        });
    } else {
        const int32_t e = h2 - m_block.targetHeight / 2;
        RunRowsInParallel(width, 16, [&](int32_t first, int32_t end) {
            for (int32_t x = first; x < end; ++x) {
                const uint16_t* order = &m_horizontalOrder[size_t(std::min(w2 - 1, x / 2))];
                AssembleLine(src.Pixels() + x, src.width, dst.Pixels() + x, dst.width, height, order, w2, h2, e);
            }
        });
    }
    SetProgress(100);
    return 1;
}
