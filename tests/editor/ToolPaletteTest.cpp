// The tool framework and the tool palette of an edit page: the tools' start
// (ids, frames, tooltips, registration, menu commands), switching by palette
// clicks with busy and refusing tools, the option panel's place in the view,
// the enable rules of the buttons, and the selection panel.
#include "EditorTestKit.h"

#include <memory>
#include <vector>

#include "editor/EditCommand.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/ToolPage.h"
#include "platform/Utf.h"
#include "platform/WindowEvents.h"

namespace {

// Tools given to the framework: two selection-free ordinary tools, the tools
// the enable rules name, a selection tool and the colour range.
const std::vector<int32_t> kSpyIds = {kToolPolygon, kToolRange, kToolCrop, kToolFreeCrop, kToolMove, kToolTrans};

// The group is what makes a tool count as a selection tool. The selection panel stays visible
// beside such a tool and is hidden beside the other spies.
class CSpySelectTool : public CSpyTool {
public:
    CSpySelectTool() { group = kToolGroupSelection; }
};

// Pairs each id with a function that makes its spy. Ids left out of the list have no tool at all,
// which is how the tests get absent tools.
std::vector<EditToolMaker> SpyMakers(const std::vector<int32_t>& ids)
{
    std::vector<EditToolMaker> makers;
    for (int32_t id : ids) {
        if (id == kToolPolygon) {
            makers.push_back({id, [] { return std::make_unique<CSpySelectTool>(); }});
        } else {
            makers.push_back({id, [] { return std::make_unique<CSpyTool>(); }});
        }
    }
    return makers;
}

// An edit page with a real palette over spy tools. Pass start mode 1 for the host hand-off layout,
// or a shorter id list to leave out more tools.
struct ToolRig {
    explicit ToolRig(int32_t startMode = 0, const std::vector<int32_t>& ids = kSpyIds) : page(u"photo.jpg", startMode)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        const std::vector<EditToolMaker> makers = SpyMakers(ids);
        // The tools are constructed and initialised before the page is created, because the
        // palette's buttons depend on which tools exist. The result is stored, not checked, so
        // that a test can assert it.
        ConstructEditTools(makers);
        initialised = InitEditTools();
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 300, 200, 1);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
    }
    // The page goes first, while a tool that is still current in its view exists. Destroying the
    // tools earlier would leave the view with a pointer to a deleted one.
    ~ToolRig()
    {
        page.Release(0);
        DestroyEditTools();
        SetProgramFolder(u"");
    }
    // The cast is unchecked and the pointer is dereferenced, so pass an id from the rig's list. An
    // absent tool gives null here.
    CSpyTool& Spy(int32_t id) { return *static_cast<CSpyTool*>(GetEditTool(id)); }
    CSToolPage& Palette() { return page.m_toolPalette; }
    const PanelItem& Button(int32_t id)
    {
        const PanelItem* item = Palette().m_buttons.GetItem(id);
        EXPECT_NE(item, nullptr) << id;
        // Static because a reference to it is returned. A missing button is then reported as a
        // failed expectation and the test goes on with an empty item instead of crashing.
        static const PanelItem none;
        return item != nullptr ? *item : none;
    }
    // Clicks the button's centre as the user does and delivers the messages.
    void Click(int32_t id)
    {
        const PanelItem& item = Button(id);
        // The centre keeps the click away from the border with the neighbour: a button from 30 to
        // 60 is hit at 45.
        int32_t x = (item.left + item.right) / 2, y = (item.top + item.bottom) / 2;
        // Item positions are relative to the button panel. Adding the offsets of the panel and of
        // all its parents turns them into window coordinates, which the scripted events need.
        for (const CSprite* s = &Palette().m_buttons; s != nullptr; s = s->m_parent) {
            x += s->m_left;
            y += s->m_top;
        }
        rig.Script(platform::EventType::MouseMove, x, y);
        rig.Script(platform::EventType::LButtonDown, x, y, 1);
        rig.Script(platform::EventType::LButtonUp, x, y);
        // The scripted events take effect when they are pumped. They pass through the normal mouse
        // handling, so a disabled button does not switch tools.
        rig.host.PumpPending();
    }
    // Collects the ids of all checked buttons and not just the first, so comparing with a list of
    // one id also proves that no second button stayed checked.
    std::vector<int32_t> Checked()
    {
        std::vector<int32_t> ids;
        for (const auto& item : Palette().m_buttons.m_items) {
            if (item->checked) ids.push_back(item->id);
        }
        return ids;
    }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t initialised = 0;
    int32_t created = 0;
};

}  // namespace

