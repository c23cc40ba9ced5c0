"""The desktop's media controls as a real MPRIS client drives them: playerctl
against the real player under Xvfb with openbox, on a private session bus
(run-on-session-bus.sh)."""

import os
import subprocess
import time
import unittest

from realx import (PLAYLIST, SETTINGS, PlayerTest, read_settings, settings_text, silence,
                   wait_until, xdo)



def playerctl(*args):
    done = subprocess.run(["playerctl", "-p", "velpa", *args], capture_output=True, text=True,
                          timeout=30)
    return done.stdout.strip() + done.stderr.strip()


class MediaControls(PlayerTest):
    def setUp(self):
        super().setUp()
        self.song = os.path.join(self.home, "song.wav")
        silence(self.song, 60)
        self.documents({SETTINGS: settings_text(Form={"Top": 100, "Left": 100}),
                        PLAYLIST: (self.song + "\n").encode()})
        self.p = self.start(extra={"DBUS_SESSION_BUS_ADDRESS":
                                   os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
        wait_until(lambda: playerctl("status") == "Stopped", "the player on the bus")

    def position(self):
        try:
            return float(playerctl("position"))
        except ValueError:
            return -1.0

    def test_seek_loop_and_shuffle(self):
        playerctl("play")
        wait_until(lambda: playerctl("status") == "Playing", "playing")
        playerctl("pause")  # a still position to compare with
        wait_until(lambda: playerctl("status") == "Paused", "paused")
        playerctl("position", "20")
        wait_until(lambda: 19.5 <= self.position() <= 20.5, "at 20 s")
        playerctl("position", "5-")
        wait_until(lambda: 14.5 <= self.position() <= 15.5, "5 s back")
        playerctl("position", "10+")
        wait_until(lambda: 24.5 <= self.position() <= 25.5, "10 s on")

        for command, setting, shown in (("loop", "Playlist", "Playlist"),
                                        ("shuffle", "On", "On")):
            self.assertEqual(playerctl(command), "None" if command == "loop" else "Off")
            self.assertEqual(playerctl(command, setting), "")
            wait_until(lambda: playerctl(command) == shown, f"{command} {setting}")
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)
        values = read_settings(self.p.read(SETTINGS))
        self.assertEqual((values["List", "Repeat"], values["List", "Shuffle"]), ("1", "1"))

    def test_the_volume_follows_the_thumb_while_it_is_dragged(self):
        # The volume bar, by the client area: 195 px wide, its right end
        # 105 px from the window's right edge. Its right end is full volume,
        # where a first run without a stored volume has the thumb.
        x, y, w, h = self.p.main.client()
        bar_right, bar_y = x + w - 105, y + h - 26
        thumb, silent = bar_right - 8, bar_right - 195 - 20
        self.assertEqual(float(playerctl("volume")), 1.0)
        xdo("mousemove", "--sync", thumb, bar_y)
        xdo("mousedown", 1)
        try:
            for step in range(1, 11):
                xdo("mousemove", "--sync", thumb + (silent - thumb) * step // 10, bar_y)
                time.sleep(0.03)
            # Still held: the volume is already there.
            wait_until(lambda: float(playerctl("volume")) < 0.05, "silence during the drag")
        finally:
            xdo("mouseup", 1)
        self.p.close_main()
        self.assertEqual(self.p.wait_exit(), 0)
        self.assertEqual(float(read_settings(self.p.read(SETTINGS))["List", "Volume"]), 1.0)

if __name__ == "__main__":
    unittest.main()
