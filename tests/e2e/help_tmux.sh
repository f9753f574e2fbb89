#!/usr/bin/env bash
# F1 help and the restart of the real program inside tmux: the help window
# for the editor, the option menu and a description being edited, paging and
# the related topic, a missing help file; F4 and "/R+" with a restart command.
#
# Usage: bash help_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: help_tmux.sh <quentaro binary> <build dir>}
build=${2:?usage: help_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" help

binary=$(built "$binary") || exit 1

# The program on a fresh copy of the demo drive in session $1; $2 holds
# extra environment assignments, the rest are the program's arguments.
run_on_demo() {
  local name=$1 environment=$2 drive=$work/$1/drive
  shift 2
  mkdir -p "$drive"
  cp -R "$demo"/. "$drive"/
  start "$name" "cd '$drive' && env QUENTARO_DRIVES='C=$drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 $environment '$program' $*"
}

# The top left corner of the lowest help window, as "row col", from its
# title. (The title starts 16 columns in; bash counts characters, not bytes.)
help_corner() {
  local row=0 line prefix corner=""
  while IFS= read -r line; do
    if [[ $line == *"► H e l p ◄"* ]]; then
      prefix=${line%%► H e l p ◄*}
      corner="$row $((${#prefix} - 16))"
    fi
    row=$((row + 1))
  done < <(screen_of "$1")
  echo "$corner"
}

expect_corner() {
  local got
  got=$(help_corner "$1")
  [[ $got == "$2" ]] && pass "$1: $3 at row ${2% *}, column ${2#* }" ||
    fail "$1: $3 at \"$got\", expected \"$2\""
}

program=$binary

# ---------------------------------------------------------------------------
# F1 in the editor: topic 1, paged; its related topic; Esc returns.
run_on_demo editor ""
if wait_for editor "Veltrano  ( Vers: 2.3 )"; then
  screen_of editor >"$work/editor/screen"
  press editor "The option editor" F1 && expect_corner editor "0 0" "the editor's help, away from the cursor on the message line,"
  screen_of editor | grep -q "First Page" && screen_of editor | grep -q "Next→PgDn↓" &&
    pass "editor: the bottom line offers the next page" || fail "editor: bottom line: $(screen_of editor | sed -n 25p)"
  press editor "What a save does" PageDown
  screen_of editor | grep -q "Prev→PgUp↑" && pass "editor: the second page offers the first" ||
    fail "editor: no Prev on page 2"
  press editor "Keys to remember" PageDown
  screen_of editor | grep -q " Last Page" && pass "editor: the last page says so" || fail "editor: no Last Page"
  press editor "What a save does" PageUp
  press editor "Templates" F1
  [[ $(screen_of editor | grep -c "H e l p") == 2 ]] && pass "editor: the related topic opens a second window" ||
    fail "editor: $(screen_of editor | grep -c 'H e l p') help windows"
  expect_corner editor "5 36" "the related topic, away from the first window's middle,"
  tm send-keys -t editor Escape
  wait_gone editor "Templates"
  screen_of editor | grep -q "What a save does" && pass "editor: Esc goes back to the outer topic's page" ||
    fail "editor: the outer page is gone"
  tm send-keys -t editor Escape
  wait_gone editor "H e l p"
  if screen_of editor | diff -q "$work/editor/screen" - >/dev/null; then
    pass "editor: Esc brings the editor's screen back as it was"
  else
    fail "editor: the screen differs after help:"
    screen_of editor | diff "$work/editor/screen" - | sed 's/^/    /'
  fi

  # The option menu (topic 2) and a description being edited (topic 3).
  press editor "Option Menu" F2
  press editor "The option menu" F1 && pass "editor: F1 in the option menu shows its topic"
  expect_corner editor "5 36" "the option menu's help, away from the menu,"
  tm send-keys -t editor Escape
  wait_gone editor "The option menu"
  tm send-keys -t editor Escape
  wait_gone editor "Option Menu ◄"
  press editor "Editing option N" C-n
  press editor "Editing a description" F1 && pass "editor: F1 while a description is edited shows its topic"
  tm send-keys -t editor Escape
  wait_gone editor "Editing a description"
  tm send-keys -t editor Escape
  wait_gone editor "Editing option N"
  tm send-keys -t editor Escape
  check_end editor 0
else
  fail "editor: the editor did not open"
  show_screen editor
fi

# ---------------------------------------------------------------------------
# A program without its help file beside it says so, and goes on.
mkdir -p "$work/alone"
cp "$binary" "$work/alone/quentaro"
program=$work/alone/quentaro
run_on_demo nohelp ""
if wait_for nohelp "Veltrano  ( Vers: 2.3 )"; then
  press nohelp "Sorry, I couldn't find the" F1
  screen_of nohelp | grep -q "file of help messages." && pass "nohelp: the box names what is missing"
  tm send-keys -t nohelp x
  wait_gone nohelp "Sorry, I couldn't" && pass "nohelp: any key closes the box"
  tm send-keys -t nohelp Escape
  check_end nohelp 0
else
  fail "nohelp: the editor did not open"
fi

# An installed program finds the help file the installation put beside it.
if cmake --install "$build" --prefix "$work/prefix" >/dev/null 2>&1; then
  program=$work/prefix/bin/quentaro
  run_on_demo installed ""
  if wait_for installed "Veltrano  ( Vers: 2.3 )" && press installed "The option editor" F1; then
    pass "installed: the installed program finds its help in share/quentaro"
    tm send-keys -t installed Escape
    wait_gone installed "H e l p"
  fi
  tm send-keys -t installed Escape
  check_end installed 0
else
  fail "installed: cmake --install failed"
fi
program=$binary

# ---------------------------------------------------------------------------
# F4 with a restart command: the question; Y runs the command once the
# terminal is given back, N ends normally.
cat >"$work/restart.sh" <<'SCRIPT'
#!/usr/bin/env bash
stty -g >"$1.modes"
echo "restart $2" >"$1"
SCRIPT
chmod +x "$work/restart.sh"
for answer in y n; do
  name=f4$answer
  run_on_demo $name "QUENTARO_RESTART='$work/restart.sh $work/$name/ran now'"
  if wait_for $name "Veltrano  ( Vers: 2.3 )"; then
    press $name "Okay to RESET?" F4
    tm send-keys -t $name $answer
    check_end $name 0
    if [[ $answer == y ]]; then
      [[ $(cat "$work/$name/ran" 2>/dev/null) == "restart now" ]] &&
        pass "$name: Y runs the restart command with its words" || fail "$name: the command did not run"
      cmp -s "$work/$name/before" "$work/$name/ran.modes" &&
        pass "$name: the command finds the terminal given back" ||
        fail "$name: the command ran with the terminal in other modes"
    else
      [[ ! -e $work/$name/ran ]] && pass "$name: N ends without a restart" || fail "$name: N restarted"
    fi
  else
    fail "$name: the editor did not open"
  fi
done

# "/R+" in the command-line mode: no question, a wait, then the command.
run_on_demo rplus "QUENTARO_RESTART='$work/restart.sh $work/rplus/ran plus'" A+ /R+
sleep 1
[[ ! -e $work/rplus/ran ]] && pass "rplus: the restart waits" || fail "rplus: the restart did not wait"
check_end rplus 0
[[ $(cat "$work/rplus/ran" 2>/dev/null) == "restart plus" ]] && pass "rplus: /R+ restarts without asking" ||
  fail "rplus: the command did not run"

finish_checks
