#!/usr/bin/env bash
# The option editor in a real terminal emulator (xterm or urxvt) under a
# virtual X display, as a new user meets it: the terminal with its default
# resources and size, the TERM it sets itself, or (the second series) its
# 256-colour TERM. Keys are typed into the window with xdotool; the files the
# run leaves on its drive, its exit status and what it said on standard
# error are compared with the same keys sent to the program at 80 x 25 in
# tmux. Pictures of the window are read back cell by cell (x11_cells.py):
# the texts of each screen, the colours of known cells, the frames.
#
# Usage: bash terminals_x11.sh <quentaro binary> <build dir> <xterm|urxvt> [default|256color]
# (the second series starts the terminal with its 256-colour TERM, -tn).
# Exit status 77 (skipped) when a tool is missing or no X server starts,
# unless CI is set: then that is a failure.
set -uo pipefail

usage="usage: terminals_x11.sh <quentaro binary> <build dir> <xterm|urxvt> [default|256color]"
binary=${1:?$usage}
terminal=${3:?$usage}
series=${4:-default}
[[ $series == default || $series == 256color ]] || { echo "FAIL: unknown series $series"; exit 1; }
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
cells=$here/x11_cells.py

# Which screen the checks expect (TERMINALS_X11_VIEW and _PALETTE set them
# for a run by hand):
# - view 1 (the program's): a terminal of 24 rows shows the PC screen through
#   the 24-row view; 0: the note asking for a larger window replaces the
#   bottom two rows, as it did before the view;
# - palette 1 (the program's): a 256-colour terminal shows the VGA colours as
#   the nearest fixed colours of its 256; 0: the terminal's own 16 colours,
#   as it did before the palette.
expect_view=${TERMINALS_X11_VIEW:-1}
expect_palette=${TERMINALS_X11_PALETTE:-1}

# Cannot run here: a failure in CI, otherwise skipped with the reason.
cannot_run() {
  if [[ -n ${CI:-} ]]; then
    echo "FAIL: $*"
    exit 1
  fi
  echo "SKIP: $*; the terminal tests under X did not run"
  exit 77
}

case $terminal in
  xterm) class=XTerm wide_term=xterm-256color ;;
  urxvt) class=URxvt wide_term=rxvt-unicode-256color ;;
  *) echo "FAIL: unknown terminal $terminal"; exit 1 ;;
esac
for tool in Xvfb xdotool xwd python3 tmux "$terminal"; do
  command -v "$tool" >/dev/null 2>&1 || cannot_run "$tool is not installed"
done
# ImageMagick 7 names its tool magick, 6 convert.
magick=$(command -v magick || command -v convert) || cannot_run "ImageMagick (magick or convert) is not installed"

# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" "x11-$terminal"
binary=$(built "$binary") || exit 1

# ---------------------------------------------------------------------------
# The X server: Xvfb on a display number it picks itself.

