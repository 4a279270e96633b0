// The wizard dialog: its grid of tiles and buttons, which items a tile click
// shows, a choice closing with the item, the check box stored at once; and
// every key, picture and layout the wizard and the printer choice ask for.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "core/ImageCodec.h"
#include "output/WizardDlg.h"
#include "output/WizardResourceKeys.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/DialogLayout.h"
#include "ui/SCheckBox.h"
#include "ui/SpriteTestKit.h"
#include "ui/StringTable.h"
#include "ui/UIResources.h"

// The tens digit of an id picks the tile and the units digit a button in it, 0 being the tile
// itself. With Z = 60 and Y = 50, tile 10 is 4Z by 3Y, 240 x 150. Its three buttons are each H =
// 240 / 3 = 80 wide and 130 high, every one 10 lower than the one before, so the last ends at the
// tile's foot.
TEST(WizardGrid, TilesFollowTheGridAndButtonsStandInAStair)
{
    struct Case {
        int32_t id;
        SpriteRect rect;
    };
    // Z = 60, Y = 50, H = 80.
    const Case cases[] = {
        {10, {0, 0, 240, 150}},   {30, {0, 300, 360, 400}},  {90, {600, 300, 720, 400}},
        {11, {0, 0, 80, 130}},    {12, {80, 10, 160, 140}},  {13, {160, 20, 240, 150}},
        {23, {160, 170, 240, 300}}, {54, {360, 200, 480, 300}}, {64, {600, 100, 720, 200}},
    };
    for (const Case& c : cases) {
        SpriteRect r{};
        ASSERT_TRUE(WizardItemRect(c.id, 60, 50, r)) << c.id;
        EXPECT_EQ(r.left, c.rect.left) << c.id;
        EXPECT_EQ(r.top, c.rect.top) << c.id;
        EXPECT_EQ(r.right, c.rect.right) << c.id;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.id;
    }
    SpriteRect r{};
    // Tile 10 has only three buttons, and 90 is the last tile, so both ids are refused.
    EXPECT_FALSE(WizardItemRect(14, 60, 50, r));
    EXPECT_FALSE(WizardItemRect(100, 60, 50, r));
}

// Opens the wizard on the real resources, with its settings in a temporary folder. The member
// order matters: dir exists before config takes a path from it, and config redirects the settings
// before the dialog is built. SetUp then needs the program folder first, the resources next, and
// the layout before OnInitDialog.
class WizardDialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        ASSERT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
        ASSERT_EQ(dialog.CreateFromTemplate(kWizardLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    // The program folder is shared by the whole process, so it is reset for the tests that follow.
    void TearDown() override { SetProgramFolder(u""); }

    bool Visible(int32_t id) { return dialog.m_panel.GetItem(id)->visible != 0; }
    // Hands the dialog the panel's click message directly. No mouse position is involved, so an
    // item need not be visible to be clicked here.
    void Click(int32_t id) { dialog.OnMessage(SpriteMessage{&dialog.m_panel, &dialog, kSmPanelClicked, id, 0, 0}); }

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
    WindowRig rig{1280, 800};
    CWizardDlg dialog;
};

TEST_F(WizardDialogFixture, ATileShowsItsButtonsInItsPlaceAndAnotherTileTakesThemBack)
{
    // Opening: every tile, no button; 9 tiles and 19 buttons built.
    EXPECT_EQ(dialog.m_panel.ItemCount(), 28);
    // The 28 items less the tiles 70, 80 and 90, which stay visible whatever is opened.
    EXPECT_EQ(dialog.m_groupedCount, 25);
    for (int32_t id : {10, 20, 30, 40, 50, 60, 70, 80, 90}) EXPECT_TRUE(Visible(id)) << id;
    for (int32_t id : {11, 12, 13, 21, 32, 42, 54, 64}) EXPECT_FALSE(Visible(id)) << id;
    // A tile's face carries its picture (the panel tile under it).
    EXPECT_TRUE(dialog.m_panel.GetItem(10)->icon.HasPixels());

    // Opening a tile hides the tile itself and puts its buttons in its place. The other tiles
    // stay, and a result of 0 means the dialog is still open.
    Click(10);
    EXPECT_FALSE(Visible(10));
    for (int32_t id : {11, 12, 13}) EXPECT_TRUE(Visible(id)) << id;
    EXPECT_TRUE(Visible(20));
    EXPECT_EQ(dialog.m_result, 0);

    // Only one tile is open at a time: opening 20 brings tile 10 back and hides its buttons again.
    Click(20);
    EXPECT_TRUE(Visible(10));
    for (int32_t id : {11, 12, 13}) EXPECT_FALSE(Visible(id)) << id;
    EXPECT_FALSE(Visible(20));
    for (int32_t id : {21, 22, 23}) EXPECT_TRUE(Visible(id)) << id;
    // The tiles that are choices stay whatever was opened.
    for (int32_t id : {70, 80, 90}) EXPECT_TRUE(Visible(id)) << id;
    // Opening tiles is not a choice, so no item has been recorded yet.
    EXPECT_EQ(dialog.ChosenItem(), -1);
}

TEST_F(WizardDialogFixture, AChoiceClosesWithItsItemWithoutFading)
{
    // The first click only opens tile 60; the second is on one of its buttons and ends the dialog.
    Click(60);
    Click(62);
    EXPECT_EQ(dialog.m_result, 1);
    EXPECT_EQ(dialog.ChosenItem(), 62);
    EXPECT_EQ(dialog.m_fadeOut, 0);
}

TEST_F(WizardDialogFixture, TheCheckBoxIsStoredAtOnceEvenWhenTheWizardIsThenCancelled)
{
    // The settings folder is new and empty, so this is the default, and the box must show the
    // same.
    EXPECT_EQ(dialog.m_autoWizard, 1);
    auto* box = dynamic_cast<CSCheckBox*>(dialog.GetControl(kWizardAfterOpenBox));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_checked, 1);
    // The state is changed before the message is sent, because the message carries only the box
    // and its id, not the new value.
    box->m_checked = 0;
    dialog.OnMessage(SpriteMessage{box, &dialog, kSmCheckToggled, kWizardAfterOpenBox, 0, 0});
    // Command 2 cancels, giving result 2. The setting still reads 0 afterwards, so it was written
    // on the toggle and not on closing.
    dialog.OnCommand(2);
    EXPECT_EQ(dialog.m_result, 2);
    EXPECT_EQ(ReadSetting(setting::kAutoWizard), 0u);
}

