#include "platform/X11Selection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <iterator>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/ClipboardTranslate.h"
#include "platform/Utf.h"

// Xlib last: its macros (None, Bool, Status) would clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

using Formats = std::map<uint32_t, std::vector<uint8_t>>;
using Clock = std::chrono::steady_clock;

// What another owner may send us: images up to the bitmap size cap (2^28
// pixels of 4 bytes), file lists, texts and target lists far less.
constexpr size_t kMaxImageBytes = size_t{1} << 30;
constexpr size_t kMaxListBytes = size_t{16} << 20;
constexpr int kTransferLimitMs = 20000;
constexpr int kTransferIdleMs = 10000;
// What is kept of another owner's data: one image of the cap, as a bitmap block.
constexpr size_t kMaxKeptBytes = kMaxImageBytes + 64;
// How long an owner that tells no time of its own is taken to hold the same data.
constexpr auto kUntimedValidity = std::chrono::milliseconds(1000);

// Errors on our connections (a requestor window that vanished mid-transfer)
// must not end the process; other connections keep their handler.
std::mutex g_errorLock;
std::set<Display*> g_ourDisplays;  // g_errorLock
XErrorHandler g_previousHandler = nullptr;
bool g_handlerInstalled = false;

int OnXError(Display* display, XErrorEvent* error)
{
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_errorLock);
        if (g_ourDisplays.count(display)) return 0;
        previous = g_previousHandler;
    }
    return previous ? previous(display, error) : 0;
}

void AdoptDisplay(Display* display)
{
    std::lock_guard<std::mutex> guard(g_errorLock);
    g_ourDisplays.insert(display);
    if (!g_handlerInstalled) {
        g_previousHandler = XSetErrorHandler(OnXError);
        g_handlerInstalled = true;
    }
}

void ForgetDisplay(Display* display)
{
    std::lock_guard<std::mutex> guard(g_errorLock);
    g_ourDisplays.erase(display);
}

struct Atoms {
    Atom clipboard, targets, timestamp, multiple, incr, utf8, textPlainUtf8, uriList, copiedFiles, kdeCut, png,
        bmp, xbmp;
    // Reads take turns with these properties: a late answer to a read that
    // was given up names another one, so it is never taken for the next
    // read's answer, nor mixed into its INCR steps.
    Atom readProperties[8];
    // Our own window's property touched to learn the server's time.
    Atom serverTime;
};

// An INCR transfer to one requestor, stepped by its property deletions.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::vector<uint8_t>> data;
    size_t offset = 0;
    Clock::time_point last;
};

// What we serve: the blocks as put, and their translations made on demand.
struct Served {
    std::shared_ptr<const Formats> formats;
    Time acquired = CurrentTime;  // when we took the selection, the answer to TIMESTAMP
    std::map<Atom, std::shared_ptr<const std::vector<uint8_t>>> converted;
    std::set<Atom> failed;
};

// Another owner's answers, kept while it holds the selection unchanged: the
// same window and the same selection time (or, when it tells none, for a
// short while), so asking the size and then the bytes transfers and decodes
// the data once. The window is watched: once destroyed, its id may come back
// as another program's. A null entry is a format that arrived whole but
// could not be translated.
struct Foreign {
    Window owner = 0;
    bool gone = false;  // the owner window was destroyed
    Time stamp = 0;  // 0: the owner told no time
    Clock::time_point expires;
    std::vector<Atom> targets;
    std::map<uint32_t, std::shared_ptr<const std::vector<uint8_t>>> entries;
    size_t bytes = 0;
};

std::string Utf16LeToUtf8(const std::vector<uint8_t>& bytes)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return ToUtf8(text);
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text)
{
    const std::u16string wide = ToUtf16(text);
    std::vector<uint8_t> bytes;
    bytes.reserve(wide.size() * 2 + 2);
    for (char16_t c : wide) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

}  // namespace

