/*
 * Checks how CAlgorithm cuts an image into strips and how the algorithm thread and its help
 * threads work them off. SetImages names the images, PlanStrips lists the StripJobs, and RunStrips
 * passes them to ProcessStrip, which small subclasses override to filter, cancel, starve or nest.
 * RunAlgorithmAsync hands an algorithm to the single CAlgorithmThread, so that thread must be
 * started before. RecordingReceiver collects the reports: progress as a percentage with 0, the end
 * as 1000 plus the caller's number with the result of Run.
 */
#include "algorithms/Algorithm.h"
#include "algorithms/AlgorithmHelpThread.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// One image size with its expected plan. Zero rowsPerStrip asks for automatic strips. Output rows
// are pairs of first row and end row, the end not included, and firstSourceRow belongs to the
// first strip; it is negative when a margin reaches above the image.
struct PlanCase {
    const char* name;
    int32_t width, height, rowsPerStrip, margin;
    std::vector<std::pair<int32_t, int32_t>> outputRows;
    int32_t firstSourceRow;
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, CutsOutputRowsAndMargins)
{
    const PlanCase& c = GetParam();
    // Automatic splitting needs help threads; without them the automatic cases would give a single
    // strip.
    ScopedAlgorithmThread thread(2);
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    ASSERT_EQ(CreateImageBGRA16(*source, c.width, c.height), 1);
    CAlgorithm algorithm;
    algorithm.SetImages(source.get(), destination.get(), nullptr);
    ASSERT_EQ(algorithm.PlanStrips(c.rowsPerStrip, c.margin), 1);
    const std::vector<StripJob> plan = algorithm.PlanSnapshot();
    ASSERT_EQ(plan.size(), c.outputRows.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].firstOutputRow, c.outputRows[i].first) << i;
        EXPECT_EQ(plan[i].endOutputRow, c.outputRows[i].second) << i;
        EXPECT_EQ(plan[i].state, kStripPending);
    }
    EXPECT_EQ(plan[0].firstSourceRow, c.firstSourceRow);
    // A single strip works on the images themselves and has no margin rows, even when a margin was
    // asked for. With several strips the last one reads past the image's end by the margin.
    if (plan.size() == 1) {
        EXPECT_EQ(plan[0].sourceStrip, source.get());
        EXPECT_EQ(plan[0].outputStrip, destination.get());
    } else {
        EXPECT_EQ(plan.back().endSourceRow, c.height + c.margin);
    }
    // An empty destination is made a copy of the source before planning.
    EXPECT_EQ(destination->width, c.width);
}

