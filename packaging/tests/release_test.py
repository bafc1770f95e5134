#!/usr/bin/env python3
"""Releases N and N+1 made by scripts/release.py from a built tree, as a
player meets them: N's .tar.gz unpacked into an empty folder and started on
the test display with its own data folder; then N+1 served as the update by
a loopback HTTP server, offered in the real window, accepted, installed over
the bundle and restarted into. A package whose signature does not verify,
one cut short and a kill at each step of the install each leave N starting
and working. Runs under scripts/with-display."""
import argparse
import fnmatch
import hashlib
import http.server
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
from checks import APP_ID, RELEASE, SOURCE, check, summary

sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from test_deadline import scaled, wait_for

NEXT_NOTES = "- Starts faster\n- Shows the update's notes\n  on two lines\n"


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# --- The update server -----------------------------------------------------------

class Server:
    """Publishes one release description and packages; what it serves can change
    while it runs: no description (404), a delayed one, a cut-short package."""

    def __init__(self):
        self.lock = threading.Lock()
        self.files = {}
        self.hold = None  # an event the description's answer waits for
        self.held = threading.Event()  # a description request is waiting
        self.cut = set()
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                with server.lock:
                    server.requests.append(self.path)
                    body = server.files.get(self.path)
                    hold = server.hold if self.path.endswith("latest.json") else None
                    cut = self.path in server.cut
                if hold:
                    server.held.set()
                    hold.wait(30)
                if body is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    if cut:  # the connection drops halfway
                        self.wfile.write(body[: len(body) // 2])
                        self.wfile.flush()
                        self.close_connection = True
                        self.connection.shutdown(2)
                    else:
                        self.wfile.write(body)
                except OSError:
                    pass

        # A port of its own: two trees tested at once on one machine never meet.
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.host = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def publish(self, release_dir, latest=None, hold=None, cut=False):
        """The release of `release_dir` (its latest.json, or `latest` in its place)."""
        with self.lock:
            self.files.clear()
            self.cut.clear()
            self.hold = hold
            self.held.clear()
            if release_dir:
                for name in os.listdir(release_dir):
                    with open(os.path.join(release_dir, name), "rb") as f:
                        self.files["/launcher-updates/" + name] = f.read()
                if latest is not None:
                    self.files["/launcher-updates/latest.json"] = json.dumps(latest).encode()
                if cut:
                    self.cut = {p for p in self.files if p.endswith(".update.tar.gz")}

    def fetched(self, suffix):
        with self.lock:
            return sum(1 for p in self.requests if p.endswith(suffix))


# --- The player's machine --------------------------------------------------------

def xdotool(*args):
    proc = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return proc.stdout.strip() if proc.returncode == 0 else ""


def window(name):
    """The first visible window of exactly this name, or ""."""
    out = xdotool("search", "--onlyvisible", "--name", f"^{re.escape(name)}$")
    return out.splitlines()[0] if out else ""


def geometry(win):
    out = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", win).splitlines() if "=" in line)
    return int(out.get("X", 0)), int(out.get("Y", 0)), int(out.get("WIDTH", 0)), int(out.get("HEIGHT", 0))


SCREEN = (1600, 1000)


def shot():
    """The screen as RGB bytes."""
    proc = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True)
    return proc.stdout if len(proc.stdout) == SCREEN[0] * SCREEN[1] * 3 else None


def pixels(image, box, step=4):
    """The pixels of a box (x, y, width, height) of the screen, every `step`th."""
    x0, y0, w, h = box
    for y in range(max(0, y0), min(SCREEN[1], y0 + h), step):
        row = y * SCREEN[0] * 3
        for x in range(max(0, x0), min(SCREEN[0], x0 + w), step):
            i = row + x * 3
            yield image[i], image[i + 1], image[i + 2]


def light_part(image, box):
    """How much of the box is light: the welcome's panel is, the launcher's pages are dark."""
    values = [r + g + b > 600 for r, g, b in pixels(image, box)]
    return sum(values) / max(1, len(values))


def changed_part(a, b, box):
    pairs = list(zip(pixels(a, box), pixels(b, box)))
    return sum(1 for p, q in pairs if sum(abs(x - y) for x, y in zip(p, q)) > 30) / max(1, len(pairs))


def welcome_box(win):
    """Where the welcome's choices lie in the launcher window."""
    x, y, w, h = geometry(win)
    return x + w * 6 // 100, y + h * 40 // 100, w * 55 // 100, h * 30 // 100


def save_shot(name):
    folder = os.environ.get("TOLVA_TEST_ARTIFACTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name)], capture_output=True)


def shows_welcome(limit=40):
    """The launcher window, once it shows the welcome; "" when it does not."""
    def ready():
        win = window("Tolva Launcher")
        if not win or window("Tolva"):
            return ""
        image = shot()
        return win if image and light_part(image, welcome_box(win)) > 0.5 else ""
    return wait_for(ready, limit)


class Launcher:
    """The bundle's start script, run as the player runs it; its output lines
    (the pages' console messages among them) are kept."""

    def __init__(self, bundle, env, extra_env=None):
        self.lines = []
        self.cond = threading.Condition()
        full = dict(env, **(extra_env or {}))
        # A terminal, as the player's: the web process writes the pages'
        # console lines through stdio, which holds them back on a pipe.
        main, side = pty.openpty()
        self.proc = subprocess.Popen([os.path.join(bundle, "tolva")], cwd=env["HOME"], env=full, stdin=subprocess.DEVNULL,
                                     stdout=side, stderr=side, start_new_session=True)
        os.close(side)
        threading.Thread(target=self._read, args=(main,), daemon=True).start()

    def _read(self, fd):
        pending = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # every writer gone
                chunk = b""
            if not chunk:
                break
            pending += chunk
            *whole, pending = pending.split(b"\n")
            with self.cond:
                self.lines.extend(l.decode(errors="replace").rstrip("\r") for l in whole)
                self.cond.notify_all()
        os.close(fd)
        with self.cond:
            self.lines.append(None)  # the end
            self.cond.notify_all()

    def wait_line(self, pattern, limit=60, start=0):
        """The index of the first line from `start` on that matches, or None."""
        deadline = time.monotonic() + scaled(limit)
        with self.cond:
            i = start
            while True:
                while i < len(self.lines):
                    line = self.lines[i]
                    if line is None:
                        return None
                    if re.search(pattern, line):
                        return i
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def output(self):
        with self.cond:
            return "\n".join(l for l in self.lines if l is not None)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(scaled(10))
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        else:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def make_host_tools(folder, record):
    """Programs of the host that the launcher starts; each writes down the
    environment it was given."""
    os.makedirs(folder, exist_ok=True)
    clang = shutil.which("clang++-19") or "/usr/bin/clang++-19"
    for name, then in (("xdg-open", "exit 0"), ("clang++", f'exec {clang} "$@"')):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\nenv -0 > "{record}/{name}.$$"\n{then}\n')
        os.chmod(path, 0o755)


def recorded_envs(record, name):
    envs = []
    for entry in sorted(os.listdir(record)):
        if entry.startswith(name + "."):
            with open(os.path.join(record, entry), "rb") as f:
                items = [i.decode(errors="replace") for i in f.read().split(b"\0") if i]
            envs.append(dict(i.split("=", 1) for i in items if "=" in i))
    return envs


def packed_program(release_dir, version):
    """The SHA-256 of the program the release's update package holds."""
    with tarfile.open(os.path.join(release_dir, f"tolva-launcher-{version}-linux-amd64.update.tar.gz")) as t:
        return hashlib.sha256(t.extractfile("tolva-launcher").read()).hexdigest()


def unpack(tarball, into):
    os.makedirs(into)
    with tarfile.open(tarball) as t:
        t.extractall(into, filter="data")
    (name,) = os.listdir(into)
    return os.path.join(into, name)


# --- The steps -------------------------------------------------------------------

def make_releases(args, work):
    def release(out, *extra):
        proc = subprocess.run([sys.executable, RELEASE, "release", "--build", args.build, "--key", args.key, "--out", out,
                               "--base-url", args.host + "/launcher-updates/", *extra], capture_output=True, text=True)
        check(proc.returncode == 0, f"release {extra}: {proc.stderr}")
        return out

    n = release(os.path.join(work, "release-n"), "--launcher", args.launcher, "--version", args.version)
    notes = os.path.join(work, "notes.md")
    with open(notes, "w") as f:
        f.write(NEXT_NOTES)
    nxt = release(os.path.join(work, "release-next"), "--launcher", args.next, "--version", args.next_version,
                  "--notes", notes)
    # One folder each: the player's archive, the update package, its signature and the description.
    for folder, version in ((n, args.version), (nxt, args.next_version)):
        names = sorted(os.listdir(folder))
        check(names == sorted([f"tolva-{version}-linux-amd64.tar.gz", f"tolva-launcher-{version}-linux-amd64.update.tar.gz",
                               f"tolva-launcher-{version}-linux-amd64.update.tar.gz.sig", "latest.json"]),
              f"the release folder holds {names}")
    latest = json.load(open(os.path.join(nxt, "latest.json")))
    check(latest["version"] == args.next_version and latest["notes"] == NEXT_NOTES, f"latest.json: {latest}")
    check(latest["builds"][0]["url"] == f"{args.host}/launcher-updates/tolva-launcher-{args.next_version}-linux-amd64.update.tar.gz",
          f"the package's address: {latest['builds'][0]}")
    # The update package holds what the updater installs, and nothing else.
    with tarfile.open(os.path.join(nxt, f"tolva-launcher-{args.next_version}-linux-amd64.update.tar.gz")) as t:
        tops = {m.name.split("/")[0] for m in t.getmembers()}
        check(tops == {"tolva-launcher", "resources"}, f"the update package's entries: {tops}")
        check(all(m.isfile() or m.isdir() for m in t.getmembers()), "the update package holds links")
    # A release whose launcher does not carry the key's public half is refused.
    other_key = os.path.join(work, "other.pem")
    subprocess.run([sys.executable, RELEASE, "key", other_key], capture_output=True, check=True)
    proc = subprocess.run([sys.executable, RELEASE, "release", "--build", args.build, "--key", other_key, "--out",
                           os.path.join(work, "refused"), "--launcher", args.launcher, "--version", args.version],
                          capture_output=True, text=True)
    check(proc.returncode == 1 and "does not carry the public key" in proc.stderr and not os.path.exists(os.path.join(work, "refused")),
          f"a release with another key: {proc.returncode} {proc.stderr}")
    # The key command never overwrites a key.
    proc = subprocess.run([sys.executable, RELEASE, "key", other_key], capture_output=True, text=True)
    check(proc.returncode == 1 and "never overwritten" in proc.stderr, f"a second key over the first: {proc.stderr}")
    return n, nxt


class Player:
    """One player's machine: an empty folder with N unpacked, a home and data
    folder of its own, and the host's programs."""
    count = 0

    def __init__(self, args, work, n):
        Player.count += 1
        self.root = os.path.join(work, f"player-{Player.count}")
        self.home = os.path.join(self.root, "home")
        self.record = os.path.join(self.root, "record")
        hostbin = os.path.join(self.root, "hostbin")
        os.makedirs(self.home)
        os.makedirs(self.record)
        make_host_tools(hostbin, self.record)
        # Any folder: one whose name has a space.
        self.bundle = unpack(os.path.join(n, f"tolva-{args.version}-linux-amd64.tar.gz"), os.path.join(self.root, "my games"))
        self.data = os.path.join(self.root, "data")
        self.env = {
            "DISPLAY": os.environ["DISPLAY"], "HOME": self.home, "LANG": "C.UTF-8",
            "PATH": f"{hostbin}:/usr/local/bin:/usr/bin:/bin",
            "XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"), "GTK_THEME": "Adwaita:dark",
            "XDG_RUNTIME_DIR": os.path.join(self.root, "run"),
            "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
            "TOLVA_TEST_UPDATE_HOST": args.host,
        }
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.pending = os.path.join(self.data, APP_ID, "update-pending.json")
        self.program = os.path.join(self.bundle, "tolva-launcher")

    def start(self):
        return Launcher(self.bundle, self.env)

    def starts_and_works(self, server, n, what):
        """What is installed starts again, with nothing newer offered: its check
        ends and the welcome shows."""
        server.publish(n)
        launcher = self.start()
        try:
            check(shows_welcome(60), f"{what}: the launcher does not start again and show its welcome\n{launcher.output()[-3000:]}")
            leftovers = [e for e in os.listdir(self.bundle) if e.startswith(".tolva-update-")]
            check(not leftovers, f"{what}: the install's work folder is left: {leftovers}")
            check(not os.path.exists(self.pending), f"{what}: a pending update is left")
        finally:
            launcher.stop()


def first_start(args, work, server, n):
    """N's archive unpacked into an empty folder and started: the welcome shows,
    and the programs it starts have the host's environment."""
    player = Player(args, work, n)
    # Nothing of the build tree in the bundle: it runs from anywhere.
    for folder, _, files in os.walk(player.bundle):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            for tree in {os.path.abspath(args.build), SOURCE}:
                check(tree.encode() not in data, f"{path} names {tree}")
    check(os.path.isfile(os.path.join(player.bundle, "resources", "kit", "kit.json")), "the bundle has no kit")
    desktop = os.path.join(player.bundle, "share", "applications", f"{APP_ID}.desktop")
    proc = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    check(proc.returncode == 0 and not proc.stdout.strip(), f"the bundle's desktop entry: {proc.stdout}")
    server.publish(n)
    launcher = player.start()
    try:
        shown = shows_welcome(60)
        save_shot("release-first-start.png")
        check(shown, f"the bundle's launcher does not show its welcome\n{launcher.output()[-3000:]}")
        check(server.fetched("latest.json") == 1, "the start's check did not ask the update server")
        # The compiler check ran the host's clang++: with the host's environment, not the bundle's.
        envs = wait_for(lambda: recorded_envs(player.record, "clang++"), 60)
        check(envs, f"no program the launcher started was seen\n{launcher.output()[-3000:]}")
        for env in envs:
            bundle_vars = sorted(k for k in env if k in ("APPDIR", "LD_LIBRARY_PATH", "GTK_THEME"))
            check(not bundle_vars, f"a child has the bundle's variables: {bundle_vars}")
            check(env.get("PATH") == player.env["PATH"], f"a child's PATH: {env.get('PATH')}")
            check(player.bundle not in env.get("XDG_DATA_DIRS", ""), f"a child's XDG_DATA_DIRS: {env.get('XDG_DATA_DIRS')}")
        # While the launcher itself runs with them.
        with open(f"/proc/{launcher.proc.pid}/environ", "rb") as f:
            own = dict(i.decode().split("=", 1) for i in f.read().split(b"\0") if b"=" in i)
        check(own.get("APPDIR") == player.bundle and own.get("PATH", "").startswith(player.bundle + ":")
              and own.get("LD_LIBRARY_PATH") == player.bundle + "/lib",
              f"the start script's variables: {own.get('APPDIR')} {own.get('PATH')} {own.get('LD_LIBRARY_PATH')}")
    finally:
        launcher.stop()


def accepted_update(args, work, server, n, nxt):
    """N+1 found while the launcher is open (the start's check answered late),
    offered in the window, accepted, installed and restarted into."""
    player = Player(args, work, n)
    n_program = sha(player.program)
    next_program = packed_program(nxt, args.next_version)
    answer = threading.Event()
    server.publish(nxt, hold=answer)
    launcher = player.start()
    try:
        check(server.held.wait(scaled(60)), "the start's check does not ask the update server")
        # The page stops waiting for it and shows the launcher; the answer comes then.
        shown = shows_welcome(30)
        if not check(shown, f"the launcher does not show while its check waits\n{launcher.output()[-3000:]}"):
            return
        box = geometry(shown)
        before = shot()
        answer.set()

        def offered():
            a = shot()
            time.sleep(0.3)
            b = shot()
            return a and b and changed_part(before, b, box) > 0.1 and changed_part(a, b, box) < 0.01
        asked = wait_for(offered, 30)
        save_shot("release-update-offered.png")
        if not check(asked, "the update is not offered in the launcher window"):
            return
        check(window("Tolva") == "", "the update window shows before the player accepts")
        # The player accepts: the question has the focus on "Later"; "Yes" is before it.
        xdotool("windowactivate", "--sync", shown)
        xdotool("key", "--clearmodifiers", "shift+Tab")
        xdotool("key", "--clearmodifiers", "Return")
        check(wait_for(lambda: window("Tolva"), 30), f"the update window does not show\n{launcher.output()[-3000:]}")
        restarted = wait_for(lambda: os.path.exists(f"/proc/{launcher.proc.pid}/exe") and
                             sha(f"/proc/{launcher.proc.pid}/exe") == next_program, 90)
        check(restarted, f"the launcher does not restart into N+1 (it ended with {launcher.proc.poll()}); the server "
                         f"was asked {server.requests[-6:]}\n{launcher.output()[-3000:]}")
        check(sha(player.program) == next_program and n_program != next_program, "the bundle's program is not N+1's")
        check(server.fetched(".update.tar.gz") == 1, "the package was not downloaded once")
        # N+1's page ends the update (the pending record goes) and shows the launcher.
        check(wait_for(lambda: not os.path.exists(player.pending), 60), "N+1 does not finish the update")
        check(shows_welcome(30), f"N+1's launcher does not show\n{launcher.output()[-3000:]}")
        save_shot("release-update-finished.png")
        check(launcher.proc.poll() is None, "the launcher ended")
    finally:
        launcher.stop()
    # N+1 starts again on its own, with nothing newer offered.
    player.starts_and_works(server, nxt, "N+1 started again")
    check(sha(player.program) == next_program, "N+1 is not the installed launcher")


def failed_update(args, work, server, n, nxt, how):
    """An update found at the start that fails: N stays whole and starts again."""
    player = Player(args, work, n)
    before = sha(player.program)
    latest = json.load(open(os.path.join(nxt, "latest.json")))
    if how == "signature":
        # N's signature: a real one, of another package.
        with open(os.path.join(n, f"tolva-launcher-{args.version}-linux-amd64.update.tar.gz.sig")) as f:
            latest["builds"][0]["signature"] = f.read().strip()
    server.publish(nxt, latest=latest, cut=(how == "cut"))
    launcher = player.start()
    try:
        # The start's check finds N+1 and installs it at once; the install fails and the launcher shows.
        check(wait_for(lambda: server.fetched(".update.tar.gz"), 60), f"{how}: the package is not downloaded")
        check(shows_welcome(60), f"{how}: the launcher window is not back\n{launcher.output()[-3000:]}")
        check(launcher.proc.poll() is None, f"{how}: the launcher ended")
        check(not os.path.exists(player.pending), f"{how}: a pending update is left")
    finally:
        launcher.stop()
    check(sha(player.program) == before, f"{how}: the bundle's program changed")
    player.starts_and_works(server, n, how)


def killed_update(args, work, server, n, nxt):
    """The launcher killed at each kind of step of the install: the next start
    has N whole, or N+1 whole and ending the update."""
    player = Player(args, work, n)
    pristine = os.path.join(work, "pristine")
    shutil.copytree(player.bundle, pristine, symlinks=True)
    log = os.path.join(work, "steps.log")
    n_program, next_program = sha(player.program), packed_program(nxt, args.next_version)
    shim = {"LD_PRELOAD": args.shim, "CRASH_ROOT": player.bundle, "CRASH_EXE": "tolva-launcher"}

    # One install to list its steps, stopped once the restarted launcher is up.
    server.publish(nxt)
    listing = Launcher(player.bundle, player.env, dict(shim, CRASH_LOG=log))
    try:
        installed = wait_for(lambda: sha(player.program) == next_program and not any(
            e.startswith(".tolva-update-") for e in os.listdir(player.bundle)), 180)
        check(installed, "the listing install does not end")
        check(shows_welcome(60), "N+1 does not show after the listing install")
    finally:
        listing.stop()
    if not check(os.path.exists(log), f"the install's steps were not listed\n{listing.output()[-3000:]}"):
        return
    steps = [line.split(" ", 2) for line in open(log).read().splitlines()]
    check(len(steps) > 10, f"the install's steps: {len(steps)}")

    # The first step of each kind outside the resources' files (each folder
    # made, each rename, each mark), one write among those files, and the last.
    # Each is named by its call, its path (the work folder's random name left
    # open) and how many such steps came before it, and the shim counts those
    # in the run it kills: a step count that moves with the timing cannot miss.
    def pattern(step):
        return "".join("[" + c + "]" if c in "*?[" else c for c in f"{step[1]} {step[2]}")

    def point(i):
        key = pattern(steps[i])
        key = re.sub(r"\.tolva-update-[^/ ]+", ".tolva-update-*", key)
        return key, sum(1 for st in steps[: i + 1] if re.fullmatch(fnmatch.translate(key), f"{st[1]} {st[2]}"))

    first = {}
    for i, st in enumerate(steps):
        if not re.search(r"resources(\.old)?/", st[2]):
            first.setdefault(point(i)[0], i)
    inside = [i for i, st in enumerate(steps) if st[1] == "write" and "/unpacking/resources/" in st[2]]
    chosen = sorted(set(first.values()) | set(inside[len(inside) // 2:][:1]) | {len(steps) - 1})
    print(f"the install has {len(steps)} steps; killing at {len(chosen)} of them", flush=True)
    for i in chosen:
        match, nth = point(i)
        at = f"{nth} of '{match}'"
        shutil.rmtree(player.bundle)
        shutil.copytree(pristine, player.bundle, symlinks=True)
        shutil.rmtree(player.data, ignore_errors=True)
        server.publish(nxt)
        killed = Launcher(player.bundle, player.env, dict(shim, CRASH_MATCH=match, CRASH_AT=str(nth), CRASH_DO="kill"))
        try:
            killed.proc.wait(scaled(120))
        except subprocess.TimeoutExpired:
            check(False, f"killed at step {at}: the launcher was not killed\n{killed.output()[-3000:]}")
        killed.stop()
        installed = sha(player.program)
        check(installed in (n_program, next_program), f"killed at step {at}: the program is neither N nor N+1")
        player.starts_and_works(server, nxt if installed == next_program else n, f"killed at step {at}")
        check(os.path.isfile(os.path.join(player.bundle, "resources", "kit", "kit.json")),
              f"killed at step {at}: the kit is gone")


def main():
    parser = argparse.ArgumentParser()
    for name in ("build", "key", "launcher", "version", "next", "next-version", "shim"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--only", help="run these parts: start, accept, signature, cut, kill (comma-separated)")
    args = parser.parse_args()
    for name in ("build", "key", "launcher", "next", "shim"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    # A session bus of the test's own, as a player's desktop has; what the
    # launchers start on it ends with it.
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           text=True, start_new_session=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    try:
        return run_parts(args)
    finally:
        bus.terminate()
        bus.wait()


def run_parts(args):
    with tempfile.TemporaryDirectory(prefix="tolva-release-test-") as work:
        server = Server()
        args.host = server.host
        n, nxt = make_releases(args, work)
        parts = {
            "start": lambda: first_start(args, work, server, n),
            "accept": lambda: accepted_update(args, work, server, n, nxt),
            "signature": lambda: failed_update(args, work, server, n, nxt, "signature"),
            "cut": lambda: failed_update(args, work, server, n, nxt, "cut"),
            "kill": lambda: killed_update(args, work, server, n, nxt),
        }
        for name, part in parts.items():
            if args.only and name not in args.only.split(","):
                continue
            print(f"--- {name}", flush=True)
            part()
    return summary()


if __name__ == "__main__":
    sys.exit(main())
