#!/usr/bin/env python3
"""A terminal window's picture read back at the level of its cells.

The terminal tests under X take pictures of a terminal emulator's window
(xwd, turned into PPM by convert) and ask what each cell shows: its
background, its foreground and its character. Nothing is known beforehand
about the terminal's font or borders: before the program runs, the terminal
shows a chart (the "chart" command prints it) with a mark in its first and
last cell, every printable ASCII character in normal and bold type, and the
terminal's own 16 colours. "calibrate" reads the chart's picture into a
calibration (the cell grid, the glyphs, the colours); "check" reads a
picture of the program with it and runs checks given one a line:

    find NAME TEXT          NAME is where TEXT first shows on the screen
    findrow NAME ROW TEXT   the same within row ROW (negative: from the bottom)
    absent TEXT             TEXT shows nowhere on the screen
    rows FILE R...          every row of the screen in FILE (its lines, as tmux
                            shows them) shows as a whole row of the picture, but
                            exactly those of the rows R... (numbered from 0)
                            that are not blank; a row R? may show or not
    bg NAME DR DC COLOUR    the background of the cell DR rows, DC columns from NAME
    fg NAME DR DC COLOUR    its foreground: the most frequent colour that is not
                            the background
    inked NAME DR DC        the cell is not blank
    blank NAME DR DC        the cell is blank
    apart NAME DR DC NAME2 DR2 DC2 MIN
                            the foregrounds of the two cells differ by at least
                            MIN in brightness (0 to 255)

A COLOUR is #RRGGBB or pc:N, one of the 16 PC colours as the mode given on
the command line shows it: "terminal" takes the terminal's own 16 colours in
PC order (PC blue 1 is the terminal's blue 4), "vga256" the nearest of the
256-colour palette's fixed colours (16 to 255) to the VGA colour.

A cell whose ink is no glyph of the chart reads as U+FFFD, which the checks
take for any character but a blank. Only the standard library is used; the pictures are small (some 500 x 320).
"""

import collections
import json
import sys

CHART_COLUMNS = 80
CHART_ROWS = 24
FIRST_CHARACTER = 33
LAST_CHARACTER = 126
NORMAL_ROW = 2  # and the row below it
BOLD_ROW = 5  # and the row below it
COLOUR_ROW = 8  # the 16 colours, two cells each
GLYPH_ROW = 10  # the frames, arrows and marks of code page 437 the program
# shows, in every other cell; in bold on the row below
GLYPHS = "═║│─╒╕╘╛├┤┌┐└┘╔╗╚╝√►◄→←↑↓"
# The same from the terminal's line-drawing set (what ncurses sends for
# them where the terminal description names one), on the two rows below:
# each character of the set with the glyph it stands for.
LINE_ROW = 12
LINE_SET = "q─x│l┌k┐m└j┘t├u┤,←+→-↑.↓0█"
# The marks are in colour 130 of the 256-colour palette, which no other
# cell of the chart shows.
MARK_SGR = "\x1b[48;5;130m"
MARK_COLOUR = 0xAF5F00

VGA = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
CUBE_LEVELS = [0, 95, 135, 175, 215, 255]
# What a cell with ink that is no known glyph reads as; in the checks it
# stands for any character but a blank.
UNKNOWN = "\ufffd"


# ---------------------------------------------------------------------------
# The chart the terminal shows before the program runs.


def chart_characters():
    return [chr(c) for c in range(FIRST_CHARACTER, LAST_CHARACTER + 1)]


