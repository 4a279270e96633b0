// The warp brush: the mesh push, the rerun rule while a warp runs, leaving
// the tool or the tab during a warp, the write-back into the warped layer
// and the one history step of an activation.
#include "EditorTestKit.h"

#include <cmath>
#include <cstring>

#include "algorithms/AlgorithmThread.h"
#include "algorithms/ProgressReceiver.h"
#include "core/HistoryEntry.h"
#include "editor/EditPage.h"
#include "editor/ShapeChangeTool.h"

namespace {

// The push as a plain loop over every interior node.
void ReferencePush(std::vector<MeshNode>& mesh, int32_t columns, int32_t rows, int32_t cell, const Gray8& mask,
                   double sx, double sy, int32_t qx, int32_t qy)
{
    for (int32_t i = 1; i <= rows - 2; ++i) {
        for (int32_t j = 1; j <= columns - 2; ++j) {
            const int32_t mx = j * cell + mask.width / 2 - qx, my = i * cell + mask.height / 2 - qy;
            if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height) continue;
            const int32_t v = mask.Row(my)[mx] / 2;
            if (v <= 0) continue;
            mesh[static_cast<size_t>(i) * columns + j].dx -= v * sx / 256;
            mesh[static_cast<size_t>(i) * columns + j].dy -= v * sy / 256;
        }
    }
}

TEST(ShapeChangeTool, PushMovesOnlyInteriorNodesUnderTheBrush)
{
    CShapeChangeTool tool;
    ScopedImage<ImageBGRA16> target;
    ASSERT_EQ(CreateImageBGRA16(*target, 200, 120), 1);
    tool.m_target = target.get();
    tool.m_brush.size = 40;
    tool.m_brush.softness = 0;
    BuildBrushMask(tool.m_brush);
    ASSERT_EQ(tool.SetupMesh(), 1);
    EXPECT_EQ(tool.m_cell, 10);
    EXPECT_EQ(tool.m_columns, 20);
    EXPECT_EQ(tool.m_rows, 12);
    std::vector<MeshNode> reference = tool.m_mesh;
    const Gray8& mask = *tool.m_brush.mask;
    struct Push {
        double sx, sy;
        int32_t qx, qy;
    };
    for (const Push& p : {Push{1, 0, 100, 60}, Push{0.5, -2, 3, 4}, Push{-1, 1, 199, 119}, Push{2, 2, -30, 50},
                          Push{1, 1, 260, 60}, Push{0.25, 0.75, 57, 33}}) {
        tool.PushMesh(p.sx, p.sy, p.qx, p.qy);
        ReferencePush(reference, tool.m_columns, tool.m_rows, tool.m_cell, mask, p.sx, p.sy, p.qx, p.qy);
    }
    for (size_t k = 0; k < reference.size(); ++k) {
        ASSERT_EQ(tool.m_mesh[k].dx, reference[k].dx) << k;
        ASSERT_EQ(tool.m_mesh[k].dy, reference[k].dy) << k;
    }
    // Border nodes stay; a full-strength node moves by 127/256 of the step.
    for (int32_t j = 0; j < tool.m_columns; ++j) {
        EXPECT_EQ(tool.Node(j, 0).dx, 0);
        EXPECT_EQ(tool.Node(j, tool.m_rows - 1).dx, 0);
    }
    for (int32_t i = 0; i < tool.m_rows; ++i) {
        EXPECT_EQ(tool.Node(0, i).dy, 0);
        EXPECT_EQ(tool.Node(tool.m_columns - 1, i).dy, 0);
    }
    std::fill(tool.m_mesh.begin(), tool.m_mesh.end(), MeshNode{0, 0});
    tool.PushMesh(1, 0, 100, 60);
    EXPECT_DOUBLE_EQ(tool.Node(10, 6).dx, -127.0 / 256);
    tool.m_target = nullptr;
}

// An edit page with a bottom layer and an upper layer smaller than the
// document, the upper one active.
struct ShapeRig {
    ShapeRig() : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 120, 80, 1);
        AddLayer(page.m_doc, 60, 40, 2);
        page.m_doc.SetActiveLayer(1);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        rig.Frame();
        rig.host.PumpPending();
        EXPECT_EQ(HistoryAddStep(page.History(), kHistoryDocument, 0, u"open", 0, 0, nullptr, 0), 1);
        EXPECT_EQ(CreateImageBGRA8(*frame, 24, 24), 1);
        EXPECT_EQ(tool.Init(kToolShape, frame.get(), u"tip"), 1);
    }
    ~ShapeRig()
    {
        CAlgorithmThread::Get().WaitUntilIdle();
        page.SetActiveTool(nullptr);
        page.Release(0);
        SetProgramFolder(u"");
    }
    // Lets the running warp end and hands its end report to the tool.
    void FinishWarp()
    {
        CAlgorithmThread::Get().WaitUntilIdle();
        SpriteMessage end{};
        end.code = kSmAlgorithm;
        end.p1 = kAlgorithmEndBase + kShapeWarpCaller;
        tool.OnPanelMessage(&end);
    }
    SpritePoint At(int32_t x, int32_t y) { return ToolImageToView(tool, x, y); }
    void Press(int32_t x, int32_t y)
    {
        const SpritePoint v = At(x, y);
        tool.OnMouseMove(0, v.x - 1, v.y, v.x, v.y);
        tool.OnButtonDown(1, v.x, v.y, 0);
    }
    void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        const SpritePoint a = At(x0, y0), b = At(x1, y1);
        tool.OnMouseMove(1, a.x, a.y, b.x, b.y);
    }
    CBVLayer& Layer(int i) { return *page.m_doc.m_layers[static_cast<size_t>(i)]; }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    ScopedImage<ImageBGRA8> frame;
    CShapeChangeTool tool;
};

