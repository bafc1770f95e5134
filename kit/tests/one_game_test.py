#!/usr/bin/env python3
"""One game per saves folder, whoever starts it, with the real programs.

The game program that the launcher builds from the project's kit runs on one
saves folder while a second process tries what a player might: a second
launch_game, a launcher killed with SIGKILL during play and started again,
the game started bare (as its desktop entry does), the saves commands and
tolva-build --always. Every round hashes the saves folder and the runtime
before and after: one game runs, the other start or change is refused, and
nothing changed. A tolva-build killed mid-compile takes its compilers with it.

  one_game_test.py TOLVA_INVOKE TOLVA_BUILD FIXTURE_XEX VERSIONS KIT [ROUNDS]
"""
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

invoke, build_tool, make_xex, versions, kit = sys.argv[1:6]
rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 20
LOCK = ".tolva-game.lock"

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from test_deadline import scaled, wait_for  # noqa: E402


class Failure(Exception):
    pass


def wait_until(what, predicate, seconds, last=lambda: ""):
    if not wait_for(predicate, seconds, poll=0.02):
        raise Failure(f"waited {scaled(seconds):.0f} s for {what}; last seen: {last()}")


def pids():
    return [int(p) for p in os.listdir("/proc") if p.isdigit()]


def readlink(path):
    try:
        return os.readlink(path)
    except OSError:
        return None


def stat_fields(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    # The name is in parentheses and may hold spaces.
    name = text[text.index("(") + 1:text.rindex(")")]
    rest = text[text.rindex(")") + 2:].split()
    return {"name": name, "state": rest[0], "ppid": int(rest[1]), "pgrp": int(rest[2])}


def alive(pid):
    fields = stat_fields(pid)
    return fields is not None and fields["state"] != "Z"


root = tempfile.mkdtemp(prefix="tolva-one-game-")
started = []  # every Popen of the test, ended on every path
# The stand-in locks of a saves folder that cannot hold its own go into the test's folder too.
env = dict(os.environ, XDG_DATA_HOME=root, HOME=os.path.join(root, "home"), SDL_VIDEODRIVER="dummy",
           SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=os.path.join(root, "run"))
for name in ("TOLVA_STANDIN_MODULE", "VASTREL_API_URL", "TOLVA_LAUNCHER"):
    env.pop(name, None)
data = os.path.join(root, "com.dunmere3tolva.launcher")
runtime = os.path.join(data, "runtime")
program = os.path.join(runtime, "tolva")
# The default saves folder, in the test's own home.
saves = os.path.join(root, "home", "Documents", "Games Saves", "Dunmere3-Tolva")
game = os.path.join(root, "game")
runtime_build = os.path.join(root, "runtime-build")


def games():
    """The game programs of this test that are running."""
    real = os.path.realpath(program)
    return [p for p in pids() if readlink(f"/proc/{p}/exe") == real and alive(p)]


def holds_lock(pid):
    lock = os.path.realpath(os.path.join(saves, LOCK))
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    return any(readlink(f"/proc/{pid}/fd/{fd}") == lock for fd in fds)


def playing():
    running = games()
    return len(running) == 1 and holds_lock(running[0])


def call(*args, timeout=120):
    out = subprocess.run([invoke, "--versions", versions, *args], env=env, capture_output=True, text=True,
                         timeout=scaled(timeout))
    return out.stdout


def answer(out):
    for line in out.splitlines():
        record = json.loads(line)
        if "ok" in record:
            return record
    raise Failure("no answer in: " + out)


def start_launcher_game():
    """launch_game from a tolva-invoke of its own that stays until the game ends."""
    p = subprocess.Popen([invoke, "--versions", versions, "--timeout", str(int(scaled(300))), "--until", "game-exit",
                          "launch_game", '{"offline":true}'], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    started.append(p)
    wait_until("the launcher's game holding the saves lock", playing, 60, lambda: f"games {games()}")
    return p


def start_bare(wait=True):
    bare_env = dict(env)
    p = subprocess.Popen([program], cwd=runtime, env=bare_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True)
    started.append(p)
    if wait:
        wait_until("the bare game holding the saves lock", playing, 60, lambda: f"games {games()}")
    return p


def end_game():
    for pid in games():
        os.kill(pid, signal.SIGKILL)
    wait_until("the game's end", lambda: not games(), 30, lambda: f"games {games()}")


def finish(p):
    try:
        out, err = p.communicate(timeout=scaled(60))
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        raise Failure("a process did not end after its game: " + out + err)
    return out + err


def folder_hash(folder, skip=()):
    h = hashlib.sha256()
    for base, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if os.path.relpath(os.path.join(base, d), folder) not in skip)
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(base, name), folder)
            if rel in skip or name == LOCK:
                continue
            h.update(rel.encode("utf-8", "surrogateescape") + b"\0")
            with open(os.path.join(base, name), "rb") as f:
                h.update(f.read())
    return h.hexdigest()


