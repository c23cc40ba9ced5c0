// Measures how long a program's main window keeps the window manager
// waiting. It sends the window a _NET_WM_PING client message every 20 ms, as
// a window manager does to find programs that no longer answer, and times
// each answer (the client sends the message back to the root window). No
// window manager needs to run. The clock is CLOCK_MONOTONIC, as Python's
// time.monotonic().
//
//   pingprobe [--timeout SECONDS] -- PROGRAM ARGS...
//
// starts the program and prints "pid=N", then "window_ms=T" once its first
// top-level window that takes pings (WM_PROTOCOLS lists _NET_WM_PING, and
// _NET_WM_PID is the program's) exists; the pings start then, before the
// window is even mapped. Then it reads commands from standard input, one a
// line, and keeps pinging while it waits for them:
//
//   stall          prints "stall_ms=T": the longest wait for an answer since
//                  the last "stall" (a ping still unanswered counts with its
//                  wait so far), and starts the next period
//   title          prints "title=TEXT", the main window's title (UTF-8)
//   window TITLE   waits for a viewable window of the program titled TITLE
//                  (a final "*" matches any rest; "*" alone, the topmost),
//                  gives it the keyboard focus as a window manager would,
//                  makes it the target of "click", prints "window=0xID"
//   main           makes the main window the target again, with the focus
//   click X Y      clicks at X, Y in the target window; a negative X counts
//                  from its right edge, a negative Y from its bottom edge;
//                  prints "clicked"
//   key COMBO      presses and releases keys given as X key names joined by
//                  "+" (ctrl+a, shift+Tab, F12, Return); prints "keyed"
//   type TEXT      types TEXT (ASCII) key by key; prints "typed"
//   wait MS        keeps pinging for MS milliseconds; prints "waited"
//   move X Y       moves the pointer to X, Y in the target window (negative
//                  counts from the right or bottom edge); prints
//                  "moved=SX,SY", the point on the screen
//   pixel X Y      prints "pixel=R,G,B", the screen's colour at X, Y
//   visible TEXT   prints "visible=0xID X Y W H" for a viewable window of
//                  the program whose title matches TEXT as "window" does,
//                  or "visible=none"; it neither waits nor moves the focus
//   quit           ends the program (SIGTERM) and itself
//
// A line "error=TEXT" and exit code 2 tell that something timed out.
#include "probe.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

constexpr double kPingEveryMs = 20;

Display *g_display = nullptr;
Window g_root = 0;
pid_t g_child = -1;
double g_timeoutMs = 60'000;
Atom g_protocols, g_ping, g_pid, g_name, g_utf8;

Window g_main = 0;   // the window pinged
Window g_target = 0; // the window clicks go to

// Pings sent and not yet answered: serial and time sent, oldest first.
std::deque<std::pair<unsigned long, double>> g_pending;
unsigned long g_serial = 0;
double g_nextPing = 0;
double g_maxWait = 0; // the longest wait since the last "stall"

[[noreturn]] void Fail(const char *what) {
    std::printf("error=%s\n", what);
    std::fflush(stdout);
    KillChild(g_child);
    std::exit(2);
}

std::vector<unsigned char> Property(Window w, Atom name, Atom type, Atom *typeOut = nullptr) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned char> out;
    if (XGetWindowProperty(g_display, w, name, 0, 4096, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data) {
        const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
        out.assign(data, data + count * unit);
        XFree(data);
    }
    if (typeOut)
        *typeOut = actual;
    return out;
}

bool TakesPings(Window w) {
    const auto protocols = Property(w, g_protocols, XA_ATOM);
    const auto pid = Property(w, g_pid, XA_CARDINAL);
    if (pid.size() < sizeof(long) || *reinterpret_cast<const long *>(pid.data()) != g_child)
        return false;
    const auto *atoms = reinterpret_cast<const long *>(protocols.data());
    for (size_t i = 0; i < protocols.size() / sizeof(long); ++i)
        if (Atom(atoms[i]) == g_ping)
            return true;
    return false;
}

std::string Title(Window w) {
    const auto name = Property(w, g_name, g_utf8);
    return std::string(name.begin(), name.end());
}

