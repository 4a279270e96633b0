// The clipboard with other programs on a real X display (a private Xvfb when
// DISPLAY is unset): file lists copied or cut here are read by xclip as URI
// lists and copy/cut lists, lists and PNG images put by xclip paste here,
// and images copied here decode with Pillow to the same pixels. Large data
// goes in INCR steps both ways; an owner that never answers is given up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SpriteTestKit.h"
#include "platform/ClipboardTranslate.h"
#include "platform/SdlWindow.h"
#include "platform/X11Selection.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "ui/ClipboardOps.h"

// Xlib last: its macros clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A headless window whose formats clipboard is the X display's.
class XClipboardHost : public platform::CHeadlessWindow {
public:
    platform::CClipboard& Clipboard() override { return *bridge; }
    std::unique_ptr<platform::CX11Clipboard> bridge;
};

struct XRig {
    XRig()
    {
        if (!server.Ready() || !HaveProgram("xclip")) return;
        host.bridge = platform::CX11Clipboard::Connect();
        if (!host.bridge) return;
        platform::SetScaleOverride(1.0);
        GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
        host.SetUsableBounds(platform::WinRect{0, 0, 640, 480});
        host.Create(u"clipboard", 640, 480);
        window = std::make_unique<CTestRenderWindow>(host);
        ready = window->Create(false) == 1;
    }
    ~XRig()
    {
        for (pid_t pid : owners) StopProcess(pid);
        window.reset();
        platform::SetScaleOverride(0);
    }
    // xclip -o for the target; empty on failure.
    static std::string Read(const std::string& target, int* rc = nullptr)
    {
        std::string out;
        const int r = RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", target}, 10000, out);
        if (rc) *rc = r;
        return r == 0 ? out : std::string();
    }
    // xclip stays as the owner until another takes over; it is stopped at the end.
    bool Offer(const std::string& target, const std::string& file)
    {
        // The last owner goes first: until the new one has taken the
        // selection, a read would still get the old owner's data.
        for (pid_t pid : owners) StopProcess(pid);
        owners.clear();
        const pid_t pid = SpawnProcess({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file});
        if (pid < 0) return false;
        owners.push_back(pid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Read("TARGETS").find(target) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    XServer server;
    XClipboardHost host;
    std::unique_ptr<CTestRenderWindow> window;
    std::vector<pid_t> owners;
    bool ready = false;
};

#define SKIP_WITHOUT_X(rig)                                                                                    \
    if (!(rig).ready) GTEST_SKIP() << "needs an X display (or Xvfb) and xclip: " << (rig).server.Reason()

std::u16string U16(const std::string& s) { return platform::ToUtf16(s); }

// Pixels no compressor flattens, the same formula in C++ and Python.
Pixel8 Noise(uint32_t x, uint32_t y)
{
    const uint32_t v = (x * 73856093u) ^ (y * 19349663u) ^ ((x + y) * 83492791u);
    return Pixel8{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                  static_cast<uint8_t>((v >> 24) & 1 ? 255 : 90)};
}

// Puts an image of noise (it does not compress: its files go in INCR steps).
bool PutNoiseImage(int w, int h)
{
    ScopedImage<ImageBGRA8> image;
    if (!CreateImageBGRA8(*image, w, h)) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->Row(y)[x] = Noise(x, y);
    PutImageOnClipboard(*image);
    return true;
}
constexpr const char* kNoisePython = R"(
def noise(x, y):
    v = ((x * 73856093) ^ (y * 19349663) ^ ((x + y) * 83492791)) & 0xFFFFFFFF
    return (v & 255, (v >> 8) & 255, (v >> 16) & 255, 255 if (v >> 24) & 1 else 90)  # R, G, B, A
)";

bool RunPillow(const std::string& script, std::string& out)
{
    TempDir dir;
    WriteBytes(dir.File("check.py"), script);
    return RunCapture({"/usr/bin/python3", dir.File("check.py")}, 60000, out) == 0;
}

}  // namespace

