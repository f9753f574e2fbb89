#!/usr/bin/env bash
# --help's environment lines name every variable the program reads.
# Usage: help_variables_test.sh <source dir> <program>
set -uo pipefail
source_dir=${1:?source dir}
program=${2:?program}
failures=0
help=$("$program" --help)
variables=$(grep -rhoE 'getenv\("[A-Z_]+"\)' "$source_dir/src" | grep -oE '[A-Z_]{2,}' | sort -u)
[[ -n $variables ]] || { echo "FAIL: no getenv found in the sources"; exit 1; }
environment=$(sed -n '/^Environment:/,/^See /p' <<<"$help")
for variable in $variables; do
  if grep -qw -- "$variable" <<<"$environment"; then
    echo "ok: --help names $variable"
  else
    echo "FAIL: --help's environment lines lack $variable, which the program reads"
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]]
