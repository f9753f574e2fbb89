#!/usr/bin/env bash
# The option editor's colours and sizes, inside tmux: the real program on
# its own copy of the demo drive, driven by keys. A terminal of direct
# colour, a monochrome one and "/BW" beside a colour one, and windows
# resized while boxes are open.
# Each run checks what the screen shows, the files it leaves behind (bytes
# and time stamps, or that nothing at all was written), the exit status and
# the terminal's modes at the end.
#
# Usage: bash editor_colours_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: editor_colours_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" editor

binary=$(built "$binary") || exit 1

# ---------------------------------------------------------------------------
# A terminal of direct colour gets the VGA colours themselves: the key bar's
# key names #FFFFFF and their text #AAAAAA on #0000AA, a hot letter of the
# option menu #FFFFFF on #AA0000.

if ! infocmp xterm-direct >/dev/null 2>&1; then
  [[ -n ${CI:-} ]] && fail "direct: no description of xterm-direct (Debian: ncurses-term)" ||
    echo "SKIP: direct: no description of xterm-direct here (Debian: ncurses-term)"
elif open_editor direct "TERM=xterm-direct"; then
  [[ $(colours_at direct "F1 Help") == "#FFFFFF #0000AA" && $(colours_at direct "Help  F2") == "#AAAAAA #0000AA" ]] &&
    pass "direct: the key bar in the VGA colours" ||
    fail "direct: key bar colours: $(colours_at direct "F1 Help"), $(colours_at direct "Help  F2")"
  press direct "► Option Menu ◄" F2
  [[ $(colours_at direct "Load Option Set") == "#FFFFFF #AA0000" &&
    $(colours_at direct "oad Option Set") == "#AAAAAA #AA0000" ]] &&
    pass "direct: a hot letter in the VGA colours" ||
    fail "direct: hot letter colours: $(colours_at direct "Load Option Set"), $(colours_at direct "oad Option Set")"
  tm send-keys -t direct Escape Escape
  check_end direct 0
fi

# ---------------------------------------------------------------------------
# The same texts on a colour terminal, a monochrome one (NO_COLOR) and with
# "/BW" (which needs "/A" to reach the editor); a window resized while boxes
# are open shows the whole stack again.

ESC=$'\e'
# An SGR sequence that sets (among others) the parameter $1.
sgr() { echo "$ESC\\[([0-9]+;)*$1m"; }

open_editor colour "" &&
  open_editor mono "NO_COLOR=1" &&
  open_editor bw "QUENTARO_CAPSLOCK=on" /A /BW
same_texts() {  # what the screens show
  local kind
  for kind in mono bw; do
    [[ $(screen_of $kind) == "$(screen_of colour)" ]] && pass "$kind: $1 shows the same texts" ||
      fail "$kind: $1 differs: $(diff <(screen_of colour) <(screen_of $kind))"
  done
}
same_texts "the editor"
for kind in colour mono bw; do press $kind "► Option Menu ◄" F2; done
same_texts "the option menu"
for kind in colour mono bw; do press $kind "Choose Option Set" n; done
same_texts "the chooser"
for kind in colour mono bw; do press $kind "Enter Name for Option Set 3" 3; done
same_texts "the name box"
# Monochrome draws no colours at all; "/BW" only black and light grey.
for kind in mono:'(3[0-7]|4[0-7]|9[0-7]|10[0-7]|[34]8;5;[0-9]+)' bw:"(4[1-6]|48;5;(19|34|37|124|127|130))"; do
  pattern=$(sgr "${kind#*:}")
  kind=${kind%%:*}
  if colours_of $kind | grep -qE "$pattern"; then
    fail "$kind: colours were drawn: $(colours_of $kind | grep -E "$pattern" | head -1 | cat -v)"
  else
    pass "$kind: the screen is drawn without colours"
  fi
done
colours_of mono | grep -qE "$(sgr 1)√$(sgr 0)" && colours_of mono | grep -qE "$(sgr 7)" &&
  pass "mono: options on are bright, the name field reversed" || fail "mono: attributes: $(colours_of mono | sed -n 8p | cat -v)"

# The resize: the name box over the editor, with the cursor in the field;
# then the option menu, with keys read while the window is too small.
press colour "│     Win95ws" -l "Win95"
colours_of colour >"$work/colour/box"
cursor=$(cursor_of colour)
tm resize-window -t colour -x 70 -y 20
wait_for colour "Please make this window at least 80 columns" ||
  fail "colour: no note in a 70 x 20 window: $(screen_of colour | tail -2)"
tm resize-window -t colour -x 100 -y 30
back_to colour "$work/colour/box" "a resize with the name box open draws the whole screen again"
[[ $(cursor_of colour) == "$cursor" ]] && pass "colour: the cursor is back in the field" ||
  fail "colour: the cursor is at $(cursor_of colour), expected $cursor"
for kind in colour mono bw; do press_away $kind "Enter Name for Option Set" Escape; done
press colour "► Option Menu ◄" F2
colours_of colour >"$work/colour/menu"
tm resize-window -t colour -x 79 -y 25
wait_for colour "Please make this window" || fail "colour: no note in a 79 x 25 window"
tm send-keys -t colour Down
tm resize-window -t colour -x 100 -y 30
wait_gone colour "Please make this window" || fail "colour: the note stays in a 100 x 30 window"
tm send-keys -t colour Up
back_to colour "$work/colour/menu" "a resize with the option menu open draws the whole stack again"
# A window of exactly 80 x 25 is large enough: the same screen, no note.
screen_of colour | head -25 >"$work/colour/menu-text"
tm resize-window -t colour -x 80 -y 25
for ((i = 0; i < 200; i++)); do
  [[ $(tm display-message -p -t colour '#{pane_width}x#{pane_height}') == 80x25 ]] &&
    screen_of colour | cmp -s - "$work/colour/menu-text" && break
  sleep 0.05
done
screen_of colour | cmp -s - "$work/colour/menu-text" && pass "colour: an 80 x 25 window shows the whole screen" ||
  fail "colour: in an 80 x 25 window: $(diff "$work/colour/menu-text" <(screen_of colour))"
for kind in colour mono bw; do
  [[ $kind == colour ]] && press_away colour "Option Menu ◄" Escape
  tm send-keys -t $kind Escape
  check_end $kind 0 && untouched $kind
done

finish_checks
