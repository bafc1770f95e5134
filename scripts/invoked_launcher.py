"""A launcher with a data folder and home of a test's own, its commands called
through the real command table (tolva-invoke), for the Python tests that run
them. Tests import it with this folder on sys.path."""
import json
import os
import subprocess

from test_deadline import scaled


def launcher_env(root):
    """The environment of a launcher whose data folder and home lie in `root`."""
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
    env.update(XDG_DATA_HOME=f"{root}/data", HOME=f"{root}/home", LC_ALL="C.UTF-8")
    os.makedirs(f"{root}/home", exist_ok=True)
    return env


def write(path, data):
    """Writes the bytes `data` to `path`, making its folders."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Launcher:
    def __init__(self, invoke, versions, root):
        self.invoke, self.versions, self.root = invoke, versions, root
        self.data = f"{root}/data/com.dunmere3tolva.launcher"
        self.env = launcher_env(root)

    def call(self, name, args=None):
        """The command's answer and what the launcher wrote to standard error."""
        cmd = [self.invoke, "--versions", self.versions, name] + ([json.dumps(args)] if args is not None else [])
        try:
            proc = subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=scaled(120))
        except subprocess.TimeoutExpired as e:  # run() has killed it
            raise RuntimeError(f"{name}: no answer within {scaled(120):.0f} s\n{e.stdout}\n{e.stderr}") from None
        for line in reversed(proc.stdout.splitlines()):
            if line.startswith("{") and '"ok"' in line:
                return json.loads(line), proc.stderr
        raise RuntimeError(f"{name}: no answer\n{proc.stdout}\n{proc.stderr}")
