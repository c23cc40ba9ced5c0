"""Resume across real restarts: the real player under Xvfb with openbox, on a
private session bus, left in the middle of a film by each way a user leaves
it, started again, and asked where it stands through its media controls
(playerctl), which read the position bar."""

import os
import stat
import subprocess
import unittest

from realx import (LIST_TITLE, PLAYLIST, SETTINGS, MediaServer, PlayerTest, settle, settings_text,
                   silence, wait_until)


def playerctl(*args):
    done = subprocess.run(["playerctl", "-p", "velpa", *args], capture_output=True, text=True,
                          timeout=30)
    return done.stdout.strip() + done.stderr.strip()


def make_film(path, seconds):
    """A tiny film: cheap to make and to play, long enough to be remembered."""
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f",
                    "lavfi", "-i", f"testsrc=size=160x90:rate=5:duration={seconds}", "-c:v",
                    "libx264", "-preset", "veryfast", "-crf", "40", "-pix_fmt", "yuv420p", path],
                   check=True, timeout=120)


class Resume(PlayerTest):
    def setUp(self):
        super().setUp()
        self.film = os.path.join(self.home, "film.mp4")
        make_film(self.film, 150)
        self.song = os.path.join(self.home, "song.wav")
        silence(self.song, 60)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100}),
                        PLAYLIST: (self.film + "\n" + self.song + "\n").encode()})
        self.places = os.path.join(self.home, ".local", "state", "velpa-player", "places")

    def run_player(self, args=()):
        p = self.start(args=args, extra={"DBUS_SESSION_BUS_ADDRESS":
                                         os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") in ("Stopped", "Playing"), "the player on the bus")
        return p

    def position(self):
        try:
            return float(playerctl("position"))
        except ValueError:
            return -1.0

    def playing(self, path):
        wait_until(lambda: playerctl("status") == "Playing", "playing")
        # The title is the caption's subject: the file's name without its extension.
        name = os.path.splitext(os.path.basename(path))[0]
        wait_until(lambda: playerctl("metadata", "xesam:title") == name, name + " plays")

    def play_first(self):
        playerctl("play")
        self.playing(self.film)

    def seek_to(self, seconds):
        playerctl("position", str(seconds))
        wait_until(lambda: seconds - 1 <= self.position() <= seconds + 5, f"at {seconds} s")

    def assert_resumed_at(self, seconds, how):
        wait_until(lambda: seconds - 1 <= self.position() <= seconds + 5,
                   f"resumed at {seconds} s after {how} (at {self.position()})")

    def test_each_way_of_leaving_and_starting_again(self):
        # Closed by the window manager, started again by the play button.
        p = self.run_player()
        self.play_first()
        self.seek_to(70)
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)
        self.assertEqual(stat.S_IMODE(os.stat(self.places).st_mode), 0o600)
        with open(self.places, "rb") as f:
            self.assertIn(self.film.encode(), f.read())
        p = self.run_player()
        self.play_first()
        self.assert_resumed_at(70, "closing the window")

        # The exit button's key, started again by Open with.
        self.seek_to(100)
        p.main.key("ctrl+q")
        self.assertEqual(p.wait_exit(), 0)
        p = self.run_player(args=[self.film])
        self.playing(self.film)
        self.assert_resumed_at(100, "the exit button")

        # Left by Next (the next entry plays), started again by Previous.
        self.seek_to(40)
        p.main.key("Next")
        self.playing(self.song)
        p.main.key("Prior")
        self.playing(self.film)
        self.assert_resumed_at(40, "Next")

        # Home goes back to the start, and a place so near it is not kept.
        p.main.key("Home")
        wait_until(lambda: 0 <= self.position() <= 5, "back at the start")
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)
        p = self.run_player(args=[self.film])
        self.playing(self.film)
        self.assertLess(self.position(), 10)
        p.close_main()
        p.wait_exit()

    def test_double_click_and_the_link_window(self):
        server = MediaServer(self.home)
        try:
            link = server.link("film.mp4")
            p = self.run_player()
            p.main.key("F12")
            playlist = wait_until(lambda: p.window(LIST_TITLE), "the playlist window")
            settle()

            def double_click_film():
                playlist.activate()
                playlist.click(100, 45, repeat=2)  # the first row
                self.playing(self.film)

            def open_link():
                p.main.activate()
                p.main.key("ctrl+u")
                window = wait_until(lambda: p.window("Открыть ссылку"), "the link window")
                window.key("ctrl+a")
                subprocess.run(["xdotool", "type", "--delay", "10", link], check=True)
                window.click(518, 52)  # its open button
                wait_until(lambda: playerctl("metadata", "xesam:title") == link, "the link plays")

            double_click_film()
            self.seek_to(70)
            open_link()  # leaves the file, and is a film of its own
            self.seek_to(50)
            double_click_film()  # leaves the link
            self.assert_resumed_at(70, "the link window")
            open_link()
            self.assert_resumed_at(50, "a double click (the link's place)")
            p.close_main()
            self.assertEqual(p.wait_exit(), 0)
        finally:
            server.close()

    def test_a_broken_state_file_changes_nothing(self):
        for content in (b"", b"velpa-player places 1\nresume on\n7000", b"\x00\xff garbage"):
            os.makedirs(os.path.dirname(self.places), exist_ok=True)
            with open(self.places, "wb") as f:
                f.write(content)
            p = self.run_player()
            self.play_first()
            self.assertLess(self.position(), 10)
            p.close_main()
            self.assertEqual(p.wait_exit(), 0, content)


if __name__ == "__main__":
    unittest.main()
