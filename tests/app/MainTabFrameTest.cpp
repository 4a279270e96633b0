/*
 * Drives the main window's tab strip with mouse events, button clicks and dropped files, and
 * checks which page is current, which are closed or opened, and how the crash-recovery file
 * follows. Each test builds its own MainWindowRig, in which page 0 is the album and added pages
 * follow from 1. TabPoint turns a tab index into the window position a mouse event needs.
 * PumpPending stands between a button click and its checks, since the click's effect may wait in
 * the queue. The recovery tests share one file in the temp area, so each of them ends with it
 * deleted.
 */
#include "app/BrevantDlg.h"
#include "app/StatusFlag.h"
#include "core/HistoryEntry.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "ui/STip.h"
#include "app/MainWindowRig.h"

#include <gtest/gtest.h>

namespace {

using platform::EventType;

// Window coordinates of the middle of tab i's strip cell.
SpritePoint TabPoint(CSMainTabFrame& frame, int32_t i)
{
    int32_t l = 0, r = 0;
    frame.GetTabExtent(i, l, r);
    // Extents are counted in the unscrolled strip: a tab from 100 to 200 with m_scroll 30 has its
    // middle at 150 - 30 = 120 from the strip's left edge.
    return SpritePoint{frame.m_left + frame.m_stripLeft + (l + r) / 2 - frame.m_scroll, frame.m_top + 16};
}

TEST(MainTabFrame, TabExtentsAreCaptionWidthPlus65)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CSMainTabFrame& frame = r.dlg->MainTabFrame();
    r.AddPage(u"a photo");
    int32_t l = 0, right = 0;
    frame.GetTabExtent(1, l, right);
    // Tab 1 starts where the album's tab ends, and extents start at 0, so its left edge is the
    // width of tab 0.
    EXPECT_EQ(l, frame.PageAt(0)->TabImage().width + 65);
    EXPECT_EQ(right - l, frame.PageAt(1)->TabImage().width + 65);
    // An index without a tab gives -1 for both ends.
    frame.GetTabExtent(-1, l, right);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(right, -1);
}

TEST(MainTabFrame, CloseButtonOnlyOverEditTabsAndItClosesTheHoveredPage)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CSMainTabFrame& frame = r.dlg->MainTabFrame();
    CTestPage* edit = r.AddPage(u"photo");
    r.AddPage(u"cut out", kPageKindMatting);
    // The album is made current because the thumbnail tooltip checked below is for an edit tab
    // that is not current.
    ASSERT_EQ(frame.SelectPageWithoutAnimation(frame.PageAt(0), 1), 1);
    ASSERT_TRUE(CreateImageBGRA8(edit->thumbnail, 8, 6));

    struct Case {
        int32_t tab;
        bool closeShown;
    };
    // The edit tab comes last, so the mouse is still over it when the close button is clicked.
    for (const Case c : {Case{0, false}, Case{2, false}, Case{1, true}}) {
        const SpritePoint p = TabPoint(frame, c.tab);
        r.Mouse(EventType::MouseMove, p.x, p.y);
        EXPECT_EQ(frame.m_hotTab, c.tab);
        EXPECT_EQ(frame.CloseButton().m_visible != 0, c.closeShown) << "tab " << c.tab;
    }
    int32_t l = 0, right = 0;
    frame.GetTabExtent(1, l, right);
    EXPECT_EQ(frame.CloseButton().m_left, frame.m_stripLeft + right - frame.m_scroll - 20);
    EXPECT_EQ(frame.CloseButton().m_top, 8);
    // The edit tab is not current: its thumbnail is the tooltip.
    EXPECT_TRUE(r.dlg->Tooltip()->m_visible);

    frame.CloseButton().Click();
    r.host.PumpPending();
    EXPECT_EQ(frame.PageCount(), 2);
    // The page may be gone by now, so its pointer only serves as an address to look for.
    EXPECT_EQ(frame.FindPage(edit), -1);
    EXPECT_FALSE(frame.CloseButton().m_visible);
}

TEST(MainTabFrame, MattingPageLocksTheStripAndClosingReturnsToTheAlbum)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CSMainTabFrame& frame = r.dlg->MainTabFrame();
    CTestPage* first = r.AddPage(u"first");
    CTestPage* second = r.AddPage(u"second");
    CTestPage* matting = r.AddPage(u"matting", kPageKindMatting);

    ASSERT_EQ(frame.SelectPageWithoutAnimation(matting, 1), 1);
    const SpritePoint p = TabPoint(frame, 1);
    r.Mouse(EventType::MouseMove, p.x, p.y);
    r.Mouse(EventType::LButtonDown, p.x, p.y);
    r.Mouse(EventType::LButtonUp, p.x, p.y);
    // A current matting page turns the strip off: the tab under the mouse does not even become
    // hot, and the full click on it selects nothing.
    EXPECT_EQ(frame.m_hotTab, -1);
    EXPECT_EQ(frame.GetCurrentPage(), matting);

    // Closing the matting page unlocks the strip.
    EXPECT_EQ(r.dlg->ClosePage(matting), 1);
    EXPECT_EQ(frame.m_switchingEnabled, 1);

    // From the second edit page, with the first selected before it, closing
    // returns to the album.
    ASSERT_EQ(frame.SelectPageWithoutAnimation(first, 1), 1);
    ASSERT_EQ(frame.SelectPageWithoutAnimation(second, 1), 1);
    EXPECT_EQ(r.dlg->GetCurrentEditPage(), second);
    EXPECT_EQ(r.dlg->GetCurrentDoc(), &second->doc);
    EXPECT_EQ(r.dlg->ClosePage(second), 1);
    EXPECT_EQ(frame.GetCurrentPage(), r.dlg->AlbumPage());
    EXPECT_EQ(r.dlg->GetCurrentEditPage(), nullptr);
    EXPECT_EQ(r.dlg->GetCurrentDoc(), nullptr);
    EXPECT_EQ(r.dlg->GetCurrentHistory(), nullptr);
}

