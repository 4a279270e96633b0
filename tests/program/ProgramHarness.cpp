/*
 * Starts the built program in a child process with its own throw-away folders and environment,
 * drives it, and measures the frames it leaves. A run goes either headless, with a script under
 * SDL's dummy driver, or with a real window on an X display worked through xdotool. Start spawns
 * and remembers the process, Wait collects its exit code and output, and the destructor ends what
 * was not waited for. The script helpers return text to be joined into one script, while the photo
 * writers prepare input files. The window steps hand screenshots such as x-start.png and
 * x-opened.png on to the next step as its reference, so their order matters, and many note what
 * went wrong in Program::failure.
 */
#include "program/ProgramHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/ImageCodec.h"
#include "platform/WindowPng.h"
#include "program/XDndDrop.h"
#include "support/RunPython.h"
#include "support/XServer.h"

extern char** environ;

namespace {

// Records every address the program opens, one a line, instead of starting
// a browser.
// SDL's X11 start-up leaves a block of the D-Bus library behind that nothing
// can free (the test programs say the same in support/XServer.cpp).
constexpr const char* kLeakSuppressions = "leak:libdbus-1.so\n";

// The script finds its list through $0: run from bin/xdg-open it appends to opened.txt one folder
// above bin, which is where OpenedLinks reads. It is found before a real xdg-open because
// Environment puts bin first in PATH.
constexpr const char* kFakeOpener =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened.txt\"\n";

// The mode is set after the creation, so the umask has no say in it. The XDG rules ask for 0700 on
// the runtime folder, which is one of those made here. Parents that had to be created on the way
// keep their default mode.
void MakeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), 0700);
}

// Blank lines are dropped, so a closing newline adds no entry and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

// The macro is a string literal joined to the name at compile time, so the path is fixed when the
// tests are built.
std::string ProgramPath() { return BREVANT_BINARY_DIR "/brevant"; }

// Lays out the folders that Environment later points the program to. The folders come first
// because the files written below go into them.
ProgramRun::ProgramRun()
{
    for (const char* folder : {"config", "cache", "run", "tmp", "home", "out", "bin"}) MakeFolder(m_dir.File(folder));
    const std::string opener = m_dir.File("bin/xdg-open");
    WriteBytes(opener, kFakeOpener);
    ::chmod(opener.c_str(), 0755);
    WriteBytes(m_dir.File("lsan.supp"), kLeakSuppressions);
    // The wizard would open after every photo: runs start with it off.
    MakeFolder(m_dir.File("config/Brevant"));
    WriteBytes(RegistryFile(), "[Software\\Marnaq\\Brevant\\Editor]\n\"AutoWizard\"=dword:0\n");
}

// Takes away the registry file the constructor wrote, for tests that want the program's own
// defaults. Call it before Start, so that the program does not find the file; a file already gone
// is no error.
void ProgramRun::UseDefaultSettings() { std::remove(RegistryFile().c_str()); }

