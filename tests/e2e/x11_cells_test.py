#!/usr/bin/env python3
"""The picture reader of the terminal tests under X, on pictures drawn here:
a made-up font on a made-up window, so that it runs without an X server."""

import contextlib
import io
import os
import random
import sys
import unittest

# No compiled copy of the reader is left beside it in the work tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11_cells as cells  # noqa: E402

CELL_W, CELL_H = 6, 13
LEFT, TOP = 5, 3  # the window's border before the first cell
WHITE, BLUE, GREY, BRIGHT, BLACK = 0xFFFFFF, 0x0000EE, 0xE5E5E5, 0xFFFFFE, 0x000000


def made_up_font():
    """A glyph for every character the chart shows, each its own mask."""
    rng = random.Random(18)
    font = {}
    used = set()
    for character in [c for _, _, c in cells.glyph_places()] + ["é"]:
        while character not in font:
            # Sparse, as a font's glyphs are: the background stays the most
            # frequent colour of a cell.
            mask = rng.getrandbits(CELL_W * CELL_H) & rng.getrandbits(CELL_W * CELL_H)
            if mask and mask not in used:
                used.add(mask)
                font[character] = mask
    return font


def new_window(cols=80, rows=24, colour=WHITE):
    width, height = 2 * LEFT + cols * CELL_W, 2 * TOP + rows * CELL_H
    return {"width": width, "height": height,
            "data": bytearray(colour.to_bytes(3, "big") * (width * height))}


def put(window, row, col, mask, foreground, background):
    for dy in range(CELL_H):
        for dx in range(CELL_W):
            bit = (mask >> (dy * CELL_W + dx)) & 1
            colour = foreground if bit else background
            i = 3 * ((TOP + row * CELL_H + dy) * window["width"] + LEFT + col * CELL_W + dx)
            window["data"][i : i + 3] = colour.to_bytes(3, "big")


def write(window, font, row, col, text, foreground, background):
    for i, character in enumerate(text):
        put(window, row, col + i, font.get(character, 0), foreground, background)


TERMINAL_COLOURS = [0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD,
                    0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF,
                    0x00FFFF, 0xFFFFFF]


def chart_window(font):
    window = new_window()
    put(window, 0, 0, 0, 0, cells.MARK_COLOUR)
    put(window, cells.CHART_ROWS - 1, cells.CHART_COLUMNS - 1, 0, 0, cells.MARK_COLOUR)
    for row, col, character in cells.glyph_places():
        put(window, row, col, font[character], BLACK, WHITE)
    for n, colour in enumerate(TERMINAL_COLOURS):
        for col in (2 * n, 2 * n + 1):
            put(window, cells.COLOUR_ROW, col, 0, 0, colour)
    return window


class PictureReading(unittest.TestCase):
    def setUp(self):
        self.font = made_up_font()
        self.calibration = cells.calibrate(chart_window(self.font))

    def screen(self):
        window = new_window(colour=BLUE)
        write(window, self.font, 1, 3, "F1", TERMINAL_COLOURS[15], BLUE)
        write(window, self.font, 1, 5, " Help", GREY, BLUE)
        write(window, self.font, 2, 0, "═" * 80, TERMINAL_COLOURS[15], BLUE)
        write(window, self.font, 5, 10, "Option A is now OFF", GREY, BLACK)
        write(window, self.font, 7, 3, "é", GREY, BLUE)  # no glyph of the chart
        return cells.read_screen(window, self.calibration)

    def checks(self, *lines):
        """How many of the checks fail (what they say is not shown)."""
        with contextlib.redirect_stdout(io.StringIO()):
            return cells.run_checks(self.screen(), self.calibration, "terminal", list(lines),
                                    "test")

    def test_the_grid_and_the_terminal_colours_come_from_the_chart(self):
        self.assertEqual(self.calibration["grid"],
                         {"x": LEFT, "y": TOP, "width": CELL_W, "height": CELL_H})
        self.assertEqual(self.calibration["colours"], TERMINAL_COLOURS)

    def test_texts_colours_and_ink_are_read_back(self):
        self.assertEqual(self.checks(
            "find keys F1 Help",
            "fg keys 0 0 pc:15", "fg keys 0 3 pc:7", "bg keys 0 3 pc:1",
            "inked keys 1 0", "blank keys -1 0",
            "findrow message 5 Option A is now OFF", "bg message 0 0 pc:0",
            "absent Option B",
            "apart keys 0 0 keys 0 3 20"), 0)

    def test_each_wrong_expectation_is_a_failure(self):
        for line in ("find keys F2 Help", "findrow message 4 Option A", "absent Help",
                     "fg keys 0 0 pc:7", "bg keys 0 3 pc:4", "fg keys 0 0 #FFFFFE"):
            with self.subTest(line):
                self.assertEqual(self.checks("find keys F1 Help", line), 1)
        # A cell of an anchor that was not found fails, and so does a gap in
        # brightness that is too small.
        self.assertEqual(self.checks("find x nowhere", "fg x 0 0 pc:15"), 2)
        self.assertEqual(self.checks("find keys F1 Help", "apart keys 0 0 keys 0 3 60"), 1)

    def test_ink_of_no_known_glyph_stands_for_any_character_but_a_blank(self):
        self.assertEqual(self.checks("find e é", "inked e 0 0"), 0)
        # (one blank after the row number, then the text)
        self.assertEqual(self.checks("findrow e 7    x"), 0)
        self.assertEqual(self.checks("findrow e 7     x"), 1)
        self.assertEqual(self.checks("absent é"), 1)

    def test_a_glyph_that_spills_into_the_next_cell_is_still_read(self):
        window = new_window()
        first_column = sum(1 << (y * CELL_W) for y in range(CELL_H))
        put(window, 0, 0, self.font["A"], BLACK, WHITE)
        put(window, 0, 1, self.font["B"] | first_column, BLACK, WHITE)
        put(window, 0, 2, first_column, BLACK, WHITE)  # a blank with a spill
        text = cells.screen_text(cells.read_screen(window, self.calibration))
        self.assertEqual(text[0][:3], "AB ")

    def test_rows_names_exactly_the_rows_left_out(self):
        import tempfile
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
            f.write("\n   F1 Help\n" + "═" * 80 + "\n\n\n" + " " * 10 + "Option A is now OFF\n"
                    "not shown\n")
        try:
            for left_out, failures in (("6", 0), ("", 1), ("5 6", 1), ("6 3", 0), ("6 1?", 0),
                                       ("1?", 1)):
                with self.subTest(left_out=left_out):
                    self.assertEqual(self.checks(("rows %s %s" % (f.name, left_out)).strip()),
                                     failures)
        finally:
            os.unlink(f.name)


class Colours(unittest.TestCase):
    def test_pc_colours_in_the_terminal_order(self):
        self.assertEqual([cells.ansi_of_pc(n) for n in range(16)],
                         [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15])

    def test_the_vga_colours_as_the_nearest_fixed_colours_of_256(self):
        expected = [0x000000, 0x0000AF, 0x00AF00, 0x00AFAF, 0xAF0000, 0xAF00AF, 0xAF5F00,
                    0xA8A8A8, 0x585858, 0x5F5FFF, 0x5FFF5F, 0x5FFFFF, 0xFF5F5F, 0xFF5FFF,
                    0xFFFF5F, 0xFFFFFF]
        self.assertEqual([cells.nearest_fixed(c) for c in cells.VGA], expected)


if __name__ == "__main__":
    unittest.main()
