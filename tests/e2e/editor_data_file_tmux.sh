#!/usr/bin/env bash
# The option editor and the files it saves, inside tmux: the real program
# on its own copy of the demo drive, driven by keys. A first run without a
# data file, a data file nobody may write, one that another run saves or
# makes while the editor is open, a template that cannot be read.
# Each run checks what the screen shows, the files it leaves behind (bytes
# and time stamps, or that nothing at all was written), the exit status and
# the terminal's modes at the end.
#
# Usage: bash editor_data_file_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: editor_data_file_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" editor

binary=$(built "$binary") || exit 1

# ---------------------------------------------------------------------------
# No data file at first.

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
# A data file the run cannot write, or that another run saves meanwhile; a
# template that cannot be read.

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
    new_image $name "$work/$name/image" B-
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

finish_checks
