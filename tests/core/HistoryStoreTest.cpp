/*
 * Records document steps into a swap file, jumps between them and compares the replayed document
 * with the text description taken when the step was added. Add in the fixture records a step and
 * its description together, so entry n and state n belong to each other. HistoryGoTo then rebuilds
 * the document from a whole-document entry and the smaller entries after it, while counting fakes
 * show how often the host and panel were called. Further tests damage the data or refuse steps,
 * and the last one reads the crash file with a separate Python parser.
 */
#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "core/TextLayer.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/RunPython.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Stands in for the application window and counts its calls. The lock is handed out as a pointer
// to a member, so the host must outlive a running replay.
class FakeHost : public IHistoryHost {
public:
    void ShowBusy() override { ++m_shown; }
    void HideBusy() override { ++m_hidden; }
    std::recursive_mutex* WindowLock() override
    {
        ++m_locks;
        return &m_mutex;
    }
    void WriteStatusFlag() override { ++m_statusWrites; }

    int m_shown = 0;
    int m_hidden = 0;
    int m_locks = 0;  // one per replayed entry
    int m_statusWrites = 0;
    std::recursive_mutex m_mutex;
};

class FakePanel : public IHistoryPanel {
public:
    void Refresh() override { ++m_refreshes; }
    int m_refreshes = 0;
};

// Grey values that are multiples of 16 and opaque pixels survive the packed
// pixel format unchanged, so replayed documents compare exactly.
void Paint(CBVLayer& layer, int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t grey)
{
    // The right and bottom edges are exclusive: 1, 0, 2, 1 paints a single pixel.
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) layer.m_pixels.Row(y)[x] = Pixel16{grey, grey, grey, 65535};
    }
}

// Puts the layer straight into the list, so the canvas size is not set and the tests assign it
// themselves. The returned reference survives later additions because the list holds pointers, but
// a replay may replace the layer objects and leave it dangling.
CBVLayer& AddGreyLayer(CBVDoc& doc, int32_t w, int32_t h, int32_t x, int32_t y, uint16_t grey)
{
    auto layer = std::make_unique<CBVLayer>();
    layer->m_kind = doc.m_layers.empty() ? 0 : 1;
    layer->m_x = x;
    layer->m_y = y;
    EXPECT_EQ(CreateImageBGRA16(layer->m_pixels, w, h), 1);
    Paint(*layer, 0, 0, w, h, grey);
    CBVLayer& ref = *layer;
    doc.m_layers.push_back(std::move(layer));
    doc.m_activeLayer = doc.LayerCount() - 1;
    return ref;
}

// Everything a replay restores, in a comparable text.
std::string DescribeDoc(const CBVDoc& doc)
{
    std::ostringstream out;
    out << doc.m_width << 'x' << doc.m_height << " active " << doc.m_activeLayer << '\n';
    for (const auto& layer : doc.m_layers) {
        out << layer->m_id << ' ' << layer->m_x << ',' << layer->m_y << " op " << int(layer->m_opacity) << " bm "
            << int(layer->m_blendMode) << " vis " << int(layer->m_visible) << " kind " << layer->m_kind << ' '
            << platform::ToUtf8(layer->m_name) << ' ' << layer->m_pixels.width << 'x' << layer->m_pixels.height
            << ':';
        for (int64_t i = 0; i < layer->m_pixels.pixelCount; ++i) {
            const Pixel16 p = layer->m_pixels.Pixels()[i];
            out << ' ' << p.b << '/' << p.g << '/' << p.r << '/' << p.a;
        }
        out << '\n';
    }
    return out.str();
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store.m_host = &m_host;
        m_store.m_panel = &m_panel;
        // Binds the store to the document and creates the swap file inside the temporary folder.
        // It has to run before the first step is added.
        ASSERT_EQ(HistoryCreateSwapFileAt(m_store, &m_doc, platform::ToUtf16(SwapPath())), 1);
    }

    std::string SwapPath() const { return m_dir.File("his1.bvtmp"); }

    int Add(int kind, int layer = -1, const void* params = nullptr, uint32_t length = 0, int hasStep = 0,
            uint16_t stepType = 0)
    {
        const int result = HistoryAddStep(m_store, kind, layer, u"step", hasStep, stepType, params, length);
        // A description is kept just for accepted steps, so that its index matches the entry. A
        // test that adds a step after going back must remove the dropped states itself.
        if (result) m_states.push_back(DescribeDoc(m_doc));
        return result;
    }

    uint8_t Kind(int n) const { return m_store.m_entries[static_cast<size_t>(n)].kind; }

    // Declared first and so destroyed last, which keeps the folder in place until the store is
    // gone.
    TempDir m_dir;
    CBVDoc m_doc;
    HistoryStore m_store;
    FakeHost m_host;
    FakePanel m_panel;
    std::vector<std::string> m_states;  // the document after each recorded step
};

}  // namespace

