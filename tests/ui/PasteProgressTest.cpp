// The busy indicator of a paste: shown while bytes are copied, with percents
// of the counted bytes that never fall and end at 100, out of the way of
// questions, and hidden on every path. The sink wraps the real indicator and
// drives the fake clock and the frames itself, so nothing races a thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SpriteTestKit.h"
#include "platform/Clipboard.h"
#include "support/TempDir.h"
#include "ui/ClipboardOps.h"
#include "ui/SProgress.h"

namespace {

constexpr size_t kKiB = 1024;

std::string Block(size_t kib, char fill) { return std::string(kib * kKiB, fill); }

std::u16string U16(const std::string& s) { return platform::ToUtf16(s); }

// 512 KiB in regular files; the link, the empty file and the folders count
// nothing (a followed link would add its target's 256 KiB).
struct ProgressRig {
    ProgressRig()
    {
        std::filesystem::create_directories(src.File("album/sub"));
        WriteBytes(src.File("big.raw"), Block(256, 'a'));
        WriteBytes(src.File("album/mid.jpg"), Block(192, 'b'));
        WriteBytes(src.File("album/sub/small.png"), Block(64, 'c'));
        WriteBytes(src.File("album/empty.txt"), "");
        ::symlink(src.File("big.raw").c_str(), src.File("album/link").c_str());
        rig.host.SetTicks(1000);  // the program's clock too
        Record();
    }

    bool BusyShown() const { return rig.window->BusyIndicator()->m_visible != 0; }

    // Records every call in order, checks the real indicator at each, and
    // lets the clock run advanceMs per block copied.
    void Record()
    {
        const PasteProgressSink busy = BusyIndicatorProgress();
        ui.progress.show = [this, busy] {
            busy.show();
            events.push_back("show");
            EXPECT_TRUE(BusyShown());
        };
        ui.progress.percent = [this, busy](int32_t p) {
            busy.percent(p);
            percents.push_back(p);
            EXPECT_TRUE(BusyShown());
            EXPECT_TRUE(rig.window->BusyIndicator()->Label().HasPixels()) << p;
        };
        ui.progress.hide = [this, busy] {
            busy.hide();
            events.push_back("hide");
            EXPECT_FALSE(BusyShown());
        };
        ui.progress.idle = [this, busy] {
            rig.host.AdvanceTime(advanceMs);
            rig.window->RenderFrame(rig.host.Ticks());  // as the render thread would
            busy.idle();
        };
        ui.askReplace = [this](const std::u16string& name, bool) {
            events.push_back("ask " + platform::ToUtf8(name));
            EXPECT_FALSE(BusyShown());
            return true;
        };
        ui.tell = [this](const std::u16string&) {
            events.push_back("tell");
            EXPECT_FALSE(BusyShown());
        };
    }

    void ExpectRisingToTheEnd() const
    {
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.back(), 100);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "show");
        EXPECT_EQ(std::count(events.begin(), events.end(), "show"),
                  std::count(events.begin(), events.end(), "hide"));
        EXPECT_FALSE(BusyShown());
    }

    WindowRig rig;
    TempDir src;
    TempDir dst;
    PasteFilesUi ui;
    std::vector<std::string> events;
    std::vector<int32_t> percents;
    uint32_t advanceMs = 150;
};

}  // namespace

