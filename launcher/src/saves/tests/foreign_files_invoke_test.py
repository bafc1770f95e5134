#!/usr/bin/env python3
"""Every saves command through the launcher's own command table
(tolva-invoke), with the player's own files in the saves folder and in the
folder the saves move to: afterwards each of those files is where it was,
with the same bytes. Then the folders no saves belong in, each refused with a
message that names it. Prints both tables.

    foreign_files_invoke_test.py TOLVA_INVOKE VERSIONS
"""
import hashlib
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "scripts"))
import invoked_launcher  # noqa: E402
from invoked_launcher import write  # noqa: E402

INVOKE, VERSIONS = sys.argv[1], sys.argv[2]
TITLE = "4D5307E6"

# Nested, hidden, in several scripts, a large one, and names the game uses inside its own folders.
FOREIGN = {
    "taxes.pdf": b"%PDF-1.7 " + bytes(range(256)) * 64,
    "photos/dog.jpg": b"\xff\xd8\xff dog " * 4000,
    "photos/2026/Été à Ørsted.png": "summer ☀".encode(),
    ".hidden/config.ini": b"[mine]\n",
    ".notes": b"hidden file\n",
    "Сохранения/заметки.txt": "мои заметки\n".encode(),
    "セーブ/データ.bin": bytes(range(200)),
    "00000001/not-a-save.txt": b"the game's data folder name, at the top\n",
    "Headers/mine.txt": b"the game's header folder name, at the top\n",
    "cache/my-cache.bin": b"a cache of mine\n",
}


# Beside the game's folders in its content folder (its "Headers" and
# "00000001" there are the game's own).
IN_CONTENT = [rel for rel in FOREIGN if rel.split("/")[0] not in ("Headers", "00000001")]


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def make_saves(folder, names, tag):
    content = f"{folder}/B13EBABEBABEBABE/{TITLE}"
    for name in names:
        write(f"{content}/Headers/00000001/{name}.header", f"header {name} {tag}".encode())
        write(f"{content}/00000001/{name}/save.dat", f"save {name} {tag}".encode() * 10)
    return content


class Launcher(invoked_launcher.Launcher):
    def __init__(self, root):
        super().__init__(INVOKE, VERSIONS, root)

    def call(self, name, args=None):
        return super().call(name, args)[0]

    def saves(self):
        return self.call("load_settings")["value"]["savesFolder"]


failures = []


def expect(what, condition, detail=""):
    if not condition:
        failures.append(f"{what}: {detail}")
    return condition


def foreign_intact(folders):
    for folder, tag in folders:
        for rel, data in FOREIGN.items():
            if tag == b" content" and rel not in IN_CONTENT:
                continue
            path = f"{folder}/{rel}"
            if not os.path.isfile(path) or digest(path) != hashlib.sha256(data + tag).hexdigest():
                return f"{path} is gone or changed"
    return None


rows = []


