"""The controls under a person's hand, with the real player under Xvfb and
openbox: the position and volume bars under the real pointer while a film
plays, the wheel, a double click on the video, the pointer in full screen,
the speed keys in a Latin and in the Russian layout, Enter and Delete in the
playlist and the buttons' tooltips. Positions, volume and speed are read back
through the media controls (MPRIS) on a private session bus; mute, which they
do not tell, through the menu on the video's check mark (AT-SPI).
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from realx import (LIST_TITLE, MAIN_TITLE, PLAYLIST, SETTINGS, FocusEvents, PlayerTest,
                   answer_yes, keyboard_layouts, physical_key, pointer_shown, position_bar_point, run,
                   settings_text, settle, silence, volume_bar_point, wait_until, xdo)

LENGTH = 150  # seconds


def mpris(name):
    """A property of the player's media controls, as text."""
    out = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.velpa",
         "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
         "string:org.mpris.MediaPlayer2.Player", f"string:{name}"],
        capture_output=True, text=True, timeout=30).stdout
    m = re.search(r"variant\s+\w+\s+(\S+)", out)
    return m.group(1).strip('"') if m else ""


def number(name):
    try:
        return float(mpris(name))
    except ValueError:
        return -1.0


def position():
    """Where the film stands, in seconds."""
    return number("Position") / 1e6


class HandTest(PlayerTest):
    """A 150 s film (and two sounds) in the playlist, the film playing."""

    @classmethod
    def setUpClass(cls):
        cls.media = tempfile.mkdtemp(prefix="velpa-hand-")
        cls.film = os.path.join(cls.media, "film.mp4")
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f",
                        "lavfi", "-i", f"testsrc=size=320x180:rate=5:duration={LENGTH}", "-c:v",
                        "libx264", "-preset", "veryfast", "-crf", "40", "-pix_fmt", "yuv420p",
                        "-g", "5", cls.film], check=True, timeout=120)
        cls.sounds = []
        for name in ("second", "third"):
            cls.sounds.append(os.path.join(cls.media, name + ".wav"))
            silence(cls.sounds[-1], 60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.media, ignore_errors=True)

    extra = {}

    def setUp(self):
        super().setUp()
        self.rows = [self.film, *self.sounds]
        self.documents({SETTINGS: settings_text(Form={"Top": 60, "Left": 60},
                                                List={"Top": 200, "Left": 300, "Volume": "0.5"}),
                        PLAYLIST: ("\n".join(self.rows) + "\n").encode()})
        self.p = self.start(extra={"DBUS_SESSION_BUS_ADDRESS":
                                   os.environ.get("DBUS_SESSION_BUS_ADDRESS", ""), **self.extra})
        self.main = self.p.main
        wait_until(lambda: mpris("PlaybackStatus") == "Stopped", "the player on the bus")

    def play(self):
        self.main.key("Return")  # the focused play button starts the film
        wait_until(lambda: "film" in self.main.title(), "the film plays")
        wait_until(lambda: position() > 0.5, "the film plays on")

    def video_point(self):
        x, y, w, h = self.main.client()
        return x + w // 2, y + (h - 2 - 46 - 20) // 2

    def wheel(self, point, button, times):
        """Wheel notches at a point of the screen: button 4 turns forward, 5 back."""
        xdo("mousemove", "--sync", *point)
        for _ in range(times):
            xdo("click", button)
            settle(0.1)
        settle(0.3)