TEST(MainTabFrame, ClosePageRules)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CSMainTabFrame& frame = r.dlg->MainTabFrame();
    CTestPage* refusing = r.AddPage(u"unsaved");
    refusing->closeAnswer = 0;
    EXPECT_EQ(r.dlg->ClosePage(nullptr), 0);
    EXPECT_EQ(r.dlg->ClosePage(refusing), 0);
    EXPECT_EQ(frame.FindPage(refusing), 1);
    // Closing the album counts as done but removes nothing: the album and the refusing page are
    // still there.
    EXPECT_EQ(r.dlg->ClosePage(r.dlg->AlbumPage()), 1);
    EXPECT_EQ(frame.PageCount(), 2);
}

TEST(MainTabFrame, DroppedImageFilesOpenInDropOrderAndOthersAreSkipped)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CSMainTabFrame& frame = r.dlg->MainTabFrame();
    platform::WindowEvent drop;
    drop.type = EventType::DropFiles;
    drop.x = frame.m_left + 600;
    drop.y = frame.m_top + 16;
    // The extension decides, in upper or lower case. The last path has a fitting extension but is
    // 3 + 600 + 4 = 607 units long and is skipped as well.
    drop.files = {u"/p/b.jpg", u"/p/notes.txt", u"/p/a.PNG", u"/p/c.tif", u"/p/" + std::u16string(600, u'x') + u".jpg"};
    r.dlg->HandleEvent(drop);
    ASSERT_EQ(r.opened.size(), 3u);
    EXPECT_EQ(r.opened[0].path, u"/p/b.jpg");
    EXPECT_EQ(r.opened[1].path, u"/p/a.PNG");
    EXPECT_EQ(r.opened[2].path, u"/p/c.tif");
    EXPECT_EQ(r.opened[0].mode, kOpenFile);
}

TEST(MainTabFrame, OpenDocumentSelectsAPageThatShowsThePath)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CTestPage* page = r.AddPage(u"shown");
    page->doc.SetPath(u"/p/shown.jpg");
    r.dlg->OpenDocument(u"/p/shown.jpg", kOpenFile, nullptr, 0);
    EXPECT_TRUE(r.opened.empty());
    EXPECT_EQ(r.dlg->MainTabFrame().GetCurrentPage(), page);
    // Only mode 0 looks for an open page.
    r.dlg->OpenDocument(u"/p/shown.jpg", kOpenDocument, &page->doc, 0);
    EXPECT_EQ(r.opened.size(), 1u);
}

TEST(MainTabFrame, GoAlbumShowsWhileTheAlbumTabIsScrolledAway)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CSMainTabFrame& frame = r.dlg->MainTabFrame();
    for (int i = 0; i < 12; ++i) r.AddPage(u"a photo with a long name " + std::u16string(1, char16_t(u'a' + i)));
    ASSERT_EQ(frame.SelectPageWithoutAnimation(frame.PageAt(12), 1), 1);
    EXPECT_FALSE(frame.GoAlbumButton().m_visible);
    for (int i = 0; i < 3; ++i) frame.ScrollTabs(false);
    // The strip glides to its target over time, so the test puts it at the end and has the buttons
    // updated again.
    frame.m_scroll = frame.m_scrollTarget;  // the glide's end
    frame.UpdateScrollButtons();
    ASSERT_GT(frame.m_scroll, 0);
    EXPECT_TRUE(frame.GoAlbumButton().m_visible);

    frame.GoAlbumButton().Click();
    r.host.PumpPending();
    EXPECT_EQ(frame.GetCurrentPage(), r.dlg->AlbumPage());
    EXPECT_EQ(frame.m_scroll, 0);

    frame.HideGoAlbum();
    // Once hidden by HideGoAlbum, the button stays away even though the album's tab is far out of
    // view.
    frame.m_scroll = 10000;
    frame.UpdateScrollButtons();
    EXPECT_FALSE(frame.GoAlbumButton().m_visible);
}

// ---- crash-recovery file ---------------------------------------------------------

std::string StatusPath() { return platform::TempArea().Root() + kStatusFlagName; }

