"""Resume across real restarts: the real player under Xvfb with openbox, on a
private session bus, left in the middle of a film by each way a user leaves
it, started again, and asked where it stands through its media controls
(playerctl), which read the position bar."""

import os
import re
import shutil
import stat
import subprocess
import time
import unittest

from realx import (LIST_TITLE, MAIN_TITLE, MENU_TITLE, PLAYLIST, SETTINGS, FocusEvents,
                   MediaServer, PlayerTest, Window, answer_yes, run, settle, settings_text, silence,
                   wait_until, xdo)

# The line when a start continues, left a moment after 70 s.
RESUMED = re.compile(r"^Продолжено с 00:01:[01]\d · Home — с начала$")


def playerctl(*args):
    done = subprocess.run(["playerctl", "-p", "velpa", *args], capture_output=True, text=True,
                          timeout=30)
    return done.stdout.strip() + done.stderr.strip()


def position():
    """Where the player stands, in seconds, as MPRIS tells it; -1 without an answer."""
    try:
        return float(playerctl("position"))
    except ValueError:
        return -1.0


def make_film(path, seconds, dub=False):
    """A tiny film: cheap to make and to play, long enough to be remembered.
    With dub, it carries two audio tracks with languages and titles."""
    picture = ["-f", "lavfi", "-i", f"testsrc=size=160x90:rate=5:duration={seconds}"]
    sound = []
    if dub:
        for tone in (440, 880):
            sound += ["-f", "lavfi", "-i", f"sine=frequency={tone}:duration={seconds}"
                      ":sample_rate=22050"]
        sound += ["-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:a", "aac", "-b:a", "32k",
                  "-metadata:s:a:0", "language=rus", "-metadata:s:a:0", "title=Дубляж",
                  "-metadata:s:a:1", "language=eng", "-metadata:s:a:1", "title=Original"]
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *picture,
                    *sound, "-c:v", "libx264", "-preset", "veryfast", "-crf", "40", "-pix_fmt",
                    "yuv420p", path], check=True, timeout=120)


def notice_window(p):
    """The line over the video as the X server has it: a mapped child window
    inside the main window (not a window of its own), 12 px in from the
    video area's corner, which lies 2 px in from the client's."""
    x, y, _, _ = p.main.client()
    out = run("xwininfo", "-tree", "-id", p.main.id)
    for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*\s\d+x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)\s*$",
                         out, re.M):
        wid, h, ax, ay = int(m.group(1), 16), int(m.group(2)), int(m.group(3)), int(m.group(4))
        if (ax, ay) == (x + 14, y + 14) and h < 60 and Window(wid).viewable():
            return Window(wid)
    return None


def top_windows(p):
    """The player's windows the window manager has framed (or that stand
    alone, as menus do): children of the root or of a frame."""
    out = run("xdotool", "search", "--maxdepth", 2, "--onlyvisible", "--pid", p.process.pid)
    return set(out.split())


def menu_keys(*keys):
    """Keys into the open menu on the video, one at a time."""
    for k in keys:
        xdo("key", k)
        settle(0.3)


