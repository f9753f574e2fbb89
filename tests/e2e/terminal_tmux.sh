#!/usr/bin/env bash
# The host terminal backend on a real terminal, inside tmux: the program's
# screen is drawn with its colours and glyphs, real keys come back as PC
# BIOS key words, and the terminal is given back in its normal modes after a
# normal end, after SIGTERM, SIGHUP and SIGSEGV, while the program is
# stopped, and when a signal comes while the terminal is taken over, set up
# again or given back. The command-line mode must not touch the terminal at
# all; a run that has used up its descriptors still shows its box.
#
# Usage: bash terminal_tmux.sh <quentaro binary>
# (CTest names the terminal probe in QUENTARO_TERMINAL_PROBE.)
set -uo pipefail

binary=${1:?usage: terminal_tmux.sh <quentaro binary>}
probe=${QUENTARO_TERMINAL_PROBE:?the terminal probe is not named (QUENTARO_TERMINAL_PROBE)}
# shellcheck source=tmux_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh" term

binary=$(built "$binary") || exit 1
probe=$(built "$probe") || exit 1

# A sanitizer build keeps its own handlers of the fault signals, which the
# backend then leaves alone; here the backend's own handling is under test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0"

start_probe() {  # session, TERM, probe arguments...
  local name=$1 term=$2
  shift 2
  start "$name" "TERM=$term ESCDELAY=25 '$probe' --pid '$work/$name/pid' --end 1000 $*"
  wait_for "$name" "QUENTARO TERMINAL PROBE" || { fail "$name: the probe's screen did not appear"; return 1; }
  wait_file "$work/$name/pid"
}

# Sends one key (tmux key name, or -l/-H with text or hex bytes) and checks
# the key word the probe shows for it.
expect_key() {  # session, expected key word, send-keys arguments...
  local name=$1 expected=$2
  shift 2
  tm send-keys -t "$name" "$@"
  if wait_for "$name" "LAST KEY $expected"; then
    return 0
  fi
  fail "$name: $* gave $(screen_of "$name" | grep -o 'LAST KEY ....' | head -1), expected $expected"
  tm send-keys -t "$name" -l "q"  # a key of its own, so the next check starts clean
  wait_for "$name" "LAST KEY 1071"
  return 1
}

# ---------------------------------------------------------------------------
# The screen: frame glyphs, colours, the alternate screen.

start_probe screen "tmux-256color QUENTARO_PALETTE=terminal"
shown=$(screen_of screen)
grep -qF "╔══════" <<<"$shown" && grep -qF "║ AbAbAb" <<<"$shown" &&
  grep -qF "GLYPHS ►◄↑↓→← ░▒▓█ é£" <<<"$shown" &&
  pass "the code page 437 glyphs are shown as Unicode" || fail "glyphs: $(sed -n 1,6p <<<"$shown")"
[[ $(alternate_of screen) == 1 ]] && pass "the probe runs on the alternate screen" || fail "no alternate screen"
coloured=$(tm capture-pane -p -e -t screen | head -1)
# The title row: bright white (PC 15) on blue (PC 1, ANSI 4).
grep -q $'\e\[[0-9;]*44m' <<<"$coloured" && grep -q $'\e\[[0-9;]*97m' <<<"$coloured" &&
  pass "PC blue is the terminal's blue, bright white a bright colour" || fail "title colours: $(cat -v <<<"$coloured")"
red=$(tm capture-pane -p -e -t screen | sed -n 8p)  # background 4 (PC red) row
grep -q $'\e\[[0-9;]*41m' <<<"$red" && pass "PC red is the terminal's red" || fail "red row: $(cat -v <<<"$red")"
tm send-keys -t screen M-q
check_end screen 0

# With NO_COLOR the screen is monochrome: reverse, bold and underline only.
start "monocolours" "NO_COLOR=1 TERM=tmux-256color '$probe' --pid '$work/monocolours/pid' --end 1000"
if wait_for monocolours "QUENTARO TERMINAL PROBE"; then
  monochrome=$(tm capture-pane -p -e -t monocolours)
  if grep -q $'\e\[[0-9;]*4[0-7]m' <<<"$monochrome"; then
    fail "NO_COLOR: background colours were drawn"
  else
    pass "NO_COLOR draws without colours"
  fi
  # Attribute 0x70 is reverse video, 0x01 underlined, 0x0F bright.
  grep -q $'\e\[[0-9;]*7m' <<<"$monochrome" && grep -q $'\e\[[0-9;]*4m' <<<"$monochrome" &&
    grep -q $'\e\[[0-9;]*1m' <<<"$monochrome" &&
    pass "monochrome attributes: reverse, underline, bright" || fail "monochrome attributes missing"
  # Row 3: a space, then "Ab" black on black (blanks), then "Ab" underlined.
  sed -n 4p <<<"$monochrome" | grep -qE "║("$'\e'"\[[0-9;]*m)*   "$'\e'"\[[0-9;]*4mAb" &&
    pass "monochrome black on black is invisible" || fail "0x00 shows: $(sed -n 4p <<<"$monochrome" | cat -v)"
  tm send-keys -t monocolours M-q
  check_end monocolours 0
else
  fail "NO_COLOR: the probe's screen did not appear"
fi

