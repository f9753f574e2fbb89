#!/usr/bin/env python3
"""Runs every benchmark of QUENTARO and writes docs/PERFORMANCE.md.

Each figure is measured against its floor or its peer in the same run: the
commands of one comparison take turns, round after round, and the medians
are compared. Called by bench/run.sh, which builds what is needed first.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The same PATH for every run, so that the PATH translation costs the same
# on every machine: a Debian default.
FIXED_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"

TEMPLATE_LINES = 1_000_000


# ---- Running commands -------------------------------------------------------


class Sample:
    def __init__(self, wall, user, system, maxrss_kb):
        self.wall = wall
        self.user = user
        self.system = system
        self.maxrss_kb = maxrss_kb


TIME_RUN = None  # bench_time_run, set by main()


def run_once(argv, cwd, env, stdout=None):
    """Runs argv to its end in cwd; its wall time, CPU times and peak memory,
    as bench_time_run measures them from a small process of its own."""
    result = subprocess.run([TIME_RUN, cwd, stdout or "-"] + argv, env=env,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{argv} ended with status {result.returncode}")
    wall, user, system, maxrss = result.stdout.split()
    return Sample(float(wall), float(user), float(system), int(maxrss))


def interleaved(commands, rounds, warmup=2):
    """commands: name -> (argv, cwd, env, stdout). Runs them in turns; the
    samples of each name."""
    samples = {name: [] for name in commands}
    for r in range(warmup + rounds):
        for name, (argv, cwd, env, stdout) in commands.items():
            sample = run_once(argv, cwd, env, stdout)
            if r >= warmup:
                samples[name].append(sample)
    return samples


def median(samples, field="wall"):
    return statistics.median(getattr(s, field) for s in samples)


# ---- A terminal, as far as the program's output needs one ---------------------

CSI = re.compile(r"\x1b\[([?>=]?)([0-9;]*)([ -/]*)([@-~])")

# What the bytes sent to the terminal do, in the order of the report.
TALLY_KINDS = ["cells", "moves", "sgr", "idle sgr", "reset", "erase or repeat", "modes", "other"]


class Screen:
    """An 80 x 25 terminal (or one of other rows): enough of xterm to follow
    what ncurses sends.
    A cell is (text, look); a look is (fg, bg, bold, blink, reverse, underline)
    with fg and bg the terminal's colour numbers, -1 for the default."""

    DEFAULT = (-1, -1, False, False, False, False)

    def __init__(self, rows=25, columns=80):
        self.rows, self.columns = rows, columns
        self.cells = [[(" ", self.DEFAULT) for _ in range(columns)] for _ in range(rows)]
        self.row = self.column = 0
        self.look = self.DEFAULT
        self.pending_wrap = False
        self.last_text = " "

    def copy(self):
        other = Screen(self.rows, self.columns)
        other.cells = [list(row) for row in self.cells]
        other.row, other.column, other.look = self.row, self.column, self.look
        return other

    def put(self, text):
        if self.pending_wrap:
            self.row = min(self.row + 1, self.rows - 1)
            self.column = 0
            self.pending_wrap = False
        self.cells[self.row][self.column] = (text, self.look)
        self.last_text = text
        if self.column == self.columns - 1:
            self.pending_wrap = True
        else:
            self.column += 1

    def move(self, row, column):
        self.row = max(0, min(self.rows - 1, row))
        self.column = max(0, min(self.columns - 1, column))
        self.pending_wrap = False

    def erase(self, row, first, last):
        for c in range(first, min(last, self.columns)):
            self.cells[row][c] = (" ", self.look)

    def sgr(self, params):
        fg, bg, bold, blink, reverse, underline = self.look
        values = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                fg, bg, bold, blink, reverse, underline = self.DEFAULT
            elif v == 1:
                bold = True
            elif v == 22:
                bold = False
            elif v == 4:
                underline = True
            elif v == 24:
                underline = False
            elif v == 5:
                blink = True
            elif v == 25:
                blink = False
            elif v == 7:
                reverse = True
            elif v == 27:
                reverse = False
            elif 30 <= v <= 37:
                fg = v - 30
            elif 90 <= v <= 97:
                fg = v - 90 + 8
            elif v == 39:
                fg = -1
            elif 40 <= v <= 47:
                bg = v - 40
            elif 100 <= v <= 107:
                bg = v - 100 + 8
            elif v == 49:
                bg = -1
            elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
                if v == 38:
                    fg = values[i + 2]
                else:
                    bg = values[i + 2]
                i += 2
            i += 1
        self.look = (fg, bg, bold, blink, reverse, underline)

    def feed(self, data):
        """Follows data; returns its bytes by what they do (see Tally)."""
        text = data.decode("utf-8", errors="replace")
        tokens = []
        i = 0
        n = len(text)
        while i < n:
            ch = text[i]
            start = i
            kind = "other"
            if ch == "\x1b":
                m = CSI.match(text, i)
                if m:
                    before = self.look
                    kind = self.csi(m.group(1), m.group(2), m.group(3), m.group(4))
                    if kind == "sgr" and self.look == before:
                        kind = "idle sgr"
                    i = m.end()
                elif i + 1 < n and text[i + 1] in "()*+":
                    kind = "sgr"  # the character set, part of every attribute reset
                    i += 3
                elif i + 1 < n and text[i + 1] == "]":
                    end = text.find("\x07", i)
                    i = n if end < 0 else end + 1
                else:
                    i += 2
            else:
                if ch == "\r":
                    self.move(self.row, 0)
                    kind = "moves"
                elif ch == "\n":
                    self.move(self.row + 1, self.column)
                    kind = "moves"
                elif ch == "\b":
                    self.move(self.row, self.column - 1)
                    kind = "moves"
                elif ord(ch) >= 32:
                    self.put(ch)
                    kind = "cells"
                i += 1
            tokens.append((kind, len(text[start:i].encode("utf-8"))))
        # The attribute changes after the last cell put the terminal back to
        # its normal attribute: they serve no cell.
        last_cell = max((k for k, (kind, _) in enumerate(tokens) if kind == "cells"), default=-1)
        tally = {}
        for k, (kind, size) in enumerate(tokens):
            if k > last_cell and kind in ("sgr", "idle sgr"):
                kind = "reset"
            tally[kind] = tally.get(kind, 0) + size
        return tally

    def csi(self, private, params, _intermediate, final):
        if private:
            return "modes"
        numbers = [int(p) if p else 0 for p in params.split(";")] if params else []

        def arg(k, default=1):
            return numbers[k] if len(numbers) > k and numbers[k] != 0 else default

        if final == "m":
            self.sgr(params)
            return "sgr"
        if final in "XKJb":
            kind = "erase or repeat"
        elif final in "HfABCDGd":
            kind = "moves"
        else:
            return "modes"
        if final in "Hf":
            self.move(arg(0) - 1, arg(1) - 1)
        elif final == "A":
            self.move(self.row - arg(0), self.column)
        elif final == "B":
            self.move(self.row + arg(0), self.column)
        elif final == "C":
            self.move(self.row, self.column + arg(0))
        elif final == "D":
            self.move(self.row, self.column - arg(0))
        elif final == "G":
            self.move(self.row, arg(0) - 1)
        elif final == "d":
            self.move(arg(0) - 1, self.column)
        elif final == "X":
            self.erase(self.row, self.column, self.column + arg(0))
        elif final == "K":
            mode = numbers[0] if numbers else 0
            if mode == 0:
                self.erase(self.row, self.column, self.columns)
            elif mode == 1:
                self.erase(self.row, 0, self.column + 1)
            else:
                self.erase(self.row, 0, self.columns)
        elif final == "J":
            mode = numbers[0] if numbers else 0
            if mode == 2:
                for r in range(self.rows):
                    self.erase(r, 0, self.columns)
            elif mode == 0:
                self.erase(self.row, self.column, self.columns)
                for r in range(self.row + 1, self.rows):
                    self.erase(r, 0, self.columns)
        elif final == "b":
            for _ in range(arg(0)):
                self.put(self.last_text)
        return kind


