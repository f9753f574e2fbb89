#!/usr/bin/env bash
# Opens QUENTARO on a fresh copy of the bundled demo drive, so trying it never
# changes the repository. Without arguments the option editor opens; with
# arguments the command-line mode runs them. Either way the start-up files
# written are shown at the end, and the copy is removed.
# Usage: demo.sh <quentaro binary> <demo drive folder> [arguments]
set -euo pipefail
binary=$1
source=$2
shift 2
# The editor takes the terminal over: without one the demo is refused in
# one line before anything is made. The status says so too (a script or a
# pipeline must not take a demo that never ran for one that did); the build
# tool adds its own line about the failed target after it.
if [ "$#" -eq 0 ] && { [ ! -t 0 ] || [ ! -t 1 ]; }; then
  echo "demo: not run: the option editor needs a terminal (standard input and output); --target demo-cli runs the command-line mode without one" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$source"/. "$work"/
cd "$work"
export QUENTARO_DRIVES="C=$work"
unset QUENTARO_PATH
echo "Demo drive C: is $work"
echo "Running: quentaro $*"
status=0
"$binary" "$@" || status=$?
written=0
for file in CONFIG.SYS AUTOEXEC.BAT FDCONFIG.SYS FDAUTO.BAT; do
  if [ -f "$file" ]; then
    echo "---- C:\\$file"
    tr -d '\r' <"$file"
    written=1
  fi
done
[ "$written" -eq 1 ] || echo "---- nothing was written (the run was abandoned)"
echo "---- (exit status $status; the demo drive $work is removed)"
exit "$status"
