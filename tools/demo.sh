#!/usr/bin/env bash
# Opens QUENTARO on a fresh copy of the bundled demo drive, so trying it never
# changes the repository. Usage: demo.sh <quentaro binary> <demo drive folder> [arguments]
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
if [ "$#" -eq 0 ]; then
  set -- B+ D+
  echo "Running: quentaro $*"
fi
status=0
"$binary" "$@" || status=$?
for file in CONFIG.SYS AUTOEXEC.BAT; do
  if [ -f "$file" ]; then
    echo "---- C:\\$file"
    tr -d '\r' <"$file"
  fi
done
echo "---- (exit status $status; the drive stays at $work)"
exit "$status"