// m_running holds the processes that Start added and Wait has not taken out again, so a test that
// waited for its program finds nothing to end here.
ProgramRun::~ProgramRun()
{
    // A test that stopped early (a failed assertion) leaves no program
    // behind: it would hold the single-instance lock of its folders and run
    // on beside later tests.
    for (pid_t pid : m_running) {
        ::kill(pid, SIGKILL);
        // The blocking waitpid collects the killed child, so no zombie stays and the process has
        // stopped writing before the frames are copied.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // Frames to look at after the run: BREVANT_TEST_FRAMES names a folder.
    const char* keep = std::getenv("BREVANT_TEST_FRAMES");
    if (keep == nullptr || *keep == 0) return;
    // The error_code overloads matter in a destructor: a folder that cannot be made or listed, or
    // a copy that fails, must not throw from here.
    std::error_code ec;
    std::filesystem::create_directories(keep, ec);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("out"), ec)) {
        if (entry.path().extension() == ".png") {
            // Frames land flat under their own names, so a later run that dumps the same name
            // replaces the earlier frame.
            std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
}

// Builds the child's whole environment instead of passing on the test's own. A variable that is
// neither listed here nor in extra does not reach the program; DISPLAY, for one, has to come
// through extra.
std::vector<std::string> ProgramRun::Environment(const std::vector<std::string>& extra) const
{
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {
        "BREVANT_HOME=" BREVANT_BINARY_DIR,
        "XDG_CONFIG_HOME=" + m_dir.File("config"),
        "XDG_CACHE_HOME=" + m_dir.File("cache"),
        "XDG_RUNTIME_DIR=" + m_dir.File("run"),
        "BREVANT_TMP=" + m_dir.File("tmp"),
        "HOME=" + m_dir.File("home"),
        "PATH=" + m_dir.File("bin") + ":" + (path ? path : "/usr/bin:/bin"),
        "BREVANT_SCALE=1",
    };
    // Sanitizer settings of the test run reach the program too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG", "LC_ALL", "XAUTHORITY"}) {
        // Unset variables are left out rather than passed on empty, since a program can tell the
        // two apart.
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // The suppression file is appended to the caller's options with a colon. With
    // LSAN_OPTIONS=verbosity=1 outside, the child gets verbosity=1:suppressions= and the path;
    // with none or an empty one it gets the suppressions alone.
    env.push_back("LSAN_OPTIONS=" + std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                  "suppressions=" + m_dir.File("lsan.supp"));
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// A non-empty script is saved to a file and makes the run headless; with an empty one the caller
// picks the video driver through extraEnv. The tag names the script, stdout and stderr files, so
// programs running side by side in one ProgramRun need different tags, and Wait needs the same tag
// to find the output. Returns -1 when the spawn fails.
pid_t ProgramRun::Start(const std::string& script, const std::vector<std::string>& args,
                        const std::vector<std::string>& extraEnv, const std::string& tag)
{
    std::vector<std::string> extra = extraEnv;
    if (!script.empty()) {
        const std::string scriptPath = Out(tag + ".script");
        WriteBytes(scriptPath, script);
        extra.push_back("BREVANT_SCRIPT=" + scriptPath);
        extra.push_back("SDL_VIDEODRIVER=dummy");
    }
    std::vector<std::string> env = Environment(extra);
    std::vector<std::string> argv = {ProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // These arrays point into the strings of argv and env, so neither vector may change between
    // here and the spawn. Both arrays end with a null pointer, as exec expects.
    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string outPath = m_dir.File(tag + ".stdout");
    const std::string errPath = m_dir.File(tag + ".stderr");
    // The child carries these out in the order they were added, before the program is loaded.
    // Since the change to the home folder is among them, a relative program path would be looked
    // up there and not in the test's folder.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addchdir_np(&actions, m_dir.File("home").c_str());
    pid_t pid = -1;
    // posix_spawn takes the path as it stands, without a PATH search, and returns the error number
    // itself instead of setting errno; hence the comparison with 0 below.
    const int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    // From here on the destructor owns the process until Wait takes it over.
    m_running.push_back(pid);
    return pid;
}

// Polls until the process ends or the time is up. The exit code is the program's own when it
// exits, 128 plus the signal number when a signal ended it (SIGSEGV, 11, gives 139), and -1 when
// it had to be killed here.
ProgramResult ProgramRun::Wait(pid_t pid, int timeoutMs, const std::string& tag)
{
    ProgramResult result;
    // A failed Start hands in -1. It must not go further: waitpid and kill both read -1 as a whole
    // group of processes, not as one.
    if (pid <= 0) return result;
    // Taken out first, because each way through the rest collects or kills the process. Left in
    // the list, its number could belong to another process by the time the destructor sends its
    // signal.
    m_running.erase(std::remove(m_running.begin(), m_running.end(), pid), m_running.end());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool ended = false;
    for (;;) {
        // WNOHANG makes this return 0 while the child still runs, so the loop can look at the
        // clock between tries.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        // A negative result means there is no such child to wait for, so more tries would not
        // help; it is treated like a timeout.
        if (r < 0 || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.exitCode = -1;
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitCode = 128 + WTERMSIG(status);
    }
    // Read only after the process is gone, so the files hold what it wrote up to its end, also
    // after a kill.
    result.output = ReadBytes(m_dir.File(tag + ".stdout"));
    result.errors = ReadBytes(m_dir.File(tag + ".stderr"));
    return result;
}

// Start and Wait in one go, for scripts that need nothing from the test while they run. A failed
// spawn passes through as -1, and Wait then returns at once.
ProgramResult ProgramRun::RunScript(const std::string& script, const std::vector<std::string>& args, int timeoutMs)
{
    return Wait(Start(script, args), timeoutMs);
}

// Lists files and folders at every depth, as paths relative to the temp folder. An error ends the
// walk without a throw, so a folder that does not exist gives an empty list.
std::vector<std::string> ProgramRun::TempFilesLeft() const
{
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(TempFolder(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        left.push_back(std::filesystem::relative(it->path(), TempFolder()).string());
    }
    return left;
}

// The list is in the order the fake opener was called, with one entry for each call.
std::vector<std::string> ProgramRun::OpenedLinks() const { return Lines(ReadBytes(m_dir.File("opened.txt"))); }

// The mean absolute difference of the blue, green and red bytes, from 0 to 255; alpha is left out.
// If half of the picture changes by 10 in all three channels, the result is 5. An unreadable or
// empty frame gives -1, which lies below the thresholds that wait for a change.
double MeanFrameDifference(const std::string& pngA, const std::string& pngB)
{
    std::vector<uint8_t> a, b;
    int32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (!platform::ReadFramePng(pngA, a, wa, ha) || !platform::ReadFramePng(pngB, b, wb, hb)) return -1;
    // Frames of different size are compared over their shared top-left part: 1280 x 800 against
    // 1024 x 700 covers 1024 x 700.
    const int32_t w = std::min(wa, wb), h = std::min(ha, hb);
    if (w <= 0 || h <= 0) return -1;
    double sum = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The row offset uses each frame's own width, not the shared w; otherwise the rows of
            // the wider frame would drift.
            const uint8_t* p = &a[(static_cast<size_t>(y) * wa + x) * 4];
            const uint8_t* q = &b[(static_cast<size_t>(y) * wb + x) * 4];
            for (int c = 0; c < 3; ++c) sum += std::abs(int{p[c]} - int{q[c]});
        }
    }
    return sum / (3.0 * w * h);
}

// The mean of the three colour channels over the whole frame, 0 for black and 255 for white, or -1
// if the file cannot be read.
double MeanBrightness(const std::string& png)
{
    std::vector<uint8_t> p;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, p, w, h)) return -1;
    double sum = 0;
    // The test is written as i + 3 < size because size - 3 would wrap around for an empty buffer.
    for (size_t i = 0; i + 3 < p.size(); i += 4) sum += p[i] + p[i + 1] + p[i + 2];
    return sum / (3.0 * w * h);
}

// Counts the pixels whose three channels each differ from the colour by less than the tolerance.
// The comparison is strict: a tolerance of 1 takes exact matches only, and 0 matches nothing.
// Returns -1 if the file cannot be read, so a count of 0 means that the frame was looked at.
int64_t CountNear(const std::string& png, Pixel8 colour, int tolerance)
{
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, px, w, h)) return -1;
    int64_t n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        // The frame's bytes are in the order blue, green, red, alpha, so index 0 goes with
        // colour.b.
        n += std::abs(px[i] - colour.b) < tolerance && std::abs(px[i + 1] - colour.g) < tolerance &&
             std::abs(px[i + 2] - colour.r) < tolerance;
    }
    return n;
}

bool WriteSolidPng(const std::string& path, int32_t width, int32_t height, Pixel8 colour)
{
    ScopedImage<ImageBGRA8> image;
    // Both image calls report success as 1, so the results are compared with 1 instead of being
    // taken as true or false.
    if (CreateImageBGRA8(*image, width, height) != 1) return false;
    std::fill(image->Pixels(), image->Pixels() + image->pixelCount, colour);
    return SaveImageFile(*image, path, 0) == 1;
}

