#!/usr/bin/env bash
# The option editor as a new user first meets it, inside tmux: the real
# program on its own copy of the demo drive, driven by keys. The first
# screen, options toggled by their letters, descriptions typed, and "/A".
# Each run checks what the screen shows, the files it leaves behind (bytes
# and time stamps, or that nothing at all was written), the exit status and
# the terminal's modes at the end.
#
# Usage: bash editor_options_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: editor_options_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" editor

binary=$(built "$binary") || exit 1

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
    new_image toggle "$work/toggle/image" C+ K+ E+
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
    new_image describe "$image" "N:Joystick on game port" "M:Modem on COM2" "I:Ink jet printer" \
      "H:Hard disk" "B:Mouse driver (serial)" "E:" "O:Optical drive for the archive" \
      "Z:Iomega Zip" "S:Scanner" "J:Caf"$'\x82'" "$'\x85'" c"$'\x93'"t"$'\x82'
    data_file_is describe "$image"
    startup_files_follow describe ABF
  fi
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

finish_checks
