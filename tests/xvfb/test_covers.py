"""Sound with a picture in the real player under Xvfb with openbox: the
picture fills the video area, the window stays a sound file's, and the
desktop's media controls (playerctl on a private session bus) read the tags
and one copy of the picture in the user's cache folder."""

import os
import re
import shutil
import stat
import subprocess
import unittest
from urllib.parse import unquote, urlparse

from realx import (MAIN_TITLE, PLAYLIST, SETTINGS, PlayerTest, run, settings_text, wait_until)

MEDIA = os.environ.get("VELPA_TEST_MEDIA", "")


def playerctl(*args):
    done = subprocess.run(["playerctl", "-p", "velpa", *args], capture_output=True, text=True,
                          timeout=30)
    return done.stdout.strip()


def near_pixels(path, colour, geometry):
    """How many pixels of the screenshot's region (WxH+X+Y) are within a few
    per cent of the colour, and the box around them (w, h)."""
    out = run("convert", path, "-crop", geometry, "+repage", "-alpha", "off", "-fuzz", "8%",
              "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
              "-format", "%[fx:round(mean*w*h)] %@", "info:").split()
    count = int(out[0]) if out else 0
    box = re.match(r"(\d+)x(\d+)", out[1]) if len(out) > 1 else None
    return count, (int(box[1]), int(box[2])) if box and count else (0, 0)


class Covers(PlayerTest):
    def setUp(self):
        super().setUp()
        if not MEDIA:
            self.skipTest("VELPA_TEST_MEDIA is not set")
        music = os.path.join(self.home, "music")
        os.makedirs(music)
        self.songs = []
        for name in ("song.mp3", "song.m4a"):
            self.songs.append(shutil.copy(os.path.join(MEDIA, "covers", name), music))
        self.documents({SETTINGS: settings_text(Form={"Top": 50, "Left": 50}),
                        PLAYLIST: "".join(s + "\n" for s in self.songs).encode()})
        self.cache = os.path.join(self.home, ".cache", "velpa-player")
        self.p = self.start(extra={"DBUS_SESSION_BUS_ADDRESS":
                                   os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") == "Stopped", "the player on the bus")

    def cover(self, colour, name):
        """The pixels of that colour in the main window's client area: how
        many, and the size of the box around them."""
        x, y, w, h = self.p.main.client()
        path = os.path.join(self.home, name + ".png")
        run("import", "-window", "root", path)
        self.p.screenshot(name)
        return near_pixels(path, colour, f"{w}x{h}+{x}+{y}")

    def assert_fitted(self, colour, name, aspect):
        """The picture fills the video area's height or width, its shape kept."""
        count, (w, h) = wait_until(lambda: (lambda c: c if c[0] > 20000 else None)(
            self.cover(colour, name)), f"{name} on the screen")
        self.assertGreater(count, 0.95 * w * h, "one solid box")
        self.assertAlmostEqual(w / h, aspect, delta=0.05)
        _, _, cw, ch = self.p.main.client()
        self.assertTrue(h > ch * 0.6 or w > cw * 0.9, f"{w}x{h} in a {cw}x{ch} window")

    def art_file(self):
        url = playerctl("metadata", "mpris:artUrl")
        return unquote(urlparse(url).path) if url.startswith("file://") else ""

    def test_the_cover_shows_and_the_media_controls_read_the_tags(self):
        subprocess.run(["playerctl", "-p", "velpa", "play"], timeout=30)
        wait_until(lambda: playerctl("metadata", "xesam:title") == "Песня", "the title tag")
        self.assertEqual(playerctl("metadata", "xesam:artist"), "Исполнитель")
        self.assertEqual(playerctl("metadata", "xesam:album"), "Альбом")
        first = wait_until(self.art_file, "the picture's copy")
        self.assertEqual(os.path.dirname(first), self.cache)
        self.assertEqual(stat.S_IMODE(os.stat(first).st_mode), 0o600)
        self.assertEqual(os.listdir(self.cache), [os.path.basename(first)])
        self.assertIn("300x200", run("identify", first))
        # Sound, not video: no picture size in the caption.
        title = self.p.main.title()
        self.assertTrue(title.startswith(MAIN_TITLE + " : song"), title)
        self.assertNotIn("px)", title)
        # The picture is on the screen, fitted to the video area.
        self.assert_fitted("#ff00ff", "cover-mp3", 300 / 200)

        subprocess.run(["playerctl", "-p", "velpa", "next"], timeout=30)
        wait_until(lambda: playerctl("metadata", "xesam:title") == "Song", "the m4a's title")
        self.assertEqual(playerctl("metadata", "xesam:artist"), "Singer")
        second = wait_until(lambda: self.art_file() not in ("", first) and self.art_file(),
                            "the m4a's picture's copy")
        self.assertEqual(os.listdir(self.cache), [os.path.basename(second)])
        self.assertNotIn("px)", self.p.main.title())
        self.assert_fitted("#00ffff", "cover-m4a", 200 / 300)
        self.assertEqual(self.cover("#ff00ff", "cover-m4a-no-mp3")[0], 0)

        self.p.close_main()
        self.p.wait_exit()
        self.assertEqual(os.listdir(self.cache), [], "the copy is removed at exit")


if __name__ == "__main__":
    unittest.main()
