// The free crop tool and the picture demonstration: the one-layer rule and
// the warning about the selection, drawing and removing a frame, the corner
// constraints, applying (edge-length sizes, the five-pixel refusal, one
// document step), Cropwarning on leave, and the demonstration dialog's
// refusals and layout.
#include "EditorTestKit.h"

#include <string>

#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/FreeCropTool.h"
#include "editor/PicDemoDlg.h"
#include "platform/Utf.h"
#include "ui/TextRender.h"

namespace {

struct FreeCropRig {
    explicit FreeCropRig(int32_t layers = 1) : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        ConstructEditTools();
        initialised = InitEditTools();
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 300, 200, 1);
        for (int32_t i = 1; i < layers; ++i) AddLayer(page.m_doc, 50, 50, 10 + i);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        EXPECT_EQ(HistoryAddStep(page.History(), kHistoryDocument, 0, u"open", 0, 0, nullptr, 0), 1);
        Tool().messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            asked.emplace_back(text);
            return answer;
        };
    }
    ~FreeCropRig()
    {
        answer = 7;
        page.SetActiveTool(nullptr);
        Tool().messageBox = nullptr;
        Tool().showDemo = nullptr;
        page.Release(0);
        DestroyEditTools();
        SetProgramFolder(u"");
    }
    CFreeCropTool& Tool() { return *static_cast<CFreeCropTool*>(GetEditTool(kToolFreeCrop)); }
    int32_t Activate() { return page.SetActiveTool(&Tool()); }
    SpritePoint Pic(CropPoint d) { return page.m_view.DocumentToPicture(d.x, d.y); }
    void Drag(CropPoint from, CropPoint to)
    {
        DragTool(Tool(), page.m_view, from, to);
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
    int32_t initialised = 0;
    int32_t created = 0;
    int32_t answer = 7;
    std::vector<std::u16string> asked;
};

}  // namespace

TEST(FreeCropTool, WorksOnOneLayerAndWarnsAboutTheSelection)
{
    {
        FreeCropRig r(2);
        ASSERT_EQ(r.initialised, 1);
        r.Activate();
        EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
        ASSERT_EQ(r.asked.size(), 1u);
        EXPECT_EQ(r.asked[0], GetLocalString(u"freecropnolayer"));
    }
    for (const int32_t answer : {7, 6}) {
        FreeCropRig r;
        ASSERT_EQ(CreateGray8(r.page.m_doc.m_selection, 300, 200), 1);
        r.answer = answer;
        r.Activate();
        ASSERT_EQ(r.asked.size(), 1u);
        EXPECT_EQ(r.asked[0], GetLocalString(u"freecropwarning"));
        EXPECT_EQ(r.page.m_view.CurrentTool(), answer == 6 ? &r.Tool() : nullptr);
    }
}

TEST(FreeCropTool, DrawsRemovesAndConstrainsTheFrame)
{
    FreeCropRig r;
    ASSERT_EQ(r.Activate(), 1);
    ASSERT_DOUBLE_EQ(r.page.m_view.Zoom(), 1.0);
    CFreeCropTool& t = r.Tool();
    // A plain click makes no frame.
    r.Drag({50, 50}, {50, 50});
    EXPECT_EQ(t.m_framePresent, 0);
    // A drag beyond the picture is clamped to it.
    r.Drag({100, 60}, {400, 250});
    EXPECT_EQ(t.m_framePresent, 1);
    EXPECT_EQ(r.Corners(), "(100,60)(299,60)(100,199)(299,199)");
    // The top-left corner dragged past the top-right one stops 10 short of it.
    r.Drag({100, 60}, {320, 70});
    EXPECT_EQ(r.Corners(), "(289,70)(299,60)(100,199)(299,199)");
    // Onto the first row and column: it stays at 1.
    r.Drag({289, 70}, {-30, -30});
    EXPECT_EQ(r.Corners(), "(1,1)(299,60)(100,199)(299,199)");
    // The bottom-left corner dragged a little above the top-right one pushes
    // the top corners up (their rules run first), as far as the first row.
    r.Drag({100, 199}, {120, 55});
    EXPECT_EQ(r.Corners(), "(1,1)(299,45)(120,55)(299,199)");
    r.Drag({120, 55}, {120, 5});
    EXPECT_EQ(r.Corners(), "(1,1)(299,1)(120,5)(299,199)");
    // A click inside the frame keeps it; one beside it (no corner, no OK
    // button) removes it.
    r.Drag({270, 100}, {270, 100});
    EXPECT_EQ(t.m_framePresent, 1);
    r.Drag({60, 150}, {60, 150});
    EXPECT_EQ(t.m_framePresent, 0);
}

