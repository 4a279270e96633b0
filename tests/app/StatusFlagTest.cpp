#include "app/StatusFlag.h"

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

// Grey values that are multiples of 16 survive the swap file's pixel packing.
void PaintAll(CBVLayer& layer, uint16_t grey)
{
    for (int64_t i = 0; i < layer.m_pixels.pixelCount; ++i) layer.m_pixels.Pixels()[i] = Pixel16{grey, grey, grey, 65535};
}

// One edit page's document and history: a 4x3 one-layer document whose
// entry k shows the grey 16 * (k + 1).
struct Session {
    CBVDoc doc;
    HistoryStore store;

    Session(const std::string& swapPath, IHistoryHost* host = nullptr)
    {
        doc.m_width = 4;
        doc.m_height = 3;
        auto layer = std::make_unique<CBVLayer>();
        CreateImageBGRA16(layer->m_pixels, 4, 3);
        PaintAll(*layer, 16);
        doc.m_layers.push_back(std::move(layer));
        doc.m_activeLayer = 0;
        store.m_host = host;
        EXPECT_EQ(HistoryCreateSwapFileAt(store, &doc, platform::ToUtf16(swapPath)), 1);
        EXPECT_EQ(HistoryAddStep(store, kHistoryLayer, 0, u"hisopen", 0, 0, nullptr, 0), 1);
    }
    void Step()
    {
        PaintAll(*doc.m_layers[0], static_cast<uint16_t>(16 * (store.m_entries.size() + 1)));
        ASSERT_EQ(HistoryAddStep(store, kHistoryLayer, 0, u"hisBricon", 0, 0, nullptr, 0), 1);
    }
    StatusFlagPage Page() const { return StatusFlagPage{store.m_swapPath, &store.m_entries}; }
};

// Records what each rebuilt document shows.
class RecordingHost : public IRecoveryHost {
public:
    bool answer = true;
    int asked = 0;
    std::vector<uint16_t> greys;  // the first pixel of each opened document
    std::string rewrite;          // a file each opened page writes, as an edit page does

    bool AskRecover() override
    {
        ++asked;
        return answer;
    }
    int OpenRecoveredDocument(CBVDoc& document) override
    {
        if (document.m_layers.size() != 1 || document.m_width != 4 || document.m_height != 3) return 0;
        const ImageBGRA16& pixels = document.m_layers[0]->m_pixels;
        for (int64_t i = 1; i < pixels.pixelCount; ++i)
            if (pixels.Pixels()[i].g != pixels.Pixels()[0].g) return 0;
        greys.push_back(pixels.Pixels()[0].g);
        if (!rewrite.empty()) WriteBytes(rewrite, "page");
        return 1;
    }
};

}  // namespace

TEST(StatusFlag, ReaderTakesWhatTheFileHoldsAndNoMore)
{
    TempDir dir;
    const std::string path = dir.File("BVStatus.flg");
    std::vector<HistoryEntry> many(300), two(2);
    for (HistoryEntry& e : many) e.kind = kHistoryLayer;
    for (HistoryEntry& e : two) e.kind = kHistoryDocument;
    // More than 256 entries are fine when the file really holds them.
    ASSERT_EQ(WriteStatusFlagFile(path, {StatusFlagPage{u"/a", &many}, StatusFlagPage{u"/b", &two}}), 1);
    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadRecoveryFile(path, pages), 1);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].entries.size(), 300u);
    EXPECT_EQ(pages[1].swapPath, u"/b");

    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(path, bytes), 1);
    const size_t secondPage = 2 + 1026 + 300 * 1116;
    struct Row {
        const char* label;
        std::string content;
        size_t pages;
    } rows[] = {
        {"second page claims more entries than the file holds",
         bytes.substr(0, secondPage + 1024) + std::string("\x03\x00", 2) + bytes.substr(secondPage + 1026), 1},
        {"second page cut short", bytes.substr(0, bytes.size() - 1), 1},
        {"second page holds an unknown kind", [&] {
             std::string b = bytes;
             b[secondPage + 1026 + 72] = 7;
             return b;
         }(), 1},
        {"page count above the pages present", [&] {
             std::string b = bytes;
             b[0] = 9;
             return b;
         }(), 2},
        {"empty", "", 0},
        {"no pages", std::string("\0\0", 2), 0},
        {"cut path", bytes.substr(0, 500), 0},
        {"zero entries", bytes.substr(0, 2 + 1024) + std::string("\0\0", 2), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        WriteBytes(path, row.content);
        EXPECT_EQ(ReadRecoveryFile(path, pages), row.pages ? 1 : 0);
        EXPECT_EQ(pages.size(), row.pages);
    }

    // An unterminated path ends inside its field.
    for (size_t i = 2; i < 2 + 1024; ++i) bytes[i] = 'A';
    WriteBytes(path, bytes);
    ASSERT_EQ(ReadRecoveryFile(path, pages), 1);
    EXPECT_EQ(pages[0].swapPath.size(), 511u);
}