TEST_F(History, FirstStepAndOneLayerStepsAreWholeDocuments)
{
    AddGreyLayer(m_doc, 4, 3, 0, 0, 160);
    m_doc.m_width = 4;
    m_doc.m_height = 3;
    const int32_t rect[4] = {0, 0, 2, 2};
    // A rectangle was asked for, but there is no earlier entry to apply it to, so the step is
    // stored as a whole document and loses its layer id.
    ASSERT_EQ(Add(kHistoryRect, 0, rect), 1);
    EXPECT_EQ(Kind(0), kHistoryDocument);
    EXPECT_EQ(m_store.m_entries[0].layerId, -1);
    // With a single layer in the document, a layer step is stored as a whole document as well.
    ASSERT_EQ(Add(kHistoryLayer), 1);
    EXPECT_EQ(Kind(1), kHistoryDocument);
    EXPECT_EQ(m_store.m_current, 1);
    EXPECT_EQ(m_host.m_shown, 2);
    EXPECT_EQ(m_host.m_hidden, 2);
    EXPECT_EQ(m_host.m_statusWrites, 1);  // only once the current index is above 0
    EXPECT_EQ(m_panel.m_refreshes, 2);
}

TEST_F(History, LayerStepsArePromotedOnceThreeAreasChanged)
{
    m_doc.m_width = 6;
    m_doc.m_height = 5;
    AddGreyLayer(m_doc, 6, 5, 0, 0, 160);
    AddGreyLayer(m_doc, 6, 5, 0, 0, 320);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    // The changed layer covers the full canvas, so one step counts as an area of 1. After the
    // opening entry four layer entries follow and the fifth step is promoted. That restarts the
    // sum, and the sixth step brings it to 1.0.
    const uint8_t expected[] = {kHistoryLayer, kHistoryLayer, kHistoryLayer, kHistoryLayer, kHistoryDocument,
                                kHistoryLayer};
    for (uint8_t kind : expected) {
        ASSERT_EQ(Add(kHistoryLayer, 1), 1);
        EXPECT_EQ(Kind(m_store.m_current), kind) << "entry " << m_store.m_current;
    }
    EXPECT_DOUBLE_EQ(m_store.m_changedArea, 1.0);
}

