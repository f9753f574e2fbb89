#!/usr/bin/env bash
# Builds what the benchmarks need, runs every one of them and writes
# docs/PERFORMANCE.md. Installs the few Debian packages they need when they
# are missing (Google Benchmark, mawk, a C compiler, Python 3).
# Usage: bench/run.sh [--rounds N] [--out FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v cc >/dev/null || need+=(gcc)
command -v c++ >/dev/null || need+=(g++)
command -v mawk >/dev/null || need+=(mawk)
command -v python3 >/dev/null || need+=(python3)
command -v mcopy >/dev/null || need+=(mtools)
[ -x /usr/sbin/mkfs.fat ] || need+=(dosfstools)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/ncursesw/curses.h ] || need+=(libncurses-dev)
if [ "${#need[@]}" -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

cmake -S . -B build-bench -G Ninja -DQUENTARO_TESTS=OFF -DQUENTARO_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)"
exec python3 bench/run.py --build build-bench "$@"
