/*
 * Checks content-aware scaling, which searches for seams at half resolution, numbers them in order
 * of removal and leaves out the first ones to reach the target size. The tests cover the assembled
 * picture, protect masks, refused input, cancelling and progress reports. The seam tables are
 * compared with a run that recomputes all costs, with stored fingerprints, and with PlainAnalysis,
 * a slow search that really shortens its rows. Since the tables must match bit for bit, the plain
 * search also fixes the rules for ties, rounding and borders.
 */
#include "algorithms/ContentAwareScale.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Compares all four channels, alpha included.
bool SamePixel(const Pixel16& a, const Pixel16& b) { return std::memcmp(&a, &b, sizeof(Pixel16)) == 0; }

// A target side of 0 asks for the complete seam order in that direction. The mask is stored as a
// pointer, so it has to outlive the run.
ContentAwareScaleParams Block(int32_t width, int32_t height, int32_t analyseOnly = 0, const Gray8* mask = nullptr)
{
    return ContentAwareScaleParams{sizeof(ContentAwareScaleParams), width, height, analyseOnly, mask, 0};
}

// Grey noise of modest contrast, so that every seam has a cost but none as
// high as a protected area.
void MakeNoise(ImageBGRA16& image, int32_t width, int32_t height, uint32_t seed)
{
    CreateImageBGRA16(image, width, height);
    uint32_t s = seed;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        // The unsigned overflow is intended: the sequence wraps and repeats exactly for a given
        // seed. The stored fingerprints depend on it, so changing the generator invalidates them.
        s = s * 1664525u + 1013904223u;
        // Uses the upper half of the state, since the low bits of such a generator repeat after
        // short periods. Values run from 0 to 29999, with a mean near 15000; kRed's luma is 3 x
        // 50000 / 10 = 15000.
        const uint16_t v = static_cast<uint16_t>((s >> 16) % 30000);
        image.Pixels()[i] = Pixel16{v, v, v, 65535};
    }
}

// Its luma equals the noise mean, so its edges cost no more than the noise.
constexpr Pixel16 kRed{0, 0, 50000, 65535};

// A flat red square (even position and size) on noise.
void PaintSquare(ImageBGRA16& image, int32_t x0, int32_t y0, int32_t side)
{
    for (int32_t y = y0; y < y0 + side; ++y) {
        for (int32_t x = x0; x < x0 + side; ++x) image.Row(y)[x] = kRed;
    }
}

int32_t RedInRow(const ImageBGRA16& image, int32_t y)
{
    int32_t n = 0;
    // Only exact matches count, so a red pixel averaged with a neighbour is not counted.
    for (int32_t x = 0; x < image.width; ++x) n += SamePixel(image.Row(y)[x], kRed);
    return n;
}

}  // namespace

TEST(ContentAwareScale, TargetEqualToTheSourceCopies)
{
    // Declared before the run so that it is there to record the reports.
    RecordingReceiver receiver;
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 31, 20);
    const ContentAwareScaleParams block = Block(31, 20);
    CContentAwareScale car;
    car.SetImages(src.get(), dst.get(), &block);
    ASSERT_EQ(car.Run(), 1);
    EXPECT_EQ(std::memcmp(src->data, dst->data, static_cast<size_t>(src->byteSize)), 0);
    EXPECT_EQ(receiver.Reports().back().first, 100);
    // An equal size needs no seams, so no tables are built.
    EXPECT_FALSE(car.HasSeamOrders());
}

