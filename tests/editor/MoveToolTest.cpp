// The move tool: what it moves (nothing, the outline, the layer, lifted
// pixels), lifting a soft selection and merging it back, the outline redrawn
// from its copy, the history step when leaving, and a moved layer deleted
// meanwhile.
#include "EditorTestKit.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/HistoryEntry.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/MoveTool.h"
#include "platform/Utf.h"

namespace {

// A page over a 200 x 150 document with the shared set of edit tools built for it. The tools are
// not members, so the destructor has to undo the ties between them and this rig.
struct MoveRig {
    MoveRig() : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        ConstructEditTools();
        EXPECT_EQ(InitEditTools(), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 200, 150, 1);
        page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        Tool().messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            told.emplace_back(text);
            return 1;
        };
    }
    ~MoveRig()
    {
        // Leaving the tool may merge a lifted layer and record a step, so it needs a live page and
        // tool. The message hook captures this rig and is cleared while the tool still exists.
        page.SetActiveTool(nullptr);
        Tool().messageBox = nullptr;
        page.Release(0);
        DestroyEditTools();
        SetProgramFolder(u"");
    }
    CMoveTool& Tool() { return *static_cast<CMoveTool*>(GetEditTool(kToolMove)); }
    void Drag(int32_t dx, int32_t dy)
    {
        // Both ends go through the view's mapping, so dx and dy are document pixels at whatever
        // zoom the page opened with.
        const SpritePoint a = page.m_view.DocumentToPicture(50, 50);
        const SpritePoint b = page.m_view.DocumentToPicture(50 + dx, 50 + dy);
        Tool().OnButtonDown(1, a.x, a.y, 0);
        Tool().OnMouseMove(1, a.x, a.y, b.x, b.y);
        Tool().OnButtonUp(1, b.x, b.y, 0);
    }
    void Select(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t value)
    {
        Gray8& sel = page.m_doc.m_selection;
        if (!sel.HasPixels()) {
            ASSERT_EQ(CreateGray8(sel, page.m_doc.m_width, page.m_doc.m_height), 1);
            std::memset(sel.data, 0, static_cast<size_t>(sel.byteSize));
        }
        // Writes over the existing selection and leaves the rest as it was, so calls can be
        // combined into hard and soft parts. There is no clipping: the rectangle must lie inside
        // the canvas with l not above r.
        for (int32_t y = t; y < b; ++y) std::memset(sel.Row(y) + l, value, static_cast<size_t>(r - l));
    }
    size_t Steps() { return page.m_history.m_entries.size(); }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    std::vector<std::u16string> told;
};

}  // namespace

TEST(MoveTool, NothingToMoveOnThePhotosBottomLayer)
{
    MoveRig r;
    EXPECT_EQ(r.page.SetActiveTool(&r.Tool()), 1);  // the switch happens, the tool refuses
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], GetLocalString(u"toolMoveNothing"));
}

TEST(MoveTool, UpperLayerFollowsTheDragAndLeavingRecordsOneStep)
{
    MoveRig r;
    AddLayer(r.page.m_doc, 60, 40, 2);
    CBVLayer& upper = *r.page.m_doc.m_layers[1];
    const int32_t x0 = upper.m_x, y0 = upper.m_y;
    const size_t steps = r.Steps();
    r.page.SetActiveTool(&r.Tool());
    EXPECT_EQ(r.Tool().m_mode, kMoveLayer);
    r.Drag(-30, 60);
    EXPECT_EQ(upper.m_x, x0 - 30);
    EXPECT_EQ(upper.m_y, y0 + 60);
    r.page.SetActiveTool(nullptr);
    // Activation, drag and leaving add up to one step.
    ASSERT_EQ(r.Steps(), steps + 1);
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), GetLocalString(u"hisMove"));
    // Without a drag a step is still recorded.
    r.page.SetActiveTool(&r.Tool());
    r.page.SetActiveTool(nullptr);
    EXPECT_EQ(r.Steps(), steps + 2);
}

