"""Every file a user brings, in the real player under Xvfb with openbox, on a
private session bus with AT-SPI (run-atspi.sh): the file dialogs' filters, a
typed name of any file, the folder the dialogs open in, run after run; a
subtitle file dropped on the film with a real XDND drop (velpa_xdnd_drop);
and Qt's own texts in Russian. What plays is read through the media
controls (playerctl), what the windows show through AT-SPI.
"""

import os
import subprocess
import urllib.parse

from realx import (LIST_TITLE, PLAYLIST, SETTINGS, FocusEvents, PlayerTest, settings_text, settle,
                   silence, wait_until, xdo)
from test_resume import make_film, playerctl, position

DROP = os.environ.get("VELPA_XDND_DROP", "")
OPEN_TITLE = "Открыть"  # Qt's own title of the open dialog, in Russian
BOX_TITLE = "Велпа.Плеер"
FILTERS = [
    "All Files (*.avi;*.wmv;*.mp4;*.m4v;*.mov;*.wma;*.mp3;*.wav)",
    "AVI Files (*.avi)",
    "Windows Media Video Files (*.wmv)",
    "Mpeg4 Files (*.mp4)",
    "Mpeg4 Files (*.m4v)",
    "QuickTime Files (*.mov)",
    "Windows Media Audio Files (*.wma)",
    "Mpeg Layer 3 Files (*.mp3)",
    "Mpeg Layer 3 Files (*.wav)",
    "Все файлы (*)",
]
SUBTITLES = "1\n00:00:00,000 --> 00:10:00,000\nПривет\n"


