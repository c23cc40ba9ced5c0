"""The desktop's media controls as a real MPRIS client drives them: playerctl
against the real player under Xvfb with openbox, on a private session bus
(run-on-session-bus.sh)."""

import os
import struct
import subprocess
import time
import unittest

from realx import (MAIN_TITLE, PLAYLIST, SETTINGS, PlayerTest, SocketServer, read_settings,
                   screen_size, settings_text, settle, silence, wait_until, xdo)



def playerctl(*args):
    done = subprocess.run(["playerctl", "-p", "velpa", *args], capture_output=True, text=True,
                          timeout=30)
    return done.stdout.strip() + done.stderr.strip()


def set_property(name, value):
    """Sets a property of the player as a desktop client does: empty when it
    was taken, the error otherwise."""
    done = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.velpa",
         "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Set",
         "string:org.mpris.MediaPlayer2.Player", f"string:{name}", value],
        capture_output=True, text=True, timeout=30)
    return "" if done.returncode == 0 else done.stderr.strip()


def open_uri(uri, reply_timeout=60000):
    """OpenUri as a desktop client calls it; the call runs on meanwhile."""
    return subprocess.Popen(
        ["dbus-send", "--session", "--print-reply", f"--reply-timeout={reply_timeout}",
         "--dest=org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
         "org.mpris.MediaPlayer2.Player.OpenUri", f"string:{uri}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class MediaControls(PlayerTest):
    def setUp(self):
        super().setUp()
        self.song = os.path.join(self.home, "song.wav")
        silence(self.song, 60)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100}),
                        PLAYLIST: (self.song + "\n").encode()})
        self.p = self.start(extra={"DBUS_SESSION_BUS_ADDRESS":
                                   os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") == "Stopped", "the player on the bus")

    def position(self):
        try:
            return float(playerctl("position"))
        except ValueError:
            return -1.0

    def message_box(self):
        return next((w for w in self.p.windows() if w.title() == MAIN_TITLE), None)

    def test_seek_loop_and_shuffle(self):
        playerctl("play")
        wait_until(lambda: playerctl("status") == "Playing", "playing")
        playerctl("pause")  # a still position to compare with
        wait_until(lambda: playerctl("status") == "Paused", "paused")
        playerctl("position", "20")
        wait_until(lambda: 19.5 <= self.position() <= 20.5, "at 20 s")
        playerctl("position", "5-")
        wait_until(lambda: 14.5 <= self.position() <= 15.5, "5 s back")
        playerctl("position", "10+")
        wait_until(lambda: 24.5 <= self.position() <= 25.5, "10 s on")

        for command, setting, shown in (("loop", "Playlist", "Playlist"),
                                        ("shuffle", "On", "On")):
            self.assertEqual(playerctl(command), "None" if command == "loop" else "Off")
            self.assertEqual(playerctl(command, setting), "")
            wait_until(lambda: playerctl(command) == shown, f"{command} {setting}")
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)
        values = read_settings(self.p.read(SETTINGS))
        self.assertEqual((values["List", "Repeat"], values["List", "Shuffle"]), ("1", "1"))

    def test_the_volume_follows_the_thumb_while_it_is_dragged(self):
        # The volume bar, by the client area: 195 px wide, its right end
        # 105 px from the window's right edge. Its right end is full volume,
        # where a first run without a stored volume has the thumb.
        x, y, w, h = self.p.main.client()
        bar_right, bar_y = x + w - 105, y + h - 26
        thumb, silent = bar_right - 8, bar_right - 195 - 20
        self.assertEqual(float(playerctl("volume")), 1.0)
        xdo("mousemove", "--sync", thumb, bar_y)
        xdo("mousedown", 1)
        try:
            for step in range(1, 11):
                xdo("mousemove", "--sync", thumb + (silent - thumb) * step // 10, bar_y)
                time.sleep(0.03)
            # Still held: the volume is already there.
            wait_until(lambda: float(playerctl("volume")) < 0.05, "silence during the drag")
        finally:
            xdo("mouseup", 1)
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)
        self.assertEqual(float(read_settings(self.p.read(SETTINGS))["List", "Volume"]), 1.0)

    def test_wrong_types_and_non_finite_numbers_are_refused(self):
        # Before, NaN jumped the volume bar to full volume and was stored;
        # a string as Shuffle switched it on; a string as Volume answered
        # InternalError.
        volume = playerctl("volume")
        for name, value in (("Volume", "variant:double:nan"), ("Volume", "variant:double:-nan"),
                            ("Volume", "variant:double:inf"), ("Volume", "variant:string:0.3"),
                            ("Shuffle", "variant:string:true"), ("Shuffle", "variant:int32:1"),
                            ("LoopStatus", "variant:int32:1"), ("Rate", "variant:double:nan")):
            self.assertIn("org.freedesktop.DBus.Error.InvalidArgs", set_property(name, value),
                          f"{name} = {value}")
        self.assertEqual(playerctl("volume"), volume)
        self.assertEqual(playerctl("shuffle"), "Off")
        self.assertEqual(set_property("Volume", "variant:double:0.25"), "")
        wait_until(lambda: playerctl("volume") == "0.250000", "the volume set")
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)
        values = read_settings(self.p.read(SETTINGS))
        self.assertEqual((values["List", "Volume"], values["List", "Shuffle"]), ("0.75", "0"))

    def test_a_huge_link_opens_a_box_that_fits_on_the_screen(self):
        # Before, the words of a 100 kB path made a box 16,000 pixels tall;
        # one word of that length was cut off at the box's edge.
        box = self.message_box
        screen_width, screen_height = screen_size()
        for path in ("%20".join(["word"] * 14_000), "x" * 100_000):
            # The call is answered at once; the box follows.
            call = open_uri(f"file:///{path}.mp3")
            found = wait_until(box, "the message box")
            _, _, width, height = found.client()
            self.assertLessEqual(width, screen_width)
            self.assertLessEqual(height, screen_height)
            found.key("Return")
            wait_until(lambda: box() is None, "the box answered")
            self.assertEqual(call.wait(timeout=30), 0)
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)


    def test_open_uri_answers_at_once_whatever_it_is_given(self):
        # Before, a refused link got no answer until the user answered the
        # box, and the caller timed out meanwhile.
        box = self.message_box
        folder = os.path.join(self.home, "films")
        os.makedirs(folder)
        fifo = os.path.join(self.home, "pipe.mp3")
        os.mkfifo(fifo)
        for what, uri in (("empty", ""), ("a folder", "file://" + folder),
                          ("a FIFO", "file://" + fifo), ("https", "https://127.0.0.1/film.mp4"),
                          ("another host", "file://elsewhere.example/films/film.mp3"),
                          ("100 kB", "file:///" + "x" * 100_000 + ".mp3")):
            with self.subTest(uri=what):
                call = open_uri(uri, reply_timeout=2000)
                found = wait_until(box, "the message box")
                # Answered while the box is still there.
                self.assertEqual(call.wait(timeout=10), 0, call.stderr.read())
                self.assertIsNotNone(box())
                found.key("Return")
                wait_until(lambda: box() is None, "the box answered")
        self.assertEqual(playerctl("status"), "Stopped")
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)

    def test_rate_zero_pauses(self):
        playerctl("play")
        wait_until(lambda: playerctl("status") == "Playing", "playing")
        self.assertEqual(set_property("Rate", "variant:double:0"), "")
        wait_until(lambda: playerctl("status") == "Paused", "paused by Rate 0")
        settle()
        paused_at = self.position()
        time.sleep(1)
        self.assertAlmostEqual(self.position(), paused_at, delta=0.1, msg="the clock stands")
        self.assertEqual(set_property("Rate", "variant:double:0"), "")
        settle()
        self.assertEqual(playerctl("status"), "Paused", "still paused")
        playerctl("play")
        wait_until(lambda: playerctl("status") == "Playing", "playing again")
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)


