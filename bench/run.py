#!/usr/bin/env python3
"""Velpa Player benchmarks: the micro-benchmarks (Google Benchmark) and the
end-to-end comparison with mpv under Xvfb, printed as one table. Every figure
is also printed once as a machine line "bench: NAME=VALUE".

    run.py --build DIR [--short] [--runs N] [--only micro|e2e]

--short runs each benchmark once with short playback windows: it only shows
that everything still builds and runs (CI). The figures of a short run mean
nothing. Exit code 77 when the end-to-end part has nothing to run on (no
Xvfb, mpv or X probe) and was asked for alone.
"""
import argparse
import collections
import json
import math
import os
import pwd
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


# --- playlists ---------------------------------------------------------------

WORDS = ("Love Night River Blue Dancing Summer Rain Heart Fire Road Moon Golden Silent Wild "
         "Home Dreams Electric Stone Ocean Shadow Light Broken City Time").split()
CYRILLIC = "Ночь Река Лето Дождь Сердце Дорога Луна Звезда Город Ветер".split()
EXTENSIONS = (".mp3", ".flac", ".ogg", ".m4a", ".mp4", ".mkv")


def make_entries(count, root="/home/user"):
    """Entries shaped like a music folder (about 80 characters, one name in
    five Cyrillic, one entry in twenty a link); the same list every time."""
    r = random.Random(20240611)
    out = []
    for _ in range(count):
        artist = r.randrange(5000)
        words = CYRILLIC if r.randrange(5) == 0 else WORDS
        if r.randrange(20) == 0:
            out.append("http://radio.example.net/stream/%d/%s_%s.mp3"
                       % (artist, r.choice(WORDS), r.choice(WORDS)))
            continue
        pick = lambda n: " ".join(r.choice(words) for _ in range(n))
        out.append("%s/Music/%s %d/%s (%d)/%02d - %s%s" % (
            root, pick(1 + r.randrange(2)), artist, pick(1 + r.randrange(3)),
            1960 + r.randrange(64), 1 + r.randrange(19), pick(1 + r.randrange(4)),
            r.choice(EXTENSIONS)))
    return out