TEST(ClipboardX, FilesCopiedOrCutAreListedForOtherPrograms)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    const std::vector<std::string> paths = {"/tmp/a b.jpg", "/home/u/\xc3\xa9t\xc3\xa9#1.png"};
    std::u16string list;
    for (const std::string& p : paths) list += U16(p) + u'\0';
    list.push_back(0);
    for (int32_t copy : {1, 0}) {
        PutFilesOnClipboard(copy, list.data(), list.size());
        EXPECT_TRUE(rig.host.bridge->OwnsSelection());
        const std::string targets = XRig::Read("TARGETS");
        for (const char* t : {"TARGETS", "text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"})
            EXPECT_NE(targets.find(t), std::string::npos) << t << " in " << targets;
        EXPECT_EQ(XRig::Read("text/uri-list"), "file:///tmp/a%20b.jpg\r\nfile:///home/u/%C3%A9t%C3%A9%231.png\r\n");
        EXPECT_EQ(XRig::Read("x-special/gnome-copied-files"),
                  std::string(copy ? "copy" : "cut") + "\nfile:///tmp/a%20b.jpg\nfile:///home/u/%C3%A9t%C3%A9%231.png");
        EXPECT_EQ(XRig::Read("UTF8_STRING"), paths[0] + "\n" + paths[1]);
        // Read back in this process: the same blocks as put.
        EXPECT_EQ(GetClipboardDataSize(platform::kCfHdrop), 2 * list.size() + 28);
    }
    int rc = 0;
    EXPECT_EQ(XRig::Read("image/png", &rc), "");
    EXPECT_NE(rc, 0);
}

TEST(ClipboardX, FileListOfAnotherProgramPastesStrictly)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    TempDir src, dst, lists;
    WriteBytes(src.File("one two.jpg"), "one");
    WriteBytes(src.File("x"), "x");
    // A cut list with addresses that are not local files, or hide a NUL.
    WriteBytes(lists.File("cut"), "cut\nfile://" + src.File("one%20two.jpg") + "\nhttp://example.com/a.jpg\n"
                                  "file://otherhost" + src.File("x") + "\nfile://" + src.File("x") + "%00.jpg\n"
                                  "file://" + src.File("x%2") + "\n");
    ASSERT_TRUE(rig.Offer("x-special/gnome-copied-files", lists.File("cut")));
    EXPECT_FALSE(rig.host.bridge->OwnsSelection());
    size_t size = 0;
    std::unique_ptr<uint8_t[]> block = GetClipboardBytes(platform::kCfHdrop, size);
    ASSERT_NE(block, nullptr);
    std::vector<std::u16string> names;
    ASSERT_EQ(platform::ParseDropFilesBlock(block.get(), size, names), 1);
    EXPECT_EQ(names, (std::vector<std::u16string>{U16(src.File("one two.jpg"))}));
    EXPECT_EQ(GetClipboardDataSize(platform::PreferredDropEffectFormat()), 4u);

    PasteFilesUi ui;
    ui.askReplace = [](const std::u16string&, bool) { return false; };
    EXPECT_EQ(PasteFilesFromClipboard(U16(dst.Path()), ui), 1);
    EXPECT_TRUE(std::filesystem::exists(dst.File("one two.jpg")));
    EXPECT_FALSE(std::filesystem::exists(src.File("one two.jpg")));  // cut: moved
    EXPECT_TRUE(std::filesystem::exists(src.File("x")));
    // Emptied afterwards: nothing left to paste, for us or anyone.
    EXPECT_EQ(GetClipboardDataSize(platform::kCfHdrop), 0u);
    int rc = 0;
    XRig::Read("TARGETS", &rc);
    EXPECT_NE(rc, 0);
}