void SendPing() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = g_main;
    ev.xclient.message_type = g_protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(g_ping);
    ev.xclient.data.l[1] = long(++g_serial);
    ev.xclient.data.l[2] = long(g_main);
    XSendEvent(g_display, g_main, False, NoEventMask, &ev);
    XFlush(g_display);
    g_pending.emplace_back(g_serial, Now());
}

void Answered(unsigned long serial) {
    const double now = Now();
    // An answer also stands for every earlier ping still waiting.
    while (!g_pending.empty() && g_pending.front().first <= serial) {
        g_maxWait = std::max(g_maxWait, now - g_pending.front().second);
        g_pending.pop_front();
    }
}

void HandleEvent(XEvent &ev) {
    if (ev.type == ClientMessage && ev.xclient.message_type == g_protocols &&
        Atom(ev.xclient.data.l[0]) == g_ping && ev.xclient.window == g_root) {
        Answered(static_cast<unsigned long>(ev.xclient.data.l[1]));
        return;
    }
    if (g_main)
        return;
    // Looking for the main window: every new top-level window is watched
    // until it lists its protocols.
    Window candidate = 0;
    if (ev.type == CreateNotify && ev.xcreatewindow.parent == g_root) {
        candidate = ev.xcreatewindow.window;
        XSelectInput(g_display, candidate, PropertyChangeMask);
        XSync(g_display, False);
    } else if (ev.type == PropertyNotify && ev.xproperty.atom == g_protocols) {
        candidate = ev.xproperty.window;
    }
    if (candidate && TakesPings(candidate)) {
        g_main = g_target = candidate;
        g_nextPing = Now();
    }
}

// Sends the pings that are due and handles the X events until `until`.
void Serve(double until) {
    for (;;) {
        while (XPending(g_display)) {
            XEvent ev;
            XNextEvent(g_display, &ev);
            HandleEvent(ev);
        }
        const double now = Now();
        if (g_main && now >= g_nextPing) {
            SendPing();
            g_nextPing = std::max(g_nextPing + kPingEveryMs, now);
        }
        if (now >= until)
            return;
        double wake = until;
        if (g_main)
            wake = std::min(wake, g_nextPing);
        pollfd fd{ConnectionNumber(g_display), POLLIN, 0};
        poll(&fd, 1, std::max(0, int(wake - Now()) + 1));
    }
}

double CurrentStall() {
    double stall = g_maxWait;
    if (!g_pending.empty())
        stall = std::max(stall, Now() - g_pending.front().second);
    return stall;
}

Window FindWindow(const std::string &title) {
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(g_display, g_root, &rootOut, &parent, &children, &count))
        return 0;
    // The newest window first: a dialog opened again is a new window.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(g_display, children[i], &a) || a.map_state != IsViewable)
            continue;
        const auto pid = Property(children[i], g_pid, XA_CARDINAL);
        if (pid.size() < sizeof(long) || *reinterpret_cast<const long *>(pid.data()) != g_child)
            continue;
        const std::string name = Title(children[i]);
        const bool prefix = !title.empty() && title.back() == '*';
        if (prefix ? name.compare(0, title.size() - 1, title, 0, title.size() - 1) == 0
                   : name == title)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

void Focus(Window w) {
    XRaiseWindow(g_display, w);
    XSetInputFocus(g_display, w, RevertToPointerRoot, CurrentTime);
    XSync(g_display, False);
}

void Click(int x, int y) {
    XWindowAttributes a{};
    XGetWindowAttributes(g_display, g_target, &a);
    if (x < 0)
        x += a.width;
    if (y < 0)
        y += a.height;
    Window child = 0;
    int sx = 0, sy = 0;
    XTranslateCoordinates(g_display, g_target, g_root, x, y, &sx, &sy, &child);
    XTestFakeMotionEvent(g_display, -1, sx, sy, 0);
    XSync(g_display, False);
    Serve(Now() + 50); // as a hand would: the pointer rests before it clicks
    XTestFakeButtonEvent(g_display, 1, True, 0);
    XTestFakeButtonEvent(g_display, 1, False, 0);
    XSync(g_display, False);
}

