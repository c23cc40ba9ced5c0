"""The windows as a window manager and a person see them: where they open run
after run, what closing the main window does to the others, full screen and
the fixed frame, and the playlist window under the mouse and the keyboard.
"""

import ctypes
import ctypes.util
import os
import re
import subprocess
import time
import unittest

from realx import (LIST_TITLE, MAIN_TITLE, PLAYLIST, SETTINGS, MediaServer, PlayerTest,
                   SocketServer, answer_yes, read_settings, run, screen_size, serve_slowly,
                   settings_text, settle, silence, wait_until, work_area, x_display, xdo)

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

    def test_the_engine_starts_with_the_windows_only_when_there_is_something_to_play(self):
        # The start's steps as VELPA_TRACE_START=1 writes them, in their order.
        log = os.path.join(self.home, "player.log")

        def steps(since):
            with open(log, "rb") as f:
                f.seek(since)
                lines = f.read().decode(errors="replace").splitlines()
            return [line.split(" ", 3)[3] for line in lines if line.startswith("velpa-start: ")]

        film = media("tall.mp4")
        missing = os.path.join(self.home, "missing.mp4")
        for args, early in (([film], True), ([], False), ([missing], False)):
            with self.subTest(args=args):
                since = os.path.getsize(log) if os.path.exists(log) else 0
                p = self.start(args=args, extra={"VELPA_TRACE_START": "1"})
                # The view starts the engine in any case, once it has painted.
                wait_until(lambda: "engine ready" in steps(since), "the engine runs")
                if early:
                    wait_until(lambda: "first frame (playback started)" in steps(since),
                               "the film plays")
                p.kill()
                seen = steps(since)
                self.assertEqual(seen[:2], ["main routine", "Qt ready"])
                if early:
                    # libmpv loads while the windows are built.
                    self.assertLess(seen.index("engine start begun"),
                                    seen.index("windows created"), seen)
                    self.assertLess(seen.index("engine ready"), seen.index("file opened"), seen)
                else:
                    # The idle start stays as light as it was: nothing of the
                    # engine before the main window is on the screen.
                    self.assertNotIn("engine start begun", seen)
                    self.assertLess(seen.index("main window shown"),
                                    seen.index("libmpv loaded"), seen)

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

    def test_a_first_run_that_ends_abnormally_leaves_the_frames_place(self):
        # The first run's settings file is written before the window manager
        # has framed the window; the place it holds is where the frame stands.
        p = self.start()
        settle(1)
        frame = p.main.frame()
        p.kill()
        values = read_settings(p.read(SETTINGS))
        self.assertEqual((int(values["Form", "Left"]), int(values["Form", "Top"])), frame[:2])

    def test_the_playlist_and_link_windows_open_centred_over_the_main_window(self):
        cases = (("first run", {}),
                 ("main window placed", {SETTINGS: settings_text(Form={"Top": 37, "Left": 60}),
                                         PLAYLIST: b"a\n"}))
        for case, files in cases:
            with self.subTest(case):
                self.documents(files)
                p = self.start()
                try:
                    windows = [self.open_playlist_window(p)]
                    p.main.key("ctrl+u")
                    windows.append(wait_until(lambda: p.window("Открыть ссылку"),
                                              "the link window"))
                    settle()
                    mx, my, mw, mh = p.main.frame()
                    for window in windows:
                        x, y, w, h = window.frame()
                        # Twice the centres, within a pixel.
                        self.assertLessEqual(abs((2 * x + w) - (2 * mx + mw)), 2, window.title())
                        self.assertLessEqual(abs((2 * y + h) - (2 * my + mh)), 2, window.title())
                finally:
                    p.kill()

    def test_a_place_on_no_screen_opens_where_a_first_run_would(self):
        # A monitor unplugged since: before, the main window opened with a
        # corner of its frame showing, the playlist window above the screen.
        # A place where some of the title bar is on the screen is kept.
        ax, ay, aw, ah = work_area()
        for main, listed, kept in (((2000, 5000), (-500, 300), False),
                                   ((10, -700), (300, 400), True)):
            with self.subTest(main=main, playlist=listed):
                self.documents({SETTINGS: settings_text(
                    Form={"Top": main[0], "Left": main[1]},
                    List={"Top": listed[0], "Left": listed[1]}), PLAYLIST: b"a\n"})
                p = self.start()
                playlist = self.open_playlist_window(p)
                x, y, w, h = p.main.frame()
                lx, ly, lw, lh = playlist.frame()
                if kept:
                    self.assertEqual(((x, y), (lx, ly)), ((main[1], main[0]), (listed[1], listed[0])))
                else:
                    # Centred on the work area, and over the main window.
                    self.assertLessEqual(abs((x - ax) - (ax + aw - x - w)), 1, (x, w, aw))
                    self.assertLessEqual(abs((y - ay) - (ay + ah - y - h)), 1, (y, h, ah))
                    self.assertLessEqual(abs((2 * lx + lw) - (2 * x + w)), 2)
                    self.assertLessEqual(abs((2 * ly + lh) - (2 * y + h)), 2)
                p.close_main()
                self.assertEqual(p.wait_exit(), 0)
                values = read_settings(p.read(SETTINGS))
                self.assertEqual([int(values[k]) for k in (("Form", "Left"), ("Form", "Top"),
                                                           ("List", "Left"), ("List", "Top"))],
                                 [x, y, lx, ly], "where they stood is kept for the next run")

    def test_the_playlist_and_link_windows_ask_for_no_title_bar_buttons(self):
        # Openbox draws its theme's buttons whatever a window asks for: what
        # is held here is what the windows ask of the window manager. The
        # Motif hints give the functions (moving only, no menu, minimize,
        # maximize or close) and the decorations (a border and a title).
        # Before, the functions were left unsaid, which counts as all.
        p = self.start()
        windows = [self.open_playlist_window(p)]
        p.main.key("ctrl+u")
        windows.append(wait_until(lambda: p.window("Открыть ссылку"), "the link window"))
        for window in windows:
            with self.subTest(window.title()):
                out = run("xprop", "-id", window.id, "_MOTIF_WM_HINTS", "WM_PROTOCOLS")
                hints = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)", out).group(1)
                flags, functions, decorations = (int(v, 16) for v in hints.split(", ")[:3])
                self.assertEqual(flags & 3, 3, "functions and decorations are given")
                self.assertEqual(functions, 4, "moving only")
                self.assertEqual(decorations, 2 | 8, "a border and a title")
                # The close a window manager offers all the same asks the
                # window, and does not kill the program.
                self.assertIn("WM_DELETE_WINDOW", out)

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

    def test_every_way_back_from_full_screen_brings_back_the_place(self):
        client = self.main.client()
        # In this order: the fixed frame after Esc is where the next full
        # screen starts from.
        for key, fixed in (("F11", False), ("Escape", True), ("F11", False), ("Escape", True)):
            with self.subTest(leave_by=key):
                self.main.key("F11")
                wait_until(lambda: "FULLSCREEN" in self.main.states(), "full screen")
                settle()
                self.main.key(key)
                wait_until(lambda: "FULLSCREEN" not in self.main.states(), "framed again")
                wait_until(lambda: self.main.client() == client, "the place and size back")
                wait_until(lambda: self.main.fixed_size() == fixed, "the frame kind")
                settle()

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
        self.assertEqual(self.main.frame()[:2], self.normal[:2], "the resize moved the window")
        self.main.key("Escape")
        settle(1)
        self.p.screenshot("esc-after-resize")
        self.assertEqual(self.main.client(), resized)
        self.assertTrue(self.main.fixed_size())

    def test_full_screen_switched_by_the_window_manager_is_followed(self):
        # The window manager leaves full screen by itself: F11 enters again
        # and leaves to the place from before.
        client = self.main.client()
        self.main.key("F11")
        wait_until(lambda: "FULLSCREEN" in self.main.states(), "full screen")
        settle()
        window_manager_full_screen(self.main.id, False)
        wait_until(lambda: "FULLSCREEN" not in self.main.states(), "left by the window manager")
        wait_until(lambda: self.main.client() == client, "the place and size back")
        settle()
        for step in ("F11 enters", "F11 leaves"):
            with self.subTest(step):
                self.main.key("F11")
                wait_until(lambda: ("FULLSCREEN" in self.main.states()) == (step == "F11 enters"),
                           step)
                settle()
        wait_until(lambda: self.main.client() == client, "the place and size back")
        # The window manager enters full screen by itself: F11 leaves.
        window_manager_full_screen(self.main.id, True)
        wait_until(lambda: "FULLSCREEN" in self.main.states(), "entered by the window manager")
        settle()
        self.main.key("F11")
        wait_until(lambda: "FULLSCREEN" not in self.main.states(), "F11 leaves")
        wait_until(lambda: self.main.client() == client, "the place and size back")
        self.assertFalse(self.main.fixed_size())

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


