#!/usr/bin/env bash
# The error boxes on a real terminal: the command-line mode run from a shell
# in tmux meets a failing disk (R retries, A aborts) and a data file it may
# not write.
#
# Usage: bash errors_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: errors_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" errors

binary=$(built "$binary") || exit 1
faults=$(fault_library) || { echo "FAIL: the fault injection library is not built"; exit 1; }

# Session $1 runs "quentaro A+" on a drive of its own holding a data file,
# with the fault library told $2 (an assignment of one of its variables).
run_with_fault() {
  local name=$1 drive=$work/$1/drive
  mkdir -p "$drive"
  data_file "$drive/KELMAR.DAT"
  start "$name" "cd '$drive' && env QUENTARO_DRIVES='C=$drive' QUENTARO_PATH='C:\\' LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0:handle_segv=0 $2 '$binary' A+"
}

# The box sounds its alarm before it reads keys, and drops the keys typed
# until then; this waits the alarm out.
alarm_over() { sleep 0.8; }

first_byte() { od -An -tu1 -N1 "$work/$1/drive/KELMAR.DAT" | tr -d ' '; }

# A failing read asks; R retries it, and the run goes on as if nothing was.
run_with_fault retry QUENTARO_TEST_DEVICE_ERROR=EIO-ONCE
if wait_for retry "Press  R to Retry  or  A to Abort"; then
  screen_of retry | grep -q "Problem: Hardware failure" && screen_of retry | grep -q "Device:  C:" &&
    pass "retry: the box names the problem and the drive" || fail "retry: $(show_screen retry)"
  alarm_over
  tm send-keys -t retry x
  sleep 0.2
  screen_of retry | grep -q "Press  R to Retry" && pass "retry: other keys are ignored" ||
    fail "retry: the box went on another key"
  tm send-keys -t retry r
  check_end retry 0
  [[ $(first_byte retry) == 1 ]] && pass "retry: the retried load let A+ be saved" ||
    fail "retry: option A is $(first_byte retry) in the saved file"
else
  fail "retry: no device-error box"
  show_screen retry
fi

# A aborts: no second box, and the command-line mode writes nothing.
run_with_fault abort QUENTARO_TEST_DEVICE_ERROR=EIO
if wait_for abort "Press  R to Retry  or  A to Abort"; then
  alarm_over
  tm send-keys -t abort A
  check_end abort 1
  [[ $(first_byte abort) == 0 ]] && pass "abort: the data file is kept" || fail "abort: the data file changed"
else
  fail "abort: no device-error box"
  show_screen abort
fi

# A run-time error shows the fatal-error box over the screen; after a key
# the terminal is given back and the status is the error's number.
run_with_fault stack QUENTARO_TEST_FAULT=stack
if wait_for stack "Press ANYKEY to go back to DOS"; then
  screen_of stack | grep -q "► Fatal Error ◄" && screen_of stack | grep -q "Description: Stack overflow error" &&
    screen_of stack | grep -qE "Location:    [0-9A-F]{4}:[0-9A-F]{4}" &&
    pass "stack: the box names the error and its location" || fail "stack: $(show_screen stack)"
  tm send-keys -t stack x
  check_end stack 202
  screen_of stack | grep -q "Runtime error" && fail "stack: the platform reported the error again" ||
    pass "stack: no second report after the box"
else
  fail "stack: no fatal-error box"
  show_screen stack
fi

finish_checks
