#!/usr/bin/env bash
# Writes the demo drive's data file: ten described options (A, B and F on)
# and four named option sets.
#
#   tools/make_demo_data.sh MAKE_DATA_FILE [FILE]   (FILE: data/demo/KELMAR.DAT)
#
# MAKE_DATA_FILE is the built tools/make_data_file.cpp (build/tests/make_data_file).
set -euo pipefail
make_data_file=${1:?usage: make_demo_data.sh MAKE_DATA_FILE [FILE]}
file=${2:-$(dirname "$0")/../data/demo/KELMAR.DAT}
exec "$make_data_file" "$file" \
  "A+:Expanded memory (EMM386)" \
  "B+:Mouse driver" \
  "C-:CD-ROM drive and MSCDEX" \
  "D-:Sound card drivers" \
  "E-:Network client" \
  "F+:Disk cache (SMARTDRV)" \
  "G-:Games: maximum free memory" \
  "K-:Keyboard layout (German)" \
  "P-:Printer port redirection" \
  "W-:Start Windows after boot" \
  "0=Everyday:ABF" \
  "1=Games:BDG" \
  "2=Network:ABEF" \
  "3=Windows:ABCDFW"
