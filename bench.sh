#!/usr/bin/env bash
# Installs what the benchmarks need (OpenCV is a benchmark-only peer), builds
# them in build/bench (Release) and runs them (one thread and all threads;
# see README.md for how to read the table).
#   ./bench.sh              run every benchmark
#   ./bench.sh filters      run bench/filters_bench only (any name prefix)
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRA_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
export OMP_NUM_THREADS=1
for exe in build/bench/bench/*_bench; do
    name=$(basename "$exe")
    if [ $# -gt 0 ] && [[ "$name" != "$1"* ]]; then continue; fi
    echo "== $name"
    "$exe" --benchmark_counters_tabular=true
done
