"""The real player as a Wayland client, as Debian's default desktop runs it.

run-under-weston.sh starts weston inside Xvfb and runs these tests on a
private session bus (dbus-run-session). Keys go in through XTEST into
weston's window, which hands them to the Wayland client that has the focus;
what is on the screen comes back from the X server's root window, where
weston draws what it composed. A Wayland client learns nothing of where its
windows stand, so the tests look at the screen as a whole.
"""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xvfb"))
from realx import (NOTICE_COLOUR, PLAYER, PLAYLIST, SETTINGS, PlayerTest,  # noqa: E402
                   colour_pixels, position_bar_point, read_settings, settings_text, settle,
                   wait_until, xdo)

MEDIA = os.environ.get("VELPA_TEST_MEDIA", "")
FAKE_IDLE = os.environ.get("VELPA_FAKE_IDLE_SERVICE", "")
SHOTS = os.environ.get("VELPA_SHOTS", "")
PANEL = 32  # the height of weston's panel at the top of the screen
TITLE = 30  # the height of the title bar Qt draws over a window on Wayland
BORDER = 3  # the width of the frame Qt draws round the rest of it


def media(name):
    return os.path.join(MEDIA, name)


class Shot:
    """A picture of the whole screen, kept as a PPM file."""
    count = 0

    def __init__(self, folder):
        Shot.count += 1
        self.path = os.path.join(folder, f"shot-{Shot.count}.ppm")
        subprocess.run(["import", "-window", "root", "-depth", "8", self.path], check=True,
                       capture_output=True)

    def colourful(self):
        """How many pixels are of strong colour: a test picture, not the
        grey desktop or the player's dark controls."""
        out = subprocess.run(["convert", self.path, "-colorspace", "HSL", "-channel", "G",
                              "-separate", "+channel", "-threshold", "60%",
                              "-format", "%[fx:round(mean*w*h)]", "info:"],
                             capture_output=True, text=True, check=True).stdout
        return int(out.strip())

    def brightness(self):
        """The mean of all pixels, 0 (black) to 1 (white)."""
        out = subprocess.run(["convert", self.path, "-colorspace", "Gray", "-format",
                              "%[fx:mean]", "info:"], capture_output=True, text=True,
                             check=True).stdout
        return float(out.strip())

    def differs_from(self, other, box=None):
        """How many pixels differ clearly from the other picture's (within
        the box (x, y, width, height) where one is given)."""
        crop = "" if box is None else "[{2}x{3}+{0}+{1}]".format(*box)
        out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "8%", self.path + crop,
                              other.path + crop, "null:"], capture_output=True, text=True)
        m = re.match(r"\s*(\d+)", out.stderr)
        if not m:
            raise AssertionError("compare failed: " + out.stderr)
        return int(m.group(1))

    def window_box(self, desktop):
        """Where the player's windows stand, as (x, y, width, height): what
        differs from the empty desktop, below weston's panel, whose clock
        moves."""
        out = subprocess.run(["convert", self.path, desktop.path, "-compose", "difference",
                              "-composite", "-chop", f"0x{PANEL}", "-colorspace", "Gray",
                              "-threshold", "8%", "-format", "%@", "info:"],
                             capture_output=True, text=True, check=True).stdout
        w, h, x, y = map(int, re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out).groups())
        return (x, y + PANEL, w, h)

    def difference_box(self, other, box):
        """Where this picture differs clearly from the other within the box
        (x, y, width, height), as such a box on the screen; None where the
        two agree."""
        crop = "[{2}x{3}+{0}+{1}]".format(*box)
        out = subprocess.run(["convert", self.path + crop, other.path + crop, "-compose",
                              "difference", "-composite", "-colorspace", "Gray", "-threshold",
                              "8%", "-format", "%@", "info:"],
                             capture_output=True, text=True, check=True).stdout
        w, h, x, y = map(int, re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out).groups())
        return (box[0] + x, box[1] + y, w, h) if w and h else None

    def bright(self, box):
        """How many pixels in the box are near white: the title and buttons
        of a title bar drawn active (an inactive one draws them grey)."""
        out = subprocess.run(["convert", self.path + "[{2}x{3}+{0}+{1}]".format(*box),
                              "-colorspace", "HSL", "-channel", "B", "-separate", "+channel",
                              "-threshold", "80%", "-format", "%[fx:round(mean*w*h)]", "info:"],
                             capture_output=True, text=True, check=True).stdout
        return int(out.strip())

    def notice(self):
        """How many pixels of the line over the video the picture holds."""
        return colour_pixels(self.path, NOTICE_COLOUR)

    def keep(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            subprocess.run(["convert", self.path, os.path.join(SHOTS, name + ".png")],
                           check=True)


def dbus_call(dest, path, method, *args):
    """A method call on the test's session bus; its printed reply."""
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                          f"--dest={dest}", path, method, *args],
                         capture_output=True, text=True)
    return out.stdout if out.returncode == 0 else None


