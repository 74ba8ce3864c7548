#!/usr/bin/env bash
# The engine of this tree against the engine of a commit, side by side in one
# run: builds the commit's plug-in for release in a scratch folder (an export
# of the commit, no checkout), builds this tree's plug-in and
# bench_EngineVersusBench in build/release, and runs the benchmark, which
# alternates the two plug-ins and prints the median time of each and the
# speedup at 48 and 96 kHz, then the largest sample difference of their
# renders.
#
#   tools/engine-versus.sh [COMMIT] [extra benchmark options]
#
# COMMIT defaults to 4f15c3a. ROVOV_VERSUS_DIR (default /tmp/rovov-versus)
# holds the scratch build; ROVOV_BASELINE_CLAP, when set, names an already
# built baseline plug-in instead; ROVOV_CPUS (default 2-7) the cores it runs on.
set -euo pipefail

commit=${1:-4f15c3a}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${ROVOV_VERSUS_DIR:-/tmp/rovov-versus}/$(git -C "$root" rev-parse --short "$commit")
cpus=${ROVOV_CPUS:-2-7}
jobs=${JOBS:-6}
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

baseline=${ROVOV_BASELINE_CLAP:-}
if [ -z "$baseline" ]; then
    if [ ! -d "$scratch/src" ]; then
        mkdir -p "$scratch/src"
        git -C "$root" archive "$commit" | tar -x -C "$scratch/src"
    fi
    cmake -S "$scratch/src" -B "$scratch/build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > /dev/null
    taskset -c "$cpus" cmake --build "$scratch/build" -j "$jobs" --target rovov_clap > /dev/null
    baseline="$scratch/build/Rovov 2.clap"
fi

cmake -S "$root" -B "$root/build/release" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > /dev/null
taskset -c "$cpus" cmake --build "$root/build/release" -j "$jobs" --target rovov_clap bench_EngineVersusBench > /dev/null

ROVOV_BASELINE_CLAP="$baseline" \
ROVOV_CURRENT_CLAP="$root/build/release/Rovov 2.clap" \
    taskset -c "$cpus" "$root/build/release/bench/bench_EngineVersusBench" "$@"