# Where the locale is not UTF-8 the glyphs have ASCII stand-ins.
start "ascii-c" "LC_ALL=C TERM=tmux-256color '$probe' --end 1000"
if wait_for ascii-c "QUENTARO TERMINAL PROBE"; then
  shown=$(screen_of ascii-c)
  grep -qF "+--------------------------------------+" <<<"$shown" && grep -qF "| AbAb" <<<"$shown" &&
    grep -qF "GLYPHS ><^v>< #### eL" <<<"$shown" &&
    pass "outside UTF-8 the glyphs have ASCII stand-ins" || fail "stand-ins: $(sed -n 3,5p <<<"$shown")"
  tm send-keys -t ascii-c M-q
  check_end ascii-c 0
else
  fail "LC_ALL=C: the probe's screen did not appear"
fi

# The colours of every cell of a pane, from capture-pane -e: one line
# "row column foreground background bold" per cell, colours as SGR colour
# numbers (bright ones 8..15, -1 the terminal's own colour).
cells_of() {
  tm capture-pane -p -e -t "$1" | LC_ALL=C awk '
    BEGIN { esc = sprintf("%c", 27); fg = -1; bg = -1; bold = 0 }
    {
      column = 0; n = length($0)
      for (i = 1; i <= n; i++) {
        c = substr($0, i, 1)
        if (c == esc && substr($0, i + 1, 1) == "[") {
          j = i + 2; params = ""
          while (j <= n && substr($0, j, 1) ~ /[0-9;:]/) { params = params substr($0, j, 1); j++ }
          i = j
          if (substr($0, j, 1) != "m") continue
          if (params == "") params = "0"
          count = split(params, p, ";")
          for (k = 1; k <= count; k++) {
            v = p[k] + 0
            if (v == 0) { fg = -1; bg = -1; bold = 0 }
            else if (v == 1) bold = 1
            else if (v == 22) bold = 0
            else if (v >= 30 && v <= 37) fg = v - 30
            else if (v == 39) fg = -1
            else if (v >= 40 && v <= 47) bg = v - 40
            else if (v == 49) bg = -1
            else if (v >= 90 && v <= 97) fg = v - 82
            else if (v >= 100 && v <= 107) bg = v - 92
            else if ((v == 38 || v == 48) && p[k + 1] == 5) {
              if (v == 38) fg = p[k + 2] + 0; else bg = p[k + 2] + 0
              k += 2
            }
            else if ((v == 38 || v == 48) && p[k + 1] == 2) {
              rgb = sprintf("#%02X%02X%02X", p[k + 2], p[k + 3], p[k + 4])
              if (v == 38) fg = rgb; else bg = rgb
              k += 4
            }
          }
          continue
        }
        if (c >= "\200" && c <= "\277") continue  # a UTF-8 continuation byte
        print NR - 1, column, fg, bg, bold
        column++
      }
    }'
}

# The probe's grid: PC foreground f on PC background b at row 3 + b, column
# 2 + 2f. Every one of the 128 attributes must show its own colours: the
# terminal's colour in PC order, bright foregrounds as colours 8..15 where
# the terminal has 16 colours, as bold otherwise; with the VGA palette the
# nearest fixed colours (256, tmux_lib.sh's `fixed`) or the VGA colours
# themselves (direct, where black is #000100: 0 would be the terminal's own
# colour 0).
vga=("#000100" "#0000AA" "#00AA00" "#00AAAA" "#AA0000" "#AA00AA" "#AA5500" "#AAAAAA"
  "#555555" "#5555FF" "#55FF55" "#55FFFF" "#FF5555" "#FF55FF" "#FFFF55" "#FFFFFF")
check_grid() {  # session, colours (8, 16, 256 or direct)
  local name=$1 colours=$2 expected actual
  expected=$(for ((b = 0; b < 8; b++)); do
    for ((f = 0; f < 16; f++)); do
      ansi=$(((f & 1) << 2 | (f & 2) | (f & 4) >> 2))
      background=$(((b & 1) << 2 | (b & 2) | (b & 4) >> 2))
      if [[ $colours == 256 ]]; then
        echo "$((3 + b)) $((2 + 2 * f)) ${fixed[f]} ${fixed[b]} 0"
      elif [[ $colours == direct ]]; then
        echo "$((3 + b)) $((2 + 2 * f)) ${vga[f]} ${vga[b]} 0"
      elif [[ $colours == 16 ]]; then
        echo "$((3 + b)) $((2 + 2 * f)) $((ansi + (f & 8))) $background 0"
      else
        echo "$((3 + b)) $((2 + 2 * f)) $ansi $background $(((f & 8) >> 3))"
      fi
    done
  done)
  actual=$(cells_of "$name" | awk '$1 >= 3 && $1 <= 10 && $2 >= 2 && $2 < 34 && $2 % 2 == 0')
  if [[ $actual == "$expected" ]]; then
    pass "$name: all 128 attributes of the grid show their colours"
  else
    fail "$name: grid colours differ (row column fg bg bold): $(diff <(echo "$expected") <(echo "$actual") | grep '^>' | head -5 | tr '\n' ' ')"
  fi
}

