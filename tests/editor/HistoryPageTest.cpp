// The history panel: rows that mirror the page's history, the dimmed redo
// part, and undo, redo and row jumps that move the document.
#include "EditorTestKit.h"

#include <algorithm>
#include <filesystem>

#include "editor/EditPage.h"
#include "editor/HistoryPage.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A complete edit page on a probe window, with one 60 x 40 layer whose flat blue value tells which
// history step the document shows. Record ties the two together: entry i leaves blue i + 1, so
// tests can check a move through the history both by the current index and by the pixels. Actions
// on the panel or its list may only post messages, so a test calls Pump before it looks at the
// result.
struct HistoryRig {
    explicit HistoryRig(const std::string& folder = BREVANT_SOURCE_DIR "/resources/") : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetTreeAnimationEnabled(false);
        // The folder comes before the resources and the page, because both read their skin files
        // from it. MissingSkinFailsThePanel depends on this by passing a folder of its own.
        SetProgramFolder(platform::ToUtf16(folder));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 60, 40, 1);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
    }
    ~HistoryRig()
    {
        page.SetActiveTool(nullptr);
        page.Release(0);
        // The animation switch and the program folder outlive the rig, so they are put back for
        // the tests that run after this one.
        SetTreeAnimationEnabled(true);
        SetProgramFolder(u"");
    }
    // Steps "s0".."s<n-1>", step i leaving the layer filled with blue i + 1.
    void Record(int n, uint16_t stepType = 0)
    {
        // The name has one digit, so n stays at 10 or below. The paint comes before the step
        // because the entry has to hold the new colour: after Record(3) entry 0 has blue 1 and
        // entry 2 has blue 3.
        for (int i = 0; i < n; ++i) {
            Paint(i + 1);
            const std::u16string name = u"s" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            ASSERT_EQ(HistoryAddStep(page.History(), 255, 0, name.c_str(), stepType != 0, stepType, nullptr, 0), 1);
        }
    }
    // Values the history's packing keeps exactly.
    void Paint(int blue)
    {
        // The product must fit 16 bits, so blue goes up to 15 (61440); 16 would wrap to 0.
        FillFlat(page.m_doc.m_layers.front()->m_pixels, Pixel16{static_cast<uint16_t>(blue * 4096), 0, 0, 0xFFFF});
    }
    // Half a unit is added before dividing, which rounds to the nearest step: 12288 gives 14336 /
    // 4096 = 3, and a value slightly below 12288 still gives 3.
    int Blue() { return (page.m_doc.m_layers.front()->m_pixels.Pixels()[0].b + 2048) / 4096; }
    CSHistoryPage& Panel() { return page.m_historyPanel; }
    CSHistoryList& List() { return page.m_historyPanel.List(); }
    void Pump() { rig.host.PumpPending(); }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
};

// The brightest text grey of a row of the list, right of the icon column.
int RowBrightness(CSHistoryList& list, int32_t row)
{
    // Stays 0 for a row that lies wholly below the surface, so a caller checking for dim text must
    // also ask for more than 0.
    int best = 0;
    const ImageBGRA8& s = list.m_surface;
    for (int32_t y = row * list.m_rowHeight; y < (row + 1) * list.m_rowHeight && y < s.height; ++y) {
        for (int32_t x = 20; x < s.width - 20; ++x) best = std::max<int>(best, s.Row(y)[x].g);
    }
    return best;
}

}  // namespace

TEST(HistoryPanel, RowsMirrorTheHistoryAndDimTheRedoPart)
{
    HistoryRig r;
    ASSERT_EQ(r.created, 1);
    r.Record(4);
    ASSERT_EQ(r.List().RowCount(), 4);
    EXPECT_EQ(r.List().m_selected, 3);

    r.Panel().Undo();
    r.Panel().Undo();
    EXPECT_EQ(r.page.History().m_current, 1);
    EXPECT_EQ(r.List().m_selected, 1);
    ASSERT_EQ(r.List().EnsureSurface(), 1);
    // The two undos changed which rows are dim, so the list is marked dirty and drawn before its
    // pixels are read.
    r.List().MarkDirty();
    r.List().Draw(1);
    const int shown = RowBrightness(r.List(), 0);
    EXPECT_GT(shown, 200);
    for (int row : {2, 3}) {
        // The lower bound proves that the row was drawn at all; without it an empty row would pass
        // as dimmed.
        EXPECT_GT(RowBrightness(r.List(), row), 0) << row;
        EXPECT_LE(RowBrightness(r.List(), row), 160) << row;
    }

    // A new step drops the redo part: rows 0, 1 and the new one.
    r.Paint(9);
    // The current entry is 1, so entries 2 and 3 go and the new step takes index 2.
    ASSERT_EQ(HistoryAddStep(r.page.History(), 255, 0, u"new", 0, 0, nullptr, 0), 1);
    ASSERT_EQ(r.List().RowCount(), 3);
    EXPECT_EQ(r.List().m_rows[2].node->Text(), u"new");
    EXPECT_EQ(r.List().m_selected, 2);
    // Messages still waiting from the row changes are delivered here, and none of them may move
    // the history away from the new entry.
    r.Pump();
    EXPECT_EQ(r.page.History().m_current, 2);
}