TEST_F(History, UndoAndRedoAcrossAllKindsRestoreEachState)
{
    m_doc.m_width = 8;
    m_doc.m_height = 6;
    CBVLayer& bottom = AddGreyLayer(m_doc, 8, 6, 0, 0, 1600);
    CBVLayer& top = AddGreyLayer(m_doc, 4, 4, 2, 1, 3200);
    ASSERT_EQ(Add(kHistoryLayer), 1);  // opening: whole document

    // The references bottom, top and words are used just until the first jump below, since a
    // replay may replace the objects behind them.
    Paint(top, 0, 0, 4, 4, 4800);
    ASSERT_EQ(Add(kHistoryLayer, 1), 1);
    Paint(bottom, 1, 1, 3, 4, 8000);
    const int32_t rect[4] = {3, 4, 1, 1};  // corners in any order
    ASSERT_EQ(Add(kHistoryRect, 0, rect, 0, 0, 17), 1);
    top.m_opacity = 100;
    top.m_blendMode = 5;
    top.m_x = -1;
    top.m_visible = 0;
    top.m_name[0] = u'Z';
    // Selecting another layer is part of the recorded properties, so the active index is changed
    // here too.
    m_doc.m_activeLayer = 0;
    ASSERT_EQ(Add(kHistoryProperties), 1);
    Paint(bottom, 0, 0, 8, 6, 640);
    ASSERT_EQ(Add(kHistoryLayer, 0), 1);
    auto text = std::make_unique<CTextLayer>();
    ASSERT_EQ(CreateImageBGRA16(text->m_pixels, 2, 2), 1);
    Paint(*text, 0, 0, 2, 2, 16);
    // Moving the owning pointer does not move the layer, so this reference stays valid after the
    // push.
    CBVLayer& words = *text;
    m_doc.m_layers.push_back(std::move(text));
    ASSERT_EQ(Add(kHistoryDocument), 1);
    Paint(words, 1, 0, 2, 1, 32000);
    const int32_t corner[4] = {1, 0, 2, 1};
    ASSERT_EQ(Add(kHistoryRect, 2, corner), 1);

    // The numbers are written out instead of the constants so that a change of the stored kind
    // values is noticed: 255 whole document, 12 layer, 13 rectangle, 32 properties.
    const uint8_t kinds[] = {255, 12, 13, 32, 12, 255, 13};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Kind(i), kinds[i]) << i;
    EXPECT_EQ(m_store.m_entries[2].stepType, 17);  // the tool id, although has-step is 0
    EXPECT_EQ(m_store.m_entries[2].hasStep, 0);

    // The order mixes jumps back and forward and crosses the whole-document entry at 5 in both
    // directions, so that replays start from different places.
    for (int n : {3, 0, 6, 2, 5, 1, 4, 6, 0}) {
        ASSERT_EQ(HistoryGoTo(m_store, n, 0), 1) << n;
        EXPECT_EQ(m_store.m_current, n);
        EXPECT_EQ(DescribeDoc(m_doc), m_states[static_cast<size_t>(n)]) << "entry " << n;
    }
    EXPECT_EQ(HistoryGoTo(m_store, 7, 0), 0);
    EXPECT_EQ(HistoryGoTo(m_store, -1, 0), 0);
}

TEST_F(History, ReplaysFromTheNearestWholeDocument)
{
    m_doc.m_width = 4;
    m_doc.m_height = 4;
    AddGreyLayer(m_doc, 4, 4, 0, 0, 160);
    CBVLayer& top = AddGreyLayer(m_doc, 2, 2, 0, 0, 320);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    for (int kind : {kHistoryLayer, kHistoryDocument, kHistoryLayer, kHistoryLayer, kHistoryLayer}) {
        // The grey depends on the number of entries, from 16 to 80, so no two steps leave the same
        // picture.
        Paint(top, 0, 0, 2, 2, static_cast<uint16_t>(16 * m_store.m_entries.size()));
        ASSERT_EQ(Add(kind, 1), 1);
    }
    ASSERT_EQ(Kind(2), kHistoryDocument);

    m_host.m_locks = 0;
    // Going back from 5 to 3 cannot undo a layer entry directly. The replay starts at the whole
    // document in entry 2 and then applies entry 3.
    ASSERT_EQ(HistoryGoTo(m_store, 3, 0), 1);
    EXPECT_EQ(m_host.m_locks, 2);  // entries 2 and 3
    m_host.m_locks = 0;
    // Going forward continues from the current state, so nothing before entry 4 is read again.
    ASSERT_EQ(HistoryGoTo(m_store, 5, 0), 1);
    EXPECT_EQ(m_host.m_locks, 2);  // entries 4 and 5
    m_host.m_locks = 0;
    // With the last argument 1 no entry is replayed, which the lock count of 0 shows.
    ASSERT_EQ(HistoryGoTo(m_store, 5, 1), 1);
    EXPECT_EQ(m_host.m_locks, 0);
    EXPECT_EQ(DescribeDoc(m_doc), m_states[5]);
}