TEST(ContentAwareScale, OneLessOnAnEvenSideLeavesOutNoSeam)
{
    // e = 1: nothing is left out, each line keeps its first w - 1 (h - 1)
    // pixels. Narrower and lower at once changes only the width.
    struct Case {
        const char* name;
        int32_t width, height;  // target
        // For 40 to 39 the half sizes are 20 and 19, so e = 1. Seam numbers start at 1 and only
        // those below e are left out, hence none. In the last case the requested height of 25 is
        // ignored and 30 rows remain.
        int32_t outWidth, outHeight;
    } cases[] = {{"narrower", 39, 30, 39, 30}, {"lower", 40, 29, 40, 29}, {"both", 39, 25, 39, 30}};
    ScopedImage<ImageBGRA16> src;
    FillPattern(*src, 40, 30);
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> dst;
        const ContentAwareScaleParams block = Block(c.width, c.height);
        CContentAwareScale car;
        car.SetImages(src.get(), dst.get(), &block);
        ASSERT_EQ(car.Run(), 1) << c.name;
        ASSERT_EQ(dst->width, c.outWidth) << c.name;
        ASSERT_EQ(dst->height, c.outHeight) << c.name;
        for (int32_t y = 0; y < c.outHeight; ++y) {
            for (int32_t x = 0; x < c.outWidth; ++x) {
                ASSERT_TRUE(SamePixel(dst->Row(y)[x], src->Row(y)[x])) << c.name << " " << x << "," << y;
            }
        }
    }
}

TEST(ContentAwareScale, AProtectedAreaSurvivesAHalfNarrowing)
{
    // A flat square costs nothing inside, so unprotected seams run through
    // it; under a protect mask its energy is 255 and the seams go round.
    ScopedImage<ImageBGRA16> src, plain, kept;
    MakeNoise(*src, 160, 80, 7);
    PaintSquare(*src, 60, 20, 30);
    ScopedImage<Gray8> mask;
    CreateGray8(*mask, 160, 80);
    std::memset(mask->data, 0, static_cast<size_t>(mask->byteSize));
    // Covers exactly the painted square, columns 60 to 89 and rows 20 to 49.
    for (int32_t y = 20; y < 50; ++y) std::memset(mask->Row(y) + 60, 255, 30);

    const ContentAwareScaleParams unprotected = Block(80, 80);
    CContentAwareScale carPlain;
    carPlain.SetImages(src.get(), plain.get(), &unprotected);
    ASSERT_EQ(carPlain.Run(), 1);
    const ContentAwareScaleParams protectedBlock = Block(80, 80, 0, mask.get());
    CContentAwareScale carKept;
    carKept.SetImages(src.get(), kept.get(), &protectedBlock);
    ASSERT_EQ(carKept.Run(), 1);
    ASSERT_EQ(kept->width, 80);
    ASSERT_EQ(kept->height, 80);
    // Only the width changes, so the square is still found in its original rows.
    for (int32_t y = 20; y < 50; ++y) {
        // Only the square's outermost pixels may be mixed with a seam beside it.
        EXPECT_GE(RedInRow(*kept, y), 28) << "row " << y;
        EXPECT_LT(RedInRow(*plain, y), 20) << "row " << y;
    }
}

TEST(ContentAwareScale, UpdatingOnlyTheCostsASeamChangedGivesTheSameTables)
{
    // Targets of 0 run the order down to nothing; 60 x 41 stops early, so part of each table stays
    // 0.
    struct Case {
        const char* name;
        int32_t w, h, targetWidth, targetHeight;
        bool mask;
    } cases[] = {{"full order", 130, 90, 0, 0, false},
                 {"partial with mask", 121, 77, 60, 41, true},
                 {"flat picture (ties everywhere)", 64, 50, 0, 0, false}};
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> src, a, b;
        MakeNoise(*src, c.w, c.h, 99);
        if (c.name[0] == 'f') std::fill_n(src->Pixels(), src->pixelCount, Pixel16{5, 5, 5, 65535});
        PaintSquare(*src, 20, 10, 16);
        ScopedImage<Gray8> mask;
        CreateGray8(*mask, c.w, c.h);
        for (int32_t y = 0; y < c.h; ++y) {
            // A mask with many different values exercises the blend between protection and picture
            // energy, not only its two ends.
            for (int32_t x = 0; x < c.w; ++x) mask->Row(y)[x] = static_cast<uint8_t>((x * 5 + y * 3) % 256);
        }
        const ContentAwareScaleParams block = Block(c.targetWidth, c.targetHeight, 1, c.mask ? mask.get() : nullptr);
        CContentAwareScale incremental, full;
        // Makes this object recompute every cost after each seam; it has to be set before Run. The
        // other object updates only what the last seam affected.
        full.m_fullCostPass = true;
        incremental.SetImages(src.get(), a.get(), &block);
        full.SetImages(src.get(), b.get(), &block);
        ASSERT_EQ(incremental.Run(), 1) << c.name;
        ASSERT_EQ(full.Run(), 1) << c.name;
        ASSERT_TRUE(incremental.HasSeamOrders()) << c.name;
        EXPECT_EQ(incremental.VerticalOrder(), full.VerticalOrder()) << c.name;
        EXPECT_EQ(incremental.HorizontalOrder(), full.HorizontalOrder()) << c.name;
        // Every half-resolution position of a row is removed by its own
        // seam, once, when the order runs down to nothing.
        if (c.targetWidth == 0) {
            const int32_t w2 = c.w / 2;
            std::vector<int32_t> seen(static_cast<size_t>(w2) + 1, 0);
            // Row 5 of the table, which holds w2 entries per row. A complete order uses each
            // number from 1 to w2 once, so slot 0 has to stay empty.
            for (int32_t x = 0; x < w2; ++x) ++seen[incremental.VerticalOrder()[size_t(5 * w2 + x)]];
            EXPECT_EQ(seen[0], 0) << c.name;
            for (int32_t n = 1; n <= w2; ++n) ASSERT_EQ(seen[size_t(n)], 1) << c.name << " seam " << n;
        }
    }
}

