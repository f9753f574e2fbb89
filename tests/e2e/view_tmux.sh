#!/usr/bin/env bash
# The PC screen on terminals of 24, 23 and 22 rows: 24 is the size most
# terminal emulators open with, and tmux's status line takes one more row
# (two lines, or screen's caption, two). Every run goes on in four sessions
# at once, given the same keys on copies of the same drive: one of 80 x 25
# and one each of 80 x 24, 80 x 23 and 80 x 22. At each screen every short
# one must show the tall one's rows in their order, in the same colours,
# leaving out only rows that hold no text (where enough such rows exist),
# with the cursor on the same cell and no note; at the end all runs have
# left the same files behind.
#
# Usage: bash view_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: view_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" view

binary=$(built "$binary") || exit 1
faults=$(fault_library) || { echo "FAIL: the fault injection library is not built"; exit 1; }
help_source=$(realpath "$here/../../data/help/quentaro-help.txt")

# The short sizes, each against 25 rows.
shorts="24 23 22"
note="Please make this window at least 80 columns wide and 22 rows high."

# ---------------------------------------------------------------------------
# Sessions "$1-25", "$1-24", "$1-23" and "$1-22", 80 columns wide.

# Starts the sessions of $1 on copies of the demo drive (with KELMAR.DAT
# made read-only when $3 is "read-only"); $2 is the command line after
# "env QUENTARO_DRIVES=...", run in the drive.
twins() {
  local name=$1 command=$2 rows drive
  for rows in 25 $shorts; do
    drive=$work/$name-$rows/drive
    mkdir -p "$drive"
    cp -R "$demo"/. "$drive"/
    [[ ${3:-} == read-only ]] && chmod 444 "$drive/KELMAR.DAT"
    start "$name-$rows" "cd '$drive' && env QUENTARO_DRIVES='C=$drive' $command" 80 "$rows"
  done
}

# Sends the keys $3... to every session of $1 and waits until each shows
# the text $2.
both() {
  local name=$1 text=$2 rows
  shift 2
  for rows in 25 $shorts; do
    tm send-keys -t "$name-$rows" "$@"
    wait_for "$name-$rows" "$text" && continue
    fail "$name-$rows: after the keys $*, the screen lacks \"$text\""
    show_screen "$name-$rows"
    return 1
  done
}

# Sends the keys $2... to every session of $1 and waits until each screen
# has changed (an Esc is never followed at once by the next key, which would
# make the two one key sequence).
both_change() {
  local name=$1 rows before i
  shift
  for rows in 25 $shorts; do
    before=$(screen_of "$name-$rows")
    tm send-keys -t "$name-$rows" "$@"
    for ((i = 0; i < 200; i++)); do
      [[ $(screen_of "$name-$rows") != "$before" ]] && continue 2
      sleep 0.05
    done
    fail "$name-$rows: the keys $* changed nothing on the screen"
    return 1
  done
}

# The rows of session $1's pane, characters and colours, one a line. Each
# row is taken on its own, so that it starts with its own colours rather
# than with those the row before it left.
rows_of() {
  local args=() row height
  height=$(tm display-message -p -t "$1" '#{pane_height}')
  for ((row = 0; row < height; row++)); do
    args+=(capture-pane -p -e -t "$1" -S "$row" -E "$row" \;)
  done
  tm "${args[@]}"
}
cursor_state_of() { tm display-message -p -t "$1" '#{cursor_flag} #{cursor_y} #{cursor_x}'; }

# Whether the text $1 holds anything but blanks and frame lines.
carries_text() { [[ -n $(tr -d ' │─┌┐└┘├┤┬┴┼═║╒╓╔╕╖╗╘╙╚╛╜╝╞╟╠╡╢╣╤╥╦╧╨╩╪╫╬░▒▓█▄▌▐▀' <<<"$1") ]]; }