TEST_F(History, NewStepAfterUndoDropsLaterEntries)
{
    m_doc.m_width = 4;
    m_doc.m_height = 4;
    AddGreyLayer(m_doc, 4, 4, 0, 0, 160);
    CBVLayer& top = AddGreyLayer(m_doc, 3, 3, 1, 1, 320);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    for (int i = 1; i < 6; ++i) {
        Paint(top, 0, 0, 3, 3, static_cast<uint16_t>(160 * i));
        ASSERT_EQ(Add(kHistoryLayer, 1), 1);
    }
    ASSERT_EQ(HistoryGoTo(m_store, 3, 0), 1);
    // A copy and not a reference, because the next step removes entries and may move the vector's
    // storage.
    const HistoryEntry third = m_store.m_entries[3];
    Paint(*m_doc.GetLayer(1), 0, 0, 3, 3, 4000);  // the replay may have replaced the layer objects
    ASSERT_EQ(Add(kHistoryLayer, 1), 1);
    ASSERT_EQ(m_store.m_entries.size(), 5u);
    EXPECT_EQ(m_store.m_current, 4);
    // The new data begins where entry 3 ends, so the space of the dropped entries is used again
    // and the swap file does not grow with abandoned steps.
    EXPECT_EQ(m_store.m_entries[4].dataOffset, third.dataOffset + third.dataSize);
    // Seven states were collected, six before the jump and one after it. Removing numbers 4 and 5
    // brings the newest to index 4, matching its entry.
    m_states.erase(m_states.begin() + 4, m_states.begin() + 6);
    for (int n : {3, 4, 0, 4}) {
        ASSERT_EQ(HistoryGoTo(m_store, n, 0), 1);
        EXPECT_EQ(DescribeDoc(m_doc), m_states[static_cast<size_t>(n)]) << n;
    }
}

TEST_F(History, ParametersInlineUpTo1024Bytes)
{
    m_doc.m_width = 2;
    m_doc.m_height = 2;
    AddGreyLayer(m_doc, 2, 2, 0, 0, 160);
    // One byte more than fits inline, so that both sides of the limit can be tested with the same
    // block.
    std::vector<uint8_t> block(1025);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(Add(kHistoryLayer, -1, block.data(), 1024, 1, kStepCurve), 1);
    ASSERT_EQ(Add(kHistoryLayer, -1, block.data(), 1025, 1, kStepCurve), 1);
    ASSERT_EQ(Add(kHistoryLayer, -1, block.data(), 12, 0, kStepBrightnessContrast), 1);
    const auto& e = m_store.m_entries;
    // Up to 1024 bytes stay inside the entry and the separate block is empty. At 1025 the whole
    // block, not just the excess, goes to extraParams, and Params returns whichever of the two
    // holds the data.
    EXPECT_TRUE(e[0].extraParams.empty());
    EXPECT_EQ(e[0].paramLength, 1024u);
    EXPECT_EQ(std::memcmp(e[0].Params(), block.data(), 1024), 0);
    EXPECT_EQ(e[1].extraParams.size(), 1025u);
    EXPECT_EQ(e[1].Params(), e[1].extraParams.data());
    EXPECT_EQ(e[1].Params()[1024], block[1024]);
    EXPECT_EQ(e[1].stepType, kStepCurve);
    // Without has-step nothing of the step is kept.
    EXPECT_EQ(e[2].paramLength, 0u);
    EXPECT_EQ(e[2].stepType, 0);
    EXPECT_EQ(e[2].params[0], 0);
}