class ProgramResizes(PlayerTest):
    """A video start fits the window's height to the video. In full screen
    and in a window the user maximized the window manager holds the size: the
    start leaves the window as it is, so the state stays what the window
    manager shows, and F11, Esc and the double click on the tool bar still
    bring back the place and size from before."""

    WAYS = ("open button", "link window", "playlist double click")

    def setUp(self):
        super().setUp()
        self.server = MediaServer(MEDIA)

    def tearDown(self):
        self.server.close()
        super().tearDown()

    def start_player(self):
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Top": 150, "Left": 150}),
                        PLAYLIST: (media("tall.mp4") + "\n").encode()})
        self.p = self.start()
        self.main = self.p.main
        return self.main.frame(), self.main.client()

    def other_window(self):
        for w in self.p.windows():
            if w.id != self.main.id and not w.title().startswith(LIST_TITLE):
                return w
        return None

    def start_tall_video(self, way):
        """The 240 x 960 video: its start asks for a window 480 high."""
        if way == "open button":
            self.main.key("ctrl+o")
            wait_until(self.other_window, "the file dialog").activate()
            xdo("type", "--delay", 10, media("tall.mp4"))
            xdo("key", "Return")
        elif way == "link window":
            self.p.open_link(self.server.link("tall.mp4"))
        else:
            self.main.key("F12")
            playlist = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
            settle()
            playlist.click(100, 45, repeat=2)  # the first row
        wait_until(lambda: "tall" in self.main.title(), f"the video plays ({way})")
        settle(1.5)  # the window manager's answer to a resize, if one came

    def double_click_tool_bar(self):
        """In full screen: the pointer on the screen's edge brings the bars
        back, then a double click on the tool bar between its buttons."""
        _, screen_h = screen_size()
        for _ in range(3):
            xdo("mousemove", "--sync", 0, screen_h // 2)
            settle(0.2)
            x, y, _, h = self.main.client()
            xdo("mousemove", "--sync", x + 400, y + h - 2 - 23)
            xdo("click", "--repeat", 2, "--delay", 80, 1)
            try:  # the bars may have hidden again in between
                wait_until(lambda: "FULLSCREEN" not in self.main.states(), "left", 3)
                return
            except AssertionError:
                pass

    def test_full_screen_stays_and_every_way_back_brings_back_the_place(self):
        for way, leave in zip(self.WAYS, ("F11", "Escape", "double click")):
            with self.subTest(way=way, leave_by=leave):
                _, client = self.start_player()
                try:
                    self.main.key("F11")
                    wait_until(lambda: "FULLSCREEN" in self.main.states(), "full screen")
                    settle()
                    self.start_tall_video(way)
                    self.p.screenshot(f"full-screen-after-{way.replace(' ', '-')}")
                    self.assertIn("FULLSCREEN", self.main.states())
                    self.assertEqual(self.main.client(), (0, 0, *screen_size()))
                    if leave == "double click":
                        self.double_click_tool_bar()
                    else:
                        self.main.key(leave)
                    wait_until(lambda: "FULLSCREEN" not in self.main.states(), f"{leave} leaves")
                    wait_until(lambda: self.main.client() == client, "the place and size back")
                    wait_until(lambda: self.main.fixed_size() == (leave == "Escape"),
                               "the frame kind")
                finally:
                    self.p.kill()

    def test_a_maximized_window_stays_maximized_and_f11_brings_back_its_place(self):
        for way in self.WAYS:
            with self.subTest(way=way):
                frame, _ = self.start_player()
                try:
                    self.main.double_click_title_bar()
                    wait_until(self.main.maximized, "the window manager maximizes the window")
                    settle()
                    self.start_tall_video(way)
                    self.assertTrue(self.main.maximized(), "the start kept the window maximized")
                    self.main.key("F11")  # a maximized window counts as full screen
                    wait_until(lambda: not self.main.maximized(), "F11 leaves")
                    wait_until(lambda: self.main.frame() == frame, "the place and size back")
                    settle()
                    self.assertNotIn("FULLSCREEN", self.main.states())
                finally:
                    self.p.kill()


    def test_a_video_taller_than_the_screen_keeps_the_window_on_it(self):
        # 64 x 2400: half its height is more than the whole screen. Before,
        # the window grew past the screen's foot and took the bars with it.
        self.documents({SETTINGS: settings_text(Form={"Top": 300, "Left": 100},
                                                List={"Top": 150, "Left": 150}),
                        PLAYLIST: (media("towering.mp4") + "\n").encode()})
        self.p = self.start()
        main = self.p.main
        main.key("F12")
        playlist = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        settle()
        playlist.click(100, 45, repeat=2)  # the first row
        wait_until(lambda: "towering" in main.title(), "the video plays")
        ax, ay, aw, ah = work_area()
        wait_until(lambda: main.frame()[1] == ay and abs(main.frame()[3] - ah) <= 4,
                   "the window as high as the work area, at its top")
        settle(1.5)
        self.p.screenshot("towering-video")
        x, y, w, h = main.frame()
        self.assertEqual((x, y), (100, ay), "moved along its left edge only")
        self.assertLessEqual(y + h, ay + ah)


class PlaylistWindow(PlayerTest):
    # Client-area points of the playlist window's controls.
    FIRST_ROW = (100, 39)
    BELOW_ROWS = (300, 250)
    SEARCH_BOX = (300, 18)
    DELETE = (5 + 97 + 23, 316 + 23)
    EXIT = (5 + 613 + 23, 316 + 23)

    def setUp(self):
        super().setUp()
        self.rows = [media("tone.wav"), media("clip.mp4"), "c"]
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Top": 150, "Left": 150}),
                        PLAYLIST: ("\n".join(self.rows) + "\n").encode()})
        self.bin = os.path.join(self.home, "bin")
        os.makedirs(self.bin)
        self.opened = os.path.join(self.home, "opened")
        # The desktop's opener, as the player finds it: it notes what it is given.
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write(f'#!/bin/sh\necho "$@" >> "{self.opened}"\n')
        os.chmod(opener, 0o755)
        self.p = self.start(path=self.bin)
        self.list = StartAndClose.open_playlist_window(self, self.p)

    def select_row(self, row):
        self.list.click(*self.FIRST_ROW)
        for _ in range(row):
            self.list.key("Down")

    def saved_rows(self):
        self.list.click(*self.EXIT)
        wait_until(lambda: not self.p.window(LIST_TITLE), "the exit button hides the window")
        return self.p.read(PLAYLIST).decode().splitlines()

    def test_a_double_click_below_the_rows_plays_the_selected_row(self):
        self.select_row(1)
        self.list.click(*self.BELOW_ROWS, repeat=2)
        wait_until(lambda: "clip" in self.p.main.title(), "the selected row plays")

    def delete_selected_row(self):
        self.list.click(*self.DELETE)
        answer_yes(wait_until(self.message_box, "the question"))

    def test_esc_keeps_the_selection_when_the_box_already_shows_the_placeholder(self):
        # Esc while the box shows its placeholder does not change the search
        # text, so the selected row stays selected and the delete takes it.
        self.select_row(2)
        self.list.key("Escape")
        self.delete_selected_row()
        self.assertEqual(self.saved_rows(), self.rows[:2])
        # Esc on the empty box brings the placeholder back, a change of the
        # text: no row stays selected, so the delete takes nothing.
        self.p.main.key("F12")
        self.list = wait_until(lambda: self.p.window(LIST_TITLE), "shown again")
        self.list.click(*self.SEARCH_BOX)  # the placeholder gives way to the empty text
        self.select_row(1)
        self.list.key("Escape")
        self.delete_selected_row()
        self.assertEqual(self.saved_rows(), self.rows[:2])

    def message_box(self):
        for w in self.p.windows():
            if w.title() == MAIN_TITLE:  # the idle main window's ends in a blank
                return w
        return None

    def test_space_and_enter_press_the_focused_button(self):
        for key in ("space", "Return"):
            with self.subTest(key=key):
                self.list.click(*self.SEARCH_BOX)
                self.list.key("Tab", "Tab", "Tab", key)  # the list, add files, add link
                link = wait_until(lambda: self.p.window("Добавить ссылку"),
                                  "the link window in add mode")
                link.key("Tab", "Tab", key)  # the add button, then the exit button
                wait_until(lambda: not self.p.window("Добавить ссылку"), "its exit button")

    def test_the_makers_page_opens_on_a_click_on_its_link_only(self):
        main = self.p.main
        main.click(736, 341)  # the information button
        info = wait_until(lambda: self.p.window("Информация"), "the information window")
        link = (5 + 370, 5 + 48 + 8)
        info.click(*link, button=3)  # another button
        x, y, _, _ = info.client()
        xdo_drag = [("mousemove", x + link[0], y + link[1]), ("mousedown", 1),
                    ("mousemove", x + link[0], y + link[1] + 60), ("mouseup", 1)]
        for step in xdo_drag:  # pressed on the link, let go beside it
            xdo(*step)
            settle(0.1)
        settle(1)
        self.assertFalse(os.path.exists(self.opened), "opened without a click")
        info.click(*link)
        wait_until(lambda: os.path.exists(self.opened), "the click opens the page")
        settle(0.5)
        with open(self.opened) as f:
            self.assertEqual(f.read().split(), ["http://velpa.example.org"])



