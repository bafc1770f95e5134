#!/usr/bin/env python3
"""Every test of the build runs under the test reaper.

    tests_reaped_test.py BUILD_DIR REAPER

A test registered without it would leave what it starts running and its
temporary files behind: this names every such test.
"""
import json
import subprocess
import sys


def main(build, reaper):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout)["tests"]
    bare = [t["name"] for t in tests if not t.get("command") or t["command"][0] != reaper]
    if not tests:
        print("ctest listed no tests", file=sys.stderr)
        return 1
    if bare:
        print(f"{len(bare)} tests do not run under {reaper}: name it first in their add_test:\n  "
              + "\n  ".join(bare), file=sys.stderr)
        return 1
    print(f"all {len(tests)} tests run under the reaper")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