// Belongs at the front of a script: the fixed coordinates in later lines are measured on the 1280
// x 800 screen set here. It ends with no dialog open, so the lines that follow act on the main
// window.
std::string AnimationsOffScript()
{
    return "screen 1280 800\n"
           "wait 1500\n"
           "post 21006\n"
           "dialog dlgSettings\n"
           "press 1219\n"  // animations off
           "press OK\n"
           "popup none\n";
}

// The mean over a rectangle whose right and bottom edges are exclusive: 10, 10, 12, 11 covers two
// pixels and divides the sum by 6. A rectangle reaching past the right or bottom of the frame
// gives -1. The caller has to pass a left and top of at least 0 and a rectangle that is not empty.
double MeanOver(const std::string& png, int left, int top, int right, int bottom)
{
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    if (!platform::ReadFramePng(png, px, w, h) || right > w || bottom > h) return -1;
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            sum += p[0] + p[1] + p[2];
        }
    }
    return sum / (3.0 * (right - left) * (bottom - top));
}

// The drop goes to the tab strip at height 56, the same height DropOnTabStrip uses on a real
// window. The last line expects exactly two tabs, so this fits the start of a run, before other
// pages are open.
std::string OpenPhotoScript(const std::string& photo)
{
    return AnimationsOffScript() +
           "drop 600 56 " + photo + "\n"
           "wait 1000\n"
           "check tabs 2\n";
}

// Opens a menu, picks an item and waits for the dialog with the given caption, then moves one
// slider two steps with the keyboard, dumps the dialog and confirms it. Button and item are "x y"
// texts, and frame is a name without its ending: "blur" dumps blur.png. The lines in extra run
// before the slider is touched and have to end with a newline.
std::string StripDialogScript(const char* button, const char* item, const char* caption, int32_t slider,
                              const char* frame, const std::string& extra)
{
    // The first piece is made a std::string so that the plus signs join text; two char pointers
    // cannot be added.
    return std::string("click ") + button + "\nmenu\nclick " + item + "\ndialog " + caption + "\n" + extra +
           "press " + std::to_string(slider) + "\nkey Right\nwait 200\nkey Right\nwait 500\ndump " + frame +
           ".png\npress OK\npopup none\nwait 300\n";
}

// A 2000 x 1500 photo with a plain blue ground and an orange ellipse around (1000, 800), 500 wide
// and 450 high from the centre. A strip in columns 1300 to 1899 runs from (40, 30, 80) to (167,
// 157, 207), which gives the blue screen colours that are near it and far from it. The blur
// softens the edges, so that a cut has partly covered pixels to deal with.
bool WriteBlueScreenPhoto(const std::string& path)
{
    const std::string script =
        "import sys\n"
        "import numpy as np\n"
        "from PIL import Image, ImageFilter\n"
        "h, w = 1500, 2000\n"
        "img = np.zeros((h, w, 3), np.uint8); img[:] = (20, 60, 210)\n"
        "yy, xx = np.mgrid[0:h, 0:w]\n"
        "img[((xx - 1000) ** 2 / 500 ** 2 + (yy - 800) ** 2 / 450 ** 2) <= 1] = (200, 120, 60)\n"
        "img[100:300, 1300:1900] = np.linspace(0, 255, 600, dtype=np.uint8)[None, :, None] // 2 + (40, 30, 80)\n"
        "Image.fromarray(img).filter(ImageFilter.GaussianBlur(6)).save(sys.stdin.read().strip())\n";
    bool ok = false;
    // The path goes in through standard input, so it needs no quoting inside the Python text.
    RunPython(script, path, ok);
    return ok;
}

// Starts from an open photo page, since the check for three tabs counts the matting page on top of
// two others, and leaves the dialog dlgAfterMatting open for the caller to answer. The colour is
// picked at window point (100, 150), which is photo pixel (87, 36); in the photo of
// WriteBlueScreenPhoto that is plain blue ground.
std::string ChromaKeyCutScript()
{
    // The matting page's view shows the photo at 100 % from its top-left at
    // window (13, 114); the picker button, the sensitivity slider's plus
    // button and OK are in the right column.
    return "post 23001\n"
           "wait 1000\n"
           "check tabs 3\n"
           "check caption pageBluescreen\n"
           "dump opened.png\n"
           "move 1050 132\n"
           "click 1050 132\n"
           "wait 300\n"
           "dump picking.png\n"
           "move 100 150\n"
           "click 100 150\n"
           // Three steps up while the run goes on: 53.
           "move 1204 139\n"
           "click 1204 139\n"
           "click 1204 139\n"
           "click 1204 139\n"
           "dump running.png\n"
           // OK waits for the run and the rerun behind a small box.
           "move 1098 765\n"
           "click 1098 765\n"
           "dialog dlgAfterMatting\n"
           "wait 300\n";
}

// The card is an "x y" text. The choice stands before the click on the card, so that the file
// chooser's answer is already set when the card asks for it.
std::string SaveFromDialogScript(const char* card, const std::string& choice)
{
    return std::string("click 262 94\ndialog dlgSave\nchoose ") + choice + "\nclick " + card +
           "\npopup none\nwait 300\n";
}

// Returns what the command wrote to standard output, without the line ends at its end, much as the
// shell's $(...) does. The exit status and standard error are not part of the result, and a shell
// that cannot be started gives empty text.
std::string ShellOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The first call gives "signal s1" and "await g1 20000", the second s2 and g2, and so on.
// AnswerAll answers by rising number, so the pieces have to stand in the script in the order in
// which they were made, and all of them must be made before AnswerAll runs.
std::string ScriptPauses::Next()
{
    ++m_count;
    const std::string k = std::to_string(m_count);
    return "signal s" + k + "\nawait g" + k + " 20000\n";
}

