"""The windows as a window manager and a person see them: where they open run
after run, what closing the main window does to the others, full screen and
the fixed frame, and the playlist window under the mouse and the keyboard.
"""

import os
import unittest

from realx import (LIST_TITLE, MAIN_TITLE, PLAYLIST, SETTINGS, PlayerTest, read_settings,
                   settings_text, settle, wait_until, work_area)

MEDIA = os.environ.get("VELPA_TEST_MEDIA", "")


def media(name):
    return os.path.join(MEDIA, name)


class StartAndClose(PlayerTest):
    def open_playlist_window(self, player):
        player.main.key("F12")
        window = wait_until(lambda: player.window(LIST_TITLE), "the playlist window opens")
        settle()
        return window

    def test_windows_open_where_they_were_run_after_run(self):
        # (main top, left), (playlist top, left): the frame's top-left corner
        # on the screen, as the settings file keeps it.
        for main, listed in (((100, 100), (300, 400)), ((37, 412), (5, 0))):
            with self.subTest(main=main, playlist=listed):
                self.documents({SETTINGS: settings_text(
                    Form={"Top": main[0], "Left": main[1]},
                    List={"Top": listed[0], "Left": listed[1]}), PLAYLIST: b"a\n"})
                for run in range(3):
                    p = self.start()
                    self.assertEqual(p.main.frame()[:2], (main[1], main[0]), f"run {run + 1}")
                    playlist = self.open_playlist_window(p)
                    self.assertEqual(playlist.frame()[:2], (listed[1], listed[0]))
                    p.close_main()
                    self.assertEqual(p.wait_exit(), 0)
                    values = read_settings(p.read(SETTINGS))
                    self.assertEqual((values["Form", "Top"], values["Form", "Left"]),
                                     (str(main[0]), str(main[1])))
                    self.assertEqual((values["List", "Top"], values["List", "Left"]),
                                     (str(listed[0]), str(listed[1])))

    def test_the_first_run_centres_the_frame_on_the_work_area(self):
        p = self.start()
        ax, ay, aw, ah = work_area()
        x, y, w, h = p.main.frame()
        self.assertLessEqual(abs((x - ax) - (ax + aw - x - w)), 1, (x, w, aw))
        self.assertLessEqual(abs((y - ay) - (ay + ah - y - h)), 1, (y, h, ah))
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)
        values = read_settings(p.read(SETTINGS))
        self.assertEqual((int(values["Form", "Left"]), int(values["Form", "Top"])), (x, y))
        again = self.start()
        self.assertEqual(again.main.frame()[:2], (x, y))

    def test_closing_the_main_window_ends_the_program_without_the_playlist_windows_close(self):
        # The playlist window's close would save the list (with its own line
        # ends) and, with the file made a folder, fail and call the end off.
        for case in ("list kept as it is", "list file made a folder"):
            with self.subTest(case):
                self.documents({SETTINGS: settings_text(Form={"Top": 50, "Left": 50}),
                                PLAYLIST: b"a\nb\n"})
                p = self.start()
                self.open_playlist_window(p)
                if case == "list file made a folder":
                    os.remove(p.file(PLAYLIST))
                    os.mkdir(p.file(PLAYLIST))
                p.close_main()
                self.assertEqual(p.wait_exit(), 0)
                if case == "list kept as it is":
                    self.assertEqual(p.read(PLAYLIST), b"a\nb\n")
                else:
                    os.rmdir(p.file(PLAYLIST))


class FullScreen(PlayerTest):
    def setUp(self):
        super().setUp()
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100}),
                        PLAYLIST: (media("tall.mp4") + "\n").encode()})
        self.p = self.start()
        self.main = self.p.main
        self.normal = self.main.frame()

    def test_esc_on_a_maximized_window_brings_back_its_normal_place_and_size_fixed(self):
        self.main.double_click_title_bar()
        wait_until(self.main.maximized, "the window manager maximizes the window")
        self.main.key("Escape")
        wait_until(lambda: not self.main.maximized(), "no longer maximized")
        wait_until(lambda: self.main.client()[2:] == (817, 366), "the normal size")
        settle()
        self.p.screenshot("esc-on-maximized")
        self.assertEqual(self.main.frame()[:2], self.normal[:2])
        self.assertTrue(self.main.fixed_size(), "the frame is fixed")

    def test_esc_keeps_the_size_the_user_gave_after_full_screen(self):
        self.main.key("F11")
        wait_until(lambda: "FULLSCREEN" in self.main.states(), "full screen")
        settle()
        self.main.key("F11")
        wait_until(lambda: self.main.frame() == self.normal, "back to the framed window")
        settle()
        self.main.drag_corner(120, 80)
        resized = wait_until(lambda: self.main.client()[2] > 817 and self.main.client(),
                             "the user's resize")
        self.main.key("Escape")
        settle(1)
        self.p.screenshot("esc-after-resize")
        self.assertEqual(self.main.client(), resized)
        self.assertTrue(self.main.fixed_size())

    def test_the_fixed_frame_still_follows_the_programs_height_changes(self):
        self.main.key("Escape")
        wait_until(self.main.fixed_size, "the frame is fixed")
        playlist = self.p.window(LIST_TITLE) or StartAndClose.open_playlist_window(self, self.p)
        playlist.click(100, 45, repeat=2)  # the first row: a 240 x 960 video
        wait_until(lambda: "tall" in self.main.title(), "the video plays")
        # Half the video's height, frame included; Qt may still count the
        # sizeable frame's thicker bottom edge, a few pixels.
        wait_until(lambda: abs(self.main.frame()[3] - 480) <= 4, "the window fits the video")
        self.p.screenshot("fixed-frame-fits-video")
        self.assertTrue(self.main.fixed_size(), "still fixed against the user")


if __name__ == "__main__":
    unittest.main()
