#!/usr/bin/env python3
"""Regenerates every generated file under assets/ (or under --out ROOT), running the generators in
the order they depend on each other: make_runner_scenes.py copies its screens out of the game scene
make_content.py writes. assets/README.md says which generator writes which file."""
import importlib
import os
import sys

from content_lib import parse_args

# In the order they run; a generator reading another's output comes after it.
GENERATORS = ["make_content.py", "make_levels.py", "make_runner_scenes.py"]


def main(argv=None):
    out = parse_args("Regenerates every generated file under assets/, in dependency order.", argv).out
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    for script in GENERATORS:
        importlib.import_module(script[:-len(".py")]).main(["--out", out])


if __name__ == "__main__":
    main()