TEST(ToolFramework, InitGivesEveryToolItsIdFrameAndTooltipThenRegistersThem)
{
    ToolRig r;
    ASSERT_EQ(r.initialised, 1);
    for (int32_t id : kSpyIds) {
        CTool* tool = GetEditTool(id);
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(IsRegisteredTool(tool)) << id;
        EXPECT_EQ(tool->m_id, id);
        // The tool holds a pointer to the shared toolbar frame, not a copy, so the two addresses
        // are equal.
        EXPECT_EQ(tool->m_toolbarImage, GetToolbarFrame(id));
        ASSERT_NE(tool->m_toolbarImage, nullptr);
        EXPECT_EQ(tool->m_toolbarImage->width, kToolbarFrameWidth);
    }
    EXPECT_EQ(std::u16string(GetEditTool(kToolCrop)->m_tooltip), u"Crop");
    EXPECT_EQ(GetEditTool(kToolText), nullptr);  // not in this build
    EXPECT_FALSE(IsRegisteredTool(nullptr));

    // Menu rows get handlers only for the tools there are: crop yes, shape no.
    EXPECT_TRUE(IsEditCommandAvailable(10001));
    EXPECT_FALSE(IsEditCommandAvailable(10012));
    // The menu command takes the same route as a button in the end: the crop tool becomes current
    // in the page's view.
    EXPECT_EQ(DispatchEditCommand(r.page, 10001), 1);
    EXPECT_EQ(r.page.View().CurrentTool(), GetEditTool(kToolCrop));
    r.page.SetActiveTool(nullptr);

    EndAllTools();
    EXPECT_FALSE(IsRegisteredTool(GetEditTool(kToolCrop)));
    EXPECT_FALSE(IsEditCommandAvailable(10001));
}

TEST(ToolFramework, FailedInitRegistersNothing)
{
    // Stands for a tool whose own start fails, whatever it is given.
    class CRefusingInit : public CSpyTool {
    public:
        int32_t Init(int32_t, const ImageBGRA8*, const char16_t*) override { return 0; }
    };
    EditorTempRoot();
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    {
        SCOPED_TRACE("a tool's Init fails");
        // The order is deliberate. Crop starts without trouble before move refuses, so an
        // unregistered crop shows that registration waits until all tools have started.
        const std::vector<EditToolMaker> makers = {
            {kToolCrop, [] { return std::make_unique<CSpyTool>(); }},
            {kToolMove, [] { return std::make_unique<CRefusingInit>(); }},
        };
        ConstructEditTools(makers);
        EXPECT_EQ(InitEditTools(), 0);
        EXPECT_FALSE(IsRegisteredTool(GetEditTool(kToolCrop)));
        EXPECT_FALSE(IsEditCommandAvailable(10001));
    }
    {
        SCOPED_TRACE("toolbar.png is missing");
        const std::vector<EditToolMaker> makers = {{kToolCrop, [] { return std::make_unique<CSpyTool>(); }}};
        ConstructEditTools(makers);
        const std::u16string shipped = GetUIResources().programFolder;
        // Points at the temporary folder, which holds no toolbar.png. Just this field is changed,
        // and it is restored before the checks so the rest of the test sees the shipped folder
        // again.
        GetUIResources().programFolder = platform::ToUtf16(EditorTempRoot() + "/");
        EXPECT_EQ(InitEditTools(), 0);
        GetUIResources().programFolder = shipped;
        EXPECT_FALSE(IsRegisteredTool(GetEditTool(kToolCrop)));
        EXPECT_EQ(GetToolbarFrame(kToolCrop), nullptr);
    }
    DestroyEditTools();
    EXPECT_EQ(GetEditTool(kToolCrop), nullptr);
    SetProgramFolder(u"");
}