struct CX11Clipboard::Impl {
    ~Impl();
    // Serving thread.
    void Serve();
    void TakeCommand();
    void HandleEvent(XEvent& event);
    void HandleRequest(const XSelectionRequestEvent& request);
    std::vector<Atom> OfferedTargets(const Formats& formats) const;
    std::shared_ptr<const std::vector<uint8_t>> Convert(Atom target, Atom& type);
    bool SendData(Window requestor, Atom property, Atom type, std::shared_ptr<const std::vector<uint8_t>> data);
    void StepTransfer(Window window, Atom property);
    Time ServerTime();
    // Callers.
    void Publish(std::shared_ptr<const Formats> formats);
    bool WaitReadEvent(XEvent& event, const std::function<bool(const XEvent&)>& match, Clock::time_point limit);
    bool ReadOther(Atom target, std::vector<uint8_t>& bytes, std::vector<Atom>* atoms, size_t maxBytes);
    bool ReadStamp(Time& stamp);
    bool CheckForeign();
    void DropForeign();
    void Keep(uint32_t format, std::shared_ptr<const std::vector<uint8_t>> data);
    bool FetchForeign(uint32_t format, std::vector<uint8_t>& bytes);
    bool OtherTargets(std::vector<Atom>& targets);
    bool OffersTarget(Atom target);
    bool FetchOther(uint32_t format, std::vector<uint8_t>& bytes);
    bool AvailableFromOther(uint32_t format);
    Atom AtomFor(const std::string& name) { return XInternAtom(readDisplay, name.c_str(), False); }

    Display* serveDisplay = nullptr;  // serving thread only, once it runs
    Window serveWindow = 0;
    Display* readDisplay = nullptr;   // callers only
    Window readWindow = 0;
    Atoms atoms{};
    size_t chunk = 0;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stop{false};

    // Hand-over between callers and the serving thread.
    std::mutex lock;
    std::condition_variable done;
    std::optional<std::shared_ptr<const Formats>> command;  // lock; a null pointer gives the selection up
    uint64_t commandSeq = 0;                                 // lock
    uint64_t doneSeq = 0;                                    // lock
    std::shared_ptr<const Formats> owned;                    // lock; what we serve while we own it
    std::atomic<bool> owning{false};

    // Serving thread only.
    Served served;
    Time lastAcquired = CurrentTime;
    std::vector<Transfer> transfers;

    // Callers only.
    bool open = false;
    std::optional<Formats> edit;  // changes since Open
    std::optional<Foreign> foreign;
    bool sessionChecked = false;  // the owner was checked since Open
    bool readTimedOut = false;    // a read since the flag was cleared waited in vain
    std::function<void()> waitHook;
    int timeoutMs = 1500;
    size_t readCount = 0;
    int transferLimitMs = kTransferLimitMs;
};

CX11Clipboard::Impl::~Impl()
{
    if (thread.joinable()) {
        stop = true;
        const char byte = 1;
        (void)!::write(wake[1], &byte, 1);
        thread.join();
    }
    for (Display* d : {serveDisplay, readDisplay}) {
        if (d == nullptr) continue;
        // Closing flushes what is queued; errors it brings back are still ours.
        XCloseDisplay(d);
        ForgetDisplay(d);
    }
    for (int fd : wake) {
        if (fd >= 0) ::close(fd);
    }
}

std::unique_ptr<CX11Clipboard> CX11Clipboard::Connect(const char* displayName)
{
    auto impl = std::make_unique<Impl>();
    impl->serveDisplay = XOpenDisplay(displayName);
    impl->readDisplay = impl->serveDisplay ? XOpenDisplay(displayName) : nullptr;
    if (impl->readDisplay == nullptr || ::pipe2(impl->wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    AdoptDisplay(impl->serveDisplay);
    AdoptDisplay(impl->readDisplay);
    for (Display* d : {impl->serveDisplay, impl->readDisplay}) {
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(d, w, PropertyChangeMask);
        (d == impl->serveDisplay ? impl->serveWindow : impl->readWindow) = w;
    }
    Display* d = impl->serveDisplay;
    auto intern = [d](const char* name) { return XInternAtom(d, name, False); };
    impl->atoms = Atoms{intern("CLIPBOARD"), intern("TARGETS"), intern("TIMESTAMP"), intern("MULTIPLE"),
                        intern("INCR"), intern("UTF8_STRING"), intern("text/plain;charset=utf-8"),
                        intern("text/uri-list"), intern("x-special/gnome-copied-files"),
                        intern("application/x-kde-cutselection"), intern("image/png"), intern("image/bmp"),
                        intern("image/x-bmp"), {}};
    for (size_t i = 0; i < std::size(impl->atoms.readProperties); ++i) {
        impl->atoms.readProperties[i] = intern(("BREVANT_SELECTION_" + std::to_string(i)).c_str());
    }
    impl->atoms.serverTime = intern("BREVANT_SERVER_TIME");
    long maxRequest = XExtendedMaxRequestSize(d);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(d);
    // Property data must fit in one request with room for its header.
    impl->chunk = std::clamp<size_t>(static_cast<size_t>(maxRequest) * 4 - 1024, 4096, size_t{1} << 20);
    XSync(d, False);
    XSync(impl->readDisplay, False);
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->Serve(); });
    return std::unique_ptr<CX11Clipboard>(new CX11Clipboard(std::move(impl)));
}

