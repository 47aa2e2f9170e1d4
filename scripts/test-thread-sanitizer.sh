#!/usr/bin/env bash
# Debug build with ThreadSanitizer (at -O1) of the tests where a host's threads meet the message
# thread and the audio thread, then a run of them: a host thread preparing at other rates and
# block sizes, automating and loading while the rack window shows each kind's editor and the
# audio plays (rack_editor_refresh_tests), the EQ analyser and processor prepared on a host thread
# while the message thread drains (eq_tests), the rack's concurrency and stress tests
# (rack_engine_stress_tests), the host-thread timers and JUCE's value tree state built on a host
# thread while the message thread runs timers (foundation_processing_tests), and the host tests that load the built bundles and call them from
# the host's threads: parameters, latency, state, odd blocks and a rate change, automation, both
# bypasses (plugin_host_tests' PluginInHost, PluginInLv2Host and PluginInVst3Host). The host tests
# of the rack window (pointer, screen and keyboard timing) are left to the other builds: the
# sanitizer's slowdown breaks their waits, not the plug-in.
#
# Any data race, lock-order inversion or use of a freed object fails its program when it exits.
# The suppressions (scripts/thread-sanitizer.supp) name races inside JUCE only, each with its
# reason; a report in our own code is mended, never suppressed. As in scripts/test-sanitizers.sh,
# the set-up runs first and the views and the hosted plug-in each get a virtual display of their
# own. A separate full build of the library and JUCE (build-tsan/).
#
#   QB_TSAN_BUILD_DIR  default build-tsan/
#   QB_TSAN_TESTS      ctest regular expression of the tests to run (default: those above)
#   QB_JOBS            parallel compile and test jobs (default: all cores)
#   QB_STRESS_MS       how long each stress test races (default here 3000)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"

build="${QB_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${QB_JOBS:-$(nproc)}"
targets=(eq_tests rack_editor_refresh_tests rack_engine_stress_tests foundation_processing_tests plugin_host_tests)
tests="${QB_TSAN_TESTS:-^(eq_tests\.|rack_editor_refresh_tests\.|rack_engine_stress_tests\.|foundation_processing_tests\.|Formats/PluginInHost\.|PluginInLv2Host\.|PluginInVst3Host\.)}"
source "$here/scripts/ccache-env.sh"
source "$here/scripts/virtual-display.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQB_SANITIZE_THREAD=ON -DQB_BUILD_BENCH=OFF
# JUCE runs a helper it builds (the LV2 manifest writer, which loads the plug-in) during the
# build: what it reports there is not a test's.
TSAN_OPTIONS=report_bugs=0 cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

cd "$build"
export TSAN_OPTIONS="suppressions=$here/scripts/thread-sanitizer.supp:second_deadlock_stack=1:history_size=4"
export QB_STRESS_MS="${QB_STRESS_MS:-3000}"
start_virtual_displays "$jobs"
env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure --parallel "$jobs" --timeout 1800 -R "$tests" \
    "${qb_display_ctest_args[@]}"
