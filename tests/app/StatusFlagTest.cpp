#include "app/StatusFlag.h"

#include "platform/File.h"
#include "platform/Utf.h"
#include "PythonFields.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

RecoveryEntry Entry(const std::u16string& name, uint64_t offset, uint64_t size, uint8_t kind)
{
    RecoveryEntry e;
    std::copy(name.begin(), name.end(), e.name.begin());
    e.dataOffset = offset;
    e.dataSize = size;
    e.kind = kind;
    return e;
}

// A history swap file of `steps` steps of `stepBytes` each; step i is filled with byte i.
void WriteSwap(const std::string& path, int steps, uint32_t stepBytes)
{
    std::string data;
    for (int i = 0; i < steps; ++i) data.append(stepBytes, static_cast<char>(i));
    WriteBytes(path, data);
}

RecoveryPage Page(const std::string& swap, int steps, uint32_t stepBytes)
{
    RecoveryPage page;
    page.historyPath = platform::ToUtf16(swap);
    for (int i = 0; i < steps; ++i)
        page.entries.push_back(Entry(i == 0 ? u"hisopen" : u"hisBricon", static_cast<uint32_t>(i) * stepBytes,
                                     stepBytes, i == 0 ? 255 : 12));
    return page;
}

// Replays a page the way the history store will: every step's data must be
// where the entry says; records what it saw.
class FakeHost : public IRecoveryHost {
public:
    bool answer = true;
    int asked = 0;
    std::vector<RecoveryPage> rebuilt;

    bool AskRecover() override
    {
        ++asked;
        return answer;
    }
    int RebuildPage(const RecoveryPage& page) override
    {
        std::string swap;
        if (!platform::ReadWholeFile(platform::ToUtf8(page.historyPath), swap)) return 0;
        for (size_t i = 0; i < page.entries.size(); ++i) {
            const RecoveryEntry& e = page.entries[i];
            if (swap.substr(e.dataOffset, e.dataSize) != std::string(e.dataSize, static_cast<char>(i))) return 0;
        }
        rebuilt.push_back(page);
        return 1;
    }
};

}  // namespace

TEST(StatusFlag, LayoutMatchesAnIndependentReader)
{
    TempDir dir;
    RecoveryPage first = Page(dir.File("his1.bvtmp"), 2, 100);
    first.entries[1].layerIndex = 2;
    first.entries[1].layerId = 7;
    first.entries[1].hasStep = 1;
    first.entries[1].stepType = 18;
    first.entries[1].params[0] = 0xAB;
    first.entries[1].params[15] = 0xCD;
    first.entries[1].paramLength = 12;
    RecoveryPage second = Page(dir.File("his2.bvtmp"), 1, 10);
    const std::string path = dir.File("BVStatus.flg");
    ASSERT_EQ(WriteRecoveryFile(path, {first, second}), 1);

    auto f = RunDataFiles({"status-read", path});
    ASSERT_EQ(f["exit"], "0");
    EXPECT_EQ(f["size"], std::to_string(2 + 2 * (1024 + 2) + 3 * 1116));
    EXPECT_EQ(f["consumed"], f["size"]);
    EXPECT_EQ(f["pages.n"], "2");
    EXPECT_EQ(f["pages.0.path"], "\"" + dir.File("his1.bvtmp") + "\"");
    EXPECT_EQ(f["pages.0.entries.n"], "2");
    EXPECT_EQ(f["pages.0.entries.0.name"], "\"hisopen\"");
    EXPECT_EQ(f["pages.0.entries.0.kind"], "255");
    EXPECT_EQ(f["pages.0.entries.0.layer_id"], "-1");
    EXPECT_EQ(f["pages.0.entries.1.offset"], "100");
    EXPECT_EQ(f["pages.0.entries.1.size"], "100");
    EXPECT_EQ(f["pages.0.entries.1.layer_index"], "2");
    EXPECT_EQ(f["pages.0.entries.1.layer_id"], "7");
    EXPECT_EQ(f["pages.0.entries.1.has_step"], "1");
    EXPECT_EQ(f["pages.0.entries.1.step_type"], "18");
    EXPECT_EQ(f["pages.0.entries.1.params16"], "\"ab0000000000000000000000000000cd\"");
    EXPECT_EQ(f["pages.0.entries.1.param_length"], "12");
    EXPECT_EQ(f["pages.0.entries.1.pad74"], "0");
    EXPECT_EQ(f["pages.0.entries.1.pad81"], "0");
    EXPECT_EQ(f["pages.0.entries.1.pointer"], "0");  // offsets below 4 GiB
    EXPECT_EQ(f["pages.1.entries.n"], "1");

    std::vector<RecoveryPage> back;
    ASSERT_EQ(ReadRecoveryFile(path, back), 1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].entries[1].params, first.entries[1].params);
    EXPECT_EQ(back[0].entries[1].layerId, 7);

    // Closing the last page deletes the file.
    ASSERT_EQ(WriteRecoveryFile(path, {}), 1);
    EXPECT_FALSE(platform::FileExists(path));
}

