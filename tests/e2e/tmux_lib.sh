# shellcheck shell=bash
# The pieces every terminal test script shares: a private tmux server, the
# sessions that record the terminal's modes around a command, and waiting for
# what a pane shows. Sourced by the *_tmux.sh scripts with a short name for
# the script (it names the tmux socket and the temporary folder):
#
#   source "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh" editor
#
# Afterwards $work is an empty folder of the script's own, removed at the end
# together with the tmux server, and $failures counts what fail reported;
# finish_checks ends the script with the verdict. The last part serves the
# editor_*_tmux.sh scripts: the option editor on a copy of the demo drive,
# the files a run leaves there, and what the editor's screen shows. They all
# pass the name "editor": lines that name a file in $work wrap in the pane
# where their checks expect them to.

tmux_script_name=${1:?tmux_lib.sh needs the name of the script that sources it}

if ! command -v tmux >/dev/null 2>&1; then
  if [[ -n ${CI:-} ]]; then
    echo "FAIL: tmux is needed for the terminal tests and is not installed"
    exit 1
  fi
  echo "SKIP: tmux is not installed; the terminal tests did not run"
  exit 0
fi

# The checks expect a UTF-8 locale, a known outer terminal and colours,
# whatever the environment the tests were started from (a CI run may have
# none of them, a user's shell may have NO_COLOR).
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export TERM=xterm-256color
unset NO_COLOR

# Nothing from the caller's environment steers the program's runs.
unset QUENTARO_DRIVES QUENTARO_PATH QUENTARO_CAPSLOCK QUENTARO_RESTART ESCDELAY

# The bundled demo drive, which runs copy.
demo=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../data/demo")

# data_file [--edit] FILE WORD...: writes a data file from the words of
# tools/make_data_file.cpp ("A+:Mouse", "3=Games:BD"), a fresh one or, with
# --edit, FILE changed. CMake names the tool.
data_file() {
  "${QUENTARO_MAKE_DATA_FILE:?the data file tool is not named (QUENTARO_MAKE_DATA_FILE)}" "$@"
}

# The fault-injection library that CMake names (QUENTARO_FAULT_LIBRARY),
# for LD_PRELOAD: prints its path, or fails when it is not named or not
# built (faults=$(fault_library) || ...).
fault_library() {
  [[ -n ${QUENTARO_FAULT_LIBRARY:-} && -f $QUENTARO_FAULT_LIBRARY ]] || return 1
  echo "$QUENTARO_FAULT_LIBRARY"
}

