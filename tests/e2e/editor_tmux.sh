#!/usr/bin/env bash
# The option editor as a new user meets it, inside tmux: the real program on
# its own copy of the demo drive, driven by keys. Each run checks what the
# screen shows, the files the run leaves behind (bytes and time stamps, or
# that nothing at all was written), the exit status and the terminal's modes
# at the end.
#
# Usage: bash editor_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: editor_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" editor

binary=$(built "$binary") || exit 1

# The demo files get old time stamps (even seconds, which the data file's
# packed time keeps exactly), so that a kept or copied time is told from the
# time of the run.
data_time='2001-02-03 04:05:06'
config_time='1999-12-31 23:58:00'
autoexec_time='2000-06-15 12:30:10'

# ---------------------------------------------------------------------------
# Drives and their files.

# A fresh copy of the demo drive for session $1 in $work/$1/drive (without
# the files named after $1), with a pristine copy beside it ($work/$1/demo)
# and a record of every entry's size, time, mode and contents
# ($work/$1/snapshot).
new_drive() {
  local dir=$work/$1
  mkdir -p "$dir/drive"
  cp -R "$demo"/. "$dir/drive"/
  touch -d "$data_time" "$dir/drive/KELMAR.DAT"
  touch -d "$config_time" "$dir/drive/CONFIG.OPT"
  touch -d "$autoexec_time" "$dir/drive/AUTOEXEC.OPT"
  shift
  (cd "$dir/drive" && rm -f -- "$@")
  cp -p -R "$dir/drive" "$dir/demo"
  snapshot "$dir/drive" >"$dir/snapshot"
}