TEST(ContentAwareScale, SeamTablesOfFixedPicturesStayTheSame)
{
    // The tables of a few pictures as the plain carving (one row shifted
    // left per seam, every row by one thread) first gave them, kept as
    // fingerprints: a faster carving must give them bit for bit.
    ScopedAlgorithmThread thread(4);
    // The partial targets limit the work: the large picture needs only 1024 - 995 = 29 vertical
    // and 1025 - 997 = 28 horizontal seams. The 3-pixel-wide one has a single half-resolution
    // column.
    struct Case {
        int32_t w, h, targetWidth, targetHeight;
        bool mask;
        uint64_t vertical, horizontal;
    } cases[] = {
        {131, 91, 0, 0, false, 3267961276507222006ull, 3795756031560778702ull},
        {240, 61, 37, 20, true, 2816091608687694471ull, 694811362241539027ull},
        {3, 200, 0, 0, false, 11144626328387795127ull, 10041685014974421499ull},
        // Big enough for the moves of a seam to be shared out over the help
        // threads.
        {2048, 2050, 1990, 1994, false, 13385932549754845052ull, 15564658206500301335ull},
    };
    // Folds the entries in one after another with wrapping 64-bit arithmetic, so the result
    // depends on their order as well as their values.
    auto fingerprint = [](const std::vector<uint16_t>& table) {
        uint64_t h = 1469598103934665603ull;
        for (uint16_t v : table) h = (h ^ v) * 1099511628211ull;
        return h;
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> src, out;
        // The fingerprints hold only for this seed, this square and the mask formula below;
        // changing one of them means new fingerprints.
        MakeNoise(*src, c.w, c.h, static_cast<uint32_t>(c.w * 7 + c.h));
        // Small enough for the 3-pixel-wide picture, where it fills exactly one half-resolution
        // position.
        PaintSquare(*src, 0, 4, 2);
        ScopedImage<Gray8> mask;
        CreateGray8(*mask, c.w, c.h);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) mask->Row(y)[x] = static_cast<uint8_t>((x * 3 + y * 7) % 256);
        }
        const ContentAwareScaleParams block = Block(c.targetWidth, c.targetHeight, 1, c.mask ? mask.get() : nullptr);
        CContentAwareScale car;
        car.SetImages(src.get(), out.get(), &block);
        ASSERT_EQ(car.Run(), 1);
        EXPECT_EQ(fingerprint(car.VerticalOrder()), c.vertical) << c.w << "x" << c.h;
        EXPECT_EQ(fingerprint(car.HorizontalOrder()), c.horizontal) << c.w << "x" << c.h;
    }
}

