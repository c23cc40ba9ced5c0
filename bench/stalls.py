#!/usr/bin/env python3
"""How long the player's main window keeps the window manager waiting.

The ping probe (e2e/pingprobe.cpp) starts the player under Xvfb and sends its
main window a _NET_WM_PING every 20 ms, as a window manager does to find
programs that no longer answer; a desktop marks a window "not responding"
when the answers stop coming. Each scenario below is driven through the
player's own keys and buttons with real X events (XTest), and its figure,
max_stall_ms, is the longest wait for an answer while it ran.

    stalls.py --build DIR [--short]

--short runs every scenario on small lists (CI): it shows that the probe and
the scenarios still run; its figures mean nothing. Exit code 77 when there is
nothing to run on (no Xvfb, ffmpeg or probe).
"""
import argparse
import math
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run import Xvfb, base_env, end_probe, make_entries, settle, write_home  # noqa: E402

GOAL = "<= 100"
MAIN_TITLE = "Велпа.Плеер "  # after start-up
BOX_TITLE = "Велпа.Плеер"  # the message boxes
LIST_WINDOW = "Список воспроизведения*"
LINK_WINDOW = "Открыть ссылку"

# Places in the playlist window (674 x 367, fixed): the search box, the first
# rows, and the tool bar's buttons, counted from the bottom edge.
SEARCH_BOX = (100, 14)
FIRST_ROW = (100, 45)
B_APP = (28, -28)
B_DEL = (125, -28)
B_ERASE = (216, -28)
B_EXIT = (641, -28)
# The file dialog's first file in its list.
DIALOG_FIRST_FILE = (142, 66)
# In the link window (610 x 97): the text box and the open button.
LINK_EDIT = (250, 53)
LINK_OPEN = (518, 52)


class PingProbe:
    """The player under the ping probe."""

    def __init__(self, probe, player, env, timeout=120):
        self.proc = subprocess.Popen([probe, "--timeout", str(timeout), "--", player], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.display = env["DISPLAY"]
        self.pid = int(self.read("pid"))
        self.read("window_ms")

    def read(self, key):
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("ping probe ended before %s" % key)
            k, _, v = line.rstrip("\n").partition("=")
            if k == "error":
                raise RuntimeError("ping probe: %s" % v)
            if k == key:
                return v

    def command(self, text, key):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return self.read(key)

    def stall(self):
        """The longest wait since the last call."""
        return float(self.command("stall", "stall_ms"))

    def title(self):
        return self.command("title", "title")

    def window(self, title):
        """The window's id, as "0x..."."""
        return self.command("window " + title, "window")

    def main(self):
        self.command("main", "window")

    def click(self, xy):
        self.command("click %d %d" % xy, "clicked")

    def key(self, combo):
        self.command("key " + combo, "keyed")

    def type(self, text):
        self.command("type " + text, "typed")

    def wait(self, seconds):
        self.command("wait %d" % int(seconds * 1000), "waited")

    def wait_title(self, title, timeout=120):
        deadline = time.monotonic() + timeout
        while self.title() != title:
            if time.monotonic() > deadline:
                raise RuntimeError("main window title never read %r" % title)
            self.wait(0.05)

    def shot(self, name):
        """A screenshot into $VELPA_STALLS_SHOTS, when set: to see what a
        scenario did."""
        folder = os.environ.get("VELPA_STALLS_SHOTS")
        if folder:
            subprocess.run(["import", "-display", self.display, "-window", "root",
                            os.path.join(folder, name + ".png")], check=False)

    def settle(self):
        """Until the player has no more work to do; the probe pings on."""
        settle(self.pid, limit=60)

    def quit(self):
        end_probe(self.proc)


# --- the servers -------------------------------------------------------------

class Server:
    """A server on 127.0.0.1 that takes connections on a thread of its own."""

    def __init__(self, handle):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.handle = handle
        self.conns = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.conns.append(conn)
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def close(self):
        self.sock.close()
        for c in self.conns:
            c.close()


def silent(conn):
    """Takes the connection and says nothing."""
    try:
        conn.recv(65536)
    except OSError:
        pass


def stops_mid_file(clip):
    """Answers with the whole file's length, sends the first 40 % of it and
    then nothing more, the connection left open."""
    data = open(clip, "rb").read()

    def handle(conn):
        try:
            conn.recv(65536)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n"
                         b"Content-Length: %d\r\nAccept-Ranges: none\r\n\r\n" % len(data))
            conn.sendall(data[:len(data) * 2 // 5])
            time.sleep(600)
        except OSError:
            pass
    return handle


def make_clip(path, seconds):
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                        "-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                        "-c:a", "aac", "-movflags", "+faststart", "-pix_fmt", "yuv420p",
                        path], check=True)