class ResumeTest(PlayerTest):
    film_name = "film.mp4"
    dub = False
    extra = {}

    def setUp(self):
        super().setUp()
        self.film = os.path.join(self.home, self.film_name)
        make_film(self.film, 150, self.dub)
        self.song = os.path.join(self.home, "song.wav")
        silence(self.song, 60)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100}),
                        PLAYLIST: (self.film + "\n" + self.song + "\n").encode()})
        self.places = os.path.join(self.home, ".local", "state", "velpa-player", "places")

    def run_player(self, args=()):
        p = self.start(args=args, extra={"DBUS_SESSION_BUS_ADDRESS":
                                         os.environ.get("DBUS_SESSION_BUS_ADDRESS", ""),
                                         **self.extra})
        wait_until(lambda: playerctl("status") in ("Stopped", "Playing"), "the player on the bus")
        return p

    def position(self):
        return position()

    def playing(self, path):
        wait_until(lambda: playerctl("status") == "Playing", "playing")
        # The title is the caption's subject: the file's name without its extension.
        name = os.path.splitext(os.path.basename(path))[0]
        try:
            wait_until(lambda: playerctl("metadata", "xesam:title") == name, name + " plays")
        except AssertionError as e:
            raise AssertionError(f"{e}; the title is {playerctl('metadata', 'xesam:title')!r}, "
                                 f"the status {playerctl('status')!r}") from None

    def play_first(self):
        playerctl("play")
        self.playing(self.film)

    def seek_to(self, seconds):
        playerctl("position", str(seconds))
        wait_until(lambda: seconds - 1 <= self.position() <= seconds + 5, f"at {seconds} s")

    def assert_resumed_at(self, seconds, how):
        wait_until(lambda: seconds - 1 <= self.position() <= seconds + 5,
                   f"resumed at {seconds} s after {how} (at {self.position()})")

    def places_text(self):
        with open(self.places, "rb") as f:
            return f.read()

    def open_by_dialog(self, p, path):
        """Ctrl+O, the path typed into the real file dialog, Return."""
        p.main.activate()
        p.main.key("ctrl+o")

        wait_until(lambda: p.window("Открыть"), "the file dialog").activate()
        xdo("type", "--delay", 10, path)
        xdo("key", "Return")
        wait_until(lambda: p.window("Открыть") is None, "the file dialog closes")

    def menu_entry(self, p, downs):
        """Shift+F10, then Down to the menu's entry and Return."""
        p.open_menu()
        menu_keys(*["Down"] * downs, "Return")
        wait_until(lambda: p.window(MENU_TITLE) is None, "the choice closes the menu")

    def forget_places(self, p, answer):
        """The menu's "forget", and its question answered: "Да" (Yes) or
        Return (Нет: No, the default button)."""
        self.menu_entry(p, 7)
        box = wait_until(lambda: self.question(p), "the question whether to forget")
        if answer == "Да":
            answer_yes(box)
        else:
            box.key(answer)
        wait_until(lambda: self.question(p) is None, "the question is answered")

    def question(self, p):
        """The open message box: a window with the player's bare name as its
        title (the idle main window's ends in a blank, a playing one's
        names the entry)."""
        for w in p.windows():
            if w.title() == MAIN_TITLE:
                return w
        return None

    def rate(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                              "--dest=org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                              "org.freedesktop.DBus.Properties.Get",
                              "string:org.mpris.MediaPlayer2.Player", "string:Rate"],
                             capture_output=True, text=True, timeout=30).stdout
        m = re.search(r"double ([0-9.]+)", out)
        return float(m.group(1)) if m else None

    def set_rate(self, rate):
        """The speed as the desktop's media controls set it (MPRIS Rate)."""
        subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                        "--dest=org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                        "org.freedesktop.DBus.Properties.Set",
                        "string:org.mpris.MediaPlayer2.Player", "string:Rate",
                        f"variant:double:{rate}"], capture_output=True, timeout=30, check=True)