xvfb_pid=""
terminal_pid=""
stop_x() {
  [[ -n $terminal_pid ]] && kill "$terminal_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
trap 'stop_x; cleanup' EXIT
trap 'exit 143' TERM INT

# -noreset: the server must not reset between two terminals (the last client
# gone), or the next one may find no display.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -s $work/display ]]; then
  sed 's/^/    /' "$work/xvfb.log"
  cannot_run "no X server could be started (Xvfb)"
fi
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY

# The terminals' default resources only: no resource file of the user's.
mkdir -p "$work/home"
export HOME=$work/home
unset XENVIRONMENT XAPPLRESDIR XUSERFILESEARCHPATH XFILESEARCHPATH RESOURCE_NAME

# ---------------------------------------------------------------------------
# Runs and keys.

# The keys of a run, named once for both ways of typing them.
declare -A xdotool_key=([Space]=space [Esc]=Escape [Enter]=Return [Up]=Up [Down]=Down [PgDn]=Next
  [Alt+F4]=alt+F4 [Ctrl+E]=ctrl+e)
declare -A tmux_key=([Esc]=Escape [Enter]=Enter [Up]=Up [Down]=Down [PgDn]=NPage
  [Alt+F4]=M-F4 [Ctrl+E]=C-e)

# The runs: the environment of the program, its arguments, a command that
# readies its drive, then its keys. "@name" takes a picture and checks it
# with the checks "name" (in the terminal only); a key ending in "!" is
# typed again until the screen answers (a box drops the keys typed while
# its alarm sounds).
declare -A run_environment run_arguments run_drive run_keys run_inner_tmux
run_keys[save]="@start F1 @help PgDn @help-next PgDn @help-last Esc a @toggle F2 @menu Down Up Down Enter @chooser 2 Ctrl+E x Enter F3"
run_keys[abort]="b 3 Esc"
run_keys[alt-f4]="c Alt+F4"
run_environment[restart]="QUENTARO_RESTART='$work/restart.sh'"
run_keys[restart]="d F4 @restart n"
run_keys[name]="F2 Down Down Down @menu-name Enter 4 @name-box S e t Enter F3"
run_environment[read-only]="QUENTARO_CAPSLOCK=on"
run_arguments[read-only]="/A /NOF"
run_drive[read-only]="chmod 444 KELMAR.DAT"
run_keys[read-only]="@io-box Space F3 @save-anyway Enter Esc"
faults=$(fault_library) || { echo "FAIL: the fault injection library is not built"; exit 1; }
run_environment[device-error]="LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0:handle_segv=0 QUENTARO_TEST_DEVICE_ERROR=EIO-ONCE"
run_arguments[device-error]="A+"
run_keys[device-error]="@device-box r!"
run_environment[fatal]="LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0:handle_segv=0 QUENTARO_TEST_FAULT=stack"
run_arguments[fatal]="A+"
run_keys[fatal]="@fatal-box x"
# Inside tmux in the terminal, whose status line leaves the program 23 rows:
# the message after a toggle and the help's page line are in view.
run_keys[tmux]="c @tmux-toggle F1 @tmux-help Esc Esc"
run_inner_tmux[tmux]=1
runs="save abort alt-f4 restart name read-only device-error fatal tmux"
# With the terminal's 256-colour TERM: the runs of the keys and colours.
[[ $series == default ]] || runs="save abort alt-f4 restart"

# A restart command that only leaves a mark: the runs answer No.
cat >"$work/restart.sh" <<SCRIPT
#!/bin/sh
touch '$work/restarted'
SCRIPT
chmod +x "$work/restart.sh"

# The script that a run's terminal (or tmux pane) runs in $1: it notes the
# terminal's size and TERM, shows the chart (when $2 is "chart"), waits for
# the go, runs the program on the drive, and keeps its status and its
# standard error.
run_script() {
  local dir=$1 chart=$2 run=$3
  cat >"$dir/run.sh" <<SCRIPT
stty size >'$dir/size'
echo "\$TERM" >'$dir/term'
$([[ $chart == chart ]] && echo "python3 '$cells' chart; echo shown >'$dir/charted'")
while [[ ! -e '$dir/go' ]]; do sleep 0.05; done
cd '$dir/drive' && env QUENTARO_DRIVES='C=$dir/drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 ${run_environment[$run]:-} '$binary' ${run_arguments[$run]:-} 2>'$dir/stderr'
echo \$? >'$dir/status'
SCRIPT
}

# A fresh copy of the demo drive in $1/drive, readied for run $2, and a
# record of it (tmux_lib.sh's snapshot).
x11_drive() {
  mkdir -p "$1/drive"
  cp -R "$demo"/. "$1/drive"/
  (cd "$1/drive" && eval "${run_drive[$2]:-}")
  snapshot "$1/drive" >"$1/before"
}

# What the screen of the run shows now, as a fingerprint: a picture of the
# window ($1 a window id) or tmux's pane with its colours and cursor ($1 a
# session named "tmux:NAME").
fingerprint() {
  if [[ $1 == tmux:* ]]; then
    {
      colours_of "${1#tmux:}"
      tm display-message -p -t "${1#tmux:}" '#{cursor_x} #{cursor_y} #{cursor_flag}'
    } 2>/dev/null | md5sum
  else
    xwd -id "$1" -silent 2>/dev/null | md5sum
  fi
}

# Waits up to 10 s (or $3 twentieths of a second) until the screen $1 no
# longer has the fingerprint $2, then until it holds still (the same three
# times running).
wait_changed() {
  local i now last="" same=0
  for ((i = 0; i < ${3:-200}; i++)); do
    now=$(fingerprint "$1")
    if [[ $now != "$2" ]]; then
      [[ $now == "$last" ]] && same=$((same + 1)) || same=0
      ((same == 2)) && return 0
      last=$now
    fi
    sleep 0.05
  done
  return 1
}

# Types the key $2 into the screen $1 (see fingerprint).
type_key() {
  local key=$2
  if [[ $1 == tmux:* ]]; then
    tm send-keys -t "${1#tmux:}" "${tmux_key[$key]:-$key}"
  else
    xdotool key --clearmodifiers "${xdotool_key[$key]:-$key}"
  fi
}

# Types the keys of run $2 into the screen $1, each once the screen shows the
# answer to the one before (so an Esc is never taken for the start of a key
# sequence); "@name" calls "check_picture name" ($3 is the run's folder).
# The last key ends the program: the run then waits for its status.
type_run() {
  local screen=$1 run=$2 dir=$3 key before i tries
  local -a keys
  read -r -a keys <<<"${run_keys[$run]}"
  for ((i = 0; i < ${#keys[@]}; i++)); do
    key=${keys[i]}
    if [[ $key == @* && $screen == tmux:* ]]; then
      screen_of "${screen#tmux:}" >"$dir/${key#@}.txt"
      continue
    elif [[ $key == @* ]]; then
      check_picture "$screen" "${key#@}" "$dir" "$run"
      continue
    fi
    before=$(fingerprint "$screen")
    if [[ $key == *! ]]; then
      key=${key%!}
      for ((tries = 0; tries < 20; tries++)); do
        type_key "$screen" "$key"
        wait_changed "$screen" "$before" 10 && continue 2
      done
      fail "$dir: the key $key changed nothing on the screen"
      return 1
    fi
    type_key "$screen" "$key"
    ((i == ${#keys[@]} - 1)) && break
    wait_changed "$screen" "$before" ||
      { fail "$dir: the key $key changed nothing on the screen"; return 1; }
  done
  wait_file "$dir/status" || { fail "$dir: the program did not end after the keys ${run_keys[$run]}"; return 1; }
}

# The reference: run $1 at 80 x 25 in tmux.
reference_run() {
  local run=$1 dir=$work/tmux-$1
  mkdir -p "$dir"
  x11_drive "$dir" "$run"
  run_script "$dir" "" "$run"
  tm new-session -d -s "tmux-$run" -x 80 -y 25 "bash --noprofile --norc '$dir/run.sh'; sleep 600"
  wait_file "$dir/size" || { fail "tmux-$run: the pane did not start"; return 1; }
  local before
  before=$(fingerprint "tmux:tmux-$run")
  touch "$dir/go"
  wait_changed "tmux:tmux-$run" "$before" || { fail "tmux-$run: the editor did not open"; return 1; }
  type_run "tmux:tmux-$run" "$run" "$dir"
}

# ---------------------------------------------------------------------------
# Pictures.

# A picture of the window $1 as PPM in the file $2.
picture() { xwd -id "$1" -silent | "$magick" xwd:- -depth 8 "ppm:$2"; }

# The checks of the picture "name" for run folder $dir, one a line (see
# x11_cells.py), with the colours as the program shows them in this terminal.
checks_for() {
  local name=$1 mode=$2
  case $name in
    start)
      cat <<CHECKS
find keys F1 Help  F2 Option Menu  F3 Save  F4 Reboot  A..Z Toggle Option  Esc Abort
# the key names bright white, the rest light grey, on the blue body
fg keys 0 0 pc:15
fg keys 0 1 pc:15
fg keys 0 3 pc:7
bg keys 0 3 pc:1
bg keys 0 -1 pc:1
# the frame beside the key bar and the line below it
inked keys 0 -3
inked keys 1 0
inked keys 1 20
find heading Veltrano  ( Vers: 2.3 )
find a A: Expanded memory (EMM386)
# the letter bright white, the description of an option that is on yellow
fg a 0 0 pc:15
fg a 0 3 pc:14
inked a 0 -2
find c C: CD-ROM drive and MSCDEX
fg c 0 3 pc:7
blank c 0 -2
# an option without a description: its letter black on blue
find h H:                                    U:
fg h 0 0 pc:0
bg h 0 0 pc:1
find w W: Start Windows after boot
find z Z:
find m M:
CHECKS
      if ((expect_palette)) && [[ $mode == vga256 ]]; then
        echo "apart keys 0 0 keys 0 3 60"
        echo "apart a 0 0 c 0 3 60"
      fi
      if ((expect_view)); then
        echo "absent Please make this window"
        echo "find date $(date '+%A %B %-d, %Y')"
      else
        echo "findrow note -1 Please make this window at least 80 columns wide and 25 rows high."
      fi
      ;;
    help)
      cat <<CHECKS
find title ► H e l p ◄
find first The option editor
find keys A..Z         turn that option over
find alt Alt+F4       restart without saving
find page First Page  Exit→Esc  Next→PgDn
# the frame of the page line (the arrows after PgDn and PgUp are left out:
# xterm draws them bold in a shape of its own)
inked page 0 -2
inked page 0 -6
inked title 0 -1
CHECKS
      ;;
    help-next)
      echo "find page Prev→PgUp"
      echo "find exit Exit→Esc  Next→PgDn"
      ;;
    help-last)
      echo "find page Prev→PgUp"
      echo "find last Exit→Esc   Last Page"
      ;;
    toggle)
      cat <<CHECKS
find a A: Expanded memory (EMM386)
fg a 0 3 pc:7
blank a 0 -2
CHECKS
      if ((expect_view)); then
        echo "findrow message -1 Option A is now OFF"
        echo "inked message 0 -2"
      else
        echo "findrow note -1 Please make this window at least 80 columns wide and 25 rows high."
        echo "absent Option A is now OFF"
      fi
      ;;
    menu)
      cat <<CHECKS
find title ► Option Menu ◄
# the double frame line on both sides of the title
inked title 0 -1
inked title 0 15
# the bar on the first item: black on light grey
find edit Edit Description
bg edit 0 1 pc:7
fg edit 0 1 pc:0
# a hot letter bright white, the rest of the item light grey, on red
find load Load Option Set
fg load 0 0 pc:15
bg load 0 0 pc:4
fg load 0 1 pc:7
bg load 0 1 pc:4
inked load 0 -2
# the shadow: two columns right of the menu and a row below it, light grey
# on black; the body beyond it blue
find clear Clear All Options
# the menu's bottom frame line
inked clear 1 0
inked clear 1 10
bg clear 2 0 pc:0
bg clear 2 18 pc:0
bg clear 0 19 pc:0
bg clear 0 20 pc:0
bg clear 2 -1 pc:1
bg clear 0 21 pc:1
CHECKS
      if ((expect_palette)) && [[ $mode == vga256 ]]; then
        echo "apart load 0 0 load 0 1 60"
      fi
      ;;
    chooser)
      cat <<CHECKS
find title ► Choose Option Set ◄
inked title 0 -1
find two 2 Network
fg two 0 0 pc:15
fg two 0 2 pc:7
find nine 9 unnamed
CHECKS
      ;;
    restart)
      cat <<CHECKS
