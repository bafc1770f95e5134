#!/usr/bin/env python3
"""The operations that write the player's files, each with its fixture and
what makes its state; harness.py kills and fails them step by step."""
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import tomllib
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Operation, base_env, snapshot  # noqa: E402
from test_deadline import scaled  # noqa: E402

DATA = "data/com.dunmere3tolva.launcher"
SAVES = "home/Documents/Games Saves/Dunmere3-Tolva"
CONTENT = f"{SAVES}/B13EBABEBABEBABE/4D5307E6"


def invoke(h, root, name, args=None, env=None, check=True, timeout=int(scaled(240))):
    cmd = [h.tool("invoke"), "--versions", h.tool("versions"), "--timeout", str(timeout), name]
    if args is not None:
        cmd.append(json.dumps(args))
    proc = subprocess.run(cmd, cwd=root, env=env or base_env(root), capture_output=True, text=True)
    lines = [json.loads(line) for line in proc.stdout.splitlines() if line.startswith("{")]
    answer = next((line for line in reversed(lines) if "ok" in line), None)
    if check and (answer is None or not answer["ok"]):
        raise RuntimeError(f"{name} failed: {proc.stdout[-1500:]}{proc.stderr[-1500:]}")
    return answer


def write(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def make_saves(root, saves=SAVES, names=("Slot1", "Slot2"), orphans=()):
    content = f"{saves}/B13EBABEBABEBABE/4D5307E6"
    for i, name in enumerate(names):
        write(root, f"{content}/Headers/00000001/{name}", f"header {name}\n")
        write(root, f"{content}/00000001/{name}/SaveData.bin", bytes(range(256)) * (4 + i))
        write(root, f"{content}/00000001/{name}/Checkpoint.dat", f"checkpoint {name} {'é' * i}\n")
    for name in orphans:
        write(root, f"{content}/Headers/00000001/{name}", f"orphan header {name}\n")


class InvokeOperation(Operation):
    """A launcher command through tolva-invoke."""

    call = ""
    args = None

    def command(self, h, root):
        cmd = [h.tool("invoke"), "--versions", h.tool("versions"), "--timeout", str(self.timeout), self.call]
        if self.args is not None:
            cmd.append(json.dumps(self.args(root) if callable(self.args) else self.args))
        return cmd

    def error_text(self, run):
        for line in reversed(run.proc.stdout.splitlines()):
            if line.startswith("{") and '"ok"' in line:
                answer = json.loads(line)
                return None if answer["ok"] else json.dumps(answer["value"], ensure_ascii=False)
        return run.text() if run.proc.returncode else None

    # The launcher's own reading of the files, besides the outside tools'.
    readers = ()

    def check(self, h, root):
        problems = harness.check_formats(root, self.files)
        for reader in self.readers:
            answer = invoke(h, root, reader, check=False)
            if answer is None or not answer["ok"]:
                problems.append(f"{reader} cannot read what is left: {answer}")
        return problems


# --- The harness's own test: a writer of one file. ---------------------------

class Writer(Operation):
    exe = "tolva-crash-writer"
    files = ("record.txt",)
    mode = ""

    def setup(self, h, root):
        write(root, "record.txt", "the old record, whole\n")

    def command(self, h, root):
        return [h.tool("writer"), self.mode, os.path.join(root, "record.txt"), "the new record, written whole\n"]


class AtomicWriter(Writer):
    name = "writer_atomic"
    mode = "atomic"


class InPlaceWriter(Writer):
    name = "writer_in_place"
    mode = "in-place"


class ShiftingWriter(AtomicWriter):
    """Scratch files before the record, more or fewer from run to run: each
    named step is still met where the listing run took it. Their names hold
    fnmatch's own characters and bytes that are no UTF-8."""

    name = "writer_shifting_steps"
    runs = 0

    def scratch(self):
        return 1 + self.runs % 3

    def setup(self, h, root):
        super().setup(h, root)
        os.makedirs(f"{root}/cache")

    def command(self, h, root):
        count, self.runs = self.scratch(), self.runs + 1
        return super().command(h, root) + [f"{root}/cache/scratch [{i}] *?\\ é\udcff.log" for i in range(count)]


class LostStepWriter(ShiftingWriter):
    """A second scratch file in the listing run only: its steps are never met again."""

    name = "writer_lost_step"

    def scratch(self):
        return 2 if self.runs == 0 else 1


# --- Settings. ----------------------------------------------------------------

class SaveSettings(InvokeOperation):
    """Both files: the game's settings file and the launcher's own."""

    name = "save_settings"
    call = "save_settings"
    files = (f"{DATA}/launcher.toml", f"{DATA}/runtime/tolva.toml")
    readers = ("load_settings",)

    def setup(self, h, root):
        os.makedirs(f"{root}/home")
        value = invoke(h, root, "load_settings")["value"]
        value["gameFolder"] = f"{root}/game"
        invoke(h, root, "save_settings", {"settings": value})
        value = invoke(h, root, "load_settings")["value"]
        value["uiLanguage"] = "de" if value.get("uiLanguage") != "de" else "fr"
        value["fullscreen"] = not value.get("fullscreen", False)
        value["minimizeWhilePlaying"] = not value.get("minimizeWhilePlaying", False)
        self.new = value

    def command(self, h, root):
        return InvokeOperation.command(self, h, root)

    @property
    def args(self):
        return {"settings": self.new}

    # Each file is replaced whole on its own; the next save brings both to the new state.
    def accept(self, state, old, new):
        def part(s, f):
            return {k: v for k, v in s.items() if k == f}
        return all(part(state, f) in (part(old, f), part(new, f)) for f in self.files)

    # The game's file is written first, and stays new when the launcher's then fails.
    accept_error = accept

class GameSettings(Operation):
    """The game's settings writer, on its thread, saving what its menus change
    into the settings file the launcher also writes."""

    name = "game_settings"
    exe = "tolva-crash-game-settings"
    varying_steps = True  # the writer thread takes the three changes in one write or in more
    files = (f"{DATA}/runtime/tolva.toml",)

    def setup(self, h, root):
        os.makedirs(f"{root}/home")
        invoke(h, root, "save_settings", {"settings": invoke(h, root, "load_settings")["value"]})

    def command(self, h, root):
        return [h.tool("game_settings"), f"{root}/{self.files[0]}", "fullscreen=false", "user_language=2",
                'user_name="Zoë"']


# --- Saves. -------------------------------------------------------------------

def parts_of(state, parts):
    """The state split into parts, each a set of path prefixes."""
    return [{k: v for k, v in state.items() if any(k == p or k.startswith(p + "/") for p in part)}
            for part in parts]


class SavesOperation(InvokeOperation):
    """A saves command: where the saves are and what they hold is one part of
    its state, the backups another (a backup made before a change stays when
    the change then fails, and is whole on its own)."""

    parts = (("home", f"{DATA}/launcher.toml"), (f"{DATA}/backups",))
    files = tuple(p for part in parts for p in part)
    readers = ("get_save_status",)
    orphans = ()

    def setup(self, h, root):
        make_saves(root, orphans=self.orphans)
        os.makedirs(f"{root}/{DATA}", exist_ok=True)

    def state(self, h, root):
        state = snapshot(root, self.files)
        # A restore stopped between its two renames left the saves whole in
        # ".previous", which the next start (or restore) puts back; its staging
        # copy goes then too.
        gone = not any(k.startswith(CONTENT + "/") for k in state)
        for k in list(state):
            # A reset cut short leaves its folders aside, hidden, for the next to remove.
            if k.startswith(CONTENT + "/.") and ".resetting" in k:
                del state[k]
                continue
            if k.startswith(CONTENT + ".restoring"):
                del state[k]
            elif k == CONTENT + ".previous" or k.startswith(CONTENT + ".previous/"):
                value = state.pop(k)
                if gone:
                    state[CONTENT + k[len(CONTENT + ".previous"):]] = value
        # Save data without its header is no save, to the game or the launcher.
        data = f"{CONTENT}/00000001/"
        for k in list(state):
            if k.startswith(data) and f"{CONTENT}/Headers/00000001/{k[len(data):].split('/')[0]}" not in state:
                del state[k]
        return harness.without_empty_folders(state)

    def accept(self, state, old, new):
        return all(s in (o, n) for s, o, n in zip(*(parts_of(x, self.parts) for x in (state, old, new))))

    accept_error = accept

    # A backup made again in the same second holds the saves as the run found them.
    def accept_rerun(self, state, new):
        return parts_of(state, self.parts)[0] == parts_of(new, self.parts)[0]


class ChangeSavesFolder(SavesOperation):
    name = "change_saves_folder"
    call = "change_saves_folder"
    parts = (("home", f"{DATA}/launcher.toml", f"{DATA}/saves-move"), (f"{DATA}/backups",))
    files = tuple(p for part in parts for p in part)

    # The launcher's next start undoes a move that the settings do not name yet.
    def recover(self, h, root):
        invoke(h, root, "get_save_status", check=False)

    # The saves are where they were or all moved; each backup made before the
    # move is whole, and stays when a later step fails.
    def accept(self, state, old, new):
        saves, backups = parts_of(state, self.parts)
        if saves not in (parts_of(old, self.parts)[0], parts_of(new, self.parts)[0]):
            return False
        prefix = f"{DATA}/backups/"

        def by_backup(s):
            out = {}
            for k, v in s.items():
                if k.startswith(prefix):
                    out.setdefault(k[len(prefix):].split("/")[0], {})[k] = v
            return out
        before, after = by_backup(old), by_backup(new)
        return all(files in (before.get(b), after.get(b)) for b, files in by_backup(backups).items())

    accept_error = accept

    def args(self, root):
        return {"folder": f"{root}/home/Moved Saves", "replace": False}


# The player's own files where they point the saves folder: nested, hidden,
# with names in any script, beside the game's entries and inside its folders.
FOREIGN = {
    "taxes.pdf": b"%PDF taxes " + bytes(range(256)) * 8,
    "photos/dog.jpg": b"\xff\xd8 dog " * 500,
    "photos/2026/Été à Ørsted.png": "summer ☀".encode(),
    ".config/app.ini": b"[hidden]\n",
    "Сохранения/заметки.txt": "мои заметки\n".encode(),
    "achievements-notes/mine.txt": b"not the game's folder\n",
}


def add_foreign(root, folder, tag):
    for rel, data in FOREIGN.items():
        write(root, f"{folder}/{rel}", data + tag.encode())


class ForeignFiles:
    """Foreign files in the saves folder and the other folder: every one of
    them is where it was, with the same bytes, after every step."""

    folders = (SAVES,)

    def add_foreign_files(self, root):
        for i, folder in enumerate(self.folders):
            add_foreign(root, folder, f" {i}")

    def check(self, h, root):
        problems = super().check(h, root)
        for i, folder in enumerate(self.folders):
            for rel, data in FOREIGN.items():
                path = f"{root}/{folder}/{rel}"
                try:
                    with open(path, "rb") as f:
                        same = f.read() == data + f" {i}".encode()
                except OSError:
                    same = False
                if not same:
                    problems.append(f"the player's {folder}/{rel} is gone or changed")
        return problems


class ChangeSavesFolderForeign(ForeignFiles, ChangeSavesFolder):
    """Into a folder the player uses already, which holds the game's saves of
    another time: those are replaced, nothing else."""

    name = "change_saves_folder_foreign"
    DESTINATION = "home/Documents/Games"
    folders = (SAVES, DESTINATION)

    def setup(self, h, root):
        super().setup(h, root)
        make_saves(root, saves=self.DESTINATION, names=("Old1",))
        write(root, f"{self.DESTINATION}/identity.toml", 'seed = "theirs"\n')
        self.add_foreign_files(root)

    def args(self, root):
        return {"folder": f"{root}/{self.DESTINATION}", "replace": True}


class CreateSaveBackup(SavesOperation):
    name = "create_save_backup"
    call = "create_save_backup"


class RestoreSaveBackup(SavesOperation):
    name = "restore_save_backup"
    call = "restore_save_backup"

    def setup(self, h, root):
        super().setup(h, root)
        self.backup = invoke(h, root, "create_save_backup")["value"]["id"]
        # The saves since the backup: one changed, one new, one gone.
        write(root, f"{CONTENT}/00000001/Slot1/Checkpoint.dat", "checkpoint Slot1, later\n")
        make_saves(root, names=("Slot3",))
        shutil.rmtree(f"{root}/{CONTENT}/00000001/Slot2")
        os.unlink(f"{root}/{CONTENT}/Headers/00000001/Slot2")

    def args(self, root):
        return {"backupId": self.backup}


class RepairSaves(SavesOperation):
    name = "repair_saves"
    call = "repair_saves"
    orphans = ("Lost1", "Lost2")

    # Each orphaned header goes on its own, and the answer counts those that went.
    def accept(self, state, old, new):
        saves, backups = parts_of(state, self.parts)
        return backups in parts_of(old, self.parts)[1:] + parts_of(new, self.parts)[1:] and all(
            saves.get(k) in (old.get(k), new.get(k)) for k in set(saves) | set(old) | set(new)
            if not k.startswith(f"{DATA}/backups"))

    accept_error = accept_success = accept


class ResetSaves(SavesOperation):
    name = "reset_saves"
    call = "reset_saves"


class ResetSavesForeign(ForeignFiles, ResetSaves):
    """The player's files beside the game's entries and in its content folder."""

    name = "reset_saves_foreign"
    folders = (SAVES, CONTENT)

    def setup(self, h, root):
        super().setup(h, root)
        self.add_foreign_files(root)


# --- The game program's build and install. -----------------------------------

def use_game(h, root):
    """The fixture game and the launcher's settings naming it."""
    os.makedirs(f"{root}/home", exist_ok=True)
    subprocess.run([h.tool("fixture_xex"), f"{root}/game"], check=True, capture_output=True)
    value = invoke(h, root, "load_settings")["value"]
    value["gameFolder"] = f"{root}/game"
    invoke(h, root, "save_settings", {"settings": value})


class InstallRuntime(InvokeOperation):
    """The install of a built game program, from a warm object cache. Each
    run links the program: one kill per kind of step, and one error (the two
    take the same ways)."""

    name = "install_runtime"
    call = "install_runtime"
    timeout = int(scaled(240))
    errors = ("ENOSPC",)

    def points(self, steps):
        first = {}
        for s in steps:
            first.setdefault(harness.kind(s), s[0])
        return sorted(first.values())
    # The next program is made in "runtime.next", which the next build replaces.
    parts = ((f"{DATA}/runtime", f"{DATA}/runtime.old"), (f"{DATA}/build/world/state.json",))
    files = tuple(p for part in parts for p in part)
    readers = ("get_runtime_status",)

    def setup(self, h, root):
        use_game(h, root)
        invoke(h, root, "install_runtime")
        # The player's game settings stay; the program and its files go.
        for name in os.listdir(f"{root}/{DATA}/runtime"):
            path = f"{root}/{DATA}/runtime/{name}"
            if name == "tolva.toml":
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)

    # The launcher's next start puts back a runtime folder an install left aside.
    def recover(self, h, root):
        invoke(h, root, "get_runtime_status", check=False)

    def accept(self, state, old, new):
        return all(s in (o, n) for s, o, n in zip(*(parts_of(x, self.parts) for x in (state, old, new))))

    accept_error = accept