# Without QUENTARO_PALETTE a 256-colour terminal shows the VGA palette's
# nearest fixed colours: bright white 231 on blue 19, the red row on 124.
if start_probe vga tmux-256color; then
  coloured=$(tm capture-pane -p -e -t vga | head -1)
  grep -q $'\e\[[0-9;]*48;5;19m' <<<"$coloured" && grep -q $'\e\[[0-9;]*38;5;231m' <<<"$coloured" &&
    pass "256 colours: PC blue is fixed colour 19, bright white 231" || fail "256 colours: title: $(cat -v <<<"$coloured")"
  grep -q $'\e\[[0-9;]*48;5;124m' <<<"$(tm capture-pane -p -e -t vga | sed -n 8p)" &&
    pass "256 colours: PC red is fixed colour 124" || fail "256 colours: red row"
  # The cursor stands on the blank after "LAST KEY ----" (light grey, 248,
  # after bright white, 231): a blank is drawn in the foreground before it,
  # which shows nothing, except under the cursor, which terminals draw in
  # the cell's foreground.
  fg_at() { cells_of vga | awk -v r="$1" -v c="$2" '$1 == r && $2 == c { print $3 }'; }
  [[ $(fg_at 13 12) == 231 && $(fg_at 13 13) == 248 ]] &&
    pass "256 colours: the blank under the cursor keeps its own foreground" ||
    fail "256 colours: under the cursor: $(fg_at 13 12) then $(fg_at 13 13), expected 231 then 248"
  expect_key vga 2300 M-h
  [[ $(fg_at 13 13) == 231 ]] && pass "256 colours: a blank elsewhere takes the foreground before it" ||
    fail "256 colours: the blank after the hidden cursor is $(fg_at 13 13), expected 231"
  tm send-keys -t vga M-q
  check_end vga 0
fi

# Colour pairs never run out: the full grid on 8-colour terminals with 64
# pairs (screen, xterm, the Linux console), on 256-colour ones with their
# own 16 colours and with the fixed ones, and with direct colour. A
# direct-colour description keeps only 0..7 of its palette (its "CO"): with
# QUENTARO_PALETTE=terminal bright colours are bold there, as on 8 colours.
for grid in screen:screen:8 xterm:xterm:8 linux:linux:8 xterm-256color:xterm-256color:256 \
  xterm-256color-own:"xterm-256color QUENTARO_PALETTE=terminal":16 \
  xterm-direct:xterm-direct:direct xterm-direct-own:"xterm-direct QUENTARO_PALETTE=terminal":8; do
  IFS=: read -r name term colours <<<"$grid"
  name=grid-$name
  if [[ $term == xterm-direct* ]] && ! infocmp xterm-direct >/dev/null 2>&1; then
    [[ -n ${CI:-} ]] && fail "$name: no description of xterm-direct (Debian: ncurses-term)" ||
      echo "SKIP: $name: no description of xterm-direct here (Debian: ncurses-term)"
    continue
  fi
  start_probe "$name" "$term" || continue
  check_grid "$name" "$colours"
  tm send-keys -t "$name" M-q
  check_end "$name" 0
done

# In a Latin-1 locale typed bytes are the locale's characters: é (0xE9) is
# code page 437's 0x82, ß (0xDF) its 0xE1.
mkdir -p "$work/locale"
localedef -i en_US -f ISO-8859-1 "$work/locale/en_US.ISO-8859-1" >/dev/null 2>&1  # warnings are no failure
if [[ -e $work/locale/en_US.ISO-8859-1/LC_CTYPE ]]; then
  start "latin1" "LOCPATH='$work/locale' LANG=en_US.ISO-8859-1 LC_ALL=en_US.ISO-8859-1 TERM=tmux-256color '$probe' --end 1000"
  if wait_for latin1 "QUENTARO TERMINAL PROBE"; then
    expect_key latin1 0082 -H e9 && expect_key latin1 00E1 -H df &&
      pass "Latin-1: typed accented letters arrive as code page 437"
    tm send-keys -t latin1 M-q
    check_end latin1 0
  else
    fail "Latin-1: the probe's screen did not appear"
  fi
elif [[ -n ${CI:-} ]]; then
  fail "a Latin-1 locale cannot be made (localedef, the locales package)"
else
  echo "SKIP: no Latin-1 locale can be made here; the Latin-1 check did not run"
fi

# An 8-colour terminal without cursor styles (TERM=screen): bright colours
# through bold, keys as before.
if start_probe screen8 screen; then
  tm capture-pane -p -e -t screen8 | head -1 | grep -q $'\e\[[0-9;]*44m' &&
    pass "8 colours: PC blue is the terminal's blue" || fail "8 colours: no blue title"
  expect_key screen8 3B00 F1 && expect_key screen8 7700 C-Home && expect_key screen8 1600 M-u &&
    pass "8 colours: keys are read"
  tm send-keys -t screen8 M-q
  check_end screen8 0
fi

# ---------------------------------------------------------------------------
# Keys, as tmux sends them (xterm forms), and other terminals' bytes.

