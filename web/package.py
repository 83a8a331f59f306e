#!/usr/bin/env python3
"""Makes a linked browser build installable and playable offline.

    python3 web/package.py OUTDIR

OUTDIR holds the linked page (index.html, index.js, index.wasm and the preloaded index.data). This
adds the web app manifest, the icons (drawn by tools/draw_icons.py from the game's colours, redrawn
only when the tool or the colours change) and the service worker, stamped with a version made from
the content of every file it caches: a build that changes any of them gets a new version, so phones
that played the old one swap it for the new one; a build that changes nothing keeps its version and
costs no second download.
"""

import hashlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import draw_icons  # noqa: E402  (found through the path above)

PROGRAM_FILES = ("index.html", "index.js", "index.wasm")
DATA_FILE = "index.data"  # absent when a build embeds its data in the program
MANIFEST = "manifest.webmanifest"
WORKER = "sw.js"
ICON_STAMP = ".icons-source"  # what the icons in OUTDIR were drawn from


def fail(message):
    print(f"web/package.py: {message}", file=sys.stderr)
    sys.exit(1)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        fail(f"{path}: {e.strerror}")


def write_atomically(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def icon_sources(assets):
    """Every file the icons depend on: the tool and the assets its palette is read from."""
    files = [draw_icons.__file__, os.path.join(assets, "scenes", "Game.json")]
    materials = os.path.join(assets, "materials")
    try:
        files += [os.path.join(materials, name) for name in sorted(os.listdir(materials))]
    except OSError as e:
        fail(f"{materials}: {e.strerror}")
    return files


def content_digest(paths):
    digest = hashlib.sha256()
    for path in paths:
        digest.update(os.path.basename(path).encode() + b"\0" + read_bytes(path) + b"\0")
    return digest.hexdigest()


def icon_names():
    return [name for name, _, _ in draw_icons.ICONS]


def update_icons(out_dir, assets):
    stamp_path = os.path.join(out_dir, ICON_STAMP)
    wanted = content_digest(icon_sources(assets))
    current = read_bytes(stamp_path).decode() if os.path.exists(stamp_path) else None
    if current == wanted and all(os.path.exists(os.path.join(out_dir, name)) for name in icon_names()):
        return
    draw_icons.write_icons(out_dir, assets)
    write_atomically(stamp_path, wanted.encode())


def manifest_icons(manifest_path):
    try:
        manifest = json.loads(read_bytes(manifest_path))
        return [icon["src"] for icon in manifest["icons"]]
    except (ValueError, KeyError, TypeError) as e:
        fail(f"{manifest_path}: icons: {e}")


def cached_files(out_dir):
    """The files the service worker keeps, in the order it fetches them; the folder itself ("./") is
    not listed: the worker answers it with index.html."""
    for name in PROGRAM_FILES:
        if not os.path.isfile(os.path.join(out_dir, name)):
            fail(f"{os.path.join(out_dir, name)}: missing; link the program into {out_dir} first")
    files = list(PROGRAM_FILES)
    if os.path.isfile(os.path.join(out_dir, DATA_FILE)):
        files.append(DATA_FILE)
    return files + [MANIFEST] + icon_names()


def stamp_worker(out_dir, files):
    template = read_bytes(os.path.join(HERE, WORKER)).decode()
    version = content_digest([os.path.join(out_dir, name) for name in files])[:16]
    for placeholder in ('"@BUILD_VERSION@"', '["@BUILD_FILES@"]'):
        if placeholder not in template:
            fail(f"{os.path.join(HERE, WORKER)}: no {placeholder} to stamp")
    worker = template.replace('"@BUILD_VERSION@"', json.dumps(version)).replace('["@BUILD_FILES@"]', json.dumps(files))
    write_atomically(os.path.join(out_dir, WORKER), worker.encode())
    return version


def package(out_dir, assets):
    if not os.path.isdir(out_dir):
        fail(f"{out_dir}: not a folder")
    # The last build's worker goes first: if this packaging fails, the page is not kept offline,
    # rather than kept under the old build's version with the new build's files.
    worker = os.path.join(out_dir, WORKER)
    if os.path.exists(worker):
        os.remove(worker)
    files = cached_files(out_dir)
    manifest_path = os.path.join(HERE, MANIFEST)
    for src in manifest_icons(manifest_path):
        if src not in icon_names():
            fail(f"{manifest_path}: icons: {src} is not one of the icons tools/draw_icons.py draws")
    write_atomically(os.path.join(out_dir, MANIFEST), read_bytes(manifest_path))
    update_icons(out_dir, assets)
    return stamp_worker(out_dir, files)


def main():
    args = sys.argv[1:]
    assets = os.path.join(ROOT, "assets")
    if len(args) == 3 and args[1] == "--assets":
        assets = args[2]
    elif len(args) != 1:
        fail("usage: web/package.py OUTDIR [--assets DIR]")
    version = package(args[0], assets)
    print(f"web/package.py: {args[0]} is installable and offline, build version {version}")


if __name__ == "__main__":
    main()