TEST(ToolPalette, GridOfToolButtonsWithAbsentToolsDisabled)
{
    // The grid is five buttons wide, 150 / 30. Three rows of five and the no-tool button make 16.
    // Without the third row there are 16 - 5 = 11.
    struct Case {
        const char* name;
        int32_t startMode;
        int32_t buttons;  // the no-tool button and the tool buttons
    } cases[] = {
        {"normal start", 0, 16},
        {"host hand-off: no third row", 1, 11},
    };
    for (const Case& c : cases) {
        ToolRig r(c.startMode);
        ASSERT_EQ(r.created, 1) << c.name;
        CPanelSprite& panel = r.Palette().m_buttons;
        EXPECT_EQ(panel.Width(), 150);
        EXPECT_EQ(panel.Height(), 120);
        EXPECT_EQ(panel.ItemCount(), c.buttons) << c.name;
        const PanelItem& none = r.Button(kNoToolButton);
        EXPECT_EQ(none.type, kPanelPushButton);
        // The no-tool button stays at 90, below three rows of 30, even when the third row is left
        // out. It starts disabled because there is no tool to leave.
        EXPECT_EQ(none.top, 90);
        EXPECT_EQ(none.enabled, 0);
        EXPECT_EQ(std::u16string(none.tooltip), u"No tool");
        // Clone brush: row 1, column 1; absent, so disabled, with its tooltip
        // and frame all the same.
        const PanelItem& clone = r.Button(kToolCamera);
        EXPECT_EQ(clone.type, kPanelToggleButton);
        EXPECT_EQ(clone.left, 30);
        EXPECT_EQ(clone.top, 30);
        EXPECT_EQ(clone.right, 60);
        EXPECT_EQ(clone.enabled, 0);
        EXPECT_EQ(std::u16string(clone.tooltip), u"Clone brush");
        EXPECT_TRUE(clone.icon.HasPixels());
        // Column 4 of 5 starts at 4 * 30 = 120, so this is the last button of its row.
        EXPECT_EQ(r.Button(kToolRange).left, 120);
        EXPECT_EQ(r.Button(kToolPolygon).enabled, 1);
        if (c.startMode == 0) {
            EXPECT_EQ(r.Button(kToolTrans).left, 90);
            EXPECT_EQ(r.Button(kToolTrans).top, 60);
            EXPECT_EQ(r.Button(kToolCrop).enabled, 1);
        } else {
            // Read with GetItem and not with Button(), which would report the missing button as a
            // failure. In this mode the button does not exist, as opposed to being disabled.
            EXPECT_EQ(panel.GetItem(kToolCrop), nullptr);
        }
    }
}