TEST(StatusFlag, ReaderTakesWhatTheFileHoldsAndNoMore)
{
    TempDir dir;
    const std::string path = dir.File("BVStatus.flg");
    // More than 256 entries are fine when the file really holds them.
    ASSERT_EQ(WriteRecoveryFile(path, {Page("/a", 300, 1), Page("/b", 2, 1)}), 1);
    std::vector<RecoveryPage> pages;
    ASSERT_EQ(ReadRecoveryFile(path, pages), 1);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].entries.size(), 300u);

    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(path, bytes), 1);
    // The high words of offset and size, and an unterminated path.
    bytes[2 + 1026 + 1112] = '\x44';
    bytes[2 + 1026 + 1115] = '\x01';
    for (size_t i = 2; i < 2 + 1024; ++i) bytes[i] = 'A';
    // The second page claims more entries than the file holds: it goes, the first stays.
    const size_t secondCount = 2 + 1026 + 300 * 1116 + 1024;
    bytes[secondCount] = '\x03';
    WriteBytes(path, bytes);
    ASSERT_EQ(ReadRecoveryFile(path, pages), 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].historyPath.size(), 511u);
    EXPECT_EQ(pages[0].entries[0].dataOffset, uint64_t{0x44} << 32);
    EXPECT_EQ(pages[0].entries[0].dataSize, (uint64_t{0x100} << 32) + 1);

    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"no pages", std::string("\0\0", 2)},
        {"cut path", bytes.substr(0, 500)},
        {"zero entries", bytes.substr(0, 2 + 1024) + std::string("\0\0", 2)},
    };
    for (const auto& [label, content] : damaged) {
        SCOPED_TRACE(label);
        WriteBytes(path, content);
        EXPECT_EQ(ReadRecoveryFile(path, pages), 0);
        EXPECT_TRUE(pages.empty());
    }
}

TEST(StatusFlag, RecoveryAsksRebuildsValidPagesAndDeletesTheFile)
{
    TempDir dir;
    const std::string path = dir.File("BVStatus.flg");
    WriteSwap(dir.File("his1.bvtmp"), 3, 64);
    WriteSwap(dir.File("his2.bvtmp"), 2, 64);
    RecoveryPage beyond = Page(dir.File("his2.bvtmp"), 3, 64);  // one step more than the swap holds
    RecoveryPage bigParams = Page(dir.File("his1.bvtmp"), 3, 64);
    bigParams.entries[2].hasStep = 1;
    bigParams.entries[2].stepType = 23;
    bigParams.entries[2].paramLength = 1500;
    RecoveryPage past4GiB = Page(dir.File("his1.bvtmp"), 2, 64);
    past4GiB.entries[1].dataOffset += uint64_t{1} << 32;
    const std::vector<RecoveryPage> pages = {Page(dir.File("his1.bvtmp"), 3, 64), beyond,
                                               Page(dir.File("missing.bvtmp"), 1, 1), bigParams, past4GiB};
    ASSERT_EQ(WriteRecoveryFile(path, pages), 1);

    FakeHost host;
    EXPECT_EQ(RecoverAfterCrash(path, 1, host), 0);  // host hand-off start: no offer
    EXPECT_EQ(host.asked, 0);
    host.answer = false;
    EXPECT_EQ(RecoverAfterCrash(path, 0, host), 0);
    EXPECT_EQ(host.asked, 1);
    EXPECT_TRUE(platform::FileExists(path));  // offered again next time

    host.answer = true;
    EXPECT_EQ(RecoverAfterCrash(path, 0, host), 2);
    ASSERT_EQ(host.rebuilt.size(), 2u);
    EXPECT_EQ(host.rebuilt[1].entries[2].hasStep, 0);  // its parameters died with the old run
    EXPECT_EQ(host.rebuilt[1].entries[2].paramLength, 0u);
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_EQ(RecoverAfterCrash(path, 0, host), 0);
    EXPECT_EQ(host.asked, 2);  // no file, no question
}

// The second process of the test below: an editing session that adds steps
// to two pages' swap files and rewrites the crash-recovery file after each,
// until it is killed.
TEST(StatusFlagChild, DISABLED_EditUntilKilled)
{
    const char* folder = std::getenv("BREVANT_CHILD_DIR");
    ASSERT_NE(folder, nullptr);
    const std::string base = folder;
    const std::string swaps[2] = {base + "/his1.bvtmp", base + "/his2.bvtmp"};
    std::vector<RecoveryPage> pages(2);
    platform::CFile files[2];
    for (int p = 0; p < 2; ++p) {
        pages[p].historyPath = platform::ToUtf16(swaps[p]);
        ASSERT_EQ(files[p].Open(swaps[p], platform::CFile::kCreateRW), 1);
    }
    const uint32_t stepBytes = 4096;
    for (int step = 0;; ++step) {
        const int p = step % 2;
        const uint32_t index = static_cast<uint32_t>(pages[p].entries.size());
        const std::string data(stepBytes, static_cast<char>(index));
        ASSERT_EQ(files[p].Write(data.data(), data.size()), 1);
        ASSERT_EQ(files[p].Flush(), 1);
        pages[p].entries.push_back(Entry(u"hisBricon", index * stepBytes, stepBytes, 12));
        ASSERT_EQ(WriteRecoveryFile(base + "/BVStatus.flg", pages), 1);
        if (step == 40) WriteBytes(base + "/busy", "");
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

    FakeHost host;
    EXPECT_EQ(RecoverAfterCrash(dir.File("BVStatus.flg"), 0, host), 2);
    ASSERT_EQ(host.rebuilt.size(), 2u);
    const size_t first = host.rebuilt[0].entries.size();
    const size_t second = host.rebuilt[1].entries.size();
    EXPECT_GE(first + second, 41u);
    // Steps alternate between the pages, so the lists differ by at most one.
    EXPECT_LE(first - second, 1u);
}