TEST(ClipboardX, PngOfAnotherProgramPastesAsBitmap)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    TempDir dir;
    // Large enough that xclip sends it in INCR steps.
    const int w = 900, h = 700;
    std::string out;
    ASSERT_TRUE(RunPillow(std::string("from PIL import Image\n") + kNoisePython +
                              "im = Image.new('RGBA', (" + std::to_string(w) + ", " + std::to_string(h) + "))\n"
                              "im.putdata([noise(x, y) for y in range(im.height) for x in range(im.width)])\n"
                              "im.save('" + dir.File("in.png") + "')\n",
                          out))
        << out;
    ASSERT_GT(std::filesystem::file_size(dir.File("in.png")), 1u << 20);
    ASSERT_TRUE(rig.Offer("image/png", dir.File("in.png")));
    size_t size = 0;
    std::unique_ptr<uint8_t[]> dib = GetClipboardBytes(platform::kCfDib, size);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(size, 40u + w * h * 4);
    EXPECT_EQ(dib[0], 40);
    EXPECT_EQ(dib[4] | dib[5] << 8, w);
    EXPECT_EQ(dib[8] | dib[9] << 8, h);  // positive: bottom-up
    EXPECT_EQ(dib[14], 32);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = dib.get() + 40 + static_cast<size_t>(h - 1 - y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const Pixel8 p = Noise(x, y);
            if (row[4 * x] != p.b || row[4 * x + 1] != p.g || row[4 * x + 2] != p.r || row[4 * x + 3] != p.a) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    // A damaged PNG gives nothing.
    WriteBytes(dir.File("bad.png"), "\x89PNG\r\n\x1a\n\0\0\0\rIHDR broken");
    ASSERT_TRUE(rig.Offer("image/png", dir.File("bad.png")));
    EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), 0u);
}

TEST(ClipboardX, ImageCopiedHereDecodesElsewhereToTheSamePixels)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    const int w = 800, h = 600;
    ASSERT_TRUE(PutNoiseImage(w, h));
    const std::string targets = XRig::Read("TARGETS");
    EXPECT_NE(targets.find("image/png"), std::string::npos);
    EXPECT_NE(targets.find("image/bmp"), std::string::npos);
    TempDir dir;
    const std::string png = XRig::Read("image/png");
    ASSERT_FALSE(png.empty());
    WriteBytes(dir.File("out.png"), png);
    std::string out;
    EXPECT_TRUE(RunPillow(std::string("from PIL import Image\n") + kNoisePython +
                              "im = Image.open('" + dir.File("out.png") + "')\n"
                              "print(im.format, im.mode, im.size)\n"
                              "px = im.load()\n"
                              "print(sum(px[x, y] != noise(x, y) for y in range(im.height) for x in range(im.width)))\n",
                          out))
        << out;
    EXPECT_EQ(out, "PNG RGBA (" + std::to_string(w) + ", " + std::to_string(h) + ")\n0\n");
    // The BMP file is the bitmap block behind a 14-byte header; at ~1.9 MB it
    // goes out in INCR steps.
    const std::string bmp = XRig::Read("image/bmp");
    size_t size = 0;
    std::unique_ptr<uint8_t[]> dib = GetClipboardBytes(platform::kCfDib, size);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(bmp.size(), size + 14);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(bmp[10]), 54);
    EXPECT_EQ(bmp.compare(14, std::string::npos, reinterpret_cast<const char*>(dib.get()), size), 0);
}

TEST(ClipboardX, AnOwnerThatNeverAnswersIsGivenUp)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window silent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), silent, CurrentTime);
    XSync(display, False);
    rig.host.bridge->SetReadTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), 0u);
    EXPECT_EQ(GetClipboardDataSize(platform::kCfHdrop), 0u);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 2000);
    // Putting takes the selection over from it.
    const uint8_t bytes[2] = {1, 2};
    const uint32_t format = platform::RegisterClipboardFormat(u"Brevant test bytes");
    EXPECT_EQ(PutClipboardBytes(2, format, bytes), 1);
    EXPECT_TRUE(rig.host.bridge->OwnsSelection());
    EXPECT_EQ(XRig::Read("Brevant test bytes"), "\x01\x02");
    XCloseDisplay(display);
}

