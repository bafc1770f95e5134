#!/usr/bin/env python3
"""The installation by scripts/release.py install from a built tree: Debian's
layout under the prefix, a desktop entry and AppStream metadata that their
validators accept, named by the launcher's application id, and a second
install over the first."""
import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
from checks import APP_ID, RELEASE, check, summary

def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def install(build, prefix, destdir):
    proc = run(sys.executable, RELEASE, "install", "--build", build, "--prefix", prefix, "--destdir", destdir)
    check(proc.returncode == 0, f"install into {prefix}: {proc.stderr}")
    return destdir + prefix


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        # Debian's own prefix, and one whose path the desktop entry has to quote.
        for prefix in ("/usr", "/opt/Tolva Games/100% $HOME"):
            destdir = os.path.join(work, "root")
            root = install(args.build, prefix, destdir)
            home = os.path.join(root, "lib", "tolva-launcher")
            program = os.path.join(home, "tolva-launcher")
            check(os.path.isfile(program) and os.access(program, os.X_OK), f"{program} is no program")
            check(os.path.isfile(os.path.join(home, "resources", "kit", "kit.json")), "the kit is not beside the program")
            check(not os.path.islink(os.path.join(home, "resources", "kit")), "the kit is a link into the build tree")
            link = os.path.join(root, "bin", "tolva-launcher")
            check(os.path.realpath(link) == os.path.realpath(program), f"{link} does not lead to the program")
            desktop = os.path.join(root, "share", "applications", f"{APP_ID}.desktop")
            metainfo = os.path.join(root, "share", "metainfo", f"{APP_ID}.metainfo.xml")
            for size in ("32x32", "128x128", "256x256"):
                icon = os.path.join(root, "share", "icons", "hicolor", size, "apps", f"{APP_ID}.png")
                check(os.path.isfile(icon) and open(icon, "rb").read(8) == b"\x89PNG\r\n\x1a\n", f"no icon {icon}")
            proc = run("desktop-file-validate", desktop)
            check(proc.returncode == 0 and not proc.stdout.strip(), f"desktop-file-validate: {proc.stdout}{proc.stderr}")
            proc = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
            check(proc.returncode == 0, f"appstreamcli validate: {proc.stdout}{proc.stderr}")
            # The entry starts the installed program, its path quoted as the rules want.
            exec_line = next(line for line in open(desktop, encoding="utf-8") if line.startswith("Exec="))
            if " " in prefix:
                check(exec_line == 'Exec="/opt/Tolva Games/100%% \\\\$HOME/bin/tolva-launcher"\n', f"quoted: {exec_line!r}")
            else:
                check(exec_line == "Exec=/usr/bin/tolva-launcher\n", f"plain: {exec_line!r}")
            # Again over the first: the same files, nothing left of the swap.
            before = sorted(os.listdir(home))
            install(args.build, prefix, destdir)
            check(sorted(os.listdir(home)) == before == ["resources", "tolva-launcher"], f"after a second install: {os.listdir(home)}")
    return summary()


if __name__ == "__main__":
    sys.exit(main())