// Gives the program's threads real time at each pause: it waits for the script's signal file,
// sleeps settleMs on the real clock and then writes the file the script is waiting for. Call it
// between Start and Wait.
void ScriptPauses::AnswerAll(const ProgramRun& run, int settleMs) const
{
    for (int k = 1; k <= m_count; ++k) {
        const std::string signal = run.Out("s" + std::to_string(k));
        // 2400 tries of 50 ms make 120 seconds. After that the answer is written all the same, so
        // a program that ended early does not hang the test, but it costs this time for each pause
        // still open.
        for (int i = 0; i < 2400 && !std::filesystem::exists(signal); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        WriteBytes(run.Out("g" + std::to_string(k)), "");
    }
}

namespace xwindow {

namespace {

// Success means that the tool ended by itself with exit code 0 within the time.
bool Run(const std::vector<std::string>& argv, std::string& output, int timeoutMs = 15000)
{
    return RunCapture(argv, timeoutMs, output) == 0;
}

}  // namespace

// With --sync xdotool itself waits until a window matches, so timeoutMs bounds the tool's run and
// no loop is needed here. The title is put into an anchored regular expression: a longer title
// does not match, and special characters in it count as pattern. Of several matches the first is
// taken.
bool Find(const std::string& title, std::string& id, int timeoutMs)
{
    std::string output;
    if (!Run({"xdotool", "search", "--sync", "--name", "^" + title + "$"}, output, timeoutMs)) return false;
    const std::vector<std::string> ids = Lines(output);
    if (ids.empty()) return false;
    id = ids.front();
    return true;
}

// Reads the tool's KEY=value lines; the numbers added to the pointer skip the key, so WIDTH=1280
// is read from its seventh character. The results stay untouched if the tool fails and are set to
// 0 before the reading, so that a missing size shows up as false.
bool Geometry(const std::string& id, int& x, int& y, int& width, int& height)
{
    std::string output;
    if (!Run({"xdotool", "getwindowgeometry", "--shell", id}, output)) return false;
    x = y = width = height = 0;
    for (const std::string& line : Lines(output)) {
        if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
        if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    return width > 0 && height > 0;
}

bool Size(const std::string& id, int& width, int& height)
{
    int x = 0, y = 0;
    return Geometry(id, x, y, width, height);
}

// The arguments are taken by value because the tool's name is put in front of them. Several
// xdotool commands may be chained in one call and then run in one process.
bool Xdotool(std::vector<std::string> args)
{
    std::string output;
    args.insert(args.begin(), "xdotool");
    return Run(args, output);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Takes screenshots into png until one differs from the frame before by more than minDifference.
// On success png holds the changed frame, which may still be in the middle of an animation;
// callers pause and take it again. A failed screenshot counts as no change.
bool WaitForChange(const std::string& id, const std::string& before, const std::string& png, int timeoutMs,
                   double minDifference)
{
    // Only the pauses are counted, not the time the screenshots take: 60000 means up to 200 tries
    // and can last longer than a minute.
    for (int waited = 0; waited < timeoutMs; waited += 300) {
        if (Screenshot(id, png) && MeanFrameDifference(before, png) > minDifference) return true;
        Pause(300);
    }
    return false;
}

// Accepts a non-zero exit code when the leak report is the reason and every leak in it comes from
// the D-Bus library. With two leaks of which one names libdbus, leaks is 2 and bus is 1, and the
// run does not count as clean. An error text without a leak report does not excuse the exit code
// either.
bool EndedCleanly(const ProgramResult& ended)
{
    if (ended.exitCode == 0) return true;
    size_t leaks = 0, bus = 0;
    const std::string& errors = ended.errors;
    for (size_t at = errors.find("leak of"); at != std::string::npos; at = errors.find("leak of", at + 1)) {
        ++leaks;
        // One report reaches from its "leak of" to the next one, or to the end of the text for the
        // last, so a libdbus line is counted for the leak it belongs to.
        const size_t next = errors.find("leak of", at + 1);
        if (errors.substr(at, next == std::string::npos ? std::string::npos : next - at).find("libdbus") !=
            std::string::npos) {
            ++bus;
        }
    }
    return leaks > 0 && leaks == bus;
}

// The PNG32 prefix makes ImageMagick write four channels even for a picture without transparency,
// so that the frames have one format.
bool Screenshot(const std::string& id, const std::string& png)
{
    std::string output;
    return Run({"import", "-window", id, "PNG32:" + png}, output, 30000);
}

// A window that is mapped but not yet painted is dark, so the mean brightness tells when its
// content is there. Unlike WaitForChange, this goes by the real clock.
bool WaitForDrawn(const std::string& id, const std::string& png, double minBrightness, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Screenshot(id, png) && MeanBrightness(png) > minBrightness) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The position is relative to the window. The short sleep between move and press lets the program
// see the pointer arrive before the button goes down.
bool Click(const std::string& id, int x, int y)
{
    std::string output;
    return Run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.2",
                "click", "1"},
               output);
}

// True means that xdotool sent the key, not that the program acted on it; callers look at the
// window for that.
bool Key(const std::string& id, const std::string& key)
{
    std::string output;
    if (Run({"xdotool", "windowfocus", "--sync", id, "key", "--window", id, key}, output)) return true;
    // Waiting for the focus can time out on a busy server: the key is sent
    // to the window all the same.
    return Run({"xdotool", "key", "--window", id, key}, output);
}

// Starts the program without a script on a real X display and fills in its window's id, place and
// size. The process has the tag "x", which Wait needs as well. On failure the reason is in
// program.failure, and a process that did start is left to ProgramRun.
bool Start(ProgramRun& run, const std::string& display, Program& program)
{
    program.pid = run.Start("", {}, {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display, "SDL_FRAMEBUFFER_ACCELERATION=0"}, "x");
    const std::string start = run.Out("x-start.png");
    if (program.pid <= 0) {
        program.failure = "the program did not start";
    } else if (!Find("Brevant", program.id)) {
        program.failure = "no window titled Brevant";
    } else if (!WaitForDrawn(program.id, start)) {
        program.failure = "the window was not drawn";
    } else {
        Pause(1500);  // the opening fade ends
        // Replaces the frame WaitForDrawn took in the middle of the fade. As a reference for later
        // steps that one would make the rest of the fade look like a change.
        if (!Screenshot(program.id, start)) {
            program.failure = "no screenshot";
        } else if (!Geometry(program.id, program.x, program.y, program.width, program.height)) {
            program.failure = "no window geometry";
        } else {
            return true;
        }
    }
    return false;
}

// Needs a successful Start before it, for the window's geometry and for x-start.png, the frame the
// opened page is compared with.
bool DropOnTabStrip(const ProgramRun& run, const std::string& display, Program& program,
                    const std::vector<std::string>& files)
{
    const int stripX = program.width / 2, stripY = 56;
    const std::string opened = run.Out("x-opened.png");
    if (!Xdotool({"mousemove", "--window", program.id, std::to_string(stripX), std::to_string(stripY)})) {
        program.failure = "the pointer did not move";
        return false;
    }
    Pause(300);
    // The drop takes screen coordinates while xdotool was given window ones, so the window's place
    // is added: with the window at (100, 50) and 1280 wide, (640, 56) becomes (740, 106).
    if (!XDndDropFiles(display, std::stoul(program.id), program.x + stripX, program.y + stripY, files)) {
        program.failure = "the window took no drop";
    } else if (!WaitForChange(program.id, run.Out("x-start.png"), opened, 60000)) {
        program.failure = "no page showed";
    } else {
        Pause(3000);  // the tab switch settles
        // Taken again after the pause, since x-opened.png is the frame PickFromMenu compares its
        // menu with.
        if (Screenshot(program.id, opened)) return true;
        program.failure = "no screenshot";
    }
    return false;
}

// Selects the photo in the album, then clicks Edit and waits for the edit page. It leaves the
// settled page in x-opened.png, as DropOnTabStrip does, so either of the two can come before
// PickFromMenu.
bool OpenFirstAlbumPhoto(const ProgramRun& run, Program& program)
{
    const std::string album = run.Out("x-album.png"), opened = run.Out("x-opened.png");
    Pause(500);  // the album's list fills
    if (!Click(program.id, 470, 180)) {
        program.failure = "the photo was not clicked";
        return false;
    }
    Pause(1000);
    // The reference is taken after the photo was selected, so the selection's own highlight is not
    // mistaken for the new page. The threshold of 5.0 below keeps small changes, such as those of
    // a button, from counting.
    if (!Screenshot(program.id, album) || !Click(program.id, 484, 91)) {
        program.failure = "Edit was not clicked";
    } else if (!WaitForChange(program.id, album, opened, 60000, 5.0)) {
        program.failure = "no edit page";
    } else {
        Pause(3000);  // the tab switch settles
        if (Screenshot(program.id, opened)) return true;
        program.failure = "no screenshot";
    }
    return false;
}

}  // namespace xwindow

namespace xwindow {

// Goes to a point two pixels to the left first and then to the target, so the window gets a
// movement onto the target even if the pointer was resting there already. With clicks at 2 the
// presses follow 80 ms apart.
bool ClickBeside(const std::string& id, int x, int y, int clicks)
{
    return Xdotool({"mousemove", "--window", id, std::to_string(x - 2), std::to_string(y), "sleep", "0.2",
                    "mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.3", "click",
                    "--repeat", std::to_string(clicks), "--delay", "80", "1"});
}

// The photo is written before the program starts, so that it is there when the album fills its
// list. The writer is passed in, for example WriteBlueScreenPhoto. If Start fails the second step
// is skipped, and the reason Start noted stays.
bool StartWithAlbumPhoto(ProgramRun& run, const std::string& display, Program& program,
                         bool (*write)(const std::string& path))
{
    std::filesystem::create_directories(run.Root() + "/home/Pictures");
    if (!write(run.Root() + "/home/Pictures/photo.png")) {
        program.failure = "the photo was not written";
        return false;
    }
    return Start(run, display, program) && OpenFirstAlbumPhoto(run, program);
}

// Opens a menu with one click and picks an item with a second, each confirmed by a change in the
// window. The first comparison is with x-opened.png, so a page must have been opened and settled
// before. The settled result is left under the name in shown.
bool PickFromMenu(const ProgramRun& run, Program& program, int buttonX, int buttonY, int itemX, int itemY,
                  const std::string& shown, const MenuTiming& timing)
{
    const auto click = [&](int x, int y) {
        return timing.clickBeside ? ClickBeside(program.id, x, y) : Click(program.id, x, y);
    };
    const std::string menu = run.Out("x-menu.png"), result = run.Out(shown);
    if (!click(buttonX, buttonY) || !WaitForChange(program.id, run.Out("x-opened.png"), menu, timing.timeoutMs)) {
        program.failure = "no menu";
        return false;
    }
    Pause(timing.menuSettleMs);
    // The menu is taken again once it stands still. It is the reference for the next wait, where
    // the end of its opening would otherwise pass for the item's effect.
    if (!Screenshot(program.id, menu) || !click(itemX, itemY)) {
        program.failure = "the item was not clicked";
    } else if (!WaitForChange(program.id, menu, result, timing.timeoutMs, timing.minDifference)) {
        program.failure = "nothing opened from the menu";
    } else {
        Pause(timing.settleMs);
        if (Screenshot(program.id, result)) return true;
        program.failure = "no screenshot";
    }
    return false;
}

// The item's height picks which matting page is opened from the menu. Timing fields not named here
// keep their defaults, the threshold among them. The page is left in x-matting.png.
bool OpenMattingPage(const ProgramRun& run, Program& program, int itemY, int timeoutMs)
{
    return PickFromMenu(run, program, 100, 555, 227, itemY, "x-matting.png",
                        {.clickBeside = true, .menuSettleMs = 800, .timeoutMs = timeoutMs, .settleMs = 2500});
}

}  // namespace xwindow

namespace xwindow {

// Confirms the matting page and chooses to keep the result as a duplicate. The before frame shows
// the page at rest, and firstWaitMs has to cover a matting run still going on, since OK answers
// only after it.
bool KeepMattingAsDuplicate(const ProgramRun& run, Program& program, const std::string& before, int firstWaitMs)
{
    // Places are counted from the window's size, so they hold after a resize. At 1280 x 800 OK is
    // at (1098, 765), the point ChromaKeyCutScript clicks, and the card at (410 + 376, 204 + 254)
    // = (786, 458).
    const int W = program.width, H = program.height;
    const std::string choice = run.Out("x-choice.png"), done = run.Out("x-done.png");
    if (!ClickBeside(program.id, W - 182, H - 35)) {
        program.failure = "OK was not clicked";
        return false;
    }
    // If nothing changed in the first wait, the click is made a second time before the step is
    // given up.
    if (!WaitForChange(program.id, before, choice, firstWaitMs) &&
        (!ClickBeside(program.id, W - 182, H - 35) || !WaitForChange(program.id, before, choice, 20000))) {
        program.failure = "OK did not ask";
        return false;
    }
    Pause(1500);
    // The "duplicate" card, bottom right of the centred 459 x 391 dialog.
    if (!Screenshot(program.id, choice) || !ClickBeside(program.id, (W - 459) / 2 + 376, (H - 391) / 2 + 254) ||
        !WaitForChange(program.id, choice, done, 20000)) {
        program.failure = "the card did not answer";
        return false;
    }
    Pause(3000);
    if (Screenshot(program.id, done)) return true;
    program.failure = "no screenshot";
    return false;
}

}  // namespace xwindow

namespace {

// Turns a pair of numbers into a well-spread 32-bit value that is the same in each run. The
// arithmetic is unsigned, so overflow wraps in a defined way. Without the constant added to b the
// pair (0, 0) would come out as 0.
uint32_t Mix(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

}  // namespace

// Draws a window onto one endless scene of coloured dots. Colours depend only on the scene
// position, so two crops with the same lift show the same dots shifted: pixel (10, 10) of the crop
// at (6, 4) equals pixel (16, 14) of the crop at (0, 0). That gives pictures whose true offset is
// known exactly.
bool WriteSceneCrop(const std::string& path, int32_t w, int32_t h, int32_t ox, int32_t oy, int32_t lift)
{
    ScopedImage<ImageBGRA8> image;
    if (!CreateImageBGRA8(*image, w, h)) return false;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The added 2048 keeps the scene coordinates positive for moderately negative offsets.
            // Integer division rounds towards zero, so without it the cells around 0 would be
            // twice as wide.
            const int32_t X = x + ox + 2048, Y = y + oy + 2048;
            int32_t b = 80 + X / 40 % 60, g = 100 + Y / 40 % 60, r = 120;
            // Looking at the nine cells around the pixel is enough: a dot's centre lies within its
            // 20-pixel cell and its radius is at most 3 + 7 = 10, so it cannot reach past a
            // neighbouring cell. Where dots overlap the last one found wins, and the fixed order
            // of the loop makes that the same in all crops.
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -1; i <= 1; ++i) {
                    const int32_t cx = X / 20 + i, cy = Y / 20 + j;
                    const uint32_t k = Mix(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy));
                    const int32_t px = cx * 20 + static_cast<int32_t>(k % 20);
                    const int32_t py = cy * 20 + static_cast<int32_t>((k >> 5) % 20);
                    const int32_t radius = 3 + static_cast<int32_t>((k >> 10) % 8);
                    if ((X - px) * (X - px) + (Y - py) * (Y - py) <= radius * radius) {
                        b = (k >> 14) & 255;
                        g = (k >> 20) & 255;
                        r = (k >> 24) & 255;
                    }
                }
            }
            // The scene takes two thirds of the range, at most 170, and lift is added on top as a
            // brighter exposure. Up to 85 nothing is cut off; with 110 a value of 255 would reach
            // 280 and is held at 255. There is no lower bound, so lift should not be negative.
            auto up = [lift](int32_t v) { return static_cast<uint8_t>(std::min(255, v * 2 / 3 + lift)); };
            image->Row(y)[x] = Pixel8{up(b), up(g), up(r), 255};
        }
    }
    return SaveImageFile(*image, path, 0) == 1;
}
// Eight corners on an ellipse in steps of 45 degrees, starting at the right and going clockwise on
// the screen, where y grows downwards. Around (100, 100) with radii 50 and 30 the first three are
// (150, 100), (135, 121) and (100, 130). The first corner is not repeated at the end; the
// double-click in InOutMarksScript closes the shape.
std::vector<WindowPoint> Octagon(WindowPoint centre, int32_t rx, int32_t ry)
{
    std::vector<WindowPoint> points;
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979 / 4;
        points.push_back({centre.x + static_cast<int32_t>(std::lround(rx * std::cos(a))),
                          centre.y + static_cast<int32_t>(std::lround(ry * std::sin(a)))});
    }
    return points;
}

