#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <iterator>
#include <string>

#include "platform/ClipboardTranslate.h"
#include "platform/Utf.h"

// Holds Xlib: last, as its macros (None, Bool, Status) would clash with our names.
#include "platform/X11SelectionImpl.h"

namespace platform {

using namespace x11sel;

namespace {

// What is kept of another owner's data: one image of the cap, as a bitmap block.
constexpr size_t kMaxKeptBytes = kMaxImageBytes + 64;
// How long an owner that tells no time of its own is taken to hold the same data.
constexpr auto kUntimedValidity = std::chrono::milliseconds(1000);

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

// ---- reading what other programs own (callers' thread) ----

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
        // Another copy of this program hands its block over as it is; checked
        // like any outside bitmap before it is taken.
        if (OffersTarget(atoms.ownDib) && ReadOther(atoms.ownDib, raw, nullptr, kMaxImageBytes) &&
            IsSaneDibBlock(raw)) {
            bytes = std::move(raw);
            return true;
        }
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

}  // namespace platform