class BuildRuntime(InstallRuntime):
    """A whole build from nothing: a kill in each phase (preparing, translating,
    compiling, installing) and at its record; each run compiles the game."""

    name = "build_runtime"
    errors = ()  # a build's failed calls are the install's (above) and the builder's own tests

    points = InvokeOperation.points
    # The first and last of each kind of step would be some thirty builds.
    phases = (r"mkdir .*/build$", r"open .*/tolva_manifest\.toml", r"open .*/obj/tolva_pch\.pch\.key",
              r"open .*/obj/functions_0\.cpp\.o\.key", r"mkdir .*/runtime\.next$", r"rename .*/runtime -> ",
              r"rename .*/state\.json")

    def setup(self, h, root):
        use_game(h, root)

    def points(self, steps):
        return [next(n for n, call, path in steps if re.search(p, f"{call} {path}")) for p in self.phases]


class ToolBuild(InstallRuntime):
    """tolva-build run by hand, from the objects of an earlier build, into a
    runtime folder that is not there yet (its first install): one kill and one
    error per kind of its steps. The launcher's next start recovers."""

    name = "tolva_build"
    exe = "tolva-build"
    WORK = f"{DATA}/build/world"
    # The steps after the link, where a first install differs (the phases
    # before are build_runtime's): the staging (first and last), the
    # program's name, the install, the record and the clean-up.
    phases = (r"write .*/runtime\.next/README\.txt", r"write .*/runtime\.next/assets/", r"rename .*/tolva\.linked -> ",
              r"rename .*/runtime\.next -> ", r"rename .*/state\.json", r"unlink .*/generated/")
    points = BuildRuntime.points

    def setup(self, h, root):
        use_game(h, root)
        shared_runtime(h, root)
        # The objects are this fixture's own copy: a build writes beside them.
        shutil.rmtree(f"{root}/{DATA}/build")
        shutil.copytree(f"{h.work}/runtime-build/{DATA}/build", f"{root}/{DATA}/build", symlinks=True)
        shutil.rmtree(f"{root}/{DATA}/runtime")
        os.unlink(f"{root}/{self.WORK}/state.json")

    def command(self, h, root):
        return [h.tool("build"), "--kit", h.tool("kit"), "--game", f"{root}/game", "--work", f"{root}/{self.WORK}",
                "--runtime", f"{root}/{DATA}/runtime"]

    def error_text(self, run):
        return run.text() if run.proc.returncode else None

    # Its error names the step and the log; the log holds why.
    def says_why(self, error, message):
        return message in error or ("build.log" in error and "linking" in error)

    # The next start takes whatever settings the player had: none here.
    readers = ()


