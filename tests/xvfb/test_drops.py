"""Drops on the real player's playlist window as a file manager makes them:
real XDND drops of text/uri-list from a drag source of our own
(velpa_xdnd_drop), under a window manager, with the window manager's pings
(_NET_WM_PING) timed meanwhile. What a drop added is read back from the
playlist file the exit button saves.
"""

import ctypes
import ctypes.util
import os
import subprocess
import threading
import time
import urllib.parse

from realx import (LIST_TITLE, PLAYLIST, SETTINGS, PlayerTest, SocketServer, answer_yes,
                   serve_slowly, settings_text, settle, silence, wait_until)
from test_windows import Pinger

DROP = os.environ.get("VELPA_XDND_DROP", "")

# A ping to a window that is gone (a player that ended) is an X error, which
# would otherwise end this process: it only counts as no answer.
_X11 = ctypes.CDLL(ctypes.util.find_library("X11"))
_ON_X_ERROR = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_X11.XSetErrorHandler(_ON_X_ERROR)
EXIT = (5 + 613 + 23, 316 + 23)
ERASE = (5 + 188 + 23, 316 + 23)
ON_LIST = (300, 150)
# Low in the list, clear of the link window centred over the main window.
LOW_ON_LIST = (300, 290)


def cpu_ticks(pid):
    """The processor time a process has taken so far, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def busy(pid, seconds=0.5):
    """Whether a process works over the next moment (rows being added).
    A twentieth of the time: a starved process still counts, while the idle
    player takes next to nothing."""
    before = cpu_ticks(pid)
    time.sleep(seconds)
    return cpu_ticks(pid) - before > seconds * os.sysconf("SC_CLK_TCK") / 20


def reading(pid):
    """Whether the player's drop thread (named velpa-drop) is still reading."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                if f.read().strip() == "velpa-drop":
                    return True
        except OSError:  # the thread has just ended
            pass
    return False


def uri(path):
    return "file://" + urllib.parse.quote(path)


class Pings:
    """Pings a window all along, as a window manager does; the longest wait."""

    def __init__(self, window):
        self.window = window
        self.worst = 0.0
        self.missed = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        pinger = Pinger()
        try:
            while not self.stop.is_set():
                waited = pinger.ping(self.window.id, timeout=2.0)
                if waited is None:
                    self.missed += 1
                    waited = 2.0
                self.worst = max(self.worst, waited)
                time.sleep(0.02)
        finally:
            pinger.close()

    def end(self):
        self.stop.set()
        self.thread.join()
        return self.worst