std::pair<int, int> Move(int x, int y) {
    XWindowAttributes a{};
    XGetWindowAttributes(g_display, g_target, &a);
    if (x < 0)
        x += a.width;
    if (y < 0)
        y += a.height;
    Window child = 0;
    int sx = 0, sy = 0;
    XTranslateCoordinates(g_display, g_target, g_root, x, y, &sx, &sy, &child);
    XTestFakeMotionEvent(g_display, -1, sx, sy, 0);
    XSync(g_display, False);
    return {sx, sy};
}

std::string Pixel(int x, int y) {
    XImage *image = XGetImage(g_display, g_root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return "-1,-1,-1";
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    char text[64];
    std::snprintf(text, sizeof text, "%lu,%lu,%lu", (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    return text;
}

void Key(KeySym sym, bool down) {
    const KeyCode code = XKeysymToKeycode(g_display, sym);
    if (!code)
        Fail("no-key");
    XTestFakeKeyEvent(g_display, code, down ? True : False, 0);
}

void KeyCombo(const std::string &combo) {
    std::vector<KeySym> keys;
    size_t from = 0;
    for (;;) {
        const size_t plus = combo.find('+', from);
        std::string name = combo.substr(from, plus == std::string::npos ? plus : plus - from);
        if (name == "ctrl")
            name = "Control_L";
        else if (name == "shift")
            name = "Shift_L";
        else if (name == "alt")
            name = "Alt_L";
        const KeySym sym = XStringToKeysym(name.c_str());
        if (sym == NoSymbol)
            Fail("unknown-key");
        keys.push_back(sym);
        if (plus == std::string::npos)
            break;
        from = plus + 1;
    }
    for (const KeySym k : keys)
        Key(k, true);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        Key(*k, false);
    XSync(g_display, False);
}

void TypeChar(char c) {
    const KeySym sym = XStringToKeysym(std::string(1, c).c_str());
    KeySym named = sym;
    if (named == NoSymbol) {
        static const std::pair<char, const char *> names[] = {
            {' ', "space"},      {'/', "slash"},      {'.', "period"}, {'-', "minus"},
            {'_', "underscore"}, {':', "colon"},      {',', "comma"},  {'"', "quotedbl"},
            {'(', "parenleft"},  {')', "parenright"}, {'=', "equal"},  {'?', "question"},
        };
        for (const auto &[ch, name] : names)
            if (ch == c)
                named = XStringToKeysym(name);
    }
    if (named == NoSymbol)
        Fail("cannot-type");
    const KeyCode code = XKeysymToKeycode(g_display, named);
    if (!code)
        Fail("cannot-type");
    // The shift level the symbol sits on.
    const bool shifted = XkbKeycodeToKeysym(g_display, code, 0, 0) != named;
    if (shifted)
        Key(XK_Shift_L, true);
    XTestFakeKeyEvent(g_display, code, True, 0);
    XTestFakeKeyEvent(g_display, code, False, 0);
    if (shifted)
        Key(XK_Shift_L, false);
    XSync(g_display, False);
}

} // namespace

int main(int argc, char **argv) {
    int first = 1;
    while (first < argc && std::strcmp(argv[first], "--") != 0) {
        if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
            g_timeoutMs = std::atof(argv[first + 1]) * 1000.0;
            first += 2;
        } else {
            std::fprintf(stderr, "usage: pingprobe [--timeout S] -- PROGRAM ARGS...\n");
            return 1;
        }
    }
    if (first + 1 >= argc) {
        std::fprintf(stderr, "usage: pingprobe [--timeout S] -- PROGRAM ARGS...\n");
        return 1;
    }
    g_display = XOpenDisplay(nullptr);
    if (!g_display)
        Fail("no-display");
    XSetErrorHandler(IgnoreErrors);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(g_display, &eventBase, &errorBase, &major, &minor))
        Fail("no-xtest-extension");
    g_root = DefaultRootWindow(g_display);
    g_protocols = XInternAtom(g_display, "WM_PROTOCOLS", False);
    g_ping = XInternAtom(g_display, "_NET_WM_PING", False);
    g_pid = XInternAtom(g_display, "_NET_WM_PID", False);
    g_name = XInternAtom(g_display, "_NET_WM_NAME", False);
    g_utf8 = XInternAtom(g_display, "UTF8_STRING", False);
    // The answers go to the root window with StructureNotify (Qt) or
    // SubstructureNotify in their mask; new top-level windows are reported
    // with SubstructureNotify.
    XSelectInput(g_display, g_root, SubstructureNotifyMask | StructureNotifyMask);
    XSync(g_display, False);

    const double start = Now();
    g_child = StartChild(argv + first + 1, ConnectionNumber(g_display));
    std::printf("pid=%d\n", int(g_child));
    std::fflush(stdout);
    while (!g_main) {
        if (Now() - start > g_timeoutMs)
            Fail("no-window");
        Serve(Now() + 10);
    }
    std::printf("window_ms=%.1f\nwindow=0x%lx\n", Now() - start, g_main);
    std::fflush(stdout);

    std::string line;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(g_display), POLLIN, 0}};
        const double wait = std::max(0.0, g_nextPing - Now());
        poll(fds, 2, int(wait) + 1);
        Serve(Now());
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = read(0, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
        size_t end;
        bool quit = false;
        while (!quit && (end = line.find('\n')) != std::string::npos) {
            const std::string command = line.substr(0, end);
            line.erase(0, end + 1);
            int x = 0, y = 0;
            if (command == "stall") {
                std::printf("stall_ms=%.1f\n", CurrentStall());
                g_maxWait = 0;
                // The pings still waiting count for the next period too.
            } else if (command == "title") {
                std::printf("title=%s\n", Title(g_main).c_str());
            } else if (command.rfind("window ", 0) == 0) {
                const std::string title = command.substr(7);
                const double until = Now() + g_timeoutMs;
                Window w = 0;
                while (!(w = FindWindow(title))) {
                    if (Now() > until)
                        Fail("no-such-window");
                    Serve(Now() + 20);
                }
                g_target = w;
                Focus(w);
                std::printf("window=0x%lx\n", w);
            } else if (command == "main") {
                g_target = g_main;
                Focus(g_main);
                std::printf("window=0x%lx\n", g_main);
            } else if (std::sscanf(command.c_str(), "click %d %d", &x, &y) == 2) {
                Click(x, y);
                std::printf("clicked\n");
            } else if (command.rfind("key ", 0) == 0) {
                KeyCombo(command.substr(4));
                std::printf("keyed\n");
            } else if (command.rfind("type ", 0) == 0) {
                for (const char c : command.substr(5)) {
                    TypeChar(c);
                    Serve(Now() + 5);
                }
                std::printf("typed\n");
            } else if (std::sscanf(command.c_str(), "wait %d", &x) == 1) {
                Serve(Now() + x);
                std::printf("waited\n");
            } else if (std::sscanf(command.c_str(), "move %d %d", &x, &y) == 2) {
                const auto [sx, sy] = Move(x, y);
                std::printf("moved=%d,%d\n", sx, sy);
            } else if (std::sscanf(command.c_str(), "pixel %d %d", &x, &y) == 2) {
                std::printf("pixel=%s\n", Pixel(x, y).c_str());
            } else if (command.rfind("visible ", 0) == 0) {
                if (const Window w = FindWindow(command.substr(8))) {
                    XWindowAttributes a{};
                    XGetWindowAttributes(g_display, w, &a);
                    Window child = 0;
                    int sx = 0, sy = 0;
                    XTranslateCoordinates(g_display, w, g_root, 0, 0, &sx, &sy, &child);
                    std::printf("visible=0x%lx %d %d %d %d\n", w, sx, sy, a.width, a.height);
                } else {
                    std::printf("visible=none\n");
                }
            } else if (command == "quit") {
                quit = true;
            }
            std::fflush(stdout);
        }
        if (quit)
            break;
    }
    EndChild(g_child);
    XCloseDisplay(g_display);
    return 0;
}