class WaylandPlayer:
    """One run of the real player on weston, in a home of its own."""

    def __init__(self, home, args=()):
        self.home = home
        self.documents = os.path.join(home, "Documents")
        os.makedirs(self.documents, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        # No X display to fall back to: the player runs on Wayland or not at all.
        env.pop("XDG_STATE_HOME", None)  # the remembered places stay in the home
        env.update(HOME=home, QT_QPA_PLATFORM="wayland", LANG="C.UTF-8", LC_ALL="")
        self.log = open(os.path.join(home, "player.log"), "ab")
        self.process = subprocess.Popen([PLAYER, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        wait_until(lambda: dbus_call("org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                                     "org.freedesktop.DBus.Peer.Ping") is not None,
                   "the player has started and is on the bus")

    def running(self):
        return self.process.poll() is None

    def key(self, *keys):
        """Key presses into weston's window, for the client that has the focus."""
        for k in keys:
            xdo("key", "--clearmodifiers", k)
            settle(0.15)

    def position(self):
        """Where the media stand, in microseconds, as the media controls tell it."""
        out = dbus_call("org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                        "org.freedesktop.DBus.Properties.Get",
                        "string:org.mpris.MediaPlayer2.Player", "string:Position")
        m = re.search(r"int64 (\d+)", out or "")
        return int(m.group(1)) if m else 0

    def wait_playing(self):
        """Until the clock has moved the position bar: a pause at 0 would make
        the next press start the entry afresh."""
        wait_until(lambda: self.position() > 300_000, "the media play on")

    def seek(self, microseconds):
        """The media controls' SetPosition, for the entry that plays."""
        out = dbus_call("org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                        "org.freedesktop.DBus.Properties.Get",
                        "string:org.mpris.MediaPlayer2.Player", "string:Metadata")
        track = re.search(r'object path "([^"]+)"', out or "").group(1)
        dbus_call("org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                  "org.mpris.MediaPlayer2.Player.SetPosition", "objpath:" + track,
                  f"int64:{microseconds}")

    def media_control(self, method):
        """The desktop's media controls: Play, Pause (the play/pause button)."""
        dbus_call("org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                  "org.mpris.MediaPlayer2.Player." + method)

    def quit(self):
        """The desktop's media controls end the player, as its exit button does."""
        dbus_call("org.mpris.MediaPlayer2.velpa", "/org/mpris/MediaPlayer2",
                  "org.mpris.MediaPlayer2.Quit")
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            raise AssertionError("the player is still running") from None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.log.close()

    def read(self, name):
        with open(os.path.join(self.documents, name), "rb") as f:
            return f.read()


class WaylandTest(PlayerTest):
    def setUp(self):
        super().setUp()
        if not os.environ.get("WAYLAND_DISPLAY"):
            self.skipTest("not on a Wayland compositor")
        self.shots = os.path.join(self.home, "shots")
        os.makedirs(self.shots)
        # Weston's window takes the keys once the pointer is over it. Its x11
        # back end moves its own pointer by the X pointer's steps, held within
        # its output: taken to one corner and then the other, the two stand
        # together, and then where a click is sent, weston's pointer is.
        xdo("mousemove", 1279, 799)
        xdo("mousemove", 0, 0)
        xdo("mousemove", 640, 400)
        # The empty desktop, once weston has drawn it (black before).
        self.desktop = self.steady_shot("the desktop", bright=True)

    def start(self, args=()):
        p = WaylandPlayer(self.home, args)
        self.players.append(p)
        return p

    def shot(self):
        return Shot(self.shots)

    def steady_shot(self, what, unlike=None, least=20000, bright=False):
        """Waits until the screen has stood still for a second; with `unlike`,
        also until it differs from that picture in `least` pixels; with
        `bright`, until it is no longer mostly black."""
        first = [self.shot(), time.monotonic()]

        def steady():
            now = self.shot()
            if now.differs_from(first[0]) >= 50:
                first[:] = [now, time.monotonic()]
            elif (time.monotonic() - first[1] >= 1.0
                  and (unlike is None or now.differs_from(unlike) >= least)
                  and (not bright or now.brightness() > 0.2)):
                return now
            settle(0.2)
            return None
        return wait_until(steady, what)


class StartAndPlay(WaylandTest):
    def test_the_first_run_shows_the_window_and_plays_a_clip_with_its_picture(self):
        p = self.start([media("film.mp4")])
        playing = wait_until(lambda: (lambda s: s if s.colourful() > 20000 else None)(self.shot()),
                             "the film's picture is on the screen")
        playing.keep("wayland-playing")
        self.assertTrue(p.running())
        values = read_settings(p.read(SETTINGS))
        self.assertEqual(values[("List", "Volume")], "0.5")
        p.quit()


class Covers(WaylandTest):
    def test_a_sound_files_picture_fills_the_video_area(self):
        p = self.start([media("covers/song.mp3")])

        def magenta(shot):
            out = subprocess.run(["convert", shot.path, "-alpha", "off", "-fuzz", "8%", "-fill",
                                  "black", "+opaque", "#ff00ff", "-fill", "white", "-opaque",
                                  "#ff00ff", "-format", "%[fx:round(mean*w*h)]", "info:"],
                                 capture_output=True, text=True, check=True).stdout
            return int(out.strip() or 0)
        shown = wait_until(lambda: (lambda s: s if magenta(s) > 20000 else None)(self.shot()),
                           "the song's picture is on the screen")
        shown.keep("wayland-cover")
        self.assertTrue(p.running())
        p.quit()


class FullScreen(WaylandTest):
    def setUp(self):
        super().setUp()
        self.p = self.start([media("film.mp4")])
        wait_until(lambda: self.shot().colourful() > 20000, "the film plays")
        self.p.wait_playing()
        self.p.media_control("Pause")  # from now on the screen stands still
        self.framed = self.steady_shot("the paused film")
        self.framed.keep("wayland-framed")

    def test_the_window_is_whole_after_every_way_back(self):
        for way_back in ("F11", "Escape"):
            with self.subTest(way_back=way_back):
                self.p.key("F11")
                full = self.steady_shot("full screen", unlike=self.framed)
                self.assertGreater(full.colourful(), self.framed.colourful(),
                                   "the picture fills the screen")
                # The bars hide themselves after five seconds in full screen.
                hidden = self.steady_shot("the bars hidden", unlike=full, least=5000)
                self.p.key(way_back)
                # Unlike what the screen showed last: on a loaded machine the
                # way back can come after a first steady shot.
                back = self.steady_shot("framed again", unlike=hidden)
                back.keep(f"wayland-back-by-{way_back}")
                # The title may move by a few pixels in the compositor's
                # frame; a control that is not painted again is far larger.
                self.assertLess(back.differs_from(self.framed), 5000,
                                "the window looks as it did before full screen")


class PlaylistWindow(WaylandTest):
    def test_f12_shows_and_closes_the_playlist_window_and_the_positions_read_stay(self):
        stored = {"Form": {"Top": 100, "Left": 200}, "List": {"Top": 300, "Left": 400}}
        self.documents({SETTINGS: settings_text(**stored),
                        PLAYLIST: (media("film.mp4") + "\n" + media("tone.wav") + "\n").encode()})
        p = self.start()
        alone = self.steady_shot("the main window", unlike=self.desktop)
        p.key("F12")
        shown = self.steady_shot("the playlist window", unlike=alone)
        shown.keep("wayland-playlist-window")
        p.key("F12")  # in the playlist window, which has the focus: closes it
        closed = self.steady_shot("the playlist window gone", unlike=shown)
        closed.keep("wayland-playlist-window-closed")
        self.assertLess(closed.differs_from(alone), 5000)
        p.quit()
        # Weston placed both windows where it liked and told the player
        # nothing: the positions that were read are kept.
        values = read_settings(p.read(SETTINGS))
        for section, keys in stored.items():
            for key, value in keys.items():
                self.assertEqual(values[(section, key)], str(value), f"{section}/{key}")


class VideoMenu(WaylandTest):
    def test_the_keys_open_the_menu_on_the_video_and_escape_closes_it(self):
        p = self.start([media("film.mp4")])
        wait_until(lambda: self.shot().colourful() > 20000, "the film plays")
        p.wait_playing()
        p.media_control("Pause")  # from now on the screen stands still
        framed = self.steady_shot("the paused film")
        x, y, width, height = framed.window_box(self.desktop)
        title = (x, y, width, TITLE)
        inside = (x, y + TITLE, width, height - TITLE)
        for key in ("shift+F10", "Menu"):
            with self.subTest(key=key):
                p.key(key)
                opened = self.steady_shot("the menu", unlike=framed, least=2000)
                opened.keep("wayland-menu-" + key.replace("+", "-"))
                p.key("Escape")
                closed = self.steady_shot("the menu gone", unlike=opened, least=2000)
                closed.keep("wayland-menu-closed-" + key.replace("+", "-"))
                self.assertLess(closed.differs_from(framed, inside), 2000,
                                "the window looks as it did before the menu")
                # The window has the keys back, and its title bar says so.
                # (Qt places the title anew at each painting of the bar, a
                # few pixels off its first place: the bar is not compared
                # pixel by pixel.)
                self.assertGreater(closed.bright(title), framed.bright(title) * 0.8,
                                   "the title bar is drawn active again")
        self.assertTrue(p.running())
        p.quit()


class ClientArea:
    """The main window's client area on the screen, for the helpers that
    find its controls: inside the frame Qt draws."""

    def __init__(self, window_box):
        x, y, w, h = window_box
        self.box = (x + BORDER, y + TITLE, w - 2 * BORDER, h - TITLE - BORDER)

    def client(self):
        return self.box


class Controls(WaylandTest):
    """The position bar under weston's pointer while the film plays, the tip
    over it, and a double click on the video."""

    def test_the_bar_the_tip_and_the_double_click_under_the_pointer(self):
        p = self.start([media("film.mp4")])  # 60 s
        wait_until(lambda: self.shot().colourful() > 20000, "the film plays")
        p.wait_playing()
        p.media_control("Pause")
        framed = self.steady_shot("the paused film")
        area = ClientArea(framed.window_box(self.desktop))
        p.media_control("Play")
        wait_until(lambda: p.position() > 2_000_000, "playing again")

        # Dragged to the middle while it plays, held for many ticks.
        thumb = position_bar_point(area, p.position() / 60e6)
        to = position_bar_point(area, 0.5)
        xdo("mousemove", *thumb)
        xdo("mousedown", 1)
        try:
            for step in range(1, 11):
                xdo("mousemove", thumb[0] + (to[0] - thumb[0]) * step // 10, thumb[1])
                time.sleep(0.03)
            settle(1.5)
        finally:
            xdo("mouseup", 1)
        wait_until(lambda: 29_000_000 <= p.position() <= 35_000_000, "from the middle on")
        xdo("mousemove", *position_bar_point(area, 0.25))
        xdo("click", 1)
        wait_until(lambda: 14_000_000 <= p.position() <= 19_000_000, "a click at a quarter")

        # The tip follows the pointer, within the window.
        p.media_control("Pause")
        x, y, w, h = area.client()
        bar_y = position_bar_point(area, 0)[1]
        above = (x, y, w, bar_y - 8 - y)  # where the tip stands, over the bar
        xdo("mousemove", x + w // 2, y + h - 25)  # the tool bar: no tip
        plain = self.steady_shot("paused, no tip")
        for fraction in (0.1, 0.5, 1.0):
            with self.subTest(fraction=fraction):
                px, py = position_bar_point(area, fraction)
                xdo("mousemove", px - 3, py)
                xdo("mousemove", px, py)
                tip = wait_until(
                    lambda: (lambda s: s.difference_box(plain, above) and s)(self.shot()),
                    "the tip shows")
                settle(1.0)  # the film's picture in it
                tip = self.shot()
                tx, _, tw, _ = tip.difference_box(plain, above)
                tip.keep(f"wayland-tip-{fraction}")
                self.assertGreaterEqual(tx, x)
                self.assertLessEqual(tx + tw, x + w)
                if fraction == 0.5:
                    self.assertLessEqual(abs(tx + tw // 2 - px), 3, "centred on the pointer")

        # A double click on the video: full screen, and back as F11 leaves.
        xdo("mousemove", x + w // 2, y + h // 3)
        before = self.steady_shot("the pointer over the video")
        xdo("click", "--repeat", 2, "--delay", 80, 1)
        full = self.steady_shot("full screen", unlike=before)
        full.keep("wayland-double-click-full-screen")
        self.assertGreater(full.colourful(), before.colourful(), "the picture fills the screen")
        # The pointer hides over the video after a while without movement.
        px, py = x + w // 2, y + h // 3
        xdo("mousemove", px + 1, py)
        xdo("mousemove", px, py)
        shown = self.shot()
        pointer = (px - 4, py - 4, 32, 40)
        wait_until(lambda: self.shot().difference_box(shown, pointer), "the pointer hides", 10)
        xdo("click", "--repeat", 2, "--delay", 80, 1)
        back = self.steady_shot("framed again", unlike=full)
        back.keep("wayland-double-click-back")
        self.assertLess(back.differs_from(before), 5000, "the window as it was")
        p.quit()


class OpenDialog(WaylandTest):
    def test_the_open_dialog_opens_a_typed_mkv_and_keeps_its_folder(self):
        # A Matroska film in the home folder, where the dialog opens the
        # first time; its name typed under the first filter, which does not
        # list it, opens it.
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                        media("film.mp4"), "-c", "copy", os.path.join(self.home, "film.mkv")],
                       check=True, timeout=120)
        p = self.start()
        alone = self.steady_shot("the main window", unlike=self.desktop)
        p.key("ctrl+o")
        dialog = self.steady_shot("the open dialog", unlike=alone)
        dialog.keep("wayland-open-dialog")
        xdo("type", "--delay", 20, "film.mkv")
        p.key("Return")
        wait_until(lambda: self.shot().colourful() > 20000, "the film's picture")
        p.wait_playing()
        p.quit()
        with open(os.path.join(self.home, ".local/state/velpa-player/last-folder"), "rb") as f:
            self.assertEqual(f.read(), (self.home + "\n").encode())


class Resume(WaylandTest):
    def test_a_film_quit_in_the_middle_starts_again_where_it_was(self):
        film = os.path.join(self.home, "long.mp4")
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f",
                        "lavfi", "-i", "testsrc=size=160x90:rate=5:duration=150", "-c:v",
                        "libx264", "-preset", "veryfast", "-crf", "40", "-pix_fmt", "yuv420p",
                        film], check=True, timeout=120)
        p = self.start([film])
        p.wait_playing()
        p.seek(70_000_000)
        wait_until(lambda: 69_000_000 <= p.position() <= 75_000_000, "at 70 s")
        p.quit()
        self.assertEqual(p.process.returncode, 0)
        p = self.start([film])
        # The line over the video says so, for a few seconds.
        line = wait_until(lambda: (lambda s: s if s.notice() > 2000 else None)(self.shot()),
                          "the line over the video", timeout=10)
        line.keep("wayland-resume-line")
        wait_until(lambda: 69_000_000 <= p.position() <= 75_000_000,
                   "resumed at 70 s after a restart")
        wait_until(lambda: self.shot().notice() == 0, "the line goes after a while", timeout=10)
        p.quit()


class IdleInhibit(WaylandTest):
    def setUp(self):
        super().setUp()
        if not FAKE_IDLE:
            self.skipTest("VELPA_FAKE_IDLE_SERVICE is not set")
        self.service = subprocess.Popen([FAKE_IDLE, "--portal"])
        self.addCleanup(self.service.wait)
        self.addCleanup(self.service.kill)
        wait_until(lambda: self.fake("Calls") is not None, "the fake portal is on the bus")

    def fake(self, method):
        return dbus_call("org.velpa.test.IdleService", "/", "org.velpa.test.IdleService." + method)

    def held(self):
        return int(re.search(r"int32 (\d+)", self.fake("Active")).group(1))

    def test_the_screen_may_not_go_idle_while_the_film_plays(self):
        p = self.start([media("film.mp4")])
        wait_until(lambda: self.held() == 1, "the portal is asked to keep the screen on")
        p.wait_playing()
        p.media_control("Pause")
        wait_until(lambda: self.held() == 0, "paused: let go")
        p.media_control("Play")
        wait_until(lambda: self.held() == 1, "playing again")
        p.quit()
        self.assertEqual(self.held(), 0, "let go at the end")
        self.assertIn("portal Inhibit - 8", self.fake("Calls"))


if __name__ == "__main__":
    unittest.main()
