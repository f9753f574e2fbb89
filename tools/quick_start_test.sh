#!/usr/bin/env bash
# The README's quick start in a fresh clone of the committed tree, in its
# order: the demo's build (the default generator, no terminal, so the demo
# is refused in its one line, with a failing status), then tools/test.sh in the same build folder,
# which must pass and skip nothing.
# Usage: tools/quick_start_test.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
clone=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-quick-start-XXXXXX")
trap 'rm -rf "$clone"' EXIT
# Some tests run the program as another user, who must reach it.
chmod 755 "$clone"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

git clone --quiet "$PWD" "$clone/quentaro" || { echo "FAIL: no clone"; exit 1; }
cd "$clone/quentaro" || exit 1
# Without a terminal the demo target fails, after the program is built: a
# pipeline must not take a demo that never ran for one that did.
if (cmake -S . -B build && cmake --build build --target demo) </dev/null >"$clone/demo.log" 2>&1; then
  fail "the demo's build ended with status 0 without a terminal"
elif [[ -x build/quentaro ]]; then
  pass "the demo's build made the program, then failed for want of a terminal"
else
  fail "the demo's build failed before the program was made:"
  tail -20 "$clone/demo.log"
fi
refusal=$(grep -c '^demo: not run: the option editor needs a terminal' "$clone/demo.log")
[[ $refusal == 1 ]] && pass "without a terminal the demo is refused in one line" ||
  fail "the demo's refusal is not there once: $(tail -5 "$clone/demo.log")"
if tools/test.sh </dev/null >"$clone/test.log" 2>&1; then
  pass "tools/test.sh passes after the demo, in its build folder"
else
  fail "tools/test.sh failed after the demo:"
  grep -B2 -A25 -E '^\[  FAILED  \]|: Failure$|^FAIL' "$clone/test.log" | head -150
  tail -15 "$clone/test.log"
fi
skipped=$(grep -E '\(Skipped\)|\*\*\*Skipped' "$clone/test.log")
[[ -z $skipped ]] && pass "no test was skipped" || fail "tests skipped: $skipped"
[[ $failures == 0 ]]