def run_case(command, args_of, destination_saves=False, replace=False):
    with tempfile.TemporaryDirectory() as root:
        launcher = Launcher(root)
        saves = launcher.saves()
        content = make_saves(saves, ("Slot1", "Slot2"), "here")
        # An orphaned header for the repair to remove.
        write(f"{content}/Headers/00000001/Lost.header", b"orphan")
        write(f"{saves}/identity.toml", b'seed = "mine"\n')
        for rel, data in FOREIGN.items():
            write(f"{saves}/{rel}", data + b" saves")
            # Inside the game's own content folder too, beside its folders.
            if rel in IN_CONTENT:
                write(f"{content}/{rel}", data + b" content")
        destination = f"{root}/home/Games"
        for rel, data in FOREIGN.items():
            write(f"{destination}/{rel}", data + b" destination")
        if destination_saves:
            make_saves(destination, ("Theirs",), "there")
        backup = launcher.call("create_save_backup")["value"]["id"] if command == "restore_save_backup" else None
        answer = launcher.call(command, args_of(destination, backup))
        folders = [(saves, b" saves"), (destination, b" destination")]
        if command != "change_saves_folder":
            folders.append((content, b" content"))
        else:
            folders.append((f"{destination}/B13EBABEBABEBABE/{TITLE}", b" content"))
        problem = foreign_intact(folders)
        moved = ""
        if command == "change_saves_folder" and answer["ok"]:
            moved_ok = os.path.isfile(f"{destination}/B13EBABEBABEBABE/{TITLE}/00000001/Slot1/save.dat")
            expect(f"{command}: the saves moved", moved_ok)
            expect(f"{command}: the identity moved", os.path.isfile(f"{destination}/identity.toml"))
            expect(f"{command}: no game entry left behind",
                   not os.path.exists(f"{saves}/B13EBABEBABEBABE"))
            moved = " (saves moved)" if moved_ok else " (saves NOT moved)"
        label = command + (" replace" if replace else "") + (" into saves" if destination_saves else "")
        expect(f"{label} answers", answer["ok"], json.dumps(answer, ensure_ascii=False))
        expect(f"{label} keeps the player's files", problem is None, problem)
        rows.append((label, "ok" if answer["ok"] else "error", (problem or "all intact") + moved))


none = lambda d, b: None  # noqa: E731
run_case("get_save_status", none)
run_case("create_save_backup", none)
run_case("restore_save_backup", lambda d, b: {"backupId": b})
run_case("repair_saves", none)
run_case("reset_saves", none)
run_case("change_saves_folder", lambda d, b: {"folder": d, "replace": False})
run_case("change_saves_folder", lambda d, b: {"folder": d, "replace": True}, destination_saves=True, replace=True)

print("saves commands with the player's files in both folders")
print(f"{'command':<44} {'answer':<7} foreign files afterwards")
for label, answer, result in rows:
    print(f"{label:<44} {answer:<7} {result}")

# The folders no saves belong in.
refused = []
with tempfile.TemporaryDirectory() as root:
    launcher = Launcher(root)
    saves = launcher.saves()
    make_saves(saves, ("Slot1",), "here")
    write(f"{root}/home/notes.txt", b"a file")
    before = {p: digest(os.path.join(d, n)) for d, _, ns in os.walk(root) for n in ns for p in [os.path.join(d, n)]}
    home = f"{root}/home"
    for folder, why in [("/", "it is the root folder"), ("/proc", "it is a system folder (/proc)"),
                        ("/proc/1", "it is a system folder (/proc)"), ("/proc/self", "it is a system folder (/proc)"),
                        ("/sys", "it is a system folder (/sys)"), ("/dev", "it is a system folder (/dev)"),
                        (home, "it is the home folder itself; choose a folder in it"),
                        (f"{home}/notes.txt", "it is a file, not a folder")]:
        answer = launcher.call("change_saves_folder", {"folder": folder, "replace": True})
        want = {"kind": "io", "detail": f"{folder} cannot hold the saves: {why}"}
        expect(f"change_saves_folder {folder} is refused", not answer["ok"] and answer["value"] == want,
               json.dumps(answer))
        refused.append((folder.replace(root, "<tmp>"), answer["value"].get("detail", "").replace(root, "<tmp>")
                        if isinstance(answer["value"], dict) else answer["value"]))
    after = {p: digest(os.path.join(d, n)) for d, _, ns in os.walk(root) for n in ns for p in [os.path.join(d, n)]
             if "/data/" not in p}
    expect("the refusals change no file of the player's", {p: v for p, v in before.items() if "/data/" not in p} == after)
    expect("the saves folder stays", launcher.saves() == saves, launcher.saves())

print("\nfolders refused as the saves folder")
for folder, message in refused:
    print(f"{folder:<24} {message}")

if failures:
    print("\nFAIL:\n" + "\n".join(failures))
    sys.exit(1)
print("\nall the player's files intact; every folder refused with its message")
