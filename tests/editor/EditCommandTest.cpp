// Edit command dispatch: every number of the table through a recording
// target (where it lands, in which order the tool is deselected), the
// numbers that do nothing, the panel commands' precondition, the languages,
// and the menus disabling what has no handler.
#include "editor/EditCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Language.h"
#include "app/Menus.h"
#include "app/Settings.h"
#include "core/BVDoc.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/SMenu.h"

namespace {

// Records what reaches it, in order.
class CRecordingTarget : public IEditCommandTarget {
public:
    // The tests run without an edit page, so handlers dispatched through this target have to
    // manage with a null page.
    CSEditPage* Page() override { return nullptr; }
    CBVDoc* Document() override { return &doc; }
    void SelectNoTool() override { log.push_back("no tool"); }
    void PostToView(uint32_t id) override { log.push_back("view " + std::to_string(id)); }
    void PostToHistoryPanel(int32_t item) override { log.push_back("history " + std::to_string(item)); }
    // With the default of -1 the view has every button a command asks about; setting one item
    // number hides just that button.
    bool ViewHasPanelItem(int32_t item) override { return item != missingPanelItem; }
    void ReleaseViewPanel() override { log.push_back("release panel"); }

    std::string Log() const
    {
        std::string out;
        for (const std::string& s : log) out += (out.empty() ? "" : ", ") + s;
        return out;
    }

    CBVDoc doc;
    std::vector<std::string> log;
    int32_t missingPanelItem = -1;
};

// Handlers, the availability hook and the language list are global, so the fixture clears the
// handlers before each test and resets all three after it. The handlers must go in TearDown
// because those from RegisterAll point into the fixture object.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { ClearEditCommands(); }
    void TearDown() override
    {
        ClearEditCommands();
        SetCommandAvailableHook(nullptr);
        GetLanguageList() = LanguageList{};
    }
    // Registers a handler for every number of the table that logs its name.
    void RegisterAll()
    {
        for (const EditCommandInfo& row : EditCommands()) {
            // Rows routed to nothing or to the languages get no handler here, so the loop that
            // checks the table skips the same two routes.
            if (row.route == CommandRoute::kNothing || row.route == CommandRoute::kLanguage) continue;
            RegisterEditCommand(row.id, [this](IEditCommandTarget&, uint32_t id) {
                // The handler logs the number it is passed, not the row it was registered for, so
                // a dispatch that hands on a wrong number shows up in the log.
                m_target.log.push_back("run " + std::to_string(id));
            });
        }
    }
    CRecordingTarget m_target;
};

}  // namespace

TEST_F(Dispatch, EveryNumberOfTheTableLandsInItsHandlerAfterTheToolIsDeselected)
{
    RegisterAll();
    for (const EditCommandInfo& row : EditCommands()) {
        if (row.route == CommandRoute::kNothing || row.route == CommandRoute::kLanguage) continue;
        m_target.log.clear();
        EXPECT_EQ(DispatchEditCommand(m_target, row.id), 1) << row.id;
        const std::string run = "run " + std::to_string(row.id);
        std::string expected;
        switch (row.route) {
        case CommandRoute::kTool:     // the tool switch deselects by itself
        case CommandRoute::kView:     // selection changes are no document changes
        case CommandRoute::kWindow:
            expected = run;
            break;
        case CommandRoute::kPanel:
            // Command 18001 runs before the tool is deselected, while the other panel commands run
            // after it. Thus 20002 logs "no tool, run 20002, release panel" but 18001 logs "run
            // 18001, no tool, release panel". The panel is released last in both orders.
            expected = row.id == 18001 ? run + ", no tool, release panel" : "no tool, " + run + ", release panel";
            break;
        default:                      // pixels, layers, size or history position
            expected = "no tool, " + run;
            break;
        }
        EXPECT_EQ(m_target.Log(), expected) << row.id;
    }
}

TEST_F(Dispatch, ReservedAndUnknownNumbersDoNothing)
{
    // Handlers are registered first so that a 0 below comes from the number itself and not from an
    // empty registry.
    RegisterAll();
    RegisterBasicEditCommands(true, true);
    for (uint32_t id : {21002u, 21005u, 16999u, 16010u, 23011u, 23000u, 23005u, 0u, 99999u, 13022u}) {
        m_target.log.clear();
        EXPECT_EQ(DispatchEditCommand(m_target, id), 0) << id;
        // The empty log matters as much as the 0: a number that does nothing must not deselect the
        // tool either.
        EXPECT_EQ(m_target.Log(), "") << id;
    }
}