start_probe keys tmux-256color
keys_before=$failures
expect_key keys 3B00 F1
expect_key keys 3C00 F2
expect_key keys 3F00 F5
expect_key keys 4400 F10
expect_key keys 8500 F11
expect_key keys 8600 F12
expect_key keys 5400 S-F1
expect_key keys 5D00 S-F10
expect_key keys 5E00 C-F1
expect_key keys 6800 M-F1
expect_key keys 6B00 M-F4
expect_key keys 011B Escape
expect_key keys 1C0D Enter
expect_key keys 0F09 Tab
expect_key keys 0F00 BTab
expect_key keys 0E08 BSpace
expect_key keys 4800 Up
expect_key keys 5000 Down
expect_key keys 4B00 Left
expect_key keys 4D00 Right
expect_key keys 4700 Home
expect_key keys 4F00 End
expect_key keys 4900 PPage
expect_key keys 5100 NPage
expect_key keys 5200 IC
expect_key keys 5300 DC
expect_key keys 7700 C-Home
expect_key keys 7500 C-End
expect_key keys 8400 C-PPage
expect_key keys 7600 C-NPage
expect_key keys 7300 C-Left
expect_key keys 7400 C-Right
expect_key keys 8D00 C-Up
expect_key keys 9100 C-Down
expect_key keys 1E01 C-a
expect_key keys 2E03 C-c
expect_key keys 2C1A C-z
expect_key keys 1F13 C-s
expect_key keys 1011 C-q
expect_key keys 2B1C 'C-\'
expect_key keys 1600 M-u
expect_key keys 2D00 M-x
expect_key keys 1E61 a
expect_key keys 2C5A Z
expect_key keys 0231 1
expect_key keys 3920 Space
expect_key keys 0082 -l "é"
expect_key keys 00E1 -l "ß"
# The Linux console's F1 and Shift+F3, its Pause, rxvt's Ctrl+Up.
expect_key keys 3B00 -H 1b 5b 5b 41
expect_key keys 5600 -H 1b 5b 32 35 7e
expect_key keys 0000 -H 1b 5b 50
expect_key keys 8D00 -H 1b 4f 61
# A character code page 437 lacks is not delivered: the key before stays.
expect_key keys 1E61 a
tm send-keys -t keys -l "€"
expect_key keys 3062 b
screen_of keys | grep -A1 "^KEY 3062" | tail -1 | grep -qF "KEY 1E61" &&
  pass "a character code page 437 lacks is dropped" || fail "the euro sign gave a key"
# Sequences that are no key produce none: a mouse report, a CSI sequence
# of 40 bytes, focus reports and bracketed-paste markers.
no_key() {  # description, send-keys arguments...
  local what=$1
  shift
  expect_key keys 1E61 a
  tm send-keys -t keys "$@"
  expect_key keys 3062 b
  screen_of keys | grep -A1 -m1 "^KEY 3062" | tail -1 | grep -qF "KEY 1E61" &&
    pass "$what: no key" || fail "$what gave keys: $(screen_of keys | sed -n 15,18p | tr '\n' ' ')"
}
no_key "a mouse report" -H 1b 5b 4d 20 21 21
no_key "a CSI sequence of 40 bytes" -l $'\e[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;1A'
no_key "focus reports" -l $'\e[I\e[O'
no_key "bracketed-paste markers" -l $'\e[200~\e[201~'
# SIGINT is a Ctrl+Break request, not the end of the program.
kill -s INT "$(cat "$work/keys/pid")"
expect_key keys 3062 b && pass "SIGINT does not end the program"
# Esc, then a letter well after the Esc delay: two keys, not Alt+letter.
tm send-keys -t keys Escape
sleep 0.2
expect_key keys 1675 u
screen_of keys | grep -A1 "^KEY 1675" | tail -1 | grep -qF "KEY 011B" &&
  pass "Esc alone is told from an Esc sequence" || fail "Esc then u: $(screen_of keys | sed -n 14,16p)"
[[ $failures -eq $keys_before ]] && pass "every key gave the PC BIOS key word"
# The hardware cursor: where the probe put it (row 13, column 13), hidden
# when its start line is 0x20.
cursor() { tm display-message -p -t keys '#{cursor_flag} #{cursor_y} #{cursor_x}'; }
[[ $(cursor) == "1 13 13" ]] && pass "the cursor stands where the program put it" || fail "cursor: $(cursor)"
expect_key keys 2300 M-h
for ((i = 0; i < 40; i++)); do [[ $(cursor) == 0* ]] && break; sleep 0.05; done
[[ $(cursor) == 0* ]] && pass "start line 0x20 hides the cursor" || fail "hidden cursor: $(cursor)"
expect_key keys 3000 M-b
for ((i = 0; i < 40; i++)); do [[ $(cursor) == 1* ]] && break; sleep 0.05; done
[[ $(cursor) == "1 13 13" ]] && pass "a block cursor shows again" || fail "block cursor: $(cursor)"
tm send-keys -t keys M-q
check_end keys 0

# Typing ahead loses nothing: a paste far longer than the key queue (and
# than the bytes the backend keeps undecoded) arrives whole and in order,
# and the keys after it too.
alphabet=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
if start_probe paste tmux-256color --paste; then
  pasted=""
  for ((i = 0; i < 600; i++)); do pasted+=${alphabet:$((i * 7 % 62)):1}; done
  tm send-keys -t paste -l "$pasted"
  tm send-keys -t paste Enter
  if wait_for paste "PASTED 600"; then
    arrived=$(screen_of paste | sed -n 16,25p | cut -c1-80 | tr -d '\n ')
    [[ $arrived == "$pasted" ]] && pass "a paste of 600 characters arrives whole and in order" ||
      fail "paste: $(cmp <(echo "$arrived") <(echo "$pasted") 2>&1 | head -1)"
    expect_key paste 2D78 x && pass "the key after the paste arrives"
  else
    fail "paste: $(screen_of paste | grep -o 'PASTED [0-9]*' || echo "not ended by its Enter")"
  fi
  tm send-keys -t paste M-q
  check_end paste 0
fi