TEST_F(History, PropertiesReplayFailsAfterALayerWasAdded)
{
    m_doc.m_width = 3;
    m_doc.m_height = 3;
    AddGreyLayer(m_doc, 3, 3, 0, 0, 160);
    AddGreyLayer(m_doc, 3, 3, 0, 0, 320);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    ASSERT_EQ(Add(kHistoryProperties), 1);
    AddGreyLayer(m_doc, 1, 1, 0, 0, 480);
    EXPECT_EQ(HistoryGoTo(m_store, 1, 0), 1);  // replays 0 first: two layers again
    AddGreyLayer(m_doc, 1, 1, 0, 0, 480);
    // Setting the index by hand makes the next call a plain forward step, so entry 1 is applied
    // without the whole document before it. It was recorded with two layers and now meets three,
    // so it must be refused.
    m_store.m_current = 0;
    EXPECT_EQ(HistoryGoTo(m_store, 1, 0), 0);
}

TEST_F(History, DamagedSwapDataFailsWithoutHarm)
{
    m_doc.m_width = 6;
    m_doc.m_height = 4;
    AddGreyLayer(m_doc, 6, 4, 0, 0, 160);
    CBVLayer& top = AddGreyLayer(m_doc, 4, 3, 1, 1, 320);
    m_doc.m_masks.push_back(std::make_unique<DocMask>());
    ASSERT_EQ(CreateGray8(m_doc.m_selection, 6, 4), 1);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    const int32_t rect[4] = {0, 0, 2, 2};
    Paint(top, 0, 0, 2, 2, 960);
    ASSERT_EQ(Add(kHistoryRect, 1, rect), 1);

    // A rectangle changed to leave the layer is refused and writes nothing.
    HistoryEntry& entry = m_store.m_entries[1];
    const std::string before = DescribeDoc(m_doc);
    // The layer is 4 x 3, so a right edge of 5 and a bottom edge of 4 both lie outside it.
    const int32_t outside[4] = {3, 2, 5, 4};
    std::memcpy(entry.params, outside, sizeof(outside));
    EXPECT_EQ(ApplyHistoryEntry(m_store, 1), 0);
    EXPECT_EQ(DescribeDoc(m_doc), before);
    // The valid rectangle is put back so that the failure expected from entry 1 at the end comes
    // from the shortened file and not from its parameters.
    std::memcpy(entry.params, rect, sizeof(rect));

    // A whole-document entry whose data is cut short: the replay fails, the
    // masks and the selection stay.
    std::filesystem::resize_file(SwapPath(), m_store.m_entries[0].dataSize / 2);
    EXPECT_EQ(HistoryGoTo(m_store, 0, 0), 0);
    EXPECT_EQ(m_doc.m_masks.size(), 1u);
    EXPECT_NE(m_doc.GetSelection(), nullptr);
    // Entry 1 holds one rectangle and needs the whole document before it, so the damage to entry 0
    // makes it fail too.
    EXPECT_EQ(HistoryGoTo(m_store, 1, 0), 0);
}

TEST_F(History, SelectionGoesWhenTheSizeChanges)
{
    m_doc.m_width = 6;
    m_doc.m_height = 4;
    AddGreyLayer(m_doc, 6, 4, 0, 0, 160);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    Paint(*m_doc.GetLayer(0), 0, 0, 6, 4, 320);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    ASSERT_EQ(CreateGray8(m_doc.m_selection, 6, 4), 1);
    ASSERT_EQ(HistoryGoTo(m_store, 0, 0), 1);
    EXPECT_NE(m_doc.GetSelection(), nullptr);  // same size: kept

    auto small = std::make_unique<CBVLayer>();
    small->m_kind = 0;
    ASSERT_EQ(CreateImageBGRA16(small->m_pixels, 3, 2), 1);
    Paint(*small, 0, 0, 3, 2, 480);
    m_doc.m_layers.clear();
    m_doc.m_layers.push_back(std::move(small));
    m_doc.m_width = 3;
    m_doc.m_height = 2;
    ASSERT_EQ(Add(kHistoryDocument), 1);
    // Entry 0 is 6 x 4 and the current document is 3 x 2, so the selection no longer fits the
    // canvas and is removed.
    ASSERT_EQ(HistoryGoTo(m_store, 0, 0), 1);
    EXPECT_EQ(m_doc.m_width, 6);
    EXPECT_EQ(m_doc.GetSelection(), nullptr);
    EXPECT_EQ(m_doc.m_modified, 1);
}

