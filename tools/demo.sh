#!/usr/bin/env bash
# Opens QUENTARO on a fresh copy of the bundled demo drive, so trying it never
# changes the repository. Without arguments the option editor opens; with
# arguments the command-line mode runs them. Either way the start-up files
# written are shown at the end.
# Usage: demo.sh <quentaro binary> <demo drive folder> [arguments]
set -euo pipefail
binary=$1
source=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-demo-XXXXXX")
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
echo "---- (exit status $status; the drive stays at $work)"
exit "$status"
