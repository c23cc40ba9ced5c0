"""The menu on the video in the real player under Xvfb with openbox, opened
and used with real X events (xdotool). RealMenu needs only the window
manager; MenuAccess also reads the menu through AT-SPI (run-atspi.sh), which
is how it tells which track is checked and whether the full-screen bars show.
"""

import os
import unittest

from realx import (MENU_TITLE, PLAYLIST, SETTINGS, FocusEvents, PlayerTest, settings_text, settle,
                   wait_until, walk, xdo)

MEDIA = os.environ.get("VELPA_TEST_MEDIA", "")
AUDIO_TITLE = "Звуковая дорожка"


def film(name):
    return os.path.join(MEDIA, "tracks", name)


class MenuTest(PlayerTest):
    extra = None

    def setUp(self):
        super().setUp()
        if not MEDIA:
            self.skipTest("VELPA_TEST_MEDIA is not set")
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Top": 150, "Left": 150, "Volume": "0.5"}),
                        PLAYLIST: (film("dub.mkv") + "\n").encode()})
        self.p = self.start(extra=self.extra)
        self.main = self.p.main

    def play_film(self):
        self.main.key("Return")  # the play button has the focus
        wait_until(lambda: "dub" in self.main.title(), "the film plays")
        settle(0.5)

    def menu_open(self):
        return self.p.window(MENU_TITLE) is not None

    def wait_menu(self, opened, what):
        wait_until(lambda: self.menu_open() == opened, what, 10)

    def video_point(self):
        """A point in the middle of the video area, in client coordinates."""
        _, _, w, h = self.main.client()
        return w // 2, (h - 60) // 2


class RealMenu(MenuTest):
    def test_right_click_and_the_keys_open_it_and_escape_closes_it(self):
        self.play_film()
        ways = {
            "right click": lambda: self.main.click(*self.video_point(), button=3),
            "Shift+F10": lambda: self.main.key("shift+F10"),
            "Menu key": lambda: self.main.key("Menu"),
        }
        for way, open_it in ways.items():
            with self.subTest(way=way):
                open_it()
                self.wait_menu(True, f"{way} opens the menu")
                self.p.screenshot("menu-" + way.replace(" ", "-").replace("+", "-"))
                xdo("key", "Escape")
                self.wait_menu(False, "Escape closes it")
                settle(0.3)
        self.assertTrue(self.p.running())

    def test_it_opens_with_nothing_loaded_and_not_over_the_tool_bar(self):
        self.main.click(*self.video_point(), button=3)
        self.wait_menu(True, "the menu opens before anything plays")
        xdo("key", "Escape")
        self.wait_menu(False, "Escape closes it")
        _, _, _, h = self.main.client()
        self.main.click(400, h - 25, button=3)  # the tool bar, between its buttons
        settle(1.0)
        self.assertFalse(self.menu_open())

    def test_the_keyboard_reaches_the_audio_tracks(self):
        self.play_film()
        self.main.key("shift+F10")
        self.wait_menu(True, "Shift+F10 opens the menu")
        for k in ("Down", "Right"):
            xdo("key", k)
            settle(0.3)
        wait_until(lambda: self.p.window(AUDIO_TITLE), "the audio tracks' submenu opens")
        xdo("key", "Down")
        settle(0.2)
        xdo("key", "Return")
        self.wait_menu(False, "a choice closes the menu")
        self.assertTrue(self.p.running())


