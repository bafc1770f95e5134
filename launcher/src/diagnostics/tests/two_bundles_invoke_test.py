#!/usr/bin/env python3
"""Diagnostic bundles through the launcher's own command table (tolva-invoke):
two launchers asked at the same moment to save a bundle to one file, twenty
times; each answer is a whole archive of its own or a clear error, and the
file left there is the archive one success answer describes (its size and its
listing by Python's zipfile). Then a file name of 255 bytes.

    two_bundles_invoke_test.py TOLVA_INVOKE VERSIONS
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "scripts"))
from invoked_launcher import launcher_env  # noqa: E402
from test_deadline import scaled  # noqa: E402

INVOKE, VERSIONS = sys.argv[1], sys.argv[2]
ROUNDS = 20

failures = []
failed_cases = set()
case = "start"


def fail(text):
    print("FAIL:", text)
    failures.append(text)
    failed_cases.add(case)


def answer_of(out):
    for line in reversed(out.splitlines()):
        if line.startswith("{") and '"ok"' in line:
            return json.loads(line)
    return None


def start(env, path, args):
    cmd = [INVOKE, "--versions", VERSIONS, "--dialog", f"path:{path}", "create_diagnostic", json.dumps(args)]
    return subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def finish(procs):
    """The answers of the started launchers; every one of them ends here."""
    answers = []
    try:
        for proc in procs:
            try:
                out, err = proc.communicate(timeout=scaled(120))
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
                fail(f"no answer within {scaled(120):.0f} s; last output: {out[-500:]!r} {err[-500:]!r}")
            answers.append((answer_of(out), out, err))
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    return answers


def listing(path):
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            return None
        return z.namelist()


def clear_error(value):
    return isinstance(value, dict) and value.get("kind") in ("diskFull", "unwritable", "io", "nothingChosen") and (
        value["kind"] in ("diskFull", "nothingChosen") or value.get("detail"))


with tempfile.TemporaryDirectory() as root:
    env = launcher_env(root)
    # A game log of some megabytes, so that the two bundles are written at the same time.
    logs = f"{root}/data/com.dunmere3tolva.launcher/runtime/logs"
    os.makedirs(logs)
    rng = random.Random(4)
    words = [''.join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
    with open(f"{logs}/tolva_20270101-120000.log", "w") as log:
        log.write("[2027-01-01 12:00:00.000] [1] [core] [info] [Tolva] Active gamertag: Wren\n")
        for i in range(60000):
            log.write(f"[2027-01-01 12:00:00.000] [1] [core] [info] {' '.join(rng.choices(words, k=12))}\n")

    out = f"{root}/out"
    os.makedirs(out)
    dest = f"{out}/bundle.zip"
    asks = [{"leftOut": [], "gameOutput": ["first"]}, {"leftOut": ["system.txt"], "gameOutput": []}]
    for round_ in range(ROUNDS):
        case = round_
        answers = finish([start(env, dest, ask) for ask in asks])
        oks = []
        for (answer, stdout, stderr), ask in zip(answers, asks):
            if answer is None:
                fail(f"round {round_}: no answer: {stdout[-500:]!r} {stderr[-500:]!r}")
            elif answer["ok"]:
                oks.append(answer["value"])
            elif not clear_error(answer.get("value")):
                fail(f"round {round_}: not a clear error: {answer}")
        if not oks:
            fail(f"round {round_}: no bundle made: {answers}")
            continue
        names = listing(dest)
        size = os.path.getsize(dest)
        if names is None:
            fail(f"round {round_}: the file there is no whole archive")
        elif not any(ok["bytes"] == size and ok["files"] == names for ok in oks):
            fail(f"round {round_}: the file ({size} bytes, {names}) is none of the answers {oks}")
        for ok in oks:
            if ok["path"] != dest or ok["bytes"] <= 0 or ok["files"][0] != "summary.txt":
                fail(f"round {round_}: an answer that describes no bundle: {ok}")
        left = sorted(os.listdir(out))
        if left != ["bundle.zip"]:
            fail(f"round {round_}: the folder holds {left}")
        os.remove(dest)

    # The longest name the file system takes.
    case = "long name"
    long_dest = f"{out}/{'d' * 251}.zip"
    [(answer, stdout, stderr)] = finish([start(env, long_dest, asks[0])])
    if not answer or not answer["ok"]:
        fail(f"a 255-byte name: {answer or (stdout[-500:], stderr[-500:])}")
    elif listing(long_dest) != answer["value"]["files"] or os.path.getsize(long_dest) != answer["value"]["bytes"]:
        fail(f"a 255-byte name: the file is not the answer {answer['value']}")
    if sorted(os.listdir(out)) != [os.path.basename(long_dest)]:
        fail(f"a 255-byte name: the folder holds {os.listdir(out)}")

print(f"{ROUNDS + 1 - len(failed_cases)} passed, {len(failed_cases)} failed")
sys.exit(1 if failures else 0)
