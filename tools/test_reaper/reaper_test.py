#!/usr/bin/env python3
"""tolva-test-reaper around small commands: what they leave running is ended
and named, their temporary folder goes, and their end is passed on as it was.

    reaper_test.py REAPER
"""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from test_deadline import scaled, wait_for  # noqa: E402

REAPER = None


def alive(pid):
    """Whether `pid` runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Reaper(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="reaper-test-")
        self.env = dict(os.environ, TMPDIR=self.work.name)

    def tearDown(self):
        self.work.cleanup()

    def run_reaped(self, script, **kwargs):
        return subprocess.run([REAPER, "sh", "-c", script], env=self.env, capture_output=True, text=True,
                              timeout=scaled(60), **kwargs)

    def test_passes_the_commands_end_on(self):
        for script, code in [("exit 0", 0), ("exit 3", 3), ("kill -SEGV $$", -signal.SIGSEGV),
                             ("kill -TERM $$", -signal.SIGTERM)]:
            with self.subTest(script=script):
                self.assertEqual(self.run_reaped(script).returncode, code)
        missing = subprocess.run([REAPER, "/nonexistent/program"], env=self.env, capture_output=True, text=True)
        self.assertEqual(missing.returncode, 127)
        self.assertIn("cannot run /nonexistent/program", missing.stderr)

    def test_ends_and_names_what_the_command_left_running(self):
        # One orphaned (its shell has ended), one still under a child that runs on.
        pids = os.path.join(self.work.name, "pids")
        done = self.run_reaped(f"sleep 300 & echo $! > {pids}; (sleep 301 & wait) & exit 0")
        self.assertEqual(done.returncode, 0)
        orphan = int(open(pids).read())
        self.assertFalse(alive(orphan), f"sleep {orphan} still runs")
        self.assertIn("ending", done.stderr)
        self.assertIn("sleep 300", done.stderr)
        self.assertIn("sleep 301", done.stderr)

    def test_ends_a_process_that_ignores_sigterm(self):
        pids = os.path.join(self.work.name, "pids")
        done = self.run_reaped(f"sh -c 'trap \"\" TERM; echo $$ > {pids}; while :; do sleep 0.05; done' & "
                               f"while [ ! -s {pids} ]; do sleep 0.01; done")
        self.assertEqual(done.returncode, 0)
        self.assertFalse(alive(int(open(pids).read())))

    def test_gives_the_command_a_temporary_folder_and_removes_it(self):
        seen = os.path.join(self.work.name, "seen")
        # A folder without write permission in it must go too.
        done = self.run_reaped(f'echo "$TMPDIR" > {seen}; mkdir "$TMPDIR/locked"; touch "$TMPDIR/locked/f"; '
                               'chmod 0500 "$TMPDIR/locked"')
        self.assertEqual(done.returncode, 0, done.stderr)
        folder = open(seen).read().strip()
        self.assertEqual(os.path.dirname(folder), self.work.name)
        self.assertFalse(os.path.exists(folder))
        self.assertEqual(os.listdir(self.work.name), ["seen"])

    def test_ends_the_command_past_its_limit(self):
        done = subprocess.run([REAPER, "--limit", "0.5", "sh", "-c", "sleep 300"], env=self.env, capture_output=True,
                              text=True, timeout=scaled(60))
        self.assertEqual(done.returncode, 124)
        self.assertIn("ran past its limit of 0.5 s", done.stderr)
        self.assertIn("sleep 300", done.stderr)
        for wrong in (["--limit", "soon", "true"], ["--limit", "-1", "true"], []):
            with self.subTest(args=wrong):
                self.assertEqual(subprocess.run([REAPER, *wrong], capture_output=True).returncode, 2)

    def test_names_itself_to_the_command(self):
        done = self.run_reaped('printf %s "$TOLVA_TEST_REAPER"')
        self.assertEqual(os.path.realpath(done.stdout), os.path.realpath(REAPER))

    def test_a_sigterm_to_the_reaper_ends_the_whole_tree(self):
        pids = os.path.join(self.work.name, "pids")
        reaper = subprocess.Popen([REAPER, "sh", "-c", f"sleep 300 & echo $! > {pids}; wait"], env=self.env,
                                  stderr=subprocess.PIPE, text=True)
        try:
            self.assertTrue(wait_for(lambda: os.path.exists(pids) and os.path.getsize(pids), 30),
                            "the command never wrote its child's pid")
            sleeper = int(open(pids).read())
            reaper.send_signal(signal.SIGTERM)
            _, err = reaper.communicate(timeout=scaled(30))
        finally:
            if reaper.poll() is None:
                reaper.kill()
                reaper.wait()
        self.assertEqual(reaper.returncode, 128 + signal.SIGTERM)
        self.assertIn("on signal 15", err)
        self.assertFalse(alive(sleeper))
        self.assertEqual(os.listdir(self.work.name), ["pids"])


if __name__ == "__main__":
    REAPER = sys.argv.pop(1)
    unittest.main()