class ToolBuildLink(ToolBuild):
    """The linker inside tolva-build, killed at each of its steps and failed
    there, while an older game program is installed."""

    name = "tolva_build_link"
    exe = "lld"
    errors = tuple(harness.ERRORS)
    points = InvokeOperation.points

    def setup(self, h, root):
        super().setup(h, root)
        write(root, f"{DATA}/runtime/tolva", "an older game program\n")
        write(root, f"{DATA}/runtime/tolva.toml", 'fullscreen = false\nuser_name = "Zoë"\n')


# --- Downloadable content. ----------------------------------------------------

_runtime_lock = threading.Lock()


def shared_runtime(h, root):
    """The game program built once for every fixture of a run, linked into this
    one's runtime folder (the operations here never write it)."""
    built = os.path.join(h.work, "runtime-build")
    with _runtime_lock:
        if not os.path.exists(os.path.join(built, "done")):
            shutil.rmtree(built, ignore_errors=True)
            os.makedirs(built)
            use_game(h, built)
            invoke(h, built, "install_runtime")
            open(os.path.join(built, "done"), "w").close()
    source, target = f"{built}/{DATA}/runtime", f"{root}/{DATA}/runtime"
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(source):
        if name == "tolva.toml":  # the settings are this fixture's own
            continue
        if os.path.isdir(f"{source}/{name}"):
            subprocess.run(["cp", "-al", f"{source}/{name}", f"{target}/"], check=True)
        else:
            os.link(f"{source}/{name}", f"{target}/{name}")
    # The build's record and objects, which say the program is the one this game and kit make.
    subprocess.run(["cp", "-al", f"{built}/{DATA}/build", f"{root}/{DATA}/"], check=True)