TEST(FreeCropTool, AppliesEdgeLengthSizesAsOneStepAndRefusesThinFrames)
{
    FreeCropRig r;
    ASSERT_EQ(r.Activate(), 1);
    r.Drag({0, 0}, {99, 49});
    ASSERT_EQ(r.Corners(), "(0,0)(99,0)(0,49)(99,49)");
    const size_t steps = r.page.m_history.m_entries.size();
    const SpritePoint inside = r.Pic({50, 25});
    EXPECT_EQ(r.Tool().OnDoubleClick(1, inside.x, inside.y, 0), 1);
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    EXPECT_TRUE(r.asked.empty());
    EXPECT_EQ(r.page.m_doc.m_width, 99);
    EXPECT_EQ(r.page.m_doc.m_height, 49);
    ASSERT_EQ(r.page.m_history.m_entries.size(), steps + 1);
    EXPECT_EQ(r.page.m_history.m_entries.back().kind, 255);
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), GetLocalString(u"hisfreecrop"));

    // Thinner than five pixels: the document stays, no step; leaving asks first.
    ASSERT_EQ(r.Activate(), 1);
    r.Drag({10, 10}, {13, 40});
    EXPECT_EQ(r.Tool().m_framePresent, 1);
    r.answer = 6;
    r.page.SetActiveTool(nullptr);
    ASSERT_EQ(r.asked.size(), 1u);
    EXPECT_EQ(r.asked[0], GetLocalString(u"Cropwarning"));
    EXPECT_EQ(r.page.m_doc.m_width, 99);
    EXPECT_EQ(r.page.m_history.m_entries.size(), steps + 1);
}

TEST(FreeCropTool, TheOkButtonAppliesAndTheDemoButtonShowsThePicture)
{
    FreeCropRig r;
    ASSERT_EQ(r.Activate(), 1);
    r.Drag({20, 20}, {219, 119});
    // Draw places the OK button at the frame's centre.
    ScopedImage<ImageBGRA8> canvas;
    ASSERT_EQ(CreateImageBGRA8(*canvas, 1000, 700), 1);
    r.Tool().Draw(*canvas, 0);
    const SpritePoint centre = r.Pic({119, 69});
    EXPECT_EQ(r.Tool().m_okRect[0], centre.x);
    EXPECT_EQ(r.Tool().m_okRect[1], centre.y);
    // The button and the corner handles show on the transparent overlay.
    EXPECT_GT(canvas->Row(centre.y + 12)[centre.x + 12].a, 0);
    const SpritePoint corner = r.Pic({20, 20});
    EXPECT_GT(canvas->Row(corner.y)[corner.x].a, 0);
    std::u16string shown;
    r.Tool().showDemo = [&shown](const char16_t* path, const char16_t*) {
        shown = path;
        return 1;
    };
    SpriteMessage m;
    m.code = kSmPanelClicked;
    m.p1 = kFreeCropDemoButton;
    r.Tool().OnPanelMessage(&m);
    EXPECT_NE(shown.find(u"freecropdemo.jpg"), std::u16string::npos);
    r.Tool().OnButtonDown(1, centre.x + 5, centre.y + 5, 0);
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    EXPECT_EQ(r.page.m_doc.m_width, 199);
    EXPECT_EQ(r.page.m_doc.m_height, 99);
}

TEST(PicDemoDlg, RefusesMissingPicturesAndFitsItselfToThePicture)
{
    WindowRig rig(1200, 900);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    const std::u16string missing = platform::ToUtf16(EditorTempRoot() + "/none.jpg");
    EXPECT_EQ(ShowPictureDemo(missing.c_str(), u"Demo"), 0);
    EXPECT_EQ(ShowPictureDemo(nullptr, u"Demo"), 0);

    const std::u16string picture = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/skin/freecropdemo.jpg");
    const std::u16string caption(200, u'W');
    CPicDemoDlg dialog(picture.c_str(), caption.c_str());
    ASSERT_EQ(dialog.CreateFromTemplate(kPicDemoLayout), 1);
    const int32_t cx = dialog.m_left + dialog.Width() / 2, cy = dialog.m_top + dialog.Height() / 2;
    const int32_t templateWidth = dialog.Width();
    ASSERT_EQ(dialog.OnInitDialog(), 1);
    EXPECT_EQ(dialog.m_picture.width, 400);
    EXPECT_EQ(dialog.Width(), 420);
    EXPECT_EQ(dialog.Height(), 300);
    EXPECT_LE(std::abs(dialog.m_left + dialog.Width() / 2 - cx), 1);
    EXPECT_LE(std::abs(dialog.m_top + dialog.Height() / 2 - cy), 1);
    CDialogControl* ok = dialog.GetControl(1);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->m_left, 160);  // inside the dialog
    EXPECT_EQ(ok->m_top, 270);
    EXPECT_EQ(ok->Width(), 100);
    // The long caption was cut to the title's room with "..".
    EXPECT_EQ(dialog.Title(), caption);
    EXPECT_GT(dialog.m_titleImage.width, 0);
    EXPECT_LE(dialog.m_titleImage.width, templateWidth - 40);
    dialog.Release(0);
    SetProgramFolder(u"");
}
