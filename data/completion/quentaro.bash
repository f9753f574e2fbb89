# bash completion for quentaro                                -*- shell-script -*-
#
# Completes what the program takes, where it takes it: the shell commands
# as the first argument (--json only right after --list), and the DOS
# arguments: B+, B- and B (which turns B over, as B* does, but is no
# pattern for the shell), /L0../L9 and /S0../S9, /C, the restart and display
# switches, and /A as the first one. Where several sets are listed, the set
# names come from the data file as the program itself reads it
# (quentaro --list --json).

# The option sets' names, one "digit name" line per named set, read through
# the program named by $1.
_quentaro_set_names() {
  local program=${1/#\~/$HOME} line digit="" name
  [[ $program == */* || -n $(type -P "$program" 2>/dev/null) ]] || return 0
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]*\"digit\":\ \"([0-9])\" ]]; then
      digit=${BASH_REMATCH[1]}
    elif [[ -n $digit && $line =~ ^[[:space:]]*\"name\":\ \"(.*)\",?$ ]]; then
      name=${BASH_REMATCH[1]}
      name=${name//\\\\/$'\x01'}
      name=${name//\\\"/\"}
      name=${name//$'\x01'/\\}
      [[ -n $name ]] && printf '%s %s\n' "$digit" "$name"
      digit=""
    fi
  done < <("$program" --list --json 2>/dev/null)
}

_quentaro() {
  local program=$1 cur=${COMP_WORDS[COMP_CWORD]} first=""
  local -a words=()
  COMPREPLY=()
  ((COMP_CWORD > 1)) && first=${COMP_WORDS[1]}

  local shell="" dos="" letter digit
  if ((COMP_CWORD == 1)); then
    # As "quentaro --commands" lists them (the completion's test compares).
    shell="--check --preview --diff --list --where --import --help -h --version"
    dos="all"
  else
    case $first in
      --list) ((COMP_CWORD == 2)) && shell="--json" ;;
      --preview | --diff) dos="options" ;;
      /[Aa]) dos="switches" ;;
      -*) ;;
      *) dos="all" ;;
    esac
  fi

  local word
  for word in $shell; do
    [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
  done
  [[ -z $dos || $cur == -* ]] && return 0

  # Options first, then the sets, /C, and the switches that steer the run.
  for letter in {A..Z}; do words+=("$letter+" "$letter-" "$letter"); done
  for digit in {0..9}; do words+=("/L$digit"); done
  for digit in {0..9}; do words+=("/S$digit"); done
  words+=(/C)
  case $dos in
    options) ;;
    switches) words=(/R /R+ /R- /BW /NOS /NOF) ;;
    *) words+=(/R /R+ /R- /BW /NOS /NOF) ;;
  esac
  ((COMP_CWORD == 1)) && words+=(/A)

  # Letters in either case: the ones offered follow the case begun in.
  local upper=${cur^^} lower=0
  [[ $cur != "$upper" ]] && lower=1
  local -a found=()
  for word in "${words[@]}"; do
    [[ $word == "$upper"* ]] || continue
    ((lower)) && word=${word,,}
    found+=("$word")
  done

  # Listing several sets shows each one's name beside its digit; only the
  # digits are ever put on the command line.
  if ((${#found[@]} > 1)) && [[ $upper == /[LS]* && ${COMP_TYPE:-9} != 9 && ${COMP_TYPE:-9} != 37 ]]; then
    local -A names=()
    local line
    while IFS= read -r line; do names[${line%% *}]=${line#* }; done < <(_quentaro_set_names "$program")
    local i
    for i in "${!found[@]}"; do
      [[ ${found[i]} == /[LlSs][0-9] ]] || continue
      digit=${found[i]:2:1}
      [[ -n ${names[$digit]:-} ]] && found[i]="${found[i]} (${names[$digit]})"
    done
  fi
  COMPREPLY+=("${found[@]}")
}
complete -F _quentaro quentaro