# Through the field editor: a paste of 200 characters into a field of 40
# cells fills the field, which then ends, and the other 160 arrive after it
# in order, with the Enter behind them.
if start_probe pastefield tmux-256color --edit --field-width 40 --paste; then
  if wait_for pastefield "EDIT:"; then
    pasted=""
    for ((i = 0; i < 200; i++)); do pasted+=${alphabet:$((i * 11 % 62)):1}; done
    tm send-keys -t pastefield -l "$pasted"
    tm send-keys -t pastefield Enter
    if wait_for pastefield "PASTED 160"; then
      screen_of pastefield | grep -qF "RESULT [${pasted:0:40}] EXIT" &&
        pass "the field takes the first 40 characters of the paste" ||
        fail "paste into a field: $(screen_of pastefield | grep RESULT)"
      arrived=$(screen_of pastefield | sed -n 23,25p | cut -c1-80 | tr -d '\n ')
      [[ $arrived == "${pasted:40}" ]] && pass "the other 160 characters arrive after the field, in order" ||
        fail "after the field: $arrived"
    else
      fail "paste into a field: $(screen_of pastefield | grep -o 'PASTED [0-9]*' || echo "not ended by its Enter")"
    fi
  else
    fail "paste into a field: the field did not show"
  fi
  tm send-keys -t pastefield M-q
  check_end pastefield 0
fi

# The flush before a question still drops everything typed ahead, also
# what the key queue could not take yet.
if start_probe flush tmux-256color --flush; then
  tm send-keys -t flush -l "$(printf 'y%.0s' {1..100})"
  if wait_for flush "FLUSHED"; then
    expect_key flush 256B k
    screen_of flush | sed -n 16p | grep -q "KEY" && fail "flush: keys typed ahead came through" ||
      pass "the flush drops every key typed ahead"
  else
    fail "flush: the probe did not flush"
  fi
  tm send-keys -t flush M-q
  check_end flush 0
fi

# ---------------------------------------------------------------------------
# The terminal comes back after fatal signals, and the probe dies of them.

for signal in TERM SEGV QUIT; do
  name=signal-$signal
  start_probe "$name" tmux-256color || continue
  kill -s "$signal" "$(cat "$work/$name/pid")"
  check_end "$name" $((128 + $(kill -l "$signal")))
done

# A hang-up of the terminal in use ends the run as Esc does: the exit hooks
# run, the status is 0 and the terminal gets its modes back (here it is
# still there, the signal sent by kill).
if start_probe hangup tmux-256color --end 011B --exit-file "'$work/hangup/exit'"; then
  kill -s HUP "$(cat "$work/hangup/pid")"
  check_end hangup 0
  grep -qF "EXIT HOOK RAN" "$work/hangup/exit" 2>/dev/null && pass "SIGHUP: the exit hooks ran" ||
    fail "SIGHUP: the exit hooks did not run"
fi

# The command-line mode, which never takes the terminal over, ends on a
# hang-up as on SIGTERM.
start "hangup-cli" "TERM=tmux-256color '$probe' --display --hang-up"
check_end hangup-cli 129

# xterm is asked to send Esc before Alt keys (its modes 1036 and 1039),
# saved first; they are given back at a normal end, after a fatal signal,
# and while the program is stopped.
esc_modes() { grep -ao $'\e\[?1036;1039[shr]' "$1" 2>/dev/null | cut -c2- | tr '\n' ' '; }
for how in end TERM TSTP; do
  name=escprefix-$how
  dir=$work/$name
  mkdir -p "$dir"
  start "$name" "while [[ ! -e '$dir/go' ]]; do sleep 0.05; done; TERM=xterm-256color '$probe' --pid '$dir/pid' --end 1000"
  tm pipe-pane -t "$name" -o "cat >>'$dir/raw'"
  touch "$dir/go"
  if ! wait_for "$name" "QUENTARO TERMINAL PROBE" || ! wait_file "$dir/pid"; then
    fail "$name: the probe's screen did not appear"
    continue
  fi
  case $how in
    end) tm send-keys -t "$name" M-q; expected="[?1036;1039s [?1036;1039h [?1036;1039r " ;;
    TERM) kill -s TERM "$(cat "$dir/pid")"; expected="[?1036;1039s [?1036;1039h [?1036;1039r " ;;
    TSTP)
      kill -s TSTP "$(cat "$dir/pid")"
      wait_file "$dir/stopped"
      touch "$dir/continue"
      expect_key "$name" 256B k
      tm send-keys -t "$name" M-q
      expected="[?1036;1039s [?1036;1039h [?1036;1039r [?1036;1039s [?1036;1039h [?1036;1039r "
      ;;
  esac
  check_end "$name" "$([[ $how == TERM ]] && echo 143 || echo 0)"
  [[ $(esc_modes "$dir/raw") == "$expected" ]] &&
    pass "$name: xterm's Esc-prefix modes are set and given back" ||
    fail "$name: Esc-prefix modes sent: $(esc_modes "$dir/raw")"
done