find question Okay to
find answers Yes No
CHECKS
      ;;
    menu-name)
      cat <<CHECKS
find name Name Option Set
bg name 0 1 pc:7
fg name 0 1 pc:0
CHECKS
      ;;
    name-box)
      echo "find prompt Enter Name for Option Set 4"
      ;;
    io-box)
      echo "find error I/O Error: File access denied"
      echo "find file File: KELMAR.DAT"
      ;;
    tmux-toggle)
      echo "find message Option C is now ON"
      echo "absent Please make this window"
      ;;
    tmux-help)
      echo "find first The option editor"
      echo "find page First Page  Exit→Esc  Next→PgDn"
      echo "absent Please make this window"
      ;;
    save-anyway)
      echo "find question Save anyway?  Yes  No"
      ;;
    device-box)
      echo "find problem Problem: Hardware failure"
      echo "find keys Press  R to Retry  or  A to Abort"
      ;;
    fatal-box)
      echo "find title ► Fatal Error ◄"
      echo "inked title 0 -1"
      echo "find error Description: Stack overflow error"
      echo "find location Location:    "
      echo "find key Press ANYKEY to go back to DOS"
      ;;
    *) echo "unknown picture $name" >&2 ;;
  esac
}

# Takes a picture of the window $1 and checks it with the checks "$2"; the
# picture stays in the run's folder $3. Every row of the screen that tmux
# showed at 80 x 25 at the same point of run $4 shows in the picture, but the
# rows that 24 rows leave out: today the date row and the bottom line, under
# the note; through the view the top row, or the bottom one where a help
# window's title is on the top row.
check_picture() {
  local window=$1 name=$2 dir=$3 run=$4 out mode=terminal left_out="23 24"
  if ((expect_view)); then
    left_out=0
    [[ $name == help* ]] && left_out=24
  fi
  # The fatal error's location differs from run to run (row 10); in the name
  # box xterm's underline cursor is ink that tmux's text leaves out (row 13).
  # Inside tmux, 23 rows: row 0 and a separator (row 2, which looks like
  # row 22) are left out.
  [[ $name == tmux-* ]] && left_out="0 2?"
  [[ $name == fatal-box ]] && left_out="$left_out 10"
  [[ $name == name-box ]] && left_out="$left_out 13?"
  # The colours the checks expect: the VGA palette's nearest fixed colours
  # on a 256-colour TERM, otherwise the terminal's own 16.
  ((expect_palette)) && [[ $(cat "$dir/term") == *256color ]] && mode=vga256
  # A loaded machine can pause a terminal between two rows for longer than
  # wait_changed's stillness: a picture that fails is taken again, a few
  # times, before its failures count.
  local attempt
  for attempt in 1 2 3 4 5; do
    picture "$window" "$dir/$name.ppm" || { fail "$(basename "$dir"): no picture of the window"; return; }
    out=$({
      echo "rows $work/tmux-$run/$name.txt $left_out"
      checks_for "$name" "$mode"
    } | python3 "$cells" check "$dir/$name.ppm" "$dir/chart.json" "$mode" \
      "$(basename "$dir") $name")
    grep -q '^FAIL' <<<"$out" || break
    sleep 0.4
  done
  echo "$out"
  failures=$((failures + $(grep -c '^FAIL' <<<"$out")))
}