PACKS = f"{SAVES}/0000000000000000/4D5307E6/00000002"
REGISTRY = f"{SAVES}/dlc-packages.json"


def make_pack(h, root, file="IronBastion.pkg", content_id="a1", name="Iron Bastion"):
    path = f"{root}/work/{file}"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([h.tool("fixture_package"), path, "--title", "4D5307E6", "--content-id",
                    f"{int(content_id, 16):040x}", "--name", name, "spa.bin=data",
                    "DunGame/CookedXbox360/MP_Bastion.xxx=" + "map " * 3000], check=True, capture_output=True)
    return path


class ContentOperation(InvokeOperation):
    """A map pack into or out of the saves folder: the game program installs
    its files, the launcher keeps the registry."""

    parts = ((PACKS,), (REGISTRY,), ("dlc_state",))
    files = (PACKS, REGISTRY)
    readers = ("dlc_state",)

    # What the launcher shows is part of the state: the next content command
    # finishes or undoes what a kill left, and then the files and its answer
    # agree. A removal's ".dlc-removing" (outside the state) goes with the next removal.
    def state(self, h, root):
        answer = invoke(h, root, "dlc_state", check=False)
        shown = answer["value"] if answer and answer["ok"] else answer
        if isinstance(shown, dict):
            shown = {k: shown.get(k) for k in ("entries", "otherPackages", "packages")}
        state = harness.without_empty_folders(
            {k: v for k, v in snapshot(root, self.files).items() if not k.startswith(PACKS + "/.")})
        state["dlc_state"] = json.dumps(shown, sort_keys=True)
        return state

    def leftovers(self, h, root):
        folder = f"{root}/{PACKS}"
        return [n for n in os.listdir(folder) if n.startswith(".")] if os.path.isdir(folder) else []

    def setup(self, h, root):
        use_game(h, root)
        shared_runtime(h, root)
        self.package = make_pack(h, root)

    # The launcher's registry is written after the game program has put the pack in place.
    def accept(self, state, old, new):
        return all(s in (o, n) for s, o, n in zip(*(parts_of(x, self.parts) for x in (state, old, new))))

    accept_error = accept


