#include "matting/MaskHistory.h"

#include "platform/File.h"
#include "platform/Utf.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct CountingOwner : IMaskHistoryOwner {
    int updates = 0;
    void UpdateButtons() override { ++updates; }
};

class MaskHistoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process's temporary area takes its root at first use; this
        // program has no other user of it.
        static TempDir* root = new TempDir;
        setenv("BREVANT_TMP", root->Path().c_str(), 1);
    }

    void SetUp() override
    {
        ASSERT_TRUE(CreateImageBGRA16(m_work.m_result, 20, 16));
        Paint(MaskRect{0, 0, 20, 16}, 1000);
        ASSERT_EQ(1, CreateMaskHistory(m_history, &m_work));
        m_history.m_owner = &m_owner;
    }

    // Gives the rectangle's pixels an alpha of value (colours follow it);
    // the image block keeps alpha to 8 bits, so the low byte is dropped.
    void Paint(const MaskRect& r, uint16_t value)
    {
        value &= 0xFF00;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                m_work.m_result.Row(y)[x] =
                    Pixel16{static_cast<uint16_t>(value + x), static_cast<uint16_t>(value + y), value, value};
            }
        }
    }

    std::vector<uint16_t> Alphas() const
    {
        std::vector<uint16_t> a;
        for (int64_t i = 0; i < m_work.m_result.pixelCount; ++i) a.push_back(m_work.m_result.Pixels()[i].a);
        return a;
    }

    std::string Kinds() const
    {
        std::string s;
        for (const MaskHistoryEntry& e : m_history.m_entries) s += static_cast<char>('0' + e.kind);
        return s;
    }

    std::string Path() const { return platform::ToUtf8(m_history.m_swapPath); }

    int Add(int kind, MaskRect r = {2, 3, 6, 8}) { return AddMaskHistory(m_history, kind, &r); }

    MaskWorkData m_work;
    MaskHistory m_history;
    CountingOwner m_owner;
};

}  // namespace