def write_places(home, entries, count):
    """The player's file of remembered places with `count` entries, as a
    user who watched that many films has it."""
    folder = os.path.join(home, ".local", "state", "velpa-player")
    os.makedirs(folder, exist_ok=True)
    lines = ["velpa-player places 1", "resume on"]
    for i, e in enumerate(entries[:count]):
        lines.append("%d\t%d\t%d\t%s\t%s\t" % ((60 + i) * 10_000_000, 1 + i % 2, i % 3,
                                                  ("1", "1.5", "0.75")[i % 3],
                                                  e.replace("%", "%25")))
    lines.append("end %d" % min(count, len(entries)))
    with open(os.path.join(folder, "places"), "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("utf-8"))
    os.chmod(os.path.join(folder, "places"), 0o600)


def write_home(home, entries, last):
    docs = os.path.join(home, "Documents")
    os.makedirs(docs, exist_ok=True)
    with open(os.path.join(docs, "Velpa.Player.listbox.ini"), "wb") as f:
        f.write("".join(e + "\r\n" for e in entries).encode("utf-8"))
    with open(os.path.join(docs, "Velpa.Player.settings.ini"), "wb") as f:
        f.write(b"[Form]\r\nTop=0\r\nLeft=0\r\n[List]\r\nLast=%d\r\n" % last)


# --- processes ---------------------------------------------------------------

def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def rss_mib(pid):
    with open("/proc/%d/statm" % pid) as f:
        return int(f.read().split()[1]) * PAGE / 2**20


def cpu_over(pid, seconds):
    """CPU seconds per second of wall time over the next `seconds`."""
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def settle(pid, quiet=0.02, step=0.25, limit=120.0):
    """Waits until the process has used less than `quiet` CPU seconds per
    second over one step; returns the seconds waited."""
    t0 = time.monotonic()
    while time.monotonic() - t0 < limit:
        if cpu_over(pid, step) < quiet:
            break
    return time.monotonic() - t0


class Probe:
    """One program under the X probe (see e2e/xprobe.cpp)."""

    def __init__(self, probe, argv, env, timeout=60, ready_title=None):
        ready = ["--ready-title", ready_title] if ready_title else []
        self.proc = subprocess.Popen([probe, "--timeout", str(timeout)] + ready + ["--"] + argv,
                                     env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.values = {}
        self.read_until("shown_ms")
        shown = float(self.values["shown_ms"])
        # Shown, and with the start-up work done that the title waits for.
        self.ready_ms = max(shown, float(self.read_until("title_ms"))) if ready_title else shown
        self.pid = int(self.values["pid"])

    def read_until(self, key):
        while key not in self.values:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("probe ended before %s: %s" % (key, self.values))
            k, _, v = line.strip().partition("=")
            if k == "error":
                raise RuntimeError("probe: %s" % v)
            self.values[k] = v
        return self.values[key]

    def command(self, text, key):
        self.values.pop(key, None)
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return self.read_until(key)

    def click(self, x, y):
        self.command("click %d %d" % (x, y), "clicked")

    def video_ms(self):
        return float(self.command("video", "video_ms"))

    def geometry(self):
        w, h = self.command("geometry", "geometry").split("x")
        return int(w), int(h)

    def quit(self):
        end_probe(self.proc)


def end_probe(proc):
    """Tells a probe to end its program and itself, and waits for it."""
    try:
        proc.stdin.write("quit\n")
        proc.stdin.close()
    except BrokenPipeError:
        pass
    proc.wait(timeout=30)


class Xvfb:
    def __enter__(self):
        r, w = os.pipe()
        # -noreset: by default the server resets when its last client goes,
        # and refuses connections meanwhile; the next session would not start.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "+extension", "GLX", "-noreset"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)


# --- the micro-benchmarks ----------------------------------------------------

def run_micro(build, short):
    exe = os.path.join(build, "bench", "velpa_bench")
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        args = [exe, "--benchmark_out=" + out.name, "--benchmark_out_format=json"]
        if short:
            args += ["--benchmark_min_time=0.000001"]
        else:
            args += ["--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"]
        subprocess.run(args, check=True, stdout=sys.stderr)
        data = json.load(open(out.name))
    ms = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"]).split("/real_time")[0]
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
        ms[name] = b["real_time"] * scale
    return ms


# --- end to end --------------------------------------------------------------

# The main window's title once the player has restored its playlist and
# settings: the end of its start-up.
PLAYER_READY_TITLE = "Велпа.Плеер "

# The play button, from the main window's bottom-left corner: the tool bar is
# the window's bottom 46 pixels, and the button the third in it.
PLAY_BUTTON = (124, 25)

# The size the player's main window takes for the clip (its video area is
# 4 pixels narrower and 70 lower); the peers' windows get the video area's.
PLAYER_WINDOW = (817, 540)

# mpv as the peers run it: no on-screen controller, the file kept open at its
# end, and without a sound card the sound decoded and dropped, as the player
# does (--audio-fallback-to-null).
MPV_COMMON = ["--osc=no", "--keep-open=yes", "--audio-fallback-to-null=yes", "--really-quiet"]


class Peer:
    """A program to compare with: how to start it idle, with a file and with a
    playlist, and the Debian package it comes from."""

    def __init__(self, key, label, binary, idle, with_file, package, refuses_root=False):
        self.key, self.label, self.binary, self.package = key, label, binary, package
        self.idle = idle            # [] -> argv, or None: no idle window
        self.with_file = with_file  # (path, width, height, work) -> argv
        self.refuses_root = refuses_root

    def start(self, argv, home):
        """argv as run in `home`: a program that refuses to run as root (VLC)
        runs as nobody when the bench is root, as CI is."""
        if not (self.refuses_root and os.geteuid() == 0):
            return argv
        nobody = pwd.getpwnam("nobody")
        for d in (home, os.path.join(home, "runtime")):
            os.chown(d, nobody.pw_uid, nobody.pw_gid)
        return ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                "--clear-groups", "--"] + argv


def mpv_peer(vo):
    # mpv refuses OpenGL that runs on the processor unless told otherwise.
    vo_args = ["--vo=" + vo] + (["--gpu-sw=yes"] if vo == "gpu" else [])

    def with_file(path, width, height, work):
        return (["mpv"] + vo_args + MPV_COMMON
                + ["--input-ipc-server=" + os.path.join(work, "mpv-%s.sock" % vo),
                   "--geometry=%dx%d" % (width, height), path])
    return Peer("mpv_" + vo, "mpv --vo=" + vo, "mpv",
                lambda: ["mpv"] + vo_args + ["--force-window=immediate", "--idle=yes"],
                with_file, "mpv")


# The peers of `--peers`; without it only the first, mpv drawing with X11 as
# the player does under Xvfb, which the goals compare with.
PEERS = [
    mpv_peer("x11"),
    mpv_peer("gpu"),
    Peer("vlc", "VLC", "vlc", lambda: ["vlc", "--no-qt-privacy-ask"],
         lambda path, w, h, work: ["vlc", "--no-qt-privacy-ask", "--no-video-title-show",
                                   "--no-qt-video-autoresize", "--aout=adummy",
                                   "--width=%d" % w, "--height=%d" % h, path], "vlc",
         refuses_root=True),
    Peer("celluloid", "Celluloid", "celluloid", lambda: ["celluloid", "--new-window"],
         lambda path, w, h, work: ["celluloid", "--new-window",
                                   "--mpv-geometry=%dx%d" % (w, h), path], "celluloid"),
    Peer("smplayer", "SMPlayer", "smplayer", lambda: ["smplayer"],
         lambda path, w, h, work: ["smplayer", path], "smplayer"),
]


def make_clip(path, seconds):
    if os.path.exists(path):
        return
    tmp = path + ".part.mp4"
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                    "-t", str(seconds), "-c:v", "libx264",
                    "-preset", "veryfast" if seconds > 10 else "ultrafast", "-crf", "23",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", tmp], check=True)
    os.rename(tmp, path)


def base_env(display, home):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "MPV_"))}
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8",
               QT_QPA_PLATFORM="xcb")
    env.pop("LC_ALL", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


def process_tree(pid):
    """The process and its descendants (SMPlayer runs mpv as a child)."""
    children = collections.defaultdict(list)
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children[ppid].append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children.get(p, [])
    return out


def tree_sum(pid, read):
    """`read` summed over the process and its children; a child that has
    just gone counts nothing."""
    total = 0.0
    for p in process_tree(pid):
        try:
            total += read(p)
        except OSError:
            pass
    return total


def tree_cpu_seconds(pid):
    return tree_sum(pid, cpu_seconds)


def tree_rss_mib(pid):
    return tree_sum(pid, rss_mib)


def tree_cpu_over(pid, seconds):
    c0, t0 = tree_cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (tree_cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def tree_schedstat(pid):
    """{(pid, tid): (nanoseconds on a processor, times run)} of every thread
    of the process and its children, from /proc/PID/task/TID/schedstat: the
    scheduler's own count in nanoseconds, where /proc/PID/stat counts whole
    clock ticks (one tick in 10 s is already 0.1 %)."""
    out = {}
    for p in process_tree(pid):
        try:
            tids = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/schedstat" % (p, tid)) as f:
                    on_cpu, _, slices = f.read().split()[:3]
                out[(p, tid)] = (int(on_cpu), int(slices))
            except (OSError, ValueError):
                pass
    return out


def idle_cost(pid, seconds):
    """(CPU in percent of one processor, wake-ups per second) of the process
    and its children over the next `seconds`, from the scheduler's counts. A
    wake-up is a time a thread was put on a processor. A thread that starts
    meanwhile counts in full; one that ends meanwhile is left out, and so is
    the time it ran before it ended."""
    s0, t0 = tree_schedstat(pid), time.monotonic()
    time.sleep(seconds)
    s1, t1 = tree_schedstat(pid), time.monotonic()
    ns = runs = 0
    for task, (on_cpu, slices) in s1.items():
        before = s0.get(task, (0, 0))
        ns += on_cpu - before[0]
        runs += slices - before[1]
    return 100 * ns / 1e9 / (t1 - t0), runs / (t1 - t0)


def mpv_ipc(sock_path, *command):
    s = socket.socket(socket.AF_UNIX)
    s.connect(sock_path)
    s.sendall((json.dumps({"command": list(command)}) + "\n").encode())
    s.recv(4096)
    s.close()


def write_m3u(path, entries):
    with open(path, "w", encoding="utf-8") as f:
        f.write("#EXTM3U\n" + "".join(e + "\n" for e in entries))


class Figures:
    """Per-run figures of each program. A figure is a list with one place per
    run, None where that run's session failed, so that figures of the same
    run can be paired."""

    def __init__(self, runs):
        self.runs = runs
        self.values = collections.defaultdict(lambda: [None] * runs)
        self.failed = collections.Counter()  # program -> sessions failed
        self.sessions = collections.Counter()  # program -> sessions tried

    def put(self, run, key, value):
        self.values[key][run] = value

    def have(self, key):
        return [v for v in self.values.get(key, []) if v is not None]

    def median(self, key):
        v = self.have(key)
        return (statistics.median(v), len(v)) if v else (math.nan, 0)

    def spread(self, *keys):
        """(min, median, max, count) of every value of the keys together."""
        v = [x for k in keys for x in self.have(k)]
        if not v:
            return math.nan, math.nan, math.nan, 0
        return min(v), statistics.median(v), max(v), len(v)

    def ratios(self, key, base):
        """The ratios run by run, where both figures are there."""
        return [a / b for a, b in zip(self.values.get(key, []), self.values.get(base, []))
                if a is not None and b is not None and b > 0]

    def ratio(self, key, base):
        """The median of the ratios run by run: both figures from the same
        run, taken minutes apart at most, so load that comes and goes on the
        machine falls on both."""
        pairs = self.ratios(key, base)
        return (statistics.median(pairs), len(pairs)) if pairs else (math.nan, 0)


def run_e2e(build, short, runs, start_runs, paused_s, work, peers):
    player = os.path.join(build, "velpa-player")
    probe = os.path.join(build, "bench", "velpa_xprobe")
    play_s, rss_at_s = (2, 2) if short else (20, 10)
    # Absolute: the .m3u's entries are taken relative to its own folder.
    seconds = 8 if short else 32
    clip = os.path.abspath(os.path.join(build, "bench", "clip-1080p-%ds.mp4" % seconds))
    make_clip(clip, seconds)

    big = 1_000_000
    entries = make_entries(big)
    clip_row = 50_000
    lists = {
        "100k": entries[:clip_row] + [clip] + entries[clip_row:100_000 - 1],
        "1m": entries[:clip_row] + [clip] + entries[clip_row:big - 1],
        "1": [clip],
    }
    homes = {}
    for name, lst in lists.items():
        homes[name] = os.path.join(work, "home-" + name)
        write_home(homes[name], lst, 0 if name == "1" else clip_row)
    # The same 100,000 entries, and 1,000 places remembered.
    homes["100k-places"] = os.path.join(work, "home-100k-places")
    write_home(homes["100k-places"], lists["100k"], clip_row)
    write_places(homes["100k-places"], entries, 1000)
    # The peers' nearest equivalent of the player's restored playlist: the
    # same 100,000 entries as an .m3u, the clip first so that it plays.
    m3u = os.path.join(work, "list-100k.m3u")
    write_m3u(m3u, [clip] + lists["100k"][:clip_row] + lists["100k"][clip_row + 1:])

    f = Figures(runs)
    starts = Figures(start_runs)
    width, height = PLAYER_WINDOW[0] - 4, PLAYER_WINDOW[1] - 70

    def player_start(x, run):
        # The player with 100,000 entries until its start-up is done.
        p = Probe(probe, [player], base_env(x.display, homes["100k"]),
                  ready_title=PLAYER_READY_TITLE)
        try:
            starts.put(run, "player.start", p.ready_ms)
        finally:
            p.quit()

    def player_start_places(x, run):
        # The same start-up with 1,000 remembered places.
        p = Probe(probe, [player], base_env(x.display, homes["100k-places"]),
                  ready_title=PLAYER_READY_TITLE)
        try:
            starts.put(run, "player.start_places", p.ready_ms)
        finally:
            p.quit()

    def mpv_start(key):
        # mpv idle until its window shows, right after one of the player's.
        def session(x, run):
            p = peer_probe(x, PEERS[0], PEERS[0].idle())
            try:
                starts.put(run, key, p.ready_ms)
            finally:
                p.quit()
        session.__name__ = "mpv_start"
        return session

    def player_file(x, run):
        # "Open with": the clip on the command line, one entry in the
        # playlist, until the video shows; then playing and paused.
        p = Probe(probe, [player, clip], base_env(x.display, homes["1"]))
        try:
            f.put(run, "player.file_frame", p.video_ms())
            t0 = time.monotonic()
            time.sleep(1)
            f.put(run, "player.play_cpu", tree_cpu_over(p.pid, play_s))
            time.sleep(max(0.0, rss_at_s - (time.monotonic() - t0)))
            f.put(run, "player.rss", tree_rss_mib(p.pid))
            p.click(*PLAY_BUTTON)
            time.sleep(1)
            cpu, wakeups = idle_cost(p.pid, paused_s)
            f.put(run, "player.paused_cpu", cpu)
            f.put(run, "player.paused_wakeups", wakeups)
        finally:
            p.quit()

    def player_memory(x, run):
        # The player's memory for a million entries: settled with them,
        # against settled with one.
        for name in ("1m", "1"):
            p = Probe(probe, [player], base_env(x.display, homes[name]),
                      ready_title=PLAYER_READY_TITLE)
            try:
                waited = settle(p.pid)
                if name == "1m":
                    f.put(run, "player.start_1m", p.ready_ms)
                    f.put(run, "player.settle_1m", p.ready_ms + waited * 1000)
                f.put(run, "player.rss_" + name, rss_mib(p.pid))
            finally:
                p.quit()

    def peer_probe(x, peer, argv):
        env = base_env(x.display, os.path.join(work, "home-" + peer.key))
        return Probe(probe, peer.start(argv, env["HOME"]), env)

    def peer_idle(peer):
        def session(x, run):
            p = peer_probe(x, peer, peer.idle())
            try:
                f.put(run, peer.key + ".start", p.ready_ms)
            finally:
                p.quit()
        return session

    def peer_file(peer):
        def session(x, run):
            p = peer_probe(x, peer, peer.with_file(clip, width, height, work))
            try:
                f.put(run, peer.key + ".file_frame", p.video_ms())
                t0 = time.monotonic()
                time.sleep(1)
                f.put(run, peer.key + ".play_cpu", tree_cpu_over(p.pid, play_s))
                time.sleep(max(0.0, rss_at_s - (time.monotonic() - t0)))
                f.put(run, peer.key + ".rss", tree_rss_mib(p.pid))
                if peer.key.startswith("mpv_"):
                    mpv_ipc(os.path.join(work, "mpv-%s.sock" % peer.key[4:]),
                            "set_property", "pause", True)
                    time.sleep(1)
                    cpu, wakeups = idle_cost(p.pid, paused_s)
                    f.put(run, peer.key + ".paused_cpu", cpu)
                    f.put(run, peer.key + ".paused_wakeups", wakeups)
            finally:
                p.quit()
        return session

    def peer_playlist(peer):
        # Started with the 100,000-entry .m3u until the clip, its first
        # entry, shows.
        def session(x, run):
            p = peer_probe(x, peer, peer.with_file(m3u, width, height, work))
            try:
                f.put(run, peer.key + ".list_frame", p.video_ms())
                time.sleep(2)
                f.put(run, peer.key + ".list_rss", tree_rss_mib(p.pid))
            finally:
                p.quit()
        return session

    def player_playlist(x, run):
        # The player's nearest equivalent: the 100,000 entries restored, then
        # the clip played from the list (the play button plays its entry).
        p = Probe(probe, [player], base_env(x.display, homes["100k"]),
                  ready_title=PLAYER_READY_TITLE)
        try:
            settle(p.pid)
            p.click(*PLAY_BUTTON)
            f.put(run, "player.list_frame", p.ready_ms + p.video_ms())
            time.sleep(2)
            f.put(run, "player.list_rss", tree_rss_mib(p.pid))
        finally:
            p.quit()

    chosen = PEERS if peers else PEERS[:1]
    available = [q for q in chosen if shutil.which(q.binary)]
    missing = [q for q in chosen if q not in available]
    # The starts: player, mpv, player with places, mpv, round after round,
    # so that load coming and going on the machine falls on each alike.
    compared = PEERS[0] in available
    start_sessions = [("player", player_start)]
    if compared:
        start_sessions.append((PEERS[0].key, mpv_start(PEERS[0].key + ".start")))
    start_sessions.append(("player", player_start_places))
    if compared:
        start_sessions.append((PEERS[0].key, mpv_start(PEERS[0].key + ".start_2")))
    # One run: every program in turn, in the same order, so that each ratio
    # pairs figures taken within a minute or two of each other.
    sessions = [("player", player_file), ("player", player_memory)]
    for q in available:
        if q is not PEERS[0]:
            sessions.append((q.key, peer_idle(q)))
        sessions.append((q.key, peer_file(q)))
    if peers:
        sessions.append(("player", player_playlist))
        sessions += [(q.key, peer_playlist(q)) for q in available]

    def take(x, sessions, run):
        for who, session in sessions:
            f.sessions[who] += 1
            try:
                session(x, run)
            except (RuntimeError, subprocess.TimeoutExpired, OSError, ValueError) as e:
                # Counted and shown; the figures of that run are left out.
                f.failed[who] += 1
                print("  %s (%s) failed: %s" % (session.__name__, who, e), file=sys.stderr)

    with Xvfb() as x:
        for run in range(start_runs):
            print("start round %d of %d" % (run + 1, start_runs), file=sys.stderr)
            take(x, start_sessions, run)
        for run in range(runs):
            print("end-to-end run %d of %d" % (run + 1, runs), file=sys.stderr)
            take(x, sessions, run)
    return f, starts, available, missing


# --- the table ---------------------------------------------------------------

def from_runs(n, runs):
    """Says so when a figure comes from fewer runs than asked."""
    return "" if n >= runs else "%d of %d runs" % (n, runs)


def spread_note(lo, hi, fmt="%.1f"):
    return ("min " + fmt + ", max " + fmt) % (lo, hi)


def start_rows(s, rounds):
    """The alternated starts, each with its spread: (label, name, value,
    unit, goal, note, (min, max)). A comparison whose figures spread wider
    than the difference of their medians says that it shows no difference."""
    rows = []
    spreads = {}

    def figure(label, name, *keys):
        lo, med, hi, n = s.spread(*keys)
        spreads[name] = (lo, med, hi)
        note = spread_note(lo, hi) if n else ""
        if n and n < rounds * len(keys):
            note += "; %d of %d runs" % (n, rounds * len(keys))
        rows.append((label, name, med, "ms", None, note, (lo, hi)))

    def ratio(name, key, base, a, b, goal):
        pairs = s.ratios(key, base)
        value = statistics.median(pairs) if pairs else math.nan
        note = spread_note(min(pairs), max(pairs), "%.3f") if pairs else ""
        lo_a, med_a, hi_a = spreads[a]
        lo_b, med_b, hi_b = spreads[b]
        wider = max(hi_a - lo_a, hi_b - lo_b)
        if wider > abs(med_a - med_b):
            note += "; spread %.1f ms > difference %.1f ms: no difference shown" % (
                wider, abs(med_a - med_b))
        rows.append(("  ratio (median of rounds)", name, value, "", goal, note,
                     (min(pairs), max(pairs)) if pairs else None))

    figure("Start to window shown, 100k entries restored", "start_ms", "player.start")
    figure("mpv --force-window=immediate --idle=yes", "mpv_start_ms",
           "mpv_x11.start", "mpv_x11.start_2")
    ratio("ratio_start", "player.start", "mpv_x11.start", "start_ms", "mpv_start_ms", "<= 1.0")
    figure("The same, 1,000 places remembered", "start_places_ms", "player.start_places")
    ratio("ratio_start_places", "player.start_places", "player.start",
          "start_places_ms", "start_ms", "<= 1.05")
    return rows


def e2e_rows(f, runs):
    """The player against mpv --vo=x11, the lightest peer under Xvfb, each
    figure from the same run as its peer's."""
    rows = []

    def figure(label, name, key, unit, goal=None):
        value, n = f.median(key)
        rows.append((label, name, value, unit, goal, from_runs(n, runs)))

    def ratio(name, key, base, goal):
        value, n = f.ratio(key, base)
        rows.append(("  ratio (median of runs)", name, value, "", goal, from_runs(n, runs)))

    figure("Launch with the clip to first frame", "first_frame_ms", "player.file_frame", "ms")
    figure("mpv --vo=x11, the same", "mpv_first_frame_ms", "mpv_x11.file_frame", "ms")
    ratio("ratio_first_frame", "player.file_frame", "mpv_x11.file_frame", "<= 1.0")
    figure("CPU per second of playback", "play_cpu", "player.play_cpu", "s/s")
    figure("mpv --vo=x11, same clip and size", "mpv_play_cpu", "mpv_x11.play_cpu", "s/s")
    ratio("ratio_play_cpu", "player.play_cpu", "mpv_x11.play_cpu", "<= 1.0")
    figure("Resident memory after 10 s of playback", "rss_mb", "player.rss", "MiB")
    figure("mpv --vo=x11", "mpv_rss_mb", "mpv_x11.rss", "MiB")
    ratio("ratio_rss", "player.rss", "mpv_x11.rss", "<= 1.0")
    figure("CPU while paused", "paused_cpu_pct", "player.paused_cpu", "%", "<= 0.15")
    figure("mpv while paused", "mpv_paused_cpu_pct", "mpv_x11.paused_cpu", "%")
    ratio("ratio_paused_cpu", "player.paused_cpu", "mpv_x11.paused_cpu", "<= 1.5")
    figure("Wake-ups per second while paused", "paused_wakeups_per_s",
           "player.paused_wakeups", "/s")
    figure("mpv, the same", "mpv_paused_wakeups_per_s", "mpv_x11.paused_wakeups", "/s")
    figure("Start to window shown, 1M entries restored", "start_1m_ms", "player.start_1m", "ms")
    figure("Start to settled, 1M entries", "settle_1m_ms", "player.settle_1m", "ms")
    extra = [a - b for a, b in zip(f.values["player.rss_1m"], f.values["player.rss_1"])
             if a is not None and b is not None]
    rows.append(("Extra memory for 1M entries", "rss_1m_mb",
                 statistics.median(extra) if extra else math.nan, "MiB", "<= 200",
                 from_runs(len(extra), runs)))
    rows.append(("End-to-end sessions that failed", "failed_sessions",
                 float(sum(f.failed.values())), "", None,
                 "of %d" % sum(f.sessions.values())))
    return rows


def peer_table(f, starts, runs, start_runs, available, absent):
    """One line per program: medians of its runs, and how many of its
    sessions failed. Also printed as "bench: peer_<program>_<figure>" lines."""
    columns = [("start", "idle start ms", "%.0f"), ("file_frame", "file to frame ms", "%.0f"),
               ("play_cpu", "CPU s/s", "%.3f"), ("rss", "memory MiB", "%.1f"),
               ("list_frame", "100k list frame ms", "%.0f"), ("list_rss", "100k list MiB", "%.1f")]
    head = "%-16s" % "Program" + "".join("%20s" % c[1] for c in columns) + "  failed"
    lines = ["Side by side (medians; a figure from fewer runs says so)", head]
    programs = [("player", "Velpa Player")] + [(q.key, q.label) for q in available]
    for key, label in programs:
        cells = []
        for column, _, fmt in columns:
            value, n = f.median(key + "." + column)
            asked = runs
            if column == "start" and key in ("player", PEERS[0].key):
                # The alternated starts.
                _, value, _, n = starts.spread(key + ".start", key + ".start_2")
                asked = start_runs * (1 if key == "player" else 2)
            text = "-" if n == 0 else fmt % value + ("" if n >= asked else " (%d/%d)" % (n, asked))
            cells.append("%20s" % text)
            if n:
                lines_key = "peer_%s_%s" % (key, column)
                f.values.setdefault("__lines", []).append("bench: %s=%.3f" % (lines_key, value))
        lines.append("%-16s" % label + "".join(cells) +
                     "  %d of %d" % (f.failed[key], f.sessions[key]))
    for q in absent:
        lines.append("%-16s not installed (%s)" % (q.label, q.package))
    lines.append("")
    lines += f.values.get("__lines", [])
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--start-runs", type=int, default=9,
                    help="rounds of the alternated starts (player, mpv, player, mpv)")
    ap.add_argument("--paused-seconds", type=float, default=60,
                    help="how long CPU and wake-ups are counted while paused")
    ap.add_argument("--only", choices=("micro", "e2e"))
    ap.add_argument("--peers", action="store_true",
                    help="compare with every peer installed, not only mpv --vo=x11")
    a = ap.parse_args()
    runs = 1 if a.short else a.runs
    start_runs = 1 if a.short else max(a.start_runs, 1)
    paused_s = 2 if a.short else a.paused_seconds
    peer_rows = []

    rows = []  # (label, name, value, unit, goal)

    if a.only != "e2e":
        ms = run_micro(a.build, a.short)
        key = lambda name: max(v for k, v in ms.items() if k.startswith(name))
        rows += [
            ("Load playlist, UTF-8, 100k", "load_100k_ms",
             ms["BM_LoadPlaylist/utf:8/entries:100000"], "ms", None),
            ("Load playlist, UTF-8, 1M", "load_1m_ms",
             ms["BM_LoadPlaylist/utf:8/entries:1000000"], "ms", "<= 500"),
            ("Load playlist, UTF-16, 100k", "load_utf16_100k_ms",
             ms["BM_LoadPlaylist/utf:16/entries:100000"], "ms", None),
            ("Load playlist, UTF-16, 1M", "load_utf16_1m_ms",
             ms["BM_LoadPlaylist/utf:16/entries:1000000"], "ms", None),
            ("Save playlist, UTF-8, 1M (fsync)", "save_1m_ms",
             ms["BM_SavePlaylist/utf:8/entries:1000000"], "ms", "<= 500"),
            ("Save playlist, UTF-16, 1M (fsync)", "save_utf16_1m_ms",
             ms["BM_SavePlaylist/utf:16/entries:1000000"], "ms", None),
            ("Search keystroke, 1M rows (slowest key)", "filter_1m_ms",
             key("BM_SearchKeystroke/"), "ms", "<= 50"),
            ("Next across 100k missing files", "next_100k_missing_ms",
             ms["BM_NextOverMissing/entries:100000"], "ms", "<= 150"),
            ("Restore sequence, 1M entries", "restore_1m_ms",
             ms["BM_RestoreSequence/entries:1000000"], "ms", None),
            ("100 ms tick while paused", "tick_paused_us",
             ms["BM_TickPaused"] * 1000, "us", None),
            ("Drop of a folder of 10,000 files on the playlist", "drop_folder_10k_ms",
             ms["BM_DropOnPlaylist/files:0"], "ms", "<= 100"),
            ("Drop of 10,000 files on the playlist", "drop_files_10k_ms",
             ms["BM_DropOnPlaylist/files:1"], "ms", "<= 100"),
            ("Read 1,000 remembered places (each start and leave)", "read_places_1k_ms",
             ms["BM_ReadPlaces/places:1000"], "ms", None),
        ]

    if a.only != "micro":
        probe = os.path.join(a.build, "bench", "velpa_xprobe")
        missing = [t for t in ("Xvfb", "mpv", "ffmpeg") if not shutil.which(t)]
        if not os.path.exists(probe):
            missing.append("velpa_xprobe")
        if missing:
            print("end-to-end comparison skipped: missing %s" % ", ".join(missing))
            if a.only == "e2e":
                return 77
        else:
            with tempfile.TemporaryDirectory(prefix="velpa-e2e-") as work:
                os.chmod(work, 0o755)  # the clip's list, for a peer run as nobody
                f, starts, available, absent = run_e2e(a.build, a.short, runs, start_runs,
                                                       paused_s, work, a.peers and not a.short)
            rows += start_rows(starts, start_runs) + e2e_rows(f, runs)
            peer_rows = (peer_table(f, starts, runs, start_runs, available, absent)
                         if a.peers else [])

    if a.only is None:
        import stalls  # the main window's stalls (stalls.py)
        rows += stalls.rows(a.build, a.short)
        import seektip  # the position bar's tip over a 1080p film (seektip.py)
        rows += seektip.rows(a.build, a.short)

    width = max(len(r[0]) for r in rows) if rows else 0
    print()
    print("%-*s  %12s  %-4s  %s" % (width, "Benchmark" + (" (short run)" if a.short else ""),
                                    "value", "", "goal"))
    for label, _, value, unit, goal, *note in rows:
        print("%-*s  %12.3f  %-4s  %-8s %s" % (width, label, value, unit, goal or "",
                                              note[0] if note else ""))
    print()
    for line in peer_rows:
        print(line)
    if peer_rows:
        print()
    for _, name, value, *rest in rows:
        print("bench: %s=%.3f" % (name, value))
        if len(rest) > 3 and rest[3]:
            print("bench: %s_min=%.3f" % (name, rest[3][0]))
            print("bench: %s_max=%.3f" % (name, rest[3][1]))
    # A figure that no run produced means a benchmark no longer works.
    return 1 if any(math.isnan(r[2]) for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