# ---------------------------------------------------------------------------
# The runs in the terminal.

# The top-level window of the terminal, once it shows (up to 10 s).
window_of_terminal() {
  local i id
  for ((i = 0; i < 200; i++)); do
    id=$(xdotool search --onlyvisible --class "$class" 2>/dev/null | head -1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Ends the terminal of the run in folder $1: it closes by itself once the
# program has ended (up to 10 s); otherwise, or after that, it is ended.
close_terminal() {
  local i
  for ((i = 0; i < 200; i++)); do
    [[ -e $1/status ]] && kill -0 "$terminal_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$terminal_pid" 2>/dev/null
  wait "$terminal_pid" 2>/dev/null
  terminal_pid=""
}

# Run $1 in the terminal with the options $2 (a TERM of its own); its files
# are compared with those of the reference run in tmux.
terminal_run() {
  local run=$1 options=$2 label=$3 dir=$work/$3-$1 window i
  mkdir -p "$dir"
  x11_drive "$dir" "$run"
  local script=$dir/run.sh size="24 80"
  if [[ -n ${run_inner_tmux[$run]:-} ]]; then
    # The chart in the terminal itself, then the run in tmux with its
    # defaults and a socket in the run's folder.
    run_script "$dir" "" "$run"
    cat >"$dir/outer.sh" <<SCRIPT
python3 '$cells' chart; echo shown >'$dir/charted'
while [[ ! -e '$dir/go' ]]; do sleep 0.05; done
exec env -u TMUX TMUX_TMPDIR='$dir' tmux -L inner -f /dev/null new-session bash --noprofile --norc '$dir/run.sh'
SCRIPT
    script=$dir/outer.sh
    size="23 80"
  else
    run_script "$dir" chart "$run"
  fi
  # shellcheck disable=SC2086  # the options are words
  "$terminal" $options -e bash --noprofile --norc "$script" >"$dir/terminal.log" 2>&1 &
  terminal_pid=$!
  if ! window=$(window_of_terminal) || ! wait_file "$dir/charted"; then
    fail "$label-$run: the terminal did not open: $(head -3 "$dir/terminal.log")"
    close_terminal "$dir"
    return 1
  fi
  # The chart is read once all of it shows (up to some 10 s).
  for ((i = 0; i < 30; i++)); do
    picture "$window" "$dir/chart.ppm" &&
      python3 "$cells" calibrate "$dir/chart.ppm" "$dir/chart.json" >"$dir/chart.txt" 2>&1 && break
    sleep 0.05
  done
  if [[ ! -s $dir/chart.json ]]; then
    fail "$label-$run: the chart cannot be read: $(tail -1 "$dir/chart.txt")"
    close_terminal "$dir"
    return 1
  fi
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
  local before
  before=$(fingerprint "$window")
  touch "$dir/go"
  if wait_changed "$window" "$before"; then
    [[ $(cat "$dir/size") == "$size" ]] && pass "$label-$run: the program has ${size% *} rows" ||
      fail "$label-$run: the program has $(cat "$dir/size") (rows columns), not $size"
    # The window's title names the program and the drive while the editor
    # runs (a run with arguments starts with a box or has no editor; tmux
    # inside keeps titles to itself).
    if [[ -z ${run_inner_tmux[$run]:-} && -z ${run_arguments[$run]:-} ]]; then
      local title="quentaro - C: folder $dir/drive"
      for ((i = 0; i < 100; i++)); do
        [[ $(xdotool getwindowname "$window" 2>/dev/null) == "$title" ]] && break
        sleep 0.05
      done
      [[ $(xdotool getwindowname "$window" 2>/dev/null) == "$title" ]] &&
        pass "$label-$run: the window's title is \"$title\"" ||
        fail "$label-$run: the window's title is \"$(xdotool getwindowname "$window" 2>/dev/null)\""
    fi
    type_run "$window" "$run" "$dir"
  else
    fail "$label-$run: the editor did not open"
  fi
  close_terminal "$dir"
  compare_with_reference "$run" "$dir" "$label-$run"
}

# The run's folder $2 holds what the reference run $1 left: the same files
# with the same bytes, the same status and standard error; where the
# reference wrote nothing, the drive is untouched.
compare_with_reference() {
  local run=$1 dir=$2 label=$3 reference=$work/tmux-$1 file
  if [[ $(cat "$dir/status" 2>/dev/null) == $(cat "$reference/status") ]]; then
    pass "$label: exit status $(cat "$reference/status"), as at 80 x 25"
  else
    fail "$label: exit status $(cat "$dir/status" 2>/dev/null), at 80 x 25 $(cat "$reference/status")"
  fi
  # Host paths name each run's own folder.
  local ours theirs
  ours=$(sed "s|$dir/|RUN/|g" "$dir/stderr" 2>/dev/null)
  theirs=$(sed "s|$reference/|RUN/|g" "$reference/stderr")
  [[ $ours == "$theirs" ]] && pass "$label: the same on standard error as at 80 x 25" ||
    fail "$label: standard error differs from 80 x 25: $(diff <(echo "$theirs") <(echo "$ours") | tr '\n' ' ')"
  local listed=ok
  if [[ $(cd "$dir/drive" && ls -A) != $(cd "$reference/drive" && ls -A) ]]; then
    fail "$label: the drive holds $(cd "$dir/drive" && ls -A | tr '\n' ' '), at 80 x 25 $(cd "$reference/drive" && ls -A | tr '\n' ' ')"
    listed=""
  fi
  for file in "$reference/drive"/*; do
    cmp -s "$file" "$dir/drive/${file##*/}" ||
      { fail "$label: ${file##*/} differs from the one written at 80 x 25"; listed=""; }
  done
  [[ -n $listed ]] && pass "$label: the files on the drive are those written at 80 x 25 ($(cd "$dir/drive" && ls -A | tr '\n' ' '))"
  [[ ! -e $work/restarted ]] || fail "$label: the restart command ran, though the answer was No"
  if snapshot "$reference/drive" | cmp -s - "$reference/before"; then
    snapshot "$dir/drive" | cmp -s - "$dir/before" && pass "$label: nothing was written, as at 80 x 25" ||
      fail "$label: the drive changed, where at 80 x 25 nothing was written"
  fi
}

# ---------------------------------------------------------------------------

# The reference runs go side by side, each telling its checks into a file of
# its own; one session is there first, so that they share one tmux server.
tm new-session -d -s server "sleep 600"
references=()
for run in $runs; do
  reference_run "$run" >"$work/tmux-$run.log" 2>&1 &
  references+=($!)
done
wait "${references[@]}"
for run in $runs; do
  cat "$work/tmux-$run.log"
  failures=$((failures + $(grep -c '^FAIL' "$work/tmux-$run.log")))
done
if [[ $(cat "$work/tmux-save/drive/CONFIG.SYS" 2>/dev/null) == "" ]]; then
  fail "the reference run in tmux wrote no CONFIG.SYS"
fi

# The series: the TERM the terminal sets itself, or its 256-colour TERM.
if [[ $series == default ]]; then
  for run in $runs; do
    terminal_run "$run" "" "$terminal-default"
  done
  echo "note: $terminal sets TERM=$(cat "$work/$terminal-default-save/term" 2>/dev/null)"
else
  for run in $runs; do
    terminal_run "$run" "-tn $wide_term" "$terminal-$wide_term"
  done
fi

finish_checks