TEST(ClipboardX, ProgramWindowServesFilesAndReadsItsOwnTextWithoutStalling)
{
    XServer server;
    if (!server.Ready() || !HaveProgram("xclip")) GTEST_SKIP() << "needs an X display (or Xvfb) and xclip";
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    platform::SetScaleOverride(1.0);
    GetUIResources().programFolder = platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/");
    {
        platform::CSdlWindow host;
        ASSERT_EQ(host.Create(u"Brevant clipboard", 300, 200), 1);
        CTestRenderWindow window(host);
        ASSERT_EQ(window.Create(false), 1);
        ASSERT_NE(dynamic_cast<platform::CX11Clipboard*>(&host.Clipboard()), nullptr);
        const std::u16string list = u"/tmp/p q.png\0\0";
        PutFilesOnClipboard(0, list.data(), list.size() + 1);
        EXPECT_EQ(XRig::Read("x-special/gnome-copied-files"), "cut\nfile:///tmp/p%20q.png");
        // The window's own text takes the clipboard over; asking for files
        // then is answered by SDL through the pumped events, not a time-out.
        ASSERT_EQ(host.SetClipboardText(u"plain words"), 1);
        host.PumpPending();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GetClipboardDataSize(platform::kCfHdrop), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        std::u16string text;
        ASSERT_EQ(host.GetClipboardText(text), 1);
        EXPECT_EQ(text, u"plain words");
    }
    platform::SetScaleOverride(0);
}

