#!/usr/bin/env bash
# Debug build of the tests with AddressSanitizer and UndefinedBehaviorSanitizer, then a run of the
# tests of the chosen labels. Debug keeps JUCE's jassert and leak detector on: a failed jassert
# fails its test, a leaked JUCE object fails its program at exit (tests/support/TestMain.cpp); any
# address error, leak or undefined behaviour ends the program with a report.
#
#   QB_SANITIZE_LABELS  ctest label expression of the tests to build and run
#                       (default "dsp|engine|stress": everything that needs no display)
#   QB_SANITIZE_BUILD_DIR  default build-asan/
#   QB_JOBS             parallel compile and test jobs (default: all cores)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

build="${QB_SANITIZE_BUILD_DIR:-$here/build-asan}"
jobs="${QB_JOBS:-$(nproc)}"
labels="${QB_SANITIZE_LABELS:-dsp|engine|stress}"
source "$here/scripts/ccache-env.sh"

# The warning gate under clang too (the fuzzers build with clang).
QB_JOBS="$jobs" bash "$here/scripts/check-clang-warnings.sh"

targets=()
for label in ${labels//|/ }; do
    targets+=("qb_tests_$label")
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQB_SANITIZE_ADDRESS=ON -DQB_BUILD_BENCH=OFF
# JUCE runs a helper it builds (the LV2 manifest writer) during the build: no leak report there.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

cd "$build"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1"
run=(ctest --output-on-failure --parallel "$jobs" --timeout 900 -L "^($labels)\$")
if [[ "$labels" =~ gui|host ]]; then
    xvfb-run -a --server-args="-screen 0 1600x1000x24" "${run[@]}"
else
    env -u DISPLAY -u WAYLAND_DISPLAY "${run[@]}"
fi
