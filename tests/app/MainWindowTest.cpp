/*
 * Drives one headless main window per test through start-up, command line, closing, posted
 * commands, the about box and the settings dialog. Each window test builds its rig first, since
 * the rig resets the application hooks, and then installs the hooks it needs. Keys and mouse
 * events are scripted before the call that opens a box, because that call runs its own loop and
 * does not return until the box is closed. Posted commands need a running loop or PumpPending
 * before their effect can be checked. Times come from the host's fake clock, so limits in
 * milliseconds do not depend on the speed of the machine.
 */
#include "app/AboutSprite.h"
#include "app/AppData.h"
#include "app/BrevantDlg.h"
#include "app/Menus.h"
#include "app/Settings.h"
#include "app/SettingsDlg.h"
#include "app/StatusFlag.h"
#include "core/HistoryEntry.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "app/MainWindowRig.h"
#include "ui/MessageBox.h"
#include "ui/SCheckBox.h"

#include <gtest/gtest.h>

namespace {

using platform::EventType;

// Pins the layout in numbers, so moving the frame or the help button means changing the values
// here as well.
TEST(MainWindow, OpensWithTheAlbumTabTheHelpButtonAndTheTitle)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CSMainTabFrame& frame = r.dlg->MainTabFrame();
    ASSERT_EQ(frame.PageCount(), 1);
    auto* album = dynamic_cast<CSAppPage*>(frame.PageAt(0));
    ASSERT_NE(album, nullptr);
    EXPECT_TRUE(album->IsKind(kPageKindAlbum));
    EXPECT_EQ(std::u16string(album->Caption()), u"Album");
    EXPECT_EQ(frame.GetCurrentPage(), album);
    EXPECT_EQ(r.host.Title(), u"Brevant");

    const int32_t w = 1000, h = 700;  // the client size at scale 1
    EXPECT_EQ(frame.m_left, 3);
    EXPECT_EQ(frame.m_top, 40);
    // Three units stay free at each side (3 + 994 + 3 = 1000), and below the frame five units
    // remain (40 + 655 + 5 = 700).
    EXPECT_EQ(frame.Width(), w - 6);
    EXPECT_EQ(frame.Height(), h - 45);
    EXPECT_EQ(frame.m_stripLeft, 150);
    // The right end is measured from the frame's own width, not the window's: 994 - 50 = 944.
    EXPECT_EQ(frame.m_stripRight, w - 6 - 50);
    EXPECT_EQ(r.dlg->HelpButton().m_left, w - 140);
    EXPECT_EQ(r.dlg->HelpButton().m_top, 6);
    EXPECT_FALSE(frame.GoAlbumButton().m_visible);
    EXPECT_FALSE(frame.CloseButton().m_visible);
    EXPECT_EQ(r.dlg->StartMode(), 0);
    r.Frame();
    EXPECT_GT(r.host.PresentCount(), 0);
}

TEST(MainWindow, CommandLineForms)
{
    struct Case {
        const char16_t* line;
        int32_t mode;
        const char16_t* path;
    };
    // The digit after the i gives the mode minus one, so i0x is mode 1 and i4x is mode 5. The path
    // starts at the fourth character, blanks before it are skipped, and quotes keep a path with
    // blanks together while dropping what follows. A line that starts with a quote gives mode 10
    // and no path.
    const Case cases[] = {
        {u"", 0, u""},
        {u"\"/home/a/photo.jpg\"", 10, u""},
        {u"i0x /tmp/t.raw", 1, u"/tmp/t.raw"},
        {u"i1x  \"/tmp/with blank.raw\" rest", 2, u"/tmp/with blank.raw"},
        {u"i2x/tmp/t.raw", 3, u"/tmp/t.raw"},
        {u"i4x /tmp/t.raw", 5, u"/tmp/t.raw"},
        {u"/home/a/photo.jpg", 0, u"me/a/photo.jpg"},  // taken from the fourth character, not used
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a parser that leaves the mode unset fails even for
        // the empty line.
        int32_t mode = -1;
        std::u16string path;
        ParseCommandLine(c.line, mode, path);
        EXPECT_EQ(mode, c.mode) << platform::ToUtf8(c.line);
        EXPECT_EQ(path, c.path) << platform::ToUtf8(c.line);
    }
    // A path longer than 1023 units is refused, not cut to another name.
    int32_t mode = -1;
    std::u16string path;
    // The prefix /tmp/ has 5 units, so 5 + 1018 = 1023 just fits and 5 + 1019 = 1024 is one too
    // many.
    EXPECT_EQ(ParseCommandLine(u"i0x /tmp/" + std::u16string(1018, u'a'), mode, path), 1);
    EXPECT_EQ(path.size(), 1023u);
    EXPECT_EQ(ParseCommandLine(u"i0x /tmp/" + std::u16string(1019, u'a'), mode, path), 0);
    // The path still held the 1023 units of the call before, so this also checks that a refusal
    // clears it.
    EXPECT_TRUE(path.empty());
}