TEST_F(History, RefusedStepsLeaveTheHistoryAsItWas)
{
    m_doc.m_width = 4;
    m_doc.m_height = 4;
    AddGreyLayer(m_doc, 4, 4, 0, 0, 160);
    AddGreyLayer(m_doc, 2, 2, 1, 1, 320);
    ASSERT_EQ(Add(kHistoryLayer), 1);
    ASSERT_EQ(Add(kHistoryLayer, 1), 1);
    struct Case {
        const char* name;
        int kind;
        int layer;
    } cases[] = {
        {"kind outside the table", 7, 0},
        {"missing layer", kHistoryLayer, 5},
        {"rectangle of a missing layer", kHistoryRect, 9},
    };
    const int32_t rect[4] = {0, 0, 1, 1};
    for (const Case& c : cases) {
        // The counts checked after each refusal show that an invalid kind or layer neither adds an
        // entry nor moves the current index.
        EXPECT_EQ(HistoryAddStep(m_store, c.kind, c.layer, u"x", 0, 0, rect, 0), 0) << c.name;
        EXPECT_EQ(m_store.m_entries.size(), 2u) << c.name;
        EXPECT_EQ(m_store.m_current, 1) << c.name;
    }

    // A rectangle reaching outside the layer is stored clipped to it.
    const int32_t wide[4] = {-5, 1, 9, -3};
    ASSERT_EQ(Add(kHistoryRect, 1, wide), 1);
    const LayerRect stored = HistoryEntryRect(m_store.m_entries[2]);
    EXPECT_EQ(stored.left, 0);
    EXPECT_EQ(stored.top, 0);
    EXPECT_EQ(stored.right, 2);
    EXPECT_EQ(stored.bottom, 1);

    // Without its swap file a step cannot be stored. The call fails and the three entries already
    // there remain.
    std::filesystem::remove(SwapPath());
    EXPECT_EQ(Add(kHistoryLayer, 1), 0);
    EXPECT_EQ(m_store.m_entries.size(), 3u);
}

TEST(HistorySwapFile, NamesComeFromThePrivateFolderAndAreExclusive)
{
    TempDir dir;
    // The variable has to be set before the stores create their files, because it decides the
    // folder. It is held for the length of the test.
    ScopedEnv tmp("BREVANT_TMP", dir.Path());
    CBVDoc doc;
    HistoryStore first;
    HistoryStore second;
    ASSERT_EQ(HistoryCreateSwapFile(first, &doc), 1);
    ASSERT_EQ(HistoryCreateSwapFile(second, &doc), 1);
    const std::string a = platform::ToUtf8(first.m_swapPath);
    const std::string b = platform::ToUtf8(second.m_swapPath);
    // Both files exist at the same time, so the second store has to find a name of its own.
    EXPECT_NE(a, b);
    EXPECT_TRUE(platform::FileExists(a));
    EXPECT_NE(a.find("/his"), std::string::npos);
    EXPECT_EQ(a.substr(a.size() - 6), ".bvtmp");
    EXPECT_EQ(first.m_doc, &doc);

    HistoryStore third;
    EXPECT_EQ(HistoryCreateSwapFileAt(third, &doc, first.m_swapPath), 0);  // exists already
}

