#!/usr/bin/env bash
# Benchmark: Varnick's scan against fdupes, jdupes, rdfind and rmlint on generated trees.
#   bench/run.sh [bench.py options]     e.g. bench/run.sh --runs 5 --which abc
# Installs the peers, hyperfine, GNU time and stress-ng (Debian), builds Varnick (Release): the
# program, its headless scan driver and the results window's bench; generates the trees in a
# temporary directory (about 46 GiB for all twelve; tree c is scaled down when the disk has
# less room), times every tool at idle and under load, the windowed program against the driver,
# tree l again on two cores, and the load of a lists file of 1,000,000 records, and writes
# bench/RESULTS.md. All trees take about an hour and a quarter with --runs 2 (bench.py prints an
# estimate as it starts): run it in the background, or pick trees with --which. The figures at
# idle need idle cores: run nothing else meanwhile.
# On fewer cores: taskset -c 0,1 bench/run.sh ... (every tool inherits the affinity, and the
# results say how many cores the run had).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(fdupes jdupes rdfind rmlint hyperfine time stress-ng python3)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build/bench-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNICK_TESTS=OFF \
    -DVARNICK_BENCH=ON > /dev/null
if ! cmake --build build/bench-release --target varnick_bench varnick varnick_results_bench \
    -j "$(nproc)" > build/bench-build.log 2>&1; then
    cat build/bench-build.log >&2
    exit 1
fi

exec python3 bench/bench.py --driver build/bench-release/bench/varnick_bench \
    --program build/bench-release/src/varnick \
    --results-bench build/bench-release/bench/varnick_results_bench "$@"