TEST(ContentAwareScale, AssemblyLeavesOutTheFirstSeamsAndSharesTheirPixelsOut)
{
    // A 2-row picture (one half-resolution row) makes every seam a single
    // column, so the assembly can be followed by hand from the table.
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 24, 2);
    const ContentAwareScaleParams block = Block(14, 2);
    CContentAwareScale car;
    car.SetImages(src.get(), dst.get(), &block);
    ASSERT_EQ(car.Run(), 1);
    ASSERT_EQ(dst->width, 14);
    const std::vector<uint16_t>& order = car.VerticalOrder();
    // 12 half columns less 7 gives e = 5. The search hands out seams 1 to 5, but only 1 to 4 are
    // left out, so 8 columns or 16 pixels remain, of which the first 14 are used.
    const int32_t e = 12 - 14 / 2;
    std::vector<Pixel16> expected;
    int32_t run = 0;
    // Averages each channel separately and truncates. All pixels are summed before the one
    // division, so averaging in steps would round differently.
    auto mean = [](std::vector<Pixel16> px) {
        uint64_t s[4] = {0, 0, 0, 0};
        for (const Pixel16& p : px) s[0] += p.b, s[1] += p.g, s[2] += p.r, s[3] += p.a;
        const uint64_t n = px.size();
        return Pixel16{uint16_t(s[0] / n), uint16_t(s[1] / n), uint16_t(s[2] / n), uint16_t(s[3] / n)};
    };
    const Pixel16* row = src->Row(1);
    for (int32_t c = 0; c < 12; ++c) {
        // 0 marks a column that no seam took, so it has to be kept although 0 is below e.
        if (order[size_t(c)] != 0 && order[size_t(c)] < e) {
            ++run;
            continue;
        }
        Pixel16 left = row[2 * c];
        if (run > 0) {
            // A run of n left-out columns holds 2n pixels: the last n are averaged into the kept
            // pixel on the right, the first n into the one on the left. With c = 6 and run = 2,
            // pixels 8 and 9 go left, and 10 and 11 join pixel 12.
            std::vector<Pixel16> before(row + 2 * c - run, row + 2 * c);
            std::vector<Pixel16> after(row + 2 * (c - run), row + 2 * (c - run) + run);
            // A run at the very start has no left neighbour, so its first half is dropped. A run
            // at the end of the row is never shared out, because the loop ends before a kept
            // column follows.
            if (!expected.empty()) {
                after.push_back(expected.back());
                expected.back() = mean(after);
            }
            before.push_back(left);
            left = mean(before);
            run = 0;
        }
        expected.push_back(left);
        // The second pixel of a pair goes in unmixed; it changes only if a run follows and it
        // becomes the left neighbour.
        expected.push_back(row[2 * c + 1]);
    }
    ASSERT_GE(expected.size(), 14u);
    for (int32_t x = 0; x < 14; ++x) EXPECT_TRUE(SamePixel(dst->Row(1)[x], expected[size_t(x)])) << x;
}

TEST(ContentAwareScale, BadBlocksAndTinyPicturesFail)
{
    ScopedImage<ImageBGRA16> src, tiny, dst;
    FillPattern(*src, 20, 10);
    FillPattern(*tiny, 1, 9);
    ScopedImage<Gray8> smallMask;
    CreateGray8(*smallMask, 10, 10);
    // Each case breaks one condition: the target may not exceed the source or be negative, the
    // mask must have the source's size, and a side of one pixel has no half-resolution position at
    // all.
    struct Case {
        const char* name;
        ImageBGRA16* source;
        ContentAwareScaleParams block;
    } cases[] = {{"wider target", src.get(), Block(21, 10)},
                 {"negative target", src.get(), Block(10, -1)},
                 {"mask of another size", src.get(), Block(10, 10, 0, smallMask.get())},
                 {"one pixel wide", tiny.get(), Block(0, 5)}};
    for (const Case& c : cases) {
        CContentAwareScale car;
        car.SetImages(c.source, dst.get(), &c.block);
        EXPECT_EQ(car.Run(), 0) << c.name;
        EXPECT_FALSE(car.HasSeamOrders()) << c.name;
    }
}