class InstallContentGame(ContentOperation):
    name = "install_dlc_game"
    exe = "tolva"  # the game program's install mode, which the launcher starts
    call = "install_dlc"

    def says_why(self, error, message):
        return message in error

    def args(self, root):
        return {"package": self.package}

    # The pack on disk, the registry and what the launcher lists: all old or all new.
    def accept(self, state, old, new):
        return state in (old, new)

    accept_error = accept


class InstallContentLauncher(InstallContentGame):
    name = "install_dlc_launcher"
    exe = "tolva-invoke"
    says_why = ContentOperation.says_why


class RemoveContent(ContentOperation):
    name = "remove_dlc"
    call = "remove_dlc"
    repeatable = False
    args = {"id": "ironBastion"}

    def setup(self, h, root):
        super().setup(h, root)
        invoke(h, root, "install_dlc", {"package": self.package})


class PatchFolder(ContentOperation):
    """The add-on's script patch, made again from the game's packages when the
    content status finds none: the game program writes its files, the
    launcher its manifest last."""

    name = "patch_folder_game"
    exe = "tolva"
    call = "dlc_state"
    patch = f"{DATA}/runtime/dlc/script-patch"
    parts = ((patch,),)
    files = (patch,)

    def setup(self, h, root):
        use_game(h, root)
        subprocess.run([h.tool("standin_game"), "write", f"{root}/game", f"{root}/work/standin-saves"],
                       check=True, capture_output=True)
        shared_runtime(h, root)
        package = f"{root}/work/AshenVeil.pkg"
        subprocess.run([h.tool("fixture_package"), package, "--title", "4D5307E6", "--name", "Ashen Veil",
                        "DunGame/CookedXbox360/SP_Bank_P.xxx=bank"], check=True, capture_output=True)
        invoke(h, root, "install_dlc", {"package": package})
        # The runtime folder is linked to the shared build: this fixture's patch is its own.
        shutil.rmtree(f"{root}/{self.patch}")

    def state(self, h, root):
        return snapshot(root, self.files)

    def leftovers(self, h, root):
        return []

    # The next status makes a patch that has no manifest again.
    def recover(self, h, root):
        invoke(h, root, "dlc_state", check=False)