TEST(ToolPalette, ClicksSwitchToolsBusyAndRefusingToolsIncluded)
{
    ToolRig r;
    ASSERT_EQ(r.created, 1);
    CSEditView& view = r.page.View();
    CSpyTool& crop = r.Spy(kToolCrop);
    CSpyTool& lasso = r.Spy(kToolPolygon);

    r.Click(kToolCrop);
    EXPECT_EQ(view.CurrentTool(), &crop);
    EXPECT_EQ(crop.activations, 1);
    EXPECT_EQ(r.Checked(), std::vector<int32_t>{kToolCrop});
    EXPECT_EQ(r.Button(kNoToolButton).enabled, 1);
    // The overlay follows the current tool: shown while there is one, hidden again after the
    // refused activation below.
    EXPECT_TRUE(view.m_overlay.m_visible);

    // The current tool clicked again is deactivated and activated.
    r.Click(kToolCrop);
    EXPECT_EQ(crop.deactivations, 1);
    EXPECT_EQ(crop.activations, 2);
    EXPECT_EQ(r.Checked(), std::vector<int32_t>{kToolCrop});

    // A busy tool refuses the switch: nothing changes.
    crop.m_busy = 1;
    r.Click(kToolPolygon);
    EXPECT_EQ(view.CurrentTool(), &crop);
    EXPECT_EQ(lasso.activations, 0);
    // Still 1 from the repeated click above. The busy tool is not deactivated at all, so its state
    // survives the attempt.
    EXPECT_EQ(crop.deactivations, 1);
    EXPECT_EQ(r.Checked(), std::vector<int32_t>{kToolCrop});
    crop.m_busy = 0;

    // A refused activation leaves no tool, no checked button, the no-tool
    // button disabled, and the refused tool is never deactivated.
    lasso.activateAnswer = 0;
    r.Click(kToolPolygon);
    // Crop is deactivated before the lasso is asked. A refusal therefore ends with no tool and
    // does not return to crop.
    EXPECT_EQ(crop.deactivations, 2);
    EXPECT_EQ(lasso.activations, 1);
    EXPECT_EQ(view.CurrentTool(), nullptr);
    EXPECT_TRUE(r.Checked().empty());
    EXPECT_EQ(r.Button(kNoToolButton).enabled, 0);
    EXPECT_FALSE(view.m_overlay.m_visible);
    r.Click(kToolCrop);
    // The refused lasso was never current, so switching to crop has nothing to deactivate.
    EXPECT_EQ(lasso.deactivations, 0);

    // Clicked again once it agrees, it becomes current.
    lasso.activateAnswer = 1;
    r.Click(kToolPolygon);
    EXPECT_EQ(view.CurrentTool(), &lasso);
    EXPECT_EQ(r.Checked(), std::vector<int32_t>{kToolPolygon});

    // The no-tool button, and Esc in the view, end with no tool.
    r.Click(kNoToolButton);
    EXPECT_EQ(view.CurrentTool(), nullptr);
    EXPECT_EQ(lasso.deactivations, 1);
    EXPECT_EQ(r.Button(kNoToolButton).enabled, 0);
    r.Click(kToolCrop);
    // Escape is given to the view directly, yet the palette's check mark and the no-tool button
    // must follow as they do after a click.
    view.OnKeyDown(platform::VK_ESCAPE, 0, 0);
    EXPECT_EQ(view.CurrentTool(), nullptr);
    EXPECT_TRUE(r.Checked().empty());
    EXPECT_EQ(r.Button(kNoToolButton).enabled, 0);
}

TEST(ToolPalette, ColourRangeButtonActivatesAndLeavesNoTool)
{
    ToolRig r;
    ASSERT_EQ(r.created, 1);
    r.Click(kToolCrop);
    r.Click(kToolRange);
    // The spy agrees to the activation just as crop's does, so ending with no current tool is the
    // rule for this id and not the effect of a refusal. Its view is set all the same, as it needs
    // one to work on.
    EXPECT_EQ(r.Spy(kToolRange).activations, 1);
    EXPECT_EQ(r.Spy(kToolRange).m_view, &r.page.View());
    EXPECT_EQ(r.Spy(kToolCrop).deactivations, 1);
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
    EXPECT_TRUE(r.Checked().empty());
    EXPECT_EQ(r.Button(kNoToolButton).enabled, 0);
}