namespace {

// Raises the algorithm thread's cancel flag at the first report of at least
// the given progress.
class CancelAt : public RecordingReceiver {
public:
    explicit CancelAt(int32_t at) : m_at(at) {}
    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override
    {
        // Values from kAlgorithmEndBase upwards announce the end of a run and are not progress.
        // The flag goes up before the report is recorded.
        if (first < kAlgorithmEndBase && first >= m_at) CAlgorithmThread::Get().SetCancel(true);
        // Passing everything on keeps the record complete, which WaitForEnds and the check of the
        // result rely on.
        RecordingReceiver::PostAlgorithmMessage(code, first, second);
    }

private:
    int32_t m_at;
};

}  // namespace

TEST(ContentAwareScale, CancelledAnalysisLeavesNoTables)
{
    // A cancel during the seam search fails and frees the half-built tables;
    // one right after the energy ends an analysis-only run with 1 and no
    // tables. Either way the next assembly analyses again and gives what a
    // fresh object gives.
    ScopedAlgorithmThread thread(0);
    ScopedImage<ImageBGRA16> src, fresh;
    // A width of 440 gives 220 vertical seams, enough for progress reports to fall inside the seam
    // search, as they come every 100 seams.
    MakeNoise(*src, 440, 40, 3);
    const ContentAwareScaleParams assemble = Block(300, 40);
    {
        CContentAwareScale reference;
        reference.SetImages(src.get(), fresh.get(), &assemble);
        // A direct run on an object that was never cancelled gives the picture both cases must
        // reproduce.
        ASSERT_EQ(reference.Run(), 1);
    }
    struct Case {
        const char* name;
        int32_t cancelAt;
        // The energy step reports 10, so a mark of 10 cancels right there, while 11 is first
        // reached by a report from the seam search.
        intptr_t result;
    } cases[] = {{"during the seams", 11, 0}, {"after the energy", 10, 1}};
    for (const Case& c : cases) {
        CContentAwareScale car;
        ScopedImage<ImageBGRA16> dst;
        const ContentAwareScaleParams analyse = Block(0, 0, 1);
        {
            // The scope removes the cancelling receiver before the assembly, whose own progress
            // would otherwise reach the mark too.
            CancelAt receiver(c.cancelAt);
            ASSERT_EQ(RunAlgorithmAsync(&car, src.get(), dst.get(), &analyse, 100), 1);
            // Waits for the end report, so the block and images passed by address are not dropped
            // while the run still uses them.
            ASSERT_TRUE(receiver.WaitForEnds(1));
            EXPECT_EQ(receiver.Reports().back().second, c.result) << c.name;
        }
        EXPECT_FALSE(car.HasSeamOrders()) << c.name;
        {
            RecordingReceiver receiver;
            ASSERT_EQ(RunAlgorithmAsync(&car, src.get(), dst.get(), &assemble, 0), 1);
            ASSERT_TRUE(receiver.WaitForEnds(1));
            EXPECT_EQ(receiver.Reports().back().second, 1) << c.name;
        }
        ASSERT_EQ(dst->width, fresh->width);
        EXPECT_EQ(std::memcmp(dst->data, fresh->data, static_cast<size_t>(fresh->byteSize)), 0) << c.name;
    }
}

