// The editor's menus: every numbered menu and the main menu dumped per
// document state (layers, selection, history, clipboard, languages, edition)
// against the expected item lists, the hook that disables commands without a
// handler, and the paste rule against a real clipboard.
#include "app/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Language.h"
#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "platform/Clipboard.h"
#include "platform/Utf.h"
#include "ui/ClipboardOps.h"
#include "ui/SMenu.h"
#include "ui/SpriteTestKit.h"
#include "ui/UIResources.h"

namespace {

// Without a string table every caption is its key, so a dump reads like the
// menu tables: "caption key id #icon >" plus " off" when disabled and " on"
// when ticked; "---" is a separator.
class MenuDump : public ::testing::Test {
protected:
    // The folder must be set before the icons are loaded from it. A failed assertion here keeps
    // the test body from running, so no dump is made without icons.
    void SetUp() override
    {
        FreeStringTable(GetUIResources().stringTable);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
        ASSERT_EQ(LoadMenuIcons(), 1);
        // Dump names an icon by its index in this list, so a short list would silently drop the #n
        // parts.
        ASSERT_GE(GetMenuIcons().Count(), kMenuIconCount);
    }
    // Undoes settings that are shared by the whole program. A hook left behind would disable its
    // commands in the tests that follow.
    void TearDown() override
    {
        SetCommandAvailableHook(nullptr);
        // Items of m_menu may still point at these icons, so no menu may be dumped after this.
        GetMenuIcons().Clear();
        SetProgramFolder(u"");
    }

    // Writes one level only: an item with a sub-menu gets a ">" and the tests dump m_subs on their
    // own. Parts that are empty or zero are left out, which is why "menuShapen P >" has no command
    // number.
    static std::string Dump(const CSMenu& menu)
    {
        std::string out;
        for (size_t i = 0; i < menu.ItemCount(); ++i) {
            const SpriteMenuItem& it = menu.Item(i);
            // Put in front of each item but the first, so the text has no trailing bar to allow
            // for.
            if (!out.empty()) out += " | ";
            if (it.separator) {
                out += "---";
                continue;
            }
            out += platform::ToUtf8(it.caption);
            if (it.key[0] != 0) out += " " + platform::ToUtf8(it.key);
            if (it.command != 0) out += " " + std::to_string(it.command);
            if (it.accelerator[0] != 0) out += " [" + platform::ToUtf8(it.accelerator) + "]";
            // The icon is found by its address in the shared list, not by its picture, so the test
            // fails if an item points at a copy.
            for (int n = 0; n < GetMenuIcons().Count(); ++n) {
                if (it.iconSource == &GetMenuIcons()[n]) out += " #" + std::to_string(n);
            }
            if (it.submenu != nullptr) out += " >";
            if (!it.enabled) out += " off";
            if (it.checked) out += " on";
        }
        return out;
    }

    // Sets the three fields most menus depend on. History, clipboard, languages and edition keep
    // the defaults of MenuState, and a test that needs them sets them on the result.
    static MenuState Doc(int layers, bool selection = false)
    {
        MenuState s;
        s.haveDocument = true;
        s.layerCount = layers;
        s.hasSelection = selection;
        return s;
    }

    // Sub-menus first: the menu's items point at them until it goes.
    CSMenu m_subs[kMainMenuSubmenus];
    CSMenu m_menu;
    // The builders take pointers to sub-menus, not the menus themselves. If kMainMenuSubmenus
    // grows beyond the twelve listed here, the remaining entries are null, so extend this list
    // together with the constant.
    CSMenu* m_subPointers[kMainMenuSubmenus] = {&m_subs[0], &m_subs[1], &m_subs[2],  &m_subs[3],
                                                &m_subs[4], &m_subs[5], &m_subs[6],  &m_subs[7],
                                                &m_subs[8], &m_subs[9], &m_subs[10], &m_subs[11]};
};

// Used for two rows: without a document the transform menu has the same items, all enabled, as
// with one layer.
const char* const kTransformOneLayer =
    "menuRotateRight R 10002 | menuRotateLeft L 10003 | menuFlipH H 10005 | menuFlipV V 10006 | "
    "menuRotateFree 10004 | --- | menuBarrel 10007 #1 | menuCrop T 10001 #5 | menuFreeCrop 10008 #2 | "
    "menuShape 10012 #4 | --- | menuImageSize S 10009 #3 | menuExtendCavas C 10010 | "
    "menuContentResize 10011";

}  // namespace

