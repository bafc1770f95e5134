"""What the packaging tests share: the tree's places and the failures they collect."""
import os

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RELEASE = os.path.join(SOURCE, "scripts", "release.py")
APP_ID = "com.dunmere3tolva.launcher"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return ok


def summary():
    """The closing line, and the exit status."""
    print(f"{0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0