namespace {

// The seam search written the plain way, one position at a time on rows
// that really shrink, with a full cost pass for every seam: the tables the
// analysis must give bit for bit.
struct PlainTables {
    // Both tables lie row by row in the orientation of the picture, w2 entries per row, and 0
    // marks a position no seam took.
    std::vector<uint16_t> vertical, horizontal;
};

using Rows = std::vector<std::vector<int32_t>>;

// Vertical seams of planes given as rows; order[y][c] gets the seam that
// removes original column c of row y.
void PlainCarve(Rows luma, Rows energy, const Rows* protect, int32_t keepWidth, Rows& order)
{
    // Luma and energy are taken by value because their rows are shortened below; the caller's
    // planes stay whole for the other direction.
    const int32_t h = static_cast<int32_t>(luma.size());
    const int32_t w = static_cast<int32_t>(luma[0].size());
    // Maps each current position back to its original column and is shortened along with the rows.
    Rows column(static_cast<size_t>(h), std::vector<int32_t>(static_cast<size_t>(w)));
    for (auto& row : column) {
        for (int32_t x = 0; x < w; ++x) row[size_t(x)] = x;
    }
    order.assign(size_t(h), std::vector<int32_t>(size_t(w), 0));
    for (int32_t W = w; W > keepWidth; --W) {
        Rows m(static_cast<size_t>(h), std::vector<int32_t>(static_cast<size_t>(W)));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                int32_t best = 0;
                if (y > 0) {
                    best = m[size_t(y - 1)][size_t(x)];
                    if (x > 0) best = std::min(best, m[size_t(y - 1)][size_t(x - 1)]);
                    if (x + 1 < W) best = std::min(best, m[size_t(y - 1)][size_t(x + 1)]);
                }
                // The cheapest path from the top row to this position, which may move at most one
                // column per row.
                m[size_t(y)][size_t(x)] = energy[size_t(y)][size_t(x)] + best;
            }
        }
        std::vector<int32_t> seam(static_cast<size_t>(h));
        const auto& bottom = m[size_t(h - 1)];
        // min_element returns the first minimum, so the leftmost of equal costs starts the seam.
        int32_t a = static_cast<int32_t>(std::min_element(bottom.begin(), bottom.end()) - bottom.begin());
        seam[size_t(h - 1)] = a;
        for (int32_t y = h - 1; y > 0; --y) {
            const auto& up = m[size_t(y - 1)];
            int32_t next = a;
            // On equal costs the seam prefers right, then straight up, then left. With 4, 4, 4
            // above it goes right, and it goes left only when that cost is strictly lower than the
            // better of the other two.
            if (a + 1 < W && up[size_t(a + 1)] <= up[size_t(next)]) next = a + 1;
            if (a > 0 && up[size_t(a - 1)] < up[size_t(next)]) next = a - 1;
            seam[size_t(y - 1)] = a = next;
        }
        for (int32_t y = 0; y < h; ++y) {
            const size_t s = size_t(seam[size_t(y)]);
            // Seams count from 1, as W starts at w, and the last is w - keepWidth. Surviving
            // columns keep their 0. The entry is written before the erase below removes the
            // mapping it needs.
            order[size_t(y)][size_t(column[size_t(y)][s])] = w - W + 1;
            luma[size_t(y)].erase(luma[size_t(y)].begin() + ptrdiff_t(s));
            energy[size_t(y)].erase(energy[size_t(y)].begin() + ptrdiff_t(s));
            column[size_t(y)].erase(column[size_t(y)].begin() + ptrdiff_t(s));
        }
        // A separate loop, because each new energy reads the rows above and below, which must
        // already have lost their seam pixel. Only the two positions that meet at the gap are
        // renewed; refreshing more of them would change later seams and so the tables.
        for (int32_t y = 1; y + 1 < h; ++y) {
            for (int32_t x = seam[size_t(y)] - 1; x <= seam[size_t(y)]; ++x) {
                // The remaining positions are 0 to W - 2, and the first and last keep their energy
                // as they lack a neighbour. With W = 10, positions 1 to 7 can be renewed.
                if (x < 1 || x + 2 >= W) continue;  // W - 1 positions remain
                auto L = [&](int32_t dy, int32_t dx) { return luma[size_t(y + dy)][size_t(x + dx)]; };
                const int32_t gx =
                    std::abs((L(-1, -1) + L(0, -1) + L(1, -1)) - (L(-1, 1) + L(0, 1) + L(1, 1))) / 3;
                const int32_t gy =
                    std::abs((L(-1, -1) + L(-1, 0) + L(-1, 1)) - (L(1, -1) + L(1, 0) + L(1, 1))) / 3;
                int32_t e = std::min(255, std::max(gx, gy));
                if (protect) {
                    const int32_t c = (*protect)[size_t(y)][size_t(column[size_t(y)][size_t(x)])];
                    // The protect plane is never shortened, so it is read through the original
                    // column. The blend runs from e at c = 0 to 255 at c = 255; c = 128 and e = 55
                    // give 39625 / 255 = 155.
                    e = (c * 255 + (255 - c) * e) / 255;
                }
                energy[size_t(y)][size_t(x)] = e;
            }
        }
    }
}