TEST_F(MenuDump, NumberedMenusMatchTheirTablesPerDocumentState)
{
    // With a second layer, free rotation, barrel, free crop and content resize are off, while the
    // other transform items stay on.
    MenuState twoLayers = Doc(2);
    MenuState noDocument;
    MenuState undoOnly = Doc(1);
    // Position 1 of 2 is the newest entry: there is one step to undo and nothing to redo.
    undoOnly.historyIndex = 1;
    undoOnly.historyCount = 2;
    MenuState both = undoOnly;
    // With a third entry, position 1 has one behind it and one ahead, so undo and redo are both
    // on.
    both.historyCount = 3;
    both.anyReplayableStep = true;
    both.clipboardHasImageOrFiles = true;
    MenuState opened = Doc(1);
    // One entry at position 0 is the state just after opening, with neither undo nor redo.
    opened.historyIndex = 0;
    opened.historyCount = 1;

    // Command numbers are compared per menu and may repeat between menus: 23001 is bmdarken in the
    // blend mode menu and maskBlue in the masking menu.
    struct Row {
        const char* name;
        MenuState state;
        int32_t id;
        std::string expected;
    } rows[] = {
        {"transform, one layer", Doc(1), kMenuTransform, kTransformOneLayer},
        {"transform, no document", noDocument, kMenuTransform, kTransformOneLayer},
        {"transform, two layers", twoLayers, kMenuTransform,
         "menuRotateRight R 10002 | menuRotateLeft L 10003 | menuFlipH H 10005 | menuFlipV V 10006 | "
         "menuRotateFree 10004 off | --- | menuBarrel 10007 #1 off | menuCrop T 10001 #5 | "
         "menuFreeCrop 10008 #2 off | menuShape 10012 #4 | --- | menuImageSize S 10009 #3 | "
         "menuExtendCavas C 10010 | menuContentResize 10011 off"},
        {"exposure", Doc(1), kMenuExposure,
         "menuExAutoLevel L 11001 #6 | menuExAutoContrast C 11002 #7 | menuExAutoLevel16 11011 #6 | "
         "menuExAutoContrast16 11012 #7 | --- | menuExSpot M 11003 #9 | menuExVisual V 11000 #8 | --- | "
         "menuExBricon 11004 | menuExBW 11006 | menuEnhanceDynamic 11008 | --- | menuFilm F 11007 #10 | "
         "menuExCurve P 11005 #11"},
        {"colour", Doc(1), kMenuColor,
         "menuColorAuto A 12001 | menuColorClick C 12003 #9 | menuColorVisual V 12002 #8 | "
         "menuColorEnhance 12005 | --- | menuColorAdjust 12008 | menuColorMix 12006 | --- | "
         "menuFilm F 11007 #10 | menuColorCurve H 12004 #12 | menuColorTone T 12007 #13"},
        {"file", Doc(1), kMenuFile, "menuSave S 20001 #24 | menuPrint P 20002 #25"},
        {"edit, just opened", opened, kMenuEdit,
         "menuUndo U 22001 #26 off | menuRedo R 22002 #27 off | menuApplyonothers 22003 #28 off | --- | "
         "menuCopy 22004 | menuPaste 22005 off"},
        {"edit, after one step", undoOnly, kMenuEdit,
         "menuUndo U 22001 #26 | menuRedo R 22002 #27 off | menuApplyonothers 22003 #28 off | --- | "
         "menuCopy 22004 | menuPaste 22005 off"},
        {"edit, undone once, replayable, image on clipboard", both, kMenuEdit,
         "menuUndo U 22001 #26 | menuRedo R 22002 #27 | menuApplyonothers 22003 #28 | --- | "
         "menuCopy 22004 | menuPaste 22005"},
        {"blend mode", Doc(1), kMenuBlendMode,
         "bmnormal 23000 | bmdarken 23001 | bmlighten 23002 | bmmul 23005 | bmscreen 23006 | "
         "bmoverlay 23007 | bmhardlight 23008 | bmsoftlight 23009 | bmdif 23010"},
        {"masking", Doc(1), kMenuMasking, "maskBlue 23001 | maskInout 23002 | --- | menuloadlayer 23012"},
        {"selection without a selection", Doc(1), kMenuSelection, "menuSelAll A 16001 [Ctrl+A]"},
        {"selection without a document", noDocument, kMenuSelection, ""},
        {"unknown id", Doc(1), 5, ""},
    };
    for (const Row& row : rows) {
        // All rows share m_menu. The two rows that expect an empty text come after rows that
        // filled it, so they also show that a build clears the old items even when it adds none.
        BuildMenuById(row.state, m_menu, row.id, m_subPointers);
        EXPECT_EQ(Dump(m_menu), row.expected) << row.name;
    }
}