TEST_F(Dispatch, NumbersWithoutAHandlerDoNothingAndTheirMenuItemsAreDisabled)
{
    // With both flags false, 16001 and 22001 stay without a handler; with both true, as in the
    // tests around this one, they have one.
    RegisterBasicEditCommands(false, false);
    EXPECT_EQ(DispatchEditCommand(m_target, 11004), 0);
    EXPECT_EQ(DispatchEditCommand(m_target, 16001), 0);
    EXPECT_EQ(DispatchEditCommand(m_target, 22001), 0);
    // The handler is looked up before the tool is deselected. Otherwise 22001, which deselects
    // first when it can run, would leave "no tool" here.
    EXPECT_EQ(m_target.Log(), "");
    EXPECT_FALSE(IsCommandAvailable(11004));
    EXPECT_FALSE(IsCommandAvailable(16001));
    // An empty handler is enough, since availability follows from one being registered, and it
    // takes effect at once.
    RegisterEditCommand(11004, [](IEditCommandTarget&, uint32_t) {});
    EXPECT_TRUE(IsCommandAvailable(11004));

    MenuState s;
    // The state has a document, so what tells the items apart is the handler: 11004 is enabled and
    // the rest of this menu is not.
    s.haveDocument = true;
    CSMenu menu;
    BuildMenuById(s, menu, kMenuExposure, {});
    for (size_t i = 0; i < menu.ItemCount(); ++i) {
        if (menu.Item(i).separator) continue;
        EXPECT_EQ(menu.Item(i).enabled, menu.Item(i).command == 11004 ? 1 : 0) << menu.Item(i).command;
    }
    // The blend modes are the layer panel's: never disabled for the page.
    BuildMenuById(s, menu, kMenuBlendMode, {});
    for (size_t i = 0; i < menu.ItemCount(); ++i) EXPECT_EQ(menu.Item(i).enabled, 1);
}

TEST_F(Dispatch, BasicCommandsPostToTheViewAndTheHistoryPanel)
{
    RegisterBasicEditCommands(true, true);
    // These nine only post their own number to the view and leave the tool alone. The three
    // history commands deselect it first and post the number less 22000, so 22002 becomes history
    // item 2.
    for (uint32_t id = 16001; id <= 16009; ++id) EXPECT_EQ(DispatchEditCommand(m_target, id), 1);
    EXPECT_EQ(DispatchEditCommand(m_target, 22001), 1);
    EXPECT_EQ(DispatchEditCommand(m_target, 22002), 1);
    EXPECT_EQ(DispatchEditCommand(m_target, 22003), 1);
    EXPECT_EQ(m_target.Log(),
              "view 16001, view 16002, view 16003, view 16004, view 16005, view 16006, view 16007, "
              "view 16008, view 16009, no tool, history 1, no tool, history 2, no tool, history 3");
}

TEST_F(Dispatch, PanelCommandsRunOnlyWhenTheViewShowsTheirButton)
{
    RegisterAll();
    m_target.missingPanelItem = 11;  // no save button
    EXPECT_EQ(DispatchEditCommand(m_target, 20001), 0);
    // A missing button stops the command before the tool is deselected, yet the panel is still
    // released, so the release must not depend on the command having run.
    EXPECT_EQ(m_target.Log(), "release panel");
    m_target.log.clear();
    EXPECT_EQ(DispatchEditCommand(m_target, 20002), 1);
    EXPECT_EQ(m_target.Log(), "no tool, run 20002, release panel");
}

TEST_F(Dispatch, LanguageNumbersSwitchWithinTheList)
{
    // The language choice is written to the settings, so the configuration folder is redirected to
    // a temporary one. The folder is declared first and therefore outlives the environment change
    // that points to it.
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    RegisterBasicEditCommands(false, false);
    // Numbers from 21501 on count the entries from one: 21503 is the third, "it". With three
    // entries 21504 is unavailable, and 21510 returns 0 and leaves the setting empty.
    GetLanguageList().entries = {{u"/x/de.txt", u"de"}, {u"/x/fr.txt", u"fr"}, {u"/x/it.txt", u"it"}};
    EXPECT_EQ(DispatchEditCommand(m_target, 21510), 0);
    EXPECT_EQ(ReadLanguageSetting(), u"");
    EXPECT_FALSE(IsEditCommandAvailable(21504));
    EXPECT_TRUE(IsEditCommandAvailable(21503));
    EXPECT_EQ(DispatchEditCommand(m_target, 21503), 1);
    EXPECT_EQ(ReadLanguageSetting(), u"it");
    // The base number 21500 names no entry; it succeeds and empties the setting again.
    EXPECT_EQ(DispatchEditCommand(m_target, 21500), 1);
    EXPECT_EQ(ReadLanguageSetting(), u"");
    EXPECT_EQ(m_target.Log(), "");  // a language choice keeps the tool
}

TEST(EditCommandTable, IsSortedAndNamesTheMenuKeysTheMenusUse)
{
    uint32_t last = 0;
    for (const EditCommandInfo& row : EditCommands()) {
        // Strictly greater also rules out duplicates, and starting from 0 rules out a row numbered
        // 0.
        EXPECT_GT(row.id, last);
        last = row.id;
    }
    // Every menu item of the numbered menus is a number of the table, with
    // the same key (the enhancement menu's "menuDBShape" is 10012 again).
    for (int32_t id : {1, 2, 3, 4, 6, 7, 20, 21, 26}) {
        // Here -1 picks the menu's own table, while 0 and 1 pick its nested ones.
        for (int32_t nested : {-1, 0, 1}) {
            const auto rows = nested < 0 ? MenuTable(id) : NestedMenuTable(id, nested);
            for (const MenuTableItem& item : rows) {
                // Rows with command 0 have no number to look up.
                if (item.command == 0) continue;
                const EditCommandInfo* row = FindEditCommand(static_cast<uint32_t>(item.command));
                // This has to be an ASSERT, because the row is dereferenced just below and a null
                // one would crash the test.
                ASSERT_NE(row, nullptr) << item.command;
                if (item.command == 10012 && std::u16string(item.caption) == u"menuDBShape") continue;
                EXPECT_EQ(std::u16string(row->menuKey), std::u16string(item.caption)) << item.command;
            }
        }
    }
}
