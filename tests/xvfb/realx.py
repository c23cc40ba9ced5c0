"""The real player on a real X server with a window manager, driven as a
person drives it: key presses and mouse clicks go in through XTEST
(xdotool), and what the window manager sees comes back through xwininfo and
xprop. Each run has a private home, so its documents folder is its own.

run-with-window-manager.sh starts Xvfb and openbox first; VELPA_PLAYER names
the player to run.
"""

import contextlib
import ctypes
import ctypes.util
import http.server
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import wave

PLAYER = os.environ.get("VELPA_PLAYER", "")
MAIN_TITLE = "Велпа.Плеер"
LIST_TITLE = "Список воспроизведения."
MENU_TITLE = "Меню видео"  # the menu on the video
SETTINGS = "Velpa.Player.settings.ini"
PLAYLIST = "Velpa.Player.listbox.ini"
# The background of the line over the video, a colour no other part of the
# windows uses: its pixels on the screen are the line.
NOTICE_COLOUR = "#1b1d26"


def silence(path, seconds):
    """A quiet WAV file long enough that no entry ends during a test."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(8000)
        w.writeframes(struct.pack("B", 128) * (8000 * seconds))


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True).stdout


def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, capture_output=True)


def wait_until(condition, what, timeout=20.0):
    """Polls until condition() is true; the bound is generous, not a goal."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"not within {timeout:.0f} s: {what}")
        time.sleep(0.05)


def settle(seconds=0.4):
    """Lets the window manager and the player answer what was just sent."""
    time.sleep(seconds)


