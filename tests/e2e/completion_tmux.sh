#!/usr/bin/env bash
# The bash completion: a table of command lines and the words completion
# offers for each (the completion function called as bash calls it, on a
# copy of the demo drive whose set names it reads through the program), then
# the same completion in an interactive bash inside tmux, where the file is
# loaded as bash-completion loads it.
#
# Usage: bash completion_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: completion_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" completion

binary=$(built "$binary") || exit 1
completion=$(realpath "$here/../../data/completion/quentaro.bash")

# The demo drive, with set 5 named so that its name needs the JSON escapes.
drive=$work/drive
mkdir -p "$drive"
cp -R "$demo"/. "$drive"/
chmod -R u+w "$drive"
name='5 "x" \y'
data_file --edit "$drive/KELMAR.DAT" "5=$name:" || exit 1

# Completes the last word of the command line $2 (words split on blanks; a
# line ending in a blank completes an empty word) with COMP_TYPE $1, and
# prints the words offered, one a line.
complete_line() {
  local type=$1 line=$2
  (
    cd "$drive" || exit 1
    export QUENTARO_DRIVES="C=$drive"
    # shellcheck source=../../data/completion/quentaro.bash
    source "$completion"
    read -r -a COMP_WORDS <<<"$line"
    COMP_WORDS[0]=$binary
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_TYPE=$type
    _quentaro "$binary" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
  )
}

letters_all() {
  local l
  for l in {A..Z}; do printf '%s+ %s- %s ' "$l" "$l" "$l"; done
}
sets_of() {
  local d
  for d in {0..9}; do printf '/%s%s ' "$1" "$d"; done
}
switches='/R /R+ /R- /BW /NOS /NOF'
# The words the program knows as its first argument, from its own table.
commands=$("$binary" --commands | paste -sd ' ')
[[ $commands == --check* ]] || fail "quentaro --commands lists no shell commands: \"$commands\""

# type | command line | the words offered (blank-separated, in order)
table=(
  "9|quentaro --|${commands/ -h/}"
  "9|quentaro --l|--list"
  "9|quentaro --p|--preview"
  "9|quentaro --w|--where"
  "9|quentaro --i|--import"
  "9|quentaro --v|--version"
  "9|quentaro -|$commands"
  "9|quentaro |$commands $(letters_all)$(sets_of L)$(sets_of S)/C $switches /A"
  "9|quentaro --list |--json"
  "9|quentaro --list --j|--json"
  "9|quentaro --list --json |"
  "9|quentaro --check |"
  "9|quentaro --where |"
  "9|quentaro --import |"
  "9|quentaro --version |"
  "9|quentaro --help |"
  "9|quentaro B+ --|"
  "9|quentaro B+ /A|"
  "9|quentaro --diff --|"
  "9|quentaro --preview |$(letters_all)$(sets_of L)$(sets_of S)/C"
  "9|quentaro --diff /R|"
  "9|quentaro B|B+ B- B"
  "9|quentaro b|b+ b- b"
  "9|quentaro A+ q|q+ q- q"
  "9|quentaro /A|/A"
  "9|quentaro /A |$switches"
  "9|quentaro /a |$switches"
  "9|quentaro /a /l|"
  "9|quentaro /a /n|/nos /nof"
  "9|quentaro /a /N|/NOS /NOF"
  "9|quentaro /a /no|/nos /nof"
  "9|quentaro /C /R|/R /R+ /R-"
  "9|quentaro /C /|$(sets_of L)$(sets_of S)/C $switches"
  "9|quentaro /R+|/R+"
  "9|quentaro B+ /B|/BW"
  "9|quentaro /L|$(sets_of L)"
  "9|quentaro /s|$(sets_of s)"
  "9|quentaro /L3|/L3"
  "9|quentaro --preview /s1|/s1"
  "63|quentaro /L|/L0 (Everyday) /L1 (Games) /L2 (Network) /L3 (Windows) /L4 /L5 ($name) /L6 /L7 /L8 /L9"
  "63|quentaro --diff /s|/s0 (Everyday) /s1 (Games) /s2 (Network) /s3 (Windows) /s4 /s5 ($name) /s6 /s7 /s8 /s9"
  "33|quentaro A+ /S|/S0 (Everyday) /S1 (Games) /S2 (Network) /S3 (Windows) /S4 /S5 ($name) /S6 /S7 /S8 /S9"
  "63|quentaro /L2|/L2"
  "37|quentaro /L|$(sets_of L)"
)