def colour_parameter(colour, base):
    """The shortest SGR parameter for a colour: base 30 for a foreground, 40
    for a background; colours 16..255 only as 38;5;N or 48;5;N."""
    if colour < 0:
        return str(base + 9)
    if colour < 8:
        return str(base + colour)
    if colour < 16:
        return str(base + 60 + colour - 8)
    return f"{base + 8};5;{colour}"


def sgr_cost(old, new):
    """Bytes of the shortest SGR that turns look old into look new (0 when
    they are the same): one sequence with only the parts that differ."""
    if old == new:
        return 0
    parts = []
    fg0, bg0, bold0, blink0, rev0, und0 = old
    fg1, bg1, bold1, blink1, rev1, und1 = new
    if fg0 != fg1:
        parts.append(colour_parameter(fg1, 30))
    if bg0 != bg1:
        parts.append(colour_parameter(bg1, 40))
    for was, now, on, off in ((bold0, bold1, "1", "22"), (blink0, blink1, "5", "25"),
                              (rev0, rev1, "7", "27"), (und0, und1, "4", "24")):
        if was != now:
            parts.append(on if now else off)
    return len("\x1b[" + ";".join(parts) + "m")


def cup_cost(row, column):
    return len(f"\x1b[{row + 1};{column + 1}H")


BLANKS = (" ", "\u00a0")


def visible(cell):
    """What a cell shows: a blank without reverse video shows only its
    background and underline, whatever its foreground, bold and blink."""
    text, (fg, bg, bold, blink, reverse, underline) = cell
    if text in BLANKS and not reverse:
        return text, (None, bg, None, None, False, underline)
    return cell


def look_for(current, text, cell_look):
    """The look to draw a cell in after the look current: its own, or for a
    blank the current one with only what a blank shows changed."""
    fg, bg, bold, blink, reverse, underline = cell_look
    if text in BLANKS and not reverse:
        return (current[0], bg, current[2], current[3], False, underline)
    return cell_look


