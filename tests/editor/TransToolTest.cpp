// The transform tool: activation (and its refusal on the photo's bottom
// layer), the three modes, the preview that follows the frame without a new
// layer-sized block per drag event, applying (pixels, one kind-12 step that
// undoes to the exact layer), No and a failed render giving the layer back,
// free mode's diagonal rule, frames beyond the document, and a layer deleted
// under the tool.
#include "EditorTestKit.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "algorithms/ShapeTransform.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "editor/CropGeometry.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/TransTool.h"
#include "platform/Utf.h"

namespace {

constexpr Pixel16 kLeftColour{1000, 20000, 60000, 0xFFFF};
constexpr Pixel16 kRightColour{50000, 30000, 2000, 0xFFFF};

// A photo of 300 x 200 and an upper layer of 100 x 50 at (40, 30), its left
// half one colour and its right half another.
struct TransRig {
    TransRig() : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        ConstructEditTools();
        initialised = InitEditTools();
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 300, 200, 1);
        AddLayer(page.m_doc, 100, 50, 2);
        CBVLayer& upper = *page.m_doc.m_layers[1];
        for (int32_t y = 0; y < 50; ++y) {
            for (int32_t x = 0; x < 100; ++x) upper.m_pixels.Row(y)[x] = x < 50 ? kLeftColour : kRightColour;
        }
        upper.m_x = 40;
        upper.m_y = 30;
        EXPECT_EQ(CopyImageBGRA16(*original, &upper.m_pixels), 1);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        EXPECT_EQ(HistoryAddStep(page.History(), kHistoryDocument, 0, u"open", 0, 0, nullptr, 0), 1);
        Tool().messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            asked.emplace_back(text);
            return answer;
        };
        Tool().runFinal = [this](CAlgorithm* algorithm, const void* params, std::u16string_view, ImageBGRA16* image) {
            ++finalRuns;
            if (failFinal) return 0;
            return static_cast<CShapeTransform*>(algorithm)->Transform(params, *image, *image);
        };
    }
    ~TransRig()
    {
        answer = 7;
        page.SetActiveTool(nullptr);
        Tool().messageBox = nullptr;
        Tool().runFinal = nullptr;
        page.Release(0);
        DestroyEditTools();
        SetProgramFolder(u"");
    }
    CTransTool& Tool() { return *static_cast<CTransTool*>(GetEditTool(kToolTrans)); }
    CBVLayer& Upper() { return *page.m_doc.m_layers[1]; }
    int32_t Activate() { return page.SetActiveTool(&Tool()); }
    SpritePoint Pic(CropPoint d) { return page.m_view.DocumentToPicture(d.x, d.y); }
    void Press(CropPoint from)
    {
        const SpritePoint a = Pic(from);
        Tool().OnMouseMove(0, a.x, a.y, a.x, a.y);
        Tool().OnButtonDown(1, a.x, a.y, 0);
        last = a;
    }
    void MoveTo(CropPoint to)
    {
        const SpritePoint b = Pic(to);
        Tool().OnMouseMove(1, last.x, last.y, b.x, b.y);
        last = b;
    }
    void Release() { Tool().OnButtonUp(1, last.x, last.y, 0); }
    void Drag(CropPoint from, CropPoint to)
    {
        Press(from);
        MoveTo(to);
        Release();
    }
    void Mode(int32_t button)
    {
        SpriteMessage m;
        m.code = kSmPanelClicked;
        m.p1 = button;
        Tool().OnPanelMessage(&m);
    }
    bool UpperIsOriginal()
    {
        const ImageBGRA16& px = Upper().m_pixels;
        return Upper().m_x == 40 && Upper().m_y == 30 && px.width == 100 && px.height == 50 &&
               std::memcmp(px.data, original->data, static_cast<size_t>(original->byteSize)) == 0;
    }
    std::string Corners()
    {
        std::string s;
        for (const CropPoint& p : Tool().m_corners) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        return s;
    }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    ScopedImage<ImageBGRA16> original;
    int32_t initialised = 0;
    int32_t created = 0;
    int32_t answer = 7;
    int32_t finalRuns = 0;
    bool failFinal = false;
    SpritePoint last{};
    std::vector<std::u16string> asked;
};

bool Near(const Pixel16& a, const Pixel16& b, int tolerance)
{
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

}  // namespace

TEST(TransTool, RefusesThePhotosBottomLayerAndFramesAnUpperOne)
{
    TransRig r;
    ASSERT_EQ(r.initialised, 1);
    ASSERT_EQ(r.created, 1);
    r.page.m_doc.SetActiveLayer(0);
    r.Activate();
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_EQ(r.asked[0], GetLocalString(u"toolCannotTrans"));

    // The matting's entry: the tool on a chosen layer.
    r.asked.clear();
    EXPECT_EQ(ActivateTransformOnLayer(r.page, 1), 1);
    EXPECT_EQ(r.page.m_doc.m_activeLayer, 1);
    EXPECT_EQ(r.page.m_view.CurrentTool(), &r.Tool());
    EXPECT_EQ(r.Corners(), "(40,30)(140,30)(40,80)(140,80)");
    EXPECT_EQ(r.Tool().Mode(), kTransModeKeepRatio);
    EXPECT_EQ(r.Tool().m_panel.GetItem(kTransKeepRatio)->checked, 1);
    EXPECT_EQ(r.Tool().m_panel.GetItem(kTransFree)->checked, 0);
    // Leaving without a drag asks nothing and changes nothing; so does a
    // click on the frame that moves nothing.
    r.Drag({90, 50}, {90, 50});
    r.page.SetActiveTool(nullptr);
    EXPECT_TRUE(r.asked.empty());
    EXPECT_TRUE(r.UpperIsOriginal());
    EXPECT_EQ(r.Tool().m_previewRenders, 0);
}