# Stopped and continued: the terminal is normal while stopped, and the
# screen comes back afterwards.
if start_probe stop tmux-256color; then
  pane_tty=$(tm display-message -p -t stop '#{pane_tty}')
  stop_cursor() { tm display-message -p -t stop '#{cursor_flag}'; }
  expect_key stop 2300 M-h  # the cursor hidden, as the program mostly has it
  for ((i = 0; i < 40; i++)); do [[ $(stop_cursor) == 0 ]] && break; sleep 0.05; done
  colours_before_stop=$(cells_of stop)
  kill -s TSTP "$(cat "$work/stop/pid")"
  if wait_file "$work/stop/stopped"; then
    cmp -s "$work/stop/before" "$work/stop/stopped" &&
      pass "stopped: the terminal modes are the normal ones" || fail "stopped: stty -g differs"
    [[ $(alternate_of stop) == 0 ]] && pass "stopped: back on the normal screen" ||
      fail "stopped: still on the alternate screen"
    touch "$work/stop/continue"
    for ((i = 0; i < 100; i++)); do [[ $(alternate_of stop) == 1 ]] && break; sleep 0.05; done
    [[ $(alternate_of stop) == 1 ]] || fail "continued: the alternate screen did not come back"
    wait_for stop "QUENTARO TERMINAL PROBE" && wait_for stop "LAST KEY 2300" &&
      [[ $(stop_cursor) == 0 ]] && pass "continued: the screen is back, the cursor still hidden" ||
      fail "continued: cursor shown ($(stop_cursor)) or screen missing"
    [[ $(cells_of stop) == "$colours_before_stop" ]] &&
      pass "continued: every cell has the colours it had before the stop" ||
      fail "continued: the colours differ: $(diff <(echo "$colours_before_stop") <(cells_of stop) | grep '^>' | head -3 | tr '\n' ' ')"
    expect_key stop 256B k && pass "continued: keys are read"
    [[ $(stty -F "$pane_tty" -g 2>/dev/null) != $(cat "$work/stop/before") ]] ||
      fail "continued: raw mode was not set again"
  else
    fail "SIGTSTP did not stop the probe"
  fi
  tm send-keys -t stop M-q
  check_end stop 0
fi

# A window smaller than 80 x 25 shows what fits and a note; a larger one
# the whole screen again.
if start_probe resize tmux-256color; then
  tm resize-window -t resize -x 70 -y 20
  wait_for resize "Please make this window at least 80 columns" &&
    pass "a small window shows the note" || fail "no note in a 70 x 20 window: $(screen_of resize | tail -2)"
  expect_key resize 1E61 a  # the program goes on
  tm resize-window -t resize -x 100 -y 30
  for ((i = 0; i < 100; i++)); do
    screen_of resize | grep -qF "Please make" || break
    sleep 0.05
  done
  screen_of resize | grep -qF "Please make" && fail "the note stayed in a large window"
  screen_of resize | grep -qF "╚══════" && pass "a large window shows the whole screen again" ||
    fail "not redrawn after growing"
  tm send-keys -t resize M-q
  check_end resize 0
fi

# The pane goes away with its terminal: the run ends as Esc ends it, with
# the exit hooks, and the program does not spin on the dead terminal;
# whether SIGHUP reaches it (a handler in the shell leaves the default to
# the probe) or is ignored (then the read fails).
closed_pane() {  # session, the shell's trap of SIGHUP
  local name=$1 trap=$2 dir=$work/$1
  mkdir -p "$dir"
  tm new-session -d -s "$name" -x 100 -y 30 \
    "bash --noprofile --norc -c \"trap $trap HUP; '$probe' --pid '$dir/pid' --exit-file '$dir/exit' --end 1000; echo \\\$? >'$dir/status'\""
  if ! wait_for "$name" "QUENTARO TERMINAL PROBE" || ! wait_file "$dir/pid"; then
    fail "$name: the probe's screen did not appear"
    return
  fi
  tm kill-session -t "$name"
  if wait_file "$dir/status"; then
    [[ $(cat "$dir/status") == 0 ]] && grep -qF "EXIT HOOK RAN" "$dir/exit" 2>/dev/null &&
      pass "$name: a closed terminal ends the run through the exit hooks" ||
      fail "$name: status $(cat "$dir/status"), exit hook: $(cat "$dir/exit" 2>&1)"
  else
    fail "$name: the probe did not end when its terminal closed"
    kill -9 "$(cat "$dir/pid")" 2>/dev/null
  fi
}
closed_pane lost "''"
closed_pane gone true

# ---------------------------------------------------------------------------
# The field editor on the real terminal.

if start_probe edit tmux-256color --edit; then
  if wait_for edit "EDIT: HELLO"; then
    for key in End BSpace BSpace; do tm send-keys -t edit "$key"; done
    tm send-keys -t edit -l "é"
    tm send-keys -t edit C-a DC Enter
    wait_for edit "RESULT [ELé] EXIT 6" && pass "the field editor edits on the real terminal" ||
      fail "field editor: $(screen_of edit | grep -E 'EDIT|RESULT')"
  else
    fail "the field editor did not show its field"
  fi
  tm send-keys -t edit M-q
  check_end edit 0
fi

# The field editor's insert cursor (the half block) is a block on every
# display kind; the terminal is asked for the block cursor style.
for kind in colour mono; do
  name=insert-$kind
  mkdir -p "$work/$name"
  environment="TERM=tmux-256color"
  [[ $kind == mono ]] && environment="NO_COLOR=1 $environment"
  start "$name" "$environment '$probe' --edit --end 1000"
  if ! wait_for "$name" "EDIT: HELLO"; then
    fail "$name: the field editor did not show its field"
    continue
  fi
  tm pipe-pane -t "$name" -o "cat >>'$work/$name/raw'"
  tm send-keys -t "$name" IC
  if wait_for "$name" "INSERT"; then
    for ((i = 0; i < 40; i++)); do grep -q $'\e\[1 q' "$work/$name/raw" 2>/dev/null && break; sleep 0.05; done
    grep -q $'\e\[1 q' "$work/$name/raw" 2>/dev/null && pass "$name: the insert cursor is a block" ||
      fail "$name: no block cursor for insert: $(cat -v "$work/$name/raw" | tail -c 200)"
  else
    fail "$name: Ins did not show INSERT"
  fi
  tm send-keys -t "$name" Enter
  wait_for "$name" "RESULT" && tm send-keys -t "$name" M-q
  check_end "$name" 0
done

# ---------------------------------------------------------------------------
# Without waiting, nothing is sent to the terminal: the display questions
# are answered from the terminal's description alone.

