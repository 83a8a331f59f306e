"""What the content generators share: where the assets live, how a generator is told to write
somewhere else, and how a file is written so that a regeneration gives the same bytes.

assets/README.md says which generator writes which file; tests/tools/content_test.py regenerates
everything into a scratch folder and compares it with assets/ byte for byte.
"""
import argparse
import json
import os

ASSETS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))


def parse_args(description, argv=None, extra=None):
    """The generator's command line: --out ROOT (assets/ unless given), plus what extra(parser) adds."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--out", default=ASSETS, metavar="ROOT",
                        help="folder to write into, laid out like assets/ (default: assets/)")
    if extra:
        extra(parser)
    return parser.parse_args(argv)


def write_json(root, path, data):
    """Writes data as root/path, creating its folders. The layout (one-space indent, a closing
    newline) is what the checked-in files have, so keep it: the regeneration test compares bytes."""
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def read_generated(root, path, writer):
    """Reads a file another generator writes, saying which one to run first when it is missing."""
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        raise SystemExit("%s is missing: run %s first (with the same --out)" % (full, writer))
    with open(full) as f:
        return json.load(f)


def r3(v):
    return round(v, 3)


def rgba(r, g, b, a=1.0):
    return [r3(r), r3(g), r3(b), a]