class FormatsTest(FocusEvents, PlayerTest):
    def setUp(self):
        self.load_atspi()
        super().setUp()
        self.film = os.path.join(self.home, "film.mkv")
        make_film(self.film, 60)

    def run_player(self):
        p = self.start(extra={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                              "DBUS_SESSION_BUS_ADDRESS":
                                  os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") in ("Stopped", "Playing"), "the player on the bus")
        self.player_on_the_bus(p)
        return p

    def put(self, name, text):
        path = os.path.join(self.home, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def plays(self, name, status="Playing"):
        wait_until(lambda: playerctl("status") == status and
                   playerctl("metadata", "xesam:title") == name, f"{name} {status.lower()}")

    def open_dialog(self, p):
        p.main.key("ctrl+o")
        dialog = wait_until(lambda: p.window(OPEN_TITLE), "the open dialog")
        dialog.activate()
        return dialog


class FileDialogs(FormatsTest):
    def test_after_the_nine_filters_every_file_and_a_typed_mkv_opens(self):
        p = self.run_player()
        self.open_dialog(p)
        items = wait_until(lambda: [a.name for a in self.showing(p, OPEN_TITLE)
                                    if a.getRoleName() == "list item" and "(" in (a.name or "")],
                           "the filters")
        self.assertEqual(items, FILTERS)
        self.assertIsNotNone(self.button(p, OPEN_TITLE, "Отмена"))
        button = wait_until(lambda: self.button(p, OPEN_TITLE, "Открыть"),
                            "the open button")
        sensitive = self.atspi.STATE_SENSITIVE
        self.assertFalse(button.getState().contains(sensitive), "Open with no name")
        # The first filter does not show a Matroska file; its name typed
        # (in the home folder, where the dialog opens the first time) enables
        # Open all the same, and a click on it opens the film.
        xdo("type", "--delay", 10, "film.mkv")
        wait_until(lambda: button.getState().contains(sensitive), "a typed .mkv enables Open")
        p.screenshot("formats-typed-mkv")
        # The name box's completion list may be open: a click elsewhere
        # closes it and goes no further, as with any Qt popup. The next one
        # reaches the button.
        for _ in range(2):
            self.click_on(button)
            try:
                wait_until(lambda: p.window(OPEN_TITLE) is None, "the dialog closes", 5)
                break
            except AssertionError:
                pass
        wait_until(lambda: p.window(OPEN_TITLE) is None, "the dialog closes")
        self.plays("film")

    def test_the_dialogs_open_where_a_file_was_last_chosen_run_after_run(self):
        films = os.path.join(self.home, "films")
        os.makedirs(films)
        os.rename(self.film, os.path.join(films, "film.mkv"))
        song = os.path.join(films, "song.wav")
        silence(song, 5)
        self.documents({SETTINGS: settings_text(Form={"Top": 60, "Left": 60},
                                                List={"Top": 150, "Left": 300}),
                        PLAYLIST: b"first\r\n"})
        p = self.run_player()
        self.open_dialog(p)
        xdo("type", "--delay", 10, os.path.join(films, "film.mkv"))
        xdo("key", "Return")
        self.plays("film")
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)
        with open(os.path.join(self.home, ".local/state/velpa-player/last-folder"), "rb") as f:
            self.assertEqual(f.read(), (films + "\n").encode())

        # The next run: a bare name opens from that folder, in the open
        # dialog and in the playlist window's add dialog alike.
        p = self.run_player()
        self.open_dialog(p)
        xdo("type", "--delay", 10, "film.mkv")
        xdo("key", "Return")
        self.plays("film")
        p.main.key("F12")
        playlist = wait_until(lambda: p.window(LIST_TITLE), "the playlist window")
        playlist.click(5 + 23, 316 + 23)  # the add button
        wait_until(lambda: p.window(OPEN_TITLE), "the add dialog").activate()
        xdo("type", "--delay", 10, "song.wav")
        xdo("key", "Return")
        wait_until(lambda: p.window(OPEN_TITLE) is None, "the dialog closes")
        playlist.click(5 + 613 + 23, 316 + 23)  # the exit button saves the list
        wait_until(lambda: p.read(PLAYLIST) == ("first\r\n" + song + "\r\n").encode(),
                   "the song added from the kept folder")


class SubtitleDrops(FormatsTest):
    def setUp(self):
        if not DROP:
            self.skipTest("VELPA_XDND_DROP is not set")
        super().setUp()
        self.documents({SETTINGS: settings_text(Form={"Top": 60, "Left": 60}),
                        PLAYLIST: (self.film + "\r\n").encode()})
        self.p = self.run_player()

    def drop_on_the_film(self, path):
        _, _, w, h = self.p.main.client()
        out = subprocess.run([DROP, str(self.p.main.id), str(w // 2), str((h - 60) // 2),
                              "file://" + urllib.parse.quote(path)],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.stdout.strip(), "accepted")
        settle(1.0)

    def subtitles_in_the_menu(self):
        """The subtitle entries reached by the keyboard, with their checks."""
        self.listen_to_focus()
        self.p.open_menu()
        self.pump(0.3)
        reached = self.keys("Down", "Down", "Right", "Down")[2:]
        xdo("key", "Escape")
        xdo("key", "Escape")
        return reached

    def test_a_subtitle_file_dropped_on_the_film_shows_and_the_film_plays_on(self):
        playerctl("play")
        self.plays("film")
        wait_until(lambda: position() >= 2.0, "the film under way")
        self.drop_on_the_film(self.put("Subs/film.ru.SRT", SUBTITLES))
        self.plays("film")
        at = position()
        self.assertGreaterEqual(at, 2.0, "the film did not start again")
        wait_until(lambda: position() > at + 0.5, "the film plays on")
        self.assertEqual(self.subtitles_in_the_menu(),
                         [("Выключить", False), ("film.ru.SRT", True)])
        self.p.screenshot("formats-subtitles-dropped")

        # Paused, it stays paused where it was.
        playerctl("pause")
        self.plays("film", "Paused")
        at = position()
        self.drop_on_the_film(self.put("other.vtt", "WEBVTT\n\n00:00.000 --> 10:00.000\nДа\n"))
        self.plays("film", "Paused")
        self.assertAlmostEqual(position(), at, delta=0.5)

    def test_with_no_film_the_drop_is_refused_with_the_subtitles_message(self):
        # The box that the menu's subtitle dialog shows on a failure.
        path = self.put("film.srt", SUBTITLES)
        self.drop_on_the_film(path)
        message = f"Не удалось загрузить субтитры из файла {path}. Видео не воспроизводится."
        wait_until(lambda: self.label(self.p, BOX_TITLE, message), "the message")
        self.p.screenshot("formats-no-film")
        self.click_on(self.button(self.p, BOX_TITLE, "OK"))
        wait_until(lambda: self.label(self.p, BOX_TITLE, message) is None,
                   "the box closes")
        self.assertEqual(playerctl("status"), "Stopped")
        self.assertEqual(self.p.read(PLAYLIST), (self.film + "\r\n").encode())

    def test_the_question_box_asks_in_russian(self):
        self.p.main.key("F12")
        playlist = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        playlist.click(5 + 97 + 23, 316 + 23)  # the delete button
        no = wait_until(lambda: self.button(self.p, BOX_TITLE, "Нет"),
                        "the question, its buttons in Russian")
        self.assertIsNotNone(self.button(self.p, BOX_TITLE, "Да"))
        self.click_on(no)
        wait_until(lambda: self.button(self.p, BOX_TITLE, "Нет") is None,
                   "No closes the box")


if __name__ == "__main__":
    import unittest
    unittest.main()