def smallest_full_screen(screen):
    """Every cell once from the top-left corner, in order, with an attribute
    change only where what the cell shows needs one."""
    total = cup_cost(0, 0)
    look = Screen.DEFAULT
    for row in screen.cells:
        for text, cell_look in row:
            drawn = look_for(look, text, cell_look)
            total += sgr_cost(look, drawn) + len(text.encode("utf-8"))
            look = drawn
    return total + sgr_cost(look, Screen.DEFAULT)


def smallest_change(before, after):
    """The cells that show something else only: a cursor move to each run of
    them, an attribute change where what the cell shows needs one, the cells
    themselves."""
    total = 0
    look = Screen.DEFAULT
    cells = 0

    def changed(r, c):
        return visible(before.cells[r][c]) != visible(after.cells[r][c])

    for r in range(before.rows):
        c = 0
        while c < before.columns:
            if not changed(r, c):
                c += 1
                continue
            total += cup_cost(r, c)
            while c < before.columns and changed(r, c):
                text, cell_look = after.cells[r][c]
                drawn = look_for(look, text, cell_look)
                total += sgr_cost(look, drawn) + len(text.encode("utf-8"))
                look = drawn
                cells += 1
                c += 1
    return total + sgr_cost(look, Screen.DEFAULT), cells


# ---- The figures ------------------------------------------------------------


def fresh_drive(work, name, source):
    folder = os.path.join(work, name)
    shutil.copytree(source, folder)
    return folder


def program_env(drive, extra=None):
    env = {
        "PATH": FIXED_PATH,
        "HOME": os.environ.get("HOME", "/"),
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "QUENTARO_DRIVES": "C=" + drive,
    }
    env.update(extra or {})
    return env


def cli_commands(build, work):
    """The command-line run and its floor on two copies of the demo drive in work."""
    demo = os.path.join(ROOT, "data", "demo")
    quentaro = os.path.join(build, "quentaro")
    floor = os.path.join(build, "bench", "bench_floor")
    program_drive = fresh_drive(work, "cli", demo)
    floor_drive = fresh_drive(work, "cli-floor", demo)
    return {
        "quentaro": ([quentaro, "B+", "D+"], program_drive, program_env(program_drive), None),
        "floor": ([floor, floor_drive, "KELMAR.DAT", "CONFIG.OPT=CONFIG.SYS",
                   "AUTOEXEC.OPT=AUTOEXEC.BAT"], floor_drive, program_env(floor_drive), None),
    }


def command_line_in_memory(build, rounds):
    """The same comparison on a memory file system, where a flush costs
    nothing: what is left is the work of the processes themselves."""
    if not os.path.isdir("/dev/shm"):
        return None
    work = tempfile.mkdtemp(prefix="quentaro-bench-", dir="/dev/shm")
    try:
        commands = cli_commands(build, work)
        for argv, cwd, env, stdout in commands.values():
            run_once(argv, cwd, env, stdout)  # the start-up files now exist
        return interleaved(commands, rounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def command_line_figure(build, work, rounds):
    commands = cli_commands(build, work)
    # The first run writes the start-up files; the measured runs replace them.
    for argv, cwd, env, stdout in commands.values():
        run_once(argv, cwd, env, stdout)
    commands["true"] = (["/bin/true"], work, program_env(work), None)
    samples = interleaved(commands, rounds)
    counts = {}
    if shutil.which("valgrind"):
        # Instructions, which the disk's flush times do not blur.
        for name in ("quentaro", "floor"):
            argv, cwd, env, _ = commands[name]
            result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                                    + argv, cwd=cwd, env=env, capture_output=True, text=True)
            found = re.search(r"Collected : (\d+)", result.stderr)
            if found:
                counts[name] = int(found.group(1))
    return samples, counts, command_line_in_memory(build, rounds)


# The files in the root of the FAT32 disks of the big-directory figures: the
# demo's three, the two start-up files and small files besides.
ROOT_FILES = (10, 2000, 5000)