# The rows (from 0) of the tall pane $1 that the short pane $2 leaves out,
# when the short one shows the tall one's other rows in their order; fails
# otherwise. The first match of each row is taken: rows alike are alike in
# what they hold.
left_out_of() {
  local -a tall short
  local i=0 j=0 out=""
  mapfile -t tall < <(rows_of "$1")
  mapfile -t short < <(rows_of "$2")
  for ((j = 0; j < ${#short[@]}; j++)); do
    while ((i < ${#tall[@]})) && [[ ${tall[i]} != "${short[j]}" ]]; do
      out+="$i "
      ((i++))
    done
    ((i < ${#tall[@]})) || return 1
    ((i++))
  done
  for (( ; i < 25; i++)); do out+="$i "; done
  echo "${out% }"
}

# Every short session of $1 shows the tall one's screen through its view:
# characters, colours and cursor. $2 says which screen it is.
same_view() {
  local name=$1 what=$2 rows
  for rows in $shorts; do
    same_view_of "$name" "$rows" "$what"
  done
}

same_view_of() {
  local name=$1 rows=$2 what=$3 tall=$1-25 short=$1-$2 i out="" row text free=0 crowded=""
  local cursor flag crow ccol sflag srow scol
  local -a plain
  for ((i = 0; i < 200; i++)); do
    out=$(left_out_of "$tall" "$short") && break
    out=""
    sleep 0.05
  done
  if [[ -z $out ]] || (($(wc -w <<<"$out") != 25 - rows)); then
    fail "$name: $what: the $rows-row screen does not show the 25-row one's rows ($out):"
    diff <(screen_of "$tall") <(screen_of "$short") | sed 's/^/    /'
    return 1
  fi
  cursor=$(cursor_state_of "$tall")
  read -r flag crow ccol <<<"$cursor"
  mapfile -t plain < <(screen_of "$tall")
  for ((row = 0; row < 25; row++)); do
    [[ $flag == 1 && $row == "$crow" ]] && continue
    carries_text "${plain[row]:-}" || ((free++))
  done
  for row in $out; do
    carries_text "${plain[row]:-}" && crowded+=" $row"
  done
  if [[ -n $crowded ]] && ((free >= 25 - rows)); then
    fail "$name: $what: at $rows rows, rows with text are left out:$crowded"
  elif [[ -n $crowded ]]; then
    pass "$name: $what: at $rows rows, only $free rows are free of text; left out: $out"
  else
    pass "$name: $what: at $rows rows, readable without rows $out"
  fi
  read -r sflag srow scol <<<"$(cursor_state_of "$short")"
  if [[ $flag == 1 ]]; then
    text=$(tm capture-pane -p -e -t "$short" -S "$srow" -E "$srow")
    if [[ $sflag != 1 || $scol != "$ccol" ||
      $text != "$(tm capture-pane -p -e -t "$tall" -S "$crow" -E "$crow")" ]] ||
      grep -qw "$crow" <<<"$out"; then
      fail "$name: $what: at $rows rows the cursor is at $srow $scol ($sflag), expected the cell of $cursor"
    fi
  elif [[ $sflag != 0 ]]; then
    fail "$name: $what: at $rows rows the cursor is shown, and hidden at 25 rows"
  fi
  return 0
}

# Every entry of the folder $1 with its size, and every file's checksum.
listing() {
  (cd "$1" && find . -printf '%p %s\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# Sends the keys $2... to every session of $1 at once, with nothing to wait
# for (the last keys of a run).
all_send() {
  local name=$1 rows
  shift
  for rows in 25 $shorts; do tm send-keys -t "$name-$rows" "$@"; done
}

# Every session of $1 has ended with status $2, and the short ones left
# the files of the tall one: every name, size and content alike.
same_files() {
  local name=$1 tall=$work/$1-25/drive rows
  check_end "$name-25" "$2"
  for rows in $shorts; do
    check_end "$name-$rows" "$2"
    if diff <(listing "$tall") <(listing "$work/$name-$rows/drive") >"$work/$name-changes"; then
      pass "$name: the files written at 80 x $rows are the ones written at 80 x 25"
    else
      fail "$name: the files differ between 80 x 25 and 80 x $rows:"
      sed 's/^/    /' "$work/$name-changes"
    fi
  done
}

# ---------------------------------------------------------------------------
# Help: the first line of every page of every topic, and the related topic.

# "topic page text" for each page of the shipped help source.
help_pages() {
  awk '/^@topic/ { topic = $2; page = 1; want = 1; next }
       /^@page/ { page++; want = 1; next }
       /^#/ && !topic { next }
       want && NF { line = $0; gsub(/[{}<>]/, "", line); gsub(/^ +/, "", line)
                    print topic, page, line; want = 0 }' "$help_source"
}
related_of() {
  awk -v topic="$1" '$1 == "@topic" && $2 == topic {
    for (i = 3; i <= NF; i++) if ($i ~ /^related=/) { sub(/related=/, "", $i); print $i } }' "$help_source"
}

# With topic $2's first page open in the sessions of $1: every page of it, then
# its related topic's (F1) and so on, each closed with Esc at the end.
walk_help() {
  local name=$1 topic=$2 page text related
  while read -r _ page text; do
    if [[ $page != 1 ]]; then both "$name" "$text" PgDn || return 1; fi
    same_view "$name" "help topic $topic, page $page"
  done < <(help_pages | awk -v topic="$topic" '$1 == topic')
  related=$(related_of "$topic")
  if [[ -n $related ]]; then
    both "$name" "$(help_pages | awk -v t="$related" '$1 == t && $2 == 1 { $1 = $2 = ""; sub(/^  /, ""); print }')" F1 &&
      walk_help "$name" "$related"
  fi
  both_change "$name" Escape
}

editor="QUENTARO_CAPSLOCK=off ESCDELAY=25 '$binary'"

# ---------------------------------------------------------------------------
# The editor, its messages, the menu, the chooser, the name box, a
# description being edited, and every help page.

twins editor "$editor"
if both editor "Veltrano  ( Vers: 2.3 )"; then
  same_view editor "the key bar and all 26 options"
  both editor "Option C is now ON" c && same_view editor "the message after a toggle"
  both editor "Option E is now ON" e && same_view editor "the next message"
  both editor "► Option Menu ◄" F2 && same_view editor "the option menu"
  both editor "Choose Option Set" n && same_view editor "the set chooser"
  both editor "Enter Name for Option Set 3" 3 && same_view editor "the name box"
  # Each key typed into the field keeps the view where it was.
  declare -A before_typing
  for rows in $shorts; do before_typing[$rows]=$(left_out_of editor-25 "editor-$rows"); done
  for letter in W i n 9 5; do
    all_send editor -l "$letter"
    same_view editor "the name box after typing $letter"
    for rows in $shorts; do
      [[ $(left_out_of editor-25 "editor-$rows") == "${before_typing[$rows]}" ]] ||
        fail "editor: at $rows rows the view moved as $letter was typed"
    done
  done
  both editor "│     Win95ws" && same_view editor "the name box with its new name"
  both_change editor Enter && same_view editor "the editor after the name box"
  # Help from the editor, the option menu and two descriptions: one high on
  # the screen, one low, so the window is both at the top and at the bottom.
  both editor "The option editor" F1 && walk_help editor 1
  both editor "► Option Menu ◄" F2 && both editor "The option menu" F1 && walk_help editor 2
  both_change editor Escape
  both editor "Editing option D" C-d && same_view editor "a description being edited"
  both editor ", too" -l ", too" && same_view editor "a description as it is typed"
  both editor "Editing a description" F1 && walk_help editor 3
  both_change editor Enter
  both editor "Editing option K" C-k && same_view editor "a description low on the screen"
  both editor "Editing a description" F1 && walk_help editor 3
  both_change editor Enter
  # The resize: 24 rows to 25 and back, with the option menu open.
  both editor "► Option Menu ◄" F2
  tm resize-window -t editor-24 -x 80 -y 25
  for ((i = 0; i < 200; i++)); do
    [[ $(colours_of editor-24) == "$(colours_of editor-25)" ]] && break
    sleep 0.05
  done
  [[ $(colours_of editor-24) == "$(colours_of editor-25)" ]] &&
    pass "editor: grown to 80 x 25, the window shows the whole screen" ||
    fail "editor: grown to 80 x 25: $(diff <(screen_of editor-25) <(screen_of editor-24))"
  tm resize-window -t editor-24 -x 80 -y 24
  same_view editor "the option menu after a resize back to 24 rows"
  # One column less, or a row less than 22, keeps the note; at 60 x 20 it
  # is wrapped at the width.
  for size in 79x24 80x21; do
    tm resize-window -t editor-24 -x "${size%x*}" -y "${size#*x}"
    wait_for editor-24 "$note" && pass "editor: a window of $size shows the note" ||
      fail "editor: no note in a window of $size: $(screen_of editor-24 | tail -2)"
  done
  tm resize-window -t editor-24 -x 60 -y 20
  for ((i = 0; i < 200; i++)); do
    [[ $(screen_of editor-24 | tail -2) == *"and 22 rows"*"high."* ]] && break
    sleep 0.05
  done
  [[ $(screen_of editor-24 | tail -2 | head -1) == "Please make this window at least 80 columns wide and 22 rows" &&
    $(screen_of editor-24 | tail -1) == "high."* ]] &&
    pass "editor: at 60 x 20 the note is wrapped, not cut" ||
    fail "editor: the note at 60 x 20: $(screen_of editor-24 | tail -2)"
  tm resize-window -t editor-24 -x 80 -y 22
  wait_gone editor-24 "Please make this window" || fail "editor: the note stays at 80 x 22"
  tm resize-window -t editor-24 -x 80 -y 24
  wait_gone editor-24 "Please make this window" || fail "editor: the note stays at 80 x 24"
  same_view editor "the option menu after the note"
  both_change editor Escape
  both editor "Option A is now OFF" a
  all_send editor F3
  same_files editor 0
fi

# ---------------------------------------------------------------------------
# The boxes: an I/O error at the load and at the save with the question
# before it, the critical-error box of a failing disk, the restart question.

twins io "QUENTARO_CAPSLOCK=on ESCDELAY=25 '$binary' /A /NOF" read-only
if both io "Operation: Open file for Reading."; then
  same_view io "the I/O error box"
  both io "Veltrano" Space
  both io "Save anyway?" F3 && same_view io "the question before the save"
  both io "Operation: Open file for Writing." y && same_view io "the I/O error box of the save"
  all_send io Enter
  same_files io 1
fi

twins critical "QUENTARO_PATH='C:\\' LD_PRELOAD='$faults' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0:handle_segv=0 QUENTARO_TEST_DEVICE_ERROR=EIO-ONCE '$binary' A+"
if both critical "Press  R to Retry  or  A to Abort"; then
  same_view critical "the critical-error box"
  sleep 0.8  # the box drops the keys typed while its alarm sounds
  all_send critical r
  same_files critical 0
fi

twins restart "QUENTARO_RESTART='touch restarted' $editor"
if both restart "Veltrano"; then
  both restart "Option D is now ON" d
  both restart "Okay to RESET?" F4 && same_view restart "the restart question"
  all_send restart y
  same_files restart 0
fi

finish_checks