TEST_F(MenuDump, NestedMenusAreFilledAndHungUnderTheirItems)
{
    // Built on its own, this menu takes its sub-menus from the front of the pointer list: sharpen
    // gets the first, blur the second.
    BuildMenuById(Doc(1), m_menu, kMenuEnhancement, m_subPointers);
    EXPECT_EQ(Dump(m_menu),
              "menuNoiseReduction N 13001 #14 | menuSmartErase R 13015 #20 | menuDefog 13016 #18 | "
              "menuEnhanceDynamic 11008 | menuAntipurple 13017 | menuDescreen 13018 | --- | "
              "menuDBSkin S 13002 #15 | menuDBShape 10012 | menuDBClear 13003 | menuDBRedeye 13014 | --- | "
              "menuShapen P > | menuBlur B > | --- | menuStarlight 13011 #16 | menuGradient 13012 #17 | "
              "menuDiffuse 13010 #21 | --- | menuFilters 13013 #19");
    EXPECT_EQ(Dump(m_subs[0]), "menuShapen 13004 | menuEdgeShrink 13006 | menuShapenTexture 13019 | "
                               "menuAdvSharpen P 13005 | menuDeblur 13021 | menuAntiShake 13020");
    EXPECT_EQ(Dump(m_subs[1]), "menuBlur 13007 | menuAdvBlur B 13008 | menuLensBlur L 13009");
    // Separators count as items: the ones at 6 and 11 put sharpen at 12 and blur at 13.
    EXPECT_EQ(m_menu.Item(12).submenu, &m_subs[0]);
    EXPECT_EQ(m_menu.Item(13).submenu, &m_subs[1]);

    // The selection menu also starts at the front of the list, so its modify sub-menu replaces the
    // sharpen items in m_subs[0].
    BuildMenuById(Doc(1, true), m_menu, kMenuSelection, m_subPointers);
    EXPECT_EQ(Dump(m_menu),
              "menuSelAll A 16001 [Ctrl+A] | menuSelNone N 16003 [Ctrl+D] | "
              "menuSelInverse I 16002 [Ctrl+I] | --- | munuSelModify M > | selfeather F 16004 | "
              "menudelSel R 16009 [Del] | selinpaint 16005");
    EXPECT_EQ(Dump(m_subs[0]), "menuSelExpand E 16006 | menuSelShrink S 16007 | menuSelEdge D 16008");

    // Rebuilding starts from scratch: the sub-menu does not grow.
    BuildMenuById(Doc(1, true), m_menu, kMenuSelection, m_subPointers);
    // Adding to the old content would give six items here.
    EXPECT_EQ(m_subs[0].ItemCount(), 3u);
}