TEST(ClipboardX, AnotherInstanceReadsLargeImagesAndCutListsInSteps)
{
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << "needs an X display or Xvfb: " << server.Reason();
    std::unique_ptr<platform::CX11Clipboard> mine = platform::CX11Clipboard::Connect();
    std::unique_ptr<platform::CX11Clipboard> theirs = platform::CX11Clipboard::Connect();
    ASSERT_TRUE(mine && theirs);
    // Well over one request, so the block goes in INCR steps.
    const int w = 700, h = 500;
    std::vector<uint8_t> dib = platform::NewDibBlock32(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel8 p = Noise(x, y);
            uint8_t* q = dib.data() + 40 + (size_t{static_cast<size_t>(y)} * w + x) * 4;
            q[0] = p.b, q[1] = p.g, q[2] = p.r, q[3] = p.a;
        }
    const std::vector<uint8_t> files = platform::BuildDropFilesBlock({u"/a/b c", u"/d"});
    const uint32_t effect = platform::PreferredDropEffectFormat();
    ASSERT_EQ(mine->Open(), 1);
    mine->Empty();
    mine->SetData(platform::kCfDib, dib);
    mine->SetData(platform::kCfHdrop, files);
    mine->SetData(effect, {2, 0, 0, 0});
    mine->Close();
    ASSERT_TRUE(mine->OwnsSelection());

    ASSERT_EQ(theirs->Open(), 1);
    std::vector<uint8_t> got;
    ASSERT_EQ(theirs->GetData(platform::kCfDib, got), 1);
    EXPECT_TRUE(got == dib);
    ASSERT_EQ(theirs->GetData(platform::kCfHdrop, got), 1);
    EXPECT_TRUE(got == files);
    ASSERT_EQ(theirs->GetData(effect, got), 1);
    EXPECT_EQ(got, (std::vector<uint8_t>{2, 0, 0, 0}));
    theirs->Close();
    // Emptying from the other side leaves nothing to paste for either.
    ASSERT_EQ(theirs->Open(), 1);
    theirs->Empty();
    theirs->Close();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (mine->OwnsSelection() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(mine->OwnsSelection());  // told by the server, on its own thread
    EXPECT_EQ(mine->IsFormatAvailable(platform::kCfDib), 0);
}

namespace {

// Another program's selection owner that misbehaves as a test asks. It runs
// in the reading thread's wait hook, so it answers while a read waits.
class FakeOwner {
public:
    enum class Mode {
        WrongTypes,       // TARGETS as a string, data without a property
        TrickleIncr,      // INCR steps of one byte, each in time, never the empty end
        LyingIncr,        // INCR announcing a gigabyte, one step, then silence
        FloodList32,      // a file list of 17 MB in 32-bit INCR steps
        Late,             // answers its first list after the reader gave up, during the next read
        Counting,         // serves one PNG, counts how often it is sent; a selection time when given one
    };
    explicit FakeOwner(Mode mode) : m_mode(mode)
    {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, Intern("CLIPBOARD"), m_window, CurrentTime);
        XSync(m_display, False);
    }
    ~FakeOwner()
    {
        if (m_display) XCloseDisplay(m_display);
    }
    bool Ready() const { return m_display != nullptr; }

    // Counting: the PNG served, and the time told for TIMESTAMP (0: none, refused).
    void Serve(std::vector<uint8_t> png, long stamp)
    {
        m_png = std::move(png);
        m_stamp = stamp;
    }
    int Answers() const { return m_answers; }
    // Takes the selection again with the same window, as a program putting new data does.
    void Retake(long stamp)
    {
        m_stamp = stamp;
        XSetSelectionOwner(m_display, Intern("CLIPBOARD"), m_window, CurrentTime);
        XSync(m_display, False);
    }

    void Pump()
    {
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == SelectionRequest) Answer(e.xselectionrequest);
            if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete && e.xproperty.window == m_requestor &&
                e.xproperty.atom == m_property) {
                m_stepWanted = true;
            }
        }
        if (m_stepWanted) Step();
        for (size_t i = m_lateSent; i < m_late.size() && std::chrono::steady_clock::now() >= m_late[i].due; ++i) {
            const std::string list = i == 0 ? "file:///first\n" : "file:///second\n";
            const XSelectionRequestEvent& r = m_late[i].request;
            XChangeProperty(m_display, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            reply.property = r.property;
            XSendEvent(m_display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            m_lateSent = i + 1;
        }
        XFlush(m_display);
    }

private:
    Atom Intern(const char* name) { return XInternAtom(m_display, name, False); }

    void Answer(const XSelectionRequestEvent& r)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = r.property;
        if (m_mode == Mode::Counting) {
            if (r.target == Intern("TARGETS")) {
                std::vector<long> list = {static_cast<long>(Intern("TARGETS")), static_cast<long>(Intern("image/png"))};
                if (m_stamp != 0) list.push_back(static_cast<long>(Intern("TIMESTAMP")));
                XChangeProperty(m_display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            } else if (r.target == Intern("TIMESTAMP") && m_stamp != 0) {
                XChangeProperty(m_display, r.requestor, r.property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&m_stamp), 1);
            } else if (r.target == Intern("image/png")) {
                ++m_answers;
                XChangeProperty(m_display, r.requestor, r.property, r.target, 8, PropModeReplace, m_png.data(),
                                static_cast<int>(m_png.size()));
            } else {
                reply.property = 0;
            }
        } else if (r.target == Intern("TARGETS")) {
            if (m_mode == Mode::WrongTypes) {
                const char text[] = "image/png text/uri-list";
                XChangeProperty(m_display, r.requestor, r.property, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
            } else {
                const long list[] = {static_cast<long>(Intern("TARGETS")), static_cast<long>(Intern("image/png")),
                                     static_cast<long>(Intern("text/uri-list"))};
                XChangeProperty(m_display, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list), 3);
            }
        } else if (m_mode == Mode::WrongTypes) {
            // Says yes, but sets nothing.
        } else if (m_mode == Mode::Late) {
            const auto delay = std::chrono::milliseconds(m_late.empty() ? 450 : 200);
            m_late.push_back({r, std::chrono::steady_clock::now() + delay});
            return;
        } else {
            const long size = m_mode == Mode::LyingIncr ? (1L << 30) : 10;
            XSelectInput(m_display, r.requestor, PropertyChangeMask);
            XChangeProperty(m_display, r.requestor, r.property, Intern("INCR"), 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            m_requestor = r.requestor;
            m_property = r.property;
            m_type = r.target;
            m_steps = 0;
            m_started = std::chrono::steady_clock::now();
        }
        XSendEvent(m_display, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    }

    void Step()
    {
        const auto now = std::chrono::steady_clock::now();
        switch (m_mode) {
        case Mode::TrickleIncr:
            // Well inside the reader's wait for each step; stops after 6 s
            // so that a reader without an overall limit still ends.
            if (now - m_lastStep < std::chrono::milliseconds(20) || now - m_started > std::chrono::seconds(6)) return;
            XChangeProperty(m_display, m_requestor, m_property, m_type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("x"), 1);
            break;
        case Mode::LyingIncr:
            if (m_steps > 0) return;
            XChangeProperty(m_display, m_requestor, m_property, m_type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>("\x89PNG"), 4);
            break;
        case Mode::FloodList32: {
            // 1 MB of "file:///tmp/x\n" lines a step, packed four bytes to an item.
            const bool last = m_steps == 17;
            std::vector<long> items(last ? 0 : (1 << 18));
            const std::string line = "file:///tmp/x\n";
            for (size_t i = 0; i < items.size(); ++i) {
                long v = 0;
                for (size_t b = 0; b < 4; ++b) v |= static_cast<long>(line[(4 * i + b) % line.size()]) << (8 * b);
                items[i] = v;
            }
            XChangeProperty(m_display, m_requestor, m_property, m_type, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
            if (last) m_requestor = 0;
            break;
        }
        case Mode::WrongTypes:
        case Mode::Late:
        case Mode::Counting:
            return;
        }
        ++m_steps;
        m_lastStep = now;
        m_stepWanted = false;
    }

    Mode m_mode;
    Display* m_display = nullptr;
    Window m_window = 0;
    Window m_requestor = 0;
    Atom m_property = 0;
    Atom m_type = 0;
    bool m_stepWanted = false;
    int m_steps = 0;
    std::chrono::steady_clock::time_point m_started, m_lastStep;
    struct LateAnswer {
        XSelectionRequestEvent request;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<LateAnswer> m_late;
    size_t m_lateSent = 0;
    std::vector<uint8_t> m_png;
    long m_stamp = 0;
    int m_answers = 0;
};

}  // namespace

TEST(ClipboardX, BrokenOrHostileOwnersGiveNothingInBoundedTime)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    struct Case {
        const char* name;
        FakeOwner::Mode mode;
        uint32_t format;
    };
    const Case cases[] = {
        {"targets of the wrong type, data without a property", FakeOwner::Mode::WrongTypes, platform::kCfDib},
        {"INCR trickling one byte a step, never ending", FakeOwner::Mode::TrickleIncr, platform::kCfDib},
        {"INCR announcing a gigabyte, then silence", FakeOwner::Mode::LyingIncr, platform::kCfDib},
        {"a file list far over any real one, in 32-bit steps", FakeOwner::Mode::FloodList32, platform::kCfHdrop},
    };
    rig.host.bridge->SetReadTimeout(300);
    rig.host.bridge->SetTransferLimit(1500);
    for (const Case& c : cases) {
        FakeOwner owner(c.mode);
        ASSERT_TRUE(owner.Ready()) << c.name;
        rig.host.bridge->SetWaitHook([&owner] { owner.Pump(); });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GetClipboardDataSize(c.format), 0u) << c.name;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Two reads at most (the targets, then the data), each within its limit.
        EXPECT_LT(ms, 4000) << c.name;
        rig.host.bridge->SetWaitHook(nullptr);
    }
}