class Keyboard(PlayerTest):
    """The main window's commands and the playlist window's controls from the
    keyboard alone, the main window's 100 ms tick running all along."""

    def setUp(self):
        super().setUp()
        self.rows = []
        for name in ("first", "second", "third"):
            path = os.path.join(self.home, name + ".wav")
            silence(path, 60)
            self.rows.append(path)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Top": 150, "Left": 150, "Volume": "0.5"}),
                        PLAYLIST: ("\n".join(self.rows) + "\n").encode()})
        self.p = self.start()
        self.main = self.p.main

    def test_tab_reaches_the_buttons_past_the_play_button(self):
        # Tab order: position bar, page, URL, play/pause, rewind, forward,
        # volume bar, information, exit. The tick focuses play/pause at start.
        settle(0.5)
        self.main.key("shift+Tab")
        settle(0.5)  # several ticks: the focus stays where Tab put it
        self.main.key("Return")
        link = wait_until(lambda: self.p.window("Открыть ссылку"), "the URL button")
        link.key("Escape")
        wait_until(lambda: not self.p.window("Открыть ссылку"), "the link window closes")
        # Back in the main window the URL button still has the focus.
        self.main.key(*["Tab"] * 5)
        settle(0.5)
        self.main.key("Return")
        wait_until(lambda: self.p.window("Информация"), "the information button")

    def test_command_keys(self):
        self.main.key("Return")  # the focused play/pause button starts the first row
        wait_until(lambda: "first" in self.main.title(), "the first row plays")
        for key, row in (("Next", "second"), ("Next", "third"), ("Prior", "second")):
            with self.subTest(key=key, row=row):
                self.main.key(key)
                wait_until(lambda: row in self.main.title(), f"{key} plays {row}")
        self.main.key("ctrl+u")
        link = wait_until(lambda: self.p.window("Открыть ссылку"), "Ctrl+U opens the link window")
        link.key("Escape")
        wait_until(lambda: not self.p.window("Открыть ссылку"), "the link window closes")
        self.main.key("Up", "Up", "Up", "Down")  # 50 % louder by 15, quieter by 5
        self.main.key("ctrl+q")
        self.assertEqual(self.p.wait_exit(), 0)
        volume = read_settings(self.p.read(SETTINGS))["List", "Volume"]
        self.assertAlmostEqual(float(volume.replace(",", ".")), 0.4, places=4)

    def test_tab_in_the_playlist_window_goes_as_its_controls_lie(self):
        self.main.key("F12")
        playlist = wait_until(lambda: self.p.window(LIST_TITLE), "the playlist window")
        settle()
        playlist.click(300, 18)  # the search box
        # list, add files, add link, delete, clear, then the two switches
        playlist.key(*["Tab"] * 6, "space", "Tab", "space", "Tab", "Return")
        wait_until(lambda: not self.p.window(LIST_TITLE), "its exit button hides it")
        values = read_settings(self.p.read(SETTINGS))
        self.assertEqual((values["List", "Repeat"], values["List", "Shuffle"]), ("1", "1"))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def window_manager_full_screen(window, on):
    """Asks the window manager, as a pager or its own key does, to switch a
    window's full screen: a _NET_WM_STATE message to the root window."""
    with x_display() as (x, d):
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_Event)]
        ev = _Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = x.XInternAtom(d, b"_NET_WM_STATE", 0)
        ev.xclient.format = 32
        ev.xclient.l[0] = 1 if on else 0  # add, remove
        ev.xclient.l[1] = x.XInternAtom(d, b"_NET_WM_STATE_FULLSCREEN", 0)
        ev.xclient.l[3] = 2  # from a pager
        # SubstructureRedirect | SubstructureNotify: to the window manager
        x.XSendEvent(d, x.XDefaultRootWindow(d), 0, (1 << 20) | (1 << 19), ctypes.byref(ev))
        x.XFlush(d)