def make_image(path, kilobytes, fat_bits, source, others=0):
    """A whole-file FAT image holding the files of source (times kept) and
    others small files besides in its root."""
    mkfs = shutil.which("mkfs.fat") or "/usr/sbin/mkfs.fat"
    subprocess.run([mkfs, "-C", "-F", str(fat_bits), path, str(kilobytes)], check=True,
                   capture_output=True)
    files = [os.path.join(source, name) for name in sorted(os.listdir(source))]
    if others:
        folder = path + ".others"
        os.makedirs(folder)
        for i in range(others):
            with open(os.path.join(folder, f"F{i:05d}.TXT"), "w") as f:
                f.write("x\n")
        files += [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
    subprocess.run(["mcopy", "-m", "-i", path] + files + ["::/"], check=True,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null"))


def image_figure(build, work, rounds):
    """The command-line run on the demo drive as a folder and inside disk
    images (a floppy, FAT12, and a FAT32 disk of 64 MB), taking turns; and
    the mtools processes one run starts. None without mtools."""
    if not shutil.which("mcopy") or not (shutil.which("mkfs.fat")
                                         or os.path.exists("/usr/sbin/mkfs.fat")):
        return None
    demo = os.path.join(ROOT, "data", "demo")
    quentaro = os.path.join(build, "quentaro")
    folder = fresh_drive(work, "image-folder", demo)
    outside = os.path.join(work, "image-outside")  # the current directory, on no drive
    os.makedirs(outside)
    images = {"floppy": os.path.join(work, "floppy.img"), "fat32": os.path.join(work, "fat32.img"),
              "changing": os.path.join(work, "changing.img")}
    make_image(images["floppy"], 1440, 12, demo)
    make_image(images["fat32"], 66000, 32, demo)
    make_image(images["changing"], 1440, 12, demo)
    for count in ROOT_FILES:
        name = f"root-{count}"
        images[name] = os.path.join(work, name + ".img")
        make_image(images[name], 66000, 32, demo, others=count - 5)
    commands = {"folder": ([quentaro, "B+", "D+"], folder, program_env(folder), None)}
    for name in ["floppy", "fat32"] + [f"root-{count}" for count in ROOT_FILES]:
        commands[name] = ([quentaro, "B+", "D+"], outside, program_env(images[name]), None)
    # Runs that turn B and D over each time, so that every file is written.
    changing_env = program_env(images["changing"])
    commands["changing-on"] = ([quentaro, "B+", "D+"], outside, changing_env, None)
    commands["changing-off"] = ([quentaro, "B-", "D-"], outside, changing_env, None)
    for argv, cwd, env, stdout in commands.values():
        run_once(argv, cwd, env, stdout)  # the start-up files now exist
    processes = {}
    for name in ["floppy", "fat32", "changing-on"] + [f"root-{count}" for count in ROOT_FILES]:
        argv, cwd, env, _ = commands[name]
        trace = os.path.join(work, name + ".trace")
        run_once(argv, cwd, dict(env, QUENTARO_MTOOLS_TRACE=trace))
        with open(trace) as f:
            processes[name] = [line.split()[2] for line in f if line.strip()]
    samples = interleaved(commands, rounds)
    samples["changing"] = samples.pop("changing-on") + samples.pop("changing-off")
    processes["changing"] = processes.pop("changing-on")
    return samples, processes


def check_figure(build, work, rounds, image):
    """The consistency check a run makes before it first writes into an
    image, timed alone (bench_fat_check) on image_figure's floppy and on a
    sparse FAT32 image of 2 GB, against a run that writes every file on
    each. None without the image figure."""
    if not image:
        return None
    demo = os.path.join(ROOT, "data", "demo")
    quentaro = os.path.join(build, "quentaro")
    outside = os.path.join(work, "image-outside")
    big = os.path.join(work, "fat32-2g.img")
    make_image(big, 2 * 1024 * 1024, 32, demo)
    env = program_env(big)
    commands = {"on": ([quentaro, "B+", "D+"], outside, env, None),
                "off": ([quentaro, "B-", "D-"], outside, env, None)}
    for argv, cwd, env, stdout in commands.values():
        run_once(argv, cwd, env, stdout)
    samples = interleaved(commands, rounds)

    def check_time(path):
        result = subprocess.run([os.path.join(build, "bench", "bench_fat_check"), path,
                                 str(max(101, rounds))], capture_output=True, text=True, check=True)
        return float(result.stdout)

    floppy = os.path.join(work, "changing.img")
    return {"floppy": (check_time(floppy), median(image[0]["changing"])),
            "fat32-2g": (check_time(big), median(samples["on"] + samples["off"])),
            "allocated": os.stat(big).st_blocks * 512, "size": os.path.getsize(big)}


def generator_figure(build, work, rounds):
    quentaro = os.path.join(build, "quentaro")
    drive = os.path.join(work, "gen")
    os.makedirs(drive)
    template = os.path.join(drive, "CONFIG.OPT")
    with open(template, "wb") as out:
        subprocess.run(["mawk", "-v", f"lines={TEMPLATE_LINES}", "-f",
                        os.path.join(HERE, "make_template.awk")], stdout=out, check=True,
                       env={"LC_ALL": "C", "PATH": FIXED_PATH})
    shutil.copy(os.path.join(ROOT, "data", "demo", "KELMAR.DAT"), drive)
    env = program_env(drive)
    awk = os.path.join(HERE, "generate.awk")
    shell = {"LC_ALL": "C", "PATH": FIXED_PATH}
    commands = {
        "quentaro": ([quentaro, "/C", "B+", "D+"], drive, env, None),
        "cat": (["sh", "-c", "cat CONFIG.OPT > CAT.OUT && sync CAT.OUT"], drive, shell, None),
        "mawk": (["sh", "-c", f"mawk -v on=BD -f {awk} CONFIG.OPT > AWK.OUT && sync AWK.OUT"],
                 drive, shell, None),
    }
    samples = interleaved(commands, rounds, warmup=1)
    with open(os.path.join(drive, "CONFIG.SYS"), "rb") as a, \
            open(os.path.join(drive, "AWK.OUT"), "rb") as b:
        same = a.read() == b.read()
    return samples, os.path.getsize(template), same


def pty_run(build, drive, keys, out_dir, terminal, quiet_ms=150):
    probe = os.path.join(build, "bench", "bench_pty_probe")
    quentaro = os.path.join(build, "quentaro")
    os.makedirs(out_dir, exist_ok=True)
    result = subprocess.run([probe, "--rows", str(terminal["rows"]), out_dir, str(quiet_ms),
                             quentaro, "--"] + keys, cwd=drive,
                            env=program_env(drive, terminal["env"]), capture_output=True,
                            text=True, check=True)
    phases = []
    for line in result.stdout.splitlines():
        _, index, size, ms = line.split()
        with open(os.path.join(out_dir, f"phase-{index}.bin"), "rb") as f:
            data = f.read()
        phases.append({"bytes": int(size), "ms": float(ms), "data": data})
    return phases


# The terminals of the terminal figures: the palette the program shows (the
# terminal's own 16 colours, or the VGA palette's nearest fixed colours,
# which xterm-256color gets by default) and the terminal's rows.
TERMINALS = [
    {"key": "own16", "label": "the terminal's 16 colours, 80 x 25", "rows": 25,
     "env": {"QUENTARO_PALETTE": "terminal"}},
    {"key": "fixed256", "label": "256 colours, 80 x 25", "rows": 25, "env": {}},
    {"key": "fixed256-24", "label": "256 colours, 80 x 24", "rows": 24, "env": {}},
    {"key": "fixed256-22", "label": "256 colours, 80 x 22", "rows": 22, "env": {}},
]


def terminal_figures(build, work, rounds, terminal):
    demo = os.path.join(ROOT, "data", "demo")
    # Two drives whose editor screens differ under the option menu: the
    # second has other descriptions for the options the menu covers.
    key = terminal["key"]
    first = fresh_drive(work, f"tty-{key}-a", demo)
    second = fresh_drive(work, f"tty-{key}-b", demo)
    with open(os.path.join(second, "KELMAR.DAT"), "r+b") as f:
        data = bytearray(f.read())
        for letter in range(0, 4):
            text = b"                             "[: 29 - letter * 5]
            record = 32 * letter
            data[record + 2] = len(text)
            data[record + 3: record + 3 + len(text)] = text
        f.seek(0)
        f.write(data)
    f2, esc = "\\eOQ", "\\e"
    keys = ["b", f2, esc, esc]
    figures = {}
    times = []
    for r in range(rounds):
        phases = pty_run(build, first, keys, os.path.join(work, f"pty-{key}-a-{r}"), terminal)
        times.append(phases[0]["ms"] / 1000.0)
        if r == 0:
            figures["a"] = phases
    figures["b"] = pty_run(build, second, keys, os.path.join(work, f"pty-{key}-b"), terminal)

    result = {"first_screen_times": times, "terminal": terminal}
    screens = {}
    for name in ("a", "b"):
        phases = figures[name]
        screen = Screen(rows=terminal["rows"])
        states = []
        for phase in phases:
            phase["tally"] = screen.feed(phase["data"])
            states.append(screen.copy())
        screens[name] = (phases, states)
    phases, states = screens["a"]
    result["tallies"] = [("first full screen", phases[0]["tally"]), ("toggle B", phases[1]["tally"])]
    for name, label in (("a", "demo screen"), ("b", "other descriptions")):
        result["tallies"].append((f"F2, option menu opens ({label})", screens[name][0][2]["tally"]))
        result["tallies"].append((f"Esc, option menu closes ({label})", screens[name][0][3]["tally"]))
    result["first_screen_bytes"] = phases[0]["bytes"]
    result["first_screen_smallest"] = smallest_full_screen(states[0])
    result["toggle_bytes"] = phases[1]["bytes"]
    result["toggle_smallest"], result["toggle_cells"] = smallest_change(states[0], states[1])
    for name in ("a", "b"):
        phases, states = screens[name]
        result[f"menu_open_{name}"] = phases[2]["bytes"]
        result[f"menu_close_{name}"] = phases[3]["bytes"]
        result[f"menu_open_smallest_{name}"] = smallest_change(states[1], states[2])[0]
        result[f"menu_close_smallest_{name}"] = smallest_change(states[2], states[3])[0]
    return result


def micro_benchmarks(build):
    binary = os.path.join(build, "bench", "bench_micro")
    if not os.path.exists(binary):
        return None
    output = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                             "--benchmark_report_aggregates_only=true"],
                            capture_output=True, text=True, check=True).stdout
    rows = []
    for bench in json.loads(output)["benchmarks"]:
        if bench.get("aggregate_name") != "median":
            continue
        rate = bench.get("items_per_second")
        rows.append((bench["run_name"], bench["real_time"], bench["time_unit"],
                     1e9 / rate if rate else None))
    return rows


