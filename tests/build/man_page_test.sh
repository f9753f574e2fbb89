#!/usr/bin/env bash
# The man page: groff and man format it without a warning, its header names
# the project's version, it has its EXAMPLES and SEE ALSO, and ENVIRONMENT
# names every QUENTARO_ variable the program reads.
# Usage: man_page_test.sh <source dir> <project version>
set -uo pipefail
source_dir=${1:?source dir}
version=${2:?project version}
page=$source_dir/docs/quentaro.1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
export LC_ALL=C.UTF-8

missing=()
command -v groff >/dev/null || missing+=(groff)
command -v man >/dev/null || missing+=(man)
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ -n ${CI:-} ]]; then
    fail "not installed: ${missing[*]}"
    exit 1
  fi
  echo "SKIP: not installed: ${missing[*]}; the man page was not formatted"
  exit 77
fi

warnings=$(groff -man -ww -z "$page" 2>&1)
[[ -z $warnings ]] && pass "groff -man -ww -z: no warning" || fail "groff -man -ww -z: $warnings"
warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] && pass "man -l: no warning" || fail "man -l: $warnings"

header=$(grep -m1 '^\.TH ' "$page")
[[ $header == *"\"quentaro $version\""* ]] && pass "the header names quentaro $version" ||
  fail "the header does not name quentaro $version: $header"

text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -qx "$section" <<<"$text" && pass "section $section" || fail "no section $section"
done

# The environment section, from its heading to the next one.
environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$page")
variables=$(grep -rhoE '"QUENTARO_[A-Z_]+"' "$source_dir/src" | tr -d '"' | sort -u)
[[ -n $variables ]] || fail "no QUENTARO_ variable found in the sources"
for variable in $variables; do
  grep -qx "\.B $variable" <<<"$environment" && pass "ENVIRONMENT names $variable" ||
    fail "ENVIRONMENT lacks $variable, which the program reads"
done

[[ $failures -eq 0 ]]
