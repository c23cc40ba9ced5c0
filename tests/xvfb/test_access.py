"""The windows as a screen reader sees them: the real player under Xvfb with
openbox, its accessibility tree read through AT-SPI (pyatspi) on a private
session bus. run-atspi.sh sets the bus up; the player is told to serve the
tree without a screen reader running.
"""

import os
import unittest

import pyatspi

from realx import LIST_TITLE, PLAYLIST, SETTINGS, PlayerTest, settings_text, settle, silence, wait_until



def walk(accessible):
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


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
        self.p = self.start(extra={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                                   "DBUS_SESSION_BUS_ADDRESS":
                                       os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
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


if __name__ == "__main__":
    unittest.main()
