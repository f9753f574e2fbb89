#!/usr/bin/env bash
# tools/mutants.sh tells a stale patch (one that no longer applies) apart
# from a fault the tests missed: its own status, 3, and its own summary
# line, and nothing is built for it.
#
#   mutants_stale_test.sh SOURCE_DIR
set -u
source_dir="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/quentaro-mutants-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The copy's tests run the program as other users too, who must reach it.
chmod 755 "$work"

fail() {
  echo "FAIL: $*" >&2
  echo "--- output:" >&2
  cat "$work/out" >&2
  exit 1
}

# A patch whose context is in no file of the tree.
cat >"$work/moved_on.patch" <<'PATCH'
A fault in code that is no longer there.

--- a/src/core/option_sets.cpp
+++ b/src/core/option_sets.cpp
@@ -1,3 +1,3 @@
 this line is not in the file
-nor is this one
+so the patch cannot apply
 and the context ends here
PATCH

TMPDIR="$work" bash "$source_dir/tools/mutants.sh" "$work/moved_on.patch" >"$work/out" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "status $status, not 3"
grep -qx '  moved_on                         STALE: no longer applies' "$work/out" ||
  fail "no line naming the stale patch"
grep -qx 'mutants: 1 planted, 0 caught, 0 not caught, 1 stale, 0 do not build' "$work/out" ||
  fail "no count line"
grep -qx 'mutants: stale, no longer apply: moved_on' "$work/out" || fail "no stale summary line"
grep -q 'not caught:' "$work/out" && fail "the stale patch is reported as a survivor"
grep -q 'building the unchanged copy' "$work/out" && fail "a build was started for a stale patch"
# The scratch copy is gone; only this test's own files are left.
[ "$(ls "$work")" = "$(printf 'moved_on.patch\nout')" ] || fail "left behind: $(ls "$work")"

# A patch that is not there is a usage fault, status 2.
TMPDIR="$work" bash "$source_dir/tools/mutants.sh" "$work/missing.patch" >"$work/out" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "status $status for a missing patch, not 2"
echo "ok"