// Swaps rows and columns, so that horizontal seams can be found by the vertical search; a second
// turn restores the layout. Needs at least one row.
Rows Turn(const Rows& rows)
{
    Rows out(rows[0].size(), std::vector<int32_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[0].size(); ++x) out[x][y] = rows[y][x];
    }
    return out;
}

PlainTables PlainAnalysis(const ImageBGRA16& src, const Gray8* mask, int32_t targetWidth, int32_t targetHeight)
{
    // Halving rounds down, so an odd last row or column takes no part.
    const int32_t w2 = src.width / 2, h2 = src.height / 2;
    Rows luma(static_cast<size_t>(h2), std::vector<int32_t>(static_cast<size_t>(w2)));
    Rows energy(static_cast<size_t>(h2), std::vector<int32_t>(static_cast<size_t>(w2), 0));
    Rows protect(static_cast<size_t>(h2), std::vector<int32_t>(static_cast<size_t>(w2), 0));
    auto Y = [](const Pixel16& p) { return (3 * int32_t{p.r} + 6 * int32_t{p.g} + p.b) / 10; };
    for (int32_t y = 0; y < h2; ++y) {
        for (int32_t x = 0; x < w2; ++x) {
            const Pixel16* r0 = src.Row(2 * y) + 2 * x;
            const Pixel16* r1 = src.Row(2 * y + 1) + 2 * x;
            // The shift by 10 averages the four pixels (2 bits) and reduces 16 bits to 8 in a
            // single truncation, so luma runs from 0 to 255.
            luma[size_t(y)][size_t(x)] = (Y(r0[0]) + Y(r0[1]) + Y(r1[0]) + Y(r1[1])) >> 10;
            // The mask is not averaged; the top left pixel of each 2 x 2 block decides.
            if (mask) protect[size_t(y)][size_t(x)] = mask->Row(2 * y)[2 * x];
        }
    }
    // Border positions keep energy 0, so a plane with fewer than three rows or columns is flat
    // everywhere and its seams depend only on the tie rules.
    for (int32_t y = 1; y + 1 < h2; ++y) {
        for (int32_t x = 1; x + 1 < w2; ++x) {
            auto L = [&](int32_t dy, int32_t dx) { return luma[size_t(y + dy)][size_t(x + dx)]; };
            const int32_t gx = std::abs((L(-1, -1) + L(0, -1) + L(1, -1)) - (L(-1, 1) + L(0, 1) + L(1, 1))) / 3;
            const int32_t gy = std::abs((L(-1, -1) + L(-1, 0) + L(-1, 1)) - (L(1, -1) + L(1, 0) + L(1, 1))) / 3;
            energy[size_t(y)][size_t(x)] = std::min(255, std::max(gx, gy));
        }
    }
    // Runs after the gradients and covers the border as well, so a protected border position gets
    // a cost despite its gradient of 0.
    for (int32_t y = 0; y < h2 && mask; ++y) {
        for (int32_t x = 0; x < w2; ++x) {
            const int32_t c = protect[size_t(y)][size_t(x)];
            energy[size_t(y)][size_t(x)] = (c * 255 + (255 - c) * energy[size_t(y)][size_t(x)]) / 255;
        }
    }
    Rows vertical, turned;
    PlainCarve(luma, energy, mask ? &protect : nullptr, targetWidth / 2, vertical);
    const Rows turnedProtect = Turn(protect);
    // Starts again from the complete planes: the two directions are independent, and the
    // horizontal seams are not searched in the narrowed picture.
    PlainCarve(Turn(luma), Turn(energy), mask ? &turnedProtect : nullptr, targetHeight / 2, turned);
    const Rows horizontal = Turn(turned);
    PlainTables tables;
    for (int32_t y = 0; y < h2; ++y) {
        for (int32_t x = 0; x < w2; ++x) {
            tables.vertical.push_back(static_cast<uint16_t>(vertical[size_t(y)][size_t(x)]));
            tables.horizontal.push_back(static_cast<uint16_t>(horizontal[size_t(y)][size_t(x)]));
        }
    }
    return tables;
}

}  // namespace

