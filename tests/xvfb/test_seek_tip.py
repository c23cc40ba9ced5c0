"""The tip over the position bar, with the real player under Xvfb and
openbox and the real pointer moved through XTEST: the time under the
pointer, a picture for a local video, the time alone for sound and for an
"http:" link, and the tip gone when the pointer leaves the bar."""

import os
import re
import subprocess

from realx import (CLOCK, MAIN_TITLE, PLAYLIST, SETTINGS, MediaServer, PlayerTest, position_bar_point,
                   run, screen_size, seek_tip, settings_text, settle, silence, wait_until, xdo)

LENGTH = 100  # seconds, every film and sound here


def colour_film(path):
    """Red for the first half, blue for the second, a key frame a second."""
    half = LENGTH // 2
    subprocess.run(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", f"color=c=red:size=320x180:rate=5:duration={half}",
         "-f", "lavfi", "-i", f"color=c=blue:size=320x180:rate=5:duration={half}",
         "-filter_complex", "[0][1]concat=n=2:v=1:a=0", "-c:v", "libx264", "-preset",
         "veryfast", "-pix_fmt", "yuv420p", "-g", "5", path], check=True)


def pixel(x, y):
    """The screen's colour at (x, y) as (r, g, b)."""
    out = run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
    m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1] if out else "")
    return tuple(int(v) for v in m.groups()) if m else (-1, -1, -1)


class SeekTip(PlayerTest):
    def play(self, entry):
        self.documents({SETTINGS: settings_text(Form={"Top": 60, "Left": 60}),
                        PLAYLIST: (entry + "\n").encode()})
        p = self.start()
        p.main.key("Return")  # the focused play button starts the entry
        wait_until(lambda: p.main.title().strip() != MAIN_TITLE, "the entry plays")
        return p

    def bar_point(self, p, fraction):
        return position_bar_point(p.main, fraction)

    def tip(self, p):
        return seek_tip(p)

    def hover(self, p, fraction):
        x, y = self.bar_point(p, fraction)
        xdo("mousemove", "--sync", x - 3, y)
        xdo("mousemove", "--sync", x, y)
        settle(0.2)
        return wait_until(lambda: self.tip(p), "the tip shows")

    def assert_time(self, tip, seconds):
        h, m, s = (int(v) for v in CLOCK.match(tip.title()).groups())
        self.assertLessEqual(abs(h * 3600 + m * 60 + s - seconds), 2, tip.title())

    def leave(self, p):
        x, y, w, h = p.main.client()
        xdo("mousemove", "--sync", x + w // 2, y + (h - 60) // 2)  # the video area
        wait_until(lambda: self.tip(p) is None, "the tip goes when the pointer leaves")

    def test_a_local_video_shows_the_time_and_the_picture_there(self):
        film = os.path.join(self.home, "colours.mp4")
        colour_film(film)
        p = self.play(film)
        _, bar_y = self.bar_point(p, 0)
        for fraction, colour in ((0.25, "red"), (0.75, "blue"), (0.3, "red")):
            tip = self.hover(p, fraction)
            self.assert_time(tip, fraction * LENGTH)
            # The picture makes the tip tall; it stands above the bar.
            wait_until(lambda: self.tip(p) and self.tip(p).client()[3] > 80, "a picture")
            tx, ty, tw, th = self.tip(p).client()
            self.assertLess(ty + th, bar_y)

            def shown():
                r, g, b = pixel(tx + tw // 2, ty + 3 + 45)
                return (r > 150 and g < 90 and b < 90) if colour == "red" else \
                    (b > 150 and r < 90 and g < 90)
            wait_until(shown, f"the film's {colour} half in the picture")
            p.screenshot(f"seek-tip-{colour}")
        self.leave(p)
        self.assertTrue(p.running())

    def test_the_tip_stays_within_the_window_centred_on_the_pointer(self):
        # Before, near the bar's ends it stood partly outside the window.
        song = os.path.join(self.home, "song.wav")
        silence(song, LENGTH)
        p = self.play(song)
        x, y, w, h = p.main.client()
        for fraction in (0.0, 0.02, 0.5, 0.98, 1.0):
            with self.subTest(fraction=fraction):
                tx, _, tw, _ = self.hover(p, fraction).client()
                self.assertGreaterEqual(tx, x)
                self.assertLessEqual(tx + tw, x + w)
                if fraction == 0.5:
                    pointer, _ = self.bar_point(p, fraction)
                    self.assertLessEqual(abs(tx + tw // 2 - pointer), 2, "centred on the pointer")
        self.leave(p)
        # In full screen the window is the screen; the bars show for 5 s.
        p.main.key("F11")
        wait_until(lambda: "FULLSCREEN" in p.main.states(), "full screen")
        wait_until(lambda: p.main.client()[2:] == screen_size(), "the whole screen")
        tx, _, tw, _ = self.hover(p, 1.0).client()
        self.assertLessEqual(tx + tw, screen_size()[0])
        p.screenshot("seek-tip-full-screen-end")

    def test_sound_and_a_link_show_the_time_alone(self):
        song = os.path.join(self.home, "song.wav")
        silence(song, LENGTH)
        film = os.path.join(self.home, "colours.mp4")
        colour_film(film)
        server = MediaServer(self.home)
        self.addCleanup(server.close)
        for entry in (song, server.link("colours.mp4")):
            with self.subTest(entry=entry):
                p = self.play(entry)
                tip = self.hover(p, 0.5)
                self.assert_time(tip, 0.5 * LENGTH)
                settle(1.0)  # time enough for a picture, were there one
                self.assertLess(self.tip(p).client()[3], 60, "the time alone")
                self.leave(p)
                p.kill()
