#!/usr/bin/env bash
# The option editor's option menu (F2) and its option sets, inside tmux:
# the real program on its own copy of the demo drive, driven by keys. Each
# action of the menu, Esc at each level, sets loaded by their digits and a
# run abandoned after any amount of change.
# Each run checks what the screen shows, the files it leaves behind (bytes
# and time stamps, or that nothing at all was written), the exit status and
# the terminal's modes at the end.
#
# Usage: bash editor_sets_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: editor_sets_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" editor

binary=$(built "$binary") || exit 1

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
    new_image menu "$image" A- B- F- "H:Hard disk tools" "1=:BDG" "5=Travel laptop:ABEF" \
      "6=Twenty characters ok:"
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

finish_checks
