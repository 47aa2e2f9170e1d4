#!/usr/bin/env bash
# Debug build of the tests with AddressSanitizer and UndefinedBehaviorSanitizer (at -O1), then a
# run of the tests of the chosen labels. Debug keeps JUCE's jassert and leak detector on: a failed
# jassert fails its test unless the test expects it (tests/support/ExpectedAssertion.h), a leaked
# JUCE object fails its program at exit (tests/support/TestMain.cpp); any address error, leak or
# undefined behaviour ends the program with a report. As in scripts/test.sh, the set-up runs first
# (scripts/setup.sh: packages and the brand fonts), and the views and the hosted plug-in (labels gui
# and host) each get a virtual display of their own (scripts/virtual-display.sh), everything else
# runs without one.
#
#   QB_SANITIZE_LABELS  ctest label expression of the tests to build and run
#                       (default "dsp|engine|stress|gui|host": every test)
#   QB_SANITIZE_BUILD_DIR  default build-asan/
#   QB_JOBS             parallel compile and test jobs (default: all cores)
#   QB_SANITIZE_THREADS 0 skips the ThreadSanitizer build and run (scripts/test-thread-sanitizer.sh)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"

build="${QB_SANITIZE_BUILD_DIR:-$here/build-asan}"
jobs="${QB_JOBS:-$(nproc)}"
labels="${QB_SANITIZE_LABELS:-dsp|engine|stress|gui|host}"
source "$here/scripts/ccache-env.sh"
source "$here/scripts/virtual-display.sh"

# The warning gate under clang too (the fuzzers build with clang): every source compiled into an
# object, so what clang refuses only while generating code fails here as well.
QB_JOBS="$jobs" bash "$here/scripts/check-clang-warnings.sh"

displayed=0
targets=()
for label in ${labels//|/ }; do
    case "$label" in
        gui | host) displayed=1 ;;
    esac
    targets+=("qb_tests_$label")
done

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQB_SANITIZE_ADDRESS=ON -DQB_BUILD_BENCH=OFF
# JUCE runs a helper it builds (the LV2 manifest writer) during the build: no leak report there.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

# The ThreadSanitizer build and run of the tests where a host's threads meet the message and
# audio threads (scripts/test-thread-sanitizer.sh, build-tsan/; QB_SANITIZE_THREADS=0 skips it).
if [ "${QB_SANITIZE_THREADS:-1}" = "1" ]; then
    QB_JOBS="$jobs" bash "$here/scripts/test-thread-sanitizer.sh"
fi

cd "$build"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1"
run=(env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure --parallel "$jobs" --timeout 900 -L "^($labels)\$")
if [ $displayed -eq 1 ]; then
    start_virtual_displays "$jobs"
    run+=("${qb_display_ctest_args[@]}")
fi

# LeakSanitizer's own tracer can crash at a program's exit while other threads are still winding
# down ("LeakSanitizer has encountered a fatal error"): the tool failed, not the test, and only
# then are the failed tests run once more.
log="$(mktemp)"
if "${run[@]}" 2>&1 | tee "$log"; then
    rm -f "$log"
    exit 0
fi
if grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
    rm -f "$log"
    echo "test-sanitizers: LeakSanitizer's tracer failed at a program's exit; the failed tests run once more"
    "${run[@]}" --rerun-failed
    exit
fi
rm -f "$log"
exit 1