class QuitDuringALongOpen(PlayerTest):
    """Quit from the desktop while a link that drips a byte a second is being
    opened (the open would wait 30 s): the player closes at once."""

    def setUp(self):
        super().setUp()
        self.server = SocketServer(self._serve)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Volume": "0.5"}),
                        PLAYLIST: b""})
        self.p = self.start(extra={"DBUS_SESSION_BUS_ADDRESS":
                                   os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") == "Stopped", "the player on the bus")

    def _serve(self, conn):
        try:
            conn.recv(65536)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: audio/x-wav\r\n"
                         b"Content-Length: 100000\r\n\r\n")
            while True:
                conn.sendall(b"R")
                time.sleep(1.0)
        except OSError:
            pass

    def tearDown(self):
        self.server.close()
        super().tearDown()

    def test_quit_ends_the_wait_and_closes(self):
        # Before, Quit was put off until the open gave up after 30 s, and
        # then waited behind its error box.
        self.assertEqual(set_property("Volume", "variant:double:0.25"), "")
        url = self.server.link("drip.wav")
        # Answered once the open is over.
        opening = subprocess.Popen(
            ["dbus-send", "--session", "--print-reply", "--reply-timeout=60000",
             "--dest=org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
             "org.mpris.MediaPlayer2.Player.OpenUri", f"string:{url}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self.server.conns, "the player asks the server")
        time.sleep(3.0)
        self.assertTrue(self.p.running())
        asked = time.monotonic()
        subprocess.run(["dbus-send", "--session", "--print-reply",
                        "--dest=org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                        "org.mpris.MediaPlayer2.Quit"], capture_output=True, timeout=30)
        self.assertEqual(self.p.wait_exit(timeout=15.0), 0)
        self.assertLess(time.monotonic() - asked, 10.0)
        opening.wait(timeout=30)
        values = read_settings(self.p.read(SETTINGS))
        self.assertEqual(values["List", "Volume"], "0.75", "the close did not write the settings")


class LiveStream(PlayerTest):
    """A live stream over HTTP: no length, no seeking, a clock that runs."""

    def setUp(self):
        super().setUp()
        self.server = SocketServer(self._serve)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100}),
                        PLAYLIST: b""})
        self.p = self.start(extra={"DBUS_SESSION_BUS_ADDRESS":
                                   os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") == "Stopped", "the player on the bus")

    def _serve(self, conn):
        # 8 kHz, 8-bit mono silence, sent as it plays, with no length.
        rate = 8000
        header = (b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVEfmt " +
                  struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8) +
                  b"data" + struct.pack("<I", 0xFFFFFFFF))
        try:
            conn.recv(65536)
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/x-wav\r\n\r\n" + header +
                         b"\x80" * rate)
            while True:
                time.sleep(0.25)
                conn.sendall(b"\x80" * (rate // 4))
        except OSError:
            pass

    def tearDown(self):
        self.server.close()
        super().tearDown()

    def test_position_is_what_the_clock_shows(self):
        # Before, Position stayed 0 while the clock ran.
        url = self.server.link("live.wav")
        playerctl("open", url)
        wait_until(lambda: playerctl("status") == "Playing", "the stream plays")

        def position():
            try:
                return float(playerctl("position"))
            except ValueError:
                return -1.0
        wait_until(lambda: position() >= 2.0, "the position runs", timeout=30.0)
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