quiet display "TERM=tmux-256color '$probe' --display" "MODE 3 COLUMNS 80 EGA 1 INDICATOR 0 ROWS 25"
quiet display-mono "NO_COLOR=1 TERM=tmux-256color '$probe' --display" "MODE 7 COLUMNS 80 EGA 1 INDICATOR 1 ROWS 25"
quiet display-dumb "TERM=dumb '$probe' --display" "MODE 7"
mkdir -p "$work/drive"
quiet command-line "cd '$work/drive' && QUENTARO_DRIVES='C=$work/drive' QUENTARO_CAPSLOCK=off '$binary' A+ B-" ""
[[ -s $work/drive/KELMAR.DAT ]] || fail "the command-line run wrote no data file"

# A terminal that cannot show the screen: the program says why and ends
# with status 1, the terminal untouched. Each case: a name, how TERM is set
# (a shell word before the probe), and what the line must say.
while IFS='|' read -r case setting expected; do
  name=term-$case
  start "$name" "$setting '$probe' --end 1000"
  check_end "$name" 1
  wait_for "$name" "$expected" && pass "$name: the program says why it ends" ||
    fail "$name: not \"$expected\": $(screen_of "$name" | head -3)"
done <<'CASES'
dumb|TERM=dumb|the terminal type "dumb" cannot place the cursor; the screen cannot be shown
unknown|TERM=no-such-terminal|the terminal type "no-such-terminal" is not known; the screen cannot be shown
unset|env -u TERM|quentaro: TERM is not set; the screen cannot be shown
empty|TERM=|quentaro: TERM is empty; the screen cannot be shown
CASES

# ---------------------------------------------------------------------------
# Descriptors used up. With one descriptor left (standard input, output and
# error hold the other three of four), a command-line run finds no descriptor
# for its data file: the box says so on the terminal, which the program can
# still take over, and the status is 4. With every descriptor taken before the
# program starts, the editor cannot read the terminal's description: it says
# what is wrong, with the same status, the terminal untouched.

faults=$(fault_library) || fail "the fault injection library is not built"