class Resume(ResumeTest):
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

    def test_open_and_previous(self):
        self.documents({PLAYLIST: (self.song + "\n" + self.film + "\n").encode()})
        p = self.run_player()
        playerctl("play")
        self.playing(self.song)
        # Started and left by Open: the song takes the film's place.
        self.open_by_dialog(p, self.film)
        self.playing(self.film)
        self.seek_to(70)
        self.open_by_dialog(p, self.song)
        self.playing(self.song)
        # The song is still the current row: Next starts the film.
        p.main.key("Next")
        self.playing(self.film)
        self.assert_resumed_at(70, "Open")
        # Left by Previous, started again by Open.
        self.seek_to(100)
        p.main.key("Prior")
        self.playing(self.song)
        self.open_by_dialog(p, self.film)
        self.playing(self.film)
        self.assert_resumed_at(100, "Previous")
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)

    def test_the_switch_and_forget_through_the_menu(self):
        # Switched off: the place is not kept across a restart.
        p = self.run_player()
        self.play_first()
        self.seek_to(70)
        self.menu_entry(p, 6)  # "Продолжать с места остановки"
        self.assertIn(b"\nresume off\n", self.places_text())
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)
        p = self.run_player()
        self.play_first()
        self.assertLess(self.position(), 10)
        self.assertIn(b"\nresume off\n", self.places_text())
        self.assertNotIn(self.film.encode(), self.places_text())

        # On again, a place kept, then forgotten: the file holds no places
        # and the next start begins at 0.
        self.menu_entry(p, 6)
        self.assertIn(b"\nresume on\n", self.places_text())
        self.seek_to(70)
        p.main.key("Next")
        self.playing(self.song)
        self.assertIn(self.film.encode(), self.places_text())
        # "Забыть все места" asks first; No, the default, keeps the places.
        self.forget_places(p, "Return")
        self.assertIn(self.film.encode(), self.places_text())
        self.forget_places(p, "Да")
        self.assertEqual(self.places_text(), b"velpa-player places 1\nresume on\nend 0\n")
        p.main.key("Prior")
        self.playing(self.film)
        self.assertLess(self.position(), 10)
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)
        p = self.run_player()
        self.play_first()
        self.assertLess(self.position(), 10)
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)

    def test_starting_the_playing_film_again_begins_at_zero(self):
        p = self.run_player()
        self.play_first()
        self.seek_to(62)
        p.main.key("F12")
        playlist = wait_until(lambda: p.window(LIST_TITLE), "the playlist window")
        settle()
        playlist.activate()
        playlist.click(100, 45, repeat=2)  # the first row: the film that plays
        self.playing(self.film)
        settle(1.0)
        self.assertLess(self.position(), 5, "a double click on the row that plays")
        self.seek_to(60)
        self.open_by_dialog(p, self.film)
        self.playing(self.film)
        settle(1.0)
        self.assertLess(self.position(), 5, "Open of the file that plays")
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)
        # Started anew, its earlier place is gone; closed near its start, no
        # new one is kept.
        if os.path.exists(self.places):
            self.assertNotIn(self.film.encode(), self.places_text())

    def test_the_line_over_the_video_says_the_film_continued(self):
        p = self.run_player()
        self.play_first()
        self.assertIsNone(notice_window(p), "nothing for a start at 0")
        self.seek_to(70)
        p.main.key("Next")
        self.playing(self.song)
        tops = top_windows(p)
        focus = run("xdotool", "getwindowfocus").strip()
        p.main.key("Prior")
        self.playing(self.film)
        line = wait_until(lambda: notice_window(p), "the line shows over the video")
        shown = time.monotonic()
        self.assertGreater(p.notice_pixels(), 2000, "seen on the screen, over the film")
        p.screenshot("resume-line")
        self.assert_resumed_at(70, "Previous")
        self.assertEqual(top_windows(p), tops, "no window of its own")
        self.assertEqual(run("xdotool", "getwindowfocus").strip(), focus, "the focus stays")
        self.assertTrue(p.main.title().startswith(MAIN_TITLE + " : film "), p.main.title())
        wait_until(lambda: not line.viewable(), "the line goes after a while", timeout=10)
        self.assertGreater(time.monotonic() - shown, 1.5, "shown for about 3 s")
        # The film's next frame paints over where the line stood.
        wait_until(lambda: p.notice_pixels() == 0, "the line gone from the screen", timeout=3)

        # In full screen, and over a sound file (the speed's line).
        p.main.key("F11")
        wait_until(lambda: "FULLSCREEN" in p.main.states(), "full screen")
        p.main.key("Next")
        self.playing(self.song)
        p.main.key("Prior")
        self.playing(self.film)
        wait_until(lambda: notice_window(p), "the line shows in full screen")
        self.assertGreater(p.notice_pixels(), 2000)
        p.screenshot("resume-line-full-screen")
        p.main.key("Next")
        self.playing(self.song)
        self.set_rate(1.5)
        wait_until(lambda: notice_window(p), "the speed's line over a sound file")
        self.assertGreater(p.notice_pixels(), 2000)
        p.screenshot("speed-line-over-sound")
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)

    def test_the_speed_belongs_to_the_film(self):
        p = self.run_player()
        self.play_first()
        self.seek_to(70)
        self.set_rate(1.5)
        wait_until(lambda: self.rate() == 1.5, "the film plays at 1.5")
        p.main.key("Next")
        self.playing(self.song)
        self.assertEqual(self.rate(), 1.0, "the next entry starts at 1x")
        p.main.key("Prior")
        self.playing(self.film)
        self.assert_resumed_at(70, "Previous")
        self.assertEqual(self.rate(), 1.5, "the film's speed comes back with its place")
        p.close_main()
        self.assertEqual(p.wait_exit(), 0)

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

    def test_a_folder_or_a_read_only_file_in_its_place_is_left_as_it_is(self):
        kept = (b"velpa-player places 1\nresume on\n" + b"900000000\t0\t0\t1\t" +
                self.film.encode() + b"\t\nend 1\n")

        def folder():
            os.makedirs(self.places)

        def read_only():
            with open(self.places, "wb") as f:
                f.write(kept)
            # The superuser could still write it: the player itself keeps off
            # a file whose owner may not write it.
            os.chmod(self.places, 0o400)

        def immutable():
            with open(self.places, "wb") as f:
                f.write(kept)
            os.chmod(self.places, 0o600)
            # Kept even from the superuser, where the file system allows it.
            if not shutil.which("chattr") or subprocess.run(
                    ["chattr", "+i", self.places], capture_output=True).returncode:
                return False

            def release():  # before the home goes, or it could not
                subprocess.run(["chattr", "-i", self.places], capture_output=True)
                shutil.rmtree(self.home, ignore_errors=True)
            self.addCleanup(release)
            return True

        def shape():
            """The file (or folder) as it is, and what lies beside it."""
            beside = sorted(os.listdir(os.path.dirname(self.places)))
            if os.path.isdir(self.places):
                return (beside, sorted(os.listdir(self.places)))
            info = os.stat(self.places)
            return (beside, stat.S_IMODE(info.st_mode), info.st_mtime_ns, self.places_text())

        shapes = (("a folder", folder), ("a read-only file", read_only),
                  ("an immutable file", immutable))
        for name, make in shapes:
            with self.subTest(shape=name):
                # The film is the entry to restore again: the last run left the song.
                self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100})})
                shutil.rmtree(os.path.dirname(self.places), ignore_errors=True)
                os.makedirs(os.path.dirname(self.places))
                if make() is False:
                    continue  # chattr does not work here
                before = shape()
                p = self.run_player()
                self.play_first()
                if make is not folder:
                    self.assert_resumed_at(90, name + " (it is still read)")
                else:
                    self.assertLess(self.position(), 10)
                self.seek_to(70)
                p.main.key("Next")  # left
                self.playing(self.song)
                settle(0.5)
                # A message box would be a window titled with the bare name.
                # (Comparing the player's windows would count mpv's and the
                # line over the video, which come and go with the media.)
                self.assertIsNone(self.question(p), "no message box")
                p.main.key("ctrl+q")  # the exit button's key
                self.assertEqual(p.wait_exit(), 0)
                self.assertEqual(shape(), before)


