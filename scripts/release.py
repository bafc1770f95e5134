#!/usr/bin/env python3
"""Makes what a player downloads and installs, from a built tree.

  release.py key KEY.pem
      A new update signing key pair: KEY.pem (private, mode 0600, never
      overwritten) and KEY.pub, the 152-character public key text that the
      launcher's build setting TOLVA_UPDATE_PUBKEY holds.
  release.py pubkey KEY.pem
      Prints the public key text of a private key.
  release.py release --build DIR --key KEY.pem --out DIR [--base-url URL]
                     [--notes FILE] [--launcher PROGRAM --version VERSION]
      The launcher bundle of DIR (the program, its resources with the runtime
      kit, a start script, the desktop files) written into OUT as the update
      package, its signature, the release description latest.json and the
      player's .tar.gz.
  release.py install --build DIR --prefix PREFIX [--destdir DIR]
      The launcher installed in Debian's layout: PREFIX/lib/tolva-launcher/
      with the program and its resources, PREFIX/bin/tolva-launcher, and the
      desktop entry, icons and AppStream metadata under PREFIX/share.
"""
import argparse
import base64
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile

APP_ID = "com.dunmere3tolva.launcher"
PROGRAM = "tolva-launcher"
PLATFORM = "linux-amd64"
UPDATE_PATH = "/launcher-updates/"
KEY_PREFIX = "tolva update key, ed25519, id "
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGING = os.path.join(SOURCE, "packaging")
ICONS = {"32x32": "32x32.png", "128x128": "128x128.png", "256x256": "128x128@2x.png"}


class Refused(Exception):
    pass


def openssl(*args, data=None):
    proc = subprocess.run(["openssl", *args], input=data, capture_output=True)
    if proc.returncode != 0:
        raise Refused("openssl " + args[0] + ": " + proc.stderr.decode(errors="replace").strip())
    return proc.stdout


def public_text(key_file):
    """The public key of a private key file, as the launcher reads it."""
    der = openssl("pkey", "-in", key_file, "-pubout", "-outform", "DER")
    if len(der) != 44:
        raise Refused(f"{key_file} is not an Ed25519 key")
    raw = der[-32:]
    key_id = hashlib.sha256(raw).hexdigest()[:16]
    text = f"{KEY_PREFIX}{key_id}\n{raw.hex()}\n".encode()
    return base64.b64encode(text).decode()