class Drops(PlayerTest):
    def setUp(self):
        super().setUp()
        if not DROP:
            self.skipTest("VELPA_XDND_DROP is not set")
        self.media = os.path.join(self.home, "media")
        os.makedirs(self.media)
        self.song = self.put("song.mp3")
        self.documents({SETTINGS: settings_text(Form={"Top": 60, "Left": 60},
                                                List={"Top": 150, "Left": 300}),
                        PLAYLIST: b"first\r\n"})
        self.p = self.start()
        self.p.main.key("F12")
        self.list = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        settle()

    def put(self, name, data=b"x"):
        path = os.path.join(self.media, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def drop(self, *paths, timeout=30, at=ON_LIST):
        x, y = at
        out = subprocess.run([DROP, "--timeout", str(timeout), str(self.list.id), str(x), str(y),
                              *[uri(p) for p in paths]], capture_output=True, text=True)
        return out.stdout.strip()

    def saved_bytes(self):
        """The exit button's save; the file is replaced once it is written."""
        before = os.stat(self.p.file(PLAYLIST)).st_ino
        self.list.click(*EXIT)
        wait_until(lambda: not self.p.window(LIST_TITLE), "the exit button hides the window")
        wait_until(lambda: os.stat(self.p.file(PLAYLIST)).st_ino != before, "the list is saved",
                   timeout=60)
        return self.p.read(PLAYLIST)

    def saved_rows(self):
        return self.saved_bytes().decode().split("\r\n")[:-1]

    def restart_with(self, playlist):
        """The player again, over a playlist file of the test's own."""
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)
        self.p.write(PLAYLIST, playlist)
        self.p = self.start()
        self.p.main.key("F12")
        self.list = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        settle()

    def test_one_foreign_line_keeps_its_bytes_and_a_new_name_reads_back_as_given(self):
        # One line another program wrote in its own code page among UTF-8
        # ones; then a file whose name has Cyrillic letters is added. Before,
        # the whole list was saved as Latin-1: that name became question marks.
        old = ("/m/Песня.mp3\r\n".encode() + b"/m/caf\xe9.mp3\r\n" +
               "http://x/a.mp3\r\n".encode())
        self.restart_with(old)
        song = self.put("Привет.mp3")
        self.assertEqual(self.drop(song), "accepted")
        settle(1.0)
        self.assertEqual(self.saved_bytes(), old + (song + "\r\n").encode())

    def test_bad_shapes_add_only_what_they_name_and_the_window_keeps_answering(self):
        radio = os.path.join(self.media, "radio.m3u")
        os.mkfifo(radio)
        zero = os.path.join(self.media, "zero.m3u")
        os.symlink("/dev/zero", zero)
        self.put("Folder/ok.mp3")
        self.put("Folder/new\nline.mp3")
        self.put("Folder/cr\rname.mp3")
        one = self.put("sub/one.mp3")
        listed = self.put("le.m3u", "\ufeffsub/one.mp3\r\nle.m3u\r\n".encode("utf-16-le"))
        pings = Pings(self.p.main)
        self.addCleanup(pings.end)
        self.assertEqual(self.drop(radio, zero, os.path.join(self.media, "Folder"), listed,
                                   self.song), "accepted")
        settle(1.0)
        worst = pings.end()
        self.assertTrue(self.p.running())
        self.assertEqual(pings.missed, 0)
        self.assertLess(worst, 1.0, "the bound is generous, the goal is in the stall figures")
        self.assertEqual(self.saved_rows(),
                         ["first", os.path.join(self.media, "Folder/ok.mp3"), one, self.song])
        # The file the exit button saved starts as many rows as it holds.
        self.p.main.key("alt+F4")
        self.assertEqual(self.p.wait_exit(), 0)
        again = self.start()
        again.main.key("F12")
        self.list = wait_until(lambda: again.window(LIST_TITLE), "the playlist window")
        settle()
        self.p = again
        self.assertEqual(len(self.saved_rows()), 4)

    def test_a_subtitle_file_is_an_entry_as_any_and_a_folder_gives_every_format(self):
        # The main window loads a dropped subtitle file for its film; here it
        # is a file as any other. A folder gives the formats the engine plays.
        subtitles = self.put("film.srt", b"1\n00:00:00,000 --> 00:00:01,000\nx\n")
        for name in ("Folder/b.MKV", "Folder/a.flac", "Folder/c.opus", "Folder/notes.txt",
                     "Folder/d.srt", "Folder/list.m3u8"):
            self.put(name)
        self.assertEqual(self.drop(subtitles, os.path.join(self.media, "Folder")), "accepted")
        settle(1.0)
        folder = os.path.join(self.media, "Folder")
        self.assertEqual(self.saved_rows(), ["first", subtitles, os.path.join(folder, "a.flac"),
                                             os.path.join(folder, "b.MKV"),
                                             os.path.join(folder, "c.opus")])

    def whole_file_system(self, times=8):
        """Links to "/": each walks the whole file system, which takes seconds."""
        links = []
        for i in range(times):
            links.append(os.path.join(self.media, "everything-%d" % i))
            os.symlink("/", links[-1])
        return links

    def test_esc_cancels_a_long_drop_and_nothing_is_added(self):
        pings = Pings(self.p.main)
        self.addCleanup(pings.end)
        self.assertEqual(self.drop(*self.whole_file_system()), "accepted")
        settle(1.0)  # the progress line shows after half a second
        self.p.screenshot("drop-progress")
        self.list.key("Escape")
        settle(1.0)
        worst = pings.end()
        self.assertEqual(pings.missed, 0)
        self.assertLess(worst, 1.0)
        self.assertEqual(self.saved_rows(), ["first"])

    def question(self):
        for w in self.p.windows():
            if w.title() == "Велпа.Плеер":  # the idle main window's ends in a blank
                return w
        return None

    def test_a_drop_read_behind_the_clear_question_is_added_after_the_answer(self):
        # /usr is walked for a while; "Очистить список?" is asked meanwhile
        # and the walk ends behind it. Before, the rows came in under the
        # question and the Yes cleared them too.
        # Four links to it: a walk long enough on a bare system too.
        usr = [os.path.join(self.media, "usr-%d" % i) for i in range(4)]
        for link in usr:
            os.symlink("/usr", link)
        self.assertEqual(self.drop(*usr, self.song), "accepted")
        self.list.click(*ERASE)
        box = wait_until(self.question, "the question")
        self.assertTrue(reading(self.p.process.pid), "the drop was read before the question came")
        wait_until(lambda: not reading(self.p.process.pid), "the walk ends", timeout=120)
        answer_yes(box)
        # The rows read come in once the question is gone, which takes a
        # while for a big walk (longer still under a sanitizer): seen idle
        # twice in a row they are in.
        wait_until(lambda: not busy(self.p.process.pid) and not busy(self.p.process.pid),
                   "the rows are in", timeout=120)
        rows = self.saved_rows()
        self.assertEqual(rows[-1:], [self.song], "the drop's rows are not there")
        self.assertNotIn("first", rows, "the Yes kept what it was asked to clear")

    def test_a_drop_then_f12_during_a_long_command_is_added(self):
        # A link whose server keeps silent for 5 s holds the open; a folder is
        # dropped on the playlist window and F12 typed there meanwhile. Before,
        # F12, handed on after the open, hid the window and cancelled the
        # drop, which had come first.
        wav = os.path.join(self.media, "one.wav")
        silence(wav, 2)
        with open(wav, "rb") as f:
            data = f.read()
        server = SocketServer(lambda conn: serve_slowly(conn, data, silent=5.0))
        self.addCleanup(server.close)
        songs = [self.put("many/%03d.mp3" % i) for i in range(300)]
        url = server.link("one.wav")
        self.p.open_link(url)
        settle(0.5)
        self.assertEqual(self.drop(os.path.join(self.media, "many"), at=LOW_ON_LIST), "accepted")
        self.list.key("F12")
        wait_until(lambda: self.p.main.title().startswith("Велпа.Плеер: " + url), "the link plays")
        wait_until(lambda: not self.p.window(LIST_TITLE), "F12 closes the playlist window")
        settle(1.0)
        self.p.main.key("F12")
        self.list = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window again")
        settle()
        self.assertEqual(self.saved_rows(), ["first", *songs])

    def test_a_line_in_another_code_page_plays_its_file(self):
        # The line's bytes name a file that exists; before, the file test
        # and the open used the UTF-8 of the kept bytes' stand-ins, and the
        # file was reported missing.
        name = os.path.join(self.media, "caf").encode() + b"\xe9.wav"
        silence(os.path.join(self.media, "plain.wav"), 30)
        os.rename(os.path.join(self.media, "plain.wav"), name)
        self.restart_with(name + b"\r\n")
        self.list.click(100, 39, repeat=2)  # the first row
        wait_until(lambda: self.p.main.title().startswith("Велпа.Плеер : caf"), "the file plays")
        self.assertIsNone(self.question(), "a box came up")

    def test_closing_the_main_window_during_a_long_drop_ends_the_program(self):
        self.assertEqual(self.drop(*self.whole_file_system()), "accepted")
        settle(0.3)
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    import unittest
    unittest.main()