class PatchFolderLauncher(PatchFolder):
    name = "patch_folder_launcher"
    exe = "tolva-invoke"


# --- The device identity. ------------------------------------------------------

class DeviceIdentity(InvokeOperation):
    """The identity made at the first sign-in, in the saves folder. No service
    answers here: the sign-in ends in its network error after the identity is
    made, which is this operation's success."""

    name = "device_identity"
    call = "vastrel_sign_in"
    args = {"gamertag": "Zoë"}
    files = (f"{SAVES}/identity.toml",)

    def setup(self, h, root):
        os.makedirs(f"{root}/home", exist_ok=True)

    def env(self, h, root):
        # A closed loopback port: refused at once.
        return {**base_env(root), "VASTREL_API_URL": "http://127.0.0.1:9"}

    def error_text(self, run):
        error = InvokeOperation.error_text(self, run)
        return None if error is not None and '"network"' in error else error

    # Each identity is new (random keys): what counts is one whole, readable identity.
    def state(self, h, root):
        path = f"{root}/{self.files[0]}"
        if not os.path.exists(path):
            return {}
        try:
            with open(path, "rb") as f:
                table = tomllib.load(f)
            whole = all(isinstance(table.get(k), str) and table[k] for k in ("xuid", "machine_id", "key_seed"))
        except (ValueError, UnicodeDecodeError):
            whole = False
        return {self.files[0]: "an identity" if whole else "a cut identity"}


# --- Achievement progress. -----------------------------------------------------

ACHIEVEMENTS = f"{SAVES}/achievements"
PROGRESS = f"{ACHIEVEMENTS}/4D5307E6-ashen-veil.txt"
UNLOCKS = f"{ACHIEVEMENTS}/4D5307E6.toml"
PROGRESS_LINE = re.compile(r"(standard|arcade)((?: -?\d+)*)|death_from_above (-?\d+)")


def read_progress(path):
    """The Ashen Veil progress as (standard, arcade, kills), or None when the
    file is not whole (its three lines, the last one ended)."""
    with open(path, "rb") as f:
        text = f.read().decode()
    lines = text.split("\n")
    if len(lines) != 4 or lines[3] != "":
        return None
    matches = [PROGRESS_LINE.fullmatch(line) for line in lines[:3]]
    if not all(matches) or [m.group(1) for m in matches] != ["standard", "arcade", None]:
        return None
    chapters = [frozenset(int(n) for n in m.group(2).split()) for m in matches[:2]]
    return chapters[0], chapters[1], int(matches[2].group(3))


def read_unlocks(path):
    with open(path, "rb") as f:
        return {int(k): v["filetime"] for k, v in tomllib.load(f)["unlocked"].items()}


def pack_calls(h, world, calls):
    """The fixture edition's calls with the add-on's objects and `calls` after
    its own."""
    with open(f"{h.tool('kit')}/manifests/tolva_00000000.calls") as f:
        script = f.read()
    at = script.index("\nbody ") + 1
    return script[:at] + world + script[at:] + calls