def glyph_places():
    """Every character of the chart with its row and column."""
    places = []
    characters = chart_characters()
    for first_row in (NORMAL_ROW, BOLD_ROW):
        for i, character in enumerate(characters):
            places.append((first_row + i // CHART_COLUMNS, i % CHART_COLUMNS, character))
    for row in (GLYPH_ROW, GLYPH_ROW + 1):
        places += [(row, 2 * i, character) for i, character in enumerate(GLYPHS)]
    for row in (LINE_ROW, LINE_ROW + 1):
        places += [(row, 2 * i, character) for i, character in enumerate(LINE_SET[1::2])]
    return places


def chart_text():
    """The bytes that draw the chart on an 80 x 24 terminal."""
    out = ["\x1b[H\x1b[2J\x1b[?25l", MARK_SGR + " \x1b[m"]
    characters = "".join(chart_characters())
    for row, style in ((NORMAL_ROW, ""), (BOLD_ROW, "\x1b[1m")):
        out.append("\x1b[%d;1H%s%s" % (row + 1, style, characters[:CHART_COLUMNS]))
        out.append("\x1b[%d;1H%s\x1b[m" % (row + 2, characters[CHART_COLUMNS:]))
    out.append("\x1b[%d;1H" % (COLOUR_ROW + 1))
    for n in range(16):
        out.append("\x1b[48;5;%dm  " % n)
    spaced = " ".join(GLYPHS)
    out.append("\x1b[m\x1b[%d;1H%s" % (GLYPH_ROW + 1, spaced))
    out.append("\x1b[%d;1H\x1b[1m%s\x1b[m" % (GLYPH_ROW + 2, spaced))
    line = " ".join(LINE_SET[0::2])
    out.append("\x1b[%d;1H\x1b(0%s\x1b(B" % (LINE_ROW + 1, line))
    out.append("\x1b[%d;1H\x1b[1m\x1b(0%s\x1b(B\x1b[m" % (LINE_ROW + 2, line))
    out.append("\x1b[%d;%dH%s \x1b[m" % (CHART_ROWS, CHART_COLUMNS, MARK_SGR))
    return "".join(out)


# ---------------------------------------------------------------------------
# Pictures.


def read_ppm(path):
    """A binary PPM (P6, 8 bits) as {"width", "height", "data"}."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        if data[at : at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at : at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("%s is not an 8-bit binary PPM" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1 : at + 1 + 3 * width * height]
    if len(pixels) != 3 * width * height:
        raise ValueError("%s is cut short" % path)
    return {"width": width, "height": height, "data": pixels}


def rgb_at(picture, x, y):
    i = 3 * (y * picture["width"] + x)
    d = picture["data"]
    return (d[i] << 16) | (d[i + 1] << 8) | d[i + 2]


def is_mark(colour):
    return colour == MARK_COLOUR


def find_grid(picture):
    """The cell grid from the chart's two marks: {x, y, width, height}."""
    w, h = picture["width"], picture["height"]
    first = [w, h, -1, -1]
    last = [w, h, -1, -1]
    for y in range(h):
        for x in range(w):
            if is_mark(rgb_at(picture, x, y)):
                box = first if (x < w // 2 and y < h // 2) else last
                box[0], box[1] = min(box[0], x), min(box[1], y)
                box[2], box[3] = max(box[2], x), max(box[3], y)
    if first[2] < 0 or last[2] < 0:
        raise ValueError("the chart's marks are not in the picture")
    cell_w = first[2] - first[0] + 1
    cell_h = first[3] - first[1] + 1
    span_w = last[2] + 1 - first[0]
    span_h = last[3] + 1 - first[1]
    if span_w != cell_w * CHART_COLUMNS or span_h != cell_h * CHART_ROWS:
        raise ValueError(
            "the marks do not span %d x %d cells of %d x %d pixels (%d x %d pixels)"
            % (CHART_COLUMNS, CHART_ROWS, cell_w, cell_h, span_w, span_h)
        )
    return {"x": first[0], "y": first[1], "width": cell_w, "height": cell_h}


def cell_colours(picture, grid, row, col):
    x0 = grid["x"] + col * grid["width"]
    y0 = grid["y"] + row * grid["height"]
    return [
        rgb_at(picture, x0 + dx, y0 + dy)
        for dy in range(grid["height"])
        for dx in range(grid["width"])
    ]


def read_cell(picture, grid, row, col):
    """(background, foreground or None, ink mask as an int) of one cell."""
    colours = cell_colours(picture, grid, row, col)
    counts = collections.Counter(colours).most_common()
    background = counts[0][0]
    foreground = counts[1][0] if len(counts) > 1 else None
    mask = 0
    for i, colour in enumerate(colours):
        if colour != background:
            mask |= 1 << i
    return background, foreground, mask


# ---------------------------------------------------------------------------
# Calibration.


def calibrate(picture):
    grid = find_grid(picture)
    glyphs = [[read_cell(picture, grid, row, col)[2], character]
              for row, col, character in glyph_places()]
    colours = [read_cell(picture, grid, COLOUR_ROW, 2 * n)[0] for n in range(16)]
    return {"grid": grid, "glyphs": glyphs, "colours": colours}


def glyph_reader(calibration):
    """A procedure that names the characters an ink mask may be, the likeliest
    first.

    A glyph that a terminal draws bold by drawing it twice, a pixel apart
    (xterm where the bold font lacks it), spills into the first pixel
    column of the next cell; where a mask is no known glyph, it is read
    again without that column.
    """
    width = calibration["grid"]["width"]
    cell_pixels = width * calibration["grid"]["height"]
    first_column = 0
    for i in range(0, cell_pixels, width):
        first_column |= 1 << i
    # Each mask with every character drawn so (a bold "-" may be a "─").
    exact = {}
    trimmed = {}
    for mask, character in calibration["glyphs"]:
        for table, key in ((exact, mask), (trimmed, mask & ~first_column)):
            if character not in table.setdefault(key, ""):
                table[key] += character
    entries = list(trimmed.items())

    def read(mask):
        if mask in exact:
            return exact[mask]
        mask &= ~first_column
        if mask == 0:
            return " "
        if mask in trimmed:
            return trimmed[mask]
        best, best_distance = UNKNOWN, cell_pixels
        for known, character in entries:
            distance = bin(known ^ mask).count("1")
            if distance < best_distance:
                best, best_distance = character, distance
        # A near glyph is taken only when it is much nearer than a blank.
        return best if best_distance * 5 <= bin(mask).count("1") else UNKNOWN

    return read


def read_screen(picture, calibration):
    """The cells of the picture: rows of (background, foreground, character)."""
    grid = calibration["grid"]
    read = glyph_reader(calibration)
    cols = (picture["width"] - grid["x"]) // grid["width"]
    rows = (picture["height"] - grid["y"]) // grid["height"]
    screen = []
    for row in range(rows):
        cells = []
        for col in range(cols):
            background, foreground, mask = read_cell(picture, grid, row, col)
            cells.append((background, foreground, read(mask), mask != 0))
        screen.append(cells)
    return screen


# ---------------------------------------------------------------------------
# Colours.


def ansi_of_pc(n):
    """The terminal's colour number for PC colour n (red and blue swapped)."""
    return (n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2)


def fixed_256_colours():
    colours = []
    for r in CUBE_LEVELS:
        for g in CUBE_LEVELS:
            for b in CUBE_LEVELS:
                colours.append((r << 16) | (g << 8) | b)
    for i in range(24):
        v = 8 + 10 * i
        colours.append((v << 16) | (v << 8) | v)
    return colours


def distance(a, b):
    return sum(
        ((a >> s & 0xFF) - (b >> s & 0xFF)) ** 2 for s in (16, 8, 0)
    )


def nearest_fixed(colour):
    return min(fixed_256_colours(), key=lambda c: distance(c, colour))


def expected_colour(colour_name, mode, calibration):
    if colour_name.startswith("#"):
        return int(colour_name[1:], 16)
    if not colour_name.startswith("pc:"):
        raise ValueError("unknown colour %s" % colour_name)
    n = int(colour_name[3:])
    if mode == "terminal":
        return calibration["colours"][ansi_of_pc(n)]
    if mode == "vga256":
        return nearest_fixed(VGA[n])
    raise ValueError("unknown mode %s" % mode)


def brightness(colour):
    r, g, b = colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF
    return (299 * r + 587 * g + 114 * b) / 1000


def hex_colour(colour):
    return "none" if colour is None else "#%06X" % colour


# ---------------------------------------------------------------------------
# Checks.


def screen_text(screen):
    return ["".join(cell[2][0] for cell in row) for row in screen]


def same_character(shown, wanted):
    """shown: the characters a cell may be."""
    return wanted in shown or (shown == UNKNOWN and wanted != " ")


def find_in(shown, wanted):
    """Where wanted first shows in the row shown (its cells' readings), or -1."""
    for start in range(len(shown) - len(wanted) + 1):
        if all(same_character(shown[start + i], c) for i, c in enumerate(wanted)):
            return start
    return -1


def row_is(shown, wanted):
    width = max(len(shown), len(wanted))
    return find_in(shown + [" "] * (width - len(shown)), wanted.ljust(width)) == 0


def run_checks(screen, calibration, mode, lines, label):
    text = screen_text(screen)
    readings = [[cell[2] for cell in row] for row in screen]
    anchors = {}
    failures = 0

    def report(ok, what):
        nonlocal failures
        print(("ok: " if ok else "FAIL: ") + label + ": " + what)
        failures += 0 if ok else 1

    def cell(name, dr, dc):
        if name not in anchors:
            return None
        row, col = anchors[name][0] + int(dr), anchors[name][1] + int(dc)
        if 0 <= row < len(screen) and 0 <= col < len(screen[row]):
            return row, col, screen[row][col]
        return None

    for line in lines:
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        word = line.split(" ", 1)[0]
        if word == "find":
            _, name, wanted = line.split(" ", 2)
            anchors.pop(name, None)
            for row, shown in enumerate(readings):
                if find_in(shown, wanted) >= 0:
                    anchors[name] = (row, find_in(shown, wanted))
                    break
            report(name in anchors, '"%s" shows on the screen' % wanted)
        elif word == "findrow":
            _, name, row, wanted = line.split(" ", 3)
            row = int(row) % len(text)
            anchors.pop(name, None)
            if find_in(readings[row], wanted) >= 0:
                anchors[name] = (row, find_in(readings[row], wanted))
            report(name in anchors, 'row %d shows "%s" (it shows "%s")' % (row, wanted, text[row].strip()))
        elif word == "absent":
            wanted = line.split(" ", 1)[1]
            report(all(find_in(shown, wanted) < 0 for shown in readings), '"%s" shows nowhere' % wanted)
        elif word == "rows":
            # Each row of a screen (a file of its lines) shows as a whole row
            # somewhere, except exactly the rows named that hold something.
            _, path, *left_out = line.split()
            with open(path, encoding="utf-8") as f:
                wanted = f.read().rstrip("\n").split("\n")
            held = [int(r.rstrip("?")) for r in left_out]
            held = [r for r in held if r < len(wanted) and wanted[r].strip()]
            expected = [r for r in held if str(r) in left_out]
            missing = [r for r, want in enumerate(wanted)
                       if want.strip() and not any(row_is(shown, want) for shown in readings)]
            ok = set(expected) <= set(missing) <= set(held)
            report(
                ok,
                "every row of the %d-row screen shows but %s (missing: %s)"
                % (len(wanted), " ".join(left_out) or "none",
                   " ".join(str(r) for r in missing) or "none"),
            )
            if not ok:
                for r in missing:
                    print("    %2d | %s" % (r, wanted[r]))
        elif word in ("bg", "fg"):
            _, name, dr, dc, colour_name = line.split()
            found = cell(name, dr, dc)
            want = expected_colour(colour_name, mode, calibration)
            if found is None:
                report(False, "%s %s %s %s: no such cell" % (word, name, dr, dc))
                continue
            row, col, (background, foreground, character, _) = found
            character = character[0]
            got = background if word == "bg" else foreground
            report(
                got == want,
                "the %s of the cell at row %d, column %d ('%s') is %s (%s), it is %s"
                % ("background" if word == "bg" else "foreground", row, col, character,
                   hex_colour(want), colour_name, hex_colour(got)),
            )
        elif word in ("inked", "blank"):
            _, name, dr, dc = line.split()
            found = cell(name, dr, dc)
            want = word == "inked"
            report(
                found is not None and found[2][3] == want,
                "the cell %s, %s from %s%s is %s"
                % (dr, dc, name, "" if found is None else " (row %d, column %d)" % found[:2],
                   "not blank" if want else "blank"),
            )
        elif word == "apart":
            _, a, ar, ac, b, br, bc, least = line.split()
            first, second = cell(a, ar, ac), cell(b, br, bc)
            if first is None or second is None or None in (first[2][1], second[2][1]):
                report(False, "apart %s %s: a cell is missing or blank" % (a, b))
                continue
            gap = abs(brightness(first[2][1]) - brightness(second[2][1]))
            report(
                gap >= int(least),
                "the foregrounds at row %d, column %d (%s) and row %d, column %d (%s) "
                "are at least %s apart in brightness (they are %.0f apart)"
                % (first[0], first[1], hex_colour(first[2][1]), second[0], second[1],
                   hex_colour(second[2][1]), least, gap),
            )
        else:
            raise ValueError("unknown check: %s" % line)
    return failures


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "chart":
        sys.stdout.buffer.write(chart_text().encode("utf-8"))
        sys.stdout.flush()
        return 0
    if command == "calibrate" and len(argv) == 4:
        calibration = calibrate(read_ppm(argv[2]))
        with open(argv[3], "w") as f:
            json.dump(calibration, f)
        grid = calibration["grid"]
        print("cells of %d x %d pixels from (%d, %d); colours %s" % (
            grid["width"], grid["height"], grid["x"], grid["y"],
            " ".join(hex_colour(c) for c in calibration["colours"])))
        return 0
    if command == "text" and len(argv) == 4:
        with open(argv[3]) as f:
            calibration = json.load(f)
        for line in screen_text(read_screen(read_ppm(argv[2]), calibration)):
            print(line.rstrip())
        return 0
    if command == "check" and len(argv) == 6:
        with open(argv[3]) as f:
            calibration = json.load(f)
        screen = read_screen(read_ppm(argv[2]), calibration)
        failures = run_checks(screen, calibration, argv[4], sys.stdin, argv[5])
        if failures:
            print("    the screen as read from the picture:")
            for line in screen_text(screen):
                print("    | " + line.rstrip())
        return 1 if failures else 0
    sys.stderr.write(
        "usage: x11_cells.py chart | calibrate PICTURE CALIBRATION | text PICTURE CALIBRATION\n"
        "       | check PICTURE CALIBRATION terminal|vga256 LABEL < CHECKS\n"
    )
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
