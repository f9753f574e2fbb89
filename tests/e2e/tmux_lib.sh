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
# finish_checks ends the script with the verdict.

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

# Sends the keys $3... to session $1 and waits until it shows the text $2.
press() {
  local name=$1 text=$2
  shift 2
  tm send-keys -t "$name" "$@"
  wait_for "$name" "$text" && return 0
  fail "$name: after the keys $*, the screen lacks \"$text\""
  show_screen "$name"
  return 1
}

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