TEST(HistoryPanel, ButtonsUndoAndRedoAndPutTheToolDown)
{
    HistoryRig r;
    ASSERT_EQ(r.created, 1);
    r.Record(3);
    r.Pump();
    CSpyTool tool;

    struct Step {
        int32_t item;
        int blue;  // the document afterwards
    };
    // Undo twice, once more at the first entry (nothing moves), then redo.
    for (const Step& s : {Step{1, 2}, Step{1, 1}, Step{1, 1}, Step{2, 2}}) {
        // Each pass takes the tool up again, since the one before put it down. The third pass
        // shows that the tool goes down even when there is nothing to undo.
        ASSERT_EQ(r.page.SetActiveTool(&tool), 1);
        r.page.PostToHistoryPanel(s.item);
        r.Pump();
        EXPECT_EQ(r.Blue(), s.blue) << s.item;
        // Entry i was painted with blue i + 1, so the index is one less than the colour.
        EXPECT_EQ(r.page.History().m_current, s.blue - 1);
        EXPECT_EQ(r.List().m_selected, s.blue - 1);
        EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
    }
    // Redo at the last entry leaves the document as it is.
    r.Panel().Redo();
    // The call above has already reached the last entry, index 2 with blue 3, so this is the one
    // with nothing left to redo.
    r.Panel().Redo();
    EXPECT_EQ(r.Blue(), 3);
    EXPECT_EQ(r.page.History().m_current, 2);
}

TEST(HistoryPanel, ClickingARowJumpsThere)
{
    HistoryRig r;
    ASSERT_EQ(r.created, 1);
    r.Record(4);
    r.Pump();
    CSpyTool tool;
    // Record gave the entries step type 0, so none of them names tool 99 and the jump at the end
    // has to put it down.
    tool.m_id = 99;
    ASSERT_EQ(r.page.SetActiveTool(&tool), 1);

    // The row already shown changes nothing, the tool included.
    PostSpriteMessage(&r.Panel(), kSmSelectionChanged, 3, 0, &r.List());
    r.Pump();
    EXPECT_EQ(r.page.View().CurrentTool(), &tool);
    EXPECT_EQ(r.Blue(), 4);
    // An announcement the selection has moved on from is stale.
    PostSpriteMessage(&r.Panel(), kSmSelectionChanged, 1, 0, &r.List());
    r.Pump();
    EXPECT_EQ(r.page.History().m_current, 3);

    // Here the selection really changes, and the jump follows from the message that the list
    // posts, hence the pump before the checks.
    r.List().SelectRow(0, 1, 0);
    r.Pump();
    EXPECT_EQ(r.page.History().m_current, 0);
    EXPECT_EQ(r.Blue(), 1);
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
}

TEST(HistoryPanel, AToolNamedByTheEntryStaysCurrent)
{
    struct Case {
        uint16_t stepType;
        int32_t toolId;
        uint32_t group;
        bool kept;
    };
    // The tool is kept only when its id equals the step type of the entry and its group is the
    // ordinary one; the second and third cases each break one of these conditions.
    for (const Case& c : {Case{kStepFreeRotate, kStepFreeRotate, kToolGroupOrdinary, true},
                          Case{kStepFreeRotate, kStepFreeRotate, kToolGroupOrdinary - 1, false},
                          Case{kStepFreeRotate, kStepFreeRotate + 1, kToolGroupOrdinary, false}}) {
        HistoryRig r;
        ASSERT_EQ(r.created, 1);
        r.Record(3, c.stepType);
        r.Pump();
        CSpyTool tool;
        tool.m_id = c.toolId;
        tool.group = c.group;
        ASSERT_EQ(r.page.SetActiveTool(&tool), 1);
        r.List().SelectRow(1, 1, 0);
        r.Pump();
        EXPECT_EQ(r.page.History().m_current, 1);
        EXPECT_EQ(r.page.View().CurrentTool() == &tool, c.kept) << c.toolId << " " << c.group;
        // The tool is declared after the rig and is destroyed before it. In the kept case the page
        // would otherwise still point to it when the rig's destructor runs.
        r.page.SetActiveTool(nullptr);
    }
}

TEST(HistoryPanel, ReplayableEntriesCarryTheStepIcon)
{
    HistoryRig r;
    ASSERT_EQ(r.created, 1);
    // The two steps differ in the flag after the name: 0 gives a row without an icon, 1 together
    // with a step type gives the 16 x 16 one.
    ASSERT_EQ(HistoryAddStep(r.page.History(), 255, 0, u"open", 0, 0, nullptr, 0), 1);
    r.Paint(5);
    ASSERT_EQ(HistoryAddStep(r.page.History(), 255, 0, u"flip", 1, kStepFlipVertical, nullptr, 0), 1);
    ASSERT_EQ(r.List().RowCount(), 2);
    EXPECT_EQ(r.List().m_rows[0].node->icon, nullptr);
    ASSERT_NE(r.List().m_rows[1].node->icon, nullptr);
    EXPECT_EQ(r.List().m_rows[1].node->icon->width, 16);
    EXPECT_EQ(r.List().m_rows[1].node->icon->height, 16);
}

TEST(HistoryPanel, MissingSkinFailsThePanel)
{
    // Declared before the rig, so the copied resources are still there while the page is released.
    TempDir home;
    fs::copy(BREVANT_SOURCE_DIR "/resources", home.Path(), fs::copy_options::recursive);
    fs::remove(home.File("skin/history.png"));
    HistoryRig r(home.Path() + "/");
    EXPECT_EQ(r.Panel().Created(), 0);
    // The history still works without its panel.
    r.Record(2);
    EXPECT_EQ(r.List().RowCount(), 0);
    // The panel was not created and has no rows, yet its Undo still moves the history and the
    // document from entry 1 to entry 0.
    r.Panel().Undo();
    EXPECT_EQ(r.page.History().m_current, 0);
    EXPECT_EQ(r.Blue(), 1);
}