TEST(MoveTool, OutlineOverNothingVisibleMovesFromItsCopyAndRecordsNothing)
{
    MoveRig r;
    AddLayer(r.page.m_doc, 200, 150, 3, false);
    CBVLayer& upper = *r.page.m_doc.m_layers[1];
    FillFlat(upper.m_pixels, Pixel16{0, 0, 0, 0});  // fully transparent
    r.Select(20, 30, 60, 50, 255);
    Gray8 before{};
    ASSERT_EQ(CreateGray8(before, 200, 150), 1);
    std::memcpy(before.data, r.page.m_doc.m_selection.data, static_cast<size_t>(before.byteSize));
    const size_t steps = r.Steps();
    r.page.SetActiveTool(&r.Tool());
    EXPECT_EQ(r.Tool().m_mode, kMoveOutline);
    r.Drag(-40, 0);  // half of it past the left border
    // Columns 20 to 59 moved to -20 to 19, so column 0 is selected and column 25 is clear.
    EXPECT_EQ(r.page.m_doc.m_selection.Row(35)[0], 255);
    EXPECT_EQ(r.page.m_doc.m_selection.Row(35)[25], 0);
    r.Drag(0, 0);  // a new press: back from the current place
    const SpritePoint a = r.page.m_view.DocumentToPicture(50, 50), b = r.page.m_view.DocumentToPicture(90, 50);
    r.Tool().OnButtonDown(1, a.x, a.y, 0);
    r.Tool().OnMouseMove(1, a.x, a.y, b.x, b.y);
    r.Tool().OnButtonUp(1, b.x, b.y, 0);
    // Moving 40 back restores columns 20 to 59 in full. Half of them had been cut off at the
    // border, so they can only come from the tool's own copy, not from the plane as it stood.
    EXPECT_EQ(std::memcmp(before.data, r.page.m_doc.m_selection.data, static_cast<size_t>(before.byteSize)), 0);
    r.page.SetActiveTool(nullptr);
    EXPECT_EQ(r.Steps(), steps);
    FreeGray8(before);
}

TEST(MoveTool, SoftSelectionLiftsIntoTempAndMergesBackToTheOriginal)
{
    MoveRig r;
    AddLayer(r.page.m_doc, 200, 150, 4);
    CBVLayer& upper = *r.page.m_doc.m_layers[1];
    ScopedImage<ImageBGRA16> original;
    ASSERT_EQ(CopyImageBGRA16(*original, &upper.m_pixels), 1);
    r.Select(10, 10, 80, 60, 255);
    r.Select(80, 10, 120, 60, 100);  // soft part
    r.page.SetActiveTool(&r.Tool());
    ASSERT_EQ(r.Tool().m_mode, kMoveFloating);
    ASSERT_EQ(r.page.m_doc.LayerCount(), 3);
    CBVLayer& temp = *r.page.m_doc.m_layers[2];
    EXPECT_EQ(std::u16string(temp.m_name), u"Temp");
    // The lifted layer is as wide as the selected bounds: columns 10 to 119 make 110.
    EXPECT_EQ(temp.m_x, 10);
    EXPECT_EQ(temp.m_pixels.width, 110);
    // Fully selected pixels leave nothing behind; soft ones leave the rest.
    EXPECT_EQ(upper.m_pixels.Row(20)[20].a, 0);
    EXPECT_GT(upper.m_pixels.Row(20)[100].a, 0);
    // Column 90 of the lifted layer is document column 100, in the soft part: 100 * 65535 / 255
    // gives an alpha of 25700.
    EXPECT_EQ(temp.m_pixels.Row(10)[90].a, 100u * 0xFFFF / 255);
    const size_t steps = r.Steps();
    r.page.SetActiveTool(nullptr);  // merged back without a move
    ASSERT_EQ(r.page.m_doc.LayerCount(), 2);
    // Fetched after the merge; temp has left the document by now and its reference must not be
    // used any more.
    const ImageBGRA16& merged = r.page.m_doc.m_layers[1]->m_pixels;
    ASSERT_EQ(merged.width, original->width);
    int worst = 0;
    for (int32_t y = 0; y < merged.height; ++y) {
        for (int32_t x = 0; x < merged.width; ++x) {
            const Pixel16 a = merged.Row(y)[x], b = original->Row(y)[x];
            for (int c : {std::abs(a.b - b.b), std::abs(a.g - b.g), std::abs(a.r - b.r), std::abs(a.a - b.a)}) {
                // Rounds a 16-bit difference to 8-bit steps of 257: up to 128 counts as 0, up to
                // 385 as 1. Splitting and joining soft pixels may cost one such step.
                worst = std::max(worst, (c + 128) / 257);
            }
        }
    }
    EXPECT_LE(worst, 1);
    ASSERT_EQ(r.Steps(), steps + 1);
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), GetLocalString(u"hisMove"));
}

TEST(MoveTool, LiftedLayerDeletedMeanwhileIsNeitherMovedNorMerged)
{
    MoveRig r;
    AddLayer(r.page.m_doc, 200, 150, 5);
    r.Select(10, 10, 80, 60, 255);
    r.page.SetActiveTool(&r.Tool());
    ASSERT_EQ(r.Tool().m_mode, kMoveFloating);
    r.page.m_doc.DeleteLayer(2);  // the layer panel took "Temp" away
    // The tool is still active but the layer it lifted is gone, so the drag has nothing to move
    // and must not reach through an old pointer.
    r.Drag(5, 5);
    const size_t steps = r.Steps();
    r.page.SetActiveTool(nullptr);
    // The base and upper layer remain. The lift had already taken pixels out of the upper layer,
    // and one step is recorded for leaving even though nothing is merged.
    EXPECT_EQ(r.page.m_doc.LayerCount(), 2);
    EXPECT_EQ(r.Steps(), steps + 1);
}
