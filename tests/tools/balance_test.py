#!/usr/bin/env python3
"""bench/balance: its statistics, and a small run of the real program through it.

  balance_test.py PROGRAM     PROGRAM: the built boatrace
"""
import json
import os
import sys
import tempfile
import types
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROGRAM = None


def load_balance():
    """bench/balance as a module (it has no .py suffix, so it is run from its source)."""
    path = os.path.join(ROOT, "bench", "balance")
    module = types.ModuleType("balance")
    module.__file__ = path
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


balance = load_balance()


def race(result="win", rank=1, seconds=40.0, passengers=8, falls=1, rock_hits=0, sunk=False, seed=1):
    return {"result": result, "rank": rank, "seconds": seconds, "passengers": passengers, "falls": falls,
            "rockHits": rock_hits, "sunk": sunk, "seed": seed}


class Statistics(unittest.TestCase):
    def test_wilson_interval(self):
        # (wins, races) -> the interval's ends, as published tables give them.
        for wins, n, low, high in [(0, 20, 0.0, 0.161), (20, 20, 0.839, 1.0), (10, 20, 0.299, 0.701),
                                   (18, 20, 0.699, 0.972), (1, 3, 0.061, 0.792)]:
            lo, hi = balance.wilson(wins, n)
            self.assertAlmostEqual(lo, low, places=3, msg="%d/%d" % (wins, n))
            self.assertAlmostEqual(hi, high, places=3, msg="%d/%d" % (wins, n))
        self.assertEqual(balance.wilson(0, 0), (0.0, 1.0))

    def test_summary_keeps_sunk_and_undecided_races_out_of_the_finish(self):
        races = [race(seconds=40.0, passengers=10), race(result="loss", rank=3, seconds=50.0, passengers=4),
                 race(result="loss", rank=4, seconds=30.0, passengers=0, sunk=True, rock_hits=3),
                 race(result="undecided", rank=2, seconds=400.0, passengers=5), race(rank=2, seconds=45.0, passengers=7)]
        s = balance.summarise(races)
        self.assertEqual((s["races"], s["wins"]), (5, 2))
        self.assertAlmostEqual(s["winRate"], 0.4)
        self.assertEqual(s["ranks"], {"1": 1, "2": 1, "3": 1, "sunk": 1, "undecided": 1})
        self.assertAlmostEqual(s["finishSeconds"], 45.0)
        self.assertEqual((s["finishSecondsMin"], s["finishSecondsMax"]), (40.0, 50.0))
        self.assertAlmostEqual(s["passengers"], 7.0)
        self.assertAlmostEqual(s["rockHitsPerRace"], 0.6)
        self.assertEqual((s["sinkings"], s["undecided"]), (1, 1))

    def test_levels_on_the_command_line(self):
        self.assertEqual(balance.parse_levels("1-10"), list(range(1, 11)))
        self.assertEqual(balance.parse_levels("2,5,7-9,5"), [2, 5, 7, 8, 9])
        for bad in ["0", "5-3", "x", "1-", "-3"]:
            with self.assertRaises(ValueError, msg=bad):
                balance.parse_levels(bad)


class SmallRun(unittest.TestCase):
    def test_two_levels_two_seeds_one_skill(self):
        with tempfile.TemporaryDirectory() as out:
            with open(os.devnull, "w") as quiet:
                stdout, stderr = sys.stdout, sys.stderr
                sys.stdout = sys.stderr = quiet
                try:
                    code = balance.main(["--program", PROGRAM, "--levels", "1-2", "--seeds", "2", "--bot", "casual",
                                         "--out", out, "--jobs", "4"])
                finally:
                    sys.stdout, sys.stderr = stdout, stderr
            self.assertEqual(code, 0)
            with open(os.path.join(out, "balance.json")) as f:
                doc = json.load(f)
            self.assertEqual([(e["level"], e["skill"]) for e in doc["levels"]], [(1, "casual"), (2, "casual")])
            for e in doc["levels"]:
                self.assertEqual([r["seed"] for r in e["perRace"]], [1, 2])
                self.assertEqual([r["level"] for r in e["perRace"]], [e["level"]] * 2)
                self.assertEqual(e["races"], 2)
                self.assertLessEqual(e["winRateLow"], e["winRate"])
            svg = ET.parse(os.path.join(out, "balance.svg")).getroot()
            self.assertTrue(svg.tag.endswith("svg"))
            with open(os.path.join(out, "balance.md")) as f:
                table = f.read()
            self.assertIn("### casual", table)
            self.assertEqual(sum(1 for line in table.splitlines() if line.startswith("| 1 |") or line.startswith("| 2 |")), 2)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    unittest.main()