TEST(HistoryRecord, CrashFileReadByAnIndependentParser)
{
    TempDir dir;
    std::vector<HistoryEntry> entries(2);
    std::u16string name = u"hisBricon";
    std::copy(name.begin(), name.end(), entries[0].name);
    // Offset and size need more than 32 bits, which tests the split into parts. The low halves are
    // 0x23456789 and 0x10, and the high parts 1 and 2 are packed into one word as 0x20001.
    entries[0].dataOffset = 0x123456789ull;
    entries[0].dataSize = 0x200000010ull;
    entries[0].kind = kHistoryLayer;
    entries[0].layerIndex = 3;
    entries[0].layerId = 41;
    entries[0].hasStep = 1;
    entries[0].stepType = kStepBrightnessContrast;
    entries[0].paramLength = 12;
    entries[0].params[11] = 0xAB;
    entries[1].kind = kHistoryDocument;
    entries[1].paramLength = 2000;
    entries[1].hasStep = 1;
    entries[1].extraParams.assign(2000, 1);
    // Both pages point to the same vector, so it must outlive them. The file still has to contain
    // the entries twice.
    std::vector<StatusFlagPage> pages = {{u"/tmp/b/his100.bvtmp", &entries}, {u"/tmp/b/his101.bvtmp", &entries}};
    const std::string path = dir.File("BVStatus.flg");
    ASSERT_EQ(WriteStatusFlagFile(path, pages), 1);

    // Reads the bytes without using the project's own code, so a mistake made alike in writer and
    // reader is still caught. A record is 64 bytes of name, 20 of fixed fields, 1024 of parameters
    // and two 4-byte words, 1116 in all.
    const char* parser = R"PY(
import struct, sys
data = open(sys.stdin.readline().strip(), 'rb').read()
pages, = struct.unpack_from('<H', data, 0); pos = 2
print(len(data), pages)
for p in range(pages):
    path = data[pos:pos + 1024].decode('utf-16-le').split('\0')[0]; pos += 1024
    count, = struct.unpack_from('<H', data, pos); pos += 2
    for e in range(count):
        r = data[pos:pos + 1116]; pos += 1116
        name = r[:64].decode('utf-16-le').split('\0')[0]
        off, size, kind, index, pad, lid, has, pad2, step = struct.unpack_from('<IIBBHiBBH', r, 64)
        plen, high = struct.unpack_from('<II', r, 1108)
        print(path, name, hex(off), hex(size), kind, index, pad, lid, has, pad2, step, r[84 + 11], plen, hex(high))
)PY";
    bool ok = false;
    const std::string out = RunPython(parser, path + "\n", ok);
    ASSERT_TRUE(ok) << out;
    // The value 171 is the parameter byte 0xAB. The second entry of a page has an empty name and
    // the layer id -1, and its length of 2000 is written even though its block is not.
    const std::string expected =
        "6518 2\n"  // 2 + 2 x (1024 + 2 + 2 x 1116)
        "/tmp/b/his100.bvtmp hisBricon 0x23456789 0x10 12 3 0 41 1 0 18 171 12 0x20001\n"
        "/tmp/b/his100.bvtmp  0x0 0x0 255 0 0 -1 1 0 0 0 2000 0x0\n"
        "/tmp/b/his101.bvtmp hisBricon 0x23456789 0x10 12 3 0 41 1 0 18 171 12 0x20001\n"
        "/tmp/b/his101.bvtmp  0x0 0x0 255 0 0 -1 1 0 0 0 2000 0x0\n";
    EXPECT_EQ(out, expected);

    std::vector<StatusFlagPageData> read;
    ASSERT_EQ(ReadStatusFlagFile(path, read), 1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].swapPath, u"/tmp/b/his101.bvtmp");
    EXPECT_EQ(read[0].entries[0].dataOffset, 0x123456789ull);
    EXPECT_EQ(read[0].entries[0].dataSize, 0x200000010ull);
    EXPECT_EQ(read[0].entries[0].params[11], 0xAB);
    // Parameters that lay in a separate block are not in the file.
    EXPECT_EQ(read[0].entries[1].paramLength, 0u);
    // The file itself says 2000 bytes and has-step 1 for this entry. The reader clears both, so
    // that nobody looks for parameters that were not saved.
    EXPECT_EQ(read[0].entries[1].hasStep, 0);

    // An empty page list removes the file and counts as success.
    ASSERT_EQ(WriteStatusFlagFile(path, {}), 1);
    EXPECT_FALSE(platform::FileExists(path));
}