class AchievementProgress(Operation):
    """The game's Ashen Veil progress and unlocks, written by the add-on's
    script hooks as the game's events come (a session of kills and chapters
    after an earlier one). Each write is whole: after a kill the files hold a
    state between the old and the new."""

    name = "achievement_progress"
    exe = "tolva"
    files = (ACHIEVEMENTS,)
    WORLD = ("class DunProfileSettings Object\n"
             "function DunProfileSettings.UpdateAchievementProgression Achievement:byte Count:int\n"
             "function DunProfileSettings.CompleteChapterByDifficulty Chapter:int bWasArcade:bool bIsCheatCommand:bool\n"
             "object profile DunProfileSettings\n")

    @staticmethod
    def kills(n):
        return f"body profile DunProfileSettings.UpdateAchievementProgression Achievement=61 Count={n}\n"

    @staticmethod
    def chapter(n, arcade=0):
        return (f"body profile DunProfileSettings.CompleteChapterByDifficulty Chapter={n} bWasArcade={arcade} "
                "bIsCheatCommand=0\n")

    def setup(self, h, root):
        use_game(h, root)
        shared_runtime(h, root)
        config = f"{root}/{DATA}/runtime/tolva.toml"
        with open(config) as f:
            text = f.read()
        write(root, f"{DATA}/runtime/tolva.toml", text.replace('gpu_plugin = "xenos"', 'gpu_plugin = "null"'))
        pack = f"{root}/{SAVES}/0000000000000000/4D5307E6/00000002/AshenVeil"
        write(root, f"{pack}/DunGame/CookedXbox360/SP_Bank_P.xxx", b"\0")
        subprocess.run([h.tool("spa"), f"{pack}/spa.bin", "56", "65"], check=True)
        # An earlier session: some kills, the first chapter, one achievement.
        write(root, "work/earlier.calls", pack_calls(h, self.WORLD, self.kills(20) + self.chapter(31) + "unlock 60\n"))
        write(root, "work/session.calls", pack_calls(
            h, self.WORLD, self.kills(30) + self.kills(5) + "".join(self.chapter(n) for n in range(32, 36)) +
            self.chapter(31, arcade=1) + self.chapter(31)))
        earlier = subprocess.run(self.game(root, "earlier"), cwd=f"{root}/{DATA}/runtime", env=self.env(h, root),
                                 capture_output=True, text=True)
        if earlier.returncode != 0 or not os.path.exists(f"{root}/{PROGRESS}"):
            raise RuntimeError(f"the earlier session failed: {earlier.stderr[-1500:]}")

    # As the launcher starts the game (its folders), with the session's calls.
    def game(self, root, calls):
        return [f"{root}/{DATA}/runtime/tolva", f"--game_data_root={root}/game", f"--user_data_root={root}/{SAVES}",
                f"--cache_root={root}/data/cache", f"--fixture_calls={root}/work/{calls}.calls"]

    def command(self, h, root):
        return self.game(root, "session")

    def state(self, h, root):
        state = {}
        for rel, reader in ((PROGRESS, read_progress), (UNLOCKS, read_unlocks)):
            if os.path.exists(f"{root}/{rel}"):
                try:
                    state[rel] = reader(f"{root}/{rel}")
                except (ValueError, KeyError, TypeError, AttributeError, UnicodeDecodeError):
                    state[rel] = None
        return state

    def check(self, h, root):
        problems = harness.check_formats(root, self.files)
        if os.path.exists(f"{root}/{PROGRESS}") and read_progress(f"{root}/{PROGRESS}") is None:
            problems.append(f"{PROGRESS} is not whole")
        return problems

    # The game goes on when a write fails; the writer's warning is the error.
    def error_text(self, run):
        if run.proc.returncode != 0:
            return run.text()
        warnings = [line for line in run.text().splitlines() if "cannot write" in line.lower()]
        return "\n".join(warnings) or None

    # The progress writer's warning is the game's fixed text naming the file;
    # the unlocks' says why.
    def says_why(self, error, message):
        return message in error or "[Tolva achievements] cannot write " in error

    # Each file whole, and between the old and the new: the chapters and the
    # unlocks only gain, the kills count up.
    def accept(self, state, old, new):
        for rel in (PROGRESS, UNLOCKS):
            s, o, n = state.get(rel), old.get(rel), new.get(rel)
            if s == o:
                continue
            if s is None or n is None:
                return False
            if rel == PROGRESS:
                if not all(a <= b <= c for a, b, c in zip(o[:2], s[:2], n[:2])) or not o[2] <= s[2] <= n[2]:
                    return False
            elif not (o.items() <= s.items() <= n.items()):
                return False
        return True

    accept_error = accept_success = accept

    # The session again counts its kills again; its chapters and unlocks end as before.
    def accept_rerun(self, state, new):
        s, n = state.get(PROGRESS), new.get(PROGRESS)
        return s is not None and s[:2] == n[:2] and s[2] >= n[2] and state.get(UNLOCKS) == new.get(UNLOCKS)


# --- The launcher's self-update. -----------------------------------------------