class Controls(HandTest):
    def test_the_position_bar_under_the_pointer_while_the_film_plays(self):
        self.play()
        # The thumb taken where it stands and dragged to the middle, held
        # there for many ticks, let go.
        thumb = position_bar_point(self.main, position() / LENGTH)
        middle = position_bar_point(self.main, 0.5)
        xdo("mousemove", "--sync", *thumb)
        xdo("mousedown", 1)
        try:
            for step in range(1, 11):
                xdo("mousemove", "--sync", thumb[0] + (middle[0] - thumb[0]) * step // 10,
                    thumb[1])
                time.sleep(0.03)
            settle(1.5)
            self.assertLess(position(), 20, "held, the thumb does not seek yet")
        finally:
            xdo("mouseup", 1)
        wait_until(lambda: 73 <= position() <= 80, "the film goes on from the middle")
        self.p.screenshot("hand-dragged-to-the-middle")

        # A click away from the thumb seeks to the point clicked.
        xdo("mousemove", "--sync", *position_bar_point(self.main, 0.25))
        xdo("click", 1)
        wait_until(lambda: 36 <= position() <= 42, "a click at a quarter")

        # Paused, the wheel steps 5 s a notch, as Left and Right do.
        subprocess.run(["playerctl", "-p", "velpa", "pause"], check=True, timeout=30)
        wait_until(lambda: mpris("PlaybackStatus") == "Paused", "paused")
        settle(0.5)
        start = position()
        self.wheel(position_bar_point(self.main, 0.6), 4, 2)
        wait_until(lambda: abs(position() - (start + 10)) < 0.6, "two notches forward")
        self.wheel(position_bar_point(self.main, 0.6), 5, 1)
        wait_until(lambda: abs(position() - (start + 5)) < 0.6, "one notch back")

    def test_the_volume_bar_and_the_wheel_over_the_video(self):
        self.assertAlmostEqual(number("Volume"), 0.5, places=3)
        xdo("mousemove", "--sync", *volume_bar_point(self.main, 0.9))
        xdo("click", 1)
        wait_until(lambda: abs(number("Volume") - 0.9) < 0.03, "a click near the right end")
        clicked = round(number("Volume") * 100)
        self.wheel(volume_bar_point(self.main, 0.5), 5, 2)
        wait_until(lambda: round(number("Volume") * 100) == clicked - 10,
                   "two notches down over the volume bar")
        self.wheel(self.video_point(), 4, 1)
        wait_until(lambda: round(number("Volume") * 100) == clicked - 5,
                   "a notch up over the video")

    def test_a_double_click_on_the_video_switches_full_screen(self):
        self.play()
        framed = self.main.client()
        xdo("mousemove", "--sync", *self.video_point())
        xdo("click", "--repeat", 2, "--delay", 80, 1)
        wait_until(lambda: "FULLSCREEN" in self.main.states(), "full screen")
        # The pointer, still over the video, hides after a while and comes
        # back with the next movement; the bars hide after 5 s.
        wait_until(lambda: not pointer_shown(), "the pointer hides", 10)
        xdo("mousemove_relative", "--sync", 5, 5)
        wait_until(pointer_shown, "the pointer shows again on a movement", 5)
        settle(5.5)
        self.p.screenshot("hand-full-screen")
        xdo("click", "--repeat", 2, "--delay", 80, 1)
        wait_until(lambda: "FULLSCREEN" not in self.main.states(), "framed again")
        wait_until(lambda: self.main.client() == framed, "the place and size back")
        self.assertFalse(self.main.fixed_size(), "the sizeable frame")
        self.p.screenshot("hand-framed-again")
        # The bars are back: the tool bar is not the black of the video.
        x, y, w, h = self.main.client()
        out = run("import", "-window", "root", "-crop", f"1x1+{x + 400}+{y + h - 25}", "-depth",
                  "8", "txt:-")
        self.assertNotIn("#000000", out, "the tool bar shows")

    def test_the_speed_keys_in_a_latin_and_in_the_russian_layout(self):
        self.play()
        for key, rate in (("bracketright", 1.25), ("bracketright", 1.5), ("bracketleft", 1.25),
                          ("BackSpace", 1.0), ("bracketleft", 0.75), ("bracketleft", 0.5),
                          ("bracketleft", 0.5)):
            with self.subTest(key=key, rate=rate):
                self.main.key(key)
                wait_until(lambda: number("Rate") == rate, f"{key}: {rate}")
        keyboard_layouts("us,ru", 1)
        self.addCleanup(keyboard_layouts, "us", 0)
        self.main.activate()
        for key, rate in (("bracketright", 0.75), ("bracketright", 1.0), ("bracketright", 1.25),
                          ("BackSpace", 1.0)):
            with self.subTest(russian=key, rate=rate):
                physical_key(key)
                wait_until(lambda: number("Rate") == rate, f"{key} in the Russian layout: {rate}")

    def test_enter_and_delete_in_the_playlist(self):
        self.main.key("F12")
        playlist = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        settle()
        playlist.click(100, 39)  # the first row
        playlist.key("Down", "Return")
        wait_until(lambda: "second" in self.main.title(), "Enter plays the selected row")
        playlist = wait_until(lambda: self.p.window(LIST_TITLE), "still open")
        playlist.key("Down", "Delete")
        box = wait_until(lambda: next((w for w in self.p.windows() if w.title() == MAIN_TITLE),
                                      None), "the question")
        answer_yes(box)
        wait_until(lambda: next((w for w in self.p.windows() if w.title() == MAIN_TITLE),
                                None) is None, "answered")
        playlist = wait_until(lambda: self.p.window(LIST_TITLE), "still open")
        # Typed into the search box, Enter starts nothing.
        playlist.click(300, 18)
        playlist.key("t", "h", "Return")
        settle(1.0)
        self.assertIn("second", self.main.title())
        playlist.key("Escape")
        playlist.click(5 + 613 + 23, 316 + 23)  # the exit button saves the list
        wait_until(lambda: not self.p.window(LIST_TITLE), "hidden")
        self.assertEqual(self.p.read(PLAYLIST).decode().splitlines(), self.rows[:2])

    def tooltip(self):
        for w in self.p.windows():
            if "TOOLTIP" in run("xprop", "-id", w.id, "_NET_WM_WINDOW_TYPE"):
                return w
        return None

    def test_an_icon_button_tells_its_name_and_the_play_button_its_hint(self):
        x, y, w, h = self.main.client()
        buttons = {"next": (250 + 23, h - 2 - 23), "play": (97 + 23, h - 2 - 23)}
        xdo("mousemove", "--sync", x + buttons["next"][0], y + buttons["next"][1])
        tip = wait_until(self.tooltip, "a tooltip over the forward button", 10)
        tx, ty, _, _ = tip.client()
        self.assertLess(abs(tx - (x + buttons["next"][0])), 200, "by the pointer")
        self.p.screenshot("hand-tooltip")
        # The play button's hint is empty until it pauses: no tooltip.
        xdo("mousemove", "--sync", x + 400, y + 100)
        wait_until(lambda: self.tooltip() is None, "the tooltip goes")
        xdo("mousemove", "--sync", x + buttons["play"][0], y + buttons["play"][1])
        settle(2.0)
        self.assertIsNone(self.tooltip())


