// Runs the real brevant program of the build tree as a user meets it, for the
// whole-program tests: headless with a script (app/ProgramScript.h, format in
// tests/program/README.md), or in a real X window. Every run gets its own
// folders (settings, cache, runtime, temporary files, home), so runs neither
// see the user's files nor each other's, and a fake "xdg-open" on PATH
// records what the program asks the desktop to open.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/PixelBuffers.h"
#include "support/TempDir.h"

struct ProgramResult {
    int exitCode = -1;     // 128 + signal when killed; -1 when it did not end in time
    std::string output;    // standard output
    std::string errors;    // standard error (script failures, plain messages)
};

class ProgramRun {
public:
    ProgramRun();
    // Copies the run's frames to $BREVANT_TEST_FRAMES when it is set; ends a
    // program it started and did not wait for.
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Writes the script next to the run's frames and runs the program
    // headless with it, waiting up to timeoutMs of real time.
    ProgramResult RunScript(const std::string& script, const std::vector<std::string>& args = {},
                            int timeoutMs = 60000);
    // Starts the program without waiting. script empty: no script (the
    // program picks its window by the environment: extraEnv may name the X
    // display). Output goes to files named after tag.
    pid_t Start(const std::string& script, const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnv = {}, const std::string& tag = "run");
    ProgramResult Wait(pid_t pid, int timeoutMs = 60000, const std::string& tag = "run");

    // A file in the folder of scripts and frames (dump, signal, await).
    std::string Out(const std::string& name) const { return m_dir.File("out/" + name); }
    std::string ConfigDat() const { return m_dir.File("config/Brevant/config.dat"); }
    std::string TempFolder() const { return m_dir.File("tmp"); }
    // Everything left in the temporary folder, as paths below it.
    std::vector<std::string> TempFilesLeft() const;
    // The addresses the program handed to the desktop's opener, in order.
    std::vector<std::string> OpenedLinks() const;
    const std::string& Root() const { return m_dir.Path(); }
    // Runs start with the wizard after opening a photo turned off
    // (Editor\AutoWizard 0 in the settings); this drops that setting, so the
    // program starts with its own defaults.
    void UseDefaultSettings();
    std::string RegistryFile() const { return m_dir.File("config/Brevant/registry.txt"); }

private:
    std::vector<std::string> Environment(const std::vector<std::string>& extra) const;

    TempDir m_dir;
    std::vector<pid_t> m_running;  // started and not yet waited for
};

// The program of the build tree.
std::string ProgramPath();

// Loose comparison of two frames of the same layout: the mean absolute
// difference of the R, G and B values (0 to 255) over the area both cover;
// -1 when a file cannot be read.
double MeanFrameDifference(const std::string& pngA, const std::string& pngB);
// The mean of R, G and B over the frame; -1 when it cannot be read.
double MeanBrightness(const std::string& png);

// Pixels of a frame within tolerance of the colour in each of R, G and B;
// -1 when the file cannot be read.
int64_t CountNear(const std::string& png, Pixel8 colour, int tolerance = 30);
// A photo of one colour, written as PNG; false when it cannot be.
bool WriteSolidPng(const std::string& path, int32_t width, int32_t height, Pixel8 colour);

// Script lines that open a photo as most editing tests start: a 1280 x 800
// window, the settings' animations switched off, the photo (a file in the
// run's folder) dropped on the tab strip and open in its edit tab.
std::string OpenPhotoScript(const std::string& photo);
// The start of most scripts: a 1280 x 800 window whose animations are
// turned off in the settings dialog (OpenPhotoScript begins with it).
std::string AnimationsOffScript();
// Mean of R, G and B over a rectangle of a frame or screenshot (right and
// bottom exclusive); -1 when it cannot be read or the rectangle leaves it.
double MeanOver(const std::string& png, int left, int top, int right, int bottom);
// Script lines that open a dialog from the menu of an adjust strip button
// (button and item are window points "X Y"), wait for the dialog by its
// caption, run extra lines, move the slider with this control id twice to the
// right, keep the frame as frame.png and close the dialog with OK.
std::string StripDialogScript(const char* button, const char* item, const char* caption, int32_t slider,
                              const char* frame, const std::string& extra = "");

// A 2000 x 1500 photo of a warm ellipse with a soft edge and a purple ramp
// before a saturated blue backdrop (partly keyed pixels, whose alpha depends
// on the sensitivity), written as PNG; false when it cannot be.
bool WriteBlueScreenPhoto(const std::string& path);
// Script lines from the edit page of such a photo up to the after-matting
// question: the chroma-key page opened by its menu command, the backdrop
// picked with the picker at image point (87, 36), the sensitivity raised
// three steps while the run goes on, OK.
std::string ChromaKeyCutScript();
// Script lines that save the page from the edit view's save button through
// the save dialog's tile at card ("X Y"), the file chooser answered by choice.
std::string SaveFromDialogScript(const char* card, const std::string& choice);