class MenuAccess(FocusEvents, MenuTest):
    """Through AT-SPI: the names, the check of the chosen track, the bars.
    An open menu is a popup, which the accessibility tree does not list
    under the application; a screen reader follows the focus events of its
    entries, and so does this test."""

    def setUp(self):
        self.extra = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                      "DBUS_SESSION_BUS_ADDRESS": os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")}
        self.load_atspi()  # only here: RealMenu runs without it
        super().setUp()
        self.app()  # the player is on the bus before the events are asked for
        self.listen_to_focus()

    def app(self):
        return self.player_on_the_bus(self.p)

    def open_menu(self):
        self.main.key("shift+F10")
        self.wait_menu(True, "Shift+F10 opens the menu")
        self.pump(0.3)

    def test_every_entry_has_a_name(self):
        self.open_menu()
        reached = self.keys("Down", "Down", "Down", "Down", "Down", "Down", "Down")
        self.assertEqual([r and r[0] for r in reached],
                         ["Звуковая дорожка", "Субтитры", "Скорость", "Главы", "Без звука",
                          "Продолжать с места остановки", "Забыть все места"])
        self.assertFalse(reached[4][1], "the sound is on")
        self.assertTrue(reached[5][1], "the resume switch is on by default")
        # Nothing loaded: each submenu holds its entries, disabled, and still
        # named ("нет" where there is nothing to choose).
        self.keys("Escape")
        self.open_menu()
        self.keys("Down", "Down")
        self.assertEqual(self.keys("Right")[0], None)  # no enabled entry to go to
        xdo("key", "Escape")
        xdo("key", "Escape")

    def test_the_second_audio_track_chosen_by_keyboard_is_checked_on_reopening(self):
        self.play_film()
        self.open_menu()
        self.assertEqual(self.keys("Down", "Right", "Down"),
                         [("Звуковая дорожка", False), ("rus: Дубляж", True),
                          ("eng: Original", False)])
        xdo("key", "Return")
        self.wait_menu(False, "a choice closes the menu")
        settle(0.5)
        self.open_menu()
        self.assertEqual(self.keys("Down", "Right", "Down"),
                         [("Звуковая дорожка", False), ("rus: Дубляж", False),
                          ("eng: Original", True)])
        xdo("key", "Escape")
        xdo("key", "Escape")

    def test_a_subtitle_file_from_elsewhere_comes_through_the_dialog_and_is_checked(self):
        self.play_film()  # a film without subtitles
        self.open_menu()
        # Only "load from a file" can be reached: off and "нет" are disabled.
        self.assertEqual(self.keys("Down", "Down", "Right"),
                         [("Звуковая дорожка", False), ("Субтитры", False),
                          ("Загрузить из файла...", False)])
        xdo("key", "Return")
        dialog = wait_until(lambda: self.p.window("Загрузить субтитры"), "the subtitle dialog")
        dialog.activate()
        xdo("type", "--delay", 10, film("elsewhere/other.vtt"))
        xdo("key", "Return")
        wait_until(lambda: not self.p.window("Загрузить субтитры"), "the dialog closes")
        settle(0.5)
        self.open_menu()
        self.assertEqual(self.keys("Down", "Down", "Right", "Down"),
                         [("Звуковая дорожка", False), ("Субтитры", False),
                          ("Выключить", False), ("other.vtt", True)])
        xdo("key", "Escape")
        xdo("key", "Escape")

    def test_in_full_screen_the_bars_stay_while_the_menu_is_open(self):
        self.play_film()
        self.main.key("F11")
        wait_until(lambda: "FULLSCREEN" in self.main.states(), "full screen")
        self.main.key("shift+F10")
        self.wait_menu(True, "Shift+F10 opens the menu in full screen")
        settle(7.0)  # past the 5 s after which the bars hide
        self.assertTrue(self.menu_open())
        self.assertTrue(self.bar_showing(), "the bars stay while the menu is open")
        xdo("key", "Escape")
        self.wait_menu(False, "Escape closes it")
        wait_until(lambda: not self.bar_showing(), "the bars hide once it is closed", 15)

    def bar_showing(self):
        """Whether the main window's exit button, on the tool bar, shows."""
        app = self.app()
        app.clear_cache()
        for frame in app:
            if frame is None or not (frame.name or "").startswith("Велпа"):
                continue
            for a in walk(frame):
                if a.name == "Выход":
                    return a.getState().contains(self.atspi.STATE_SHOWING)
        return False


if __name__ == "__main__":
    unittest.main()
