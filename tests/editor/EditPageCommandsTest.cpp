// Commands through a real edit page: every number of the table sent as
// message 11 lands in its handler with the page as target, the current tool
// is gone before anything that changes the document, the page's view decides
// the panel commands, ignored numbers do nothing, and the page's adjust strip
// opens its menus and hands their commands back to the page.
#include "EditorTestKit.h"

#include <set>

#include "app/Menus.h"
#include "editor/AdjustPage.h"
#include "editor/CommandLaunchers.h"
#include "editor/EditCommand.h"
#include "editor/EditPage.h"
#include "ui/SMenu.h"

namespace {

struct CommandPageRig {
    CommandPageRig() : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        ClearEditCommands();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        SetMenuAnimationEnabled(false);
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 300, 200, 1);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        rig.Frame();
    }
    ~CommandPageRig()
    {
        page.SetActiveTool(nullptr);
        page.Release(0);
        ClearEditCommands();
        SetMenuAnimationEnabled(true);
        SetProgramFolder(u"");
    }
    // Sends a command as the menus do and lets it be delivered.
    void Send(uint32_t id)
    {
        PostSpriteMessage(&page, kSmMenuCommand, static_cast<intptr_t>(id), 0, nullptr);
        rig.host.PumpPending();
    }

    struct Landing {
        uint32_t id;
        bool onThisPage;
        bool toolWasCurrent;
    };
    void RegisterAll()
    {
        for (const EditCommandInfo& row : EditCommands()) {
            if (row.route == CommandRoute::kNothing || row.route == CommandRoute::kLanguage) continue;
            RegisterEditCommand(row.id, [this](IEditCommandTarget& t, uint32_t id) {
                landings.push_back({id, t.Page() == &page, page.View().CurrentTool() != nullptr});
            });
        }
    }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    std::vector<Landing> landings;
};

}  // namespace

TEST(EditPageCommands, EveryNumberLandsInItsHandlerAndDocumentChangesComeWithoutATool)
{
    CSpyTool tool;  // outlives the page, which deselects it at its end
    CommandPageRig r;
    ASSERT_EQ(r.created, 1);
    r.RegisterAll();
    for (const EditCommandInfo& row : EditCommands()) {
        if (row.route == CommandRoute::kNothing || row.route == CommandRoute::kLanguage) continue;
        ASSERT_EQ(r.page.SetActiveTool(&tool), 1);
        r.landings.clear();
        r.Send(row.id);
        if (row.route == CommandRoute::kPanel) {
            // The view's top panel has the button: the wizard runs with the
            // tool and ends without it, the others start without one.
            ASSERT_EQ(r.landings.size(), 1u) << row.id;
            EXPECT_EQ(r.landings[0].toolWasCurrent, row.id == 18001) << row.id;
            EXPECT_EQ(r.page.View().CurrentTool(), nullptr) << row.id;
            continue;
        }
        ASSERT_EQ(r.landings.size(), 1u) << row.id;
        EXPECT_EQ(r.landings[0].id, row.id);
        EXPECT_TRUE(r.landings[0].onThisPage) << row.id;
        // A tool command is the tool switch itself, which deselects the old tool.
        const bool keepsTool = row.route == CommandRoute::kView || row.route == CommandRoute::kWindow ||
                               row.route == CommandRoute::kTool;
        EXPECT_EQ(r.landings[0].toolWasCurrent, keepsTool) << row.id;
    }
}

TEST(EditPageCommands, IgnoredNumbersDoNothing)
{
    CSpyTool tool;  // outlives the page, which deselects it at its end
    CommandPageRig r;
    ASSERT_EQ(r.created, 1);
    r.RegisterAll();
    ASSERT_EQ(r.page.SetActiveTool(&tool), 1);
    for (uint32_t id : {21002u, 21005u, 16999u, 23011u, 23005u, 21510u}) r.Send(id);
    EXPECT_TRUE(r.landings.empty());
    EXPECT_EQ(r.page.View().CurrentTool(), &tool);
    EXPECT_EQ(tool.deactivations, 0);
}

TEST(EditPageCommands, AdjustStripMenuCommandReachesItsHandler)
{
    CSpyTool tool;  // outlives the page, which deselects it at its end
    CommandPageRig r;
    ASSERT_EQ(r.created, 1);
    r.RegisterAll();
    ASSERT_EQ(r.page.SetActiveTool(&tool), 1);
    // The transform button: items 40..140 of the strip at the page's origin.
    r.rig.Script(platform::EventType::MouseMove, 80, 90);
    r.rig.Script(platform::EventType::LButtonDown, 80, 90, 1);
    r.rig.Script(platform::EventType::LButtonUp, 80, 90, 0);
    r.rig.host.PumpPending();
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);  // deselected before the menu opened
    CSMenu& menu = r.page.m_adjustStrip.Menu();
    ASSERT_EQ(r.rig.window->TopPopup(), &menu);
    EXPECT_EQ(menu.m_left, 150);
    EXPECT_EQ(menu.m_anchorY, 40);
    // "menuRotateRight" by its key.
    menu.OnKeyDown('R', 1, 0);
    for (int i = 0; i < 5; ++i) r.rig.Frame();
    r.rig.host.PumpPending();
    ASSERT_EQ(r.landings.size(), 1u);
    EXPECT_EQ(r.landings[0].id, 10002u);
}

TEST(EditPageCommands, UnhandledCommandsAreDisabledInThePagesMenus)
{
    CommandPageRig r;
    ASSERT_EQ(r.created, 1);
    RegisterBasicEditCommands(false, false);
    RegisterEditCommand(10002, [](IEditCommandTarget&, uint32_t) {});
    ASSERT_EQ(r.page.m_adjustStrip.ShowButtonMenu(kMenuTransform), 1);
    CSMenu& menu = r.page.m_adjustStrip.Menu();
    std::set<int32_t> enabled;
    for (size_t i = 0; i < menu.ItemCount(); ++i) {
        if (menu.Item(i).enabled && !menu.Item(i).separator) enabled.insert(menu.Item(i).command);
    }
    EXPECT_EQ(enabled, std::set<int32_t>{10002});
    SetCommandAvailableHook(nullptr);
}

TEST(EditPageCommands, FreeRotationChecksThePagesDocumentBeforeItsLauncher)
{
    CommandPageRig r;
    ASSERT_EQ(r.created, 1);
    int runs = 0;
    RegisterEditCommand(10004, SingleLayerLauncherHandler([&runs, &r](IEditCommandTarget& t) {
        EXPECT_EQ(t.Page(), &r.page);
        ++runs;
    }));
    AddLayer(r.page.m_doc, 300, 200, 2);
    ResetKeyRepeatFilter();
    r.rig.host.ScriptKey(platform::VK_RETURN, true);  // the notice's OK
    r.rig.host.ScriptKey(platform::VK_RETURN, false);
    r.Send(10004);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(r.page.m_doc.LayerCount(), 2);
    r.page.m_doc.DeleteLayer(1);
    r.Send(10004);
    EXPECT_EQ(runs, 1);
}
