// Private to the X selection bridge: its state, shared by the serving side
// (X11Selection.cpp) and the reading side (X11SelectionReader.cpp).
#pragma once

#include "platform/X11Selection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

namespace x11sel {

using Formats = std::map<uint32_t, std::vector<uint8_t>>;
using Clock = std::chrono::steady_clock;

// What another owner may send us: images up to the bitmap size cap (2^28
// pixels of 4 bytes), file lists, texts and target lists far less.
constexpr size_t kMaxImageBytes = size_t{1} << 30;
constexpr size_t kMaxListBytes = size_t{16} << 20;
constexpr int kTransferLimitMs = 20000;

struct Atoms {
    Atom clipboard, targets, timestamp, multiple, incr, utf8, textPlainUtf8, uriList, copiedFiles, kdeCut, png,
        bmp, xbmp;
    // The bitmap block exactly as this program holds it, for another copy of
    // the program: no PNG to encode (over a second for 24 MP) and decode.
    Atom ownDib;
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

}  // namespace x11sel

struct CX11Clipboard::Impl {
    using Formats = x11sel::Formats;
    using Clock = x11sel::Clock;
    using Atoms = x11sel::Atoms;
    using Transfer = x11sel::Transfer;
    using Served = x11sel::Served;
    using Foreign = x11sel::Foreign;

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
    // Whether we hold the selection right now. The serving thread learns of
    // a loss from SelectionClear, which can lag behind another client's take
    // over (even our own window's text): the reader asks the server itself.
    bool OwnsNow();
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
    int transferLimitMs = x11sel::kTransferLimitMs;
};

}  // namespace platform