TEST(TransTool, KeepRatioAndKeepShapeCornersAndAModeChangeMovesNothing)
{
    TransRig r;
    ASSERT_EQ(r.Activate(), 1);
    ASSERT_DOUBLE_EQ(r.page.m_view.Zoom(), 1.0);
    // Keep ratio (2 : 1): the height follows the width.
    r.Drag({140, 80}, {200, 90});
    EXPECT_EQ(r.Corners(), "(40,30)(200,30)(40,110)(200,110)");
    // The layer shows the preview at the frame's bounding box.
    EXPECT_EQ(r.Upper().m_pixels.width, 161);
    EXPECT_EQ(r.Upper().m_pixels.height, 81);
    EXPECT_EQ(r.Upper().m_x, 40);
    EXPECT_EQ(r.Upper().m_y, 30);
    // The frame's handles and its OK button show on the transparent overlay.
    ScopedImage<ImageBGRA8> canvas;
    ASSERT_EQ(CreateImageBGRA8(*canvas, 1000, 700), 1);
    r.Tool().Draw(*canvas, 0);
    const int32_t* ok = r.Tool().m_okRect;
    EXPECT_GT(canvas->Row((ok[1] + ok[3]) / 2)[(ok[0] + ok[2]) / 2].a, 0);
    const SpritePoint corner = r.Pic({200, 110});
    EXPECT_GT(canvas->Row(corner.y)[corner.x].a, 0);
    r.Mode(kTransKeepShape);
    EXPECT_EQ(r.Corners(), "(40,30)(200,30)(40,110)(200,110)");
    EXPECT_EQ(r.Tool().m_panel.GetItem(kTransKeepShape)->checked, 1);
    EXPECT_EQ(r.Tool().m_panel.GetItem(kTransKeepRatio)->checked, 0);
    r.Drag({200, 110}, {180, 150});
    EXPECT_EQ(r.Corners(), "(40,30)(180,30)(40,150)(180,150)");
}

TEST(TransTool, PreviewReusesItsBlocksWhileTheFrameIsDragged)
{
    TransRig r;
    ASSERT_EQ(r.Activate(), 1);
    r.Mode(kTransKeepShape);
    r.Press({140, 80});
    std::set<const uint8_t*> blocks;
    // The frame grows a little and shrinks back: after the first two
    // events the same two blocks take turns.
    for (int32_t i = 0; i < 30; ++i) {
        r.MoveTo({150 + (i % 5), 85 + (i % 3)});
        if (i >= 2) blocks.insert(r.Upper().m_pixels.raw);
    }
    r.Release();
    EXPECT_LE(blocks.size(), 2u);
    EXPECT_GE(r.Tool().m_previewRenders, 10);
    // Back on the start rectangle the layer shows its own pixels again.
    r.Drag({154, 87}, {140, 80});
    EXPECT_TRUE(r.UpperIsOriginal());
}

TEST(TransTool, ApplyRendersOnceRecordsOneLayerStepAndUndoGivesTheLayerBack)
{
    TransRig r;
    ASSERT_EQ(r.Activate(), 1);
    // Twice the size: the left half stays left, the right half right.
    r.Drag({140, 80}, {240, 130});
    ASSERT_EQ(r.Corners(), "(40,30)(240,30)(40,130)(240,130)");
    const size_t steps = r.page.m_history.m_entries.size();
    const int32_t before = r.page.m_history.m_current;
    const SpritePoint inside = r.Pic({100, 60});
    EXPECT_EQ(r.Tool().OnDoubleClick(1, inside.x, inside.y, 0), 1);
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    EXPECT_TRUE(r.asked.empty());
    EXPECT_EQ(r.finalRuns, 1);
    const ImageBGRA16& px = r.Upper().m_pixels;
    ASSERT_EQ(px.width, 201);
    ASSERT_EQ(px.height, 101);
    EXPECT_EQ(r.Upper().m_x, 40);
    EXPECT_EQ(r.Upper().m_y, 30);
    for (int32_t y : {5, 50, 95}) {
        EXPECT_TRUE(Near(px.Row(y)[20], kLeftColour, 2)) << y;
        EXPECT_TRUE(Near(px.Row(y)[90], kLeftColour, 2)) << y;
        EXPECT_TRUE(Near(px.Row(y)[110], kRightColour, 2)) << y;
        EXPECT_TRUE(Near(px.Row(y)[180], kRightColour, 2)) << y;
    }
    ASSERT_EQ(r.page.m_history.m_entries.size(), steps + 1);
    EXPECT_EQ(r.page.m_history.m_entries.back().kind, 12);
    EXPECT_EQ(r.page.m_history.m_entries.back().layerIndex, 1);
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), GetLocalString(u"histrans"));
    // Undo: the layer's place and size as they were, its pixels as the
    // history keeps them (its snapshots store fewer bits).
    ASSERT_EQ(HistoryGoTo(r.page.m_history, before, 0), 1);
    const CBVLayer& undone = r.Upper();
    EXPECT_EQ(undone.m_x, 40);
    EXPECT_EQ(undone.m_y, 30);
    ASSERT_EQ(undone.m_pixels.width, 100);
    ASSERT_EQ(undone.m_pixels.height, 50);
    EXPECT_TRUE(Near(undone.m_pixels.Row(10)[10], kLeftColour, 64));
    EXPECT_TRUE(Near(undone.m_pixels.Row(40)[90], kRightColour, 64));
}