// An edit page with a real history: a 4 x 3 document and its swap file.
void GiveHistory(CTestPage& page)
{
    // The document gets its size and layer before the swap file is created for it. A failing
    // ASSERT in here leaves only this helper, not the calling test.
    page.doc.m_width = 4;
    page.doc.m_height = 3;
    auto layer = std::make_unique<CBVLayer>();
    ASSERT_TRUE(CreateImageBGRA16(layer->m_pixels, 4, 3));
    page.doc.m_layers.push_back(std::move(layer));
    page.doc.m_activeLayer = 0;
    ASSERT_EQ(HistoryCreateSwapFile(page.history, &page.doc), 1);
    ASSERT_EQ(HistoryAddStep(page.history, kHistoryDocument, 0, u"hisopen", 0, 0, nullptr, 0), 1);
}

TEST(CrashRecovery, FileFollowsTheEditPagesAndGoesWithTheLast)
{
    MainWindowRig r;
    ASSERT_EQ(r.created, 1);
    CTestPage* a = r.AddPage(u"a");
    CTestPage* b = r.AddPage(u"b");
    GiveHistory(*a);
    GiveHistory(*b);
    // Only the history of a is given the window's host, so the step added to it below rewrites the
    // file without a call to WriteStatusFlag.
    a->history.m_host = &r.dlg->HistoryHost();
    r.dlg->WriteStatusFlag();
    std::vector<StatusFlagPageData> pages;
    ASSERT_EQ(ReadStatusFlagFile(StatusPath(), pages), 1);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].swapPath, std::u16string(a->history.m_swapPath));

    // A step through the history host rewrites it.
    ASSERT_EQ(HistoryAddStep(a->history, kHistoryLayer, 0, u"hisBricon", 0, 0, nullptr, 0), 1);
    ASSERT_EQ(ReadStatusFlagFile(StatusPath(), pages), 1);
    // The opening step and the new one.
    EXPECT_EQ(pages[0].entries.size(), 2u);

    // The close button rewrites it with one page; the last close deletes it.
    const SpritePoint p = TabPoint(r.dlg->MainTabFrame(), 2);
    r.Mouse(EventType::MouseMove, p.x, p.y);
    r.dlg->MainTabFrame().CloseButton().Click();
    r.host.PumpPending();
    ASSERT_EQ(ReadStatusFlagFile(StatusPath(), pages), 1);
    EXPECT_EQ(pages.size(), 1u);
    a->history.m_host = nullptr;
    EXPECT_EQ(r.dlg->ClosePage(a), 1);
    // No edit page is left, so this call has nothing to write and the file must be gone.
    r.dlg->WriteStatusFlag();
    EXPECT_FALSE(platform::FileExists(StatusPath()));
}

TEST(CrashRecovery, LeftoverFileAsksAndNoKeepsItYesRebuildsAndDeletesIt)
{
    std::u16string swapPath;
    {
        // A run that ended without closing: its page and history stay.
        MainWindowRig killed;
        ASSERT_EQ(killed.created, 1);
        CTestPage* page = killed.AddPage(u"a");
        GiveHistory(*page);
        killed.dlg->WriteStatusFlag();
        // Copied before the next line empties it; the test deletes the swap file itself once both
        // answers are tried.
        swapPath = page->history.m_swapPath;
        page->history.m_swapPath[0] = 0;  // keep the swap file when the page goes
    }
    ASSERT_TRUE(platform::FileExists(StatusPath()));

    struct Case {
        uint32_t key;
        bool kept;
        size_t opened;
    };
    // No comes first because it leaves the file for the second pass, in which Yes uses it up.
    for (const Case c : {Case{'N', true, 0}, Case{'Y', false, 1}}) {
        MainWindowRig r;
        ASSERT_EQ(r.created, 1);
        // The answer is queued before PostInit, which asks the question.
        r.Answer(c.key);
        ASSERT_EQ(r.dlg->PostInit(), 1);
        EXPECT_LT(r.host.ScriptedLeft(), 2u) << "the crashfound question was asked";
        EXPECT_EQ(platform::FileExists(StatusPath()), c.kept);
        ASSERT_EQ(r.opened.size(), c.opened);
        if (c.opened) {
            EXPECT_EQ(r.opened[0].mode, kOpenRecovered);
            EXPECT_EQ(r.openedSizes[0], 4003);
        }
    }
    platform::DeleteFileAt(platform::ToUtf8(swapPath));

    // A hand-off run neither asks nor touches the file.
    WriteBytes(StatusPath(), std::string("\x01\x00", 2));
    MainWindowRig handOff(u"i0x /tmp/t.raw");
    ASSERT_EQ(handOff.created, 1);
    handOff.dlg->RecoverAfterCrash();
    EXPECT_TRUE(platform::FileExists(StatusPath()));
    handOff.dlg->WriteStatusFlag();
    EXPECT_TRUE(platform::FileExists(StatusPath()));
    platform::DeleteFileAt(StatusPath());
}

}  // namespace