class LauncherUpdate(Operation):
    """The update install with its pending record: the new launcher's program
    and resources put in place of the old, the record the new one shows at its
    first start. After a kill the next start has the old launcher (and no
    record) or the new one (showing the finished update)."""

    name = "launcher_update"
    exe = "tolva-crash-launcher-update"
    PENDING = f"{DATA}/update-pending.json"
    files = ("install", PENDING)
    repeatable = False  # the new launcher finds no newer one

    def setup(self, h, root):
        os.makedirs(f"{root}/home")
        write(root, "install/tolva-launcher", "tolva-launcher 0.6.14\n")
        os.chmod(f"{root}/install/tolva-launcher", 0o755)
        write(root, "install/resources/kit/kit.json", '{"kit":"old"}\n')
        write(root, "install/resources/kit/lib/libtolva.a", "o" * 150000)
        write(root, "install/resources/only-old.txt", "gone in the new\n")

    def command(self, h, root):
        return [h.tool("launcher_update"), "install", root]

    def error_text(self, run):
        for line in reversed(run.proc.stdout.splitlines()):
            if line.startswith('{"restarted"'):
                return None
            if line.startswith('{"ok"'):
                answer = json.loads(line)
                return None if answer["ok"] else json.dumps(answer["value"])
        return run.text() if run.proc.returncode else None

    def start(self, h, root):
        proc = subprocess.run([h.tool("launcher_update"), "start", root], cwd=root, env=base_env(root),
                              capture_output=True, text=True)
        answers = [json.loads(line) for line in proc.stdout.splitlines() if line.startswith('{"ok"')]
        return answers[-1] if answers else {"ok": False, "value": proc.stderr[-1500:]}

    def recover(self, h, root):
        self.started = self.start(h, root)

    def leftovers(self, h, root):
        return [n for n in os.listdir(f"{root}/install") if n.startswith(".tolva-update-")]

    # The start after it: the new launcher shows the finished update, the old one checks.
    def check(self, h, root):
        problems = harness.check_formats(root, self.files)
        with open(f"{root}/install/tolva-launcher") as f:
            version = f.read().split()[1]
        answer = self.start(h, root)
        phase = answer.get("value", {}).get("phase") if answer["ok"] and answer["value"] else None
        if version == "0.6.15" and (phase != "game" or answer["value"]["to"] != "0.6.15"):
            problems.append(f"the new launcher's start does not show the finished update: {answer}")
        if version == "0.6.14" and (phase != "check" or os.path.exists(f"{root}/{self.PENDING}")):
            problems.append(f"the old launcher's start does not check again: {answer}")
        if self.leftovers(h, root):
            problems.append(f"the start leaves the install's work folder: {self.leftovers(h, root)}")
        return problems


OPERATIONS = {op.name: op for op in [
    AtomicWriter, InPlaceWriter, ShiftingWriter, LostStepWriter, SaveSettings, GameSettings, ChangeSavesFolder, ChangeSavesFolderForeign,
    CreateSaveBackup, RestoreSaveBackup, RepairSaves, ResetSaves, ResetSavesForeign, InstallRuntime, BuildRuntime,
    InstallContentGame, InstallContentLauncher, RemoveContent, DeviceIdentity, PatchFolder, PatchFolderLauncher,
    AchievementProgress, LauncherUpdate, ToolBuild, ToolBuildLink,
]}


# --- The diagnostic bundle. ----------------------------------------------------

class DiagnosticBundle(InvokeOperation):
    """A diagnostic bundle of a long game log, written to a part file beside
    the chosen one and renamed over it. A kill leaves at most the part file,
    which the launcher's next start removes (as the next bundle does)."""

    name = "create_diagnostic"
    call = "create_diagnostic"
    files = ("out",)

    def setup(self, h, root):
        os.makedirs(f"{root}/home", exist_ok=True)
        os.makedirs(f"{root}/out", exist_ok=True)
        lines = [f"[2030-01-01 00:00:{i % 60:02}.000] [7] [core] [info] frame {i} took {i * 7919 % 97} ms on "
                 f"pass {i * 104729 % 1009}\n" for i in range(60000)]
        write(root, f"{DATA}/runtime/logs/tolva_20300101-000000.log",
              "[2030-01-01 00:00:00.000] [7] [core] [info] [Tolva] Active gamertag: Zoë\n" + "".join(lines))

    def command(self, h, root):
        return [h.tool("invoke"), "--versions", h.tool("versions"), "--timeout", str(self.timeout),
                "--dialog", f"path:{root}/out/bundle.zip", self.call,
                json.dumps({"leftOut": [], "gameOutput": ["a line of the game's output"]})]

    # The launcher's next start, which clears what a killed bundle left.
    def recover(self, h, root):
        invoke(h, root, "load_settings", check=False)

    # Each bundle is new (its creation time): what counts is one whole bundle,
    # and nothing else in the folder.
    def state(self, h, root):
        out = f"{root}/out"
        state = {}
        for name in sorted(os.listdir(out)) if os.path.isdir(out) else []:
            path = f"{out}/{name}"
            verdict = "a file"
            if name.endswith(".zip"):
                try:
                    with zipfile.ZipFile(path) as z:
                        whole = z.testzip() is None and "summary.txt" in z.namelist()
                except (zipfile.BadZipFile, OSError):
                    whole = False
                verdict = "a bundle" if whole else "a cut bundle"
            state[f"out/{name}"] = verdict
        return state

    # A full disk is answered as such, without the system's words.
    def says_why(self, error, message):
        return '"diskFull"' in error if message == harness.ERRORS["ENOSPC"] else message in error

    def leftovers(self, h, root):
        data = f"{root}/{DATA}"
        return [n for n in os.listdir(data) if n.startswith("diagnostic-part-")] if os.path.isdir(data) else []


OPERATIONS[DiagnosticBundle.name] = DiagnosticBundle

if __name__ == "__main__":
    sys.exit(harness.main(OPERATIONS))
