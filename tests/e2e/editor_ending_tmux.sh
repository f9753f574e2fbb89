#!/usr/bin/env bash
# How a run of the option editor ends, inside tmux: the real program on its
# own copy of the demo drive, driven by keys. Alt+F4, F4 and the restart
# command (one that cannot be started, a full disk under the fault-injection
# library), the abort question, a hang-up.
# Each run checks what the screen shows, the files it leaves behind (bytes
# and time stamps, or that nothing at all was written), the exit status and
# the terminal's modes at the end.
#
# Usage: bash editor_ending_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: editor_ending_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" editor

binary=$(built "$binary") || exit 1

# ---------------------------------------------------------------------------
# Alt+F4 and F4; the restart command.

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
    new_image f4 "$work/f4/image" B- W+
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
    new_image restart-f4 "$work/restart-f4/image" B-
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
if ! faults=$(fault_library); then
  fail "restart-full: the fault injection library is not built"
elif open_editor restart-full "QUENTARO_CAPSLOCK=on $(restart_with restart-full) LD_PRELOAD='$faults' QUENTARO_TEST_FILE_SIZE_LIMIT=1000 ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0" /A /NOF; then
  press restart-full "Disk is full" F4
  press restart-full "Okay to RESET?" Enter
  tm send-keys -t restart-full y
  if check_end restart-full 0; then
    restarted restart-full yes
    left=$(cd "$work/restart-full/drive" && shopt -s nullglob && copies=(.KELMAR.DAT.*) && echo "${copies[*]}")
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

# ---------------------------------------------------------------------------
# The abort question, and a hang-up.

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

finish_checks