TEST(ToolPalette, EnableRulesFollowTheLayersWithinThirtyFrames)
{
    ToolRig r;
    ASSERT_EQ(r.created, 1);
    // One layer: free crop yes; the bottom layer active: move and transform no.
    EXPECT_EQ(r.Button(kToolFreeCrop).enabled, 1);
    EXPECT_EQ(r.Button(kToolMove).enabled, 0);
    EXPECT_EQ(r.Button(kToolTrans).enabled, 0);

    // The second layer changes two rules at once: free crop is allowed with a single layer, while
    // move and transform need an active layer above the bottom one.
    AddLayer(r.page.m_doc, 50, 40, 2);
    r.page.m_doc.SetActiveLayer(1);
    // Changing the document directly does not update the buttons at once. The palette notices
    // within 30 frames, so a test that checks earlier may still see the old state.
    for (int i = 0; i < 30; ++i) r.rig.Frame();
    r.rig.host.PumpPending();
    EXPECT_EQ(r.Button(kToolFreeCrop).enabled, 0);
    EXPECT_EQ(r.Button(kToolMove).enabled, 1);
    EXPECT_EQ(r.Button(kToolTrans).enabled, 1);
    EXPECT_EQ(r.Button(kToolCamera).enabled, 0);  // still absent

    // Two layers remain, so this change comes from the active layer alone and not from the layer
    // count.
    r.page.m_doc.SetActiveLayer(0);
    for (int i = 0; i < 30; ++i) r.rig.Frame();
    r.rig.host.PumpPending();
    EXPECT_EQ(r.Button(kToolMove).enabled, 0);
}

TEST(ToolPalette, OptionPanelIsTheViewsChildWhileItsToolIsCurrent)
{
    ToolRig r;
    ASSERT_EQ(r.created, 1);
    CSEditView& view = r.page.View();
    CSpyTool& crop = r.Spy(kToolCrop);
    CPanelSprite panel;
    // Created without a parent and at 10 x 10. Activating the tool is what places it in the view,
    // so the position and size checked below cannot come from this call.
    ASSERT_EQ(panel.Create(r.rig.window.get(), nullptr, 30000 + kToolCrop, 0, 0, 10, 10, 6), 1);
    ASSERT_EQ(panel.AddItem(30001, kPanelPushButton, u"Apply", nullptr, nullptr, 0, 0, 60, 40), 1);
    crop.m_optionPanel = &panel;
    // Searches the view's children afresh at each call, since switching tools changes the list.
    auto isChild = [&] {
        return std::find(view.m_children.begin(), view.m_children.end(), &panel) != view.m_children.end();
    };

    r.Click(kToolCrop);
    EXPECT_TRUE(isChild());
    EXPECT_EQ(panel.m_parent, &view);
    EXPECT_EQ(panel.m_left, 300);
    EXPECT_EQ(panel.m_top, 0);
    EXPECT_EQ(panel.Width(), 400);
    EXPECT_EQ(panel.Height(), 40);
    EXPECT_EQ(crop.m_view, &view);

    r.Click(kToolPolygon);
    EXPECT_FALSE(isChild());
    // The panel is local and ends before the tool, which the rig destroys later. The tool's
    // pointer is cleared first so that it does not outlast the panel.
    crop.m_optionPanel = nullptr;
    panel.Release(1);
}