TEST(WizardResources, EveryKeyPictureAndLayoutExists)
{
    for (const char* file : {"/resources/basic/resource.txt", "/resources/basic/Localize/Deutsch.txt"}) {
        StringTable table;
        const std::u16string path = platform::ToUtf16(std::string(BREVANT_SOURCE_DIR) + file);
        ASSERT_EQ(LoadStringTab(path.c_str(), table), 1) << file;
        SortStringTable(table);
        // Each language file must hold every key by itself; a key present in only one of them
        // fails for the other.
        for (const ResourceKey& k : kWizardStringKeys) {
            EXPECT_NE(GetLocalString(table, k.key), nullptr) << file << ": " << platform::ToUtf8(k.key);
        }
    }
    for (const SkinImage& img : kWizardSkinImages) {
        const std::string path = std::string(BREVANT_SOURCE_DIR) + "/resources/" + platform::ToUtf8(img.folder) + "/" +
                                 platform::ToUtf8(img.file);
        ScopedImage<ImageBGRA8> picture;
        ASSERT_EQ(LoadImageFile(path, *picture), 1) << path;
        // A picture with a cell width is a strip of equal cells, so its width must divide evenly:
        // 96 pixels at 32 per cell make 3 cells, which must reach minCells. A cell width of 0
        // skips both checks and the division.
        if (img.cellWidth > 0) {
            EXPECT_EQ(picture->width % img.cellWidth, 0) << path;
            EXPECT_GE(picture->width / img.cellWidth, img.minCells) << path;
        }
    }
    // The folder is swapped in the shared resources and put back after the loop. The loop uses
    // EXPECT, not ASSERT, because an early return would leave the wrong folder for later tests.
    const std::u16string saved = GetUIResources().programFolder;
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    for (int32_t id : kWizardLayouts) {
        DialogLayout layout;
        EXPECT_EQ(LoadDialogLayout(id, layout), 1) << id;
    }
    GetUIResources().programFolder = saved;
}

TEST(WizardDialog, AMissingPictureKeepsItFromOpening)
{
    WindowRig rig(1280, 800);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    rig.Frame();
    TempDir dir;
    std::filesystem::create_directories(dir.File("skin"));
    // The first round has no pictures at all; the second has the icons but still lacks the tiles'
    // pictures. Opening must fail in both, so one missing set is enough.
    for (const bool withIcons : {false, true}) {
        if (withIcons) {
            std::filesystem::copy_file(BREVANT_SOURCE_DIR "/resources/skin/wizard.png", dir.File("skin/wizard.png"));
        }
        CWizardDlg dialog;
        ASSERT_EQ(dialog.CreateFromTemplate(kWizardLayout), 1);
        // The layout is read; the pictures then come from a skin folder
        // without the tiles' pictures (and first without the icons).
        GetUIResources().programFolder = platform::ToUtf16(dir.File(""));
        EXPECT_EQ(dialog.OnInitDialog(), 0) << withIcons;
        // Put back inside the loop, since the next round's CreateFromTemplate reads its layout
        // from the real folder.
        GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    }
    SetProgramFolder(u"");
}
