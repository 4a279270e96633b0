// The script driver of the whole-program tests, run against a tiny window: a
// button that asks a question, a close request that ends the loop, and a
// focusable probe that records keys. What the real program does with the
// driver is tested in tests/program.
#include "app/ProgramScript.h"
#include "app/ScriptSteps.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/HeadlessWindow.h"
#include "platform/WindowPng.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/MessageBox.h"
#include "ui/SButton.h"
#include "ui/SMenu.h"
#include "ui/SpriteTestKit.h"

namespace {

// The scripts' click at (70, 35) lands on the button with this id, and OnButtonMessage tells it
// from other buttons by it.
constexpr int32_t kAskButton = 5;
// Carries the id of a post step in wParam. The rig posts this message to the host, and
// OnOtherMessage takes it out again.
constexpr uint32_t kCommandMessage = 0x7F00;
// The script line "post 77" in the menu test stands for this value, so the two have to change
// together.
constexpr uint32_t kShowMenuCommand = 77;

// Stands in for the main window and records what reaches it: the answers of its message boxes, the
// command ids and the close requests. The tests compare these lists once the loop has ended.
class CTinyWindow : public CRenderWindow {
public:
    using CRenderWindow::CRenderWindow;
    void OnButtonMessage(intptr_t id) override
    {
        // ShowMessageBox returns only when the box has been answered, so the script's next steps
        // run while this call is still on the stack. The returned button id is 7 for No and 6 for
        // Yes.
        if (id == kAskButton) answers.push_back(ShowMessageBox(u"Save the changes to the picture?", 1, kMessageBoxYesNo));
    }
    void OnCloseRequest() override
    {
        // The loop in ScriptRig::Run has a condition that is never true, so a script ending in
        // "close" relies on this PostQuit to get out of it.
        ++closes;
        Platform().PostQuit();
    }
    void OnOtherMessage(uint32_t message, intptr_t wParam, intptr_t) override
    {
        if (message != kCommandMessage) return;
        // Recorded before the test for the menu command, so a posted 77 is listed here as well as
        // opening the menu.
        commands.push_back(static_cast<uint32_t>(wParam));
        if (wParam == kShowMenuCommand) {
            // Items of rows 101-121 and 121-141 from x 200.
            menu = std::make_unique<CSMenu>();
            menu->AddItem(u"A", 101, u"First", nullptr);
            menu->AddItem(u"B", 102, u"Second", nullptr);
            // The choice is reported to menuOwner and not to this window. The rig sets that to the
            // probe, whose message list the menu test reads.
            menu->ShowMenu(this, true, true, menuOwner, 200, 100);
        }
    }