// Automatic plans split from 900000 pixels on, into strips of about 300000: 300 rows at a width of
// 1000. With explicit strips the margin is taken off both sides, so 128 rows with margin 3 give
// 122 output rows. A row wider than the 300000 pixels still makes a strip of one row, and a margin
// of 76 is too much for strips of 300 rows, so that image stays whole.
INSTANTIATE_TEST_SUITE_P(
    Algorithm, PlanTest,
    ::testing::Values(
        PlanCase{"BelowSplitSize", 1, 899999, 0, 0, {{0, 899999}}, 0},
        PlanCase{"AtSplitSize", 1, 900000, 0, 0, {{0, 300000}, {300000, 600000}, {600000, 900000}}, 0},
        PlanCase{"Automatic", 1000, 1000, 0, 0, {{0, 300}, {300, 600}, {600, 900}, {900, 1000}}, 0},
        PlanCase{"AutomaticMargin", 1000, 1000, 0, 10, {{0, 300}, {300, 600}, {600, 900}, {900, 1000}}, -10},
        PlanCase{"MarginTooWide", 1000, 1000, 0, 76, {{0, 1000}}, 0},
        PlanCase{"Explicit", 10, 300, 128, 3, {{0, 122}, {122, 244}, {244, 300}}, -3},
        PlanCase{"ExplicitWholeImage", 10, 300, 300, 3, {{0, 300}}, 0},
        // A step below one row would never end; it becomes one row.
        PlanCase{"ExplicitNoRowsLeft", 4, 3, 2, 1, {{0, 1}, {1, 2}, {2, 3}}, -1},
        PlanCase{"WiderThanBudget", 300001, 3, 0, 0, {{0, 1}, {1, 2}, {2, 3}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No ScopedAlgorithmThread here, so there are no help threads. The same size gives four strips in
// the "Automatic" case. Planning needs a source but no destination, and may be repeated.
TEST(Algorithm, AutomaticPlanWithoutHelpThreadsRunsUnsplit)
{
    ScopedImage<ImageBGRA16> source;
    ASSERT_EQ(CreateImageBGRA16(*source, 1000, 1000), 1);
    CAlgorithm algorithm;
    algorithm.SetImages(source.get(), nullptr, nullptr);
    ASSERT_EQ(algorithm.PlanStrips(0, 0), 1);
    EXPECT_EQ(algorithm.PlanSnapshot().size(), 1u);
    EXPECT_EQ(algorithm.PlanStrips(0, 0), 1);
    CAlgorithm noSource;
    EXPECT_EQ(noSource.PlanStrips(0, 0), 0);
}

TEST(Algorithm, EdgeRowsFollowTheEdgeMode)
{
    struct Case { int32_t mode, height, row, expected; };
    const Case cases[] = {
        {kEdgeMirror, 10, -3, 3}, {kEdgeMirror, 10, 12, 6}, {kEdgeMirror, 10, 10, 8},
        {kEdgeMirror, 10, -1, 1}, {7, 10, -3, 3},
        // The reflection's last row of a period and every row of a one-row
        // image stay inside the image.
        {kEdgeMirror, 10, 19, 0}, {kEdgeMirror, 1, 1, 0}, {kEdgeMirror, 1, -2, 0},
        {kEdgeClamp, 10, -3, 0}, {kEdgeClamp, 10, 12, 9}, {kEdgeClamp, 10, 5, 5},
        {kEdgeZero, 10, -3, -1}, {kEdgeZero, 10, 12, -1}, {kEdgeZero, 10, 0, 0},
    };
    // Mirroring turns at the edge row without repeating it: with 10 rows, -3 becomes 3 and 12
    // becomes 2 * 9 - 12 = 6. The unknown mode 7 acts as mirror. In zero mode -1 means that no
    // source row exists.
    for (const Case& c : cases) {
        EXPECT_EQ(EdgeSourceRow(c.row, c.height, c.mode), c.expected)
            << "mode " << c.mode << " height " << c.height << " row " << c.row;
    }
}

TEST(Algorithm, FetchFillsMarginsAndAlpha)
{
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    FillPattern(*source, 3, 10);
    CAlgorithm algorithm;
    algorithm.SetImages(source.get(), destination.get(), nullptr);
    ASSERT_EQ(algorithm.PlanStrips(8, 3), 1);  // step 2: first strip -3..5
    for (int32_t mode : {kEdgeZero, kEdgeClamp, kEdgeMirror}) {
        // Fetching marks a strip as running, so a fresh plan is made for every mode to get the
        // first strip again.
        ASSERT_EQ(algorithm.PlanStrips(8, 3), 1);
        ScopedImage<ImageBGRA16> in;
        ScopedImage<ImageBGRA16> out;
        StripJob* strip = algorithm.FetchStrip(*in, *out, mode);
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->state, kStripRunning);
        // Two output rows plus three margin rows on each side.
        ASSERT_EQ(in->height, 8);
        for (int32_t i = 0; i < 8; ++i) {
            // Row 0 of the buffer is image row -3, so buffer rows 0 to 2 lie above the image and
            // their content depends on the edge mode.
            const int32_t from = EdgeSourceRow(-3 + i, 10, mode);
            for (int32_t x = 0; x < 3; ++x) {
                const Pixel16 expected = from < 0 ? Pixel16{0, 0, 0, 0} : source->Row(from)[x];
                const Pixel16 got = in->Row(i)[x];
                EXPECT_EQ(got.b, expected.b);
                EXPECT_EQ(got.a, expected.a);
                // The output buffer already carries the alpha of the input, margin rows included,
                // before any filter has run.
                EXPECT_EQ(out->Row(i)[x].a, expected.a);
            }
        }
    }
}

// A vertical [1 2 1] / 4 filter: needs one margin row each side.
class RowFilter : public CAlgorithm {
public:
    // The strips are automatic, so small images and runs without help threads stay unsplit.
    // ProcessStrip has to handle both forms.
    int Run() override
    {
        if (!PlanStrips(0, 1)) return 0;
        return RunStrips();
    }
    int ProcessStrip(StripJob& strip) override
    {
        const ImageBGRA16& in = *strip.sourceStrip;
        ImageBGRA16& out = *strip.outputStrip;
        // An unsplit strip is the image itself and has no margin rows, so the neighbour rows are
        // clamped by hand below. In a split run the rows above and below are already in the
        // buffer, and clamping there would hide them.
        const bool whole = strip.sourceStrip == m_source;
        // Turns image rows into buffer rows, which the input and output buffers share. For a strip
        // with output rows 50 to 100 and margin 1 the buffer begins at image row 49, so the loop
        // runs from 1 to 51.
        const int32_t first = strip.firstOutputRow - strip.firstSourceRow;
        const int32_t end = strip.endOutputRow - strip.firstSourceRow;
        for (int32_t y = first; y < end; ++y) {
            const Pixel16* up = in.Row(whole ? std::max(y - 1, 0) : y - 1);
            const Pixel16* mid = in.Row(y);
            const Pixel16* down = in.Row(whole ? std::min(y + 1, in.height - 1) : y + 1);
            Pixel16* o = out.Row(y);
            for (int32_t x = 0; x < in.width; ++x) {
                // The sum is made in int, where four times 65535 fits, and is cut back to 16 bits
                // after the division.
                o[x].g = static_cast<uint16_t>((up[x].g + 2 * mid[x].g + down[x].g) / 4);
                o[x].b = mid[x].b;
                o[x].r = mid[x].r;
                o[x].a = mid[x].a;
            }
        }
        return 1;
    }
};

// Computes the filter again on the whole image with clamped edges, so an error at a strip boundary
// shows. Differences are counted rather than expected one by one, as a large image would otherwise
// run millions of checks.
void ExpectRowFilterResult(const ImageBGRA16& source, const ImageBGRA16& result)
{
    ASSERT_EQ(result.width, source.width);
    ASSERT_EQ(result.height, source.height);
    int64_t wrong = 0;
    for (int32_t y = 0; y < source.height; ++y) {
        const Pixel16* up = source.Row(std::max(y - 1, 0));
        const Pixel16* mid = source.Row(y);
        const Pixel16* down = source.Row(std::min(y + 1, source.height - 1));
        const Pixel16* got = result.Row(y);
        for (int32_t x = 0; x < source.width; ++x) {
            const int expected = (up[x].g + 2 * mid[x].g + down[x].g) / 4;
            wrong += got[x].g != expected || got[x].a != mid[x].a || got[x].b != mid[x].b;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Algorithm, RowFilterIsTheSameWithOneAndEightHelpThreads)
{
    ScopedImage<ImageBGRA16> source;
    FillPattern(*source, 6000, 4000);
    ScopedImage<ImageBGRA16> one;
    ScopedImage<ImageBGRA16> eight;
    // The thread is started anew in each pass, since the number of help threads is fixed at its
    // start.
    for (auto [helpers, destination] : {std::pair{1, one.get()}, std::pair{8, eight.get()}}) {
        ScopedAlgorithmThread thread(helpers);
        ASSERT_EQ(CAlgorithmThread::Get().HelpThreadCount(), helpers);
        RecordingReceiver receiver;
        RowFilter filter;
        ASSERT_EQ(RunAlgorithmAsync(&filter, source.get(), destination, nullptr, 3), 1);
        ASSERT_TRUE(receiver.WaitForEnds(1));
        const auto reports = receiver.Reports();
        EXPECT_EQ(reports.back(), (std::pair<intptr_t, intptr_t>{1003, 1}));
        // 80 strips of 50 rows: progress rises to 100 without repeats.
        intptr_t last = -1;
        // The last report is the end of the run, so it is left out of the progress values.
        for (size_t i = 0; i + 1 < reports.size(); ++i) {
            EXPECT_GT(reports[i].first, last);
            last = reports[i].first;
        }
        EXPECT_EQ(last, 100);
    }
    ExpectRowFilterResult(*source, *one);
    // One help thread is checked against the formula above; eight must then give the same bytes,
    // in whatever order the strips were finished.
    EXPECT_EQ(std::memcmp(one->data, eight->data, static_cast<size_t>(one->byteSize)), 0);
}

// 2000 pixels are far below the split size, so Run works directly in the calling thread and no
// algorithm thread is needed.
TEST(Algorithm, UnsplitRunUsesTheImagesThemselves)
{
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    FillPattern(*source, 50, 40);
    RecordingReceiver receiver;
    RowFilter filter;
    filter.SetImages(source.get(), destination.get(), nullptr);
    EXPECT_EQ(filter.Run(), 1);
    ExpectRowFilterResult(*source, *destination);
    EXPECT_TRUE(receiver.Reports().empty());  // one strip reports no progress
}

// Exists for its progress methods; its Run is not called by the test.
class ProgressProbe : public CAlgorithm {
public:
    int Run() override { return 1; }
};

// A child's 0 to 100 is mapped into its range of the parent: 50 in the range 10 to 20 is reported
// as 15. Only a value that differs from the last one reported reaches the receiver.
TEST(Algorithm, NestedProgressRangesMapIntoTheParent)
{
    RecordingReceiver receiver;
    ProgressProbe parent;
    ProgressProbe child;
    child.SetParent(&parent, 10, 20);
    EXPECT_EQ(child.m_depth, 1);
    child.SetProgress(50);
    child.SetProgress(50);  // unchanged: nothing
    ProgressProbe silent;
    // An empty range at 0 keeps the child from reporting anything.
    silent.SetParent(&parent, 0, 0);
    silent.SetProgress(70);
    ProgressProbe grandchild;
    grandchild.SetParent(&child, 0, 50);
    EXPECT_EQ(grandchild.m_depth, 2);
    grandchild.SetProgress(100);  // 50 of child -> 15 of parent: unchanged
    grandchild.SetProgress(0);    // 0 of child -> 10
    // A pushed range narrows the algorithm's own progress in the same way, 20 + 50 * 40 / 100 =
    // 40. After the pop, 55 is reported as it stands.
    parent.PushProgressRange(20, 60);
    parent.SetProgress(50);  // 40
    parent.PopProgressRange();
    parent.SetProgress(55);
    using R = std::pair<intptr_t, intptr_t>;
    EXPECT_EQ(receiver.Reports(), (std::vector<R>{{15, 0}, {10, 0}, {40, 0}, {55, 0}}));
    for (int32_t code : receiver.Codes()) EXPECT_EQ(code, kAlgorithmMessage);
}

// Sets the cancel flag from its first strip, as a dialog would mid-run.
class CancelledFilter : public CAlgorithm {
public:
    // Returns 7 whatever the phases gave, so the end report shows that the result of Run is passed
    // on unchanged even after a cancel.
    int Run() override
    {
        if (!PlanStrips(10, 0)) return 0;
        m_phaseResult = RunStrips();
        m_cancelledAfter = IsCancelled();
        // A second phase of the same run must see the cancel too.
        if (!PlanStrips(10, 0)) return 0;
        m_secondPhaseResult = RunStrips();
        return 7;
    }
    int ProcessStrip(StripJob&) override
    {
        // fetch_add returns the old value, so just one strip sets the flag, even if several
        // threads were to come here together.
        if (m_processed.fetch_add(1) == 0) CAlgorithmThread::Get().SetCancel(true);
        return 1;
    }
    std::atomic<int> m_processed{0};
    int m_phaseResult = -1;
    int m_secondPhaseResult = -1;
    bool m_cancelledAfter = false;
};

// One help thread makes the count exact: the first strip cancels and the nine after it are not
// processed. With more threads, other strips could already be running.
TEST(Algorithm, CancelEndsTheStripPhaseWithoutSuccess)
{
    ScopedAlgorithmThread thread(1);
    RecordingReceiver receiver;
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    FillPattern(*source, 20, 100);
    CancelledFilter filter;
    ASSERT_EQ(RunAlgorithmAsync(&filter, source.get(), destination.get(), nullptr, 2), 1);
    ASSERT_TRUE(receiver.WaitForEnds(1));
    EXPECT_EQ(filter.m_processed.load(), 1);
    EXPECT_EQ(filter.m_phaseResult, 0);
    // The cancel holds for the rest of the run and is cleared when it ends.
    EXPECT_TRUE(filter.m_cancelledAfter);
    EXPECT_EQ(filter.m_secondPhaseResult, 0);
    EXPECT_EQ(receiver.Reports().back(), (std::pair<intptr_t, intptr_t>{1002, 7}));
    // The end report alone does not show that the thread has finished clearing up, so the flag is
    // read after it has become idle.
    CAlgorithmThread::Get().WaitUntilIdle();
    EXPECT_FALSE(CAlgorithmThread::Get().IsCancelSet());
}

// Claims to prepare its strips itself but has no memory for them.
class StarvedFilter : public RowFilter {
public:
    // The strips are explicit because 4000 pixels would not be split automatically. Ten rows less
    // two of margin give steps of 8, so 200 rows make 25 strips.
    int Run() override
    {
        if (!PlanStrips(10, 1)) return 0;
        return RunStrips();
    }
    int PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&) override
    {
        (void)strip;
        // The third call alone returns 1, and it leaves both images without memory; the other
        // strips are prepared in the usual way. The counter is atomic because help threads call
        // this at the same time.
        return ++m_prepared == 3 ? 1 : 0;
    }
    std::atomic<int> m_prepared{0};
};

TEST(Algorithm, StripWithoutMemoryFailsTheRunInsteadOfHanging)
{
    // With one help thread the failing strip is met by the thread that does the work; with eight,
    // others are busy beside it. Both must reach the end report with result 0.
    for (int32_t helpers : {1, 8}) {
        ScopedAlgorithmThread thread(helpers);
        RecordingReceiver receiver;
        ScopedImage<ImageBGRA16> source;
        ScopedImage<ImageBGRA16> destination;
        FillPattern(*source, 20, 200);
        StarvedFilter filter;
        ASSERT_EQ(RunAlgorithmAsync(&filter, source.get(), destination.get(), nullptr, 0), 1);
        ASSERT_TRUE(receiver.WaitForEnds(1));
        EXPECT_EQ(receiver.Reports().back(), (std::pair<intptr_t, intptr_t>{1000, 0}));
    }
}

// Each strip runs a nested, explicitly split filter on its own buffers: on a
// help thread that nested phase must not wait for the other help threads.
class NestingFilter : public CAlgorithm {
public:
    int Run() override
    {
        if (!PlanStrips(25, 0)) return 0;
        return RunStrips();
    }
    int ProcessStrip(StripJob& strip) override
    {
        // Local to the strip, so nested runs on different help threads share no plan.
        RowFilter inner;
        // The parent link ties the nested run to this one, and the empty range keeps its progress
        // out of the reports.
        inner.SetParent(this, 0, 0);
        inner.SetImages(strip.sourceStrip, strip.outputStrip, nullptr);
        // Five rows less two of margin leave three per step, so a band of 25 rows is split into 9
        // nested strips.
        if (!inner.PlanStrips(5, 1)) return 0;
        return inner.RunStrips();
    }
};

// The bands have no margin, so the nested filter clamps at rows 25, 50 and 75. The result
// therefore differs from one filter over the full image and is compared band by band.
TEST(Algorithm, NestedSplitRunOnAHelpThreadCompletes)
{
    ScopedAlgorithmThread thread(4);
    RecordingReceiver receiver;
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    FillPattern(*source, 30, 100);
    NestingFilter filter;
    ASSERT_EQ(RunAlgorithmAsync(&filter, source.get(), destination.get(), nullptr, 1), 1);
    ASSERT_TRUE(receiver.WaitForEnds(1));
    EXPECT_EQ(receiver.Reports().back(), (std::pair<intptr_t, intptr_t>{1001, 1}));
    // Every 25-row band is the filter of that band with clamped edges.
    for (int32_t band = 0; band < 4; ++band) {
        ScopedImage<ImageBGRA16> part;
        ScopedImage<ImageBGRA16> expected;
        ASSERT_EQ(CreateImageBGRA16(*part, 30, 25), 1);
        // One copy takes the whole band, which relies on the rows lying one after another at the
        // same width in both images.
        std::memcpy(part->data, source->Row(band * 25), static_cast<size_t>(part->byteSize));
        RowFilter reference;
        reference.SetImages(part.get(), expected.get(), nullptr);
        // A band has 750 pixels, so the reference runs unsplit in this thread.
        ASSERT_EQ(reference.Run(), 1);
        EXPECT_EQ(std::memcmp(expected->data, destination->Row(band * 25),
                              static_cast<size_t>(expected->byteSize)), 0) << band;
    }
}

// Cancels from its first strip, then runs a nested split phase there.
class CancelInsideNesting : public NestingFilter {
public:
    int Run() override
    {
        if (!PlanStrips(25, 0)) return 0;
        return RunStrips();
    }
    // Ignores the nested result and returns 1, so the run's final 0 comes from the cancel and not
    // from a failed strip.
    int ProcessStrip(StripJob& strip) override
    {
        if (m_strips.fetch_add(1) == 0) CAlgorithmThread::Get().SetCancel(true);
        NestingFilter::ProcessStrip(strip);
        // Read after the nested phase has ended, since that end must not clear the cancel of the
        // outer run.
        m_stillCancelled = IsCancelled();
        return 1;
    }
    std::atomic<int> m_strips{0};
    std::atomic<bool> m_stillCancelled{false};
};

// A single help thread again makes the strip count exact: the first strip cancels, and the other
// three are skipped.
TEST(Algorithm, NestedPhaseOnAHelpThreadKeepsTheCancel)
{
    ScopedAlgorithmThread thread(1);
    RecordingReceiver receiver;
    ScopedImage<ImageBGRA16> source;
    ScopedImage<ImageBGRA16> destination;
    FillPattern(*source, 30, 100);
    CancelInsideNesting filter;
    ASSERT_EQ(RunAlgorithmAsync(&filter, source.get(), destination.get(), nullptr, 5), 1);
    ASSERT_TRUE(receiver.WaitForEnds(1));
    EXPECT_TRUE(filter.m_stillCancelled.load());
    EXPECT_EQ(filter.m_strips.load(), 1);  // the other strips were skipped
    EXPECT_EQ(receiver.Reports().back(), (std::pair<intptr_t, intptr_t>{1005, 0}));
}

// Runs long enough for a second algorithm to be handed over meanwhile, and returns a chosen result
// so that the end reports can be told apart.
class SlowProbe : public CAlgorithm {
public:
    explicit SlowProbe(int result) : m_result(result) {}
    int Run() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return m_result;
    }
    int m_result;
};

TEST(AlgorithmThread, QuickSuccessiveRunsReportOnceEach)
{
    ScopedAlgorithmThread thread(1);
    RecordingReceiver receiver;
    SlowProbe first(4);
    SlowProbe second(0);
    // Ignored: a nonzero word parameter, and a start with nothing handed over.
    CAlgorithmThread::Get().PostThreadMessage(kAlgorithmMessage, 1, 0);
    CAlgorithmThread::Get().PostThreadMessage(kAlgorithmMessage, 0, 0);
    ASSERT_EQ(RunAlgorithmAsync(&first, nullptr, nullptr, nullptr, 2), 1);
    ASSERT_EQ(RunAlgorithmAsync(&second, nullptr, nullptr, nullptr, 101), 1);
    ASSERT_TRUE(receiver.WaitForEnds(2));
    // Waiting for idle before reading gives a surplus report the time to arrive and fail the
    // comparison. The callers' numbers 2 and 101 come back as 1002 and 1101.
    CAlgorithmThread::Get().WaitUntilIdle();
    using R = std::pair<intptr_t, intptr_t>;
    EXPECT_EQ(receiver.Reports(), (std::vector<R>{{1002, 4}, {1101, 0}}));
    EXPECT_FALSE(CAlgorithmThread::Get().IsBusy());
}

// Without a started thread the hand-over returns 0 and must not leave the busy state set, as no
// run would ever end it.
TEST(AlgorithmThread, HandOverFailsWhenTheThreadIsNotRunning)
{
    SlowProbe probe(1);
    EXPECT_EQ(RunAlgorithmAsync(&probe, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(CAlgorithmThread::Get().IsBusy());
}

// The count is kept between 1 and 8. Starting with 0 lets the thread decide by the processors
// present, so only these bounds can be checked.
TEST(AlgorithmThread, HelpThreadCountFollowsTheProcessors)
{
    EXPECT_EQ(CAlgorithmThread::DecideHelpThreadCount(0), 1);
    EXPECT_EQ(CAlgorithmThread::DecideHelpThreadCount(3), 3);
    EXPECT_EQ(CAlgorithmThread::DecideHelpThreadCount(16), 8);
    ScopedAlgorithmThread thread(0);
    EXPECT_GE(CAlgorithmThread::Get().HelpThreadCount(), 1);
    EXPECT_LE(CAlgorithmThread::Get().HelpThreadCount(), 8);
}

TEST(AlgorithmThread, StoppedHelpThreadsSetTheirExitEvents)
{
    CAlgorithmThread::Get().Start(2);
    CAlgorithmHelpThread* help = CAlgorithmThread::Get().HelpThread(1);
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->ExitEvent().IsSet());
    // Stops one help thread by itself; the general Stop below must then cope with a thread that
    // has already ended.
    help->Stop();
    EXPECT_TRUE(help->ExitEvent().IsSet());
    CAlgorithmThread::Get().Stop();
    EXPECT_EQ(CAlgorithmThread::Get().HelpThreadCount(), 0);
}

// A parameter block starts with its own size in bytes. Here that is 12, with first at offset 4 and
// second at offset 8, which are the offsets the test writes to.
struct TestBlock {
    uint16_t size;
    uint16_t pad;
    int32_t first;
    int32_t second;
};

TEST(Algorithm, ParameterBlockCopyIsBoundedByBothSizes)
{
    uint8_t caller[64] = {};
    // The caller's block claims 64 bytes, more than the 12 of TestBlock, so the copy has to stop
    // at the smaller size.
    const uint16_t big = 64;
    std::memcpy(caller, &big, 2);
    const int32_t one = 11;
    const int32_t two = 22;
    std::memcpy(caller + 4, &one, 4);
    std::memcpy(caller + 8, &two, 4);

    // The -1 values show afterwards which fields the copy reached.
    TestBlock own{0, 0, -1, -1};
    ASSERT_EQ(CopyParamBlock(own, caller), 1);
    // The size field keeps the size of the own block instead of taking over the caller's 64.
    EXPECT_EQ(own.size, sizeof(TestBlock));
    EXPECT_EQ(own.first, 11);
    EXPECT_EQ(own.second, 22);

    // Eight bytes end after first, so second keeps its -1 while the size still becomes 12.
    const uint16_t shortSize = 8;
    std::memcpy(caller, &shortSize, 2);
    TestBlock partial{0, 0, -1, -1};
    ASSERT_EQ(CopyParamBlock(partial, caller), 1);
    EXPECT_EQ(partial.first, 11);
    EXPECT_EQ(partial.second, -1);
    EXPECT_EQ(partial.size, 12);

    // A size of zero, like a null block, is refused with 0.
    const uint16_t zero = 0;
    std::memcpy(caller, &zero, 2);
    EXPECT_EQ(CopyParamBlock(own, caller), 0);
    EXPECT_EQ(CopyParamBlock(own, nullptr), 0);
}

}  // namespace
