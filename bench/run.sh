#!/usr/bin/env bash
# Builds what the benchmarks need, runs every one of them and writes
# docs/PERFORMANCE.md. Installs the few Debian packages they need when they
# are missing (Google Benchmark, mawk, a C compiler, Python 3; the list is
# tools/packages.txt).
# Usage: bench/run.sh [--rounds N] [--out FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_packages.sh bench

cmake -S . -B build-bench -G Ninja -DQUENTARO_TESTS=OFF -DQUENTARO_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)"
exec python3 bench/run.py --build build-bench "$@"