TEST(StatusFlag, RecoveryAsksReplaysValidPagesAndDeletesTheFile)
{
    TempDir dir;
    const std::string path = dir.File("BVStatus.flg");
    Session first(dir.File("his1.bvtmp"));
    first.Step();
    first.Step();
    Session second(dir.File("his2.bvtmp"));
    second.Step();
    // Undone steps stay listed: the rebuilt page shows the last listed entry.
    ASSERT_EQ(HistoryGoTo(second.store, 0, 0), 1);
    Session broken(dir.File("his3.bvtmp"));
    std::vector<HistoryEntry> beyond = broken.store.m_entries;
    beyond[0].dataOffset += 1 << 20;  // past the end of its swap file
    std::vector<HistoryEntry> missing = broken.store.m_entries;
    ASSERT_EQ(WriteStatusFlagFile(path, {first.Page(), StatusFlagPage{broken.store.m_swapPath, &beyond},
                                         StatusFlagPage{u"/nonexistent/his9.bvtmp", &missing}, second.Page()}),
              1);

    RecordingHost host;
    EXPECT_EQ(RecoverAfterCrash(path, 2, host), 0);  // host hand-off start: no offer
    EXPECT_EQ(host.asked, 0);
    host.answer = false;
    EXPECT_EQ(RecoverAfterCrash(path, 0, host), 0);
    EXPECT_EQ(host.asked, 1);
    EXPECT_TRUE(platform::FileExists(path));  // offered again next time

    host.answer = true;
    EXPECT_EQ(RecoverAfterCrash(path, 0, host), 2);
    EXPECT_EQ(host.greys, (std::vector<uint16_t>{48, 32}));
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_EQ(RecoverAfterCrash(path, 0, host), 0);
    EXPECT_EQ(host.asked, 2);  // no file, no question
}

// The recovered pages list their histories in the file again as they open:
// recovery must not delete what they wrote, or a second crash loses them.
TEST(StatusFlag, RecoveredPagesKeepTheFileTheyWrite)
{
    TempDir dir;
    const std::string path = dir.File("BVStatus.flg");
    Session page(dir.File("his1.bvtmp"));
    page.Step();
    ASSERT_EQ(WriteStatusFlagFile(path, {page.Page()}), 1);
    RecordingHost host;
    host.rewrite = path;
    EXPECT_EQ(RecoverAfterCrash(path, 0, host), 1);
    EXPECT_EQ(ReadBytes(path), "page");
}

namespace {

// The crash-recovery writer of the editing session below: the main window's
// part, one page.
class StatusWriter : public IHistoryHost {
public:
    std::string path;
    Session* session = nullptr;
    void ShowBusy() override {}
    void HideBusy() override {}
    std::recursive_mutex* WindowLock() override { return nullptr; }
    void WriteStatusFlag() override
    {
        if (session) WriteStatusFlagFile(path, {session->Page()});
    }
};

}  // namespace

// The second process of the test below: an editing session that records
// steps, each rewriting the crash-recovery file, until it is killed.
TEST(StatusFlagChild, DISABLED_EditUntilKilled)
{
    const char* folder = std::getenv("BREVANT_CHILD_DIR");
    ASSERT_NE(folder, nullptr);
    StatusWriter writer;
    writer.path = std::string(folder) + "/BVStatus.flg";
    Session session(std::string(folder) + "/his1.bvtmp", &writer);
    writer.session = &session;
    writer.WriteStatusFlag();
    for (int step = 1; step < 4000; ++step) {
        session.Step();
        if (step == 30) WriteBytes(std::string(folder) + "/busy", "");
    }
}

TEST(StatusFlag, KilledSessionIsRebuiltUpToItsLastStep)
{
    TempDir dir;
    const pid_t child = StartSelf("StatusFlagChild.DISABLED_EditUntilKilled", {"BREVANT_CHILD_DIR=" + dir.Path()});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForFile(dir.File("busy"), 20000));
    kill(child, SIGKILL);
    EXPECT_EQ(WaitChild(child), 128 + SIGKILL);

    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadRecoveryFile(dir.File("BVStatus.flg"), pages), 1);
    const size_t listed = pages[0].entries.size();
    EXPECT_GE(listed, 31u);
    RecordingHost host;
    EXPECT_EQ(RecoverAfterCrash(dir.File("BVStatus.flg"), 0, host), 1);
    // The document shows the last step the file lists.
    EXPECT_EQ(host.greys, std::vector<uint16_t>{static_cast<uint16_t>(16 * listed)});
}
