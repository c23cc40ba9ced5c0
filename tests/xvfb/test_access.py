"""The windows as a screen reader sees them: the real player under Xvfb with
openbox, its accessibility tree read through AT-SPI (pyatspi) on a private
session bus. run-atspi.sh sets the bus up; the player is told to serve the
tree without a screen reader running.
"""

import os
import re
import unittest

import pyatspi

from realx import (LIST_TITLE, PLAYLIST, SETTINGS, PlayerTest, screen_size, settings_text, settle,
                   silence, wait_until, walk)


def has(accessible, state):
    return accessible.getState().contains(state)


class ScreenReader(PlayerTest):
    def setUp(self):
        super().setUp()
        self.song = os.path.join(self.home, "song.wav")
        silence(self.song, 60)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Top": 150, "Left": 150, "Volume": "0.5"}),
                        PLAYLIST: (self.song + "\n").encode()})
        self.extra = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                      "DBUS_SESSION_BUS_ADDRESS": os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")}
        self.p = self.start(extra=self.extra)
        self.main = self.p.main

    def app(self):
        def find():
            for a in pyatspi.Registry.getDesktop(0):
                if a is not None and a.get_process_id() == self.p.process.pid:
                    return a
            return None
        return wait_until(find, "the player on the accessibility bus", timeout=60.0)

    def controls(self, window_prefix):
        """The showing controls of the window whose title starts so."""
        app = self.app()
        app.clear_cache()
        for frame in app:
            if frame is not None and (frame.name or "").startswith(window_prefix):
                return [a for a in walk(frame) if has(a, pyatspi.STATE_SHOWING)]
        return None

    def named(self, window_prefix, role, name):
        for a in self.controls(window_prefix) or []:
            if a.getRole() == role and a.name == name:
                return a
        return None

    def test_no_focusable_control_without_a_name(self):
        self.main.click(736, 341)  # the information button
        wait_until(lambda: self.p.window("Информация"), "the information window")
        self.main.click(76, 341)  # the URL button
        wait_until(lambda: self.p.window("Открыть ссылку"), "the link window")
        self.main.key("F12")
        wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        expected = {
            "Велпа": {"Открыть файл", "Открыть ссылку", "Воспроизведение", "Список воспроизведения",
                      "Предыдущий", "Следующий", "Громкость", "Позиция", "Информация", "Выход"},
            LIST_TITLE: {"Добавить файлы", "Добавить ссылку", "Удалить", "Очистить", "Поиск",
                         "Повторять", "Перемешивать", "Выход"},
            "Открыть ссылку": {"Ссылка", "Воспроизведение", "Выход"},
            "Информация": {"Информация", "Выход"},
        }
        for window, names in expected.items():
            with self.subTest(window=window):
                controls = wait_until(lambda: self.controls(window), f"the tree of {window}")
                unnamed = [a.getRoleName() for a in controls
                           if has(a, pyatspi.STATE_FOCUSABLE) and has(a, pyatspi.STATE_SENSITIVE)
                           and not a.name]
                self.assertEqual(unnamed, [])
                self.assertLessEqual(names, {a.name for a in controls})

    def test_the_playlist_windows_spacers_are_not_announced(self):
        # Its tool bar holds three disabled buttons that only keep space.
        self.main.key("F12")
        wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        controls = wait_until(lambda: self.controls(LIST_TITLE), "its tree")
        buttons = sorted(a.name for a in controls if a.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        self.assertEqual(buttons, sorted(["Добавить файлы", "Добавить ссылку", "Удалить",
                                          "Очистить", "Выход"]))

    def test_the_bars_say_percent_and_seconds(self):
        volume = lambda: self.named("Велпа", pyatspi.ROLE_SLIDER, "Громкость")
        value = wait_until(volume, "the volume bar").queryValue()
        self.assertEqual((value.minimumValue, value.currentValue, value.maximumValue),
                         (0.0, 50.0, 100.0))
        self.main.key("Up")
        wait_until(lambda: volume().queryValue().currentValue == 55.0, "Up: 55 %")

        self.main.key("Return")  # the focused play button starts the entry
        wait_until(lambda: self.named("Велпа", pyatspi.ROLE_PUSH_BUTTON, "Пауза"),
                   "the play button named after its pause look")
        self.main.key("Right", "Right")
        position = lambda: self.named("Велпа", pyatspi.ROLE_SLIDER, "Позиция").queryValue()
        wait_until(lambda: position().currentValue >= 10.0, "Right twice: 10 s on")
        self.assertAlmostEqual(position().maximumValue, 60.0, places=0)
        self.main.key("Return")  # pause
        wait_until(lambda: self.named("Велпа", pyatspi.ROLE_PUSH_BUTTON, "Воспроизведение"),
                   "the play button named after its play look")

        # Tab reaches the bar; the arrows there are still the window's keys,
        # not the slider's own one-step moves.
        for _ in range(8):
            if has(volume(), pyatspi.STATE_FOCUSED):
                break
            self.main.key("Tab")
            settle(0.3)
        self.assertTrue(has(volume(), pyatspi.STATE_FOCUSED), "Tab reaches the volume bar")
        self.main.key("Up")
        wait_until(lambda: volume().queryValue().currentValue == 60.0, "Up there: 60 %")

    def test_under_a_message_box_the_clock_goes_on_and_the_text_is_whole(self):
        # A missing file with a long path, double-clicked while a song plays.
        # Before, the box lost most of the path to "…", and the clock and the
        # position bar stood still under it although the song went on.
        missing = "/" + "/".join("папка-%02d-с-длинным-именем" % i for i in range(14)) + "/a.mp4"
        self.p.kill()
        self.documents({PLAYLIST: (self.song + "\n" + missing + "\n").encode()})
        self.p = self.start(extra=self.extra)
        self.main = self.p.main
        self.main.key("Return")  # the focused play button starts the first row
        wait_until(lambda: self.named("Велпа", pyatspi.ROLE_PUSH_BUTTON, "Пауза"), "it plays")
        self.main.key("F12")
        playlist = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        settle()
        playlist.click(100, 39)  # the first row, then the second
        playlist.key("Down")
        playlist.click(300, 250, repeat=2)  # below the rows: the selected row plays
        box = wait_until(lambda: [w for w in self.p.windows() if w.title() == "Велпа.Плеер"],
                         "the box")[0]

        def in_box():
            app = self.app()
            app.clear_cache()
            for frame in app:
                if frame is not None and frame.name == "Велпа.Плеер":
                    return [a for a in walk(frame) if has(a, pyatspi.STATE_SHOWING)]
            return None
        shown = wait_until(in_box, "the box's tree")
        texts = [a.name for a in shown if a.getRole() == pyatspi.ROLE_LABEL and a.name]
        self.assertIn("Файл " + missing + " не найден.", texts)
        x, y, w, h = box.frame()
        screen_w, screen_h = screen_size()
        self.assertTrue(0 <= x and x + w <= screen_w and 0 <= y and y + h <= screen_h, box.frame())
        self.p.screenshot("box-over-a-song")

        def clock_and_bar():
            controls = self.controls("Велпа.Плеер :")
            clock = [a.name for a in controls
                     if a.getRole() == pyatspi.ROLE_LABEL and re.fullmatch(r"\d\d:\d\d:\d\d", a.name)]
            bar = [a.queryValue().currentValue for a in controls
                   if a.getRole() == pyatspi.ROLE_SLIDER and a.name == "Позиция"]
            return clock + bar
        before = clock_and_bar()
        settle(2.5)
        after = clock_and_bar()
        self.assertEqual(len(after), 2, after)
        self.assertNotEqual(before[0], after[0], "the clock stood still")
        self.assertGreater(after[1], before[1], "the bar stood still")
        # The box keeps the keyboard: the tick's focus step waits for it.
        yes = [a for a in in_box() if a.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        self.assertTrue(any(has(a, pyatspi.STATE_FOCUSED) for a in yes), "the box lost the focus")
        box.key("Return")
        wait_until(lambda: not [w for w in self.p.windows() if w.title() == "Велпа.Плеер"],
                   "the box is answered")


if __name__ == "__main__":
    unittest.main()
