#!/usr/bin/env bash
# cmake --install into a fresh prefix: the program, its help file, the
# compressed man page, user's guide and changelog, the copyright file, the examples (the
# demo drive among them), each with its mode, and the bash completion where
# bash-completion looks below that prefix. (Installed with umask 002, as
# many users have, folders are still 755.)
# Usage: install_layout_test.sh <source dir> <build dir> <cmake>
set -uo pipefail
source_dir=${1:?source dir}
build=${2:?build dir}
cmake=${3:?cmake}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
(umask 002 && "$cmake" --install "$build" --prefix "$prefix" >/dev/null) || { echo "FAIL: cmake --install"; exit 1; }

# mode | path below the prefix | the file it is (a plain copy, or .gz of it)
table=(
  "755|bin/quentaro|"
  "644|share/quentaro/QUENTARO.DAT|$build/share/quentaro/QUENTARO.DAT"
  "644|share/man/man1/quentaro.1.gz|$source_dir/docs/quentaro.1"
  "644|share/doc/quentaro/changelog.Debian.gz|$source_dir/data/package/changelog"
  "644|share/doc/quentaro/copyright|$source_dir/data/package/copyright"
  "644|share/doc/quentaro/GUIDE.md.gz|$source_dir/docs/GUIDE.md"
  "644|share/doc/quentaro/examples/README.txt|$source_dir/data/examples/README.txt"
  "644|share/doc/quentaro/examples/demo/KELMAR.DAT|$source_dir/data/demo/KELMAR.DAT"
  "644|share/doc/quentaro/examples/demo/CONFIG.OPT|$source_dir/data/demo/CONFIG.OPT"
  "644|share/doc/quentaro/examples/demo/AUTOEXEC.OPT|$source_dir/data/demo/AUTOEXEC.OPT"
  "644|share/bash-completion/completions/quentaro|$source_dir/data/completion/quentaro.bash"
)
# Every other example (the restart scripts), executable where its source is.
while IFS= read -r example; do
  [[ $example == README.txt ]] && continue
  mode=644
  [[ -x $source_dir/data/examples/$example ]] && mode=755
  table+=("$mode|share/doc/quentaro/examples/$example|$source_dir/data/examples/$example")
done < <(cd "$source_dir/data/examples" && find . -type f | sed 's|^\./||')
for row in "${table[@]}"; do
  IFS='|' read -r mode path original <<<"$row"
  file=$prefix/$path
  if [[ ! -f $file ]]; then
    fail "$path is not installed"
    continue
  fi
  [[ $(stat -c %a "$file") == "$mode" ]] && pass "$path is $mode" ||
    fail "$path is $(stat -c %a "$file"), expected $mode"
  [[ -z $original ]] && continue
  if [[ $path == *.gz ]]; then
    gzip -dc "$file" | cmp -s - "$original" && pass "$path is ${original##*/} compressed" ||
      fail "$path is not ${original##*/} compressed"
    [[ $(od -An -tu1 -j4 -N4 "$file" | tr -d ' ') == 0000 ]] && pass "$path carries no time stamp" ||
      fail "$path carries a time stamp"
  else
    cmp -s "$file" "$original" && pass "$path is ${original##*/}" || fail "$path differs from $original"
  fi
done
odd=$(find "$prefix" -mindepth 1 -type d ! -perm 755)
[[ -z $odd ]] && pass "every folder is 755" || fail "folders not 755: $odd"

# bash-completion finds the completion through the prefix's share folder.
loader=/usr/share/bash-completion/bash_completion
if [[ -r $loader ]]; then
  registered=$(XDG_DATA_DIRS=$prefix/share bash -c "source $loader; __load_completion quentaro; complete -p quentaro" 2>&1)
  [[ $registered == "complete -F _quentaro quentaro" ]] && pass "bash-completion loads it from $prefix/share" ||
    fail "bash-completion's loader gives: $registered"
elif [[ -n ${CI:-} ]]; then
  fail "bash-completion is not installed: its finding the completion is not checked"
else
  echo "note: bash-completion is not installed; its finding the completion is not checked"
fi

[[ $failures -eq 0 ]]