// Draws one polygon with the inside tool and one with the outside tool, dumps the marks and only
// then presses the create button, so marked.png shows the page before the result replaces it.
std::string InOutMarksScript(const std::vector<WindowPoint>& inside, const std::vector<WindowPoint>& outside)
{
    // The column's parameter page: the two polygon tools and the create
    // button below the level curve.
    const auto polygon = [](const std::vector<WindowPoint>& points) {
        std::string s;
        for (size_t i = 0; i < points.size(); ++i) {
            const std::string p = std::to_string(points[i].x) + " " + std::to_string(points[i].y);
            // Corners are single clicks except the last, which is a double-click and ends the
            // polygon. An empty list gives no lines at all.
            s += "move " + p + "\n" + (i + 1 < points.size() ? "click " : "dblclick ") + p + "\nwait 100\n";
        }
        return s;
    };
    return "move 1047 144\nclick 1047 144\nwait 300\n" + polygon(inside) +
           "move 1162 144\nclick 1162 144\nwait 300\n" + polygon(outside) +
           "wait 2000\n"
           "dump marked.png\n"
           "move 1140 402\n"
           "click 1140 402\n"
           "wait 500\n";
}

// An 800 x 600 photo with a striped orange ellipse around (400, 300) on random 20-pixel blocks.
// The seed is fixed, so each call gives the same picture. The noise of up to 12 levels is added in
// 32-bit integers and clipped before the cast, since bytes would wrap around at 0 and 255.
bool WriteBusyBackgroundPhoto(const std::string& path, bool withPatch)
{
    // The patch has the subject's colour and lies across the ellipse's right edge at x = 600, so
    // from there outwards background looks like subject. SeparatedLayersReport reads two points
    // inside it, (608, 300) and (614, 296).
    const std::string patch = withPatch ? "img[290:310, 596:620] = (230, 150, 60)\n" : "";
    const std::string script =
        "import sys\n"
        "import numpy as np\n"
        "from PIL import Image\n"
        "rng = np.random.default_rng(7)\n"
        "h, w = 600, 800\n"
        "blocks = rng.integers(0, 256, (h // 20 + 1, w // 20 + 1, 3))\n"
        "img = np.kron(blocks, np.ones((20, 20, 1)))[:h, :w].astype(np.int32)\n"
        "yy, xx = np.mgrid[0:h, 0:w]\n"
        "inside = ((xx - 400) ** 2 / 200 ** 2 + (yy - 300) ** 2 / 170 ** 2) <= 1\n"
        "subject = np.stack([230 - (yy // 15 % 2) * 40, 150 + 0 * xx, 60 + 0 * xx], -1)\n"
        "img[inside] = subject[inside]\n" +
        patch +
        "img = np.clip(img + rng.integers(-12, 13, img.shape), 0, 255).astype(np.uint8)\n"
        "Image.fromarray(img).save(sys.stdin.read().strip())\n";
    bool ok = false;
    RunPython(script, path, ok);
    return ok;
}