def saves_hash():
    return folder_hash(saves)


def runtime_hash():
    # The game's logs and the settings file the launcher writes at each launch are not the program.
    return folder_hash(runtime, skip=("logs", "tolva.toml"))


def expect(condition, text):
    if not condition:
        raise Failure(text)


def refused_launch(out):
    record = answer(out)
    expect(record == {"ok": False, "value": {"kind": "alreadyRunning"}}, "not refused as alreadyRunning: " + out)


def rounds_of(name, body):
    for i in range(rounds):
        before = (saves_hash(), runtime_hash())
        try:
            body()
        finally:
            if games():
                end_game()
        after = (saves_hash(), runtime_hash())
        expect(before[0] == after[0], f"{name}, round {i + 1}: the saves folder changed")
        expect(before[1] == after[1], f"{name}, round {i + 1}: the runtime changed")
    print(f"ok: {name}, {rounds} rounds")


def two_launches():
    first = start_launcher_game()
    time.sleep(1)  # the player's second click, a second later
    refused_launch(call("launch_game", '{"offline":true}'))
    expect(len(games()) == 1, f"games running: {games()}")
    end_game()
    out = finish(first)
    expect('"event":"game-exit","payload":{"code":null,"success":false}' in out, "no end of the game: " + out)


def launcher_killed():
    first = start_launcher_game()
    first.kill()
    first.wait()
    expect(playing(), "the game did not outlive its launcher")
    refused_launch(call("launch_game", '{"offline":true}'))
    expect(len(games()) == 1, f"games running: {games()}")


def bare_beside_launcher():
    first = start_launcher_game()
    bare = start_bare(wait=False)
    out = finish(bare)
    expect(bare.returncode != 0, "the bare game ran beside the launcher's: " + out)
    expect(f"Dunmere 3 is already running on the saves folder {saves}" in out, "no clear line: " + out)
    expect(len(games()) == 1, f"games running: {games()}")
    end_game()
    finish(first)
    # And the other way round: a bare game first, then the launcher's.
    start_bare()
    refused_launch(call("launch_game", '{"offline":true}'))
    expect(len(games()) == 1, f"games running: {games()}")


def saves_commands(backup):
    def body():
        first = start_launcher_game()
        out = call("reset_saves", "--then", "repair_saves", "--then", "restore_save_backup",
                   json.dumps({"backupId": backup}), "--then", "change_saves_folder",
                   json.dumps({"folder": os.path.join(root, "elsewhere"), "replace": True}))
        answers = [json.loads(line) for line in out.splitlines() if '"ok"' in line]
        expect(len(answers) == 4, "not four answers: " + out)
        for record in answers:
            expect(not record["ok"] and record["value"]["kind"] == "io" and
                   record["value"]["detail"].startswith("the game is running"), "not refused: " + out)
        expect(answer(call("load_settings"))["value"]["savesFolder"] == saves, "the saves folder moved")
        expect(not os.path.exists(os.path.join(root, "elsewhere")), "the other folder was made")
        end_game()
        finish(first)
    return body