# ---- The report -------------------------------------------------------------


def machine_text():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True,
                              text=True).stdout.splitlines()
    return (f"{cpu}, {os.cpu_count()} CPUs; Linux {platform.release()}; "
            f"{compiler[0] if compiler else 'c++'}")


def verdict(met):
    return "met" if met else "**not met**"


def write_report(path, rounds, cli, gen, ttys, micro, notes, image=None, check=None):
    lines = []
    add = lines.append
    add("# Performance")
    add("")
    add("Written by `bench/run.sh`; do not edit by hand. Each figure is a ratio of")
    add("medians against its floor or peer, measured in the same run with the")
    add("commands taking turns.")
    add("")
    add(f"- Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC")
    add(f"- Machine: {machine_text()}")
    add(f"- Rounds: {3 * rounds} for the command-line run, {max(5, rounds // 3)} for the "
        f"others (after warm-up runs); `PATH` is fixed to")
    add(f"  `{FIXED_PATH}`, `TERM=xterm-256color`.")
    add("")
    add("## Goals")
    add("")
    add("| figure | measured | against | ratio | goal | |")
    add("|---|---|---|---|---|---|")

    cli, instructions, in_memory = cli
    q, f, t = (median(cli[k]) for k in ("quentaro", "floor", "true"))
    add(f"| command-line run on the demo drive (`B+ D+`) | {q * 1e3:.2f} ms | durable floor "
        f"{f * 1e3:.2f} ms | {q / f:.2f} | within 1.25 | {verdict(q / f <= 1.25)} |")
    if image:
        image_samples, processes = image
        folder_time = median(image_samples["folder"])
        for name, label, goal in (("floppy", "a floppy image (FAT12) (`B+ D+`)", 4),
                                  ("fat32", "a 64 MB FAT32 image (`B+ D+`)", 4),
                                  ("changing", "a floppy image, every file written (`B+ D+` "
                                               "and `B- D-` in turns)", 3.5)):
            i = median(image_samples[name])
            add(f"| command-line run on {label}, {len(processes[name])} mtools "
                f"processes | {i * 1e3:.2f} ms | folder drive {folder_time * 1e3:.2f} ms | "
                f"{i / folder_time:.2f} | within {goal} | {verdict(i / folder_time <= goal)} |")
        few = median(image_samples[f"root-{ROOT_FILES[0]}"])
        for count, goal in zip(ROOT_FILES[1:], (1.5, 2)):
            name = f"root-{count}"
            i = median(image_samples[name])
            add(f"| command-line run on a 64 MB FAT32 image with {count:,} files in its root "
                f"(`B+ D+`, nothing changes), {len(processes[name])} mtools processes | "
                f"{i * 1e3:.2f} ms | the same with {ROOT_FILES[0]} files {few * 1e3:.2f} ms | "
                f"{i / few:.2f} | within {goal} | {verdict(i / few <= goal)} |")
    if check:
        for name, label, goal in (("floppy", "a floppy image (FAT12)", True),
                                  ("fat32-2g", "a sparse 2 GB FAT32 image", False)):
            took, run = check[name]
            added = took / (run - took)
            add(f"| consistency check before the first write, {label} | {took * 1e3:.3f} ms | "
                f"the run that writes every file {run * 1e3:.2f} ms | {added:.1%} added | "
                + ("at most 20% added | " + verdict(added <= 0.2) if goal else "measured | ")
                + " |")
    samples, size, same = gen
    g, c, m = (median(samples[k]) for k in ("quentaro", "cat", "mawk"))
    add(f"| generator, {TEMPLATE_LINES:,} lines ({size / 1e6:.0f} MB) | {g * 1e3:.0f} ms | "
        f"`cat` + fsync {c * 1e3:.0f} ms | {g / c:.2f} | within 2 | {verdict(g / c <= 2)} |")
    add(f"| generator against mawk | {g * 1e3:.0f} ms | mawk {m * 1e3:.0f} ms | "
        f"{m / g:.2f} times faster | at least 5 times faster | {verdict(m / g >= 5)} |")
    rss = max(s.maxrss_kb for s in samples["quentaro"]) / 1024
    add(f"| generator peak memory | {rss:.1f} MB | | | flat, about 4 MB | "
        f"{verdict(rss <= 4.5)} |")
    for tty in ttys:
        fs, small = tty["first_screen_bytes"], tty["first_screen_smallest"]
        where = tty["terminal"]["label"]
        add(f"| bytes of the first editor screen ({where}) | {fs} | smallest encoding {small} | "
            f"{fs / small:.2f} | within 1.2 | {verdict(fs / small <= 1.2)} |")
    for tty in ttys:
        tb, ts = tty["toggle_bytes"], tty["toggle_smallest"]
        where = tty["terminal"]["label"]
        add(f"| bytes of one option toggle ({tty['toggle_cells']} cells change; {where}) | "
            f"{tb} | changed cells only {ts} | {tb / ts:.2f} | only the changed cells | "
            f"{verdict(tb <= ts * 1.2)} |")
    for tty in ttys:
        same_menu = (tty["menu_open_a"] == tty["menu_open_b"]
                     and tty["menu_close_a"] == tty["menu_close_b"])
        add(f"| option menu open + close, two screens under it ({tty['terminal']['label']}) | "
            f"{tty['menu_open_a']} + {tty['menu_close_a']} and "
            f"{tty['menu_open_b']} + {tty['menu_close_b']} | | | the same bytes | "
            f"{verdict(same_menu)} |")
    if ttys:
        tty = ttys[0]
        first = statistics.median(tty["first_screen_times"])
        add(f"| start to the first full screen, in a pty ({tty['terminal']['label']}) | "
            f"{first * 1e3:.2f} ms | "
            f"command-line run {q * 1e3:.2f} ms | {first / q:.2f} | within 2 | "
            f"{verdict(first / q <= 2)} |")
    add("")
    add("## Details")
    add("")
    add("Command-line run (wall time, medians):")
    add("")
    add("| command | wall | user | system |")
    add("|---|---|---|---|")
    for name in ("quentaro", "floor", "true"):
        add(f"| {name} | {median(cli[name]) * 1e3:.3f} ms | "
            f"{median(cli[name], 'user') * 1e3:.3f} ms | "
            f"{median(cli[name], 'system') * 1e3:.3f} ms |")
    add(f"| quentaro / `/bin/true` | {q / t:.2f} | | |")
    blocks = 3
    size = len(cli["quentaro"]) // blocks
    if size > 0:
        ratios = [statistics.median(s.wall for s in cli["quentaro"][b * size:(b + 1) * size])
                  / statistics.median(s.wall for s in cli["floor"][b * size:(b + 1) * size])
                  for b in range(blocks)]
        add("")
        add(f"The ratio in each third of the rounds, as the disk's flushes come and go: "
            + ", ".join(f"{r:.2f}" for r in ratios) + ".")
    if in_memory:
        mq, mf = median(in_memory["quentaro"]), median(in_memory["floor"])
        add("")
        add(f"The same on a memory file system (`/dev/shm`, where a flush costs nothing): "
            f"quentaro {mq * 1e3:.2f} ms, floor {mf * 1e3:.2f} ms ({mq / mf:.2f} times).")
    if len(instructions) == 2:
        add("")
        add(f"Instructions of one run (callgrind, start-up included): quentaro "
            f"{instructions['quentaro']:,}, floor {instructions['floor']:,} "
            f"({instructions['quentaro'] / instructions['floor']:.1f} times).")
    if image:
        image_samples, processes = image
        add("")
        add("The same run on image drives (wall time, medians), the drive's files read and "
            "written through mtools:")
        add("")
        add("| drive | wall | user | system | mtools processes of one run |")
        add("|---|---|---|---|---|")
        for name in ["folder", "floppy", "fat32", "changing"] + [f"root-{count}"
                                                                 for count in ROOT_FILES]:
            started = processes.get(name, [])
            kinds = ", ".join(f"{started.count(k)} {k}" for k in dict.fromkeys(started))
            add(f"| {name} | {median(image_samples[name]) * 1e3:.3f} ms | "
                f"{median(image_samples[name], 'user') * 1e3:.3f} ms | "
                f"{median(image_samples[name], 'system') * 1e3:.3f} ms | "
                f"{len(started)}{' (' + kinds + ')' if kinds else ''} |")
    if check:
        add("")
        add("The consistency check that a run makes once before it first writes into an image "
            "(`bench/fat_check_time.cpp`: the check alone, the median of "
            f"{max(101, rounds)}, the image in the page cache as after the run's reads), "
            "against the run that writes every file (`B+ D+` and `B- D-` in turns) on the same "
            f"image: floppy {check['floppy'][0] * 1e3:.3f} ms of "
            f"{check['floppy'][1] * 1e3:.2f} ms; sparse 2 GB FAT32 "
            f"({check['allocated'] / 2**20:.1f} MiB of {check['size'] / 2**30:.0f} GiB "
            f"allocated) {check['fat32-2g'][0] * 1e3:.3f} ms of "
            f"{check['fat32-2g'][1] * 1e3:.2f} ms. A run that changes nothing makes no check.")
    add("")
    add("Generator, one template of a million lines, half of them conditional "
        "(`bench/make_template.awk`):")
    add("")
    add("| command | wall | user | system | peak memory |")
    add("|---|---|---|---|---|")
    for name in ("quentaro", "cat", "mawk"):
        add(f"| {name} | {median(samples[name]) * 1e3:.1f} ms | "
            f"{median(samples[name], 'user') * 1e3:.1f} ms | "
            f"{median(samples[name], 'system') * 1e3:.1f} ms | "
            f"{max(s.maxrss_kb for s in samples[name]) / 1024:.1f} MB |")
    add(f"| quentaro user time a line | "
        f"{median(samples['quentaro'], 'user') / TEMPLATE_LINES * 1e9:.0f} ns | | | |")
    add("")
    add(f"The program's CONFIG.SYS and the awk generator's output are "
        f"{'the same bytes' if same else '**not the same** (a fault)'}.")
    for tty in ttys:
        add("")
        add("Terminal (`bench/pty_probe.c` on the real program, `xterm-256color`, UTF-8; "
            f"{tty['terminal']['label']}):")
        add("")
        add("| step | bytes sent | smallest |")
        add("|---|---|---|")
        add(f"| first full screen | {tty['first_screen_bytes']} | "
            f"{tty['first_screen_smallest']} |")
        add(f"| toggle B | {tty['toggle_bytes']} | {tty['toggle_smallest']} |")
        for name, label in (("a", "demo screen"), ("b", "other descriptions")):
            add(f"| F2 opens the option menu ({label}) | {tty['menu_open_' + name]} | "
                f"{tty['menu_open_smallest_' + name]} |")
            add(f"| Esc closes it ({label}) | {tty['menu_close_' + name]} | "
                f"{tty['menu_close_smallest_' + name]} |")
    if ttys:
        add("")
        add("The smallest encoding moves the cursor once to each run of changed cells "
            "and changes the attribute with one SGR holding only what differs, in the "
            "colours the program shows (fixed colours as `38;5;N` and `48;5;N`).")
    for tty in ttys:
        add("")
        add("Where the bytes go (bytes of each kind: the glyphs of the cells, cursor moves, "
            "attribute changes, attribute sequences that change nothing, the return to the "
            "normal attribute after the last cell, erase and repeat sequences, terminal "
            f"modes; {tty['terminal']['label']}):")
        add("")
        add("| step | " + " | ".join(TALLY_KINDS) + " |")
        add("|---|" + "---|" * len(TALLY_KINDS))
        for label, tally in tty["tallies"]:
            add(f"| {label} | " + " | ".join(str(tally.get(k, 0)) for k in TALLY_KINDS) + " |")
    if micro:
        add("")
        add("Micro-benchmarks (Google Benchmark, `bench/micro.cpp`, medians of 5):")
        add("")
        add("| benchmark | time | per item |")
        add("|---|---|---|")
        for name, value, unit, per_item in micro:
            item = f"{per_item:.1f} ns" if per_item is not None else ""
            add(f"| `{name}` | {value:.2f} {unit} | {item} |")
    if notes:
        add("")
        add(notes.rstrip())
    add("")
    with open(path, "w") as f:
        f.write("\n".join(lines))