TEST(ToolPalette, SelectionPanelOnlyWithNoToolOrASelectionTool)
{
    ToolRig r;
    ASSERT_EQ(r.created, 1);
    CSEditView& view = r.page.View();
    CBVDoc& doc = r.page.m_doc;
    ASSERT_EQ(CreateGray8(doc.m_selection, 300, 200), 1);
    // The mask is cleared first, so the two pixels set next are the whole selection and alone
    // decide its bounds.
    std::fill(doc.m_selection.data, doc.m_selection.data + doc.m_selection.byteSize, uint8_t{0});
    doc.m_selection.Row(60)[50] = 255;
    doc.m_selection.Row(70)[40] = 255;  // the corner is (40, 60), taken per axis
    view.RenderImage();
    const SpriteRect image = view.ImageRect();
    const double zoom = view.Zoom();

    // The order of the steps matters: the no-tool button is enabled just while a tool is current,
    // so that step has to follow one that sets a tool.
    struct Step {
        const char* name;
        int32_t button;
        bool shown;
    } steps[] = {
        {"crop", kToolCrop, false},
        {"selection tool", kToolPolygon, true},
        {"move", kToolMove, false},
        {"no tool", kNoToolButton, true},
    };
    for (const Step& s : steps) {
        if (s.button == kToolMove) {
            r.page.SetActiveTool(GetEditTool(kToolMove));  // its button is disabled with one layer
        } else {
            r.Click(s.button);
        }
        EXPECT_EQ(view.m_selectionPanel.m_visible != 0, s.shown) << s.name;
        if (s.shown) {
            // The selection's corner is scaled and shifted into the view, and the panel sits 20
            // pixels above it. At zoom 2 with the image at (10, 30) it would be at 40 * 2 + 10 =
            // 90 and 60 * 2 + 30 - 20 = 130.
            EXPECT_EQ(view.m_selectionPanel.m_left, static_cast<int32_t>(40 * zoom + image.left)) << s.name;
            EXPECT_EQ(view.m_selectionPanel.m_top, static_cast<int32_t>(60 * zoom + image.top) - 20) << s.name;
            EXPECT_EQ(view.m_selectionPanel.Width(), 80);
        }
    }
}

TEST(ToolPalette, ToolCurrentInAnotherPageLeavesItFirstUnlessBusy)
{
    ToolRig r;
    ASSERT_EQ(r.created, 1);
    CSpyTool& crop = r.Spy(kToolCrop);
    // Declared outside the block so that the result can still be checked once the second page is
    // gone.
    std::vector<int32_t> checkedInSecond;
    {
        CSEditPage second(u"other.jpg");
        AddLayer(second.m_doc, 120, 90, 3);
        ASSERT_EQ(second.Create(r.parent, r.rig.window.get(), 1001, 0, 0, 1000, 700, 1), 1);
        r.parent->AddChild(&second);

        ASSERT_EQ(r.page.SetActiveTool(&crop), 1);
        crop.m_busy = 1;  // e.g. its algorithm still runs while the other tab is shown
        // The refusal comes from the page that has the tool, and neither page changes: the first
        // keeps it, and the second stays without one.
        EXPECT_EQ(second.SetActiveTool(&crop), 0);
        EXPECT_EQ(r.page.View().CurrentTool(), &crop);
        EXPECT_EQ(second.View().CurrentTool(), nullptr);
        EXPECT_EQ(crop.m_view, &r.page.View());

        crop.m_busy = 0;
        EXPECT_EQ(second.SetActiveTool(&crop), 1);
        EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
        EXPECT_TRUE(r.Checked().empty());
        EXPECT_EQ(r.Button(kNoToolButton).enabled, 0);
        EXPECT_EQ(second.View().CurrentTool(), &crop);
        // One deactivation and two activations: the refused attempt counts as neither, and the
        // move to the second page adds one of each.
        EXPECT_EQ(crop.deactivations, 1);
        EXPECT_EQ(crop.activations, 2);
        for (const auto& item : second.m_toolPalette.m_buttons.m_items) {
            if (item->checked) checkedInSecond.push_back(item->id);
        }
        // The second page is a local object, so it has to leave the parent's list before the block
        // ends. Otherwise the parent would keep a pointer to a destroyed child.
        std::erase(r.parent->m_children, &second);
        // The tool is still current in this page. Releasing the page must detach it, which the
        // check on m_view after the block confirms.
        second.Release(0);
    }
    EXPECT_EQ(checkedInSecond, std::vector<int32_t>{kToolCrop});
    // The page and its view are gone: the tool keeps no pointer to them.
    EXPECT_EQ(crop.m_view, nullptr);
}
