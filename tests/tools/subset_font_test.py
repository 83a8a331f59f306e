#!/usr/bin/env python3
"""The browser build's cut-down font draws the game's texts as the full font does: every character
the assets' strings and the code use is in it, with the full font's advance, outline and kerning.

  subset_font_test.py FONT
"""
import os
import pathlib
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
sys.path.insert(0, str(SOURCE / "tools"))
sys.dont_write_bytecode = True
import subset_font  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402

FONT = sys.argv.pop(1) if len(sys.argv) > 1 else "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def kerning(font):
    """Pairs of glyph names and their adjustment from the old kern table."""
    if "kern" not in font:
        return {}
    return {pair: value for table in font["kern"].kernTables for pair, value in table.kernTable.items()}


class SubsetFontTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        out = pathlib.Path(cls.dir.name) / "font.ttf"
        cls.chars = subset_font.wanted_characters([SOURCE / "src", SOURCE / "assets"])
        subset_font.subset_font(FONT, out, cls.chars)
        cls.full, cls.cut = TTFont(FONT), TTFont(out)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_every_character_of_the_texts_is_kept_with_its_metrics_and_outline(self):
        full_map, cut_map = self.full.getBestCmap(), self.cut.getBestCmap()
        full_glyphs, cut_glyphs = self.full["glyf"], self.cut["glyf"]
        for char in sorted(self.chars):
            code = ord(char)
            if code not in full_map:
                continue  # the full font has no glyph for it either: both draw the same box
            with self.subTest(char=char):
                self.assertIn(code, cut_map)
                full_name, cut_name = full_map[code], cut_map[code]
                self.assertEqual(self.cut["hmtx"][cut_name], self.full["hmtx"][full_name])
                full_glyph, cut_glyph = full_glyphs[full_name], cut_glyphs[cut_name]
                self.assertEqual(cut_glyph.getCoordinates(cut_glyphs)[0], full_glyph.getCoordinates(full_glyphs)[0])

    def test_kerning_between_kept_characters_is_the_full_fonts(self):
        full_map, cut_map = self.full.getBestCmap(), self.cut.getBestCmap()
        full_kern, cut_kern = kerning(self.full), kerning(self.cut)
        self.assertTrue(full_kern, "the full font has kerning to compare")
        kept = {full_map[ord(c)]: cut_map[ord(c)] for c in self.chars if ord(c) in full_map and ord(c) in cut_map}
        compared = 0
        for (left, right), value in full_kern.items():
            if left in kept and right in kept:
                self.assertEqual(cut_kern.get((kept[left], kept[right])), value, (left, right))
                compared += 1
        self.assertGreater(compared, 0)

    def test_the_texts_characters_are_gathered_from_strings_and_sources(self):
        with tempfile.TemporaryDirectory() as d:
            folder = pathlib.Path(d)
            (folder / "screen.json").write_text('{"title": "Niveau \\u00e9t\\u00e9", "key_\\u00df": 1}')
            (folder / "code.cpp").write_text('Label("3 \u00d7 2");\n')
            (folder / "notes.txt").write_text("\u2603")
            chars = subset_font.wanted_characters([folder])
        self.assertTrue({"\u00e9", "\u00d7", "A", "~", "\ufffd"} <= chars)
        self.assertNotIn("\u00df", chars)  # a key is never drawn
        self.assertNotIn("\u2603", chars)  # nor a file that is neither data nor code

    def test_data_that_is_not_json_is_refused_naming_the_file(self):
        with tempfile.TemporaryDirectory() as d:
            bad = pathlib.Path(d) / "broken.json"
            bad.write_text("{not json")
            with self.assertRaises(ValueError) as caught:
                subset_font.wanted_characters([d])
        self.assertIn(os.fspath(bad), str(caught.exception))


if __name__ == "__main__":
    unittest.main()