// What a shell command prints on standard output, without the last line
// ends (for independent tools: identify, exiftool, djpeg).
std::string ShellOutput(const std::string& command);

// Real-time pauses in a script whose clock is a fake one, for what takes real
// time (frames of a fade, a document opening, loader threads): each Next()
// is a pair of script lines with which the program signals and then waits
// for this test's answer; AnswerAll answers each signal after settleMs.
class ScriptPauses {
public:
    std::string Next();
    void AnswerAll(const ProgramRun& run, int settleMs = 1200) const;

private:
    int m_count = 0;
};

// The program in a real X window, driven by xdotool and photographed with
// ImageMagick's import (DISPLAY must name the server). Each returns false
// when the tool fails or times out.
namespace xwindow {
// The id of the first window with exactly this title, waiting up to timeoutMs.
bool Find(const std::string& title, std::string& id, int timeoutMs = 30000);
bool Size(const std::string& id, int& width, int& height);
bool Screenshot(const std::string& id, const std::string& png);
// Takes screenshots until one is brighter than minBrightness (drawn).
bool WaitForDrawn(const std::string& id, const std::string& png, double minBrightness = 8, int timeoutMs = 20000);
bool Click(const std::string& id, int x, int y);
bool Key(const std::string& id, const std::string& key);
// The window's place on the screen and its size.
bool Geometry(const std::string& id, int& x, int& y, int& width, int& height);
// Runs xdotool with these arguments (a chain such as mousemove, mousedown,
// sleep, mouseup).
bool Xdotool(std::vector<std::string> args);
// Takes screenshots until one differs from before by a mean of more than
// minDifference (see MeanFrameDifference).
bool WaitForChange(const std::string& id, const std::string& before, const std::string& png,
                   int timeoutMs = 15000, double minDifference = 1.0);
// A program run in a real window ended well: exit code 0, or the only
// failure is a leak the sanitizer found in the desktop bus library the
// window system loads (it keeps a buffer until process end).
bool EndedCleanly(const ProgramResult& ended);
void Pause(int ms);

// The program started in a real window on an X display: its window found,
// drawn (photographed as x-start.png in the run's folder) and measured.
struct Program {
    pid_t pid = 0;
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
    std::string failure;  // what went wrong, when a call below returned false
};
bool Start(ProgramRun& run, const std::string& display, Program& program);
// Drops files on the empty middle of the tab strip, as a file manager does,
// and waits until the page they open has shown and settled (x-opened.png).
bool DropOnTabStrip(const ProgramRun& run, const std::string& display, Program& program,
                    const std::vector<std::string>& files);
// The album's first photo (the list's second cell, after "..") selected and
// opened with the toolbar's "Edit"; waits until its page has shown and
// settled (x-album.png, x-opened.png).
bool OpenFirstAlbumPhoto(const ProgramRun& run, Program& program);
}  // namespace xwindow

// Start sequences and menu picks that the real-window tests share.
namespace xwindow {
// A click after the pointer rested two pixels to the left, so the control
// under it sees the pointer arrive before the press; repeated clicks come
// 80 ms apart.
bool ClickBeside(const std::string& id, int x, int y, int clicks = 1);
// The photo written by write as the album's only photo (home/Pictures/
// photo.png), the program started and that photo opened (see Start and
// OpenFirstAlbumPhoto).
bool StartWithAlbumPhoto(ProgramRun& run, const std::string& display, Program& program,
                         bool (*write)(const std::string& path));
// A button's menu opened over the page in x-opened.png (x-menu.png once it
// has faded in) and one of its items clicked; waits until the window has
// changed from the menu and settled, photographed as shown in the run's
// folder.
struct MenuTiming {
    bool clickBeside = false;    // ClickBeside rather than Click
    int menuSettleMs = 1000;     // the menu fades in
    int timeoutMs = 15000;       // for what the item opens
    double minDifference = 1.0;  // see WaitForChange
    int settleMs = 1500;
};
bool PickFromMenu(const ProgramRun& run, Program& program, int buttonX, int buttonY, int itemX, int itemY,
                  const std::string& shown, const MenuTiming& timing = {});
// The adjust strip's Masking button and the item of its menu at itemY (525
// chroma key, 545 in/out matting): the matting page, as x-matting.png.
bool OpenMattingPage(const ProgramRun& run, Program& program, int itemY, int timeoutMs = 15000);
}  // namespace xwindow

namespace xwindow {
// The matting page's OK (pressed again once when the question does not come
// within firstWaitMs, as a press before the pointer's arrival is lost), then
// the question's "duplicate" card: back on the edit page with the cut-out
// as a new layer. before is the page's last screenshot; the question and
// the result are photographed as x-choice.png and x-done.png.
bool KeepMattingAsDuplicate(const ProgramRun& run, Program& program, const std::string& before, int firstWaitMs);
}  // namespace xwindow