TEST(ShapeChangeTool, RequestsDuringAWarpCollapseIntoOneRerun)
{
    ShapeRig r;
    ASSERT_EQ(r.created, 1);
    ASSERT_EQ(r.page.SetActiveTool(&r.tool), 1);
    EXPECT_EQ(r.tool.m_brush.size, 26);  // max(80 / 3, 120 / 10)
    EXPECT_TRUE(r.tool.m_usesWorkingCopy);
    const int32_t steps = r.page.History().m_current;
    ScopedImage<ImageBGRA16> upper, bottom;
    ASSERT_EQ(CopyImageBGRA16(*upper, &r.Layer(1).m_pixels), 1);
    ASSERT_EQ(CopyImageBGRA16(*bottom, &r.Layer(0).m_pixels), 1);
    r.Press(60, 40);
    r.Drag(60, 40, 66, 40);
    ASSERT_TRUE(r.tool.IsWarping());
    EXPECT_EQ(r.tool.m_warpRuns, 1);
    r.Drag(66, 40, 70, 42);
    r.Drag(70, 42, 74, 44);
    EXPECT_EQ(r.tool.m_warpRuns, 1);
    EXPECT_EQ(r.tool.m_rerun, 1);
    // The end starts the one kept rerun; its end starts nothing more.
    r.FinishWarp();
    EXPECT_EQ(r.tool.m_warpRuns, 2);
    EXPECT_EQ(r.tool.m_rerun, 0);
    r.FinishWarp();
    EXPECT_EQ(r.tool.m_warpRuns, 2);
    EXPECT_FALSE(r.tool.IsWarping());
    r.tool.OnButtonUp(1, 0, 0, 0);
    // The warp wrote back into the layer it warped, even though another
    // layer became active meanwhile.
    r.page.m_doc.SetActiveLayer(0);
    r.Press(50, 40);
    r.Drag(50, 40, 40, 40);
    r.FinishWarp();
    r.tool.OnButtonUp(1, 0, 0, 0);
    const auto same = [](const ImageBGRA16& a, const ImageBGRA16& b) {
        return a.byteSize == b.byteSize && std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
    };
    EXPECT_FALSE(same(r.Layer(1).m_pixels, *upper));
    EXPECT_TRUE(same(r.Layer(0).m_pixels, *bottom));
    r.page.SetActiveTool(nullptr);
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
    EXPECT_EQ(r.page.History().m_current, steps + 1);
    EXPECT_EQ(std::u16string(r.page.History().m_entries.back().name), GetLocalString(u"hisShape"));
    EXPECT_EQ(r.page.History().m_entries.back().layerIndex, 1);

    // A tab switch in the middle of a warp: the tool is left after the warp
    // ended, and the page swaps out.
    r.page.m_doc.SetActiveLayer(1);
    ASSERT_EQ(r.page.SetActiveTool(&r.tool), 1);
    r.Press(60, 40);
    r.Drag(60, 40, 60, 50);
    ASSERT_TRUE(r.tool.IsWarping());
    EXPECT_EQ(r.tool.IsBusy(), 0);
    r.page.SwapOut();
    EXPECT_FALSE(r.tool.IsWarping());
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
    EXPECT_TRUE(r.page.IsSwappedOut());
    EXPECT_EQ(r.page.History().m_current, steps + 2);
    EXPECT_EQ(r.page.SwapIn(), 1);
}

TEST(ShapeChangeTool, UndoRedoSwapsTheStrokeAndNoStrokeMeansNoStep)
{
    ShapeRig r;
    r.page.m_doc.SetActiveLayer(0);
    ASSERT_EQ(r.page.SetActiveTool(&r.tool), 1);
    EXPECT_FALSE(r.tool.m_usesWorkingCopy);
    ScopedImage<ImageBGRA16> before;
    ASSERT_EQ(CopyImageBGRA16(*before, &r.Layer(0).m_pixels), 1);
    r.Press(60, 40);
    r.Drag(60, 40, 80, 40);
    r.FinishWarp();
    r.tool.OnButtonUp(1, 0, 0, 0);
    const auto same = [&r, &before] {
        return std::memcmp(r.Layer(0).m_pixels.data, before->data, static_cast<size_t>(before->byteSize)) == 0;
    };
    ASSERT_FALSE(same());
    ScopedImage<ImageBGRA16> warped;
    ASSERT_EQ(CopyImageBGRA16(*warped, &r.Layer(0).m_pixels), 1);
    r.tool.SwapLastStroke();
    EXPECT_TRUE(same());
    r.tool.SwapLastStroke();
    EXPECT_EQ(std::memcmp(r.Layer(0).m_pixels.data, warped->data, static_cast<size_t>(warped->byteSize)), 0);
    // Leaving while a warp runs waits for it (no dangling source or target).
    r.Press(50, 30);
    r.Drag(50, 30, 50, 50);
    r.tool.Deactivate();
    r.page.View().SetTool(nullptr);
    EXPECT_FALSE(r.tool.IsWarping());
    EXPECT_EQ(std::u16string(r.page.History().m_entries.back().name), GetLocalString(u"hisShape"));

    // An activation without a stroke records nothing.
    const int32_t steps = r.page.History().m_current;
    ASSERT_EQ(r.page.SetActiveTool(&r.tool), 1);
    r.page.SetActiveTool(nullptr);
    EXPECT_EQ(r.page.History().m_current, steps);
}

}  // namespace
