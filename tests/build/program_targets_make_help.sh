#!/usr/bin/env bash
# The help file is part of the program's build: in a fresh build tree, the
# steps that build the program alone, and those of the demo, include the
# help file's compilation. The build tool lists each target's commands
# without running them, so the check costs one configuration.
# Usage: program_targets_make_help.sh <source dir> <cmake> <generator> <c++ compiler>
set -euo pipefail
source_dir=${1:?source dir}
cmake=${2:?cmake}
generator=${3:?generator}
compiler=${4:?c++ compiler}

if [ "$generator" != Ninja ]; then
  echo "SKIP: only Ninja lists a target's commands without building ($generator)"
  exit 77
fi

tree=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-targets-XXXXXX")
trap 'rm -rf "$tree"' EXIT
"$cmake" -S "$source_dir" -B "$tree" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DQUENTARO_TESTS=OFF >/dev/null

failures=0
for target in quentaro demo; do
  steps=$(ninja -C "$tree" -t commands "$target" 2>&1)
  if grep -q "help_compiler .*/data/help/quentaro-help.txt .*/share/quentaro/QUENTARO.DAT" <<<"$steps"; then
    echo "PASS: --target $target compiles the help file"
  else
    echo "FAIL: --target $target does not compile the help file; its steps:"
    echo "$steps"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