CX11Clipboard::CX11Clipboard(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}

CX11Clipboard::~CX11Clipboard() = default;

void CX11Clipboard::SetWaitHook(std::function<void()> hook) { m->waitHook = std::move(hook); }
void CX11Clipboard::SetReadTimeout(int ms) { m->timeoutMs = std::max(ms, 1); }
void CX11Clipboard::SetTransferLimit(int ms) { m->transferLimitMs = std::max(ms, 1); }
bool CX11Clipboard::OwnsSelection() const { return m->owning.load(); }

// ---- serving thread ----

void CX11Clipboard::Impl::Serve()
{
    const int xfd = ConnectionNumber(serveDisplay);
    while (!stop) {
        while (XPending(serveDisplay) > 0) {
            XEvent event;
            XNextEvent(serveDisplay, &event);
            HandleEvent(event);
        }
        const auto now = Clock::now();
        transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                       [now](const Transfer& t) {
                                           return now - t.last > std::chrono::milliseconds(kTransferIdleMs);
                                       }),
                        transfers.end());
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        ::poll(fds, 2, transfers.empty() ? -1 : 1000);
        if (fds[1].revents & POLLIN) {
            char buffer[64];
            while (::read(wake[0], buffer, sizeof buffer) > 0) {
            }
            TakeCommand();
        }
    }
}

void CX11Clipboard::Impl::TakeCommand()
{
    std::unique_lock<std::mutex> guard(lock);
    if (!command) return;
    std::shared_ptr<const Formats> formats = *command;
    command.reset();
    const uint64_t seq = commandSeq;
    guard.unlock();
    served = Served{};
    transfers.clear();
    bool nowOwning = false;
    if (formats) {
        served.formats = formats;
        // A real time, so readers can tell this data from what we served
        // before: a later one than the last, as the server counts milliseconds.
        served.acquired = ServerTime();
        for (int tries = 0; served.acquired != CurrentTime && served.acquired == lastAcquired && tries < 20; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            served.acquired = ServerTime();
        }
        lastAcquired = served.acquired;
        XSetSelectionOwner(serveDisplay, atoms.clipboard, serveWindow, served.acquired);
        nowOwning = XGetSelectionOwner(serveDisplay, atoms.clipboard) == serveWindow;
    } else {
        // Any client may clear the owner: this empties another program's clipboard too.
        XSetSelectionOwner(serveDisplay, atoms.clipboard, 0, CurrentTime);
        XFlush(serveDisplay);
    }
    guard.lock();
    owning = nowOwning;
    owned = nowOwning ? formats : nullptr;
    doneSeq = seq;
    done.notify_all();
}

