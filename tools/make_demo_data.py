#!/usr/bin/env python3
"""Writes the demo drive's KELMAR.DAT: 26 options and 10 option sets, 1302 bytes."""
import sys

OPTIONS = {
    "A": ("Expanded memory (EMM386)", 1),
    "B": ("Mouse driver", 1),
    "C": ("CD-ROM drive and MSCDEX", 0),
    "D": ("Sound card drivers", 0),
    "E": ("Network client", 0),
    "F": ("Disk cache (SMARTDRV)", 1),
    "G": ("Games: maximum free memory", 0),
    "K": ("Keyboard layout (German)", 0),
    "P": ("Printer port redirection", 0),
    "W": ("Start Windows after boot", 0),
}
SETS = {
    0: ("Everyday", "ABF"),
    1: ("Games", "BDG"),
    2: ("Network", "ABEF"),
    3: ("Windows", "ABCDFW"),
}


def counted(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def build():
    out = bytearray()
    for i in range(26):
        letter = chr(ord("A") + i)
        description, flag = OPTIONS.get(letter, ("", 0))
        out += bytes([flag, 0]) + counted(description, 29)
    for k in range(10):
        name, on = SETS.get(k, ("", ""))
        out += counted(name, 20)
        out += bytes(1 if chr(ord("A") + i) in on else 0 for i in range(26))
    assert len(out) == 1302
    return bytes(out)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "data/demo/KELMAR.DAT"
    with open(path, "wb") as f:
        f.write(build())