TEST(PasteProgress, CopyFromTheClipboardShowsRisingPercentsThenHides)
{
    struct Case {
        const char* name;
        uint32_t advanceMs;
        std::vector<int32_t> percents;
    } cases[] = {
        // 64 KiB blocks of 512 KiB; the last block waits at 99 for the end.
        {"clock runs", 150, {0, 12, 25, 37, 50, 62, 75, 87, 99, 100}},
        // No new percent inside 100 ms, however many blocks land.
        {"clock stands", 0, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressRig r;
        r.advanceMs = c.advanceMs;
        const int presentsBefore = r.rig.host.PresentCount();
        std::u16string list = U16(r.src.File("big.raw")) + u'\0' + U16(r.src.File("album")) + u'\0' + u'\0';
        PutFilesOnClipboard(1, list.data(), list.size());
        EXPECT_EQ(PasteFilesFromClipboard(U16(r.dst.Path()), r.ui), 1);
        EXPECT_EQ(r.percents, c.percents);
        EXPECT_EQ(r.events, (std::vector<std::string>{"show", "hide"}));
        r.ExpectRisingToTheEnd();
        // The frames drawn meanwhile reached the window, though the UI thread was busy.
        EXPECT_GT(r.rig.host.PresentCount(), presentsBefore);
        EXPECT_EQ(ReadBytes(r.dst.File("album/mid.jpg")), Block(192, 'b'));
        EXPECT_EQ(ReadBytes(r.dst.File("big.raw")), Block(256, 'a'));
    }
}

TEST(PasteProgress, MoveByRenameShowsNothingAndAMergeCounts)
{
    ProgressRig r;
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("big.raw")), U16(r.src.File("album"))}, U16(r.dst.Path()), true,
                                   r.ui), 1);
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(r.percents.empty());
    EXPECT_FALSE(PathExists(r.src.File("album")));
    // Moving a folder into one of the same name copies into it, so it is counted.
    std::filesystem::create_directories(r.src.File("album"));
    WriteBytes(r.src.File("album/next.jpg"), Block(128, 'd'));
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("album"))}, U16(r.dst.Path()), true, r.ui), 1);
    EXPECT_EQ(r.events, (std::vector<std::string>{"show", "hide", "ask album", "show", "hide"}));
    EXPECT_EQ(r.percents, (std::vector<int32_t>{0, 0, 50, 99, 100}));
    EXPECT_EQ(ReadBytes(r.dst.File("album/next.jpg")), Block(128, 'd'));
    EXPECT_EQ(ReadBytes(r.dst.File("album/mid.jpg")), Block(192, 'b'));
}

TEST(PasteProgress, QuestionsAndFailuresFindTheIndicatorHidden)
{
    ProgressRig r;
    WriteBytes(r.dst.File("big.raw"), "old");
    // A folder that cannot be copied whole, between two that can.
    std::filesystem::create_directories(r.src.File("held"));
    WriteBytes(r.src.File("held/photo.jpg"), Block(64, 'e'));
    ASSERT_EQ(::mkfifo(r.src.File("held/pipe").c_str(), 0600), 0);
    PasteFilesResult result;
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("held")), U16(r.src.File("big.raw")), U16(r.src.File("gone")),
                                    U16(r.src.File("album"))},
                                   U16(r.dst.Path()), false, r.ui, &result),
              0);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(result.done, 2);
    // The question steps the indicator aside; the failures are told after it is gone.
    EXPECT_EQ(r.events, (std::vector<std::string>{"show", "hide", "ask big.raw", "show", "hide", "tell"}));
    r.ExpectRisingToTheEnd();
    EXPECT_EQ(ReadBytes(r.dst.File("big.raw")), Block(256, 'a'));
    EXPECT_FALSE(PathExists(r.dst.File("held")));

    // A target that is no folder: nothing is counted, nothing shown.
    r.events.clear();
    r.percents.clear();
    EXPECT_EQ(PasteFilesIntoFolder({U16(r.src.File("big.raw"))}, U16(r.dst.File("none")), false, r.ui), 0);
    EXPECT_EQ(r.events, (std::vector<std::string>{"tell"}));
    // Sources the paste refuses are not counted: the root, a folder into itself.
    r.events.clear();
    EXPECT_EQ(PasteFilesIntoFolder({u"/", U16(r.src.File("album"))}, U16(r.src.File("album/sub")), false, r.ui), 0);
    EXPECT_EQ(r.events, (std::vector<std::string>{"tell", "tell"}));
    EXPECT_TRUE(r.percents.empty());
}