    std::vector<int32_t> answers;
    std::vector<uint32_t> commands;
    int closes = 0;
    // Kept as a member because the menu has to outlive the handler that opens it. The rig drops it
    // before the sprites and the window it points to.
    std::unique_ptr<CSMenu> menu;
    CMessageSprite* menuOwner = nullptr;
};

// A script run on the tiny window: the button at (20, 20)-(120, 50) and a
// focused probe that records keys.
struct ScriptRig {
    // Parses the script first, then builds the host from it, the window on the host and the
    // sprites in the window. The script is attached last, when everything its steps can click or
    // type into is in place.
    explicit ScriptRig(const std::string& text, bool recordFailures = true)
    {
        // A fixed scale keeps the sprites at the pixel positions that the scripts' clicks are
        // written for, whatever the machine's display. The destructor sets it back to 0.
        platform::SetScaleOverride(1.0);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        std::string message;
        script = CProgramScript::FromText(text, dir.Path(), message);
        EXPECT_TRUE(script) << message;
        // A constructor cannot use ASSERT_, so a script that does not parse leaves the host and
        // window null here. Each test therefore checks r.script before it calls Run.
        if (!script) return;
        // With a handler, a failing step adds its message to the list and the test goes on.
        // Without one, the process ends with kScriptFailedExitCode, which is what the death test
        // wants.
        if (recordFailures) script->SetFailureHandler([this](const std::string& m) { failures.push_back(m); });
        host = script->MakeHost();
        host->Create(u"tiny", 640, 480);
        window = std::make_unique<CTinyWindow>(*host);
        EXPECT_EQ(window->Create(true), 1);
        button = std::make_unique<CSButton>();
        button->Create(window.get(), nullptr, kAskButton, 20, 20, 120, 50, 1);
        EXPECT_EQ(button->Init(u"Ask", u"", 0, {20, 20, 120, 50}), 1);
        // The window gets a bare pointer and the rig keeps the ownership, so the button has to
        // stay alive as long as the window can still reach it.
        window->AddTopLevelSprite(button.get());
        probe = std::make_unique<CProbeSprite>();
        probe->m_inputFlags = kSpriteTakesInput;
        probe->canFocus = 1;
        probe->Create(window.get(), nullptr, 7, 300, 300, 400, 400, 1);
        window->AddTopLevelSprite(probe.get());
        // Focus makes the probe the receiver of the text and key steps, and Keys reads them back
        // from its events.
        window->SetFocusSprite(probe.get(), 0);
        window->menuOwner = probe.get();
        window->RenderFrame(0);
        // A post step goes through the host's message queue and reaches OnOtherMessage from the
        // loop, as a real command would. The lambda holds this, so the rig must stay where it was
        // built.
        script->Attach(*window, [this](uint32_t id) { host->PostWindowMessage(kCommandMessage, id, 0); });
    }
    // Takes things down in the reverse order of use: the menu, which knows the window and its
    // owner, then the sprites, the window and last the host. The two global settings are put back
    // so that the next test starts without them.
    ~ScriptRig()
    {
        if (window) {
            window->menu.reset();
            probe.reset();
            button.reset();
            window->Destroy();
            window.reset();
        }
        host.reset();
        SetProgramFolder(u"");
        platform::SetScaleOverride(0);
    }
    // Runs the window's loop until the program is told to end.
    void Run() { host->RunLoopUntil([] { return false; }); }
    // Writes the probe's events as one string. A key press becomes its code in brackets, and a
    // character stands for itself. A control character is shown with a caret: code 19 gives '@' +
    // 19 = 83, so "^S", and code 27 gives 91, so "^[".
    std::string Keys() const
    {
        std::string out;
        for (const ProbeEvent& e : probe->events) {
            if (e.what == "char") out += e.x < 32 ? '^' + std::string(1, static_cast<char>('@' + e.x)) : std::string(1, static_cast<char>(e.x));
            else if (e.what == "key") out += "[" + std::to_string(e.x) + "]";
        }
        return out;
    }

    // Declared first, so it is destroyed last: the script is given this folder at its creation,
    // and dump files are written there.
    TempDir dir;
    std::unique_ptr<CProgramScript> script;
    std::unique_ptr<platform::CWindow> host;
    std::unique_ptr<CTinyWindow> window;
    std::unique_ptr<CSButton> button;
    std::unique_ptr<CProbeSprite> probe;
    std::vector<std::string> failures;
};

}  // namespace