# built PROGRAM: ends the script when PROGRAM is not built, otherwise prints
# its full path (binary=$(built "$binary") || exit 1).
built() {
  [[ -x $1 ]] || { echo "FAIL: $1 is not built" >&2; return 1; }
  realpath "$1"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-$tmux_script_name-XXXXXX")
socket="quentaro-$tmux_script_name-$$-$RANDOM"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  # The server leaves its socket file behind.
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

tm() { tmux -L "$socket" -f /dev/null "$@"; }
screen_of() { tm capture-pane -p -t "$1"; }
colours_of() { tm capture-pane -p -e -t "$1"; }
alternate_of() { tm display-message -p -t "$1" '#{alternate_on}'; }

# The pane of session $1, indented, for a failure's explanation.
show_screen() { screen_of "$1" | sed -e '/^$/d' -e 's/^/    | /'; }

# Waits up to 10 s until the pane of session $1 shows the text $2 (with a
# third argument "gone": until it no longer shows it).
wait_for() {
  local i want=${3:-shown} seen
  for ((i = 0; i < 200; i++)); do
    seen=gone
    screen_of "$1" | grep -qF -- "$2" && seen=shown
    [[ $seen == "$want" ]] && return 0
    sleep 0.05
  done
  return 1
}
wait_gone() { wait_for "$1" "$2" gone; }

# Sends the keys $4... to session $1 and waits until its pane shows (with
# $2 shown) or no longer shows ($2 gone) the text $3; press and press_away
# send the keys $3... and wait until the text $2 shows or is gone. A key is
# sent only once the program shows the effect of the one before, so an Esc
# is never taken for the start of a key sequence.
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

# Characters $3 to $3+$4-1 of screen row $2 of session $1.
row_text() {
  local line
  line=$(screen_of "$1" | sed -n "$(($2 + 1))p")
  echo "${line:$3:$4}"
}
cursor_of() { tm display-message -p -t "$1" '#{cursor_y} #{cursor_x}'; }

# Waits up to 10 s until the file $1 exists and is not empty.
wait_file() {
  local i
  for ((i = 0; i < 200; i++)); do
    [[ -s $1 ]] && return 0
    sleep 0.05
  done
  return 1
}

# Starts session $1 (100 x 30, or $3 columns by $4 rows) with a script that keeps the terminal's modes
# before and after the command $2 and its exit status; job control is on, so
# that a stopped program really stops and the script sees it. The files go
# to $work/$1.
start() {
  local name=$1 command=$2 columns=${3:-100} rows=${4:-30} dir=$work/$1
  mkdir -p "$dir"
  cat >"$dir/run.sh" <<SCRIPT
set -m
stty -g >'$dir/before'
$command
status=\$?
if [[ \$status -eq 148 ]]; then  # stopped by SIGTSTP
  stty -g >'$dir/stopped'
  while [[ ! -e '$dir/continue' ]]; do sleep 0.05; done
  fg >/dev/null
  status=\$?
fi
echo \$status >'$dir/status'
stty -g >'$dir/after'
echo RUN-ENDED
exec sleep 600
SCRIPT
  tm new-session -d -s "$name" -x "$columns" -y "$rows" "bash --noprofile --norc '$dir/run.sh'"
}

# After the program in session $1 has ended: its exit status is $2, the
# terminal's modes are the ones from before, and the normal screen is back.
check_end() {
  local name=$1 expected=$2 dir=$work/$1
  if ! wait_for "$name" "RUN-ENDED"; then
    fail "$name: the program did not end"
    show_screen "$name"
    return 1
  fi
  local ok=0
  [[ $(cat "$dir/status") == "$expected" ]] ||
    { fail "$name: exit status $(cat "$dir/status"), expected $expected"; ok=1; }
  if cmp -s "$dir/before" "$dir/after"; then
    pass "$name: the terminal modes are back (stty -g before = after)"
  else
    fail "$name: stty -g before and after differ: $(cat "$dir/before") / $(cat "$dir/after")"
    ok=1
  fi
  [[ $(alternate_of "$name") == 0 ]] || { fail "$name: still on the alternate screen"; ok=1; }
  return $ok
}

# Runs the command $2 in session $1 with everything it sends to the terminal
# recorded, and checks that it ends with status 0 without switching to the
# alternate screen, having sent the text $3 when that is not empty.
quiet() {
  local name=$1 command=$2 expected=$3 dir=$work/$1
  mkdir -p "$dir"
  start "$name" "while [[ ! -e '$dir/go' ]]; do sleep 0.05; done; $command"
  tm pipe-pane -t "$name" -o "cat >>'$dir/raw'"
  touch "$dir/go"
  check_end "$name" 0
  if grep -q $'\e\[?1049h' "$dir/raw" 2>/dev/null; then
    fail "$name: the alternate screen was switched on"
  else
    pass "$name: the terminal's screen was not switched"
  fi
  [[ -z $expected ]] || grep -qF "$expected" "$dir/raw" ||
    fail "$name: expected \"$expected\", got $(cat -v "$dir/raw" | head -3)"
}

# Ends the script: status 1 when any check failed.
finish_checks() {
  if [[ $failures -gt 0 ]]; then
    echo "$failures terminal check(s) failed"
    exit 1
  fi
  echo "all terminal checks passed"
  exit 0
}

# ---------------------------------------------------------------------------
# The option editor on its own copy of the demo drive, for the editor_*
# scripts: the drive and its files, the editor's screen, its colours.

# The demo files get old time stamps (even seconds, which the data file's
# packed time keeps exactly), so that a kept or copied time is told from the
# time of the run.
data_time='2001-02-03 04:05:06'
config_time='1999-12-31 23:58:00'
autoexec_time='2000-06-15 12:30:10'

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

# The expected data file: a copy of the demo's, changed by the words $3...
# of data_file. The bytes after a text's length are not part of the file's
# meaning; the ranges they cover go to "<image>.free" and are not compared.
new_image() {
  local name=$1 image=$2
  shift 2
  cp "$work/$name/demo/KELMAR.DAT" "$image" && : >"$image.free" &&
    data_file --edit --free "$image.free" "$image" "$@"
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

# Starts the editor (the script's $binary) in session $1 on a fresh demo
# drive; $2 holds extra environment assignments, the rest are the program's
# arguments. Waits for the editor's screen.
open_editor() {
  local name=$1 environment=$2 drive=$work/$1/drive
  shift 2
  [[ -d $work/$name/drive ]] || new_drive "$name"
  start "$name" "cd '$drive' && env QUENTARO_DRIVES='C=$drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 $environment '${binary:?}' $*"
  wait_for "$name" "Veltrano  ( Vers: 2.3 )" && return 0
  fail "$name: the editor did not open"
  show_screen "$name"
  return 1
}

# The letters whose option shows the check mark, in order ("ABF").
checked() { screen_of "$1" | grep -oE '√ [A-Z]:' | grep -oE '[A-Z]' | sort | tr -d '\n'; }
expect_checked() {
  local got
  got=$(checked "$1")
  [[ $got == "$2" ]] && pass "$1: $3" || fail "$1: $3: options checked: \"$got\", expected \"$2\""
}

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

# The colour numbers the program sends for the PC colours 0..15: tmux
# describes itself with 256 colours, so the program sends the VGA colours'
# nearest fixed colours (see palette.cpp).
# shellcheck disable=SC2034  # read by the scripts that source this one
fixed=(16 19 34 37 124 127 130 248 240 63 83 87 203 207 227 231)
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