class Pinger:
    """Sends a window _NET_WM_PING as a window manager does and waits for its
    answer, which the client sends to the root window."""

    def __init__(self):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_long, ctypes.POINTER(_Event)]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.d = self.x.XOpenDisplay(None)
        self.root = self.x.XDefaultRootWindow(self.d)
        self.protocols = self.x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        self.ping_atom = self.x.XInternAtom(self.d, b"_NET_WM_PING", 0)
        self.x.XSelectInput(self.d, self.root, (1 << 17) | (1 << 19))  # Structure-, SubstructureNotify
        self.serial = 1000

    def ping(self, window, timeout):
        """Seconds until the answer, or None when none came within timeout."""
        self.serial += 1
        ev = _Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = window
        ev.xclient.message_type = self.protocols
        ev.xclient.format = 32
        ev.xclient.l[0] = self.ping_atom
        ev.xclient.l[1] = self.serial
        ev.xclient.l[2] = window
        t0 = time.monotonic()
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.d)
        while time.monotonic() - t0 < timeout:
            while self.x.XPending(self.d):
                got = _Event()
                self.x.XNextEvent(self.d, ctypes.byref(got))
                c = got.xclient
                if (got.type == 33 and c.message_type == self.protocols
                        and c.l[0] == self.ping_atom and c.l[1] == self.serial):
                    return time.monotonic() - t0
            time.sleep(0.01)
        return None

    def close(self):
        self.x.XCloseDisplay(self.d)