def print_image_figure(image):
    """The image figure as a short table on standard output."""
    if not image:
        print("no image figure: mtools or mkfs.fat is missing")
        return
    samples, processes = image
    folder = median(samples["folder"])
    print(f"{'drive':10} {'wall':>10} {'user':>10} {'system':>10} {'ratio':>7}  processes")
    for name in ["folder", "floppy", "fat32", "changing"] + [f"root-{c}" for c in ROOT_FILES]:
        wall = median(samples[name])
        count = len(processes.get(name, []))
        print(f"{name:10} {wall * 1e3:8.3f}ms {median(samples[name], 'user') * 1e3:8.3f}ms "
              f"{median(samples[name], 'system') * 1e3:8.3f}ms {wall / folder:6.2f}x  "
              f"{count if name != 'folder' else '-'} {' '.join(processes.get(name, []))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--rounds", type=int, default=31)
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "PERFORMANCE.md"))
    parser.add_argument("--notes", default=os.path.join(HERE, "NOTES.md"),
                        help="text appended to the report (the reasons behind the figures)")
    parser.add_argument("--only", choices=["image", "check"],
                        help="measure one figure alone and print it (no report is written)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    global TIME_RUN
    TIME_RUN = os.path.join(args.build, "bench", "bench_time_run")

    work = tempfile.mkdtemp(prefix="quentaro-bench-")
    if args.only == "image":
        try:
            image = image_figure(args.build, work, args.rounds)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        print_image_figure(image)
        return 0 if image else 1
    if args.only == "check":
        try:
            image = image_figure(args.build, work, args.rounds)
            check = check_figure(args.build, work, args.rounds, image)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        print_image_figure(image)
        for name in ("floppy", "fat32-2g"):
            took, run = check[name]
            print(f"check {name}: {took * 1e3:.3f} ms of a run writing every file "
                  f"{run * 1e3:.2f} ms ({took / (run - took):.1%} added)")
        return 0
    try:
        print("command-line run ...", flush=True)
        # Short runs: more rounds, so that the flushes of the disk even out.
        cli = command_line_figure(args.build, work, 3 * args.rounds)
        print("command-line run on image drives ...", flush=True)
        image = image_figure(args.build, work, args.rounds)
        print("consistency check of images ...", flush=True)
        check = check_figure(args.build, work, args.rounds, image)
        print("generator ...", flush=True)
        gen = generator_figure(args.build, work, max(5, args.rounds // 3))
        print("terminal ...", flush=True)
        # The start's time from the first terminal; the others once each.
        ttys = [terminal_figures(args.build, work, max(5, args.rounds // 3) if k == 0 else 1, t)
                for k, t in enumerate(TERMINALS)]
        print("micro-benchmarks ...", flush=True)
        micro = micro_benchmarks(args.build)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    notes = open(args.notes).read() if os.path.exists(args.notes) else ""
    write_report(args.out, args.rounds, cli, gen, ttys, micro, notes, image, check)
    print(f"wrote {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
