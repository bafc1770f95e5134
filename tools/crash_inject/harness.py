#!/usr/bin/env python3
"""Kills a program at each of its file system steps and checks what is left.

Each operation runs once to list its steps (the shim numbers them), then once
per chosen step killed there, and once per step failed with ENOSPC and with EIO.
A chosen step is named by its call, its path with the random parts left open
and how many such steps the listing run took up to it, and the shim counts
those in the run it acts on: a run that takes more or fewer other steps (a
thread's timing) still meets it, and one that never does says so.
After a kill the operation's files hold the whole old state or the whole new
one, are readable, and the same operation run again succeeds and ends in the
new state; after an error the answer is an error and the old state is whole
(or, when the failed call was not needed, the answer is success and the new
state whole). One table row per operation; the run fails when one is not whole.

    harness.py --tools TOOLS.json [--work DIR] [--table FILE] OPERATION...

Without --work each run works in a fresh temporary folder of its own.
"""
import argparse
import concurrent.futures
import ctypes
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tomllib
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from test_deadline import scaled  # noqa: E402

ERRORS = {"ENOSPC": "No space left on device", "EIO": "Input/output error"}
# The unique temporary files of write_atomically: a later write never takes their names.
TEMPORARY = re.compile(r"\.tmp\.[A-Za-z0-9]{8}$")
# The empty file a saves folder's lock is taken on: ours, no state of the player's.
SAVES_LOCK = ".tolva-game.lock"
# More steps than this and only the first and last of each kind of step are
# tried (a build writes hundreds of objects alike).
MAX_STEPS = 80
FIXED_TIME = "1893456000"  # 2030-01-01, the wall clock in every run
# Copies of the fixture tried at once; ctest runs several operations beside.
WORKERS = 3


class Harness:
    def __init__(self, tools, work):
        self.tools = tools
        self.work = work

    def tool(self, name):
        return self.tools[name]


class Run:
    def __init__(self, proc, killed, timed_out, steps):
        self.proc = proc
        self.killed = killed
        self.timed_out = timed_out
        self.steps = steps  # what the shim listed, when it was asked to

    @property
    def ok(self):
        return self.proc.returncode == 0

    def text(self):
        return self.proc.stdout + self.proc.stderr


class Operation:
    """One operation of a real program over the files under `root`."""

    name = ""
    exe = "tolva-invoke"  # the program whose steps count
    # Only stops a run that hangs: a bundle step took over a minute at a load of 57.
    timeout = int(scaled(180))
    # The paths (relative to root) whose contents make the operation's state.
    files = ()

    def setup(self, h, root):
        raise NotImplementedError

    def command(self, h, root):
        raise NotImplementedError

    def env(self, h, root):
        return base_env(root)

    def state(self, h, root):
        return snapshot(root, self.files)

    # Problems the project's readers and outside tools see in the files.
    def check(self, h, root):
        return check_formats(root, self.files)

    # The error the program answered, or None when it answered none.
    def error_text(self, run):
        return run.text() if run.proc.returncode != 0 else None

    def steps_of(self, steps):
        return steps

    # Whether a run may take fewer steps of a kind than the listing run (a
    # writer thread that saves a burst of changes in one write or in several):
    # it must still meet the first of each kind.
    varying_steps = False

    # Whether the operation runs again once done (a removal answers that nothing is there).
    repeatable = True

    # What a run left that the next run must have cleared (paths).
    def leftovers(self, h, root):
        return []

    # Whether an error answer says what failed.
    def says_why(self, error, message):
        return message in error

    # The errors each step is failed with.
    errors = tuple(ERRORS)

    # The steps to kill and fail at (their numbers in the listing).
    def points(self, steps):
        return chosen(steps)

    # What the program's next start does about a run cut short, before the state is read.
    def recover(self, h, root):
        pass

    # Whether a state after a kill is whole.
    def accept(self, state, old, new):
        return state in (old, new)

    # Whether a state after an error answer is whole.
    def accept_error(self, state, old, new):
        return state == old

    # Whether a state after a success answer (the failed call was not needed) is whole.
    def accept_success(self, state, old, new):
        return state == new

    # Whether the run after a kill ended as the clean run did.
    def accept_rerun(self, state, new):
        return state == new