TEST(MainWindow, HandOffStartHasNoAlbumAndClosesWithoutClosingPages)
{
    MainWindowRig r(u"i0x /tmp/transfer.raw");
    ASSERT_EQ(r.created, 1);
    EXPECT_EQ(r.dlg->StartMode(), 1);
    EXPECT_EQ(r.dlg->AlbumPage(), nullptr);
    EXPECT_EQ(r.dlg->MainTabFrame().PageCount(), 0);
    EXPECT_EQ(r.dlg->MainTabFrame().GoAlbumFlag(), 0);
    CTestPage* page = r.AddPage(u"edit");
    // This page would refuse to close. The window ending all the same, with the page not asked,
    // shows that a hand-off start skips the pages.
    page->closeAnswer = 0;
    r.Answer('Y');
    r.dlg->OnCloseRequest();
    EXPECT_EQ(r.dlg->Result(), kDialogHandOffEnd);
    EXPECT_EQ(page->queried, 0);
}

TEST(MainWindow, CloseQuestionAndPagesClosedFromTheLast)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    std::vector<CTestPage*> pages;
    // The album holds tab 0, so pages[i] sits at tab i + 1.
    for (int i = 0; i < 5; ++i) pages.push_back(r.AddPage(u"photo" + std::u16string(1, char16_t(u'1' + i))));
    pages[2]->closeAnswer = 0;

    r.Answer('N');
    r.dlg->OnCloseRequest();
    EXPECT_FALSE(r.dlg->IsEnded());
    // The album and five photos: after No, not one page may be gone.
    EXPECT_EQ(r.dlg->MainTabFrame().PageCount(), 6);

    // Yes: the last two close, the third refuses and the window stays.
    r.Answer('Y');
    r.dlg->OnCloseRequest();
    EXPECT_FALSE(r.dlg->IsEnded());
    // Closing runs from tab 5 down: pages[4] and pages[3] go, pages[2] refuses, so 6 - 2 = 4 tabs
    // stay. The frame owned the closed pages, so their pointers must not be used from here on.
    EXPECT_EQ(r.dlg->MainTabFrame().PageCount(), 4);
    EXPECT_EQ(r.dlg->MainTabFrame().PageAt(3), pages[2]);
    // The first refusal stops the pass, so pages further left are not even asked.
    EXPECT_EQ(pages[1]->queried, 0);

    pages[2]->closeAnswer = 1;
    r.Answer('Y');
    r.dlg->OnCloseRequest();
    EXPECT_EQ(r.dlg->Result(), kDialogClosed);
    EXPECT_EQ(r.dlg->MainTabFrame().PageCount(), 1);  // the album is never closed
}

TEST(MainWindow, PostInitRunsOnTheFirstTickAndItsFailureEndsTheRun)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    int toolInits = 0;
    // Counts the call and then returns 0, which is the failure answer. It can be set after the
    // window is created because post-init waits for the first tick of the loop.
    GetAppHooks().initEditTools = [&toolInits] { return ++toolInits, 0; };
    ASSERT_TRUE(r.RunUntil([&] { return r.dlg->IsEnded(); }));
    EXPECT_EQ(toolInits, 1);
    EXPECT_EQ(r.dlg->StartupTicks(), 1);
    EXPECT_EQ(r.dlg->Result(), kDialogCancelled);
    // The menu icons are expected even though the tools failed.
    EXPECT_GT(GetMenuIcons().Count(), 0);
}