# Every entry of the folder $1, the folder itself included (a file made and
# removed again changes its time): name, size, modification time, mode, and
# the contents of each file.
snapshot() {
  (cd "$1" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# Session $1's drive is exactly as it was made: nothing written, created,
# removed or re-stamped.
untouched() {
  local dir=$work/$1
  if snapshot "$dir/drive" | diff "$dir/snapshot" - >"$dir/changes"; then
    pass "$1: the drive is untouched"
  else
    fail "$1: the drive changed:"
    sed 's/^/    /' "$dir/changes"
  fi
}

# The files of session $1's drive, hidden ones included, as one line.
files_of() { (cd "$work/$1/drive" && LC_ALL=C ls -A | tr '\n' ' '); }

epoch() { date -d "$1" +%s; }
mtime() { stat -c %Y "$1"; }

# The expected data file: a copy of the demo's, changed with the put_*
# procedures. The bytes after a text's length are not part of the file's
# meaning; the ranges they cover go to "<image>.free" and are not compared.
new_image() { cp "$work/$1/demo/KELMAR.DAT" "$2" && : >"$2.free"; }
letter_index() { echo $(($(printf '%d' "'$1") - 65)); }
put_byte() { printf "\\$(printf '%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
put_text() { printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
put_flag() {  # image, letter, 0 or 1
  put_byte "$1" $(($(letter_index "$2") * 32)) "$3"
}
# A counted text of capacity $4 at offset $2: its length byte, its bytes.
put_counted() {  # image, offset, text, capacity
  local length
  length=$(printf '%s' "$3" | wc -c)
  put_byte "$1" "$2" "$length"
  put_text "$1" $(($2 + 1)) "$3"
  echo "$(($2 + 1 + length)) $(($2 + $4))" >>"$1.free"
}
put_description() {  # image, letter, text
  put_counted "$1" $(($(letter_index "$2") * 32 + 2)) "$3" 29
}
put_set() {  # image, digit, name, the letters that are on
  local at=$((832 + 47 * $2)) i letter
  put_counted "$1" "$at" "$3" 20
  for ((i = 0; i < 26; i++)); do
    letter=$(printf "\\$(printf '%03o' $((65 + i)))")
    put_byte "$1" $((at + 21 + i)) "$([[ $4 == *$letter* ]] && echo 1 || echo 0)"
  done
}

# Session $1's KELMAR.DAT holds the image $2 (outside its free ranges) and
# kept the demo file's time stamp, or, for a file the run made, has a time
# not before $3 (seconds since 1970).
data_file_is() {
  local name=$1 image=$2 made=${3:-} actual=$work/$1/drive/KELMAR.DAT offset lo hi free wrong=""
  if [[ ! -f $actual || $(stat -c %s "$actual") != 1302 ]]; then
    fail "$name: KELMAR.DAT is missing or not 1302 bytes long"
    return
  fi
  while read -r offset _; do
    offset=$((offset - 1))
    free=0
    while read -r lo hi; do
      ((offset >= lo && offset <= hi)) && free=1
    done <"$image.free"
    ((free)) || wrong+=" $offset"
  done < <(cmp -l "$actual" "$image" 2>/dev/null)
  if [[ -z $wrong ]]; then
    pass "$name: KELMAR.DAT holds what the run changed, and nothing else changed"
  else
    fail "$name: KELMAR.DAT differs at offsets$wrong"
  fi
  if [[ -n $made ]]; then
    (($(mtime "$actual") >= made)) && pass "$name: the new KELMAR.DAT has the time it was made" ||
      fail "$name: the new KELMAR.DAT is stamped $(date -d "@$(mtime "$actual")")"
    return
  fi
  [[ $(mtime "$actual") == $(epoch "$data_time") ]] &&
    pass "$name: KELMAR.DAT keeps its old date and time" ||
    fail "$name: KELMAR.DAT is stamped $(date -d "@$(mtime "$actual")"), expected $data_time"
}

# Session $1's start-up file $2 holds the lines $4... (each ending in CR LF)
# and carries the time $3 of its template.
startup_file_is() {
  local name=$1 file=$2 time=$3 actual=$work/$1/drive/$2
  shift 3
  printf '%s\r\n' "$@" >"$work/$name/expected-$file"
  if cmp -s "$actual" "$work/$name/expected-$file"; then
    pass "$name: $file holds the lines the options select"
  else
    fail "$name: $file is not as expected:"
    diff <(cat -A "$work/$name/expected-$file") <(cat -A "$actual" 2>&1) | sed 's/^/    /'
  fi
  [[ -f $actual && $(mtime "$actual") == $(epoch "$time") ]] ||
    fail "$name: $file does not carry its template's time ($time)"
}

# ---------------------------------------------------------------------------
# Sessions and keys.

# Starts the editor in session $1 on a fresh demo drive; $2 holds extra
# environment assignments, the rest are the program's arguments. Waits for
# the editor's screen.
open_editor() {
  local name=$1 environment=$2 drive=$work/$1/drive
  shift 2
  [[ -d $work/$name/drive ]] || new_drive "$name"
  start "$name" "cd '$drive' && env QUENTARO_DRIVES='C=$drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 $environment '$binary' $*"
  wait_for "$name" "Veltrano  ( Vers: 2.3 )" && return 0
  fail "$name: the editor did not open"
  show_screen "$name"
  return 1
}

# Sends the keys $4... to session $1 and waits until its pane shows (with
# $2 shown) or no longer shows ($2 gone) the text $3. A key is sent only once
# the program shows the effect of the one before, so an Esc is never taken
# for the start of a key sequence.
keys_until() {
  local name=$1 want=$2 text=$3
  shift 3
  tm send-keys -t "$name" "$@"
  wait_for "$name" "$text" "$want" && return 0
  fail "$name: after the keys $*, the screen $([[ $want == gone ]] && echo still shows || echo lacks) \"$text\""
  show_screen "$name"
  return 1
}
press() { keys_until "$1" shown "$2" "${@:3}"; }
press_away() { keys_until "$1" gone "$2" "${@:3}"; }

# Waits up to 10 s until session $1's pane, characters and colours, is the
# one kept in the file $2.
wait_screen() {
  local i
  for ((i = 0; i < 200; i++)); do
    colours_of "$1" | cmp -s - "$2" && return 0
    sleep 0.05
  done
  return 1
}

# The pane is the kept screen $2 again: $3 says what that proves.
back_to() {
  if wait_screen "$1" "$2"; then
    pass "$1: $3"
  else
    fail "$1: $3: the screen differs:"
    diff <(sed 's/\x1b\[[0-9;]*m//g' "$2") <(screen_of "$1") | sed 's/^/    /'
  fi
}

# The letters whose option shows the check mark, in order ("ABF").
checked() { screen_of "$1" | grep -oE '√ [A-Z]:' | grep -oE '[A-Z]' | sort | tr -d '\n'; }
expect_checked() {
  local got
  got=$(checked "$1")
  [[ $got == "$2" ]] && pass "$1: $3" || fail "$1: $3: options checked: \"$got\", expected \"$2\""
}

# Characters $3 to $3+$4-1 of screen row $2 of session $1.
row_text() {
  local line
  line=$(screen_of "$1" | sed -n "$(($2 + 1))p")
  echo "${line:$3:$4}"
}
cursor_of() { tm display-message -p -t "$1" '#{cursor_y} #{cursor_x}'; }

# The message line (the bottom frame row) shows exactly the text $2.
message_is() {
  local shown
  shown=$(row_text "$1" 24 0 80)
  [[ $shown == ╘═*"═$2═"*═╛ ]] && pass "$1: the message line says \"$2\"" ||
    fail "$1: the message line is \"$shown\", expected \"$2\""
}
no_message() {
  [[ $(row_text "$1" 24 0 80) == "╘$(printf '═%.0s' {1..78})╛" ]] &&
    pass "$1: $2" || fail "$1: $2: the message line is \"$(row_text "$1" 24 0 80)\""
}

# The demo's templates, and the lines they give for the options on.
config_lines() {  # the letters that are on
  local on=$1
  lines=("REM Written by QUENTARO from CONFIG.OPT" 'DEVICE=C:\DOS\HIMEM.SYS')
  [[ $on == *A* ]] && lines+=('DEVICE=C:\DOS\EMM386.EXE RAM') || lines+=('DEVICE=C:\DOS\EMM386.EXE NOEMS')
  lines+=("DOS=HIGH,UMB")
  [[ $on == *G* ]] && lines+=("FILES=20") || lines+=("FILES=40")
  lines+=("BUFFERS=20")
  [[ $on == *C* ]] && lines+=('DEVICEHIGH=C:\CDROM\CDROM.SYS /D:MSCD001')
  [[ $on == *D* ]] && lines+=('DEVICEHIGH=C:\SOUND\SNDDRV.SYS /P:220 /I:5')
  [[ $on == *E* ]] && lines+=('DEVICEHIGH=C:\NET\PROTMAN.DOS /I:C:\NET')
  [[ $on == *K* ]] && lines+=('COUNTRY=049,850,C:\DOS\COUNTRY.SYS')
  lines+=('SHELL=C:\DOS\COMMAND.COM C:\DOS\ /E:1024 /P')
}
autoexec_lines() {  # the letters that are on
  local on=$1
  lines=("@ECHO OFF" "REM Written by QUENTARO from AUTOEXEC.OPT" 'PROMPT $P$G' 'PATH C:\DOS;C:\UTIL')
  [[ $on == *F* ]] && lines+=('C:\DOS\SMARTDRV.EXE 2048')
  [[ $on == *B* ]] && lines+=('LH C:\MOUSE\MOUSE.COM')
  [[ $on == *C* ]] && lines+=('LH C:\DOS\MSCDEX.EXE /D:MSCD001')
  [[ $on == *D* ]] && lines+=("SET BLASTER=A220 I5 D1 T4")
  [[ $on == *K* ]] && lines+=('KEYB GR,,C:\DOS\KEYBOARD.SYS')
  [[ $on == *P* ]] && lines+=('MODE LPT1:=COM1:')
  lines+=("ECHO Configuration ready.")
  [[ $on == *W* && $on != *E* ]] && lines+=("WIN")
  [[ $on == *E* ]] && lines+=('CALL C:\NET\STARTNET.BAT')
}

# Both start-up files of session $1 follow the options $2, and nothing but
# the demo's files and those two is on the drive (no unfinished copies).
startup_files_follow() {
  local lines
  config_lines "$2"
  startup_file_is "$1" CONFIG.SYS "$config_time" "${lines[@]}"
  autoexec_lines "$2"
  startup_file_is "$1" AUTOEXEC.BAT "$autoexec_time" "${lines[@]}"
  [[ $(files_of "$1") == "AUTOEXEC.BAT AUTOEXEC.OPT CONFIG.OPT CONFIG.SYS KELMAR.DAT " ]] ||
    fail "$1: the drive holds $(files_of "$1")"
}

ESC=$'\e'
# An SGR sequence that sets (among others) the parameter $1.
sgr() { echo "$ESC\\[([0-9]+;)*$1m"; }
# The parameters of PC colour $1 as a foreground and as a background: tmux
# describes itself with 256 colours, so the program sends the VGA colours'
# nearest fixed colours (see palette.cpp).
fixed=(16 19 34 37 124 127 130 248 240 63 83 87 203 207 227 231)
fg() { echo "38;5;${fixed[$1]}"; }
bg() { echo "48;5;${fixed[$1]}"; }
# The colours of the text $2 where the pane of session $1 first shows it:
# "foreground background", as SGR colour numbers (-1 the terminal's own) or,
# for direct colours, #RRGGBB.
# A blank takes the foreground of what comes before it (it shows none), so
# only the colours of visible text are asked for.
colours_at() {
  colours_of "$1" | LC_ALL=C awk -v needle="$2" '
    BEGIN { esc = sprintf("%c", 27); fg = -1; bg = -1 }
    {
      plain = ""; n = length($0)
      for (i = 1; i <= n; i++) {
        c = substr($0, i, 1)
        if (c != esc) { plain = plain c; f[length(plain)] = fg; b[length(plain)] = bg; continue }
        j = i + 2; params = ""
        while (j <= n && substr($0, j, 1) ~ /[0-9;]/) { params = params substr($0, j, 1); j++ }
        i = j
        if (substr($0, j, 1) != "m") continue
        count = split(params == "" ? "0" : params, p, ";")
        for (k = 1; k <= count; k++) {
          v = p[k] + 0
          if (v == 0) { fg = -1; bg = -1 }
          else if (v >= 30 && v <= 37) fg = v - 30
          else if (v == 39) fg = -1
          else if (v >= 40 && v <= 47) bg = v - 40
          else if (v == 49) bg = -1
          else if ((v == 38 || v == 48) && p[k + 1] == 5) { if (v == 38) fg = p[k + 2]; else bg = p[k + 2]; k += 2 }
          else if ((v == 38 || v == 48) && p[k + 1] == 2) {
            rgb = sprintf("#%02X%02X%02X", p[k + 2], p[k + 3], p[k + 4])
            if (v == 38) fg = rgb; else bg = rgb
            k += 4
          }
        }
      }
      at = index(plain, needle)
      if (at > 0) { print f[at], b[at]; exit }
    }'
}
fg_of() { colours_at "$1" "$2" | cut -d" " -f1; }

# ---------------------------------------------------------------------------
# The first look, toggling by letter, keys without a meaning, F3.

if open_editor toggle ""; then
  shown=$(screen_of toggle)
  for text in "F1 Help  F2 Option Menu  F3 Save  F4 Reboot  A..Z Toggle Option  Esc Abort" \
    "Pick the options for the next start" "A: Expanded memory (EMM386)" "W: Start Windows after boot"; do
    grep -qF "$text" <<<"$shown" || fail "toggle: the first screen lacks \"$text\""
  done
  [[ $(row_text toggle 4 0 80) == "│$(printf '%27s' '')Veltrano  ( Vers: 2.3 )$(printf '%28s' '')│" ]] ||
    fail "toggle: the heading is not centred on row 4: \"$(row_text toggle 4 0 80)\""
  today=$(row_text toggle 23 0 80)
  [[ $today == *"$(date '+%A %B %-d, %Y')"* || $today == *"$(date -d '-1 min' '+%A %B %-d, %Y')"* ]] &&
    pass "toggle: row 23 shows today's date" || fail "toggle: row 23 is \"$today\""
  no_message toggle "the message line is empty at first"
  expect_checked toggle ABF "the demo's options A, B and F start checked"
  # Option B on: the check mark and the description in yellow, the letter in
  # bright white; an empty description leaves its letter dim (black on blue).
  [[ $(fg_of toggle "√ B:") == "${fixed[14]}" && $(fg_of toggle "B: Mouse") == "${fixed[15]}" &&
    $(fg_of toggle "Mouse driver") == "${fixed[14]}" && $(fg_of toggle "N: ") == "${fixed[0]}" ]] &&
    pass "toggle: an option on is yellow, an empty one's letter dim" ||
    fail "toggle: option colours: $(colours_of toggle | sed -n 9p | cat -v)"

  press toggle "═ Option B is now OFF ═" b && message_is toggle " Option B is now OFF "
  expect_checked toggle AF "b turns option B off"
  screen_of toggle | grep -qF "│    B: Mouse driver" && [[ $(fg_of toggle "B: Mouse") == "${fixed[15]}" &&
    $(fg_of toggle "Mouse driver") == "${fixed[7]}" ]] &&
    pass "toggle: an option off is white" || fail "toggle: B off: $(colours_of toggle | sed -n 9p | cat -v)"
  press toggle "═ Option B is now ON  ═" B && message_is toggle " Option B is now ON  "
  press toggle "═ Option C is now ON  ═" c
  press toggle "═ Option E is now ON  ═" e
  press toggle "═ Option K is now ON  ═" K
  expect_checked toggle ABCEFK "B, c, e and K turn options on, in either case"
  colours_of toggle >"$work/toggle/screen"
  # Keys without a meaning (a sign, an arrow, F5, Alt+A, Ctrl+\) change
  # nothing and do not end the program (F1 and its help window: help_tmux.sh).
  tm send-keys -t toggle '!' Up F5 M-a 'C-\'
  press toggle "═ Option K is now OFF ═" k
  press toggle "═ Option K is now ON  ═" K
  back_to toggle "$work/toggle/screen" "keys without a meaning change nothing"
  tm send-keys -t toggle F3
  if check_end toggle 0; then
    new_image toggle "$work/toggle/image"
    put_flag "$work/toggle/image" C 1
    put_flag "$work/toggle/image" K 1
    put_flag "$work/toggle/image" E 1
    data_file_is toggle "$work/toggle/image"
    startup_files_follow toggle ABCEFK
  fi
fi

# ---------------------------------------------------------------------------
# Descriptions: Ctrl+letter, also Enter (Ctrl+M), Tab (Ctrl+I) and
# Backspace (Ctrl+H); a description ends where it is full.

if open_editor describe ""; then
  press describe "═ Editing option N ═" C-n
  [[ $(cursor_of describe) == "7 46" ]] || fail "describe: the cursor is at $(cursor_of describe), expected 7 46"
  press describe "N: Joystick on game port" -l "Joystick on game port"
  press_away describe "Editing option N" Enter && no_message describe "the field's end clears the message line"
  [[ $(fg_of describe "N: Joystick") == "${fixed[15]}" &&
    $(fg_of describe "Joystick on game port") == "${fixed[7]}" ]] &&
    pass "describe: a described option's letter is bright" ||
    fail "describe: N: $(colours_of describe | sed -n 8p | cat -v)"
  press describe "═ Editing option M ═" Enter
  press describe "M: Modem on COM2" -l "Modem on COM2"
  press_away describe "Editing option M" Tab
  press describe "═ Editing option I ═" Tab
  press describe "I: Ink jet printer" -l "Ink jet printer"
  press_away describe "Editing option I" Down
  press describe "═ Editing option H ═" BSpace
  press describe "H: Hard disk" -l "Hard disk"
  press_away describe "Editing option H" Enter
  # An existing description: the cursor starts on its first character.
  press describe "═ Editing option B ═" C-b
  tm send-keys -t describe End
  press describe "B: Mouse driver (serial)" -l " (serial)"
  press_away describe "Editing option B" Enter
  press describe "═ Editing option E ═" C-e
  press describe "E:$(printf '%36s' '')R:" C-y
  press_away describe "Editing option E" Enter
  [[ $(fg_of describe "E: ") == "${fixed[0]}" ]] && pass "describe: an emptied description dims its letter" ||
    fail "describe: E: $(colours_of describe | sed -n 12p | cat -v)"
  # Ctrl+Z, Ctrl+C and Ctrl+S reach the editor as keys; Ins shows INSERT
  # in the top frame while it lasts.
  press describe "═ Editing option Z ═" C-z
  press describe "Z: Zip" -l "Zip"
  press describe "═INSERT╕" IC
  tm send-keys -t describe Home
  press describe "Z: Iomega Zip" -l "Iomega "
  press_away describe "INSERT" Enter
  [[ $(row_text describe 0 0 80) == "╒$(printf '═%.0s' {1..78})╕" ]] ||
    fail "describe: the top frame after INSERT: $(row_text describe 0 0 80)"
  press describe "═ Editing option C ═" C-c
  press_away describe "Editing option C" Enter
  # Typed characters are kept in the PC's code page: é is byte 130.
  press describe "═ Editing option J ═" C-j
  press describe "J: Café à côté" -l "Café à côté"
  press_away describe "Editing option J" Enter
  press describe "═ Editing option S ═" C-s
  press describe "S: Scanner" -l "Scanner"
  press_away describe "Editing option S" Enter
  # The 29th character fills a description: the field ends by itself.
  press describe "═ Editing option O ═" C-o
  press_away describe "Editing option O" -l "Optical drive for the archive"
  [[ $(row_text describe 8 43 36) == "O: Optical drive for the archive    " ]] &&
    pass "describe: a full description ends its field" || fail "describe: O is \"$(row_text describe 8 43 36)\""
  expect_checked describe ABF "editing descriptions leaves the options as they were"
  tm send-keys -t describe F3
  if check_end describe 0; then
    image=$work/describe/image
    new_image describe "$image"
    put_description "$image" N "Joystick on game port"
    put_description "$image" M "Modem on COM2"
    put_description "$image" I "Ink jet printer"
    put_description "$image" H "Hard disk"
    put_description "$image" B "Mouse driver (serial)"
    put_description "$image" E ""
    put_description "$image" O "Optical drive for the archive"
    put_description "$image" Z "Iomega Zip"
    put_description "$image" S "Scanner"
    put_description "$image" J "Caf"$'\x82'" "$'\x85'" c"$'\x93'"t"$'\x82'
    data_file_is describe "$image"
    startup_files_follow describe ABF
  fi
fi

# A first run, without any data file: every option off and undescribed,
# every set unnamed; F3 makes KELMAR.DAT in the current directory.
new_drive fresh KELMAR.DAT
started=$(($(date +%s) - 1))
if open_editor fresh ""; then
  expect_checked fresh "" "without a data file every option is off"
  dim=0
  for letter in {A..Z}; do [[ $(fg_of fresh "$letter: ") == "${fixed[0]}" ]] && dim=$((dim + 1)); done
  [[ $dim == 26 ]] && pass "fresh: every letter is dim" ||
    fail "fresh: not every letter is dim: $(screen_of fresh | sed -n 8,10p)"
  press fresh "► Option Menu ◄" F2
  press fresh "Choose Option Set" l
  [[ $(screen_of fresh | grep -c "│ [0-9] unnamed ") == 10 ]] && pass "fresh: every set is unnamed" ||
    fail "fresh: the chooser: $(screen_of fresh | sed -n 3,14p)"
  press_away fresh "Choose Option Set" Escape
  press fresh "═ Option A is now ON  ═" a
  tm send-keys -t fresh F3
  if check_end fresh 0; then
    # Standard error is the terminal: the run says, once it is back, that
    # it made a new data file, and where.
    wait_for fresh "quentaro: no data file was found; a new one was made: C:\KELMAR.DAT" &&
      pass "fresh: the end says that a new data file was made" || fail "fresh: $(show_screen fresh)"
    [[ $(screen_of fresh | grep -c "a new one was made") == 1 ]] || fail "fresh: said more than once"
    data_file "$work/fresh/image" A+
    : >"$work/fresh/image.free"
    data_file_is fresh "$work/fresh/image" "$started"
    startup_files_follow fresh A
  fi
fi

# The command-line mode on a terminal makes a new data file: it says so once,
# without taking the terminal over.
new_drive fresh-line KELMAR.DAT
quiet fresh-line "cd '$work/fresh-line/drive' && env QUENTARO_DRIVES='C=$work/fresh-line/drive' '$binary' A+" \
  "quentaro: no data file was found; a new one was made: C:\KELMAR.DAT"
[[ $(grep -c "a new one was made" "$work/fresh-line/raw" 2>/dev/null) == 1 ]] &&
  pass "fresh-line: the new data file is told once" || fail "fresh-line: told $(grep -c "a new one was made" "$work/fresh-line/raw") times"
[[ -f $work/fresh-line/drive/KELMAR.DAT ]] || fail "fresh-line: no KELMAR.DAT was made"

# ---------------------------------------------------------------------------
# The option menu (F2): each action, and Esc at each level.

if open_editor menu ""; then
  colours_of menu >"$work/menu/start"
  # The VGA palette's contrast: the key bar's key names and a menu's hot
  # letters are bright white (231), the text beside them light grey (248).
  [[ $(colours_at menu "F1 Help") == "${fixed[15]} ${fixed[1]}" &&
    $(colours_at menu "Help  F2") == "${fixed[7]} ${fixed[1]}" ]] &&
    pass "menu: the key bar's key names are bright white (38;5;231), their text light grey (38;5;248)" ||
    fail "menu: key bar colours: $(colours_of menu | sed -n 2p | cat -v)"
  press menu "► Option Menu ◄" F2
  [[ $(colours_at menu "Load Option Set") == "${fixed[15]} ${fixed[4]}" &&
    $(colours_at menu "oad Option Set") == "${fixed[7]} ${fixed[4]}" ]] &&
    pass "menu: a hot letter is bright white (38;5;231) on red (48;5;124), its text light grey" ||
    fail "menu: hot letter colours: $(colours_of menu | sed -n 4p | cat -v)"
  menu_rows=(
    "╒══► Option Menu ◄══╕"
    "│ Edit Description  │"
    "│ Load Option Set   │"
    "│ Save Option Set   │"
    "│ Name Option Set   │"
    "│ Clear All Options │"
    "╘═══════════════════╛")
  wrong=""
  for ((r = 0; r < 7; r++)); do
    [[ $(row_text menu $((r + 1)) 10 21) == "${menu_rows[r]}" ]] || wrong+=" $((r + 1))"
  done
  [[ -z $wrong ]] && pass "menu: F2 opens the option menu at rows 1 to 7, columns 10 to 30" ||
    fail "menu: the option menu differs on rows$wrong"
  press_away menu "Option Menu ◄" Escape
  back_to menu "$work/menu/start" "Esc in the option menu changes nothing"

  press menu "► Option Menu ◄" F2
  press menu "Option to Edit" e
  grep -qF "A..Z" <<<"$(screen_of menu)" || fail "menu: the prompt does not show A..Z"
  press_away menu "Option to Edit" Escape
  back_to menu "$work/menu/start" "Esc at \"Option to Edit\" changes nothing"
  press menu "► Option Menu ◄" F2
  press menu "Option to Edit" E
  press menu "═ Editing option H ═" h
  press menu "H: Hard disk tools" -l "Hard disk tools"
  press_away menu "Editing option H" Enter && pass "menu: Edit Description edits the option named by its letter"

  colours_of menu >"$work/menu/described"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" l
  chooser=$(screen_of menu)
  wrong=""
  for entry in "0 Everyday" "1 Games" "2 Network" "3 Windows" "4 unnamed" "9 unnamed"; do
    grep -qF "│ $entry" <<<"$chooser" || wrong+=" \"$entry\""
  done
  [[ -z $wrong && $(row_text menu 2 20 26) == "╒═► Choose Option Set ◄══╕" ]] &&
    pass "menu: the chooser lists the ten sets by digit and name" || fail "menu: the chooser lacks$wrong"
  press_away menu "Choose Option Set" Escape
  back_to menu "$work/menu/described" "Esc in the chooser of Load changes nothing"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" L
  press menu "═ Network Loaded ═" 2 && message_is menu " Network Loaded "
  expect_checked menu ABEF "Load Option Set 2 loads the Network set"

  colours_of menu >"$work/menu/loaded"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" s
  press_away menu "Choose Option Set" Escape
  back_to menu "$work/menu/loaded" "Esc in the chooser of Save changes nothing"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" S
  press menu "═  Saved ═" 5 && message_is menu "  Saved "

  colours_of menu >"$work/menu/saved"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" n
  press_away menu "Choose Option Set" Escape
  back_to menu "$work/menu/saved" "Esc in the chooser of Name changes nothing"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" N
  press menu "Enter Name for Option Set 5" 5
  # The box is 33 x 7 at row 9, column 23; the field lies over the ruler, at
  # box row 4, column 6.
  [[ $(row_text menu 9 23 33) == "┌───────────────────────────────┐" &&
    $(row_text menu 11 23 33) == "│  Enter Name for Option Set 5  │" &&
    $(row_text menu 15 23 33) == "└───────────────────────────────┘" ]] &&
    pass "menu: the name box is 33 x 7 at row 9, column 23" ||
    fail "menu: the name box: $(screen_of menu | sed -n 10,16p)"
  [[ $(cursor_of menu) == "13 29" ]] && pass "menu: the name field starts where the ruler is" ||
    fail "menu: the name field's cursor is at $(cursor_of menu), expected 13 29"
  press menu "│     Travel laptop             │" -l "Travel laptop"
  # The name is bright on the box's red, whose frame is light grey (the
  # field's blanks show no foreground: its width is seen by the cursor).
  [[ $(colours_at menu "Travel laptop") == "${fixed[15]} ${fixed[4]}" &&
    $(colours_at menu "└───") == "${fixed[7]} ${fixed[4]}" ]] &&
    pass "menu: the name is bright white on red, the box's frame light grey" ||
    fail "menu: the name field: $(colours_of menu | sed -n 14p | cat -v)"
  press_away menu "Enter Name for Option Set" Enter
  back_to menu "$work/menu/saved" "naming a set leaves the editor's screen as it was"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" n
  press menu "Enter Name for Option Set 6" 6
  press_away menu "Enter Name for Option Set" Escape
  back_to menu "$work/menu/saved" "Esc in an untouched name field changes nothing"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" l
  grep -qF "│ 5 Travel laptop" <<<"$(screen_of menu)" && grep -qF "│ 6 unnamed" <<<"$(screen_of menu)" &&
    pass "menu: the new name shows in the chooser" || fail "menu: the chooser: $(screen_of menu | sed -n 3,14p)"
  press_away menu "Choose Option Set" Escape
  # A name erased (Ctrl+Y) makes its set unnamed again; a name of 20
  # characters fills its field, which ends by itself, and the chooser's
  # entry of 22 characters.
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" n
  press menu "Enter Name for Option Set 1" 1
  press_away menu "Enter Name for Option Set" C-y Enter
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" n
  press menu "Enter Name for Option Set 6" 6
  press_away menu "Enter Name for Option Set" -l "Twenty characters ok"
  press menu "► Option Menu ◄" F2
  press menu "Choose Option Set" l
  [[ $(row_text menu 4 20 26) == "│ 1 unnamed              │" && $(row_text menu 9 20 26) == "│ 6 Twenty characters ok │" ]] &&
    pass "menu: an erased name shows as unnamed, a full one fills its entry" ||
    fail "menu: the chooser: $(screen_of menu | sed -n 3,14p)"
  press_away menu "Choose Option Set" Escape

  press menu "► Option Menu ◄" F2
  press menu "═ All Options Cleared ═" c && message_is menu " All Options Cleared "
  expect_checked menu "" "Clear All Options turns every option off"
  grep -qF "H: Hard disk tools" <<<"$(screen_of menu)" && grep -qF "A: Expanded memory (EMM386)" <<<"$(screen_of menu)" &&
    pass "menu: clearing keeps the descriptions" || fail "menu: descriptions lost in clearing"
  tm send-keys -t menu F3
  if check_end menu 0; then
    image=$work/menu/image
    new_image menu "$image"
    for letter in A B F; do put_flag "$image" $letter 0; done
    put_description "$image" H "Hard disk tools"
    put_set "$image" 1 "" BDG
    put_set "$image" 5 "Travel laptop" ABEF
    put_set "$image" 6 "Twenty characters ok" ""
    data_file_is menu "$image"
    startup_files_follow menu ""
  fi
fi

# ---------------------------------------------------------------------------
# Digits load sets; Esc abandons the run after any amount of change.

if open_editor abandon ""; then
  press abandon "═ Games Loaded ═" 1 && expect_checked abandon BDG "1 loads the Games set"
  press abandon "═  Loaded ═" 7 && expect_checked abandon "" "a set never saved turns every option off"
  message_is abandon "  Loaded "
  press abandon "═ Everyday Loaded ═" 0 && message_is abandon " Everyday Loaded "
  expect_checked abandon ABF "0 loads the Everyday set"
  press abandon "═ Windows Loaded ═" 3 && expect_checked abandon ABCDFW "3 loads the Windows set"
  # The menus by the bar: Space and Down move it down, Up up, Enter chooses.
  press abandon "► Option Menu ◄" F2
  press abandon "Choose Option Set" Space Down Up Enter
  press abandon "═ Network Loaded ═" Down Down Enter && expect_checked abandon ABEF "the bar chooses a set"
  press abandon "═ Editing option Q ═" C-q
  press abandon "Q: Quarterdeck" -l "Quarterdeck"
  press_away abandon "Editing option Q" Enter
  press abandon "► Option Menu ◄" F2
  press abandon "Choose Option Set" s
  press abandon "═  Saved ═" 4
  press abandon "► Option Menu ◄" F2
  press abandon "Choose Option Set" n
  press abandon "Enter Name for Option Set 4" 4
  press abandon "Office" -l "Office"
  press_away abandon "Enter Name for Option Set" Enter
  tm send-keys -t abandon Escape
  check_end abandon 0 && untouched abandon
fi

# Alt+F4 ends without saving anything; F4 saves like F3 (no restart is
# configured, so the program then ends normally).
if open_editor alt-f4 ""; then
  press alt-f4 "═ Option B is now OFF ═" b
  tm send-keys -t alt-f4 M-F4
  check_end alt-f4 0 && untouched alt-f4
fi
if open_editor f4 ""; then
  press f4 "═ Option B is now OFF ═" b
  press f4 "═ Option W is now ON  ═" w
  tm send-keys -t f4 F4
  if check_end f4 0; then
    new_image f4 "$work/f4/image"
    put_flag "$work/f4/image" B 0
    put_flag "$work/f4/image" W 1
    data_file_is f4 "$work/f4/image"
    startup_files_follow f4 AFW
  fi
fi

# With a restart command (QUENTARO_RESTART), F4 and Alt+F4 ask
# "Okay to RESET?" at the end; Y gives the terminal back and runs the
# command in the program's place, N ends normally. The command here notes its
# arguments and the terminal's modes it was given.
cat >"$work/restart.sh" <<'SCRIPT'
#!/bin/sh
echo "$*" >"$1"
stty -g >"$1.stty"
SCRIPT
chmod +x "$work/restart.sh"
restart_with() { echo "QUENTARO_RESTART='$work/restart.sh $work/$1/restarted now'"; }
restarted() {  # session, what the run should have done: yes or no
  local marker=$work/$1/restarted
  if [[ $2 == no ]]; then
    [[ ! -e $marker ]] && pass "$1: no restart" || fail "$1: the restart command ran"
    return
  fi
  [[ $(cat "$marker" 2>/dev/null) == "$marker now" ]] && pass "$1: the restart command ran, with its arguments" ||
    fail "$1: the restart command did not run as named"
  cmp -s "$marker.stty" "$work/$1/before" && pass "$1: the restart command has the terminal in its normal modes" ||
    fail "$1: the restart command got the terminal in other modes"
}
if open_editor restart-f4 "$(restart_with restart-f4)"; then
  press restart-f4 "═ Option B is now OFF ═" b
  press restart-f4 "Okay to RESET?" F4
  grep -qF "Yes No" <<<"$(screen_of restart-f4)" || fail "restart-f4: the question lacks \"Yes No\""
  tm send-keys -t restart-f4 y
  if check_end restart-f4 0; then
    restarted restart-f4 yes
    new_image restart-f4 "$work/restart-f4/image"
    put_flag "$work/restart-f4/image" B 0
    data_file_is restart-f4 "$work/restart-f4/image"
    startup_files_follow restart-f4 AF
  fi
fi
if open_editor restart-no "$(restart_with restart-no)"; then
  press restart-no "Okay to RESET?" F4
  tm send-keys -t restart-no n
  check_end restart-no 0 && restarted restart-no no
  startup_files_follow restart-no ABF
fi
if open_editor restart-alt-f4 "$(restart_with restart-alt-f4)"; then
  press restart-alt-f4 "═ Option B is now OFF ═" b
  press restart-alt-f4 "Okay to RESET?" M-F4
  tm send-keys -t restart-alt-f4 Y
  check_end restart-alt-f4 0 && restarted restart-alt-f4 yes && untouched restart-alt-f4
fi
# "/R" given with "/A" is dropped by the editor: F3 saves without a restart.
if open_editor restart-f3 "QUENTARO_CAPSLOCK=on $(restart_with restart-f3)" /A /R; then
  tm send-keys -t restart-f3 F3
  check_end restart-f3 0 && restarted restart-f3 no
  startup_files_follow restart-f3 ABF
fi
# "/R+" restarts without the question (after two seconds).
if open_editor restart-plus "QUENTARO_CAPSLOCK=on $(restart_with restart-plus)" /A /R+; then
  tm send-keys -t restart-plus F4
  check_end restart-plus 0 && restarted restart-plus yes
fi
# A restart command that cannot be started: the program says so, status 1,
# after the files were saved.
if open_editor restart-missing "QUENTARO_RESTART=$work/no-such-command"; then
  press restart-missing "Okay to RESET?" F4
  tm send-keys -t restart-missing y
  check_end restart-missing 1 && wait_for restart-missing "the restart command $work/no-such-command cannot be started" &&
    pass "restart-missing: the program says why there is no restart" ||
    fail "restart-missing: $(show_screen restart-missing)"
  startup_files_follow restart-missing ABF
fi
# F4 on a full disk: the save fails and says so, Y still restarts, and the
# unfinished copy of the data file is gone before the command runs. The box
# waits while its tones sound; "/NOF" keeps the key that closes it.
faults=$(find "$(realpath "${2:-.}")" -name libquentaro_fault_injection.so | head -1)
if [[ -z $faults ]]; then
  fail "restart-full: the fault injection library is not built"
elif open_editor restart-full "QUENTARO_CAPSLOCK=on $(restart_with restart-full) LD_PRELOAD='$faults' QUENTARO_TEST_FILE_SIZE_LIMIT=1000 ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0" /A /NOF; then
  press restart-full "Disk is full" F4
  press restart-full "Okay to RESET?" Enter
  tm send-keys -t restart-full y
  if check_end restart-full 0; then
    restarted restart-full yes
    left=$(cd "$work/restart-full/drive" && ls -A | grep -E '^\.KELMAR\.DAT\.' | tr '\n' ' ')
    [[ -z $left ]] && pass "restart-full: no unfinished copy is left" ||
      fail "restart-full: left behind: $left"
    cmp -s "$work/restart-full/drive/KELMAR.DAT" "$work/restart-full/demo/KELMAR.DAT" &&
      pass "restart-full: KELMAR.DAT is as it was" || fail "restart-full: KELMAR.DAT changed"
  fi
fi
# Without a restart command (unset, or blanks only) F4 saves and ends as F3
# does, without the question; once the terminal is given back, one line on
# the shell's screen says that none is set.
for name in restart-unset restart-blanks; do
  environment=""
  [[ $name == restart-blanks ]] && environment="QUENTARO_RESTART='  '"
  if open_editor $name "$environment"; then
    tm send-keys -t $name F4
    if check_end $name 0; then
      wait_for $name "quentaro: no restart command is set: QUENTARO_RESTART names" &&
        pass "$name: the shell shows that no restart command is set" ||
        fail "$name: no line about the restart command: $(show_screen $name)"
    fi
    startup_files_follow $name ABF
  fi
done

# A data file nobody may write (the program opens it for reading and
# writing): the I/O error box before the editor, closed by any key; the
# store starts empty. F3 then asks before anything is written over what
# could not be read: Enter (as N and Esc) goes back to the editor with the
# edits kept and nothing written, and the editor's Esc then ends the run
# with status 0; Y writes (here the save itself fails, and so the start-up
# files are not written either: what boots must be what the data file
# holds). The host's reason follows. The box is
# shown while its tones sound, and keys pressed before they end would be
# dropped without "/NOF".
read_only_run() {  # session
  new_drive "$1"
  chmod 444 "$work/$1/drive/KELMAR.DAT"
  snapshot "$work/$1/drive" >"$work/$1/snapshot"
  start "$1" "cd '$work/$1/drive' && env QUENTARO_DRIVES='C=$work/$1/drive' QUENTARO_CAPSLOCK=on ESCDELAY=25 '$binary' /A /NOF"
  wait_for "$1" "Operation: Open file for Reading." || { fail "$1: no I/O error box at the load"; return 1; }
  grep -qF "I/O Error: File access denied" <<<"$(screen_of "$1")" &&
    grep -qF "File: KELMAR.DAT" <<<"$(screen_of "$1")" && pass "$1: the load reports the file" ||
    fail "$1: the box: $(show_screen "$1")"
  press "$1" "Veltrano" Space
  expect_checked "$1" "" "the editor starts with an empty store"
  press "$1" "Option D is now ON" d
  press "$1" "The data file could not be read:" F3 || return 1
  local shown
  shown=$(screen_of "$1")
  for text in "C:\KELMAR.DAT" "every description and option set it holds is lost," "Save anyway?  Yes  No"; do
    grep -qF "$text" <<<"$shown" || fail "$1: the question lacks \"$text\""
  done
}
if read_only_run read-only; then
  if press read-only "Nothing was saved" Enter; then
    expect_checked read-only "D" "back in the editor, the edit is kept"
    untouched read-only
    press read-only "Option E is now ON" e
    tm send-keys -t read-only Escape
    check_end read-only 0 && untouched read-only
  fi
fi
if read_only_run read-only-yes; then
  press read-only-yes "Operation: Open file for Writing." y
  tm send-keys -t read-only-yes Enter
  if check_end read-only-yes 1; then
    cmp -s "$work/read-only-yes/drive/KELMAR.DAT" "$work/read-only-yes/demo/KELMAR.DAT" &&
      [[ $(mtime "$work/read-only-yes/drive/KELMAR.DAT") == $(epoch "$data_time") ]] &&
      pass "read-only-yes: KELMAR.DAT is as it was" || fail "read-only-yes: KELMAR.DAT changed"
    [[ $(files_of read-only-yes) == "AUTOEXEC.OPT CONFIG.OPT KELMAR.DAT " ]] &&
      pass "read-only-yes: no start-up file was written" ||
      fail "read-only-yes: the drive holds $(files_of read-only-yes)"
    # Lines as long as these wrap in the pane.
    for text in "quentaro: C:\CONFIG.SYS and C:\AUTOEXEC.BAT were left as they were" \
      "KELMAR.DAT: permission denied (chmod u+w"; do
      wait_for read-only-yes "$text" && pass "read-only-yes: the end says \"$text\"" ||
        fail "read-only-yes: the end lacks \"$text\": $(show_screen read-only-yes)"
    done
  fi
fi

# Another run saves the data file while the editor is open: F3 says so and
# asks. Esc goes back to the editor with the edit kept and the other run's
# file untouched, and F3 asks again; Y saves what the editor shows, and the
# file keeps its date and time. The editor's Esc then leaves the other
# run's file as it is (status 0).
other_run() {  # session, arguments
  (cd "$work/$1/drive" && env -u QUENTARO_PATH QUENTARO_DRIVES="C=$work/$1/drive" \
    "$binary" "${@:2}" </dev/null >/dev/null 2>&1)
}
for answer in Escape y; do
  name=changed-$([[ $answer == y ]] && echo yes || echo no)
  open_editor $name "" || continue
  press $name "═ Option B is now OFF ═" b
  other_run $name C+ || fail "$name: the other run failed"
  cp "$work/$name/drive/KELMAR.DAT" "$work/$name/other"
  press $name "has been changed by another run since the editor read it." F3 || continue
  grep -qF "C:\KELMAR.DAT" <<<"$(screen_of $name)" || fail "$name: the question does not name the file"
  tm send-keys -t $name $answer
  if [[ $answer == Escape ]]; then
    wait_for $name "Nothing was saved" &&
      expect_checked $name "AF" "back in the editor, B is still off"
    cmp -s "$work/$name/drive/KELMAR.DAT" "$work/$name/other" &&
      pass "$name: the other run's data file stays" || fail "$name: KELMAR.DAT is not the other run's"
    press $name "has been changed by another run since the editor read it." F3 &&
      press $name "Nothing was saved" n
    tm send-keys -t $name Escape
    check_end $name 0 &&
      cmp -s "$work/$name/drive/KELMAR.DAT" "$work/$name/other" &&
      pass "$name: the editor's Esc leaves the other run's file" ||
      fail "$name: KELMAR.DAT is not the other run's after Esc"
  elif check_end $name 0; then
    new_image $name "$work/$name/image"
    put_flag "$work/$name/image" B 0
    data_file_is $name "$work/$name/image"
    startup_files_follow $name AF
  fi
done

# No data file when the editor starts, and another run makes one meanwhile:
# Y saves over it, and the file gets the time of the save, not a date of 0.
new_drive appeared KELMAR.DAT
started=$(($(date +%s) - 1))
if open_editor appeared ""; then
  press appeared "═ Option A is now ON  ═" a
  other_run appeared D+ || fail "appeared: the other run failed"
  press appeared "has been made by another run since the editor started." F3 &&
    tm send-keys -t appeared y
  if check_end appeared 0; then
    data_file "$work/appeared/image" A+
    : >"$work/appeared/image.free"
    data_file_is appeared "$work/appeared/image" "$started"
  fi
fi

# A folder where CONFIG.OPT belongs: F3 saves and writes AUTOEXEC.BAT,
# leaves CONFIG.SYS alone, and says so once the terminal is given back
# (a line written while the editor's screen is up would be lost); status 1.
new_drive template-folder CONFIG.OPT
mkdir "$work/template-folder/drive/CONFIG.OPT"
if open_editor template-folder ""; then
  tm send-keys -t template-folder F3
  if check_end template-folder 1; then
    wait_for template-folder "quentaro: C:\CONFIG.SYS was left as it was: its template C:\CONFIG.OPT cannot be read" &&
      pass "template-folder: the end names the template that could not be read" ||
      fail "template-folder: $(show_screen template-folder)"
    [[ ! -e $work/template-folder/drive/CONFIG.SYS ]] && pass "template-folder: no CONFIG.SYS was made" ||
      fail "template-folder: CONFIG.SYS was made"
    autoexec_lines ABF
    startup_file_is template-folder AUTOEXEC.BAT "$autoexec_time" "${lines[@]}"
  fi
fi

# The field editor's abort question: Y ends the program at once, status 44,
# nothing saved. The question shows while its three tones sound, and keys
# typed before it is asked are dropped; "/NOF" keeps them, so that the
# answers below count wherever they arrive.
if open_editor abort "QUENTARO_CAPSLOCK=on" /A /NOF; then
  # The "Option to Edit" prompt takes letters only: a digit and a function
  # key are passed over (without "/NOF" each key passed over would also
  # drop the keys typed after it).
  press abort "► Option Menu ◄" F2
  press abort "Option to Edit" e
  press abort "═ Editing option H ═" 5 F5 h
  press_away abort "Editing option H" Enter
  press abort "═ Option B is now OFF ═" b
  press abort "═ Editing option N ═" C-n
  tm send-keys -t abort -l "Nothing"
  press abort "═ Abort? Y/N ═" C-q q
  [[ $(fg_of abort "Abort? Y/N") == "${fixed[14]}" ]] &&
    pass "abort: the question stands in yellow on the message line" ||
    fail "abort: the question: $(colours_of abort | sed -n 25p | cat -v)"
  press_away abort "Abort? Y/N" n
  press abort "═ Abort? Y/N ═" C-q q
  tm send-keys -t abort y
  check_end abort 44 && untouched abort
fi

# A hang-up (the terminal closes) ends the run like Esc: nothing is saved.
new_drive hangup
tm new-session -d -s hangup -x 100 -y 30 \
  "cd '$work/hangup/drive' && exec env QUENTARO_DRIVES='C=$work/hangup/drive' ESCDELAY=25 '$binary'"
if wait_for hangup "Veltrano"; then
  pid=$(tm display-message -p -t hangup '#{pane_pid}')
  press hangup "═ Option B is now OFF ═" b
  tm kill-session -t hangup
  for ((i = 0; i < 200; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "hangup: the program is still running"
    kill -9 "$pid"
  else
    untouched hangup
  fi
else
  fail "hangup: the editor did not open"
fi

# ---------------------------------------------------------------------------
# "/A": the editor only while Caps Lock is on; the other arguments are then
# ignored.

if open_editor auto-on "QUENTARO_CAPSLOCK=on" /A B- /C; then
  expect_checked auto-on ABF "/A opens the editor and ignores the other arguments"
  tm send-keys -t auto-on F3
  if check_end auto-on 0; then
    new_image auto-on "$work/auto-on/image"
    data_file_is auto-on "$work/auto-on/image"
    startup_files_follow auto-on ABF
  fi
fi
new_drive auto-off
quiet auto-off "cd '$work/auto-off/drive' && QUENTARO_DRIVES='C=$work/auto-off/drive' QUENTARO_CAPSLOCK=off '$binary' /a B-" ""
untouched auto-off

# ---------------------------------------------------------------------------
# A terminal of direct colour gets the VGA colours themselves: the key bar's
# key names #FFFFFF and their text #AAAAAA on #0000AA, a hot letter of the
# option menu #FFFFFF on #AA0000.

if ! infocmp xterm-direct >/dev/null 2>&1; then
  [[ -n ${CI:-} ]] && fail "direct: no description of xterm-direct (Debian: ncurses-term)" ||
    echo "SKIP: direct: no description of xterm-direct here (Debian: ncurses-term)"
elif open_editor direct "TERM=xterm-direct"; then
  [[ $(colours_at direct "F1 Help") == "#FFFFFF #0000AA" && $(colours_at direct "Help  F2") == "#AAAAAA #0000AA" ]] &&
    pass "direct: the key bar in the VGA colours" ||
    fail "direct: key bar colours: $(colours_at direct "F1 Help"), $(colours_at direct "Help  F2")"
  press direct "► Option Menu ◄" F2
  [[ $(colours_at direct "Load Option Set") == "#FFFFFF #AA0000" &&
    $(colours_at direct "oad Option Set") == "#AAAAAA #AA0000" ]] &&
    pass "direct: a hot letter in the VGA colours" ||
    fail "direct: hot letter colours: $(colours_at direct "Load Option Set"), $(colours_at direct "oad Option Set")"
  tm send-keys -t direct Escape Escape
  check_end direct 0
fi

# ---------------------------------------------------------------------------
# The same texts on a colour terminal, a monochrome one (NO_COLOR) and with
# "/BW" (which needs "/A" to reach the editor); a window resized while boxes
# are open shows the whole stack again.

open_editor colour "" &&
  open_editor mono "NO_COLOR=1" &&
  open_editor bw "QUENTARO_CAPSLOCK=on" /A /BW
same_texts() {  # what the screens show
  local kind
  for kind in mono bw; do
    [[ $(screen_of $kind) == "$(screen_of colour)" ]] && pass "$kind: $1 shows the same texts" ||
      fail "$kind: $1 differs: $(diff <(screen_of colour) <(screen_of $kind))"
  done
}
same_texts "the editor"
for kind in colour mono bw; do press $kind "► Option Menu ◄" F2; done
same_texts "the option menu"
for kind in colour mono bw; do press $kind "Choose Option Set" n; done
same_texts "the chooser"
for kind in colour mono bw; do press $kind "Enter Name for Option Set 3" 3; done
same_texts "the name box"
# Monochrome draws no colours at all; "/BW" only black and light grey.
for kind in mono:'(3[0-7]|4[0-7]|9[0-7]|10[0-7]|[34]8;5;[0-9]+)' bw:"(4[1-6]|48;5;(19|34|37|124|127|130))"; do
  pattern=$(sgr "${kind#*:}")
  kind=${kind%%:*}
  if colours_of $kind | grep -qE "$pattern"; then
    fail "$kind: colours were drawn: $(colours_of $kind | grep -E "$pattern" | head -1 | cat -v)"
  else
    pass "$kind: the screen is drawn without colours"
  fi
done
colours_of mono | grep -qE "$(sgr 1)√$(sgr 0)" && colours_of mono | grep -qE "$(sgr 7)" &&
  pass "mono: options on are bright, the name field reversed" || fail "mono: attributes: $(colours_of mono | sed -n 8p | cat -v)"

# The resize: the name box over the editor, with the cursor in the field;
# then the option menu, with keys read while the window is too small.
press colour "│     Win95ws" -l "Win95"
colours_of colour >"$work/colour/box"
cursor=$(cursor_of colour)
tm resize-window -t colour -x 70 -y 20
wait_for colour "Please make this window at least 80 columns" ||
  fail "colour: no note in a 70 x 20 window: $(screen_of colour | tail -2)"
tm resize-window -t colour -x 100 -y 30
back_to colour "$work/colour/box" "a resize with the name box open draws the whole screen again"
[[ $(cursor_of colour) == "$cursor" ]] && pass "colour: the cursor is back in the field" ||
  fail "colour: the cursor is at $(cursor_of colour), expected $cursor"
for kind in colour mono bw; do press_away $kind "Enter Name for Option Set" Escape; done
press colour "► Option Menu ◄" F2
colours_of colour >"$work/colour/menu"
tm resize-window -t colour -x 79 -y 25
wait_for colour "Please make this window" || fail "colour: no note in a 79 x 25 window"
tm send-keys -t colour Down
tm resize-window -t colour -x 100 -y 30
wait_gone colour "Please make this window" || fail "colour: the note stays in a 100 x 30 window"
tm send-keys -t colour Up
back_to colour "$work/colour/menu" "a resize with the option menu open draws the whole stack again"
# A window of exactly 80 x 25 is large enough: the same screen, no note.
screen_of colour | head -25 >"$work/colour/menu-text"
tm resize-window -t colour -x 80 -y 25
for ((i = 0; i < 200; i++)); do
  [[ $(tm display-message -p -t colour '#{pane_width}x#{pane_height}') == 80x25 ]] &&
    screen_of colour | cmp -s - "$work/colour/menu-text" && break
  sleep 0.05
done
screen_of colour | cmp -s - "$work/colour/menu-text" && pass "colour: an 80 x 25 window shows the whole screen" ||
  fail "colour: in an 80 x 25 window: $(diff "$work/colour/menu-text" <(screen_of colour))"
for kind in colour mono bw; do
  [[ $kind == colour ]] && press_away colour "Option Menu ◄" Escape
  tm send-keys -t $kind Escape
  check_end $kind 0 && untouched $kind
done

finish_checks