class MuteByKey(FocusEvents, HandTest):
    """M and, in the Russian layout, the same key (Ь): the menu on the
    video's "Без звука" entry reads the switch, through AT-SPI."""

    extra = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def setUp(self):
        self.load_atspi()
        super().setUp()
        self.player_on_the_bus(self.p)
        self.listen_to_focus()

    def muted_in_menu(self):
        self.main.key("shift+F10")
        wait_until(lambda: self.p.window("Меню видео"), "the menu opens")
        self.pump(0.3)
        reached = self.keys("Down", "Down", "Down", "Down", "Down")[-1]
        xdo("key", "Escape")
        wait_until(lambda: not self.p.window("Меню видео"), "the menu closes")
        self.assertEqual(reached[0], "Без звука")
        return reached[1]

    def test_m_mutes_and_unmutes_and_a_volume_change_unmutes(self):
        self.play()
        self.main.key("m")
        self.assertTrue(self.muted_in_menu())
        self.main.key("m")
        self.assertFalse(self.muted_in_menu())
        keyboard_layouts("us,ru", 1)
        self.addCleanup(keyboard_layouts, "us", 0)
        self.main.activate()
        physical_key("m")
        self.assertTrue(self.muted_in_menu(), "Ь in the Russian layout")
        volume = number("Volume")
        self.main.key("Down")
        wait_until(lambda: number("Volume") < volume, "quieter")
        self.assertFalse(self.muted_in_menu(), "a change of the volume unmutes")


if __name__ == "__main__":
    unittest.main()