def base_env(root):
    env = {k: v for k, v in os.environ.items() if not k.startswith("CRASH_") and k != "LD_PRELOAD"}
    env.update(XDG_DATA_HOME=f"{root}/data", HOME=f"{root}/home", SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy", TOLVA_STANDIN_MODULE="exit", LC_ALL="C.UTF-8")
    env.pop("XDG_CONFIG_HOME", None)
    env.pop("XDG_CACHE_HOME", None)
    return env


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def snapshot(root, paths):
    """relative path -> content hash, "dir" or "link:<target>"; temporaries and
    empty folders left out."""
    state = {}

    def visit(path):
        rel = os.path.relpath(path, root)
        if TEMPORARY.search(path) or os.path.basename(path) == SAVES_LOCK:
            return
        if os.path.islink(path):
            state[rel] = "link:" + os.readlink(path)
        elif os.path.isdir(path):
            state[rel] = "dir"
            for name in sorted(os.listdir(path)):
                visit(os.path.join(path, name))
        elif os.path.exists(path):
            state[rel] = sha256(path)

    for p in paths:
        visit(os.path.join(root, p))
    return without_empty_folders(state)


def without_empty_folders(state):
    """An empty folder holds nothing of the player's (reading the backups makes their folder)."""
    held = {os.path.dirname(k) for k, v in state.items() if v != "dir"}
    return {k: v for k, v in state.items()
            if v != "dir" or any(h == k or h.startswith(k + "/") for h in held)}


def temporaries(root):
    found = []
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            if TEMPORARY.search(name):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def check_formats(root, paths):
    """Every TOML, JSON and zip file among the paths reads whole."""
    problems = []
    for p in paths:
        top = os.path.join(root, p)
        files = [top] if os.path.isfile(top) else [os.path.join(d, n) for d, _, ns in os.walk(top) for n in ns]
        for f in files:
            if TEMPORARY.search(f) or os.path.islink(f):
                continue
            rel = os.path.relpath(f, root)
            try:
                if f.endswith(".toml"):
                    with open(f, "rb") as fh:
                        tomllib.load(fh)
                elif f.endswith(".json"):
                    with open(f, "rb") as fh:
                        json.load(fh)
                elif f.endswith(".zip"):
                    if subprocess.run(["unzip", "-tq", f], capture_output=True).returncode != 0:
                        problems.append(f"{rel}: unzip -t fails")
            except (ValueError, tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
                problems.append(f"{rel}: {e}")
    return problems


def diff(a, b):
    keys = sorted(set(a) | set(b))
    return [k for k in keys if a.get(k) != b.get(k)]


def run(h, op, root, inject=None, log=None):
    """One run of the operation; `inject` is (Point, action)."""
    env = op.env(h, root)
    env.update(LD_PRELOAD=h.tool("shim"), CRASH_ROOT=root, CRASH_EXE=op.exe, CRASH_TIME=FIXED_TIME)
    if log:
        if os.path.exists(log):
            os.unlink(log)
        env["CRASH_LOG"] = log
    if inject:
        point, action = inject
        env.update(CRASH_MATCH=point.pattern, CRASH_AT=str(point.nth), CRASH_DO=action)
    timed_out = False
    # A group of its own: the kill takes the program and its children, as a power cut would.
    proc = subprocess.Popen(op.command(h, root), cwd=root, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, errors="replace", start_new_session=True)
    try:
        out, err = proc.communicate(timeout=op.timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        err += f"\n[crash harness] timed out after {op.timeout}s"
        timed_out = True
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    # Its children, orphaned by the kill, are ours to reap (see main): a dead
    # process must not linger as a zombie that the next run takes for alive.
    while True:
        try:
            os.waitid(os.P_PGID, proc.pid, os.WEXITED)
        except ChildProcessError:
            break
    reap_session(proc.pid)
    done = subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
    killed = proc.returncode == -signal.SIGKILL and not timed_out
    return Run(done, killed, timed_out, read_steps(log) if log else None)


def reap_session(sid, seconds=scaled(30)):
    """The run's programs in groups of their own (a build's compilers, which
    end with the build): orphans of ours once it is gone, reaped as they end."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        left = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[3]) == sid:
                left.append(int(name))
        if not left:
            return
        for pid in left:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass
        time.sleep(0.02)


def read_steps(log):
    steps = []
    if os.path.exists(log):
        # Names in any bytes go back to the shim as they came.
        with open(log, encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                n, call, path = line.rstrip("\n").split(" ", 2)
                steps.append((int(n), call, path))
    return steps


# The parts of a path that differ from run to run: the unique names of
# write_atomically's temporaries and of mkdtemp's folders ("-XXXXXX"), and
# numbers (pids, times, counters, hashes).
RANDOM = re.compile(r"(?<=\.tmp\.)[A-Za-z0-9]{8}(?=$|/| -> )|(?<=-)[A-Za-z0-9]{6}(?=$|/| -> )|[0-9a-f]{6,}|\d+")


def kind(step):
    """A step's call and path with its numbers and random parts made alike."""
    _, call, path = step
    return call, RANDOM.sub("*", path)


class Point:
    """A step of the listing run as the shim meets it in another run: the
    fnmatch pattern of "<call> <path>" with the random parts open, and how
    many steps it matches in the listing up to this one."""

    def __init__(self, steps, i):
        self.step = steps[i]
        _, call, path = self.step
        parts = RANDOM.split(f"{call} {path}")
        # fnmatch's own characters stand for themselves (escaped), "*" for each random part.
        self.pattern = "*".join(re.sub(r"[*?[\\]", r"\\\g<0>", p) for p in parts)
        self._regex = re.compile(".*".join(map(re.escape, parts)), re.DOTALL)
        self.nth = self.count(steps[:i + 1])

    def matches(self, step):
        return self._regex.fullmatch(f"{step[1]} {step[2]}") is not None

    def count(self, steps):
        return sum(1 for s in steps if self.matches(s))

    def __str__(self):
        n, call, path = self.step
        return f"step {n} ({call} {path}; the {ordinal(self.nth)} of '{self.pattern}')"


def ordinal(n):
    return f"{n}{'th' if 10 <= n % 100 <= 20 else {1: 'st', 2: 'nd', 3: 'rd'}.get(n % 10, 'th')}"


def last_steps(steps, count=5):
    if not steps:
        return "none"
    return "; ".join(f"{call} {path}" for _, call, path in steps[-count:])


def chosen(steps):
    if len(steps) <= MAX_STEPS:
        return [s[0] for s in steps]
    first, last = {}, {}
    for s in steps:
        first.setdefault(kind(s), s[0])
        last[kind(s)] = s[0]
    return sorted(set(first.values()) | set(last.values()))


def restore(pristine, root):
    if os.path.exists(root):
        shutil.rmtree(root)
    shutil.copytree(pristine, root, symlinks=True, copy_function=share_or_copy)


def share_or_copy(source, target):
    """A file the fixture shares with others (a built game program) is linked, not copied."""
    if os.stat(source).st_nlink > 1:
        os.link(source, target)
    else:
        shutil.copy2(source, target)


class Row:
    def __init__(self, name):
        self.name = name
        self.steps = 0
        self.tried = 0
        self.kills = 0
        self.errors = 0
        self.problems = []
        self.error_kinds = len(ERRORS)

    @property
    def whole(self):
        return (not self.problems and self.steps > 0 and self.kills == self.tried
                and self.errors == self.error_kinds * self.tried)


class Worker:
    """One copy of the operation's fixture, with its old and new states."""

    def __init__(self, h, make_op, base):
        self.h = h
        self.op = make_op()  # its own: a set-up may keep what it made (a backup's id)
        self.root = os.path.join(base, "root")
        self.pristine = os.path.join(base, "pristine")
        self.log = os.path.join(base, "steps.log")
        self.run_log = os.path.join(base, "run-steps.log")
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(self.root)
        self.root = os.path.realpath(self.root)
        self.op.setup(h, self.root)
        shutil.copytree(self.root, self.pristine, symlinks=True, copy_function=share_or_copy)
        self.old = self.op.state(h, self.root)
        self.first = run(h, self.op, self.root, log=self.log)
        self.new = self.op.state(h, self.root)

    def restore(self):
        restore(self.pristine, self.root)

    # What keeps a run from being judged at the point: None when it met it,
    # "" when it ended well without it and may (a varying run), else the fault.
    def missed(self, point, done, ended_well):
        if point.count(done.steps) >= point.nth:
            return None
        if done.timed_out:
            return f"timed out waiting for {point}; its last steps: {last_steps(done.steps)}"
        if self.op.varying_steps and point.nth > 1 and ended_well:
            return ""  # this run took fewer steps of the kind and ended before it
        output = done.text().strip()[-1000:]
        return (f"ended (status {done.proc.returncode}) without reaching {point}, the steps differ from the "
                f"listing run; its last steps: {last_steps(done.steps)}" + (f"\n{output}" if output else ""))

    # The faults of a kill at the point, and of each error there.
    def try_step(self, point):
        h, op, root, old, new = self.h, self.op, self.root, self.old, self.new
        where = str(point)
        results = []
        self.restore()
        killed = run(h, op, root, inject=(point, "kill"), log=self.run_log)
        op.recover(h, root)
        state = op.state(h, root)
        faults = []
        missed = self.missed(point, killed, not killed.killed and op.error_text(killed) is None and state == new)
        if missed is not None:
            if missed:
                faults.append(missed)
        elif not killed.killed:
            faults.append(f"reached it but was not killed (status {killed.proc.returncode})")
        elif not op.accept(state, old, new):
            faults.append(f"left neither the old nor the new state: {diff(state, old)[:6]} differ from the old, "
                          f"{diff(state, new)[:6]} from the new")
        faults += op.check(h, root)
        done = state == new and not op.repeatable
        again = run(h, op, root)
        if done:
            pass  # a removal done whole has nothing left to remove
        elif op.error_text(again) is not None or again.killed:
            faults.append(f"the run after it fails:\n{again.text()[-2000:]}")
        elif not op.accept_rerun(op.state(h, root), new):
            faults.append(f"the run after it ends elsewhere: {diff(op.state(h, root), new)[:6]}")
        elif op.leftovers(h, root):
            faults.append(f"the run after it leaves what the kill left: {op.leftovers(h, root)}")
        results.append(("kill", faults))
        for name in op.errors:
            message = ERRORS[name]
            self.restore()
            failed = run(h, op, root, inject=(point, name), log=self.run_log)
            op.recover(h, root)
            state = op.state(h, root)
            error = op.error_text(failed)
            faults = []
            missed = self.missed(point, failed, not failed.proc.returncode and error is None and state == new)
            if missed is not None:
                if missed:
                    faults.append(missed)
            elif failed.killed or failed.proc.returncode < 0 or failed.proc.returncode > 1:
                faults.append(f"ended with status {failed.proc.returncode}:\n{failed.text()[-2000:]}")
            elif error is None:
                if not op.accept_success(state, old, new):
                    faults.append(f"answered success without the new state: {diff(state, new)[:6]}")
            elif not op.accept_error(state, old, new):
                faults.append(f"answered an error but changed the old state: {diff(state, old)[:6]}")
            elif not op.says_why(error, message):
                faults.append(f"the error does not say why: {error.strip()[-400:]}")
            faults += op.check(h, root)
            results.append((name, faults))
        return [(f"{what} at {where}: " + "; ".join(f)) if f else what for what, f in results]


def exercise(h, make_op, verbose=False, workers=WORKERS):
    op = make_op()
    row = Row(op.name)
    row.error_kinds = len(op.errors)
    base = os.path.join(h.work, op.name)
    try:
        first = Worker(h, make_op, os.path.join(base, "0"))
    except Exception as e:  # a fixture that cannot be made is the row's failure
        row.problems.append(f"set-up: {e}")
        return row
    if first.first.killed or first.op.error_text(first.first) is not None:
        row.problems.append(f"the operation fails without injection:\n{first.first.text()}")
        return row
    problems = first.op.check(h, first.root)
    if problems:
        row.problems.append(f"after a clean run: {problems}")
    if first.new == first.old:
        row.problems.append("the operation changed none of its files")
    listed = read_steps(first.log)
    if len({s[0] for s in listed}) < len(listed):
        # Each process counts its own steps: a point named in one run would be met in the first to reach it.
        row.problems.append(f"the listing run's steps come from more than one {first.op.exe}")
        return row
    # In the order the shim counted them: threads may log theirs out of turn.
    steps = first.op.steps_of(sorted(listed))
    row.steps = len(steps)
    if verbose:
        for s in steps:
            print(f"  step {s[0]}: {s[1]} {s[2]}")
    index = {s[0]: i for i, s in enumerate(steps)}
    points = [Point(steps, index[n]) for n in first.op.points(steps)]
    row.tried = len(points)
    pool = [first]
    for i in range(1, min(workers, len(points))):
        pool.append(Worker(h, make_op, os.path.join(base, str(i))))
    # Each worker takes every len(pool)-th step on its own copy of the fixture.
    with concurrent.futures.ThreadPoolExecutor(len(pool)) as executor:
        futures = [executor.submit(lambda w, ps: [w.try_step(p) for p in ps], w, points[i::len(pool)])
                   for i, w in enumerate(pool)]
        outcomes = [o for f in futures for o in f.result()]
    for outcome in outcomes:
        for i, text in enumerate(outcome):
            if text in ("kill", *ERRORS):
                if i == 0:
                    row.kills += 1
                else:
                    row.errors += 1
            else:
                row.problems.append(text)
    row.problems.sort(key=lambda p: int(re.search(r"step (\d+)", p).group(1)) if re.search(r"step (\d+)", p) else 0)
    return row


def table(rows, broken=False):
    lines = ["crash harness: one row per operation",
             f"{'operation':<28} {'steps':>6} {'tried':>6} {'kills survived':>15} {'errors survived':>16}  whole"]
    for r in rows:
        errors = r.errors if r.error_kinds else "-"
        lines.append(f"{r.name:<28} {r.steps:>6} {r.tried:>6} {r.kills:>15} {errors:>16}  "
                     f"{'yes' if r.whole else 'caught (a broken writer)' if broken else 'NO'}")
    return "\n".join(lines)


def main(operations):
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--work", help="the work folder (default: a fresh temporary one)")
    parser.add_argument("--table")
    parser.add_argument("--expect-caught", action="store_true",
                        help="succeed only when every row is found not whole (the harness's own test)")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    # Orphans of a killed group become the harness's children, as they would
    # be init's on a player's machine.
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    # A failed run leaves its folder for a look; the next one starts afresh, or
    # it would take that run's programs as built by this kit.
    if args.work:
        work = os.path.realpath(args.work)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    else:
        work = os.path.realpath(tempfile.mkdtemp(prefix=f"tolva-crash-{args.names[0]}-"))
    with open(args.tools) as f:
        h = Harness(json.load(f), work)
    rows = []
    for name in args.names:
        if name not in operations:
            print(f"no operation {name}; known: {', '.join(operations)}")
            return 2
        rows.append(exercise(h, operations[name], args.verbose))
    text = table(rows, broken=args.expect_caught)
    print(text)
    for r in rows:
        for p in r.problems:
            print(f"\n[{r.name}] {p}")
    if args.table:
        with open(args.table, "w") as f:
            f.write("\n".join(text.splitlines()[2:]) + "\n")
    if args.expect_caught:
        ok = all(not r.whole and r.steps > 0 for r in rows)
        print("\nthe harness caught every broken writer" if ok else "\nFAIL: a broken writer went through")
    else:
        ok = all(r.whole for r in rows)
    if ok:
        shutil.rmtree(h.work, ignore_errors=True)
    else:
        print(f"\nthe runs' files are left in {h.work}")
    return 0 if ok else 1
