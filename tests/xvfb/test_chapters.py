"""Chapters in the real player under Xvfb with openbox, on a private session
bus with AT-SPI (run-atspi.sh): the marks on the position bar (the screen's
pixels), the chapter list in the menu on the video (its entries and check
marks as a screen reader meets them), a choice from it and Ctrl+Left /
Ctrl+Right, read back through the media controls (playerctl position). The
films are made by ffmpeg from its metadata files.
"""

import os
import re
import shutil
import subprocess

from realx import (MENU_TITLE, PLAYLIST, SETTINGS, FocusEvents, PlayerTest, position_bar_point,
                   run, settings_text, settle, wait_until, xdo)
from test_resume import playerctl, position

LENGTH = 60  # seconds
# Where each chapter starts, and its title (None: the file gives none).
CHAPTERS = [(0, "Вступление"), (15, "Погоня"), (30, None), (45, "Финал")]
MARK_COLOUR = (0xe8, 0xc5, 0x47)  # the marks' colour, which nothing else here shows


def make_film(path, chapters):
    """A small film of LENGTH seconds; its chapters from a metadata file."""
    meta = path + ".txt"
    with open(meta, "w") as f:
        f.write(";FFMETADATA1\n")
        ends = [start for start, _ in chapters[1:]] + [LENGTH]
        for (start, title), end in zip(chapters, ends):
            f.write(f"[CHAPTER]\nTIMEBASE=1/1000\nSTART={start * 1000}\nEND={end * 1000}\n")
            if title:
                f.write(f"title={title}\n")
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", f"testsrc=size=160x90:rate=5:duration={LENGTH}",
                    "-i", meta, "-map", "0:v", "-map_chapters", "1", "-c:v", "libx264",
                    "-preset", "veryfast", "-crf", "40", "-pix_fmt", "yuv420p", path],
                   check=True, timeout=120)


def mark_columns(window):
    """The screen's columns along the position bar that show the marks'
    colour, as x on the screen: one row of pixels through the bar."""
    left, y = position_bar_point(window, 0.0)
    right, _ = position_bar_point(window, 1.0)
    x0, width = left - 10, right - left + 20
    out = run("import", "-window", "root", "-crop", f"{width}x1+{x0}+{y}", "-depth", "8", "txt:-")
    columns = []
    for line in out.splitlines():
        m = re.match(r"(\d+),\d+: \((\d+),(\d+),(\d+)", line)
        if m and tuple(int(v) for v in m.groups()[1:]) == MARK_COLOUR:
            columns.append(x0 + int(m.group(1)))
    return columns


class Chapters(FocusEvents, PlayerTest):
    def setUp(self):
        if not shutil.which("playerctl"):
            self.skipTest("playerctl is not installed")
        self.load_atspi()
        super().setUp()
        self.film = os.path.join(self.home, "chapters.mkv")
        make_film(self.film, CHAPTERS)
        self.plain = os.path.join(self.home, "plain.mkv")
        make_film(self.plain, [])
        self.listening = False

    def play(self, film):
        self.documents({SETTINGS: settings_text(Form={"Top": 60, "Left": 60}),
                        PLAYLIST: (film + "\n").encode()})
        p = self.start(extra={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                              "DBUS_SESSION_BUS_ADDRESS":
                                  os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") in ("Stopped", "Playing"), "the player on the bus")
        self.player_on_the_bus(p)
        if not self.listening:
            self.listen_to_focus()
            self.listening = True
        p.main.key("Return")  # the focused play button starts the entry
        wait_until(lambda: playerctl("status") == "Playing", "the film plays")
        # Paused, the position stays where a step leaves it.
        playerctl("pause")
        wait_until(lambda: playerctl("status") == "Paused", "the film paused")
        return p

    def open_menu(self, p):
        p.open_menu()
        self.pump(0.3)

    def close_menu(self, p):
        xdo("key", "Escape")
        xdo("key", "Escape")
        wait_until(lambda: p.window(MENU_TITLE) is None, "Escape closes the menu")

    def chapter_entries(self, p, downs):
        """The chapters' submenu opened by the keyboard: the entries reached
        by Right and then `downs` presses of Down, each with its check."""
        self.open_menu(p)
        reached = self.keys("Down", "Down", "Down", "Down")
        self.assertEqual(reached[-1], ("Главы", False))
        return self.keys("Right", *["Down"] * downs)

    def assert_at(self, seconds, what):
        wait_until(lambda: abs(position() - seconds) < 0.5, f"{what}: at {seconds} s")

    def test_the_bar_marks_each_chapter_after_the_start(self):
        p = self.play(self.film)
        expected = [position_bar_point(p.main, start / LENGTH)[0] for start, _ in CHAPTERS[1:]]
        columns = wait_until(lambda: mark_columns(p.main), "the marks are drawn")
        p.screenshot("chapter-marks")
        # Each mark is two pixels wide, where the thumb's centre stands for
        # the chapter's start (the bar's ends as position_bar_point takes
        # them, to a few pixels: here a third of a second).
        groups = []
        for x in columns:
            if groups and x - groups[-1][-1] <= 1:
                groups[-1].append(x)
            else:
                groups.append([x])
        self.assertEqual(len(groups), len(expected), columns)
        for group, x in zip(groups, expected):
            self.assertLessEqual(abs(group[0] - x), 3, (groups, expected))
        p.kill()

        p = self.play(self.plain)
        settle(1.0)
        self.assertEqual(mark_columns(p.main), [], "a film without chapters has no marks")

    def test_the_menu_lists_them_and_a_choice_seeks_there(self):
        p = self.play(self.film)
        self.assertEqual(self.chapter_entries(p, 3),
                         [("Вступление", True), ("Погоня", False), ("Глава 3", False),
                          ("Финал", False)])
        self.keys("Up")  # to "Глава 3"
        xdo("key", "Return")
        wait_until(lambda: p.window(MENU_TITLE) is None, "the choice closes the menu")
        self.assert_at(30, "the chosen chapter")
        self.assertEqual(self.chapter_entries(p, 2)[-1], ("Глава 3", True))
        self.close_menu(p)
        self.assertTrue(p.running())

    def test_ctrl_right_and_ctrl_left_step_through_the_chapters(self):
        p = self.play(self.film)
        p.main.key("ctrl+Right")
        self.assert_at(15, "Ctrl+Right: the next chapter")
        p.main.key("ctrl+Right")
        self.assert_at(30, "Ctrl+Right again")
        p.main.key("ctrl+Right")
        p.main.key("ctrl+Right")
        self.assert_at(45, "the last chapter, and no further")
        settle(0.5)
        self.assert_at(45, "still the last chapter")
        p.main.key("ctrl+Left")  # at its very start: the chapter before
        self.assert_at(30, "Ctrl+Left: the previous chapter")
        # More than a second into a chapter: back to its own start.
        playerctl("position", "37")
        self.assert_at(37, "a seek into the third chapter")
        p.main.key("ctrl+Left")
        self.assert_at(30, "Ctrl+Left: the start of the chapter")
        p.kill()

        p = self.play(self.plain)
        at = position()
        for key in ("ctrl+Right", "ctrl+Left"):
            p.main.key(key)
        settle(0.5)
        self.assertLess(abs(position() - at), 0.5, "without chapters the keys do nothing")
        # The list holds "нет", disabled: Right finds nothing to go to.
        self.open_menu(p)
        self.assertEqual(self.keys("Down", "Down", "Down", "Down")[-1], ("Главы", False))
        self.assertEqual(self.keys("Right")[0], None)
        self.close_menu(p)