name=descriptors-box
mkdir -p "$work/$name/drive"
cp "$demo"/* "$work/$name/drive/"
start "$name" "cd '$work/$name/drive' && (ulimit -n 4 && QUENTARO_DRIVES='C=$work/$name/drive' exec '$binary' B-)"
if wait_for "$name" "Press ANYKEY to go back to DOS"; then
  screen_of "$name" | grep -qF "I/O Error: Too many open files" &&
    pass "$name: the box says that too many files are open" || fail "$name: $(show_screen "$name")"
  sleep 0.8  # the box's alarm, which drops the keys typed while it sounds
  tm send-keys -t "$name" x
  check_end "$name" 4
  cmp -s "$demo/KELMAR.DAT" "$work/$name/drive/KELMAR.DAT" && pass "$name: the data file is kept" ||
    fail "$name: the data file changed"
else
  fail "$name: no box; the screen shows: $(show_screen "$name")"
fi

name=descriptors-editor
mkdir -p "$work/$name/drive"
cp "$demo"/* "$work/$name/drive/"
start "$name" "cd '$work/$name/drive' && env QUENTARO_DRIVES='C=$work/$name/drive' QUENTARO_TEST_EXHAUST_DESCRIPTORS=1 LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 '$binary'"
check_end "$name" 4
wait_for "$name" "quentaro: too many open files; the screen cannot be shown" &&
  pass "$name: the editor says that too many files are open" ||
  fail "$name: $(show_screen "$name")"

# ---------------------------------------------------------------------------
# A signal while the editor ends after its save: the fault library sends it
# from inside the terminal library's end call, as the terminal's modes are
# set back. The terminal is given back whole all the same, and the run keeps
# the status of its completed save.

cursor_shown() { tm display-message -p -t "$1" '#{cursor_flag}'; }
for signal in TERM HUP INT QUIT USR2; do
  name=end-$signal
  drive=$work/$name/drive
  mkdir -p "$drive"
  cp "$demo"/* "$drive/"
  # Through sh: a program ended by SIGINT would end the recording script
  # too, which bash does when its command dies of SIGINT.
  start "$name" "cd '$drive' && env QUENTARO_DRIVES='C=$drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 QUENTARO_TEST_SIGNAL_AT_RESTORE=$signal LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 sh -c '\"\$0\"; exit \$?' '$binary'"
  if ! wait_for "$name" "F3 Save"; then
    fail "$name: the editor did not open: $(show_screen "$name")"
    continue
  fi
  tm send-keys -t "$name" b  # the demo's option B goes off
  wait_for "$name" "Option B is now OFF" || fail "$name: b did not turn option B off"
  tm send-keys -t "$name" F3
  check_end "$name" 0
  [[ $(cursor_shown "$name") == 1 ]] || fail "$name: the cursor stayed hidden"
  [[ $(od -An -tu1 -j32 -N1 "$drive/KELMAR.DAT" | tr -d ' ') == 0 ]] &&
    pass "$name: the save before the signal is kept" || fail "$name: option B was not saved off"
done

# A signal while the terminal is being taken over (as line input is turned
# off) waits until the take-over is done, so that it finds the terminal
# whole to give back; it then ends the program as it would anywhere else.
for signal in TERM QUIT; do
  name=takeover-$signal
  start "$name" "env QUENTARO_TEST_SIGNAL_AT_TAKEOVER=$signal LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 TERM=tmux-256color '$probe' --end 1000"
  check_end "$name" $((128 + $(kill -l "$signal")))
  [[ $(cursor_shown "$name") == 1 ]] || fail "$name: the cursor stayed hidden"
done

# The same while the terminal is set up again after a stop.
name=resume-TERM
start "$name" "env QUENTARO_TEST_SIGNAL_AT_RESUME=TERM LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 TERM=tmux-256color '$probe' --pid '$work/$name/pid' --end 1000"
if wait_for "$name" "QUENTARO TERMINAL PROBE" && wait_file "$work/$name/pid"; then
  kill -s TSTP "$(cat "$work/$name/pid")"
  wait_file "$work/$name/stopped" || fail "$name: SIGTSTP did not stop the probe"
  touch "$work/$name/continue"
  check_end "$name" 143
  [[ $(cursor_shown "$name") == 1 ]] || fail "$name: the cursor stayed hidden"
else
  fail "$name: the probe's screen did not appear"
fi

# Given back for a restart (F4, then Y), the terminal is whole when a signal
# comes in the middle of it, which then ends the program before the
# restart as it would have anywhere else.
name=restart-TERM
drive=$work/$name/drive
mkdir -p "$drive"
cp "$demo"/* "$drive/"
start "$name" "cd '$drive' && env QUENTARO_DRIVES='C=$drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 QUENTARO_RESTART='touch $work/$name/restarted' QUENTARO_TEST_SIGNAL_AT_RESTORE=TERM LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 '$binary'"
if wait_for "$name" "F3 Save"; then
  tm send-keys -t "$name" F4
  wait_for "$name" "Okay to RESET?" || fail "$name: F4 did not ask for the restart"
  tm send-keys -t "$name" y
  check_end "$name" 143
  [[ $(cursor_shown "$name") == 1 ]] || fail "$name: the cursor stayed hidden"
  [[ ! -e $work/$name/restarted ]] && pass "$name: the signal ended the program before the restart" ||
    fail "$name: the restart command ran"
else
  fail "$name: the editor did not open: $(show_screen "$name")"
fi

# The terminal's title names the program and the drive while the editor
# runs, where the terminal takes a title: through its description's status
# line (tmux's own), or as xterm does; the title from before comes back at
# the end, a stop included (tmux keeps xterm's title stack). A description
# without either (the Linux console's, vt100's) is sent no title: tmux's
# record of the pane's output holds no OSC sequence at all. Each case: TERM,
# whether the title is shown, and how the run ends.
title_of() { tm display-message -p -t "$1" '#{pane_title}'; }
while read -r type shown how; do
  name=title-$type-$how
  drive=$work/$name/drive
  mkdir -p "$drive"
  cp "$demo"/* "$drive/"
  start "$name" "while [[ ! -e '$work/$name/go' ]]; do sleep 0.05; done; cd '$drive' && env TERM=$type QUENTARO_DRIVES='C=$drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 '$binary'"
  tm pipe-pane -t "$name" -o "cat >>'$work/$name/raw'"
  tm select-pane -t "$name" -T "the shell"
  touch "$work/$name/go"
  if ! wait_for "$name" "F3 Save"; then
    fail "$name: the editor did not open: $(show_screen "$name")"
    continue
  fi
  expected="the shell"
  [[ $shown == yes ]] && expected="quentaro - C: folder $drive"
  for ((i = 0; i < 100; i++)); do [[ $(title_of "$name") == "$expected" ]] && break; sleep 0.05; done
  [[ $(title_of "$name") == "$expected" ]] && pass "$name: the title is \"$expected\" while the editor runs" ||
    fail "$name: the title is \"$(title_of "$name")\", not \"$expected\""
  if [[ $how == stop ]]; then
    # The run script's child is the program.
    kill -s TSTP "$(pgrep -P "$(tm display-message -p -t "$name" '#{pane_pid}')")"
    wait_file "$work/$name/stopped"
    [[ $(title_of "$name") == "the shell" ]] && pass "$name: stopped, the shell's title is back" ||
      fail "$name: stopped, the title is \"$(title_of "$name")\""
    touch "$work/$name/continue"
    for ((i = 0; i < 100; i++)); do [[ $(title_of "$name") == "$expected" ]] && break; sleep 0.05; done
    [[ $(title_of "$name") == "$expected" ]] || fail "$name: continued, the title is \"$(title_of "$name")\""
  fi
  tm send-keys -t "$name" Escape
  check_end "$name" 0
  [[ $(title_of "$name") == "the shell" ]] && pass "$name: the shell's title is back at the end" ||
    fail "$name: at the end the title is \"$(title_of "$name")\""
  if [[ $shown == no ]]; then
    [[ $(grep -ac $'\e\]' "$work/$name/raw") == 0 ]] && pass "$name: no title sequence was sent" ||
      fail "$name: a title sequence was sent: $(grep -ao $'\e\][^\a]*' "$work/$name/raw" | cat -v | head -3)"
  fi
done <<'CASES'
tmux-256color yes end
xterm-256color yes end
xterm-256color yes stop
linux no end
vt100 no end
CASES

# Without a terminal nothing is drawn and every key read is Esc; a caller
# that keeps reading ends the program instead of spinning.
output=$(timeout 20 "$probe" --end 1000 </dev/null 2>&1)
status=$?
[[ $status == 0 && -z $output ]] && pass "without a terminal: Esc keys, then the end, nothing drawn" ||
  fail "without a terminal: status $status, output $(cat -v <<<"$output" | head -c 200)"

finish_checks
