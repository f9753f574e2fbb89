#!/usr/bin/env bash
# Building the program alone, or the demo, makes everything the installation
# takes from the build folder (the program, its help file, the compressed man
# page and changelog), so that "--target quentaro" and then "cmake --install"
# work in a fresh build folder; the help file's compilation is among the
# steps. Ninja lists a target's commands without running them, so the check
# costs one configuration of a build folder of its own, whatever generator
# the enclosing build uses.
# Usage: program_targets_make_installed_files.sh <source dir> <cmake> <c++ compiler>
set -euo pipefail
source_dir=${1:?source dir}
cmake=${2:?cmake}
compiler=${3:?c++ compiler}

if ! command -v ninja >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: ninja is not installed"
    exit 1
  fi
  echo "SKIP: ninja is not installed (only Ninja lists a target's commands without building)"
  exit 77
fi

tree=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-targets-XXXXXX")
trap 'rm -rf "$tree"' EXIT
"$cmake" -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
  -DQUENTARO_TESTS=OFF >/dev/null

# The files that cmake --install copies out of the build folder (not its
# own list of what it installed).
mapfile -t installed < <(grep -o "\"$tree/[^\"\$]*\"" "$tree/cmake_install.cmake" | tr -d '"' | sort -u)
if [ "${#installed[@]}" -lt 4 ]; then
  echo "FAIL: the installation takes only ${#installed[@]} files from the build folder: ${installed[*]}"
  exit 1
fi

failures=0
for target in quentaro demo; do
  steps=$(ninja -C "$tree" -t commands "$target" 2>&1)
  if grep -q "help_compiler .*/data/help/quentaro-help.txt .*/share/quentaro/QUENTARO.DAT" <<<"$steps"; then
    echo "PASS: --target $target compiles the help file"
  else
    echo "FAIL: --target $target does not compile the help file"
    failures=$((failures + 1))
  fi
  for file in "${installed[@]}"; do
    relative=${file#"$tree"/}
    if grep -qE "(^|[ \"'>])($file|$relative)([ \"']|\$)" <<<"$steps"; then
      echo "PASS: --target $target makes $relative"
    else
      echo "FAIL: --target $target does not make $relative, which the installation takes"
      failures=$((failures + 1))
    fi
  done
  [ "$failures" -eq 0 ] || { echo "its steps:"; echo "$steps"; }
done
[ "$failures" -eq 0 ]