TEST(TransTool, NoAndAFailedRenderGiveTheLayerBackExactly)
{
    for (const bool viaNo : {true, false}) {
        TransRig r;
        ASSERT_EQ(r.Activate(), 1);
        r.Mode(kTransFree);
        r.Drag({140, 80}, {170, 120});
        r.Drag({90, 55}, {60, 20});  // the inside: the whole shape moves
        ASSERT_FALSE(r.UpperIsOriginal());
        const size_t steps = r.page.m_history.m_entries.size();
        if (viaNo) {
            r.answer = 7;
            r.page.SetActiveTool(nullptr);
            ASSERT_EQ(r.asked.size(), 1u);
            EXPECT_EQ(r.asked[0], GetLocalString(u"confirmtrans"));
            EXPECT_EQ(r.finalRuns, 0);
        } else {
            r.failFinal = true;
            const SpritePoint inside = r.Pic({80, 40});
            r.Tool().OnDoubleClick(1, inside.x, inside.y, 0);
            EXPECT_EQ(r.finalRuns, 1);
            EXPECT_TRUE(r.asked.empty());
        }
        EXPECT_TRUE(r.UpperIsOriginal()) << viaNo;
        EXPECT_EQ(r.page.m_history.m_entries.size(), steps);
    }
}

TEST(TransTool, FreeCornersStayOnTheirSideOfTheOtherDiagonal)
{
    TransRig r;
    ASSERT_EQ(r.Activate(), 1);
    r.Mode(kTransFree);
    // A free corner moves alone.
    r.Drag({140, 80}, {160, 100});
    EXPECT_EQ(r.Corners(), "(40,30)(140,30)(40,80)(160,100)");
    // Dragged far across the diagonal from the top-right to the bottom-left
    // corner, it stops short of it by a tenth of that diagonal's length.
    r.Drag({160, 100}, {20, 20});
    const CropPoint* c = r.Tool().m_corners;
    const double gap = PointLineDistance(c[3].x, c[3].y, c[1].x, c[1].y, c[2].x, c[2].y);
    const double diagonal = std::hypot(c[2].x - c[1].x, c[2].y - c[1].y);
    EXPECT_GE(gap, 0.1 * diagonal);
    EXPECT_LT(gap, 0.1 * diagonal + 2.0);
    EXPECT_EQ(r.Corners().substr(0, 23), "(40,30)(140,30)(40,80)(");
    // The layer's preview follows the convex shape: it stays renderable.
    EXPECT_GT(r.Tool().m_previewRenders, 0);
}

TEST(TransTool, TheFrameMayLeaveTheDocumentAndTheLayerFollowsIt)
{
    TransRig r;
    ASSERT_EQ(r.Activate(), 1);
    r.Drag({90, 55}, {10, 40});
    EXPECT_EQ(r.Corners(), "(-40,15)(60,15)(-40,65)(60,65)");
    EXPECT_EQ(r.Upper().m_x, -40);
    EXPECT_EQ(r.Upper().m_y, 15);
    // Turning outside the frame is allowed in a document of two layers.
    r.Drag({200, 150}, {150, 200});
    EXPECT_NE(r.Tool().m_angle, 0.0);
    r.answer = 6;
    r.page.SetActiveTool(nullptr);
    EXPECT_EQ(r.finalRuns, 1);
    EXPECT_LT(r.Upper().m_x, 0);
}

TEST(TransTool, ALayerDeletedUnderTheToolIsLeftAlone)
{
    TransRig r;
    ASSERT_EQ(r.Activate(), 1);
    r.Drag({140, 80}, {200, 90});
    r.page.m_doc.DeleteLayer(1);
    // Dragging and leaving touch nothing of the gone layer and ask nothing.
    r.Drag({200, 110}, {220, 120});
    r.page.SetActiveTool(nullptr);
    EXPECT_TRUE(r.asked.empty());
    EXPECT_EQ(r.page.m_doc.LayerCount(), 1);
    EXPECT_EQ(r.finalRuns, 0);
}