// The double-click enters the folder in the second cell; inside it the same place holds the first
// photo, which is then selected and edited. The caller has to run AnswerAll on the same pauses
// object, or the script waits at its stops.
std::string AlbumEditFirstPhotoScript(ScriptPauses& pauses)
{
    // The list's cells: "..", then the folders and photos by name; the
    // second cell is at (470, 180), Edit on the toolbar at (484, 91).
    std::string s = "dblclick 470 180\nwait 1500\n";
    // The two pauses are made in separate statements on purpose: operands of a plus may be
    // evaluated in either order, which could swap their numbers against their places in the
    // script.
    s += pauses.Next() + "click 470 180\nwait 300\nmove 484 91\nwait 300\nclick 484 91\n";
    return s + pauses.Next() + "check tabs 2\n";
}

// Describes the two layers cut from the photo of WriteBusyBackgroundPhoto as text for the test to
// compare. The subject's place is sought within one pixel of the corner of the background's hole,
// and "fit" means that both alphas add up to 255 within 1 everywhere: 200 in the subject goes with
// 54 to 56 in the background. The last line gives the background's alpha at the centre, near two
// corners and at two points of the patch.
std::string SeparatedLayersReport(const std::string& subjectPng, const std::string& backgroundPng)
{
    const std::string script = R"(
import sys
import numpy as np
from PIL import Image
subject, background = sys.stdin.read().split('\n')[:2]
s, b = Image.open(subject), Image.open(background)
print(s.mode, b.mode, *b.size)
sa, ba = np.array(s)[:, :, 3].astype(int), np.array(b)[:, :, 3].astype(int)
h, w = sa.shape
print(400 <= w <= 481, 340 <= h <= 421)
ys, xs = np.nonzero(ba < 255)
fit = None
for dy in (-1, 0, 1):
    for dx in (-1, 0, 1):
        y0, x0 = ys.min() + dy, xs.min() + dx
        box = ba[y0:y0 + h, x0:x0 + w]
        if box.shape == sa.shape and np.abs(sa + box - 255).max() <= 1:
            fit = (x0, y0)
print('fit' if fit else 'no fit')
if fit:
    print(sa[300 - fit[1], 400 - fit[0]], (sa == 255).mean() > 0.45, (sa == 0).mean() > 0.15)
print(ba[300, 400], ba[5, 5], ba[594, 794], ba[300, 608], ba[296, 614])
)";
    bool ok = false;
    // One path a line, so they may contain spaces. Arrays are indexed row first in the script:
    // ba[300, 608] is x 608, y 300.
    return RunPython(script, subjectPng + "\n" + backgroundPng, ok);
}