TEST(ClipboardX, RequestorsThatVanishOrAskOddlyDoNotStopTheOwner)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    // Its BMP file, ~1.9 MB, goes out in INCR steps.
    const int w = 800, h = 600;
    ASSERT_TRUE(PutNoiseImage(w, h));
    ASSERT_TRUE(rig.host.bridge->OwnsSelection());

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom bmp = XInternAtom(d, "image/bmp", False);
    const Atom property = XInternAtom(d, "TEST_PROPERTY", False);
    auto ask = [&](Window requestor, Atom target, Atom into) {
        XConvertSelection(d, clipboard, target, into, requestor, CurrentTime);
        XFlush(d);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        XEvent e;
        while (std::chrono::steady_clock::now() < deadline) {
            if (XCheckTypedWindowEvent(d, requestor, SelectionNotify, &e)) return e.xselection.property;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Atom{1};  // no answer: not a value the owner sends
    };
    // Odd questions get a refusal, not silence: MULTIPLE, a target nobody offers.
    const Window odd = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(ask(odd, XInternAtom(d, "MULTIPLE", False), property), 0u);
    EXPECT_EQ(ask(odd, XInternAtom(d, "text/uri-list", False), property), 0u);
    // An old requestor that names no property gets the data under the target's name.
    const Atom targets = XInternAtom(d, "TARGETS", False);
    EXPECT_EQ(ask(odd, targets, 0), targets);
    // A requestor that takes the first step of a large image, then vanishes.
    for (int round = 0; round < 2; ++round) {
        const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, gone, PropertyChangeMask);
        ASSERT_EQ(ask(gone, bmp, property), property);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(d, gone, property, 0, 1, True, AnyPropertyType, &type, &format, &items, &after,
                                     &data),
                  Success);
        EXPECT_EQ(type, XInternAtom(d, "INCR", False));
        if (data) XFree(data);
        XDestroyWindow(d, gone);  // the owner's next step meets no window
        XSync(d, False);
    }
    XCloseDisplay(d);
    // The owner still serves the whole image to the next program.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(rig.host.bridge->OwnsSelection());
    const std::string out = XRig::Read("image/png");
    ASSERT_GT(out.size(), 8u);
    EXPECT_EQ(out.substr(1, 3), "PNG");
    // Shutting down with unfinished transfers ends promptly.
    const auto start = std::chrono::steady_clock::now();
    rig.host.bridge.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(ClipboardX, ALateAnswerIsNotTakenForTheNextRead)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    FakeOwner owner(FakeOwner::Mode::Late);
    ASSERT_TRUE(owner.Ready());
    rig.host.bridge->SetReadTimeout(300);
    rig.host.bridge->SetWaitHook([&owner] { owner.Pump(); });
    size_t size = 0;
    EXPECT_EQ(GetClipboardBytes(platform::kCfHdrop, size), nullptr);  // given up before the answer
    // The first answer comes while this read waits for its own.
    std::unique_ptr<uint8_t[]> block = GetClipboardBytes(platform::kCfHdrop, size);
    ASSERT_NE(block, nullptr);
    std::vector<std::u16string> paths;
    ASSERT_EQ(platform::ParseDropFilesBlock(block.get(), size, paths), 1);
    EXPECT_EQ(paths, std::vector<std::u16string>{u"/second"});
    rig.host.bridge->SetWaitHook(nullptr);
}