class Responsive(PlayerTest):
    """A link whose server is slow keeps the open waiting; the windows answer
    meanwhile, and a request to close the player ends the wait and closes
    it, as a close at any other time does."""

    SILENT_SECONDS = 5
    # Served one byte a second: the open waits up to its 30 s limit.
    DRIP = False

    def setUp(self):
        super().setUp()
        self.clip = os.path.join(self.home, "one.wav")
        silence(self.clip, 5)
        with open(self.clip, "rb") as f:
            self.data = f.read()
        self.server = SocketServer(
            lambda conn: serve_slowly(conn, self.data, self.SILENT_SECONDS, self.DRIP))
        self.pinger = Pinger()

    def tearDown(self):
        self.pinger.close()
        self.server.close()
        super().tearDown()

    def open_link(self, p):
        """Opens the server's link from the main window; the time it began."""
        url = self.server.link("one.wav")
        p.open_link(url)
        return time.monotonic(), url

    def test_slow_link_keeps_the_windows_alive(self):
        self.documents({PLAYLIST: (self.clip + "\n").encode()})
        p = self.start()
        opened, url = self.open_link(p)
        settle(1.0)
        # The open is under way: the main window still answers the window
        # manager (the bound is generous; before, no answer came until the
        # server spoke).
        waited = self.pinger.ping(p.main.id, timeout=3.0)
        self.assertIsNotNone(waited, "no answer to the ping during the open")
        self.assertLess(waited, 2.0)
        self.assertLess(time.monotonic() - opened, self.SILENT_SECONDS - 1)
        # Then the server speaks and the link plays.
        wait_until(lambda: p.main.title().startswith("Велпа.Плеер: " + url), "the link plays")

    def test_keys_typed_while_the_link_opens_stay_out_of_its_field(self):
        # The link window waits for its link and then closes. Before, keys
        # typed meanwhile were handed to its hidden field afterwards and came
        # back with the next Ctrl+U. The field is read back through the add
        # mode, whose button adds what the field holds as the last row.
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Top": 150, "Left": 150}),
                        PLAYLIST: (self.clip + "\n").encode()})
        p = self.start()
        _, url = self.open_link(p)
        settle(0.5)
        xdo("type", "--delay", 50, "abc")  # into the link window, still in front
        wait_until(lambda: p.main.title().startswith("Велпа.Плеер: " + url), "the link plays")
        wait_until(lambda: not p.window("Открыть ссылку"), "the link window closes")
        p.main.key("F12")
        playlist = wait_until(lambda: p.window(LIST_TITLE), "the playlist window")
        settle()
        playlist.click(5 + 51 + 23, 316 + 23)  # its URL button
        link = wait_until(lambda: p.window("Добавить ссылку"), "the link window in add mode")
        link.click(518, 52)  # its add button
        wait_until(lambda: not p.window("Добавить ссылку"), "the link is added")
        playlist.click(5 + 613 + 23, 316 + 23)  # the exit button saves the list
        saved = wait_until(lambda: p.read(PLAYLIST).decode().splitlines()[1:], "the list saved")
        self.assertEqual(saved, [url])

    def close_during_a_dripping_link(self, close):
        """close(p) asks the player to close 3 s into the open of a link
        that would keep it waiting for 30 s: the player ends within a
        generous bound, having written its settings as a close does."""
        self.DRIP = True
        self.documents({PLAYLIST: (self.clip + "\n").encode(),
                        SETTINGS: settings_text(Form={"Top": 100, "Left": 100},
                                                List={"Volume": "0.5"})})
        p = self.start()
        p.main.key("Up")  # the volume a step up: the close is to store it
        self.open_link(p)
        settle(3.0)
        self.assertTrue(p.running())
        self.assertIsNotNone(self.pinger.ping(p.main.id, timeout=3.0), "the open is not under way")
        asked = time.monotonic()
        close(p)
        # Before, the close waited for the open to give up after 30 s, and
        # was then lost behind its error box.
        self.assertEqual(p.wait_exit(timeout=15.0), 0)
        self.assertLess(time.monotonic() - asked, 10.0)
        values = read_settings(p.read(SETTINGS))
        self.assertNotEqual(values["List", "Volume"], "0.5", "the close did not write the settings")

    def test_window_managers_close_during_a_dripping_link(self):
        self.close_during_a_dripping_link(lambda p: p.close_main())

    def test_ctrl_q_during_a_dripping_link(self):
        self.close_during_a_dripping_link(lambda p: p.main.key("ctrl+q"))

    def test_exit_button_during_a_dripping_link(self):
        def click_exit(p):
            _, _, w, h = p.main.client()
            p.main.click(w - 30, h - 25)  # the rightmost button of the tool bar
        self.close_during_a_dripping_link(click_exit)


