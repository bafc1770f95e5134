#!/usr/bin/env python3
"""The launcher's commands through its own command table (tolva-invoke) with
a "launcher.toml" the player broke by hand: no command rewrites it, each
refusal names it, and the saves stay where they are; one that reads with a
wrong kind of value is said once, with its line. Then the launcher's data
folder, a folder in it and the folder that holds it as the new saves folder:
each refused, naming the folder, with nothing moved.

    unread_files_invoke_test.py TOLVA_INVOKE VERSIONS
"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "scripts"))
import invoked_launcher  # noqa: E402
from invoked_launcher import write  # noqa: E402

INVOKE, VERSIONS = sys.argv[1], sys.argv[2]
TITLE = "4D5307E6"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def Launcher(root):
    return invoked_launcher.Launcher(INVOKE, VERSIONS, root)


SETTINGS = {"gameFolder": None, "userName": "Tam", "fullscreen": False, "graphics": {"renderResolution": None},
            "uiLanguage": "de", "gameLanguage": None, "gameLanguageChosen": True, "achievementsView": "grid",
            "seenReleaseNotes": None, "gpu": None, "savesFolder": "", "minimizeWhilePlaying": False,
            "account": None, "overlayKey": "F5"}

BROKEN = {
    "an unclosed text": b'# my launcher settings\nui_language = "de\nminimize_while_playing = false\n',
    "a repeated key": b'ui_language = "de"\nui_language = "fr"\n# keep me\n',
    "a wrong kind of value": b'ui_language = "de"\ngame_language_chosen = "yes"\nminimize_while_playing = false\n',
}

with tempfile.TemporaryDirectory(prefix="tolva-unread-") as root:
    rows = []
    for case, text in BROKEN.items():
        l = Launcher(f"{root}/{len(rows)}")
        saves = f"{l.root}/saves"
        save = f"{saves}/B13EBABEBABEBABE/{TITLE}/00000001/slot/save.dat"
        write(save, b"the player's save")
        launcher_file = f"{l.data}/launcher.toml"
        write(launcher_file, f'saves_folder = "{saves}"\n'.encode() + text)
        before = read(launcher_file)
        for name, args in (("change_saves_folder", {"folder": f"{l.root}/new saves", "replace": False}),
                           ("save_settings", {"settings": SETTINGS})):
            answer, _ = l.call(name, args)
            error = answer["value"] if not answer.get("ok") else ""
            detail = error.get("detail", "") if isinstance(error, dict) else error
            refused = not answer.get("ok") and detail.startswith(launcher_file + " line ")
            same = read(launcher_file) == before
            rows.append((case, name, detail if refused else json.dumps(answer), "same" if same else "changed"))
            check(refused, f"{case}: {name} refuses naming the file and its line: {answer}")
            check(same, f"{case}: {name} leaves launcher.toml byte for byte")
        check(os.path.exists(save) and not os.path.exists(f"{l.root}/new saves"), f"{case}: the saves did not move")
        if case == "a wrong kind of value":
            _, said = l.call("load_settings")
            lines = [s for s in said.splitlines() if launcher_file in s]
            check(len(lines) == 1 and "line 3: game_language_chosen takes true or false; every launcher setting is "
                  "at its default" in lines[0], f"one line names the file, the line and what is used: {lines}")

    print(f"{'launcher.toml':24} {'command':20} {'bytes':8} answer")
    for row in rows:
        print(f"{row[0]:24} {row[1]:20} {row[3]:8} {row[2]}")

    l = Launcher(f"{root}/targets")
    saves = f"{l.root}/saves"
    save = f"{saves}/B13EBABEBABEBABE/{TITLE}/00000001/slot/save.dat"
    write(save, b"the player's save")
    write(f"{l.data}/launcher.toml", f'saves_folder = "{saves}"\n'.encode())
    write(f"{l.data}/achievements/cache.json", b"{}")
    print(f"\n{'new saves folder':40} answer")
    for target in (l.data, f"{l.data}/achievements", f"{l.data}/new", os.path.dirname(l.data)):
        answer, _ = l.call("change_saves_folder", {"folder": target, "replace": True})
        detail = answer["value"].get("detail", "") if not answer.get("ok") else ""
        print(f"{os.path.relpath(target, l.root):40} {detail or answer}")
        check(not answer.get("ok") and detail.startswith(target + " cannot hold the saves: "),
              f"{target} is refused, naming it: {answer}")
        check(os.path.exists(save), f"{target}: the saves stay")
    answer, _ = l.call("load_settings")
    check(answer["value"]["savesFolder"] == saves, f"the saves folder is still {saves}: {answer}")

if failures:
    print(f"{len(failures)} failed")
    sys.exit(1)
