/*
 * Plays the source side of one XDND drag over its own X connection, without moving the real
 * pointer. After checking that the target takes drops, it announces itself and one position, and
 * then an event loop answers whatever the target sends. An accepting status triggers the drop, a
 * selection request is served the file list, and the finished message ends the loop with success.
 * A refusal or the deadline ends it with false.
 */
#include "program/XDndDrop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Sent in the top byte of the enter message: 5 << 24 is 0x05000000. The clear lowest bit says that
// the message itself lists all offered types, here just one.
constexpr long kXdndVersion = 5;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

void SendClientMessage(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    // Zeroed first, so fields not set below never carry stack garbage. Format 32 makes Xlib read
    // the data as five longs, even where a long has 64 bits.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

std::string UriList(const std::vector<std::string>& paths)
{
    std::string out;
    for (const std::string& p : paths) out += "file://" + p + "\r\n";
    return out;
}

}  // namespace

bool XDndDropFiles(const std::string& display, unsigned long window, int rootX, int rootY,
                   const std::vector<std::string>& paths, int timeoutMs)
{
    std::unique_ptr<Display, DisplayCloser> owner(XOpenDisplay(display.c_str()));
    Display* d = owner.get();
    if (d == nullptr) return false;
    const Window target = static_cast<Window>(window);
    const Atom aware = XInternAtom(d, "XdndAware", False);
    const Atom enter = XInternAtom(d, "XdndEnter", False);
    const Atom position = XInternAtom(d, "XdndPosition", False);
    const Atom status = XInternAtom(d, "XdndStatus", False);
    const Atom drop = XInternAtom(d, "XdndDrop", False);
    const Atom finished = XInternAtom(d, "XdndFinished", False);
    const Atom leave = XInternAtom(d, "XdndLeave", False);
    const Atom selection = XInternAtom(d, "XdndSelection", False);
    const Atom copy = XInternAtom(d, "XdndActionCopy", False);
    const Atom uriList = XInternAtom(d, "text/uri-list", False);

    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    // A missing property is still a Success reply, with a count of 0, so both are tested.
    if (XGetWindowProperty(d, target, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &rest, &data) !=
            Success ||
        count == 0) {
        if (data) XFree(data);
        return false;
    }
    XFree(data);

    // Never mapped: the window only gives the target an address for its replies and owns the
    // selection. Ownership comes before the messages because the target may ask for the data as
    // soon as it hears of the drag.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, source, CurrentTime);
    SendClientMessage(d, target, enter, static_cast<long>(source), kXdndVersion << 24, static_cast<long>(uriList), 0, 0);
    // Root coordinates share one long: (300, 40) gives 300 * 65536 + 40 = 19660840. The mask keeps
    // a negative y out of the x half.
    SendClientMessage(d, target, position, static_cast<long>(source), 0, (rootX << 16) | (rootY & 0xFFFF), CurrentTime,
                      static_cast<long>(copy));

    const std::string payload = UriList(paths);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool dropped = false;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue, which would defeat the deadline, so the queue is
        // polled.
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        // A target may send several statuses; the flag lets only the first accepting one cause a
        // drop.
        if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
            if ((e.xclient.data.l[1] & 1) == 0) {
                SendClientMessage(d, target, leave, static_cast<long>(source), 0, 0, 0, 0);
                break;
            }
            SendClientMessage(d, target, drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // None tells the requestor that the conversion was refused; it stays so for any type
            // but the URI list.
            reply.xselection.property = None;
            if (r.target == uriList) {
                // Older requestors may name no property; the target atom then serves as its name.
                // The data must be stored before the notify goes out, as the requestor reads it on
                // that event.
                const Atom property = r.property != None ? r.property : r.target;
                XChangeProperty(d, r.requestor, property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(payload.data()),
                                static_cast<int>(payload.size()));
                reply.xselection.property = property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
            done = true;
        }
    }
    XDestroyWindow(d, source);
    XFlush(d);
    return done;
}