TEST(ProgramScriptParse, StepsAndSettingsAreRead)
{
    ProgramScriptText s;
    std::string error;
    ASSERT_EQ(ParseProgramScript("# start\nscreen 1024 700\ntimeout 3000\n\n"
                                 "click 10 20 ctrl shift   # comment\n"
                                 "box crashfound No\n"
                                 "box \"Text with \\\"quotes\\\"\"\n"
                                 "key ctrl+shift+F5\n"
                                 "choose cancel\nchoose \"cancel\"\n"
                                 "check popup none\ndrag 1 2 3 4\nawait go 500\n",
                                 s, error),
              1)
        << error;
    EXPECT_EQ(s.screenWidth, 1024);
    EXPECT_EQ(s.screenHeight, 700);
    EXPECT_EQ(s.timeoutMs, 3000u);
    // The screen and timeout lines are settings and give no step. What remains is click, two
    // boxes, key, two chooses, check, drag and await, which is nine.
    ASSERT_EQ(s.steps.size(), 9u);
    EXPECT_EQ(s.steps[0].op, ScriptOp::Click);
    EXPECT_EQ(s.steps[0].line, 5);
    EXPECT_EQ(s.steps[0].flags, platform::MK_CONTROL | platform::MK_SHIFT);
    EXPECT_EQ(s.steps[1].text.text, u"crashfound");
    EXPECT_FALSE(s.steps[1].text.quoted);
    // The button name is turned into its id while parsing; No is 7, the same number the message
    // box later returns.
    EXPECT_EQ(s.steps[1].numbers[0], 7);
    EXPECT_EQ(s.steps[2].text.text, u"Text with \"quotes\"");
    EXPECT_TRUE(s.steps[2].text.quoted);
    // A box step that names no button holds 0, which means that the box is only waited for and
    // left open.
    EXPECT_EQ(s.steps[2].numbers[0], 0);
    EXPECT_EQ(s.steps[3].numbers[0], static_cast<int32_t>(platform::VK_F1 + 4));
    EXPECT_EQ(s.steps[3].flags, platform::MK_CONTROL | platform::MK_SHIFT);
    EXPECT_FALSE(s.steps[4].hasAnswer);
    EXPECT_TRUE(s.steps[5].hasAnswer);  // a quoted "cancel" is a file name
    // "none" is stored as -1, where a popup step otherwise holds a layout number.
    EXPECT_EQ(s.steps[6].numbers[0], -1);
    EXPECT_EQ(s.steps[8].numbers[0], 500);
}

