#!/usr/bin/env bash
# Where --where finds the help file: beside the built program, and in an
# installation as a plain path (PREFIX/share/quentaro, no "bin/.."); and
# without /proc (as in a chroot) from argv[0], be it a path, a relative path
# or a name found along PATH.
# Usage: help_file_found_test.sh <build dir> <cmake>
set -uo pipefail
build=${1:?build dir}
cmake=${2:?cmake}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"
cd "$work/drive" || exit 1
# The whole folder is drive C:, so that a run may start in any folder of it.
export QUENTARO_DRIVES="C=$work" LC_ALL=C.UTF-8

# The host path --where gives the help file.
help_row() { "$@" --where | awk '$1 == "QUENTARO.DAT" { print $NF }'; }

built=$(cd "$build" && pwd -P)/share/quentaro/QUENTARO.DAT
row=$(help_row "$build/quentaro")
[[ $row == "$built" ]] && pass "the build's help file: $row" || fail "the build's help file: $row, not $built"

"$cmake" --install "$build" --prefix "$work/usr" >/dev/null || fail "cmake --install"
installed=$(cd "$work/usr" && pwd -P)/share/quentaro/QUENTARO.DAT
row=$(help_row "$work/usr/bin/quentaro")
[[ $row == "$installed" ]] && pass "the installation's help file, as a plain path: $row" ||
  fail "the installation's help file: $row, not $installed"

# Without /proc: a mount namespace of our own with an empty /proc. A
# sanitized build cannot start without it (the sanitizers read its maps).
if grep -q '^QUENTARO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "ok: not run without /proc: a sanitized program needs /proc to start"
  exit $((failures > 0))
fi
if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null ||
  ! unshare --mount --propagation private true 2>/dev/null; then
  if [[ ${CI:-} == true ]]; then
    fail "cannot hide /proc (needs the super-user and unshare)"
  else
    echo "SKIP: cannot hide /proc (needs the super-user and unshare); the rest passed"
    [[ $failures -eq 0 ]] && exit 77
  fi
  exit 1
fi
without_proc() {  # folder, command...
  unshare --mount --propagation private sh -c 'mount -t tmpfs none /proc && cd "$1" && shift && exec "$@"' \
    sh "$@"
}
row=$(without_proc "$work/drive" "$work/usr/bin/quentaro" --where | awk '$1 == "QUENTARO.DAT" { print $NF }')
[[ $row == "$installed" ]] && pass "without /proc, from the program's path: $row" ||
  fail "without /proc, from the program's path: $row, not $installed"
row=$(without_proc "$work/usr" bin/quentaro --where | awk '$1 == "QUENTARO.DAT" { print $NF }')
[[ $row == "$installed" ]] && pass "without /proc, from a relative path: $row" ||
  fail "without /proc, from a relative path: $row, not $installed"
row=$(PATH="$work/usr/bin:/usr/bin:/bin" without_proc "$work/drive" quentaro --where |
  awk '$1 == "QUENTARO.DAT" { print $NF }')
[[ $row == "$installed" ]] && pass "without /proc, from PATH: $row" ||
  fail "without /proc, from PATH: $row, not $installed"
[[ $failures -eq 0 ]]