def sign(key_file, data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        signature = openssl("pkeyutl", "-sign", "-rawin", "-inkey", key_file, "-in", f.name)
    if len(signature) != 64:
        raise Refused("the signature is not 64 bytes")
    return base64.b64encode(signature).decode()


def write_file(path, data, mode=0o644):
    """Written beside its place and moved there whole."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, mode)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def make_key(args):
    pem = args.key
    pub = os.path.splitext(pem)[0] + ".pub"
    if os.path.lexists(pem):
        raise Refused(f"{pem} exists: a key is never overwritten")
    folder = os.path.dirname(os.path.abspath(pem))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".key.")
    os.close(fd)
    try:
        openssl("genpkey", "-algorithm", "ed25519", "-out", tmp)
        os.chmod(tmp, 0o600)
        os.link(tmp, pem)  # fails rather than replace a key made meanwhile
    finally:
        os.unlink(tmp)
    text = public_text(pem)
    write_file(pub, (text + "\n").encode())
    print(text)


# --- What the bundle and the installation hold --------------------------------

def cache_value(build, name):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                m = re.match(rf"{re.escape(name)}:[A-Z]+=(.*)$", line.rstrip("\n"))
                if m:
                    return m.group(1)
    except OSError:
        pass
    return None


def built(build):
    program = os.path.join(build, "launcher", PROGRAM)
    resources = os.path.join(build, "launcher", "resources")
    if not os.path.isfile(program) or not os.path.isfile(os.path.join(resources, "kit", "kit.json")):
        raise Refused(f"{build} holds no built launcher with its kit: build it first")
    return program, resources


def changelog_notes(version):
    """The items of the changelog's section of this version, or None."""
    text = open(os.path.join(SOURCE, "launcher", "CHANGELOG.md"), encoding="utf-8").read()
    m = re.search(rf"^## {re.escape(version)}[ \t]*\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    return m.group(1).strip() + "\n" if m else None


def desktop_quote(path):
    """An Exec argument under the Desktop Entry rules."""
    if any(ord(c) < 32 or ord(c) == 127 for c in path):
        raise Refused(f"the path {path!r} holds a control character")
    quoted = path
    for c in ("\\", '"', "`", "$"):
        quoted = quoted.replace(c, "\\" + c)
    quoted = quoted.replace("%", "%%")
    if quoted != path or " " in path or any(c in path for c in "'><~|&;*?#()\t"):
        quoted = '"' + quoted + '"'
    # The value itself: its backslashes once more (string type rules).
    return quoted.replace("\\", "\\\\")


def release_date():
    """SOURCE_DATE_EPOCH's day, else the checkout's last commit's, else today (UTC)."""
    import datetime
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        proc = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"], capture_output=True, text=True)
        epoch = proc.stdout.strip() if proc.returncode == 0 else ""
    when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch.isdigit() else \
        datetime.datetime.now(datetime.timezone.utc)
    return when.strftime("%Y-%m-%d")


def share_files(version, exec_path):
    """(relative path, bytes) of the desktop entry, icons and AppStream metadata."""
    desktop = open(os.path.join(PACKAGING, f"{APP_ID}.desktop.in"), encoding="utf-8").read()
    desktop = desktop.replace("@EXEC@", desktop_quote(exec_path))
    metainfo = open(os.path.join(PACKAGING, f"{APP_ID}.metainfo.xml.in"), encoding="utf-8").read()
    metainfo = metainfo.replace("@VERSION@", version).replace("@DATE@", release_date())
    files = [(f"share/applications/{APP_ID}.desktop", desktop.encode()),
             (f"share/metainfo/{APP_ID}.metainfo.xml", metainfo.encode())]
    for size, name in ICONS.items():
        with open(os.path.join(SOURCE, "launcher", "icons", name), "rb") as f:
            files.append((f"share/icons/hicolor/{size}/apps/{APP_ID}.png", f.read()))
    return files


def is_binary(path):
    with open(path, "rb") as f:
        magic = f.read(8)
    return magic.startswith(b"\x7fELF") or magic == b"!<arch>\n"


def copy_stripped(source, target):
    """A file copied, programs, objects and archives without their debug
    information: a player's download and the game programs built from the
    kit go without it."""
    if is_binary(source):
        proc = subprocess.run(["strip", "--strip-debug", "-o", target, source], capture_output=True, text=True)
        if proc.returncode != 0:
            raise Refused("strip: " + proc.stderr.strip())
        shutil.copymode(source, target)
    else:
        shutil.copy2(source, target)


def copy_tree(source, target):
    """The resources as files (the kit's link, in a build tree, followed)."""
    shutil.copytree(source, target, symlinks=False, dirs_exist_ok=True, copy_function=copy_stripped)


# --- The release ----------------------------------------------------------------

def tar_gz(entries):
    """A gzip tar of (name, bytes or None for a folder, mode), the same for the same input."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data, mode in entries:
            info = tarfile.TarInfo(name)
            info.mtime, info.uid, info.gid, info.uname, info.gname = 0, 0, 0, "", ""
            info.mode = mode
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", mtime=0, compresslevel=6) as gz:
        gz.write(raw.getvalue())
    return out.getvalue()


def tree_entries(root, prefix):
    entries = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        rel = os.path.relpath(folder, root)
        base = prefix if rel == "." else f"{prefix}/{rel}"
        entries.append((base, None, 0o755))
        for name in sorted(files):
            path = os.path.join(folder, name)
            mode = 0o755 if os.stat(path).st_mode & stat.S_IXUSR else 0o644
            with open(path, "rb") as f:
                entries.append((f"{base}/{name}", f.read(), mode))
    return entries


def make_release(args):
    program, resources = built(args.build)
    if args.launcher:
        if not args.version:
            raise Refused("--launcher needs --version: the version that program runs as")
        program = args.launcher
    version = args.version or cache_value(args.build, "CMAKE_PROJECT_VERSION")
    if not version or not re.fullmatch(r"\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?", version):
        raise Refused(f"the release's version is not a semantic version: {version}")
    if args.notes:
        notes = open(args.notes, encoding="utf-8").read()
    else:
        notes = changelog_notes(version)
        if notes is None:
            raise Refused(f"launcher/CHANGELOG.md has no section '## {version}': a release says what it changes")
    key_text = public_text(args.key)
    with open(program, "rb") as f:
        # A launcher that would refuse its own updates is no release.
        if key_text.encode() not in f.read():
            raise Refused(f"{program} does not carry the public key of {args.key}: build it with "
                          f"TOLVA_UPDATE_PUBKEY={key_text}")
    base_url = args.base_url
    if not base_url:
        host = cache_value(args.build, "TOLVA_UPDATE_HOST")
        if not host:
            raise Refused("no --base-url and the build names no TOLVA_UPDATE_HOST")
        base_url = (host if "://" in host else "https://" + host) + UPDATE_PATH
    if not base_url.endswith("/"):
        base_url += "/"

    with tempfile.TemporaryDirectory() as work:
        kit_resources = os.path.join(work, "resources")
        copy_tree(resources, kit_resources)
        copy_stripped(program, os.path.join(work, PROGRAM))
        with open(os.path.join(work, PROGRAM), "rb") as f:
            program_bytes = f.read()
        update = tar_gz([(PROGRAM, program_bytes, 0o755)] + tree_entries(kit_resources, "resources"))
        bundle = f"tolva-{version}"
        with open(os.path.join(PACKAGING, "tolva.sh"), "rb") as f:
            start = f.read()
        player = [(bundle, None, 0o755), (f"{bundle}/tolva", start, 0o755), (f"{bundle}/{PROGRAM}", program_bytes, 0o755),
                  (f"{bundle}/lib", None, 0o755)]
        player += tree_entries(kit_resources, f"{bundle}/resources")
        folders = set()
        for rel, data in share_files(version, "tolva"):
            parts = rel.split("/")
            for i in range(1, len(parts)):
                folder = "/".join(parts[:i])
                if folder not in folders:
                    folders.add(folder)
                    player.append((f"{bundle}/{folder}", None, 0o755))
            player.append((f"{bundle}/{rel}", data, 0o644))
        player_tar = tar_gz(player)

    os.makedirs(args.out, exist_ok=True)
    update_name = f"{PROGRAM}-{version}-{PLATFORM}.update.tar.gz"
    player_name = f"tolva-{version}-{PLATFORM}.tar.gz"
    signature = sign(args.key, update)
    description = {"version": version, "notes": notes,
                   "builds": [{"platform": PLATFORM, "url": base_url + update_name, "signature": signature}]}
    write_file(os.path.join(args.out, update_name), update)
    write_file(os.path.join(args.out, update_name + ".sig"), (signature + "\n").encode())
    write_file(os.path.join(args.out, player_name), player_tar)
    # Last: the description offers the release only once what it names is there.
    write_file(os.path.join(args.out, "latest.json"), (json.dumps(description, indent=2) + "\n").encode())
    for name in (player_name, update_name, update_name + ".sig", "latest.json"):
        print(os.path.join(args.out, name))


# --- The installation -----------------------------------------------------------

def install(args):
    program, resources = built(args.build)
    version = cache_value(args.build, "CMAKE_PROJECT_VERSION") or "0.0.0"
    prefix = os.path.abspath(args.prefix)
    root = os.path.abspath(args.destdir) + prefix if args.destdir else prefix
    home = os.path.join(root, "lib", PROGRAM)
    os.makedirs(home, exist_ok=True)
    copy_stripped(program, os.path.join(home, PROGRAM + ".new"))
    os.chmod(os.path.join(home, PROGRAM + ".new"), 0o755)
    fresh = os.path.join(home, "resources.new")
    if os.path.lexists(fresh):
        shutil.rmtree(fresh)
    copy_tree(resources, fresh)
    old = os.path.join(home, "resources")
    if os.path.lexists(old):
        gone = os.path.join(home, "resources.old")
        if os.path.lexists(gone):
            shutil.rmtree(gone)
        os.rename(old, gone)
        os.rename(fresh, old)
        shutil.rmtree(gone)
    else:
        os.rename(fresh, old)
    os.replace(os.path.join(home, PROGRAM + ".new"), os.path.join(home, PROGRAM))
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    link = os.path.join(bin_dir, PROGRAM)
    tmp_link = link + ".new"
    if os.path.lexists(tmp_link):
        os.unlink(tmp_link)
    os.symlink(os.path.join("..", "lib", PROGRAM, PROGRAM), tmp_link)
    os.replace(tmp_link, link)
    for rel, data in share_files(version, os.path.join(prefix, "bin", PROGRAM)):
        target = os.path.join(root, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        write_file(target, data)
    print(os.path.join(root, "bin", PROGRAM))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    k = sub.add_parser("key")
    k.add_argument("key")
    r = sub.add_parser("release")
    r.add_argument("--build", required=True)
    r.add_argument("--key", default=os.environ.get("TOLVA_RELEASE_KEY"))
    r.add_argument("--out", required=True)
    r.add_argument("--base-url")
    r.add_argument("--notes")
    r.add_argument("--launcher")
    r.add_argument("--version")
    p = sub.add_parser("pubkey")
    p.add_argument("key")
    i = sub.add_parser("install")
    i.add_argument("--build", required=True)
    i.add_argument("--prefix", default="/usr/local")
    i.add_argument("--destdir", default=os.environ.get("DESTDIR") or None)
    args = parser.parse_args()
    try:
        if args.command == "key":
            make_key(args)
        elif args.command == "pubkey":
            print(public_text(args.key))
        elif args.command == "release":
            if not args.key:
                raise Refused("no signing key: give --key KEY.pem or TOLVA_RELEASE_KEY (make one with 'make release-key')")
            if not os.path.isfile(args.key):
                raise Refused(f"the signing key {args.key} is not a file")
            make_release(args)
        else:
            install(args)
    except (Refused, OSError) as e:
        print(f"release.py {args.command}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