TEST(MainWindow, TooLittleTemporarySpaceEndsTheStartWithAPlainMessage)
{
    // The window is left uncreated, because the rig sets the space limit to 0 and the test must
    // raise it before CreateWindow checks it.
    MainWindowRig r({}, false);
    r.dlg->m_minTempSpace = INT64_MAX;
    EXPECT_EQ(r.dlg->CreateWindow(false), 0);
    EXPECT_EQ(r.dlg->Result(), kDialogCancelled);
    ASSERT_EQ(r.host.ShownMessages().size(), 1u);
    EXPECT_EQ(r.host.ShownMessages()[0], u"Not enough disk space to store temp files");
    EXPECT_EQ(r.dlg->MainTabFrame().PageCount(), 0);
}

TEST(MainWindow, CommandsPostedAsMenuMessagesAndTheHelpButton)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    std::vector<uint32_t> others;
    GetAppHooks().onCommand = [&others](CBrevantDlg&, uint32_t command) {
        others.push_back(command);
        return 1;
    };
    // Posting puts the command in the queue; the hook sees it when PumpPending runs.
    r.dlg->PostCommand(30001);
    r.host.PumpPending();
    EXPECT_EQ(others, std::vector<uint32_t>{30001});

    // The help button has no sprite parent: its click comes as 0x17F7.
    r.dlg->HelpButton().Click();
    r.host.PumpPending();
    ASSERT_EQ(r.helpDocuments.size(), 1u);
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // the prefix.
    EXPECT_EQ(r.helpDocuments[0].rfind(u"https://", 0), 0u);

    // A help document that cannot be opened says so.
    r.dlg->m_openHelpDocument = [](const std::u16string&) { return 0; };
    r.Answer(platform::VK_RETURN);
    r.dlg->OnHelpInfo();
    // Answer scripts two events, press and release. Fewer than two left means that a message box
    // took at least the press.
    EXPECT_LT(r.host.ScriptedLeft(), 2u);
}

// ---- about box --------------------------------------------------------------

TEST(AboutBox, VersionLineByEdition)
{
    // Just the prefix is compared, so the last part of the version may change freely.
    EXPECT_EQ(AboutVersionLine(0).rfind(u"version 7.4.", 0), 0u);
    EXPECT_EQ(AboutVersionLine(1).rfind(u"version 4.4.", 0), 0u);
}

TEST(AboutBox, InputInTheFirst200MsIsIgnored)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    // The tenth start-up tick closes an open about box by itself, which would hide whether the
    // click did it.
    r.RunUntil([&] { return r.dlg->StartupTicks() >= 10; });  // past the start-up timer
    CAboutSprite* shown = nullptr;
    uint32_t opened = 0;
    GetAppHooks().onCommand = [&](CBrevantDlg& dlg, uint32_t) {
        // Runs inside the about box's own loop, the one time the sprite can be examined. After
        // ShowAbout returns, the pointer is fit for a null check and nothing more.
        shown = dynamic_cast<CAboutSprite*>(dlg.TopPopup());
        if (shown) {
            EXPECT_EQ(shown->VersionImage().HasPixels(), true);
            const CSMainTabFrame& frame = dlg.MainTabFrame();
            // Centred over the tab frame, not the window: 3 + (994 - box width) / 2.
            EXPECT_EQ(shown->m_left, frame.m_left + (frame.Width() - shown->Width()) / 2);
        }
        return 1;
    };
    const uint32_t start = r.host.Ticks();
    // A click 150 ms after opening is ignored, the one at 350 ms closes it.
    platform::WindowEvent down;
    down.type = EventType::LButtonDown;
    down.x = r.dlg->LogicalWidth() / 2;
    down.y = r.dlg->LogicalHeight() / 2;
    platform::WindowEvent up = down;
    up.type = EventType::LButtonUp;
    r.host.ScriptEventAt(start + 150, down);
    r.host.ScriptEventAt(start + 160, up);
    r.host.ScriptEventAt(start + 350, down);
    r.host.ScriptEventAt(start + 360, up);
    opened = r.host.Ticks();
    // Must be posted before ShowAbout, which does not return while the box is open.
    r.dlg->PostCommand(30002);  // probe: looks at the popup while the box is open
    r.dlg->ShowAbout();
    EXPECT_NE(shown, nullptr);
    const uint32_t closedAfter = r.host.Ticks() - opened;
    // Had the early click counted, the box would have closed about 160 ms after opening, well
    // below this bound.
    EXPECT_GE(closedAfter, 350u);
    EXPECT_LT(closedAfter, 600u);
    EXPECT_EQ(r.dlg->TopPopup(), nullptr);
}