# --- the scenarios -----------------------------------------------------------

def big_list_session(probe, player, env, r, short):
    """Start-up with the big list, the playlist window and its commands."""
    p = PingProbe(probe, player, env)
    try:
        p.wait_title(MAIN_TITLE)
        p.settle()
        r["start_1m"] = p.stall()

        p.main()
        p.key("F12")
        p.window(LIST_WINDOW)
        p.settle()
        r["list_open_1m"] = p.stall()

        # A click in the search box clears its placeholder; then a search is
        # typed key by key.
        p.click(SEARCH_BOX)
        p.settle()
        p.stall()
        worst = 0.0
        for ch in "love n":
            p.type(ch)
            p.settle()
            worst = max(worst, p.stall())
        r["search_1m"] = worst
        p.shot("search")

        # The exit button ends the search and saves the whole list.
        p.click(B_EXIT)
        p.settle()
        r["exit_save_1m"] = p.stall()

        # Delete a row, then clear the list; the figure is the command's
        # after the confirmation's Yes.
        p.main()
        p.key("F12")
        p.window(LIST_WINDOW)
        p.click(FIRST_ROW)
        p.settle()
        p.click(B_DEL)
        p.window(BOX_TITLE)
        p.shot("delete-box")
        p.stall()
        p.key("alt+y")
        p.settle()
        r["delete_1m"] = p.stall()
        p.shot("deleted")

        p.window(LIST_WINDOW)
        p.click(B_ERASE)
        p.window(BOX_TITLE)
        p.stall()
        p.key("alt+y")
        p.settle()
        r["clear_1m"] = p.stall()
        p.shot("cleared")
    finally:
        p.quit()


def next_session(probe, player, env, r, short):
    """Next from the first entry across the missing files to the clip."""
    p = PingProbe(probe, player, env)
    try:
        p.wait_title(MAIN_TITLE)
        p.settle()
        p.main()
        p.stall()
        p.key("Next")  # Page Down
        deadline = time.monotonic() + 60
        while p.title() == MAIN_TITLE and time.monotonic() < deadline:
            p.wait(0.05)
        p.wait(1)
        r["next_missing_100k"] = p.stall()
        p.shot("next")
    finally:
        p.quit()


def add_files_session(probe, player, env, folder, r, short):
    """The playlist window's add button, the file dialog's folder, all of its
    files selected and taken."""
    p = PingProbe(probe, player, env)
    try:
        p.wait_title(MAIN_TITLE)
        p.settle()
        p.main()
        p.key("F12")
        p.window(LIST_WINDOW)
        p.settle()
        p.stall()
        p.click(B_APP)
        p.window("*")  # the file dialog, the focus in its name box
        p.settle()
        # The folder typed into the name box (Escape closes the completion
        # list that opens meanwhile), then its first file clicked, all of
        # them selected, and Open.
        p.type(folder + "/")
        p.settle()
        p.key("Escape")
        p.key("Return")
        p.settle()
        p.click(DIALOG_FIRST_FILE)
        p.settle()
        p.shot("add-folder")
        p.key("ctrl+a")
        p.settle()
        p.shot("add-selected")
        p.stall()
        p.key("Return")
        p.settle()
        r["add_10k_files"] = p.stall()
        p.shot("add-added")
    finally:
        p.quit()


