// End to end on a real X server: text typed with xdotool lands in an edit
// field, and text copied with xclip pastes into it and back, non-ASCII
// included. Uses the session's display, else a private Xvfb; skipped
// without either, or without xdotool and xclip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "SpriteTestKit.h"
#include "support/ScopedEnv.h"
#include "support/XServer.h"
#include "platform/SdlWindow.h"
#include "ui/EditSprite.h"

namespace {


std::string ReadCommand(const char* command)
{
    std::string out;
    if (FILE* p = popen(command, "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

}  // namespace

TEST(EditXdotool, TypedAndPastedTextReachesTheEditAndCopiesBack)
{
    if (!HaveProgram("xdotool") || !HaveProgram("xclip")) GTEST_SKIP() << "needs xdotool and xclip";
    XServer server;  // the session's display, or a private Xvfb
    if (!server.Ready()) GTEST_SKIP() << server.Reason();
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    ScopedEnv software("SDL_FRAMEBUFFER_ACCELERATION", "0");
    platform::SetScaleOverride(1.0);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    platform::CSdlWindow host;
    ASSERT_EQ(host.Create(u"Brevant edit xdotool", 400, 120), 1);
    {
        CTestRenderWindow window(host);
        ASSERT_EQ(window.Create(false), 1);
        auto edit = std::make_unique<CEditSprite>();
        edit->Create(&window, nullptr, 9, 10, 10, 390, 34, 2);
        edit->InitFromTemplate(u"");
        window.AddTopLevelSprite(edit.get());
        window.SetFocusSprite(edit.get(), 0);

        auto runUntil = [&](const std::function<bool()>& done, uint32_t ms) {
            RunFramesUntil(host, window, done, ms);
        };
        runUntil([] { return false; }, 300);
        int typed = -1;
        std::thread typer([&] {
            typed = std::system("xdotool search --sync --name 'Brevant edit xdotool' windowfocus --sync %1 "
                                "type --delay 30 'abc 12'");
        });
        runUntil([&] { return edit->TextValue() == u"abc 12"; }, 10000);
        typer.join();
        EXPECT_EQ(typed, 0);
        EXPECT_EQ(edit->TextValue(), u"abc 12");

        // Paste what another program put on the clipboard, non-ASCII included.
        ASSERT_EQ(std::system("printf '\\303\\251t\\303\\251 \\344\\270\\226' | xclip -selection clipboard"), 0);
        runUntil([] { return false; }, 200);
        edit->SetTextValue(u"");
        edit->OnChar(22, 1, 0);
        EXPECT_EQ(edit->TextValue(), u"\u00e9t\u00e9 \u4e16");

        // And back out to another program.
        edit->SelectAll();
        edit->OnChar(3, 1, 0);
        std::string copied;
        std::thread reader([&] { copied = ReadCommand("xclip -selection clipboard -o"); });
        runUntil([&] { return !copied.empty(); }, 3000);
        reader.join();
        EXPECT_EQ(copied, "\xc3\xa9t\xc3\xa9 \xe4\xb8\x96");
        window.RemoveSprite(edit.get());
    }
    SetProgramFolder(u"");
    platform::SetScaleOverride(0);
}
