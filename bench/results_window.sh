#!/usr/bin/env bash
# The results window on a generated result of 1,000,000 files in 300,000 sets, headless:
#   bench/results_window.sh [RUNS]
# Builds the Release driver (bench/results_window_bench.cpp), writes the result once into a
# temporary program directory, then measures it RUNS times (default 3), each in a process of
# its own, and prints each run's figures; then the load of the lists files alone (warm page
# cache) RUNS times (at least 5), each in a process of its own, and the median of those. The
# figures are explained in the driver's header.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"

cmake -S . -B build/bench-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNICK_TESTS=OFF \
    -DVARNICK_BENCH=ON > /dev/null
cmake --build build/bench-release --target varnick_results_bench -j "$(nproc)" > /dev/null

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
driver=build/bench-release/bench/varnick_results_bench
"$driver" --generate "$home" 2> /dev/null
echo "lists file: $(du -h "$home/Profiles/Results Bench.files" | cut -f1)"
for ((i = 1; i <= runs; i++)); do
    echo "--- run $i"
    "$driver" "$home" 2> /dev/null
done

echo "--- the lists alone"
lists_runs=$((runs < 5 ? 5 : runs))
times=()
for ((i = 1; i <= lists_runs; i++)); do
    line="$("$driver" --lists "$home" 2> /dev/null)"
    echo "$line"
    times+=("$(sed -n 's/.* lists_load_seconds=\([0-9.]*\).*/\1/p' <<< "$line")")
done
echo "lists_load_seconds median of $lists_runs: $(printf '%s\n' "${times[@]}" | sort -n |
    sed -n "$(((lists_runs + 1) / 2))p")"