def build_beside_game():
    first = start_launcher_game()
    work = tempfile.mkdtemp(dir=root, prefix="work-")
    out = subprocess.run([build_tool, "--kit", kit, "--game", game, "--work", work, "--runtime", runtime, "--always"],
                         env=env, capture_output=True, text=True, timeout=scaled(120))
    expect(out.returncode == 1 and "tolva-build: the game is running: close it first" in out.stderr,
           "the build was not refused: " + out.stdout + out.stderr)
    expect(os.listdir(work) == [], "the refused build touched its work folder")
    # The copy of a finished runtime build is refused as well.
    copy_env = dict(env, TOLVA_RUNTIME_BUILD=runtime_build)
    out = subprocess.run([invoke, "--versions", versions, "install_runtime"], env=copy_env, capture_output=True,
                         text=True, timeout=scaled(120)).stdout
    expect(answer(out) == {"ok": False, "value": {"kind": "alreadyRunning"}}, "the copy was not refused: " + out)
    end_game()
    finish(first)


def killed_game_frees_the_folder():
    start_launcher_game()
    end_game()
    # At once: no wait for anything to time out.
    out = call("launch_game", '{"offline":true}')
    expect(answer(out) == {"ok": True, "value": None}, "the next start was refused: " + out)
    wait_until("the next game", playing, 60, lambda: f"games {games()}")
    end_game()
    print("ok: a game killed with SIGKILL frees its saves folder at once")


def bare_game_during_a_build():
    import fcntl
    # As a build or an install of another process holds the runtime folder.
    with open(os.path.join(data, "runtime.lock"), "a") as held:
        # The launcher of the last step lets the folder go once it has seen its game end.
        def taken():
            try:
                fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return True
            except BlockingIOError:
                return False
        wait_until("the runtime folder's lock", taken, 60, lambda: f"games {games()}")
        bare = start_bare(wait=False)
        out = finish(bare)
    expect(bare.returncode != 0 and "Dunmere 3 is being built or installed" in out,
           "the bare game started during a build: " + out)
    expect(not games(), f"games running: {games()}")
    print("ok: a game started bare during a build ends at once")


def folder_without_a_lock_file():
    """A saves folder where no lock file can be made: a stand-in still keeps the second game out."""
    lock = os.path.join(saves, LOCK)
    os.remove(lock)
    os.mkdir(lock)  # as an odd file system would refuse the file
    try:
        first = start_launcher_game_without_lock_file()
        bare = start_bare(wait=False)
        out = finish(bare)
        expect(bare.returncode != 0 and "Dunmere 3 is already running on the saves folder" in out,
               "a second game ran on a folder without its lock file: " + out)
        refused_launch(call("launch_game", '{"offline":true}'))
        end_game()
        out = finish(first)
        expect("The saves folder cannot hold its lock" in out, "the launcher's log does not say so: " + out)
        said = []
        for name in os.listdir(os.path.join(runtime, "logs")):
            if name.startswith("tolva_") and name.endswith(".log"):
                with open(os.path.join(runtime, "logs", name), errors="replace") as f:
                    said += [line for line in f if "The saves folder cannot hold its lock" in line]
        expect(said, "the game's log does not say so")
    finally:
        if games():
            end_game()
        os.rmdir(lock)
    print("ok: a saves folder that cannot hold its lock file still has one game")


