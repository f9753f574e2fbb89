#!/usr/bin/env bash
# The demo script on a fresh copy of the demo drive: without a terminal the
# editor's demo is refused in one line before anything is made; the
# command-line demo runs and shows what it wrote. Either way no copy of the
# drive is left behind, and the bundled drive is never changed.
# Usage: demo_test.sh <source dir> <quentaro binary>
set -euo pipefail
source_dir=${1:?source dir}
binary=${2:?quentaro binary}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-demo-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch/tmp
mkdir "$TMPDIR"
failures=0
check() {  # check <what> <command...>
  local what=$1
  shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
before=$(cd "$source_dir/data/demo" && cksum ./*)

status=0
bash "$source_dir/tools/demo.sh" "$binary" "$source_dir/data/demo" </dev/null \
  >"$scratch/out" 2>"$scratch/err" || status=$?
check "without a terminal the editor's demo is refused with status 1: $status" \
  test "$status" -eq 1
check "it says so in one line: $(cat "$scratch/err")" \
  test "$(wc -l <"$scratch/err")" -eq 1
check "the line names the terminal" grep -q "needs a terminal" "$scratch/err"
check "nothing else is printed" test ! -s "$scratch/out"
check "no copy of the drive was made: $(ls "$TMPDIR")" test -z "$(ls -A "$TMPDIR")"

status=0
bash "$source_dir/tools/demo.sh" "$binary" "$source_dir/data/demo" B+ D+ </dev/null \
  >"$scratch/out" 2>"$scratch/err" || status=$?
check "the command-line demo ends with status 0: $status $(cat "$scratch/err")" test "$status" -eq 0
check "it shows the CONFIG.SYS it wrote" grep -q '^---- C:\\CONFIG.SYS$' "$scratch/out"
check "its copy of the drive is removed at the end: $(ls "$TMPDIR")" test -z "$(ls -A "$TMPDIR")"
check "the bundled demo drive is as it was" test "$before" = "$(cd "$source_dir/data/demo" && cksum ./*)"
[ "$failures" -eq 0 ]
