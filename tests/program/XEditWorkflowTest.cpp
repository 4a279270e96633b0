// The editing workflow in a real X window, driven by xdotool: a photo
// dropped on the tab strip, three adjustment dialogs from the adjust strip
// (brightness, colour adjustment, colour mixer: a slider moved, OK), a crop,
// a text layer. Then every step undone with Ctrl+Z and redone with Ctrl+Y:
// the window shows the opened photo, then the edited page again. The same
// session killed with SIGKILL after the text comes back at its last step when
// the restarted program's recovery is accepted. The screenshots stay in the
// run's folder to be looked at.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "program/ProgramHarness.h"
#include "program/WorkflowChecks.h"
#include "support/XServer.h"

namespace {

// The steps of the session on the page of a dropped gradient photo, each
// waited for on the screen; the last picture is x-edited.png.
class EditSession {
public:
    EditSession(ProgramRun& run, xwindow::Program& g) : m_run(run), m_g(g) {}

    std::string Shot(const std::string& name) const { return m_run.Out("x-" + name + ".png"); }

    void Run()
    {
        const std::string& id = m_g.id;
        const int W = m_g.width, H = m_g.height;
        // The exposure (250) and colour (350) buttons of the adjust strip,
        // the item of each menu, the knob of the slider dragged in each
        // dialog: brightness, saturation, blue into the red output.
        ASSERT_NO_FATAL_FAILURE(Dialog(250, 365, 92, 113, "bricon", "opened"));
        ASSERT_NO_FATAL_FAILURE(Dialog(350, 415, 107, 301, "adjust", "bricon-ok"));
        ASSERT_NO_FATAL_FAILURE(Dialog(350, 435, 92, 288, "mixer", "adjust-ok"));

        // The crop tool (the palette opens from its "tools" title): a frame
        // dragged over the middle of the photo, Esc, Yes to apply.
        const int paletteLeft = W - 205, row3 = 102 + 75;
        ASSERT_TRUE(xwindow::Click(id, W - 100, 92));
        xwindow::WaitForSteady(id, Shot("palette"));
        ASSERT_TRUE(xwindow::ClickAndSettle(id, paletteLeft + 15, row3, Shot("palette"), Shot("crop-tool"), 0.05));
        const int cx = 180 + (W - 380) / 2, cy = (128 + H - 30) / 2;
        std::vector<std::string> drag = {"mousemove", "--window", id, std::to_string(cx - 150),
                                         std::to_string(cy - 100), "sleep", "0.3", "mousedown", "1", "sleep", "0.2"};
        for (int i = 0; i < 10; ++i) {
            for (const char* a : {"mousemove_relative", "--", "30", "20", "sleep", "0.05"}) drag.emplace_back(a);
        }
        for (const char* a : {"sleep", "0.3", "mouseup", "1"}) drag.emplace_back(a);
        ASSERT_TRUE(xwindow::Xdotool(drag));
        ASSERT_TRUE(xwindow::WaitForChange(id, Shot("crop-tool"), Shot("crop-frame"), 30000, 0.3)) << "no crop frame";
        ASSERT_TRUE(xwindow::KeyAndSettle(id, "Escape", Shot("crop-frame"), Shot("crop-asked"), 0.5))
            << "Esc did not ask";
        ASSERT_TRUE(xwindow::KeyAndSettle(id, "y", Shot("crop-asked"), Shot("cropped"), 1.0)) << "no crop";

        // The text tool: a click, typed letters, a double click keeps them.
        ASSERT_TRUE(
            xwindow::ClickAndSettle(id, paletteLeft + 4 * 30 + 15, row3, Shot("cropped"), Shot("text-tool"), 0.02));
        ASSERT_TRUE(xwindow::ClickAndSettle(id, cx - 60, cy, Shot("text-tool"), Shot("text-box"), 0.02))
            << "no text box";
        ASSERT_TRUE(xwindow::Xdotool({"type", "--delay", "150", "Workflow"}));
        ASSERT_TRUE(xwindow::WaitForChange(id, Shot("text-box"), Shot("typed"), 30000, 0.05)) << "typing changed nothing";
        xwindow::WaitForSteady(id, Shot("typed"));
        ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, std::to_string(cx - 50), std::to_string(cy + 8),
                                      "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1", "sleep", "0.3",
                                      "mousemove", "--window", id, std::to_string(W / 2), "20"}));
        ASSERT_TRUE(xwindow::WaitForChange(id, Shot("typed"), Shot("edited"), 30000, 0.02)) << "the text was not kept";
        xwindow::WaitForSteady(id, Shot("edited"));
    }

private:
    // A strip button's menu item opens a dialog; a slider's knob is dragged
    // to the right, the preview follows, OK applies.
    void Dialog(int buttonY, int itemY, int knobX, int knobY, const std::string& name, const std::string& before)
    {
        const std::string& id = m_g.id;
        ASSERT_TRUE(xwindow::ClickAndSettle(id, 100, buttonY, Shot(before), Shot(name + "-menu"))) << name;
        ASSERT_TRUE(xwindow::ClickAndSettle(id, 255, itemY, Shot(name + "-menu"), Shot(name), 5.0)) << name;
        const std::string y = std::to_string(knobY);
        ASSERT_TRUE(xwindow::Xdotool({"mousemove", "--window", id, std::to_string(knobX), y, "sleep", "0.3",
                                      "mousedown", "1", "sleep", "0.2", "mousemove", "--window", id,
                                      std::to_string(knobX + 18), y, "sleep", "0.2", "mousemove", "--window", id,
                                      std::to_string(knobX + 40), y, "sleep", "0.3", "mouseup", "1"}));
        ASSERT_TRUE(xwindow::WaitForChange(id, Shot(name), Shot(name + "-moved"), 30000)) << name << ": no preview";
        xwindow::WaitForSteady(id, Shot(name + "-moved"));
        ASSERT_TRUE(xwindow::ClickAndSettle(id, 37, m_g.height - 33, Shot(name + "-moved"), Shot(name + "-ok"), 3.0))
            << name << ": OK did not close the dialog";
    }

    ProgramRun& m_run;
    xwindow::Program& m_g;
};

}  // namespace