Time CX11Clipboard::Impl::ServerTime()
{
    // An empty append changes nothing but stamps a PropertyNotify with the time.
    XChangeProperty(serveDisplay, serveWindow, atoms.serverTime, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(serveDisplay);
    const Window window = serveWindow;
    const Atom atom = atoms.serverTime;
    struct Want {
        Window window;
        Atom atom;
    } want{window, atom};
    auto match = [](Display*, XEvent* e, XPointer arg) -> Bool {
        const Want* w = reinterpret_cast<const Want*>(arg);
        return e->type == PropertyNotify && e->xproperty.window == w->window && e->xproperty.atom == w->atom;
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    XEvent event;
    while (!XCheckIfEvent(serveDisplay, &event, match, reinterpret_cast<XPointer>(&want))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return CurrentTime;
        pollfd fd = {ConnectionNumber(serveDisplay), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
    return event.xproperty.time;
}

void CX11Clipboard::Impl::HandleEvent(XEvent& event)
{
    switch (event.type) {
    case SelectionRequest:
        HandleRequest(event.xselectionrequest);
        break;
    case SelectionClear:
        if (event.xselectionclear.selection == atoms.clipboard) {
            std::lock_guard<std::mutex> guard(lock);
            owning = false;
            owned.reset();
            served = Served{};
        }
        break;
    case PropertyNotify:
        if (event.xproperty.state == PropertyDelete) StepTransfer(event.xproperty.window, event.xproperty.atom);
        break;
    default:
        break;
    }
}

std::vector<Atom> CX11Clipboard::Impl::OfferedTargets(const Formats& formats) const
{
    std::vector<Atom> list = {atoms.targets, atoms.timestamp};
    if (formats.count(kCfHdrop)) {
        list.insert(list.end(), {atoms.uriList, atoms.copiedFiles, atoms.utf8, atoms.textPlainUtf8});
    } else if (formats.count(kCfUnicodeText)) {
        list.insert(list.end(), {atoms.utf8, atoms.textPlainUtf8});
    }
    if (formats.count(kCfDib)) list.insert(list.end(), {atoms.png, atoms.bmp});
    for (const auto& [format, bytes] : formats) {
        const std::u16string name = ClipboardFormatName(format);
        if (!name.empty()) list.push_back(XInternAtom(serveDisplay, ToUtf8(name).c_str(), False));
    }
    return list;
}

std::shared_ptr<const std::vector<uint8_t>> CX11Clipboard::Impl::Convert(Atom target, Atom& type)
{
    type = target;
    if (!served.formats) return nullptr;
    auto cached = served.converted.find(target);
    if (cached != served.converted.end()) return cached->second;
    if (served.failed.count(target)) return nullptr;
    const Formats& formats = *served.formats;
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<uint8_t> out;
    bool ok = false;
    auto files = formats.find(kCfHdrop);
    auto dib = formats.find(kCfDib);
    if (files != formats.end() &&
        (target == atoms.uriList || target == atoms.copiedFiles || target == atoms.utf8 ||
         target == atoms.textPlainUtf8)) {
        std::vector<std::u16string> paths;
        ParseDropFilesBlock(files->second.data(), files->second.size(), paths);
        uint32_t effect = 1;
        auto e = formats.find(PreferredDropEffectFormat());
        if (e != formats.end() && e->second.size() >= 4 && e->second[0] == 2) effect = 2;
        if (target == atoms.uriList) {
            out = text(FormatUriList(paths));
        } else if (target == atoms.copiedFiles) {
            out = text(FormatCopiedFiles(paths, effect));
        } else {
            std::string joined;
            for (const std::u16string& p : paths) {
                if (!joined.empty()) joined.push_back('\n');
                joined.append(ToUtf8(p));
            }
            out = text(joined);
        }
        ok = true;
    } else if (target == atoms.utf8 || target == atoms.textPlainUtf8) {
        auto t = formats.find(kCfUnicodeText);
        if (t != formats.end()) {
            out = text(Utf16LeToUtf8(t->second));
            ok = true;
        }
    } else if (dib != formats.end() && target == atoms.png) {
        ok = DibToPng(dib->second, out) != 0;
    } else if (dib != formats.end() && target == atoms.bmp) {
        ok = DibToBmpFile(dib->second, out) != 0;
    } else {
        char* name = XGetAtomName(serveDisplay, target);
        if (name != nullptr) {
            const std::string atomName(name);
            XFree(name);
            for (const auto& [format, bytes] : formats) {
                if (format >= kFirstRegisteredFormat && ToUtf8(ClipboardFormatName(format)) == atomName) {
                    out = bytes;
                    ok = true;
                    break;
                }
            }
        }
    }
    if (!ok) {
        served.failed.insert(target);
        return nullptr;
    }
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(out));
    served.converted[target] = shared;
    return shared;
}

bool CX11Clipboard::Impl::SendData(Window requestor, Atom property, Atom type,
                                   std::shared_ptr<const std::vector<uint8_t>> data)
{
    if (data->size() <= chunk) {
        XChangeProperty(serveDisplay, requestor, property, type, 8, PropModeReplace, data->data(),
                        static_cast<int>(data->size()));
        return true;
    }
    // Too large for one request: announce the size, then one step per deletion.
    XSelectInput(serveDisplay, requestor, PropertyChangeMask);
    const long size = static_cast<long>(data->size());
    XChangeProperty(serveDisplay, requestor, property, atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                   [&](const Transfer& t) { return t.requestor == requestor && t.property == property; }),
                    transfers.end());
    transfers.push_back(Transfer{requestor, property, type, std::move(data), 0, Clock::now()});
    return true;
}

void CX11Clipboard::Impl::StepTransfer(Window window, Atom property)
{
    auto it = std::find_if(transfers.begin(), transfers.end(),
                           [&](const Transfer& t) { return t.requestor == window && t.property == property; });
    if (it == transfers.end()) return;
    const size_t n = std::min(chunk, it->data->size() - it->offset);
    XChangeProperty(serveDisplay, window, property, it->type, 8, PropModeReplace, it->data->data() + it->offset,
                    static_cast<int>(n));
    it->offset += n;
    it->last = Clock::now();
    if (n == 0) {  // the empty step ends the transfer
        transfers.erase(it);
        const bool more = std::any_of(transfers.begin(), transfers.end(),
                                      [&](const Transfer& t) { return t.requestor == window; });
        if (!more) XSelectInput(serveDisplay, window, NoEventMask);
    }
    XFlush(serveDisplay);
}

void CX11Clipboard::Impl::HandleRequest(const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = 0;
    // Old clients name no property: the target's name serves as one.
    const Atom property = request.property ? request.property : request.target;
    std::shared_ptr<const Formats> formats;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (owning) formats = served.formats;
    }
    if (request.selection == atoms.clipboard && formats) {
        if (request.target == atoms.targets) {
            const std::vector<Atom> list = OfferedTargets(*formats);
            std::vector<long> values(list.begin(), list.end());
            XChangeProperty(serveDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
            reply.property = property;
        } else if (request.target == atoms.timestamp) {
            const long time = static_cast<long>(served.acquired);
            XChangeProperty(serveDisplay, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            reply.property = property;
        } else if (request.target != atoms.multiple) {
            Atom type = 0;
            if (auto data = Convert(request.target, type)) {
                if (SendData(request.requestor, property, type, std::move(data))) reply.property = property;
            }
        }
    }
    XSendEvent(serveDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(serveDisplay);
}

// ---- callers ----

void CX11Clipboard::Impl::Publish(std::shared_ptr<const Formats> formats)
{
    std::unique_lock<std::mutex> guard(lock);
    command = std::move(formats);
    const uint64_t seq = ++commandSeq;
    const char byte = 1;
    (void)!::write(wake[1], &byte, 1);
    done.wait_for(guard, std::chrono::seconds(2), [&] { return doneSeq >= seq; });
}

bool CX11Clipboard::Impl::WaitReadEvent(XEvent& event, const std::function<bool(const XEvent&)>& match,
                                        Clock::time_point limit)
{
    const auto deadline = std::min(Clock::now() + std::chrono::milliseconds(timeoutMs), limit);
    const int xfd = ConnectionNumber(readDisplay);
    for (;;) {
        while (XPending(readDisplay) > 0) {
            XNextEvent(readDisplay, &event);
            if (match(event)) return true;
            if (event.type == DestroyNotify && foreign && event.xdestroywindow.window == foreign->owner) {
                foreign->gone = true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (waitHook) waitHook();
        pollfd fd = {xfd, POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(waitHook ? std::min<long long>(left, 10) : left));
    }
}

bool CX11Clipboard::Impl::ReadOther(Atom target, std::vector<uint8_t>& bytes, std::vector<Atom>* atomList,
                                    size_t maxBytes)
{
    bytes.clear();
    if (atomList) atomList->clear();
    const Window owner = XGetSelectionOwner(readDisplay, atoms.clipboard);
    if (owner == 0) return false;
    // The whole read, however the owner steps it, ends by this time: an owner
    // that trickles INCR steps must not hold the caller for ever.
    const auto limit = Clock::now() + std::chrono::milliseconds(transferLimitMs);
    const Atom property = atoms.readProperties[readCount++ % std::size(atoms.readProperties)];
    XDeleteProperty(readDisplay, readWindow, property);
    XConvertSelection(readDisplay, atoms.clipboard, target, property, readWindow, CurrentTime);
    XFlush(readDisplay);
    XEvent event;
    const bool answered = WaitReadEvent(
        event,
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == readWindow &&
                   e.xselection.selection == atoms.clipboard && e.xselection.target == target &&
                   (e.xselection.property == property || e.xselection.property == 0);
        },
        limit);
    if (!answered) {
        readTimedOut = true;
        return false;
    }
    if (event.xselection.property == 0) return false;
    size_t received = 0;  // bytes as sent, whatever their format
    auto take = [&](Atom& type, unsigned long& items) {
        int format = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(readDisplay, readWindow, property, 0, LONG_MAX / 4, True, AnyPropertyType,
                               &type, &format, &items, &after, &data) != Success) {
            return false;
        }
        bool ok = format == 8 || format == 16 || format == 32 || items == 0;
        const size_t n = ok ? items * static_cast<size_t>(format / 8) : 0;
        if (ok && (n > maxBytes || received + n > maxBytes)) ok = false;
        if (ok && data != nullptr && items > 0) {
            received += n;
            if (format == 32) {
                // 32-bit items arrive as longs.
                const long* values = reinterpret_cast<const long*>(data);
                if (atomList) {
                    atomList->insert(atomList->end(), values, values + items);
                } else {
                    for (unsigned long i = 0; i < items; ++i) {
                        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(values[i] >> (8 * b)));
                    }
                }
            } else if (format == 16) {
                const short* values = reinterpret_cast<const short*>(data);
                for (unsigned long i = 0; i < items; ++i) {
                    bytes.push_back(static_cast<uint8_t>(values[i] & 0xFF));
                    bytes.push_back(static_cast<uint8_t>((values[i] >> 8) & 0xFF));
                }
            } else {
                bytes.insert(bytes.end(), data, data + n);
            }
        }
        if (data) XFree(data);
        return ok;
    };
    Atom type = 0;
    unsigned long items = 0;
    if (!take(type, items)) return false;
    if (type != atoms.incr) return true;
    // INCR: the announced size is only a hint and is not trusted. Each new
    // value of the property is the next step; an empty one ends it.
    bytes.clear();
    if (atomList) atomList->clear();
    received = 0;
    XFlush(readDisplay);
    for (;;) {
        const bool step = WaitReadEvent(
            event,
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == readWindow &&
                       e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            },
            limit);
        if (!step) {
            readTimedOut = true;
            return false;
        }
        if (!take(type, items)) return false;
        XFlush(readDisplay);
        if (items == 0) return true;
    }
}

bool CX11Clipboard::Impl::ReadStamp(Time& stamp)
{
    std::vector<uint8_t> ignored;
    std::vector<Atom> values;
    stamp = 0;
    if (!ReadOther(atoms.timestamp, ignored, &values, 64) || values.empty()) return false;
    stamp = static_cast<Time>(values[0] & 0xFFFFFFFF);
    return true;
}

// Once a session: keeps what was read from the owner while it still holds
// the same data, else starts over with its target list.
bool CX11Clipboard::Impl::CheckForeign()
{
    if (open && sessionChecked) return foreign.has_value();
    sessionChecked = open;
    // A round trip: a destruction of the owner before it is in the queue now.
    const Window owner = XGetSelectionOwner(readDisplay, atoms.clipboard);
    if (foreign && owner != 0 && foreign->owner == owner) {
        XEvent destroyed;
        if (XCheckTypedWindowEvent(readDisplay, owner, DestroyNotify, &destroyed)) foreign->gone = true;
        Time stamp = 0;
        if (!foreign->gone &&
            (foreign->stamp != 0 ? ReadStamp(stamp) && stamp == foreign->stamp : Clock::now() < foreign->expires)) {
            return true;
        }
    }
    DropForeign();
    if (owner == 0) return false;
    // Errors on our connection are ignored: an owner already gone simply sends nothing.
    XSelectInput(readDisplay, owner, StructureNotifyMask);
    Foreign fresh;
    fresh.owner = owner;
    std::vector<uint8_t> ignored;
    if (!ReadOther(atoms.targets, ignored, &fresh.targets, kMaxListBytes)) {
        XSelectInput(readDisplay, owner, NoEventMask);
        return false;
    }
    // Only asked of owners that list it: one that ignores it would cost a wait each time.
    // A time of 0 is no time (an owner that took the selection without one).
    if (std::find(fresh.targets.begin(), fresh.targets.end(), atoms.timestamp) != fresh.targets.end()) {
        ReadStamp(fresh.stamp);
    }
    fresh.expires = Clock::now() + kUntimedValidity;
    foreign = std::move(fresh);
    return true;
}

void CX11Clipboard::Impl::DropForeign()
{
    if (!foreign) return;
    if (!foreign->gone) {
        XSelectInput(readDisplay, foreign->owner, NoEventMask);
        XFlush(readDisplay);
    }
    foreign.reset();
}

void CX11Clipboard::Impl::Keep(uint32_t format, std::shared_ptr<const std::vector<uint8_t>> data)
{
    if (!foreign) return;
    const size_t n = data ? data->size() : 0;
    if (n > kMaxKeptBytes) return;
    auto old = foreign->entries.find(format);
    if (old != foreign->entries.end()) {
        foreign->bytes -= old->second ? old->second->size() : 0;
        foreign->entries.erase(old);
    }
    // Bounded to one image of the cap: the largest entries make room first.
    while (foreign->bytes + n > kMaxKeptBytes) {
        auto largest = std::max_element(foreign->entries.begin(), foreign->entries.end(), [](auto& a, auto& b) {
            return (a.second ? a.second->size() : 0) < (b.second ? b.second->size() : 0);
        });
        foreign->bytes -= largest->second->size();
        foreign->entries.erase(largest);
    }
    foreign->bytes += n;
    foreign->entries[format] = std::move(data);
    // Counted from the data's arrival: a large transfer may outlast the wait.
    if (foreign->stamp == 0) foreign->expires = Clock::now() + kUntimedValidity;
}

bool CX11Clipboard::Impl::FetchForeign(uint32_t format, std::vector<uint8_t>& bytes)
{
    if (!CheckForeign()) return false;
    auto kept = foreign->entries.find(format);
    if (kept != foreign->entries.end()) {
        if (!kept->second) return false;
        bytes = *kept->second;
        return true;
    }
    readTimedOut = false;
    if (FetchOther(format, bytes)) {
        Keep(format, std::make_shared<const std::vector<uint8_t>>(bytes));
        return true;
    }
    // An owner too slow this time may answer the next: only a whole answer
    // that did not translate is remembered as a failure.
    if (!readTimedOut) Keep(format, nullptr);
    return false;
}

bool CX11Clipboard::Impl::OtherTargets(std::vector<Atom>& targets)
{
    targets.clear();
    if (!CheckForeign()) return false;
    targets = foreign->targets;
    return true;
}

bool CX11Clipboard::Impl::OffersTarget(Atom target)
{
    std::vector<Atom> targets;
    return OtherTargets(targets) && std::find(targets.begin(), targets.end(), target) != targets.end();
}

bool CX11Clipboard::Impl::AvailableFromOther(uint32_t format)
{
    std::vector<Atom> targets;
    if (!OtherTargets(targets)) return false;
    auto has = [&](Atom a) { return std::find(targets.begin(), targets.end(), a) != targets.end(); };
    switch (format) {
    case kCfHdrop: return has(atoms.uriList) || has(atoms.copiedFiles);
    case kCfDib: return has(atoms.png) || has(atoms.bmp) || has(atoms.xbmp);
    case kCfUnicodeText: return has(atoms.utf8);
    default: break;
    }
    if (format == PreferredDropEffectFormat() && (has(atoms.copiedFiles) || has(atoms.kdeCut))) return true;
    const std::u16string name = ClipboardFormatName(format);
    return !name.empty() && has(AtomFor(ToUtf8(name)));
}

bool CX11Clipboard::Impl::FetchOther(uint32_t format, std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> raw;
    if (format == kCfHdrop) {
        std::vector<std::u16string> paths;
        for (Atom target : {atoms.uriList, atoms.copiedFiles}) {
            if (paths.empty() && OffersTarget(target) && ReadOther(target, raw, nullptr, kMaxListBytes)) {
                paths = ParseUriList(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
            }
        }
        if (paths.empty()) return false;
        bytes = BuildDropFilesBlock(paths);
        return true;
    }
    if (format == kCfDib) {
        if (OffersTarget(atoms.png) && ReadOther(atoms.png, raw, nullptr, kMaxImageBytes) && PngToDib(raw, bytes)) {
            return true;
        }
        for (Atom target : {atoms.bmp, atoms.xbmp}) {
            if (OffersTarget(target) && ReadOther(target, raw, nullptr, kMaxImageBytes) && BmpFileToDib(raw, bytes)) {
                return true;
            }
        }
        return false;
    }
    if (format == kCfUnicodeText) {
        if (!OffersTarget(atoms.utf8) || !ReadOther(atoms.utf8, raw, nullptr, kMaxListBytes)) return false;
        bytes = Utf8ToUtf16Le(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
        return true;
    }
    const std::u16string name = ClipboardFormatName(format);
    if (!name.empty()) {
        const Atom target = AtomFor(ToUtf8(name));
        if (OffersTarget(target) && ReadOther(target, bytes, nullptr, kMaxImageBytes)) return true;
    }
    if (format == PreferredDropEffectFormat()) {
        uint32_t effect = 0;
        if (OffersTarget(atoms.copiedFiles) && ReadOther(atoms.copiedFiles, raw, nullptr, kMaxListBytes)) {
            effect = CopiedFilesEffect(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
        } else if (OffersTarget(atoms.kdeCut) && ReadOther(atoms.kdeCut, raw, nullptr, kMaxListBytes)) {
            effect = (!raw.empty() && raw[0] == '1') ? 2 : 1;
        }
        if (effect == 0) return false;
        bytes = {static_cast<uint8_t>(effect), 0, 0, 0};
        return true;
    }
    return false;
}

int CX11Clipboard::Open()
{
    if (m->open) return 0;
    m->open = true;
    m->edit.reset();
    m->sessionChecked = false;
    return 1;
}

void CX11Clipboard::Close()
{
    if (!m->open) return;
    m->open = false;
    m->sessionChecked = false;
    if (!m->edit) return;
    // We take the selection or give it up: what another owner said is past.
    m->DropForeign();
    std::shared_ptr<const Formats> formats;
    if (!m->edit->empty()) formats = std::make_shared<const Formats>(std::move(*m->edit));
    m->edit.reset();
    m->Publish(std::move(formats));
}

int CX11Clipboard::Empty()
{
    if (!m->open) return 0;
    m->edit.emplace();
    m->DropForeign();
    return 1;
}

int CX11Clipboard::SetData(uint32_t format, std::vector<uint8_t> bytes)
{
    if (!m->open || format == 0) return 0;
    if (!m->edit) {
        // Adding to what we already serve keeps the rest of it.
        std::lock_guard<std::mutex> guard(m->lock);
        m->edit = m->owned ? *m->owned : Formats{};
    }
    (*m->edit)[format] = std::move(bytes);
    return 1;
}

int CX11Clipboard::IsFormatAvailable(uint32_t format)
{
    if (m->edit) return m->edit->count(format) ? 1 : 0;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (m->owning && m->owned) return m->owned->count(format) ? 1 : 0;
    }
    return m->AvailableFromOther(format) ? 1 : 0;
}

int CX11Clipboard::GetData(uint32_t format, std::vector<uint8_t>& bytes)
{
    if (!m->open) return 0;
    if (m->edit) {
        auto it = m->edit->find(format);
        if (it == m->edit->end()) return 0;
        bytes = it->second;
        return 1;
    }
    std::shared_ptr<const Formats> owned;
    {
        std::lock_guard<std::mutex> guard(m->lock);
        if (m->owning) owned = m->owned;
    }
    if (owned) {
        auto it = owned->find(format);
        if (it == owned->end()) return 0;
        bytes = it->second;
        return 1;
    }
    return m->FetchForeign(format, bytes) ? 1 : 0;
}

}  // namespace platform