def stuck_subtitles(path, events=100_000):
    """Subtitles whose events are all on the screen at once: libass takes
    minutes over a single frame of them, and mpv's end waits for it."""
    head = ("[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
            "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
            "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
            "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
            "MarginV, Encoding\nStyle: Default,Sans,20,&H00FFFFFF,&H000000FF,&H00000000,"
            "&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n")
    with open(path, "w") as f:
        f.write(head)
        f.writelines("Dialogue: 0,0:00:00.00,9:00:00.00,Default,,0,0,0,,Line %d\n" % i
                     for i in range(events))


class Quit(PlayerTest):
    def test_a_stuck_engine_does_not_keep_the_player_running(self):
        # The film's subtitles (beside it, so mpv takes them up itself) hold
        # mpv's core in libass; before, the windows went at Ctrl+Q and the
        # process ran on at full speed for as long as libass did.
        folder = os.path.join(self.home, "films")
        os.makedirs(folder)
        film = os.path.join(folder, "film.mp4")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                        "-i", "testsrc2=size=320x240:rate=25", "-t", "60", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", film], check=True)
        stuck_subtitles(os.path.join(folder, "film.ass"))
        playlist = b"first\r\nsecond\r\n"
        self.documents({SETTINGS: settings_text(Form={"Top": 60, "Left": 60}),
                        PLAYLIST: playlist})
        listed = os.stat(os.path.join(self.home, "Documents", PLAYLIST)).st_mtime_ns
        p = self.start(args=[film])
        wait_until(lambda: "film" in p.main.title(), "the film plays")
        settle(3)  # its first frame with the subtitles is being drawn
        p.main.key("ctrl+q")
        asked = time.monotonic()
        code = p.wait_exit(timeout=20)
        took = time.monotonic() - asked
        self.assertEqual(code, 0)
        # A hang check, not a timing: the end's own limit is 2 s.
        self.assertLess(took, 6, "the player ran on")
        p.log.flush()
        with open(os.path.join(p.home, "player.log"), "rb") as f:
            self.assertIn(b"what was left of it is abandoned", f.read(),
                          "the engine's end did hang: the limit ended it")
        values = read_settings(p.read(SETTINGS))
        self.assertIn(("List", "Last"), values, "the settings were written at the close")
        self.assertEqual(p.read(PLAYLIST), playlist)
        self.assertEqual(os.stat(p.file(PLAYLIST)).st_mtime_ns, listed,
                         "the playlist file is never written at the end")


if __name__ == "__main__":
    unittest.main()