namespace xwindow {

void InstallFileChooser(const ProgramRun& run, const std::vector<std::string>& answers)
{
    const std::string list = run.Root() + "/chooser-answers";
    {
        // The inner block closes the stream, so the list is written out in full before anything
        // can read it.
        std::ofstream out(list);
        for (const std::string& a : answers) out << a << "\n";
    }
    const std::string tool = run.Root() + "/bin/zenity";
    std::filesystem::create_directories(run.Root() + "/bin");
    {
        std::ofstream out(tool);
        // The list's path stands in single quotes in the shell script, so it must not contain one
        // itself.
        out << "#!/bin/sh\nf='" << list << "'\n[ -s \"$f\" ] || exit 1\nhead -n 1 \"$f\"\nsed -i 1d \"$f\"\n";
    }
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
}

// MeanFrameDifference for a part of the window, so that a small change is not thinned out by the
// rest: one pixel changed by 30 in a 10 x 10 area gives 0.3. Right and bottom are exclusive. An
// empty rectangle, or one not inside both frames, gives -1.
double MeanDifferenceOver(const std::string& pngA, const std::string& pngB, int left, int top, int right, int bottom)
{
    std::vector<uint8_t> a, b;
    int32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (!platform::ReadFramePng(pngA, a, wa, ha) || !platform::ReadFramePng(pngB, b, wb, hb)) return -1;
    if (left < 0 || top < 0 || right <= left || bottom <= top || right > std::min(wa, wb) ||
        bottom > std::min(ha, hb)) {
        return -1;
    }
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &a[(static_cast<size_t>(y) * wa + x) * 4];
            const uint8_t* q = &b[(static_cast<size_t>(y) * wb + x) * 4];
            sum += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
        }
    }
    return sum / (3.0 * (right - left) * (bottom - top));
}