TEST_F(MenuDump, HelpMenuListsLanguagesAndTicksTheChosenOne)
{
    LanguageList languages;
    languages.entries = {{u"/x/de.txt", u"de"}, {u"/x/fr.txt", u"fr"}};
    MenuState s = Doc(1);
    // The state keeps a pointer to the list, so changes to languages below reach the next build
    // without setting it again. The list must outlive the state.
    s.languages = &languages;
    // Written in capitals on purpose: the tick must land on fr, so the comparison ignores case.
    // Languages are numbered upwards from 21501 in list order, which makes fr 21502.
    languages.chosen = u"FR";
    BuildMenuById(s, m_menu, kMenuHelpSystem, {});
    EXPECT_EQ(Dump(m_menu), "menuHelp H 21004 | --- | defaultLang 21500 | de 21501 | fr 21502 on | --- | "
                            "menuSettings S 21006 | menuAbout A 21003");
    // With no language chosen, the tick moves to the default entry, 21500.
    languages.chosen.clear();
    BuildMenuById(s, m_menu, kMenuHelpSystem, {});
    EXPECT_EQ(Dump(m_menu), "menuHelp H 21004 | --- | defaultLang 21500 on | de 21501 | fr 21502 | --- | "
                            "menuSettings S 21006 | menuAbout A 21003");
}

TEST_F(MenuDump, MainMenuFollowsTheEdition)
{
    // For an entry with a sub-menu, the number is the id of that menu, such as 1 for transform,
    // and not a command to run.
    const std::string head = "menuFile 20 > | menuEdit 21 > | albumsysmenu 7 > | --- | menuWizard 18001 #22 | ";
    const std::string adjust = "menuTransform 1 > | menuExposure 2 > | menuColor 3 > | menuEnhancement 4 > | ";
    const std::string tail = "menuSelection 6 > | Photo Property 18002 #23 | --- | menuClose C 21001";
    MenuState s = Doc(2, true);
    s.editionFlag = 0;
    ASSERT_EQ(FillEditorMainMenu(s, m_menu, m_subPointers), 1);
    // The two editions differ in one place: edition 0 has masking after the four adjustment menus,
    // edition 1 before them.
    EXPECT_EQ(Dump(m_menu), head + adjust + "masking 26 > | " + tail);
    s.editionFlag = 1;
    ASSERT_EQ(FillEditorMainMenu(s, m_menu, m_subPointers), 1);
    // The indexes below hold for this order: masking is item 5, transform 6, enhancement 9 and
    // selection 10. In edition 0, transform would be item 5.
    EXPECT_EQ(Dump(m_menu), head + "masking 26 > | " + adjust + tail);

    // Each entry opens its own filled sub-menu with the main menu as parent;
    // the document's state reaches them (two layers, a selection).
    const CSMenu* transform = m_menu.Item(6).submenu;
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->m_parentMenu, &m_menu);
    EXPECT_EQ(transform->Item(4).enabled, 0);  // menuRotateFree
    const CSMenu* selection = m_menu.Item(10).submenu;
    ASSERT_NE(selection, nullptr);
    // Seven entries and one separator; without a selection there would be a single item.
    EXPECT_EQ(selection->ItemCount(), 8u);
    // Here the modify sub-menu is the third, not the first as when the selection menu is built
    // alone, because sharpen and blur hold the first two. With nine sub-menus for the main
    // entries, that makes 9 + 3 = 12.
    EXPECT_EQ(selection->Item(4).submenu, &m_subs[2]);
    EXPECT_EQ(m_menu.Item(9).submenu->Item(12).submenu, &m_subs[0]);

    // Too few sub-menus: nothing is built.
    EXPECT_EQ(FillEditorMainMenu(s, m_menu, std::span<CSMenu* const>(m_subPointers, 5)), 0);
    // The menu was full from the build before, so a refused call must empty it rather than leave
    // the old items in place.
    EXPECT_EQ(m_menu.ItemCount(), 0u);
}