def start_launcher_game_without_lock_file():
    p = subprocess.Popen([invoke, "--versions", versions, "--timeout", str(int(scaled(300))), "--until", "game-exit",
                          "launch_game", '{"offline":true}'], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    started.append(p)
    wait_until("the launcher's game", lambda: len(games()) == 1 and os.listdir(os.path.join(root, "run", "tolva")),
               60, lambda: f"games {games()}")
    return p


def killed_build_takes_its_compilers():
    work = tempfile.mkdtemp(dir=root, prefix="work-")
    other = os.path.join(root, "other-runtime")
    build = subprocess.Popen([build_tool, "--kit", kit, "--game", game, "--work", work, "--runtime", other,
                              "--always"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(build)
    compilers = {}

    def compiling():
        for pid in pids():
            fields = stat_fields(pid)
            # The build's commands, apart from its quick look at the compiler's version.
            if fields and fields["ppid"] == build.pid and fields["name"] != "tolva-build" and \
                    fields["pgrp"] not in (os.getpgrp(), build.pid):
                compilers[pid] = fields
        return bool(compilers)

    try:
        wait_until("a compiler of tolva-build", compiling, 120, lambda: f"build ended: {build.poll()}")
        groups = {f["pgrp"] for f in compilers.values()}
        build.kill()
        build.wait()
        killed = time.monotonic()

        def left():
            return [p for p in pids() if (stat_fields(p) or {}).get("pgrp") in groups and alive(p)]

        # They go in milliseconds; the deadline only stops a test whose compilers stay.
        wait_until("the compilers' end", lambda: not left(), 5, lambda: f"still alive: {left()}")
        names = ", ".join(sorted({f["name"] for f in compilers.values()}))
        print(f"ok: the commands of a killed tolva-build ({names}) gone after "
              f"{(time.monotonic() - killed) * 1000:.0f} ms")
    finally:
        for group in {f["pgrp"] for f in compilers.values()} - {os.getpgrp()}:
            try:
                os.killpg(group, signal.SIGKILL)
            except OSError:
                pass


def main():
    os.makedirs(os.path.join(root, "run"), mode=0o700)
    subprocess.run([make_xex, game], check=True, stdout=subprocess.DEVNULL)
    settings = answer(call("load_settings"))["value"]
    settings.update(gameFolder=game)
    call("save_settings", json.dumps({"settings": settings}))
    out = call("install_runtime", "--timeout", str(int(scaled(240))), timeout=300)
    expect('"installed":true' in out, "no game program: " + out)
    with open(os.path.join(runtime, "tolva.toml")) as f:
        config = f.read()
    with open(os.path.join(runtime, "tolva.toml"), "w") as f:
        f.write("\n".join('gpu_plugin = "null"' if line.startswith("gpu_plugin =") else line
                          for line in config.splitlines()) + "\n")
    # Saves of the player's, and a backup to restore.
    content = os.path.join(saves, "B13EBABEBABEBABE", "4D5307E6")
    os.makedirs(os.path.join(content, "00000001", "Slot1"), exist_ok=True)
    os.makedirs(os.path.join(content, "Headers", "00000001"), exist_ok=True)
    with open(os.path.join(content, "00000001", "Slot1", "checkpoint.sav"), "wb") as f:
        f.write(os.urandom(4096))
    with open(os.path.join(content, "Headers", "00000001", "Slot1.header"), "wb") as f:
        f.write(os.urandom(64))
    backup = answer(call("create_save_backup"))["value"]["id"]
    os.makedirs(runtime_build)
    with open(os.path.join(runtime_build, "tolva"), "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(os.path.join(runtime_build, "tolva"), 0o755)
    # One game first, for what a first start writes into the saves folder.
    start_launcher_game()
    end_game()

    rounds_of("two launch_game from two processes", two_launches)
    rounds_of("a launcher killed during play, then launch_game", launcher_killed)
    rounds_of("the game started bare beside a launcher's game, and the other way round", bare_beside_launcher)
    rounds_of("reset, repair, restore and change_saves_folder from a second process", saves_commands(backup))
    rounds_of("tolva-build --always and a runtime copy while a game runs", build_beside_game)
    killed_game_frees_the_folder()
    bare_game_during_a_build()
    folder_without_a_lock_file()
    killed_build_takes_its_compilers()


try:
    main()
    status = 0
except (Failure, subprocess.SubprocessError, OSError) as e:
    print(f"FAIL: {e}")
    status = 1
finally:
    for p in started:
        if p.poll() is None:
            p.kill()
            p.wait()
    for pid in games():
        os.kill(pid, signal.SIGKILL)
    shutil.rmtree(root, ignore_errors=True)
sys.exit(status)