// Waits until two screenshots 400 ms apart are nearly the same and leaves the later one in png. A
// caret of 2 x 20 pixels going from black to white in a 1280 x 800 window moves the mean by about
// 0.01, well under the limit of 0.05. False means that the window kept changing or that a
// screenshot failed.
bool WaitForSteady(const std::string& id, const std::string& png, int timeoutMs)
{
    const std::string previous = png + ".previous.png";
    if (!Screenshot(id, previous)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        Pause(400);
        if (!Screenshot(id, png)) return false;
        // A text caret's blinking moves the mean by far less than this.
        if (MeanFrameDifference(previous, png) < 0.05) {
            std::filesystem::remove(previous);
            return true;
        }
        // The newer frame becomes the reference, so it is always the latest 400 ms that are judged
        // and not the change since the start.
        std::filesystem::copy_file(png, previous, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::remove(previous);
    return false;
}

// The result tells whether the click changed the window. The comma drops the answer of
// WaitForSteady, so a page with a lasting animation still counts, with its last screenshot in png.
bool ClickAndSettle(const std::string& id, int x, int y, const std::string& before, const std::string& png,
                    double minDifference, int timeoutMs)
{
    return Xdotool({"mousemove", "--window", id, std::to_string(x - 2), std::to_string(y), "sleep", "0.2",
                    "mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.3", "click",
                    "1"}) &&
           WaitForChange(id, before, png, timeoutMs, minDifference) && (WaitForSteady(id, png), true);
}

// The same chain as ClickAndSettle with a key in place of the click.
bool KeyAndSettle(const std::string& id, const std::string& key, const std::string& before, const std::string& png,
                  double minDifference, int timeoutMs)
{
    return Key(id, key) && WaitForChange(id, before, png, timeoutMs, minDifference) &&
           (WaitForSteady(id, png), true);
}

}  // namespace xwindow

namespace xwindow {

// Asks for content, not just for the file: one that was created but not yet written is passed
// over. It does not tell whether the writing has finished, and a file that stays empty runs into
// the timeout.
bool WaitForFile(const std::string& path, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 250) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0) return true;
        Pause(250);
    }
    return false;
}

// Changes the window's size and brings program and the reference frame up to date, so the other
// steps can follow as they would after Start.
bool Resize(const ProgramRun& run, Program& program, int width, int height)
{
    const std::string start = run.Out("x-start.png"), resized = run.Out("x-resized.png");
    // At the screen's top-left corner, so that the whole window is on it.
    if (!Xdotool({"windowmove", program.id, "0", "0"}) ||
        !Xdotool({"windowsize", program.id, std::to_string(width), std::to_string(height)})) {
        program.failure = "the window was not resized";
        return false;
    }
    // The window takes its new size some time after xdotool returns, so the geometry is read until
    // it matches. A size the window does not accept ends in the failure below, with program
    // holding what was read last.
    for (int waited = 0; waited < 15000; waited += 300) {
        if (Geometry(program.id, program.x, program.y, program.width, program.height) && program.width == width &&
            program.height == height) {
            break;
        }
        Pause(300);
    }
    if (program.width != width || program.height != height) {
        program.failure = "the window kept its size";
        return false;
    }
    Pause(2000);  // the layout follows and is drawn
    // x-start.png is replaced too, because DropOnTabStrip compares with it; the old frame would
    // show the old layout as a change.
    if (!Screenshot(program.id, resized) || !Screenshot(program.id, start)) {
        program.failure = "no screenshot";
        return false;
    }
    return true;
}

}  // namespace xwindow

// Red in the top left quarter and blue in the other three, so a turn or a mirroring shows by where
// the red went. The lower row takes the rest of an odd height: 101 is split into 50 and 51. The
// width should be even, so that both rows are equally wide.
void WriteQuarterPhoto(const std::string& path, int width, int height)
{
    const std::string half = std::to_string(width / 2) + "x" + std::to_string(height / 2);
    const std::string row = std::to_string(width) + "x" + std::to_string(height - height / 2);
    ShellOutput("convert -size " + half + " xc:red -size " + half + " xc:blue +append \\( -size " + row +
                " xc:blue \\) -append -quality 95 '" + path + "'");
}

// Gives format, size and the colour at the middle of each quarter, in the order top left, top
// right, bottom left, bottom right. An unturned 640 x 480 JPEG from WriteQuarterPhoto reads "JPEG
// 640 480 red blue blue blue". The middles are far from the edges, where JPEG mixes the colours; a
// colour that is neither is printed as its numbers. The pixels are read as stored, without an EXIF
// turn.
std::string QuarterPhotoReport(const std::string& path)
{
    bool ok = false;
    const std::string colours = RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.stdin.read().strip()).convert('RGB')\n"
        "w, h = im.size\n"
        "name = lambda p: 'red' if p[0] > 200 and p[2] < 60 else 'blue' if p[2] > 200 and p[0] < 60 else str(p)\n"
        "print(*[name(im.getpixel((x * w // 4, y * h // 4))) for x, y in ((1, 1), (3, 1), (1, 3), (3, 3))], end='')\n",
        path, ok);
    return ShellOutput("identify -format '%m %w %h' '" + path + "'") + " " + colours;
}

// The orange rectangle lies off the centre, so the photo has no symmetry that would hide a turn.
bool WriteTealOrangePhoto(const std::string& path)
{
    return std::system(("convert -size 300x200 xc:teal -fill orange -draw 'rectangle 20,20 150,120' '" + path + "'")
                           .c_str()) == 0;
}

// Five crops of one scene with known shifts: three with the same exposure and two brighter ones,
// the last so bright that its lightest parts are cut off at 255. The first and third are shifted
// by (12, 9), which leaves them 1088 x 1031 pixels in common. Writing stops at the first failure.
bool WriteMergeBurst(const std::string& folder)
{
    return WriteSceneCrop(folder + "/a.png", 1100, 1040, 0, 0, 0) &&
           WriteSceneCrop(folder + "/b.png", 1100, 1040, 6, 4, 0) &&
           WriteSceneCrop(folder + "/c.png", 1100, 1040, 12, 9, 0) &&
           WriteSceneCrop(folder + "/d.png", 1100, 1040, 3, 2, 60) &&
           WriteSceneCrop(folder + "/e.png", 1100, 1040, 8, 1, 110);
}

namespace xwindow {

// Before and after are file names in the run's output folder. The after frame is taken again once
// settled, so it can serve as the before of the next step. The action itself comes from the
// caller, who also has to note the reason if this returns false.
bool Step(const Program& program, const ProgramRun& run, const std::string& before, const std::string& after,
          int timeoutMs, int settleMs, double minDifference)
{
    if (!WaitForChange(program.id, run.Out(before), run.Out(after), timeoutMs, minDifference)) return false;
    Pause(settleMs);
    return Screenshot(program.id, run.Out(after));
}

}  // namespace xwindow