TEST_F(MaskHistoryTest, KindSequencesFollowTheRecordingRules)
{
    ASSERT_EQ(1, Add(kMaskRectPatch));  // the first change stores the whole image
    EXPECT_EQ("2", Kinds());
    for (int i = 0; i < 8; ++i) ASSERT_EQ(1, Add(kMaskRectPatch));
    EXPECT_EQ("211111112", Kinds());

    ASSERT_EQ(1, Add(kMaskReset));
    EXPECT_EQ("0", Kinds());
    EXPECT_EQ(0u, m_history.m_entries[0].offset);
    EXPECT_EQ(0, m_history.m_current);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(1, AddMaskHistory(m_history, kMaskWholePatch, nullptr));
    EXPECT_EQ("02220", Kinds());
    EXPECT_EQ(4, m_history.m_current);
    EXPECT_EQ(14, m_owner.updates);

    // The blocks as an outside reader sees them: each entry's block ends
    // where the next begins, a rectangle patch holds the clipped rectangle
    // and an image of its size.
    ASSERT_EQ(1, Add(kMaskRectPatch, MaskRect{15, 10, 30, 12}));
    const MaskHistoryEntry& patch = m_history.m_entries.back();
    bool ok = false;
    const std::string out = RunPython(
        "import struct,sys\n"
        "path,off,n=sys.stdin.read().split()\n"
        "d=open(path,'rb').read()[int(off):int(off)+int(n)]\n"
        "l,t,r,b=struct.unpack('<4i',d[:16]); w,h=struct.unpack('<2H',d[16:20])\n"
        "print(l,t,r,b,w,h)\n",
        Path() + " " + std::to_string(patch.offset) + " " + std::to_string(patch.length), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ("15 10 20 12 5 2\n", out);
}

TEST_F(MaskHistoryTest, UndoRedoRestorePixels)
{
    ASSERT_EQ(1, Add(kMaskReset));
    const auto a = Alphas();
    Paint({2, 3, 6, 8}, 30000);
    ASSERT_EQ(1, Add(kMaskRectPatch, {2, 3, 6, 8}));
    const auto b = Alphas();
    Paint({0, 0, 20, 16}, 50000);
    ASSERT_EQ(1, AddMaskHistory(m_history, kMaskWholePatch, nullptr));
    Paint({10, 10, 12, 12}, 1792);
    ASSERT_EQ(1, Add(kMaskRectPatch, {10, 10, 12, 12}));
    const auto d = Alphas();

    UndoMaskHistory(m_history);
    UndoMaskHistory(m_history);
    EXPECT_EQ(b, Alphas());
    EXPECT_EQ(1, m_work.m_dirty.load());
    UndoMaskHistory(m_history);
    EXPECT_EQ(a, Alphas());
    UndoMaskHistory(m_history);  // at the first entry: nothing
    EXPECT_EQ(0, m_history.m_current);
    RedoMaskHistory(m_history);
    RedoMaskHistory(m_history);
    RedoMaskHistory(m_history);
    EXPECT_EQ(d, Alphas());
    RedoMaskHistory(m_history);  // at the last entry: nothing
    EXPECT_EQ(3, m_history.m_current);

    // A change after an undo drops the redo entries.
    UndoMaskHistory(m_history);
    UndoMaskHistory(m_history);
    ASSERT_EQ(1, Add(kMaskRectPatch));
    EXPECT_EQ("011", Kinds());
    EXPECT_EQ(3u, m_history.m_entries.size());
    RedoMaskHistory(m_history);
    EXPECT_EQ(2, m_history.m_current);

    // A reset leaves one entry, and undo then does nothing.
    ASSERT_EQ(1, Add(kMaskReset));
    EXPECT_EQ("0", Kinds());
    UndoMaskHistory(m_history);
    EXPECT_EQ(0, m_history.m_current);
}

TEST_F(MaskHistoryTest, RestoreReplaysFromTheNearestWholeImage)
{
    ASSERT_EQ(1, Add(kMaskReset));
    Paint({0, 0, 20, 16}, 20000);
    ASSERT_EQ(1, AddMaskHistory(m_history, kMaskWholePatch, nullptr));
    Paint({1, 1, 4, 4}, 2304);
    ASSERT_EQ(1, Add(kMaskRectPatch, {1, 1, 4, 4}));
    const auto expected = Alphas();
    // Spoil the snapshot's block: a replay that started there would fail.
    {
        platform::CFile file;
        ASSERT_TRUE(file.Open(Path(), platform::CFile::kReadWrite));
        const std::vector<uint8_t> junk(m_history.m_entries[0].length, 0xEE);
        ASSERT_TRUE(file.Write(junk.data(), junk.size()));
    }
    Paint({0, 0, 20, 16}, 1);
    EXPECT_EQ(1, RestoreMaskHistory(m_history, 2));
    EXPECT_EQ(expected, Alphas());
    EXPECT_EQ(0, RestoreMaskHistory(m_history, 0));
    EXPECT_EQ(0, RestoreMaskHistory(m_history, 3));
    EXPECT_EQ(2, m_history.m_current);
}

TEST_F(MaskHistoryTest, DamagedBlocksAndFailedWritesChangeNothing)
{
    ASSERT_EQ(1, Add(kMaskReset));
    ASSERT_EQ(1, Add(kMaskRectPatch, {2, 3, 6, 8}));
    // A stored rectangle reaching outside the picture is refused on replay.
    {
        platform::CFile file;
        ASSERT_TRUE(file.Open(Path(), platform::CFile::kReadWrite));
        ASSERT_TRUE(file.Seek(m_history.m_entries[1].offset + 8));
        ASSERT_TRUE(file.WriteI32(600));
    }
    EXPECT_EQ(0, RestoreMaskHistory(m_history, 1));
    EXPECT_EQ(1, m_history.m_current);

    // A kind 1 request outside the picture records nothing.
    EXPECT_EQ(0, Add(kMaskRectPatch, {40, 40, 50, 50}));

    // Without its swap file nothing is recorded; a reset that cannot replace
    // the file keeps the old list.
    const std::string path = Path();
    ASSERT_TRUE(std::filesystem::remove(path));
    const int32_t patches = m_history.m_patchCount;
    EXPECT_EQ(0, Add(kMaskRectPatch));
    EXPECT_EQ(patches, m_history.m_patchCount);
    std::filesystem::create_directory(path);
    WriteBytes(path + "/keep", "x");
    EXPECT_EQ(0, Add(kMaskReset));
    EXPECT_EQ("01", Kinds());
    EXPECT_EQ(1, m_history.m_current);
    std::filesystem::remove_all(path);
}

TEST(MaskWorkData, MarkerPlanes)
{
    MaskWorkData work;
    ASSERT_EQ(1, work.CreateMarkerPlanes());
    ASSERT_EQ(2u, work.m_markers.size());
    EXPECT_FALSE(work.m_markers[0]->HasPixels());
    ASSERT_TRUE(CreateGray8(*work.m_markers[1], 30, 20));
    work.FreeMarkers();
    EXPECT_TRUE(work.m_markers.empty());
}