def link_session(probe, player, env, url, r, name, watch):
    """Opens a link through the link window; watches for `watch` seconds or
    until a message box tells what went wrong."""
    p = PingProbe(probe, player, env)
    try:
        p.wait_title(MAIN_TITLE)
        p.settle()
        p.main()
        p.key("ctrl+u")
        p.window(LINK_WINDOW)
        p.click(LINK_EDIT)
        p.key("ctrl+a")
        p.type(url)
        p.stall()
        p.click(LINK_OPEN)
        p.wait(watch)
        r[name] = p.stall()
        p.shot(name)
    finally:
        p.quit()


def drop_session(probe, player, env, drop, dropped, r, name):
    """Drops `dropped` (paths) on the playlist window with a real XDND drop,
    as a file manager does, and watches until the player is idle again: the
    rows added, or the message that nothing was."""
    p = PingProbe(probe, player, env)
    try:
        p.wait_title(MAIN_TITLE)
        p.settle()
        p.main()
        p.key("F12")
        wid = p.window(LIST_WINDOW)
        p.settle()
        p.stall()
        out = subprocess.run([drop, "--timeout", "60", wid, "300", "150",
                              *["file://" + urllib.parse.quote(d) for d in dropped]],
                             env=env, capture_output=True, text=True, timeout=90)
        if out.stdout.strip() != "accepted":
            raise RuntimeError("the drop of %s: %s" % (name, out.stdout.strip()))
        p.wait(0.2)
        p.settle()
        r[name] = p.stall()
        p.shot(name)
    finally:
        p.quit()


def drop_tool(build):
    for sub in ("tests", "bench"):
        path = os.path.join(build, sub, "velpa_xdnd_drop")
        if os.path.exists(path):
            return path
    return None


SCENARIOS = [
    ("Start-up, 1M entries", "start_1m"),
    ("Opening the playlist window, 1M", "list_open_1m"),
    ("Search keystroke, 1M (slowest key)", "search_1m"),
    ("Exit button saving 1M", "exit_save_1m"),
    ("Delete, 1M", "delete_1m"),
    ("Clear, 1M", "clear_1m"),
    ("Next across 100k missing files", "next_missing_100k"),
    ("Adding 10,000 files from the file dialog", "add_10k_files"),
    ("Opening a link whose server stays silent", "link_silent"),
    ("Opening a link whose server stops mid-file", "link_stops_mid_file"),
    ("Dropping a 1M-line .m3u on the playlist", "drop_m3u_1m"),
    ("Dropping a folder of 200,000 files", "drop_folder_200k"),
    ("Dropping a 100 MB garbage .m3u", "drop_garbage_100mb"),
]


