#!/usr/bin/env bash
# Builds (when needed) and runs every test: unit tests, end-to-end tests of
# the command-line mode, and the terminal tests inside tmux. Tests write only
# into their own temporary folders: a run that leaves the work tree changed
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null && [ ! -f build/CMakeCache.txt ] && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" >/dev/null
cmake --build build -j "$jobs"
before=$(tools/tree_state.sh)
ctest --test-dir build --output-on-failure -j "$jobs"
after=$(tools/tree_state.sh)
if [ "$before" != "$after" ]; then
  echo "the tests changed the work tree:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