TEST_F(MenuDump, CommandsWithoutAHandlerAreDisabled)
{
    // Refuses one command at the top level of a menu and one inside a sub-menu, so both levels are
    // covered. It is set before the builds, which work out the enabled state.
    SetCommandAvailableHook([](int32_t command) { return command != 11004 && command != 13005; });
    BuildMenuById(Doc(1), m_menu, kMenuExposure, m_subPointers);
    for (size_t i = 0; i < m_menu.ItemCount(); ++i) {
        // The loop includes separators, which must stay enabled too.
        EXPECT_EQ(m_menu.Item(i).enabled, m_menu.Item(i).command == 11004 ? 0 : 1) << i;
    }
    BuildMenuById(Doc(1), m_menu, kMenuEnhancement, m_subPointers);
    EXPECT_EQ(m_menu.Item(12).enabled, 1);  // the sharpen sub-menu itself stays open
    // Item 3 of the sharpen sub-menu is the refused command 13005.
    EXPECT_EQ(m_subs[0].Item(3).enabled, 0);
    EXPECT_FALSE(IsCommandAvailable(13005));
    EXPECT_TRUE(IsCommandAvailable(13004));
}

TEST(MenuState, PasteFollowsTheClipboardAndStateFollowsTheDocument)
{
    WindowRig rig;
    ASSERT_EQ(rig.created, 1);
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 4, 3), 1);
    PutImageOnClipboard(*image);
    // Works without a document or a history, since the paste rule depends on the clipboard alone.
    EXPECT_TRUE(MenuStateFor(nullptr, nullptr, 0).clipboardHasImageOrFiles);
    // The written zero ends the path and the literal's own zero ends the list. The count passed
    // below takes in both: 10 + 1 + 1 = 12 units.
    const char16_t files[] = u"/tmp/a.jpg\0";
    PutFilesOnClipboard(1, files, sizeof files / sizeof files[0]);
    EXPECT_TRUE(MenuStateFor(nullptr, nullptr, 0).clipboardHasImageOrFiles);
    const char16_t text[] = u"words";
    // The size is in bytes and includes the closing zero. Text must turn the flag off again, so
    // this also shows that the file list is no longer seen.
    PutClipboardBytes(sizeof text, platform::kCfUnicodeText, text);
    EXPECT_FALSE(MenuStateFor(nullptr, nullptr, 0).clipboardHasImageOrFiles);

    CBVDoc doc;
    ScopedImage<ImageBGRA16> layer;
    ASSERT_EQ(CreateImageBGRA16(*layer, 8, 8), 1);
    doc.AddLayerFromImage(*layer, u"a", -1);
    doc.AddLayerFromImage(*layer, u"b", -1);
    HistoryStore history;
    history.m_entries.resize(3);
    // The replayable step lies at index 2, ahead of the current position 1, so entries that were
    // undone count as well.
    history.m_entries[2].hasStep = 1;
    history.m_current = 1;
    const MenuState s = MenuStateFor(&doc, &history, 1);
    EXPECT_TRUE(s.haveDocument);
    EXPECT_EQ(s.layerCount, 2);
    EXPECT_FALSE(s.hasSelection);
    // Position and count differ, 1 and 3, so mixing up the two fields would be noticed.
    EXPECT_EQ(s.historyIndex, 1);
    EXPECT_EQ(s.historyCount, 3);
    EXPECT_TRUE(s.anyReplayableStep);
    EXPECT_EQ(s.editionFlag, 1);
    // Compares addresses: the state refers to the program's shared language list and does not
    // carry a copy.
    EXPECT_EQ(s.languages, &GetLanguageList());
}