TEST(ProgramInX, EditWorkflowUndoneToTheStartAndRedoneToTheEnd)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    ASSERT_TRUE(WriteGradientPhoto(x.Out("photo.png")));
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {x.Out("photo.png")})) << g.failure;
    EditSession session(x, g);
    ASSERT_NO_FATAL_FAILURE(session.Run());
    EXPECT_GT(MeanFrameDifference(session.Shot("opened"), session.Shot("edited")), 5.0);

    // Each key waits for its step to show before the next one.
    std::string last = session.Shot("edited");
    for (int i = 1; i <= kEditSessionSteps; ++i) {
        const std::string png = session.Shot("undo" + std::to_string(i));
        ASSERT_TRUE(xwindow::KeyAndSettle(g.id, "ctrl+z", last, png, 0.02)) << "undo " << i;
        last = png;
    }
    for (int i = 1; i <= kEditSessionSteps; ++i) {
        const std::string png = session.Shot("redo" + std::to_string(i));
        ASSERT_TRUE(xwindow::KeyAndSettle(g.id, "ctrl+y", last, png, 0.02)) << "redo " << i;
        last = png;
    }
    // The view (the panels show the tools the session opened) as when the
    // photo opened, then as before the undo.
    const int W = g.width, H = g.height;
    EXPECT_LT(xwindow::MeanDifferenceOver(session.Shot("opened"), session.Shot("undo5"), 195, 130, W - 215, H - 45),
              0.5);
    EXPECT_LT(xwindow::MeanDifferenceOver(session.Shot("edited"), session.Shot("redo5"), 195, 130, W - 215, H - 45),
              0.5);
    StatusFlagPageData page;
    ASSERT_NO_FATAL_FAILURE(ReadRecoveryPage(x.TempFolder(), page));
    CheckEditSessionHistory(page);

    ASSERT_TRUE(xwindow::Click(g.id, g.width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(g.id, "y"));
    xwindow::Pause(1500);
    xwindow::Key(g.id, "n");
    const ProgramResult ended = x.Wait(g.pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}

TEST(ProgramInX, EditWorkflowKilledAndRecoveredAtItsLastStep)
{
    if (!HaveProgram("xdotool") || !HaveProgram("import")) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << server.Reason();

    ProgramRun x;
    ASSERT_TRUE(WriteGradientPhoto(x.Out("photo.png")));
    xwindow::Program g;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), g)) << g.failure;
    ASSERT_TRUE(xwindow::DropOnTabStrip(x, server.Display(), g, {x.Out("photo.png")})) << g.failure;
    EditSession session(x, g);
    ASSERT_NO_FATAL_FAILURE(session.Run());
    ::kill(g.pid, SIGKILL);
    EXPECT_EQ(x.Wait(g.pid, 30000, "x").exitCode, 128 + SIGKILL);
    StatusFlagPageData before;
    ASSERT_NO_FATAL_FAILURE(ReadRecoveryPage(x.TempFolder(), before));
    CBVDoc killed;
    ASSERT_EQ(ReplayLast(before, killed), 1);

    // The restarted program asks whether to recover; Yes brings the page
    // back as it was when the program died.
    xwindow::Program again;
    ASSERT_TRUE(xwindow::Start(x, server.Display(), again)) << again.failure;
    xwindow::WaitForSteady(again.id, session.Shot("asked"));
    ASSERT_TRUE(xwindow::KeyAndSettle(again.id, "y", session.Shot("asked"), session.Shot("recovered"), 3.0))
        << "no recovered page";
    // The new page fits the picture into its view: the same picture as the
    // killed page showed, at another zoom.
    ViewPicture edited, recovered;
    ASSERT_TRUE(FindViewPicture(session.Shot("edited"), g.width, g.height, edited));
    ASSERT_TRUE(FindViewPicture(session.Shot("recovered"), again.width, again.height, recovered));
    EXPECT_NEAR(double(recovered.width) / recovered.height, double(edited.width) / edited.height, 0.03);
    EXPECT_NEAR(recovered.mean, edited.mean, 4.0);

    StatusFlagPageData after;
    ASSERT_NO_FATAL_FAILURE(ReadRecoveryPage(x.TempFolder(), after));
    CBVDoc replayed;
    ASSERT_EQ(ReplayLast(after, replayed), 1);
    ASSERT_EQ(killed.LayerCount(), 2);
    ExpectSameDocument(replayed, killed);

    ASSERT_TRUE(xwindow::Click(again.id, again.width - 18, 15));
    xwindow::Pause(1500);
    ASSERT_TRUE(xwindow::Key(again.id, "y"));
    xwindow::Pause(1500);
    xwindow::Key(again.id, "n");
    const ProgramResult ended = x.Wait(again.pid, 30000, "x");
    EXPECT_TRUE(xwindow::EndedCleanly(ended)) << ended.errors;
}