namespace {

// A bitmap block of noise, top row last.
std::vector<uint8_t> NoiseDib(int w, int h)
{
    std::vector<uint8_t> dib = platform::NewDibBlock32(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel8 p = Noise(x, y);
            uint8_t* q = dib.data() + 40 + (size_t{static_cast<size_t>(h - 1 - y)} * w + x) * 4;
            q[0] = p.b, q[1] = p.g, q[2] = p.r, q[3] = p.a;
        }
    return dib;
}

std::vector<uint8_t> PastedDib()
{
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = GetClipboardBytes(platform::kCfDib, size);
    return bytes ? std::vector<uint8_t>(bytes.get(), bytes.get() + size) : std::vector<uint8_t>();
}

}  // namespace

TEST(ClipboardX, AnotherOwnersImageIsReadOnceWhileItHoldsTheSameData)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    const std::vector<uint8_t> dib = NoiseDib(64, 48);
    std::vector<uint8_t> png;
    ASSERT_EQ(platform::DibToPng(dib, png), 1);
    struct Case {
        const char* name;
        long stamp;
    };
    const Case cases[] = {{"an owner that tells its selection time", 4242}, {"an owner that tells none", 0}};
    for (const Case& c : cases) {
        FakeOwner owner(FakeOwner::Mode::Counting);
        ASSERT_TRUE(owner.Ready()) << c.name;
        owner.Serve(png, c.stamp);
        rig.host.bridge->SetWaitHook([&owner] { owner.Pump(); });
        // Asked whether to offer Paste, then the size, then the bytes: one transfer.
        EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), dib.size()) << c.name;
        EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), dib.size()) << c.name;
        EXPECT_TRUE(PastedDib() == dib) << c.name;
        EXPECT_EQ(owner.Answers(), 1) << c.name;
        if (c.stamp != 0) {
            // The same window putting new data tells a new time.
            owner.Retake(c.stamp + 1);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        }
        EXPECT_TRUE(PastedDib() == dib) << c.name;
        EXPECT_EQ(owner.Answers(), 2) << c.name;
        rig.host.bridge->SetWaitHook(nullptr);
    }
    // A new owner is read afresh, even telling the same time as the last one.
    FakeOwner other(FakeOwner::Mode::Counting);
    ASSERT_TRUE(other.Ready());
    const std::vector<uint8_t> otherDib = NoiseDib(30, 20);
    std::vector<uint8_t> otherPng;
    ASSERT_EQ(platform::DibToPng(otherDib, otherPng), 1);
    other.Serve(otherPng, 4243);
    rig.host.bridge->SetWaitHook([&other] { other.Pump(); });
    EXPECT_TRUE(PastedDib() == otherDib);
    EXPECT_EQ(other.Answers(), 1);
    // Damaged data that arrived whole is not fetched again to fail again.
    other.Serve({0x89, 'P', 'N', 'G', 1, 2, 3}, 4244);
    other.Retake(4244);
    EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), 0u);
    EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), 0u);
    EXPECT_EQ(other.Answers(), 2);
    rig.host.bridge->SetWaitHook(nullptr);
}

