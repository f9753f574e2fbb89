#!/usr/bin/env bash
# The README's quick start in a fresh clone of the committed tree, in its
# order: the demo's build (the default generator, no terminal, so the
# program is built and the demo refused, in its one line and with a failure
# status), then tools/test.sh in the same build folder, which must pass and
# skip nothing.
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
if cmake -S . -B build </dev/null >"$clone/demo.log" 2>&1; then
  pass "the configuration ends with status 0"
else
  fail "the configuration failed:"
  tail -20 "$clone/demo.log"
fi
# Without a terminal the demo never runs, and its status says so; the
# program it would have run is built all the same.
if cmake --build build --target demo </dev/null >>"$clone/demo.log" 2>&1; then
  fail "the demo's build ended with status 0 although the demo was refused"
else
  pass "the demo's build ends with a failure status without a terminal"
fi
[[ -x build/quentaro && -f build/share/quentaro/QUENTARO.DAT ]] &&
  pass "the demo's build made the program and its help file" ||
  fail "the demo's build did not make the program and its help file"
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