TEST(AboutBox, OpenedDuringTheFirstSecondClosesAtTheTenthTick)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    r.dlg->PostCommand(kCommandAbout);
    const uint32_t start = r.host.Ticks();
    // The about box runs its own loop inside the command; the start-up timer
    // keeps ticking there and closes it.
    ASSERT_TRUE(r.RunUntil([&] { return r.dlg->StartupTicks() >= 10 && r.dlg->TopPopup() == nullptr; }));
    // The outer condition is tested again once the box's inner loop has returned, so this bound
    // covers both the ten ticks and the closing.
    EXPECT_LT(r.host.Ticks() - start, 1300u);
}

// ---- settings dialog ---------------------------------------------------------

TEST(SettingsDialog, LoadsTheThreeValuesAndOkWritesThem)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    ASSERT_EQ(WriteSetting(setting::kFilmForRaw, 0), 1);
    // The animation switch belongs to the whole program, not to the rig, so the test sets it here
    // and puts it back at the end.
    SetAnimationEnabled(1);
    CSettingsDlg dialog;
    ASSERT_EQ(dialog.CreateFromTemplate(kSettingsLayout), 1);
    ASSERT_EQ(dialog.OnInitDialog(), 1);
    auto state = [&dialog](int32_t id) {
        std::u16string text;
        dialog.GetControl(id)->GetText(text);
        return text;
    };
    EXPECT_EQ(state(kSettingsAnimationBox), u"1");
    // The test does not write this value beforehand, so a ticked box is what the rig's private
    // settings folder gives.
    EXPECT_EQ(state(kSettingsWizardBox), u"1");
    EXPECT_EQ(state(kSettingsRawFilmBox), u"0");
    // All three values are turned round, from 1, 1, 0 to 0, 0, 1, so a box that OK fails to write
    // shows up below.
    dialog.GetControl(kSettingsAnimationBox)->SetText(u"0");
    dialog.GetControl(kSettingsWizardBox)->SetText(u"0");
    dialog.GetControl(kSettingsRawFilmBox)->SetText(u"1");
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(ReadSetting(setting::kAnimation), 0u);
    EXPECT_EQ(ReadSetting(setting::kAutoWizard), 0u);
    EXPECT_EQ(ReadSetting(setting::kFilmForRaw), 1u);
    // OK must also switch the running program and its tabs, not just store the value.
    EXPECT_EQ(AnimationEnabled(), 0);
    EXPECT_FALSE(TabAnimationEnabled());
    dialog.Release(1);
    SetAnimationEnabled(1);
}

TEST(SettingsDialog, CancelWritesNothingAndTheCommandRunsIt)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    // Scripted first, because the dialog opens and waits for its key inside PumpPending.
    r.Answer(platform::VK_ESCAPE);
    r.dlg->PostCommand(kCommandSettings);
    r.host.PumpPending();
    EXPECT_LT(r.host.ScriptedLeft(), 2u);
    EXPECT_EQ(ReadBytes(r.dir.File("config/Brevant/registry.txt")).find("AutoWizard"), std::string::npos);
    r.Answer(platform::VK_RETURN);
    EXPECT_EQ(ShowSettingsDialog(), 1);
    // No box was changed before Return, so OK writes the values even when they are as loaded.
    EXPECT_NE(ReadBytes(r.dir.File("config/Brevant/registry.txt")).find("AutoWizard"), std::string::npos);
}

}  // namespace
