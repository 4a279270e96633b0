// The album as a user browses it: a folder item opens the folder, a photo
// opens full-window and the arrow keys step through the folder with
// wrap-around, Esc closes it, ".." goes back up, and "Edit" on the toolbar
// opens the selected photo in an edit tab; "Go Album" comes back, and the
// album menu's Exit closes the program through its question.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppData.h"
#include "core/BVDoc.h"
#include "core/ImageCodec.h"
#include "core/ProjectFile.h"
#include "core/PixelBuffers.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "program/ProgramHarness.h"

TEST(ProgramAlbum, BrowsePreviewAndEdit)
{
    ProgramRun run;
    const std::string pictures = run.Root() + "/home/Pictures";
    std::filesystem::create_directories(pictures + "/Trip");
    const Pixel8 red{0, 0, 230, 255}, green{0, 230, 0, 255};
    ASSERT_TRUE(WriteSolidPng(pictures + "/Trip/green.png", 300, 200, green));
    ASSERT_TRUE(WriteSolidPng(pictures + "/Trip/red.png", 300, 200, red));

    // The script's clock is a fake one, while frames (the cross-fade) and
    // the opening of a document take real time: at each "pause" the script
    // signals, and this test answers after a while of real time.
    ScriptPauses pauses;
    auto pause = [&pauses] { return pauses.Next(); };
    // The list's cells: "..", then the folders and photos by name; the
    // second cell is at (470, 180) in the window.
    std::string script = "wait 1500\n"
                         "dblclick 470 180\n"  // Trip
                         "wait 1500\n"
                         "dblclick 470 180\n";  // green.png: the preview
    script += pause() + "dump green.png\nkey Right\n";
    script += pause() + "dump red.png\nkey Right\n";  // past the last photo: back to the first
    script += pause() + "dump wrapped.png\nkey Escape\n";
    script += pause() + "dump closed.png\n"
                        "dblclick 370 180\n"  // ".." back to Pictures
                        "wait 1000\n"
                        "dump pictures.png\n"
                        "dblclick 470 180\n";  // Trip again
    script += pause() + "click 470 180\n"  // select green.png
                        "wait 300\n"
                        "move 484 91\n"
                        "wait 300\n"
                        "click 484 91\n";  // Edit
    script += pause() + "check tabs 2\nclick 204 56\n";  // back to the album tab
    script += pause() + "move 347 91\nwait 300\nclick 347 91\n";  // the album menu
    script += pause() + "click 352 320\nbox closeProgram Yes\n";  // Exit
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, 0) << r.errors;

    // The preview shows the photo 1:1 (300 x 200) over the darkened album.
    EXPECT_GT(CountNear(run.Out("green.png"), green), 50000);
    EXPECT_GT(CountNear(run.Out("red.png"), red), 50000);
    EXPECT_LT(CountNear(run.Out("red.png"), green), 5000);
    EXPECT_GT(CountNear(run.Out("wrapped.png"), green), 50000);
    // Closed: only the list's small thumbnails are left.
    EXPECT_LT(CountNear(run.Out("closed.png"), green), 20000);
    // Up in Pictures: the folder holds no photo of its own.
    EXPECT_LT(CountNear(run.Out("pictures.png"), red), 2000);
}

TEST(ProgramAlbum, OpenProjectUsesThePathKeptInside)
{
    ProgramRun run;
    std::filesystem::create_directories(run.Root() + "/home/Pictures");
    {
        CBVDoc doc;
        ScopedImage<ImageBGRA16> layer;
        ASSERT_EQ(CreateImageBGRA16(*layer, 40, 30), 1);
        ASSERT_EQ(doc.AddLayerFromImage(*layer, u"one", -1), 1);
        doc.SetPath(u"/photos/before-the-move/harbour.jpg");
        ASSERT_EQ(SaveProjectFile(run.Out("moved.bvdoc"), doc, nullptr), 1);
    }
    ScriptPauses pauses;
    auto pause = [&pauses] { return pauses.Next(); };
    std::string script = "wait 1500\nchoose moved.bvdoc\n";
    script += pause() + "move 347 91\nwait 300\nclick 347 91\n";
    script += pause() + "click 380 290\n";  // the album menu's "Open project..."
    script += pause() + "check tabs 2\ncheck caption harbour*\nquit\n";
    const pid_t pid = run.Start(script, {});
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
}
