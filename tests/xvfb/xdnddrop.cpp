// A small XDND drag source: drops a URL list onto a window, as a file
// manager does, through the X server alone (no toolkit on this side).
//
//   velpa_xdnd_drop [--timeout SECONDS] WINDOW X Y URI...
//
// WINDOW is the target top-level window's id (decimal or 0x hex), X and Y a
// point in its client area. The URIs go over as "text/uri-list". It sends
// XdndEnter and XdndPosition, answers the target's requests for the data,
// sends XdndDrop once the target accepts, and waits for XdndFinished.
// Prints "accepted" or "refused"; exit code 0 once the target finished with
// the drop accepted, 1 when it refused, 2 when something timed out.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

struct Dnd {
    Display *d = nullptr;
    Window source = 0, target = 0;
    Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, uriList;
    std::string data;
    bool gotStatus = false, accepted = false, gotFinished = false;

    void send(Atom type, long l1, long l2, long l3, long l4) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.display = d;
        ev.xclient.window = target;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(source);
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        ev.xclient.data.l[3] = l3;
        ev.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &ev);
        XFlush(d);
    }

    void handle(const XEvent &ev) {
        if (ev.type == SelectionRequest) {
            const XSelectionRequestEvent &r = ev.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.selection == selection && r.target == uriList && r.property != None) {
                XChangeProperty(d, r.requestor, r.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(data.data()),
                                int(data.size()));
                reply.xselection.property = r.property;
            } else if (r.selection == selection && r.property != None &&
                       r.target == XInternAtom(d, "TARGETS", False)) {
                const Atom targets[] = {uriList};
                XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(targets), 1);
                reply.xselection.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (ev.type == ClientMessage && ev.xclient.message_type == status) {
            gotStatus = true;
            accepted = (ev.xclient.data.l[1] & 1) != 0;
        } else if (ev.type == ClientMessage && ev.xclient.message_type == finished) {
            gotFinished = true;
        }
    }

    // Handles events until `done` holds or the time is up.
    template <class F> bool until(F done, double deadline) {
        const int fd = ConnectionNumber(d);
        while (!done()) {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                handle(ev);
                if (done())
                    return true;
            }
            const double left = deadline - NowMs();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, int(left < 50 ? left : 50));
        }
        return true;
    }
};

} // namespace

int main(int argc, char **argv) {
    double timeoutMs = 30'000;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--timeout") == 0) {
        timeoutMs = std::atof(argv[i + 1]) * 1000;
        i += 2;
    }
    if (argc - i < 4) {
        std::fprintf(stderr, "usage: %s [--timeout S] WINDOW X Y URI...\n", argv[0]);
        return 2;
    }
    Dnd dnd;
    dnd.d = XOpenDisplay(nullptr);
    if (!dnd.d) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    Display *d = dnd.d;
    dnd.target = Window(std::strtoul(argv[i], nullptr, 0));
    const int x = std::atoi(argv[i + 1]), y = std::atoi(argv[i + 2]);
    for (int k = i + 3; k < argc; ++k)
        dnd.data += std::string(argv[k]) + "\r\n";
    dnd.aware = XInternAtom(d, "XdndAware", False);
    dnd.enter = XInternAtom(d, "XdndEnter", False);
    dnd.position = XInternAtom(d, "XdndPosition", False);
    dnd.status = XInternAtom(d, "XdndStatus", False);
    dnd.leave = XInternAtom(d, "XdndLeave", False);
    dnd.drop = XInternAtom(d, "XdndDrop", False);
    dnd.finished = XInternAtom(d, "XdndFinished", False);
    dnd.selection = XInternAtom(d, "XdndSelection", False);
    dnd.actionCopy = XInternAtom(d, "XdndActionCopy", False);
    dnd.uriList = XInternAtom(d, "text/uri-list", False);

    const Window root = DefaultRootWindow(d);
    dnd.source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, dnd.selection, dnd.source, CurrentTime);
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(d, dnd.target, root, x, y, &rx, &ry, &child);

    const double deadline = NowMs() + timeoutMs;
    // Version 5; at most three types, so no XdndTypeList.
    dnd.send(dnd.enter, 5L << 24, long(dnd.uriList), 0, 0);
    dnd.send(dnd.position, 0, (long(rx) << 16) | long(ry), CurrentTime, long(dnd.actionCopy));
    if (!dnd.until([&] { return dnd.gotStatus; }, deadline)) {
        std::printf("error=no XdndStatus\n");
        return 2;
    }
    if (!dnd.accepted) {
        dnd.send(dnd.leave, 0, 0, 0, 0);
        std::printf("refused\n");
        return 1;
    }
    dnd.send(dnd.drop, 0, CurrentTime, 0, 0);
    if (!dnd.until([&] { return dnd.gotFinished; }, deadline)) {
        std::printf("error=no XdndFinished\n");
        return 2;
    }
    std::printf("accepted\n");
    XDestroyWindow(d, dnd.source);
    XCloseDisplay(d);
    return 0;
}