TEST(ClipboardX, WhatAnotherOwnerGaveIsForgottenWhenWePutOrEmpty)
{
    XRig rig;
    SKIP_WITHOUT_X(rig);
    const std::vector<uint8_t> dib = NoiseDib(40, 30);
    std::vector<uint8_t> png;
    ASSERT_EQ(platform::DibToPng(dib, png), 1);
    // No selection time: only its window and a short while tell its data apart.
    FakeOwner owner(FakeOwner::Mode::Counting);
    ASSERT_TRUE(owner.Ready());
    owner.Serve(png, 0);
    rig.host.bridge->SetWaitHook([&owner] { owner.Pump(); });
    ASSERT_TRUE(PastedDib() == dib);
    ScopedImage<ImageBGRA8> mine;
    ASSERT_TRUE(CreateImageBGRA8(*mine, 1, 1));
    mine->Row(0)[0] = Pixel8{1, 2, 3, 255};
    PutImageOnClipboard(*mine);
    EXPECT_EQ(PastedDib().size(), 44u);
    // It puts again at once, from the same window: read again, not remembered.
    owner.Retake(0);
    EXPECT_TRUE(PastedDib() == dib);
    EXPECT_EQ(owner.Answers(), 2);
    // Emptying here gives the selection up: nothing to paste, then its next data read anew.
    ASSERT_EQ(rig.host.bridge->Open(), 1);
    rig.host.bridge->Empty();
    rig.host.bridge->Close();
    EXPECT_EQ(GetClipboardDataSize(platform::kCfDib), 0u);
    owner.Retake(0);
    EXPECT_TRUE(PastedDib() == dib);
    EXPECT_EQ(owner.Answers(), 3);
    rig.host.bridge->SetWaitHook(nullptr);
}

TEST(ClipboardX, AnotherInstanceSeesEachNewPutOfOurs)
{
    XServer server;
    if (!server.Ready()) GTEST_SKIP() << "needs an X display or Xvfb: " << server.Reason();
    std::unique_ptr<platform::CX11Clipboard> mine = platform::CX11Clipboard::Connect();
    std::unique_ptr<platform::CX11Clipboard> theirs = platform::CX11Clipboard::Connect();
    ASSERT_TRUE(mine && theirs);
    const uint32_t format = platform::RegisterClipboardFormat(u"Brevant test counter");
    // Our window stays the owner; the time it took the selection tells the puts apart.
    for (uint8_t value = 1; value <= 3; ++value) {
        ASSERT_EQ(mine->Open(), 1);
        mine->Empty();
        mine->SetData(format, {value});
        mine->Close();
        ASSERT_TRUE(mine->OwnsSelection());
        for (int ask = 0; ask < 2; ++ask) {
            std::vector<uint8_t> got;
            ASSERT_EQ(theirs->Open(), 1);
            EXPECT_EQ(theirs->GetData(format, got), 1);
            theirs->Close();
            EXPECT_EQ(got, std::vector<uint8_t>{value});
        }
    }
}