// A crop at (ox, oy) of a scene of disks of random colour, size and place on
// a ramp (no period, so aligning two crops has one answer), brightened by
// lift, written as PNG: bursts and exposures for the album's merges.
bool WriteSceneCrop(const std::string& path, int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t lift);
// The album merges' photos in folder: a burst of three shifted crops of the
// scene (a, b, c) and two brighter exposures of it (d, e), all 1100 x 1040.
bool WriteMergeBurst(const std::string& folder);

namespace xwindow {
// The desktop's file chooser for a real-window run: a stand-in "zenity"
// first on the run's PATH that answers each question with the next of these
// paths, and cancels once they are used up.
void InstallFileChooser(const ProgramRun& run, const std::vector<std::string>& answers);
// The mean absolute difference of R, G and B over a rectangle of two
// screenshots (right and bottom exclusive); -1 when one cannot be read or
// the rectangle leaves it.
double MeanDifferenceOver(const std::string& pngA, const std::string& pngB, int left, int top, int right,
                          int bottom);
// Takes screenshots into png until two in a row are alike (fades, previews
// and tab switches have ended), at most timeoutMs; false when the picture
// never settled (png then holds the last screenshot).
bool WaitForSteady(const std::string& id, const std::string& png, int timeoutMs = 20000);
// A click as a user makes it: the pointer arrives beside the point, then on
// it, then presses. Then waits until the picture differs from before by more
// than minDifference and has settled, kept as png.
bool ClickAndSettle(const std::string& id, int x, int y, const std::string& before, const std::string& png,
                    double minDifference = 1.0, int timeoutMs = 30000);
// The same for a key (xdotool's name: "ctrl+z", "Escape", "y").
bool KeyAndSettle(const std::string& id, const std::string& key, const std::string& before, const std::string& png,
                  double minDifference = 1.0, int timeoutMs = 30000);
// Waits until the window differs from the run's screenshot before by more
// than minDifference (kept as after), lets it settle for settleMs and takes
// after anew.
bool Step(const Program& program, const ProgramRun& run, const std::string& before, const std::string& after,
          int timeoutMs = 20000, int settleMs = 1500, double minDifference = 1.0);
}  // namespace xwindow
// A window point of a script ("X Y").
struct WindowPoint {
    int32_t x = 0;
    int32_t y = 0;
};
// Eight points around an ellipse (centre, radii), clockwise from the right.
std::vector<WindowPoint> Octagon(WindowPoint centre, int32_t rx, int32_t ry);
// Script lines that mark a subject on the in/out matting page of a 1280 x 800
// window: its inside polygon tool, a polygon clicked through the inside
// points (closed by a double click on the last), its outside polygon tool,
// the outside polygon, frame marked.png, then the create button.
std::string InOutMarksScript(const std::vector<WindowPoint>& inside, const std::vector<WindowPoint>& outside);
// An 800 x 600 photo of a striped orange ellipse (centre 400, 300; radii
// 200, 170) on random coloured blocks, with a patch of the subject's colour
// touching its right edge (columns 596 to 619, rows 290 to 309) that the
// in/out matting takes for part of the subject (left out when withPatch is
// false); PNG. False when it cannot be written.
bool WriteBusyBackgroundPhoto(const std::string& path, bool withPatch = true);

// Script lines from the album's start (its list showing the Pictures folder
// with one folder in it) that open that folder, select its first photo and
// open it with the toolbar's "Edit": the list and the page fill in real
// time, waited for with two pauses.
std::string AlbumEditFirstPhotoScript(ScriptPauses& pauses);
// What Pillow reads in the two layers the after-matting "Separate" leaves
// of the busy photo above, saved as PNG: their modes and the photo layer's
// size; whether the subject's size lies between the ellipse and the outer
// mark; "fit" when at one placement (found near the top-left of what the
// photo layer gave away) both alphas add up to full opacity; the subject's
// alpha at the ellipse's middle with whether more than 45 % of it is opaque
// and more than 15 % clear; the photo layer's alpha at the middle, at two
// corners and in the patch beside the ellipse.
std::string SeparatedLayersReport(const std::string& subjectPng, const std::string& backgroundPng);

namespace xwindow {
// Waits until the file exists and is not empty.
bool WaitForFile(const std::string& path, int timeoutMs);
// Moves the started program's window to the screen's top-left corner, gives
// it this size and waits until it has drawn itself anew (x-start.png then
// shows it); program's place and size follow.
bool Resize(const ProgramRun& run, Program& program, int width, int height);
}  // namespace xwindow

// A photo whose top-left quarter is red and the rest blue, written by
// ImageMagick (its type by the name).
void WriteQuarterPhoto(const std::string& path, int width, int height);
// A 300 x 200 teal photo with an orange rectangle (20,20 to 150,120), written
// by ImageMagick in the format the path's extension names. False when it
// cannot be written.
bool WriteTealOrangePhoto(const std::string& path);
// How identify and Pillow read such a photo after a step: "TYPE W H" and
// the colours at the middles of its quarters (top left, top right, bottom
// left, bottom right), e.g. "JPEG 180 240 red blue blue blue".
std::string QuarterPhotoReport(const std::string& path);
