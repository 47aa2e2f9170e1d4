#!/usr/bin/env bash
# Builds everything (library, plug-in, tests, benchmarks) and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/check-format.sh"

build="${QB_BUILD_DIR:-$here/build}"
jobs="${QB_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
cd "$build"
# Tests that need a display run under a virtual one.
xvfb-run -a --server-args="-screen 0 1600x1000x24" \
    ctest --output-on-failure --parallel "$jobs" --timeout 900
