/*
 * Serves the X11 CLIPBOARD selection to other programs and lets this one read and replace it. A
 * thread running Serve works on serveDisplay: it answers requests, converts formats on demand and
 * sends large data in steps, while callers ask the server through readDisplay. A change runs Open,
 * then Empty or SetData, which fill edit, then Close, which hands the set to Publish. Publish
 * leaves a command under the lock, writes to the wake pipe and waits until TakeCommand has claimed
 * or given up the selection. The caller reads back its own data from owned, without a transfer.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "platform/ClipboardTranslate.h"
#include "platform/Utf.h"

// Holds Xlib: last, as its macros (None, Bool, Status) would clash with our names.
#include "platform/X11SelectionImpl.h"

namespace platform {

using namespace x11sel;

namespace {

// Measured from the last step, so a slow reader that keeps going is not cut off, while one that
// vanished is dropped.
constexpr int kTransferIdleMs = 10000;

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
        // Copied out so that the previous handler runs without g_errorLock, which is not
        // recursive.
        previous = g_previousHandler;
    }
    return previous ? previous(display, error) : 0;
}

void AdoptDisplay(Display* display)
{
    std::lock_guard<std::mutex> guard(g_errorLock);
    g_ourDisplays.insert(display);
    // The Xlib error handler is one per process. Installing ours twice would make it its own
    // predecessor and OnXError would call itself without end.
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

std::string Utf16LeToUtf8(const std::vector<uint8_t>& bytes)
{
    std::u16string text;
    // Stops at the first zero unit and drops an odd last byte: 41 00 E9 00 00 00 gives "Aé".
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return ToUtf8(text);
}

}  // namespace

CX11Clipboard::Impl::~Impl()
{
    // The thread must be gone before its connection is closed below. It is not joinable when
    // Connect gave up early. The flag is set before the byte is written, so the woken thread finds
    // it.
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
    // Returning here destroys the Impl, which closes whatever was opened. The pipe does not block:
    // Serve can read it until empty, and a writer never hangs on a full one.
    if (impl->readDisplay == nullptr || ::pipe2(impl->wake, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    AdoptDisplay(impl->serveDisplay);
    AdoptDisplay(impl->readDisplay);
    for (Display* d : {impl->serveDisplay, impl->readDisplay}) {
        // A window that is never mapped; it exists to own the selection and to receive events.
        // PropertyChangeMask is what lets ServerTime see its own property change.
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
                        intern("image/x-bmp"), intern("application/x-brevant-dib"), {}};
    for (size_t i = 0; i < std::size(impl->atoms.readProperties); ++i) {
        impl->atoms.readProperties[i] = intern(("BREVANT_SELECTION_" + std::to_string(i)).c_str());
    }
    impl->atoms.serverTime = intern("BREVANT_SERVER_TIME");
    // Returns 0 when the server lacks the big-requests extension; the plain limit applies then.
    long maxRequest = XExtendedMaxRequestSize(d);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(d);
    // Property data must fit in one request with room for its header.
    impl->chunk = std::clamp<size_t>(static_cast<size_t>(maxRequest) * 4 - 1024, 4096, size_t{1} << 20);
    XSync(d, False);
    XSync(impl->readDisplay, False);
    // Moving the unique_ptr does not move the Impl, so the thread's pointer stays good until the
    // destructor joins it.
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
        // Xlib may have read events into its own queue already, where poll on the socket cannot
        // see them, so the queue is emptied before sleeping.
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
        // With no transfer running, poll sleeps until X or the pipe has something; otherwise it
        // wakes each second so that idle transfers are noticed.
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        ::poll(fds, 2, transfers.empty() ? -1 : 1000);
        if (fds[1].revents & POLLIN) {
            char buffer[64];
            // Several wake bytes collapse into one TakeCommand, which is enough as only the newest
            // command is kept.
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
    // Two levels of empty: no command at all returned above, while a command holding a null
    // pointer means giving up the selection.
    std::shared_ptr<const Formats> formats = *command;
    command.reset();
    // Taken together with the command. A Publish made while the lock is free gets a higher number
    // and is not reported as done by this run.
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
        // CurrentTime means the server sent no stamp, so trying again is pointless. Otherwise up
        // to 20 pauses of 1 ms wait for the clock to move on.
        for (int tries = 0; served.acquired != CurrentTime && served.acquired == lastAcquired && tries < 20; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            served.acquired = ServerTime();
        }
        lastAcquired = served.acquired;
        XSetSelectionOwner(serveDisplay, atoms.clipboard, serveWindow, served.acquired);
        // The server silently ignores a claim whose time is older than the last change of owner,
        // so the outcome has to be asked for.
        nowOwning = XGetSelectionOwner(serveDisplay, atoms.clipboard) == serveWindow;
    } else {
        // Any client may clear the owner: this empties another program's clipboard too.
        XSetSelectionOwner(serveDisplay, atoms.clipboard, 0, CurrentTime);
        XFlush(serveDisplay);
    }
    // The flag, the data and the finished number change under one lock, so a caller woken in
    // Publish sees them agree.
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
    // Takes only the matching event out of the queue; requests that arrive meanwhile stay there
    // for Serve.
    while (!XCheckIfEvent(serveDisplay, &event, match, reinterpret_cast<XPointer>(&want))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // After half a second without an answer the caller gets CurrentTime, which TakeCommand
        // treats as "no stamp".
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
    // Another client has taken the selection. Running transfers keep their own reference to the
    // bytes, so dropping served does not pull the data from under them.
    case SelectionClear:
        if (event.xselectionclear.selection == atoms.clipboard) {
            std::lock_guard<std::mutex> guard(lock);
            owning = false;
            owned.reset();
            served = Served{};
        }
        break;
    case PropertyNotify:
        // A requestor deletes the property once it has read a piece, which asks for the next one.
        // New values, such as ServerTime's append, are ignored.
        if (event.xproperty.state == PropertyDelete) StepTransfer(event.xproperty.window, event.xproperty.atom);
        break;
    default:
        break;
    }
}

std::vector<Atom> CX11Clipboard::Impl::OfferedTargets(const Formats& formats) const
{
    std::vector<Atom> list = {atoms.targets, atoms.timestamp};
    // Files win over text: when both are present, the text targets deliver the paths. Convert
    // tests in the same order, and the two must stay in step.
    if (formats.count(kCfHdrop)) {
        list.insert(list.end(), {atoms.uriList, atoms.copiedFiles, atoms.utf8, atoms.textPlainUtf8});
    } else if (formats.count(kCfUnicodeText)) {
        list.insert(list.end(), {atoms.utf8, atoms.textPlainUtf8});
    }
    if (formats.count(kCfDib)) list.insert(list.end(), {atoms.ownDib, atoms.png, atoms.bmp});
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
    // Each target is converted at most once per published set. Failures are remembered as well, so
    // a client asking repeatedly does not repeat a costly image conversion.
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
            // One path a line without a final line break: "/a" and "/b" become "/a\n/b".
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
    } else if (dib != formats.end() && target == atoms.ownDib) {
        out = dib->second;
        ok = true;
    } else if (dib != formats.end() && target == atoms.png) {
        ok = DibToPng(dib->second, out) != 0;
    } else if (dib != formats.end() && target == atoms.bmp) {
        ok = DibToBmpFile(dib->second, out) != 0;
    } else {
        // The reverse of the last loop in OfferedTargets: the atom's name is looked up among the
        // names of the registered formats held. Xlib allocates the name, so it is copied and freed
        // first.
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
    // Cache and transfer share this one buffer, so a large image is not copied for each reader.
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
    // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so the
    // size must be a long here.
    const long size = static_cast<long>(data->size());
    XChangeProperty(serveDisplay, requestor, property, atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    // StepTransfer finds a transfer by window and property, so the pair must be unique; a repeated
    // request replaces the older transfer.
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(),
                                   [&](const Transfer& t) { return t.requestor == requestor && t.property == property; }),
                    transfers.end());
    // No data has gone out yet. The requestor deletes the size announcement first, and that
    // deletion triggers the first step from offset 0.
    transfers.push_back(Transfer{requestor, property, type, std::move(data), 0, Clock::now()});
    return true;
}

void CX11Clipboard::Impl::StepTransfer(Window window, Atom property)
{
    auto it = std::find_if(transfers.begin(), transfers.end(),
                           [&](const Transfer& t) { return t.requestor == window && t.property == property; });
    // Deletions of properties that belong to no transfer, small replies among them, end here.
    if (it == transfers.end()) return;
    // With a chunk of 261116, 600000 bytes go out as 261116, 261116, 77768 and then 0 bytes. The
    // offset never passes the size, so the subtraction cannot wrap.
    const size_t n = std::min(chunk, it->data->size() - it->offset);
    XChangeProperty(serveDisplay, window, property, it->type, 8, PropModeReplace, it->data->data() + it->offset,
                    static_cast<int>(n));
    it->offset += n;
    it->last = Clock::now();
    if (n == 0) {  // the empty step ends the transfer
        transfers.erase(it);
        // One window may be receiving several properties at once; its events are needed until the
        // last of them ends.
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
    // Zero tells the requestor that the conversion was refused. It is replaced only after data or
    // a size announcement has been written.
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
    // Sent after the property is written, as the requestor reads it on this event. A refusal is
    // answered too, so that the other side need not wait for its own time-out.
    XSendEvent(serveDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(serveDisplay);
}

// ---- callers ----

void CX11Clipboard::Impl::Publish(std::shared_ptr<const Formats> formats)
{
    std::unique_lock<std::mutex> guard(lock);
    // Overwrites a command the thread has not taken yet, so the latest set wins.
    command = std::move(formats);
    const uint64_t seq = ++commandSeq;
    const char byte = 1;
    (void)!::write(wake[1], &byte, 1);
    // Waiting frees the lock for TakeCommand. A later number counts as well, since that command
    // replaced or followed this one. After 2 seconds the caller goes on, and the command may still
    // be carried out afterwards.
    done.wait_for(guard, std::chrono::seconds(2), [&] { return doneSeq >= seq; });
}

int CX11Clipboard::Open()
{
    // Sessions do not nest: a second Open fails until Close.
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
    // A session that only read has no edit, so the selection stays as it was.
    if (!m->edit) return;
    // We take the selection or give it up: what another owner said is past.
    m->DropForeign();
    std::shared_ptr<const Formats> formats;
    // An empty set is passed on as null: Open, Empty, Close clears the clipboard.
    if (!m->edit->empty()) formats = std::make_shared<const Formats>(std::move(*m->edit));
    m->edit.reset();
    m->Publish(std::move(formats));
}

int CX11Clipboard::Empty()
{
    if (!m->open) return 0;
    // Nothing reaches the server before Close, but reads in this session already see the empty
    // set.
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

bool CX11Clipboard::Impl::OwnsNow()
{
    // The flag can lag behind until the serving thread handles SelectionClear, so the server is
    // asked as well. Testing the flag first saves that round trip when we own nothing.
    if (!owning) return false;
    return XGetSelectionOwner(readDisplay, atoms.clipboard) == serveWindow;
}

int CX11Clipboard::IsFormatAvailable(uint32_t format)
{
    if (m->edit) return m->edit->count(format) ? 1 : 0;
    if (m->OwnsNow()) {
        std::lock_guard<std::mutex> guard(m->lock);
        // Tested again under the lock, as the serving thread may have dropped the data since
        // OwnsNow; the question then goes to the other owner.
        if (m->owning && m->owned) return m->owned->count(format) ? 1 : 0;
    }
    return m->AvailableFromOther(format) ? 1 : 0;
}

int CX11Clipboard::GetData(uint32_t format, std::vector<uint8_t>& bytes)
{
    // Unlike IsFormatAvailable, this works only between Open and Close.
    if (!m->open) return 0;
    if (m->edit) {
        auto it = m->edit->find(format);
        if (it == m->edit->end()) return 0;
        bytes = it->second;
        return 1;
    }
    // Holding a reference keeps the set alive after the lock is released, so the bytes are copied
    // without holding up the serving thread.
    std::shared_ptr<const Formats> owned;
    if (m->OwnsNow()) {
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