for row in "${table[@]}"; do
  IFS='|' read -r type line expected <<<"$row"
  got=$(complete_line "$type" "$line" | paste -sd '|')
  read -r -a want <<<"$expected"
  # The expected words are blank-separated; a set's name joins its digit.
  want_text=$(printf '%s\n' "${want[@]}" | paste -sd '|')
  if [[ $expected == *"("* ]]; then
    want_text=$(sed -e 's/ \(\/[LlSs][0-9]\)/|\1/g' <<<"$expected")
  fi
  if [[ $got == "$want_text" ]]; then
    pass "\"$line\" (COMP_TYPE $type) offers ${expected:-nothing}"
  else
    fail "\"$line\" (COMP_TYPE $type) offers \"$got\", expected \"$want_text\""
  fi
done

# Every switch the program looks for is offered (a new one without its
# completion shows here).
offered=$(complete_line 9 "quentaro /")
for switch in $(grep -rhoE 'Switch(Present|State)\("/[A-Z]+"' "$here/../../src" | grep -oE '/[A-Z]+' | sort -u); do
  grep -qx -- "$switch" <<<"$offered" && pass "the switch $switch is offered" ||
    fail "the program knows the switch $switch; completion does not offer it"
done

# So is every shell command the program knows as its first argument, in
# its order, and nothing else that starts with "-".
offered=$(complete_line 9 "quentaro -" | paste -sd ' ')
if [[ $offered == "$commands" ]]; then
  pass "the shell commands offered are the program's own: $commands"
else
  fail "completion offers \"$offered\"; the program knows \"$commands\""
fi

# Every word offered for an option-changing run is taken by the program:
# --preview refuses none of them.
while IFS= read -r word; do
  if ! (cd "$drive" && QUENTARO_DRIVES="C=$drive" "$binary" --preview "$word" >/dev/null 2>"$work/refusal"); then
    fail "--preview $word is refused: $(cat "$work/refusal")"
  fi
done < <(complete_line 9 "quentaro --preview ")

# ---------------------------------------------------------------------------
# An interactive bash in tmux finds the completion where bash-completion
# looks (a completions folder named by BASH_COMPLETION_USER_DIR) when it is
# installed, or has the file sourced where it is not.
bin=$work/bin
mkdir -p "$bin" "$work/completions/completions"
ln -s "$binary" "$bin/quentaro"
cp "$completion" "$work/completions/completions/quentaro"
loader=/usr/share/bash-completion/bash_completion
cat >"$work/bashrc" <<RC
PS1='$ '
export PATH='$bin':\$PATH QUENTARO_DRIVES='C=$drive'
cd '$drive'
if [[ -r $loader ]]; then
  export BASH_COMPLETION_USER_DIR='$work/completions'
  source $loader
else
  source '$completion'
fi
RC
if [[ ! -r $loader ]]; then
  [[ -n ${CI:-} ]] && fail "bash-completion is not installed: the loader's lookup of the file is not checked"
  echo "note: bash-completion is not installed; the completion file is sourced directly"
fi
tm new-session -d -s shell -x 120 -y 30 "bash --rcfile '$work/bashrc' -i"
wait_for shell '$' || fail "the interactive bash shows no prompt"

# Types $1 (keys for tmux), then expects the screen to show $2.
typed() {
  tm send-keys -t shell "$1"
  if wait_for shell "$2"; then
    pass "interactive: \"$1\" shows \"$2\""
  else
    fail "interactive: after \"$1\" the screen lacks \"$2\""
    show_screen shell
  fi
}
# Checks that the keys $3... typed into the shell make its screen show $2;
# $1 says what that shows.
typed() {
  local what=$1 expected=$2
  shift 2
  tm send-keys -t shell "$@"
  if wait_for shell "$expected"; then
    pass "interactive: $what"
  else
    fail "interactive: not so: $what"
    show_screen shell
  fi
}
typed "Tab completes --li to --list and a blank" 'quentaro --list X' 'quentaro --li' Tab X
typed "only --json is offered after --list" 'quentaro --list --json X' C-u 'quentaro --list ' Tab Tab X
typed "a double Tab lists the sets with their names" '/L1 (Games)' C-u 'quentaro B+ /L' Tab Tab
typed "the digit alone goes on the command line" 'quentaro B+ /L3 X' 3 Tab X
typed "a letter's forms keep its case" 'b+  b-' C-u 'quentaro b' Tab Tab

finish_checks
