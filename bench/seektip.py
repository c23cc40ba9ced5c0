#!/usr/bin/env python3
"""The position bar's tip over a 1080p film, measured on the real player
under Xvfb with the ping probe (e2e/pingprobe.cpp) and real pointer moves
(XTest):

- the longest unanswered ping while the pointer sweeps the bar from end to
  end (goal <= 100 ms, as every stall figure);
- the delay from the pointer stopping to the picture of that point in the
  tip (goal <= 250 ms; the worst of several stops);
- the player's resident memory while it only plays, and while the picture
  helper (the second engine instance) is alive.

The film is red in its middle for ten seconds, blue for the next ten, and so
on, so that the picture of a point can be told from the one before it.

    seektip.py --build DIR [--short]
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from run import Xvfb, base_env, settle, write_home  # noqa: E402
from stalls import PingProbe  # noqa: E402

MAIN = "Велпа*"
TIP = "0*"  # the tip's title is the time under the pointer
SEGMENT = 10  # seconds of one colour


def make_film(path, seconds):
    """1080p, a key frame every 2 s, a coloured box in the middle third."""
    colour = "if(eq(mod(floor(t/%d)\\,2)\\,0)\\,1\\,0)" % SEGMENT
    subprocess.run(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=10:duration=%d" % seconds,
         "-vf", "drawbox=x=iw/3:y=ih/3:w=iw/3:h=ih/3:t=fill:color=red:enable='%s',"
                "drawbox=x=iw/3:y=ih/3:w=iw/3:h=ih/3:t=fill:color=blue:enable='1-%s'"
         % (colour, colour),
         "-c:v", "libx264", "-preset", "ultrafast", "-g", "20", "-pix_fmt", "yuv420p", path],
        check=True)


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return math.nan


def colour(text):
    r, g, b = (int(v) for v in text.split(","))
    if r > 150 and g < 90 and b < 90:
        return "red"
    if b > 150 and r < 90 and g < 90:
        return "blue"
    return None


def visible(p, title):
    v = p.command("visible " + title, "visible")
    if v == "none":
        return None
    _, x, y, w, h = v.split()
    return int(x), int(y), int(w), int(h)


def session(probe, player, env, film, seconds, r):
    p = PingProbe(probe, player, env)
    try:
        p.wait_title("Велпа.Плеер ")
        p.settle()
        p.main()
        p.click((122, -25))  # the play button
        deadline = time.monotonic() + 60
        while "1920x1080" not in p.title():
            if time.monotonic() > deadline:
                p.shot("seektip-not-started")
                raise RuntimeError("the film never started: %r" % p.title())
            p.wait(0.05)
        p.wait(2)  # playing on: the player never idles now
        r["rss_playing"] = rss_mb(p.pid)

        x, y, w, h = visible(p, MAIN)
        # The bar: from the window's left margin to the clock, 20 px high
        # above the 46 px tool bar; a click seeks where the thumb's centre
        # (7 px from each end) goes.
        left, right = 2 + 2 + 2 + 7, w - 2 - 50 - 2 - 7
        bar_y = h - 2 - 46 - 10

        def point(t):
            return round(left + (right - left) * t / seconds)

        p.stall()
        for px in range(left - 8, right + 9, 6):
            p.command("move %d %d" % (px, bar_y), "moved")
            p.wait(0.012)
        p.wait(0.3)
        r["sweep"] = p.stall()
        p.shot("seektip-sweep")

        worst = 0.0
        for t in [SEGMENT * i + SEGMENT / 2 for i in range(int(seconds // SEGMENT))]:
            want = "red" if int(t // SEGMENT) % 2 == 0 else "blue"
            p.command("move %d %d" % (point(t), bar_y), "moved")
            t0 = time.monotonic()
            seen, matches = None, 0
            while True:
                tip = visible(p, TIP)
                # The tip where the pointer now is (centred on it, within
                # the screen's left edge), its
                # picture (160 x 90 under a 1 px border and a 3 px margin)
                # of the wanted colour twice in a row.
                if tip and abs(tip[0] - max(0, x + point(t) - tip[2] // 2)) <= 2:
                    tx, ty, tw, _ = tip
                    seen = p.command("pixel %d %d" % (tx + tw // 2, ty + 4 + 45), "pixel")
                    matches = matches + 1 if colour(seen) == want else 0
                    if matches == 2:
                        break
                if time.monotonic() - t0 > 10:
                    raise RuntimeError("no %s picture at %.0f s (tip %s, seen %s)"
                                       % (want, t, tip, seen))
            worst = max(worst, (time.monotonic() - t0) * 1000.0)
            p.wait(0.3)
        r["delay"] = worst
        r["rss_helper"] = rss_mb(p.pid)
        p.shot("seektip-picture")
    finally:
        p.quit()


def missing_tools(build):
    missing = [t for t in ("Xvfb", "ffmpeg") if not shutil.which(t)]
    if not os.path.exists(os.path.join(build, "bench", "velpa_pingprobe")):
        missing.append("velpa_pingprobe")
    return missing


def rows(build, short):
    """The table rows (label, name, value, unit, goal) of run.py."""
    missing = missing_tools(build)
    if missing:
        print("tip measurements skipped: missing %s" % ", ".join(missing))
        return []
    player = os.path.join(build, "velpa-player")
    probe = os.path.join(build, "bench", "velpa_pingprobe")
    seconds = 60 if short else 120
    r = {}
    with tempfile.TemporaryDirectory(prefix="velpa-seektip-") as work, Xvfb() as x:
        film = os.path.join(work, "film.mp4")
        make_film(film, seconds)
        home = os.path.join(work, "home")
        write_home(home, [film], 0)
        try:
            session(probe, player, base_env(x.display, home), film, seconds, r)
        except (RuntimeError, subprocess.TimeoutExpired, OSError) as e:
            print("  tip session failed: %s" % e, file=sys.stderr)
    return [
        ("Pointer sweep over the bar, 1080p film (max stall)", "stall_seek_tip_sweep_ms",
         r.get("sweep", math.nan), "ms", "<= 100"),
        ("Pointer stop to the tip's picture, 1080p (worst)", "seek_tip_picture_ms",
         r.get("delay", math.nan), "ms", "<= 250"),
        ("Resident memory, playing the 1080p film", "rss_playing_mb",
         r.get("rss_playing", math.nan), "MB", None),
        ("Resident memory, playing with the picture helper", "rss_seek_tip_mb",
         r.get("rss_helper", math.nan), "MB", None),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--short", action="store_true")
    a = ap.parse_args()
    if missing_tools(a.build):
        rows(a.build, a.short)
        return 77
    table = rows(a.build, a.short)
    width = max(len(t[0]) for t in table)
    print()
    for label, _, value, unit, goal in table:
        print("%-*s  %12.3f  %-4s  %s" % (width, label, value, unit, goal or ""))
    print()
    for _, name, value, _, _ in table:
        print("bench: %s=%.3f" % (name, value))
    return 1 if any(math.isnan(t[2]) for t in table) else 0


if __name__ == "__main__":
    sys.exit(main())
