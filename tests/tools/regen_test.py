#!/usr/bin/env python3
"""The checked-in assets are what the generators write, and every other file is a known hand-written
one. Regenerates everything into a scratch folder, one generator after another as
tools/make_assets.py runs them, and compares it with assets/ byte for byte.

  regen_test.py [SOURCE_ROOT]     SOURCE_ROOT: the checkout (default: the one holding this file)

A generated file edited by hand, a generator changed and not re-run, or a file under assets/ that
assets/README.md does not list as hand-written fails with the file named.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def generator_order(tools):
    sys.dont_write_bytecode = True  # importing make_assets must leave tools/ as it was
    sys.path.insert(0, tools)
    try:
        import make_assets
        return list(make_assets.GENERATORS)
    finally:
        sys.path.remove(tools)


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def hand_written_entries(readme):
    """The backquoted paths on the bullet lines of the README's "Hand-written" section; an entry
    ending in "/" stands for everything under that folder."""
    entries, inside = [], False
    with open(readme) as f:
        for line in f:
            if line.startswith("## "):
                inside = line.strip() == "## Hand-written"
            elif inside and line.startswith("- "):
                entries += re.findall(r"`([^`]+)`", line)
    return entries


def is_listed(path, entries):
    return any(path == e or (e.endswith("/") and path.startswith(e)) for e in entries)


class RegenTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tools = os.path.join(SOURCE, "tools")
        cls.assets = os.path.join(SOURCE, "assets")
        cls.scratch = tempfile.TemporaryDirectory(prefix="regen_test.")
        cls.writer = {}  # generated path -> the generator that writes it
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        for script in generator_order(cls.tools):
            before = files_under(cls.scratch.name)
            run = subprocess.run([sys.executable, os.path.join(cls.tools, script), "--out", cls.scratch.name],
                                 env=env, capture_output=True, text=True)
            if run.returncode != 0:
                raise AssertionError("tools/%s failed (exit %d):\n%s" % (script, run.returncode, run.stderr))
            for path in files_under(cls.scratch.name) - before:
                cls.writer[path] = script

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_every_generated_file_is_checked_in_unchanged(self):
        faults = []
        for path, script in sorted(self.writer.items()):
            checked_in = os.path.join(self.assets, path)
            if not os.path.isfile(checked_in):
                faults.append("assets/%s: tools/%s writes it but it is not checked in" % (path, script))
                continue
            with open(os.path.join(self.scratch.name, path), "rb") as a, open(checked_in, "rb") as b:
                if a.read() != b.read():
                    faults.append("assets/%s: differs from what tools/%s writes (edit the generator, not the "
                                  "file, and run tools/make_assets.py)" % (path, script))
        if faults:
            self.fail("\n" + "\n".join(faults))

    def test_every_other_asset_is_listed_as_hand_written(self):
        entries = hand_written_entries(os.path.join(self.assets, "README.md"))
        self.assertIn("README.md", entries, "assets/README.md lists no hand-written files")
        faults = []
        for path in sorted(files_under(self.assets)):
            listed = is_listed(path, entries)
            if path in self.writer and listed:
                faults.append("assets/%s: listed as hand-written in assets/README.md, but tools/%s writes it"
                              % (path, self.writer[path]))
            elif path not in self.writer and not listed:
                faults.append("assets/%s: no generator writes it and assets/README.md does not list it as "
                              "hand-written" % path)
        for entry in entries:
            if not any(is_listed(path, [entry]) for path in files_under(self.assets)):
                faults.append("assets/README.md lists %s as hand-written, but there is no such file" % entry)
        if faults:
            self.fail("\n" + "\n".join(faults))

    def test_every_generator_runs_and_is_described(self):
        scripts = {os.path.basename(p) for p in glob.glob(os.path.join(self.tools, "make_*.py"))}
        self.assertEqual(scripts - {"make_assets.py"}, set(generator_order(self.tools)),
                         "tools/make_assets.py must run every tools/make_*.py generator")
        with open(os.path.join(self.assets, "README.md")) as f:
            readme = f.read()
        missing = sorted(s for s in scripts if "tools/" + s not in readme)
        self.assertEqual(missing, [], "assets/README.md does not say what these write")


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