def measure(build, short):
    """max_stall_ms of each scenario; NaN for one that failed."""
    player = os.path.join(build, "velpa-player")
    probe = os.path.join(build, "bench", "velpa_pingprobe")
    big, missing, files = (20_000, 2_000, 200) if short else (1_000_000, 100_000, 10_000)
    lines, many, garbage = (20_000, 2_000, 10) if short else (1_000_000, 200_000, 100)
    r = {}
    with tempfile.TemporaryDirectory(prefix="velpa-stalls-") as work, Xvfb() as x:
        clip = os.path.join(work, "clip.mp4")
        make_clip(clip, 10)

        def home(name, entries, last):
            h = os.path.join(work, "home-" + name)
            write_home(h, entries, last)
            return base_env(x.display, h)

        sessions = []
        sessions.append(lambda: big_list_session(
            probe, player, home("big", make_entries(big), 0), r, short))
        gone = [e for e in make_entries(missing + missing // 10, root=work + "/gone")
                if not e.startswith("http:")][:missing]
        sessions.append(lambda: next_session(
            probe, player, home("next", [clip] + gone + [clip], 0), r, short))
        folder = os.path.join(work, "files")
        os.makedirs(folder)
        for i in range(files):
            open(os.path.join(folder, "track %05d.mp3" % i), "wb").close()
        sessions.append(lambda: add_files_session(
            probe, player, home("add", [clip], 0), folder, r, short))
        drop = drop_tool(build)
        # Another player's playlist: the music folder's entries, as links so
        # that every line becomes a row.
        m3u = os.path.join(work, "big.m3u")
        with open(m3u, "w", encoding="utf-8") as f:
            f.write("#EXTM3U\n")
            for e in make_entries(lines):
                if not e.startswith("http:"):
                    e = "http://m.example" + e[len("/home/user/Music"):]
                f.write(e + "\n")
        sessions.append(lambda: drop_session(
            probe, player, home("drop-m3u", [clip], 0), drop, [m3u], r, "drop_m3u_1m"))
        tree = os.path.join(work, "tree")
        for i in range(many):
            sub = os.path.join(tree, "artist %03d" % (i // 1000))
            if i % 1000 == 0:
                os.makedirs(sub)
            open(os.path.join(sub, "track %06d.mp3" % i), "wb").close()
        sessions.append(lambda: drop_session(
            probe, player, home("drop-folder", [clip], 0), drop, [tree], r, "drop_folder_200k"))
        junk = os.path.join(work, "garbage.m3u")
        with open(junk, "wb") as f:
            for _ in range(garbage):
                f.write(os.urandom(1 << 20))
        sessions.append(lambda: drop_session(
            probe, player, home("drop-garbage", [clip], 0), drop, [junk], r,
            "drop_garbage_100mb"))
        quiet = Server(silent)
        sessions.append(lambda: link_session(
            probe, player, home("silent", [clip], 0),
            "http://127.0.0.1:%d/silent.mp4" % quiet.port, r, "link_silent", 12))
        mid = Server(stops_mid_file(clip))
        sessions.append(lambda: link_session(
            probe, player, home("mid", [clip], 0),
            "http://127.0.0.1:%d/clip.mp4" % mid.port, r, "link_stops_mid_file",
            6 if short else 15))
        for session in sessions:
            try:
                session()
            except (RuntimeError, subprocess.TimeoutExpired, OSError) as e:
                print("  stall session failed: %s" % e, file=sys.stderr)
        quiet.close()
        mid.close()
    return r


def missing_tools(build):
    missing = [t for t in ("Xvfb", "ffmpeg") if not shutil.which(t)]
    if not os.path.exists(os.path.join(build, "bench", "velpa_pingprobe")):
        missing.append("velpa_pingprobe")
    if not drop_tool(build):
        missing.append("velpa_xdnd_drop")
    return missing


def rows(build, short):
    """The table rows (label, name, value, unit, goal) of run.py."""
    missing = missing_tools(build)
    if missing:
        print("stall measurements skipped: missing %s" % ", ".join(missing))
        return []
    r = measure(build, short)
    return [(label, "stall_%s_ms" % name, r.get(name, math.nan), "ms", GOAL)
            for label, name in SCENARIOS]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--short", action="store_true")
    a = ap.parse_args()
    if missing_tools(a.build):
        rows(a.build, a.short)
        return 77
    table = rows(a.build, a.short)
    width = max(len(t[0]) for t in table)
    print()
    print("%-*s  %12s  %-4s  %s" % (width, "Stall, max_stall_ms" + (" (short run)" if a.short
                                                                    else ""), "value", "", "goal"))
    for label, _, value, unit, goal in table:
        print("%-*s  %12.3f  %-4s  %s" % (width, label, value, unit, goal))
    print()
    for _, name, value, _, _ in table:
        print("bench: %s=%.3f" % (name, value))
    return 1 if any(math.isnan(t[2]) for t in table) else 0


if __name__ == "__main__":
    sys.exit(main())