class Window:
    def __init__(self, wid):
        self.id = int(wid)

    def _info(self):
        out = run("xwininfo", "-id", self.id)
        fields = {}
        for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                          ("w", "Width"), ("h", "Height")):
            m = re.search(rf"{name}:\s+(-?\d+)", out)
            fields[key] = int(m.group(1)) if m else None
        fields["viewable"] = "IsViewable" in out
        return fields

    def viewable(self):
        return self._info()["viewable"]

    def client(self):
        """The client area on the screen: x, y, width, height."""
        i = self._info()
        return i["x"], i["y"], i["w"], i["h"]

    def extents(self):
        """The window manager's frame around the client: left, right, top, bottom."""
        m = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)",
                      run("xprop", "-id", self.id, "_NET_FRAME_EXTENTS"))
        return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)

    def frame(self):
        """The whole window, frame included: x, y, width, height."""
        x, y, w, h = self.client()
        left, right, top, bottom = self.extents()
        return x - left, y - top, w + left + right, h + top + bottom

    def states(self):
        return set(re.findall(r"_NET_WM_STATE_(\w+)", run("xprop", "-id", self.id,
                                                           "_NET_WM_STATE")))

    def maximized(self):
        return {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= self.states()

    def fixed_size(self):
        """True when the window tells the window manager it cannot be resized."""
        out = run("xprop", "-id", self.id, "WM_NORMAL_HINTS")
        low = re.search(r"minimum size: (\d+) by (\d+)", out)
        high = re.search(r"maximum size: (\d+) by (\d+)", out)
        return bool(low and high and low.groups() == high.groups())

    def title(self):
        m = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"',
                      run("xprop", "-id", self.id, "_NET_WM_NAME"))
        return m.group(1) if m else ""

    def activate(self):
        xdo("windowactivate", "--sync", self.id)
        settle(0.15)

    def key(self, *keys):
        """Key presses as a person types them, into this window."""
        self.activate()
        for k in keys:
            xdo("key", "--clearmodifiers", k)
            settle(0.15)

    def click(self, x, y, button=1, repeat=1):
        """A click at (x, y) of the client area."""
        cx, cy, _, _ = self.client()
        xdo("mousemove", "--sync", cx + x, cy + y)
        xdo("click", "--repeat", repeat, "--delay", 80, button)
        settle(0.2)

    def title_bar_point(self):
        fx, fy, fw, _ = self.frame()
        _, _, top, _ = self.extents()
        return fx + fw // 3, fy + max(top // 2, 1)

    def double_click_title_bar(self):
        x, y = self.title_bar_point()
        xdo("mousemove", "--sync", x, y)
        xdo("click", "--repeat", 2, "--delay", 80, 1)
        settle()

    def drag_corner(self, dx, dy):
        """Drags the frame's bottom-right corner by (dx, dy), as a resize."""
        fx, fy, fw, fh = self.frame()
        x, y = fx + fw - 2, fy + fh - 2
        xdo("mousemove", "--sync", x, y)
        xdo("mousedown", 1)
        for step in range(1, 11):
            xdo("mousemove", "--sync", x + dx * step // 10, y + dy * step // 10)
            time.sleep(0.02)
        xdo("mouseup", 1)
        settle()


def colour_pixels(path, colour):
    """How many pixels of the picture at path have exactly this colour."""
    out = run("convert", path, "-alpha", "off", "-fill", "black", "+opaque", colour,
              "-fill", "white", "-opaque", colour, "-format", "%[fx:round(mean*w*h)]", "info:")
    return int(out.strip() or 0)


def screen_size():
    m = re.search(r"dimensions:\s+(\d+)x(\d+)", run("xdpyinfo"))
    if m:
        return int(m.group(1)), int(m.group(2))
    out = run("xwininfo", "-root")
    return (int(re.search(r"Width: (\d+)", out).group(1)),
            int(re.search(r"Height: (\d+)", out).group(1)))


def work_area():
    m = re.search(r"_NET_WORKAREA\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)",
                  run("xprop", "-root", "_NET_WORKAREA"))
    if m:
        return tuple(int(v) for v in m.groups())
    w, h = screen_size()
    return 0, 0, w, h


CLOCK = re.compile(r"^(\d\d):(\d\d):(\d\d)$")


def seek_tip(player):
    """The tip over the position bar: a window titled with the time it tells."""
    for window in player.windows():
        if CLOCK.match(window.title()):
            return window
    return None


def position_bar_point(window, fraction):
    """The point of the main window's position bar where a click seeks to
    `fraction` of the length: the bar runs from the window's left margin to
    the clock, its thumb's centre 7 px in from each end."""
    x, y, w, h = window.client()
    left, right = x + 2 + 2 + 2 + 7, x + w - 2 - 50 - 2 - 7
    return round(left + fraction * (right - left)), y + h - 2 - 46 - 10


def volume_bar_point(window, volume):
    """The point of the volume bar where a click sets `volume` (0 to 1): the
    bar is 195 px wide, its right end 105 px from the window's right edge and
    full volume; its thumb's centre 6 px in from each end."""
    x, y, w, h = window.client()
    right = x + w - 105
    left = right - 195
    return round(left + 6 + volume * (195 - 12)), y + h - 26


@contextlib.contextmanager
def x_display():
    """libX11 and a connection of the test's own to the X server."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        yield x, display
    finally:
        x.XCloseDisplay(display)


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def pointer_shown():
    """Whether the pointer can be seen: the cursor the X server shows, read
    through XFixes, has a pixel that is not wholly transparent."""
    fixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
    fixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    with x_display() as (x, display):
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        fixes.XFixesQueryVersion(display, ctypes.byref(major), ctypes.byref(minor))
        image = fixes.XFixesGetCursorImage(display)
        if not image:
            raise AssertionError("XFixes tells no cursor")
        cursor = image.contents
        shown = any(cursor.pixels[i] >> 24 for i in range(cursor.width * cursor.height))
        x.XFree(image)
    return shown


def keyboard_layouts(layouts, active):
    """The keyboard's layouts as a person sets them ("us,ru"), the one at
    index `active` switched on, as the desktop's layout switch locks it."""
    subprocess.run(["setxkbmap", "-layout", layouts], check=True)
    with x_display() as (x, display):
        x.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
        x.XkbLockGroup(display, 0x100, active)  # XkbUseCoreKbd
        x.XSync(display, 0)
    settle(0.2)


def physical_key(latin):
    """A press of the key that carries `latin` in a Latin layout ("m",
    "bracketleft"), sent through XTEST by its key code, so that the layout
    active at the moment says what it types, as for a person's key."""
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    with x_display() as (x, display):
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        code = x.XKeysymToKeycode(display, x.XStringToKeysym(latin.encode()))
        if not code:
            raise AssertionError(f"no key carries {latin}")
        for down in (1, 0):
            xtst.XTestFakeKeyEvent(display, code, down, 0)
            x.XSync(display, 0)
    settle(0.15)


def answer_yes(box):
    """A question's Да (Yes), as a person with a Russian layout answers it:
    the box's letter Д, on the key that carries "l" in a Latin layout."""
    box.activate()
    keyboard_layouts("us,ru", 1)
    try:
        physical_key("l")
    finally:
        keyboard_layouts("us", 0)


class _RangeHandler(http.server.BaseHTTPRequestHandler):
    """Serves the files of one folder, with byte ranges: a video whose index
    stands at its end is read from there first."""

    def do_GET(self):
        path = os.path.join(self.server.folder, os.path.basename(self.path))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        start, end = 0, len(data) - 1
        m = re.match(r"bytes=(\d*)-(\d*)", self.headers.get("Range", ""))
        if m and m.group(1):
            start = int(m.group(1))
            end = min(int(m.group(2)), end) if m.group(2) else end
        self.send_response(206 if m else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        if m:
            self.send_header("Content-Range", f"bytes {start}-{end}/{len(data)}")
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        try:
            self.wfile.write(data[start:end + 1])
        except OSError:
            pass

    def log_message(self, *args):
        pass


class MediaServer:
    """An "http:" server on 127.0.0.1 for the files of one folder."""

    def __init__(self, folder):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _RangeHandler)
        self.httpd.folder = folder
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def link(self, name):
        return "http://127.0.0.1:%d/%s" % (self.httpd.server_address[1], name)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class SocketServer:
    """A server on 127.0.0.1 that answers each connection with serve(conn),
    each on a thread of its own; the connections are kept, so a test can
    tell the player asked, and closed with the server."""

    def __init__(self, serve):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(4)
        self.conns = []
        self._serve = serve
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.socket.accept()
            except OSError:
                return
            self.conns.append(conn)
            threading.Thread(target=self._run, args=(conn,), daemon=True).start()

    def _run(self, conn):
        try:
            self._serve(conn)
        except OSError:
            pass

    def link(self, name):
        return "http://127.0.0.1:%d/%s" % (self.socket.getsockname()[1], name)

    def close(self):
        self.socket.close()
        for c in self.conns:
            c.close()


def serve_slowly(conn, data, silent=0.0, drip=False):
    """For a SocketServer: answers a request with data as a WAV file over
    HTTP, after keeping silent for `silent` seconds, or a byte a second
    (`drip`): an open that waits."""
    conn.recv(65536)
    head = (b"HTTP/1.1 200 OK\r\nContent-Type: audio/x-wav\r\n"
            b"Content-Length: %d\r\n\r\n" % len(data))
    if drip:
        conn.sendall(head)
        for i in range(len(data)):
            conn.sendall(data[i:i + 1])
            time.sleep(1.0)
    else:
        time.sleep(silent)
        conn.sendall(head + data)


class Player:
    """One run of the real player in a home of its own."""

    def __init__(self, home, args=(), path=None, extra=None):
        """extra: environment variables set over the defaults."""
        self.home = home
        self.documents = os.path.join(home, "Documents")
        os.makedirs(self.documents, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("QT_QPA_PLATFORM",)}
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=home, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", LC_ALL="",
                   XDG_RUNTIME_DIR=runtime,
                   # no desktop bus: the media controls are another test's
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"))
        if path:
            env["PATH"] = path + os.pathsep + env.get("PATH", "")
        env.update(extra or {})
        self.log = open(os.path.join(home, "player.log"), "ab")
        self.process = subprocess.Popen([PLAYER, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        self.main = wait_until(lambda: self.window(MAIN_TITLE), "the main window appears")
        wait_until(lambda: self.main.extents() != (0, 0, 0, 0), "the window manager frames it")
        settle()

    def open_menu(self):
        """Shift+F10 on the main window opens the menu on the video."""
        self.main.activate()
        self.main.key("shift+F10")
        wait_until(lambda: self.window(MENU_TITLE), "Shift+F10 opens the menu")

    def windows(self):
        out = run("xdotool", "search", "--onlyvisible", "--pid", self.process.pid)
        return [Window(w) for w in out.split()]

    def window(self, prefix):
        for w in self.windows():
            if w.title().startswith(prefix):
                return w
        return None

    def running(self):
        return self.process.poll() is None

    def open_link(self, url):
        """Ctrl+U, the link typed over the field's text, then the link
        window's open button; the link window."""
        self.main.key("ctrl+u")
        link = wait_until(lambda: self.window("Открыть ссылку"), "the link window")
        link.key("ctrl+a")
        xdo("type", "--delay", 20, url)
        link.click(518, 52)  # its open button
        return link

    def close_main(self):
        """Alt+F4 on the main window: the window manager asks it to close."""
        self.main.key("alt+F4")

    def wait_exit(self, timeout=20.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the player is still running") from None

    def kill(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self.log.close()

    def file(self, name):
        return os.path.join(self.documents, name)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data)

    def notice_pixels(self):
        """How many pixels of the line over the video are on the screen now."""
        path = os.path.join(self.home, "notice.ppm")
        run("import", "-window", "root", "-depth", "8", path)
        return colour_pixels(path, NOTICE_COLOUR)

    def screenshot(self, name):
        """Keeps a picture of the whole screen next to the test's output."""
        folder = os.environ.get("VELPA_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            run("import", "-window", "root", os.path.join(folder, name + ".png"))


def settings_text(**sections):
    """A settings file: settings_text(Form={"Top": 100}, List={...})."""
    lines = []
    for section, keys in sections.items():
        lines.append(f"[{section}]")
        lines += [f"{k}={v}" for k, v in keys.items()]
    return ("\r\n".join(lines) + "\r\n").encode()


def read_settings(data):
    values, section = {}, None
    for line in data.decode("latin-1").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line and section:
            k, v = line.split("=", 1)
            values[(section, k)] = v
    return values


def walk(accessible):
    """An AT-SPI object and everything below it."""
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


class FocusEvents:
    """For a test case: what a screen reader hears as the focus moves, the
    (name, checked) of each object that gains it, through AT-SPI's focus
    events. An open menu is a popup that the accessibility tree does not
    list under the application; a screen reader follows these events."""

    def load_atspi(self):
        """Imports AT-SPI (only the tests that use it need it installed)."""
        import pyatspi
        from gi.repository import GLib
        self.atspi = pyatspi
        self.glib = GLib
        self.focused = []

    def listen_to_focus(self):
        self.atspi.Registry.registerEventListener(self.on_focus, "object:state-changed:focused")
        self.addCleanup(self.atspi.Registry.deregisterEventListener, self.on_focus,
                        "object:state-changed:focused")

    def on_focus(self, event):
        if not event.detail1:
            return
        try:
            state = event.source.getState()
            self.focused.append((event.source.name, state.contains(self.atspi.STATE_CHECKED)))
        except Exception:  # the entry went meanwhile
            pass

    def player_on_the_bus(self, player):
        """The player's application on the accessibility bus, once it is there."""
        def find():
            for a in self.atspi.Registry.getDesktop(0):
                if a is not None and a.get_process_id() == player.process.pid:
                    return a
            return None
        return wait_until(find, "the player on the accessibility bus", timeout=60.0)

    def showing(self, player, window_prefix):
        """The showing objects of the player's windows whose titles start so."""
        app = self.player_on_the_bus(player)
        app.clear_cache()
        return [a for frame in app if frame is not None and
                (frame.name or "").startswith(window_prefix)
                for a in walk(frame) if a.getState().contains(self.atspi.STATE_SHOWING)]

    def named(self, player, window_prefix, role, name):
        """The showing object of that role (pyatspi.ROLE_PUSH_BUTTON) and name there.
        Roles go by number: their names differ between releases of AT-SPI."""
        for a in self.showing(player, window_prefix):
            if a.getRole() == role and a.name == name:
                return a
        return None

    def button(self, player, window_prefix, name):
        return self.named(player, window_prefix, self.atspi.ROLE_PUSH_BUTTON, name)

    def label(self, player, window_prefix, name):
        return self.named(player, window_prefix, self.atspi.ROLE_LABEL, name)

    def click_on(self, accessible):
        """A real click in the middle of what the object covers on the screen."""
        x, y, w, h = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        xdo("mousemove", "--sync", x + w // 2, y + h // 2)
        xdo("click", 1)
        settle(0.2)

    def keys(self, *keys):
        """Keys into the open menu; the entry each one reached, with its check."""
        reached = []
        for k in keys:
            self.focused.clear()
            xdo("key", k)
            self.pump()
            reached.append(self.focused[-1] if self.focused else None)
        return reached

    def pump(self, seconds=0.4):
        """Lets the events that came in reach on_focus."""
        context = self.glib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)


class PlayerTest(unittest.TestCase):
    """A private home for each test, and every player it started ended."""

    def setUp(self):
        if not PLAYER:
            self.skipTest("VELPA_PLAYER is not set")
        self.home = tempfile.mkdtemp(prefix="velpa-realx-")
        self.players = []

    def tearDown(self):
        for p in self.players:
            p.kill()
        if self._outcome_failed():
            for p in self.players:
                with open(os.path.join(p.home, "player.log"), "rb") as f:
                    print(f.read().decode(errors="replace")[-4000:])
        shutil.rmtree(self.home, ignore_errors=True)

    def _outcome_failed(self):
        outcome = getattr(self, "_outcome", None)
        errors = getattr(outcome, "errors", None) or []
        result = getattr(outcome, "result", None)
        if result is not None:
            return bool(result.failures or result.errors)
        return any(exc for _, exc in errors)

    def start(self, args=(), path=None, extra=None):
        p = Player(self.home, args, path, extra)
        self.players.append(p)
        return p

    def documents(self, files):
        """Puts {name: bytes} into the documents folder before a run."""
        folder = os.path.join(self.home, "Documents")
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
