#!/usr/bin/env python3
"""scripts/fuzz on a copy of a real target's corpus, padded with inputs that
cover nothing new: --minimise keeps the regression inputs and the fewest files
that read to the same coverage (cov and ft as libFuzzer prints them after
loading the corpus), and a plain run keeps every kept file.

  minimise_test.py BUILD TARGET"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree

SOURCE = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "scripts"))
from test_deadline import scaled  # noqa: E402
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return ok


def coverage(fuzzer, corpus):
    """cov and ft once the corpus is loaded, at fixed addresses as the merges run."""
    setarch = shutil.which("setarch")
    prefix = [setarch, os.uname().machine, "-R"] if setarch else []
    run = subprocess.run([*prefix, str(fuzzer), "-runs=0", str(corpus)], capture_output=True, text=True,
                         errors="replace", timeout=scaled(120), cwd=corpus.parent)
    found = re.search(r"INITED cov: (\d+) ft: (\d+)", run.stderr)
    if not found:
        sys.exit(f"no coverage line from {fuzzer} on {corpus}; it printed:\n{run.stderr[-2000:]}")
    return int(found[1]), int(found[2])


def run_fuzz(build, work, *args):
    # In a process group of its own, so that a run that hangs ends with its fuzzers.
    run = subprocess.Popen([sys.executable, str(SOURCE / "scripts" / "fuzz"), "--build", str(build), "--work",
                            str(work), "--time", "1", "--jobs", "1", *args], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, errors="replace", start_new_session=True)
    try:
        out, _ = run.communicate(timeout=scaled(300))
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        out, _ = run.communicate()
        check(False, f"scripts/fuzz {' '.join(args)} ended within {scaled(300):.0f} s; it printed:\n{out[-2000:]}")
        return
    check(run.returncode == 0, f"scripts/fuzz {' '.join(args)} exits 0 (it gave {run.returncode}):\n{out[-2000:]}")


def main():
    build, name = Path(sys.argv[1]).resolve(), sys.argv[2]
    rows = [line.split("\t") for line in (build / "fuzz" / "targets.tsv").read_text().splitlines() if line.strip()]
    row = next((r for r in rows if r[0] == name), None)
    if not row:
        sys.exit(f"{name} is not in {build}/fuzz/targets.tsv")
    _, fuzzer, seeds, kept = row
    with tempfile.TemporaryDirectory(prefix="tolva-fuzz-minimise-") as tmp:
        tmp = Path(tmp)
        corpus = tmp / "corpus"
        shutil.copytree(kept, corpus)
        originals = sorted(f.name for f in corpus.iterdir())
        # Copies cover nothing new; the regression input is a copy too, and stays.
        for f in originals:
            shutil.copy2(corpus / f, corpus / f"copy-{f}")
        shutil.copy2(corpus / originals[0], corpus / "regression-a-mended-fault")
        (tmp / "build" / "fuzz").mkdir(parents=True)
        (tmp / "build" / "fuzz" / "targets.tsv").write_text("\t".join([name, fuzzer, seeds, str(corpus)]) + "\n")

        run_fuzz(tmp / "build", tmp / "work", "--minimise", name)
        after = sorted(f.name for f in corpus.iterdir())
        check("regression-a-mended-fault" in after, "the regression input stays")
        check(not [f for f in after if f.startswith("copy-")], f"no copy stays: {after}")
        # What the merge had to choose from: the padded corpus and the run's finds.
        offered = tmp / "work" / name / "small"
        got, want = coverage(fuzzer, corpus), coverage(fuzzer, offered)
        check(got == want, f"the minimised corpus reads to {got}, what it was chosen from to {want}")
        check(len(after) < len(list(offered.iterdir())), f"{len(after)} files kept of {len(list(offered.iterdir()))}")

        # A plain run only adds: every kept file stays.
        minimised = set(after)
        run_fuzz(tmp / "build", tmp / "work", name)
        check(minimised <= {f.name for f in corpus.iterdir()}, "a plain run keeps every kept file")
        again = coverage(fuzzer, corpus)
        check(all(a >= b for a, b in zip(again, got)), f"a plain run loses no coverage: {again} after {got}")
    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
