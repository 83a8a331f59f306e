#!/usr/bin/env python3
"""Cuts a TrueType font down to the characters the game can draw, for the browser build's download.

    subset_font.py FONT OUT FOLDER...

The characters kept: printable ASCII (names and numbers typed or formatted at run time), the
replacement character (what a malformed UTF-8 byte draws as), every character of every string in
the folders' JSON files (with their escapes decoded) and every character of their C++ sources
(the texts the code writes itself). Outlines, metrics and kerning only: the game's rasteriser
uses no hinting, substitutions or maths layout.
"""
import json
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE_SUFFIXES = {".cpp", ".h"}


def json_strings(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for v in value.values():
            yield from json_strings(v)
    elif isinstance(value, list):
        for v in value:
            yield from json_strings(v)


def characters_of(path):
    """The characters a file can put on screen; raises ValueError naming a file that cannot be read."""
    try:
        text = path.read_text(encoding="utf-8")
        if path.suffix == ".json":
            return set("".join(json_strings(json.loads(text))))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise ValueError(f"{path}: {e}") from e
    return set(text)


def wanted_characters(folders):
    chars = {chr(c) for c in range(0x20, 0x7F)} | {"\ufffd"}
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.is_file() and (path.suffix == ".json" or path.suffix in SOURCE_SUFFIXES):
                chars |= characters_of(path)
    return {c for c in chars if c.isprintable()}


def subset_font(font_in, font_out, chars):
    options = subset.Options()
    options.hinting = False
    options.notdef_outline = True
    # Kerning as the desktop draws it: the rasteriser reads GPOS pairs, or the old kern table.
    options.legacy_kern = True
    options.drop_tables += ["GSUB", "MATH", "FFTM"]
    font = TTFont(font_in)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(c) for c in chars))
    subsetter.subset(font)
    pathlib.Path(font_out).parent.mkdir(parents=True, exist_ok=True)
    font.save(font_out)


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    font_in, font_out, folders = argv[1], argv[2], argv[3:]
    try:
        chars = wanted_characters(folders)
    except ValueError as e:
        print(f"subset_font: {e}", file=sys.stderr)
        return 1
    subset_font(font_in, font_out, chars)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