TEST(ContentAwareScale, TablesMatchThePlainSearchOnOddAndThinPictures)
{
    // Odd sides (the last row or column is left out of the half resolution),
    // one and two half-resolution rows or columns, partial orders with and
    // without a mask, flat areas full of ties; with help threads (the two
    // directions side by side) and without.
    struct Case {
        int32_t w, h, targetWidth, targetHeight;
        bool mask;
    } cases[] = {{2, 2, 0, 0, false},    {3, 3, 0, 0, true},     {5, 2, 0, 0, false},   {2, 9, 0, 0, false},
                 {4, 5, 1, 3, true},     {7, 200, 0, 0, false},  {201, 5, 0, 0, true},  {301, 3, 100, 1, false},
                 {63, 41, 0, 0, true},   {129, 77, 37, 51, false}, {97, 131, 0, 0, false}, {65, 67, 20, 0, true}};
    for (int32_t helpers : {0, 2}) {
        // Stays empty in the first round, so no thread object exists then; in the second it lives
        // through all the cases.
        std::optional<ScopedAlgorithmThread> thread;
        if (helpers > 0) thread.emplace(helpers);
        for (const Case& c : cases) {
            ScopedImage<ImageBGRA16> src, out;
            MakeNoise(*src, c.w, c.h, static_cast<uint32_t>(c.w * 31 + c.h));
            if (c.w >= 24 && c.h >= 20) PaintSquare(*src, 4, 2, 16);  // flat: ties
            ScopedImage<Gray8> mask;
            CreateGray8(*mask, c.w, c.h);
            for (int32_t y = 0; y < c.h; ++y) {
                for (int32_t x = 0; x < c.w; ++x) mask->Row(y)[x] = static_cast<uint8_t>((x * 11 + y * 5) % 256);
            }
            // The mask is always built, but a null pointer is passed for the cases without one, to
            // both the algorithm and the plain search.
            const Gray8* m = c.mask ? mask.get() : nullptr;
            const ContentAwareScaleParams block = Block(c.targetWidth, c.targetHeight, 1, m);
            CContentAwareScale car;
            car.SetImages(src.get(), out.get(), &block);
            ASSERT_EQ(car.Run(), 1) << c.w << "x" << c.h;
            const PlainTables plain = PlainAnalysis(*src, m, c.targetWidth, c.targetHeight);
            EXPECT_EQ(car.VerticalOrder(), plain.vertical) << c.w << "x" << c.h << " helpers " << helpers;
            EXPECT_EQ(car.HorizontalOrder(), plain.horizontal) << c.w << "x" << c.h << " helpers " << helpers;
        }
    }
}

TEST(ContentAwareScale, ProgressOfBothDirectionsOnlyRises)
{
    // The two directions report from their own threads into one figure.
    ScopedAlgorithmThread thread(2);
    ScopedImage<ImageBGRA16> src, dst;
    // Half resolution is 420 x 310, so both directions have several hundred seams and each sends
    // reports of its own.
    MakeNoise(*src, 840, 620, 5);
    const ContentAwareScaleParams analyse = Block(0, 0, 1);
    CContentAwareScale car;
    RecordingReceiver receiver;
    ASSERT_EQ(RunAlgorithmAsync(&car, src.get(), dst.get(), &analyse, 100), 1);
    ASSERT_TRUE(receiver.WaitForEnds(1));
    std::vector<intptr_t> progress;
    for (const auto& report : receiver.Reports()) {
        // End reports lie at or above kAlgorithmEndBase and would spoil the order check if they
        // were kept.
        if (report.first < kAlgorithmEndBase) progress.push_back(report.first);
    }
    ASSERT_GE(progress.size(), 4u);  // 10, a report every 100 seams of each direction, 100
    EXPECT_EQ(progress.front(), 10);
    EXPECT_EQ(progress.back(), 100);
    // Equal neighbours pass; only a figure that falls back fails, as would happen if each
    // direction reported its own share alone.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(car.HasSeamOrders());
}