def read_places(path):
    """{entry: seconds} of the places file."""
    places = {}
    with open(path, "rb") as f:
        for line in f.read().split(b"\n")[2:-2]:
            fields = line.split(b"\t")
            places[fields[4].decode()] = int(fields[0]) / 10_000_000
    return places


class SharedPlaces(ResumeTest):
    """Two players in one home, and a state folder others may write."""

    def test_two_players_quit_at_the_same_moment(self):
        # Before, each save read, changed and renamed over the file with no
        # lock: one of the two places was lost in 3 of 4 rounds.
        other = os.path.join(self.home, "other.mp4")
        make_film(other, 150)
        for n, (first, second) in enumerate(((40, 100), (60, 80), (90, 50), (110, 70))):
            with self.subTest(round=n):
                p1 = self.run_player()
                playerctl("open", "file://" + self.film)
                self.playing(self.film)
                self.seek_to(first)
                p2 = self.start(extra={"DBUS_SESSION_BUS_ADDRESS":
                                       os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
                name = f"velpa.instance{p2.process.pid}"
                wait_until(lambda: name in playerctl("--list-all"), "the second player on the bus")
                subprocess.run(["playerctl", "-p", name, "open", "file://" + other], timeout=30)
                wait_until(lambda: subprocess.run(
                    ["playerctl", "-p", name, "metadata", "xesam:title"], capture_output=True,
                    text=True, timeout=30).stdout.strip() == "other", "the other film plays")
                subprocess.run(["playerctl", "-p", name, "position", str(second)], timeout=30)
                settle(0.5)
                # Both asked to quit at once, as a logout does.
                calls = [subprocess.Popen(
                    ["dbus-send", "--session", "--print-reply", f"--dest={dest}",
                     "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    for dest in ("org.mpris.MediaPlayer2.velpa",
                                 "org.mpris.MediaPlayer2." + name)]
                self.assertEqual((p1.wait_exit(), p2.wait_exit()), (0, 0))
                for call in calls:
                    call.wait(timeout=30)
                places = read_places(self.places)
                self.assertIn(self.film, places)
                self.assertIn(other, places)
                self.assertAlmostEqual(places[self.film], first, delta=5)
                self.assertAlmostEqual(places[other], second, delta=5)
                self.assertFalse(os.path.exists(self.places + ".lock"))

    def test_a_planted_link_is_never_written_through(self):
        # Before, a quit overwrote the notes with the places and made them
        # 0600. The state folder here is one that others may write.
        state = os.path.dirname(os.path.dirname(self.places))
        folder = os.path.dirname(self.places)
        notes = os.path.join(self.home, "Documents", "notes.txt")

        def places_link():
            os.makedirs(folder)
            os.chmod(folder, 0o777)
            os.symlink(notes, self.places)

        def lock_link():
            os.makedirs(folder)
            os.chmod(folder, 0o777)
            os.symlink(notes, self.places + ".lock")

        def folder_link():
            os.symlink(os.path.dirname(notes), folder)

        for name, plant in (("the places a link to the notes", places_link),
                            ("the lock a link to the notes", lock_link),
                            ("the folder a link to the documents", folder_link)):
            with self.subTest(shape=name):
                shutil.rmtree(state, ignore_errors=True)
                if os.path.islink(folder):
                    os.unlink(folder)
                os.makedirs(state)
                os.chmod(state, 0o777)
                with open(notes, "wb") as f:
                    f.write(b"my notes\n")
                os.chmod(notes, 0o644)
                plant()
                documents = sorted(os.listdir(os.path.dirname(notes)))
                p = self.run_player()
                self.play_first()
                self.seek_to(70)
                p.main.key("ctrl+q")
                self.assertEqual(p.wait_exit(), 0)
                with open(notes, "rb") as f:
                    self.assertEqual(f.read(), b"my notes\n")
                self.assertEqual(stat.S_IMODE(os.stat(notes).st_mode), 0o644)
                self.assertEqual(sorted(os.listdir(os.path.dirname(notes))), documents)
                if plant is folder_link:
                    self.assertTrue(os.path.islink(folder))
                else:
                    self.assertEqual(stat.S_IMODE(os.lstat(folder).st_mode), 0o700)
                    self.assertTrue(os.path.islink(self.places) or
                                    os.path.islink(self.places + ".lock"))


class ResumeChoices(FocusEvents, ResumeTest):
    """The audio track and speed chosen in the menu, across a real restart:
    the speed read through the media controls (Rate), the audio track through
    the check marks of the menu's entries as a screen reader meets them
    (AT-SPI focus events; an open menu is a popup that the accessibility tree
    does not list under the application)."""
    film_name = "dub.mkv"
    dub = True
    extra = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def setUp(self):
        if not shutil.which("playerctl"):
            self.skipTest("playerctl is not installed")
        self.load_atspi()  # only here: Resume runs without it
        super().setUp()
        self.listen_to_focus()

    def run_player(self, args=()):
        p = super().run_player(args)
        self.player_on_the_bus(p)
        return p

    def open_menu(self, p):
        p.open_menu()
        self.pump(0.3)

    def choose(self, *keys):
        xdo("key", "Return")
        wait_until(lambda: self.p.window(MENU_TITLE) is None, "the choice closes the menu")

    def test_the_chosen_audio_track_and_speed_survive_a_restart(self):
        self.p = self.run_player()
        self.play_first()
        self.open_menu(self.p)
        self.assertEqual(self.keys("Down", "Right", "Down"),
                         [("Звуковая дорожка", False), ("rus: Дубляж", True),
                          ("eng: Original", False)])
        self.choose()
        self.open_menu(self.p)
        self.assertEqual(self.keys("Down", "Down", "Down", "Right")[2:],
                         [("Скорость", False), ("0,5×", False)])
        self.assertEqual(self.keys("Down", "Down", "Down", "Down")[-1], ("1,5×", False))
        self.choose()
        wait_until(lambda: self.rate() == 1.5, "the film plays at 1.5")
        self.seek_to(70)
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)

        self.p = self.run_player()
        self.play_first()
        self.assert_resumed_at(70, "a restart")
        self.assertEqual(self.rate(), 1.5)
        self.open_menu(self.p)
        self.assertEqual(self.keys("Down", "Right", "Down"),
                         [("Звуковая дорожка", False), ("rus: Дубляж", False),
                          ("eng: Original", True)])
        xdo("key", "Escape")
        xdo("key", "Escape")
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)

    def hear_lines(self):
        """What a screen reader hears of the line over the video: an alert
        that shows or is renamed, or (Qt 6.8) an announcement."""
        self.heard = []
        for kind in ("object:state-changed:showing", "object:property-change:accessible-name",
                     "object:announcement"):
            try:
                self.atspi.Registry.registerEventListener(self.on_line, kind)
            except Exception:  # an AT-SPI without announcements
                continue
            self.addCleanup(self.atspi.Registry.deregisterEventListener, self.on_line, kind)

    def on_line(self, event):
        try:
            if event.type.startswith("object:announcement"):
                self.heard.append(str(event.any_data))
            elif event.source.getRole() == self.atspi.ROLE_ALERT and (
                    event.detail1 or "property-change" in event.type):
                self.heard.append(event.source.name)
        except Exception:  # the line went meanwhile
            pass

    def test_the_lines_are_heard_and_a_speed_between_the_steps_is_checked(self):
        self.hear_lines()
        self.p = self.run_player()
        self.play_first()
        self.seek_to(70)
        self.p.main.key("Next")
        self.playing(self.song)
        self.pump(0.5)
        self.assertEqual(self.heard, [], "nothing for a start at 0")
        self.p.main.key("Prior")
        self.playing(self.film)
        wait_until(lambda: self.pump(0.2) or any(RESUMED.match(h) for h in self.heard),
                   f"the resume line heard (heard {self.heard})")

        # A speed the menu has no step for, from the media controls: heard,
        # and checked in the menu as an entry of its own.
        self.set_rate(1.37)
        wait_until(lambda: self.pump(0.2) or "Скорость: 1,37×" in self.heard,
                   f"the speed heard (heard {self.heard})")
        self.open_menu(self.p)
        self.assertEqual(self.keys("Down", "Down", "Down", "Right")[2:],
                         [("Скорость", False), ("0,5×", False)])
        self.assertEqual(self.keys("Down", "Down", "Down", "Down", "Down"),
                         [("0,75×", False), ("1×", False), ("1,25×", False), ("1,37×", True),
                          ("1,5×", False)])
        xdo("key", "Escape")
        xdo("key", "Escape")
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