TEST(ProgramScriptParse, BadLinesAreNamed)
{
    // The error is compared as a whole, so a change of wording in the parser has to be made here
    // too. The first case has a good line before the bad one, which shows that the line number is
    // counted and not fixed at 1.
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"unknown step", "wait 1\nfly 1 2\n", "line 2: unknown step 'fly'"},
        {"missing number", "click 10\n", "line 1: click: needs 2 numbers"},
        {"not a number", "move 1 x\n", "line 1: move: 'x' is not a number"},
        {"open quote", "text \"abc\n", "line 1: the quoted text is not closed"},
        {"unknown key", "key ctrl+Foo\n", "line 1: key: unknown key 'ctrl+Foo'"},
        {"unknown button", "box crashfound Maybe\n", "line 1: box: unknown button 'Maybe'"},
        {"negative wait", "wait -5\n", "line 1: wait: needs a time of 0 or more"},
        {"small screen", "screen 10 10\n", "line 1: screen: the screen is too small"},
        {"unknown check", "check colour red\n", "line 1: check: unknown check 'colour'"},
        {"unknown modifier", "click 1 2 hyper\n", "line 1: click: unknown modifier 'hyper'"},
        {"coordinate out of range", "move 1 99999\n", "line 1: move: the number is out of range"},
        {"menu takes nothing", "menu 100\n", "line 1: menu: takes 0 words"},
    };
    for (const auto& c : cases) {
        ProgramScriptText s;
        std::string error;
        EXPECT_EQ(ParseProgramScript(c.text, s, error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(ProgramScriptParse, KeyNames)
{
    // The names map to key codes, not characters: "a" gives 'A' with no shift. In "ctrl++" the
    // first plus joins and the second is the key itself. The function keys count up from F1, so F4
    // is VK_F1 + 3.
    const struct {
        const char* name;
        uint32_t vk;
        uint32_t modifiers;
    } cases[] = {
        {"a", 'A', 0},           {"Escape", platform::VK_ESCAPE, 0}, {"ctrl+s", 'S', platform::MK_CONTROL},
        {"alt+F4", platform::VK_F1 + 3, 0x20}, {"ctrl++", platform::VK_OEM_PLUS, platform::MK_CONTROL},
        {"shift+Tab", platform::VK_TAB, platform::MK_SHIFT}, {"7", '7', 0},
    };
    for (const auto& c : cases) {
        uint32_t vk = 0, modifiers = 0;
        ASSERT_EQ(ParseKeyName(c.name, vk, modifiers), 1) << c.name;
        EXPECT_EQ(vk, c.vk) << c.name;
        EXPECT_EQ(modifiers, c.modifiers) << c.name;
    }
    uint32_t vk = 0, modifiers = 0;
    // "ctrl+" has a modifier but no key after it, and "ab" is neither one character nor a known
    // name. F13 lies past the function keys that are taken.
    for (const char* bad : {"", "F13", "ctrl+", "meta+a", "ab"}) EXPECT_EQ(ParseKeyName(bad, vk, modifiers), 0) << bad;
}

// A null script has two meanings that only the error value separates: 0 when no script was asked
// for, so the program runs as usual, and 1 when one was asked for but could not be used.
TEST(ProgramScript, FromEnvironment)
{
    TempDir dir;
    // Starts at a value that is neither result, so that the 0 expected below must have been
    // written by the call.
    int error = -1;
    {
        // Each setting of the variable lives in its own block, so it is undone before the next one
        // is made.
        ScopedEnv unset(kScriptEnvironment, std::nullopt);
        EXPECT_FALSE(CProgramScript::FromEnvironment(error));
        EXPECT_EQ(error, 0);
    }
    {
        ScopedEnv missing(kScriptEnvironment, dir.File("none.txt"));
        EXPECT_FALSE(CProgramScript::FromEnvironment(error));
        EXPECT_EQ(error, 1);
    }
    WriteBytes(dir.File("bad.txt"), "wait 10\nwait ten\n");
    {
        ScopedEnv bad(kScriptEnvironment, dir.File("bad.txt"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(CProgramScript::FromEnvironment(error));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, 1);
        EXPECT_NE(printed.find("line 2: wait: 'ten' is not a number"), std::string::npos) << printed;
    }
    WriteBytes(dir.File("good.txt"), "wait 10\nquit\n");
    ScopedEnv good(kScriptEnvironment, dir.File("good.txt"));
    auto script = CProgramScript::FromEnvironment(error);
    ASSERT_TRUE(script);
    EXPECT_EQ(error, 0);
    // Creating the script runs nothing; both steps, wait and quit, are still to come.
    EXPECT_EQ(script->StepsLeft(), 2u);
}

TEST(ProgramScript, DrivesBoxesKeysCommandsAndDumps)
{
    // The click at (70, 35) is inside the button, and each one opens the question anew. The first
    // is answered by the box step with No. The second stays open so that it can be dumped and
    // checked, and the press step then answers Yes. The click at (350, 350) is inside the probe,
    // which takes the text and keys after it.
    ScriptRig r("click 70 35\n"
                "box \"Save the changes to the picture?\" No\n"
                "wait 200\n"
                "click 70 35\n"
                "box \"Save the*\"\n"  // stays open
                "dump asking.png\n"
                "check popup 132\n"  // the box is a dialog of layout 132
                "press Yes\n"
                "popup none\n"
                "post 21003\n"
                "click 350 350\n"
                "text \"hi\"\n"
                "key ctrl+s\n"
                "key Escape\n"
                "close\n");
    ASSERT_TRUE(r.script);
    r.Run();
    // The message is only evaluated when the check fails, which means the list is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();
    EXPECT_EQ(r.script->StepsLeft(), 0u);
    // One answer for each click on the button, in order: No is 7 and Yes is 6.
    EXPECT_EQ(r.window->answers, (std::vector<int32_t>{7, 6}));
    EXPECT_EQ(r.window->commands, std::vector<uint32_t>{21003});
    EXPECT_EQ(r.window->closes, 1);
    // Ctrl+S: the control key, S with its control code; Escape with its code.
    EXPECT_EQ(r.Keys(), "hi[17][83]^S[27]^[");

    // The dump shows the box over the window: the middle differs from the
    // empty window's black corner.
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    ASSERT_EQ(platform::ReadFramePng(r.dir.File("asking.png"), pixels, w, h), 1);
    int32_t hostW = 0, hostH = 0;
    r.host->GetClientSize(hostW, hostH);
    EXPECT_EQ(w, hostW);
    EXPECT_EQ(h, hostH);
    // The pixels lie row after row, four bytes each, so pixel (x, y) starts at (y * w + x) * 4.
    auto at = [&](int32_t x, int32_t y) { return &pixels[(static_cast<size_t>(y) * w + x) * 4]; };
    int lit = 0;
    // Counts the pixels that are not black in a 40 by 40 square around the middle, leaving out the
    // fourth byte. The square has 1600 pixels, so the limit of 800 asks for more than half of
    // them.
    for (int32_t y = h / 2 - 20; y < h / 2 + 20; ++y)
        for (int32_t x = w / 2 - 20; x < w / 2 + 20; ++x) lit += (at(x, y)[0] | at(x, y)[1] | at(x, y)[2]) != 0;
    EXPECT_GT(lit, 800);
}

TEST(ProgramScript, FailuresNameTheLineAndEndTheRun)
{
    // Each message is a part of the expected failure text, found anywhere in it. The short
    // timeouts keep the cases that wait for something that never comes from taking the default
    // time. In "no such button" the star matches the rest of the question, so the box is accepted
    // and only the OK button, id 1, is missing.
    const struct {
        const char* name;
        const char* script;
        const char* message;
    } cases[] = {
        {"unexpected box", "click 70 35\nwait 500\nclose\n", "an unexpected message box showed: \"Save the changes"},
        {"box never shows", "timeout 300\nbox \"Nothing here\" OK\n", "the message box \"Nothing here\" did not show"},
        {"another box", "click 70 35\nbox \"Delete it?\" Yes\n", "expected the message box \"Delete it?\", but"},
        {"no such button", "click 70 35\nbox \"Save*\" OK\n", "the dialog shows no button 1"},
        {"no tab frame", "check tabs 1\n", "the window has no tab frame"},
        {"popup check", "check popup 9999\n", "no popup is open"},
        {"popup wait", "timeout 200\npopup 9999\n", "popup 9999 did not show; no popup is open"},
        {"menu wait", "timeout 200\nmenu\n", "no menu showed"},
        {"program runs on", "timeout 500\nwait 10\n", "the program still runs after the last step"},
        {"press without dialog", "press OK\n", "no dialog is open"},
        {"title", "check title \"Other\"\n", "the window title is \"tiny\", not \"Other\""},
    };
    for (const auto& c : cases) {
        // A new rig for each row, since a failed script has ended its run and its window cannot
        // serve another.
        ScriptRig r(c.script);
        ASSERT_TRUE(r.script) << c.name;
        testing::internal::CaptureStderr();
        r.Run();
        const std::string printed = testing::internal::GetCapturedStderr();
        // Exactly one entry: the first failure stops the script, so later steps such as "close"
        // add nothing.
        ASSERT_EQ(r.failures.size(), 1u) << c.name;
        EXPECT_NE(r.failures[0].find(c.message), std::string::npos) << c.name << ": " << r.failures[0];
        EXPECT_NE(printed.find("script line "), std::string::npos) << c.name;
        EXPECT_TRUE(r.script->Failed());
    }
}

// A menu fades in on the render thread, in real time; the menu step waits
// for it, and the item clicked right after reaches the menu's owner.
TEST(ProgramScript, MenuStepWaitsForTheMenuToShow)
{
    // The posted 77 makes the window open its menu at (200, 100). The click at y 131 falls into
    // the second row, 121 to 141, whose item has the id 102.
    ScriptRig r("post 77\n"
                "menu\n"
                "click 230 131\n"
                "popup none\n"
                "quit\n");
    ASSERT_TRUE(r.script);
    r.Run();
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();
    std::vector<intptr_t> chosen;
    // The probe gets other messages too, so only the menu commands are picked out; p1 holds the id
    // of the chosen item.
    for (const SpriteMessage& m : r.probe->messages) {
        if (m.code == kSmMenuCommand) chosen.push_back(m.p1);
    }
    EXPECT_EQ(chosen, std::vector<intptr_t>{102});
}

// The default on a failure: the process ends with the script's exit code.
TEST(ProgramScriptDeathTest, FailureEndsTheProcess)
{
    // This style starts the test program anew for the death test instead of only forking it, which
    // matters because a fork copies just the calling thread and the window draws on a second one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The rig is built inside the statement, so the window and the script exist only in the
    // process that is to die. The text is matched against what that process writes to stderr.
    EXPECT_EXIT(
        {
            ScriptRig r("check tabs 3\n", false);
            r.Run();
        },
        testing::ExitedWithCode(kScriptFailedExitCode), "script line 1: the window has no tab frame");
}
