#!/usr/bin/env bash
# Builds everything (library, plug-in, tests, benchmarks) and runs the whole test suite.
# Gates before the build: formatting, no GUI code on the audio side, no source that points at
# the design documents, and clang's warnings over the sources the last commits changed. The build
# itself fails on -Wall -Wextra warnings in our code (cmake/QbWarnings.cmake); clang's pass over
# every source (scripts/check-clang-warnings.sh) runs with the sanitizer build, as it costs a cold
# two-core run about twelve minutes.
#
#   QB_CLANG_CHECK_COMMITS  how many commits back (first parents: a merge counts once) the clang
#                           gate looks (default 10; 0 skips it)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/check-format.sh"
bash "$here/scripts/check-engine-includes.sh"
bash "$here/scripts/check-source-wording.sh"

# clang warns where GCC does not, and the fuzzers build with clang: a commit that brings such a
# warning fails here, not first in the next sanitizer run. Without the history (a tarball, a
# shallow clone) every source is checked.
commits="${QB_CLANG_CHECK_COMMITS:-10}"
if [ "$commits" != "0" ]; then
    since="$(git -C "$here" rev-list --first-parent --skip="$commits" --max-count=1 HEAD 2> /dev/null || true)"
    QB_CLANG_CHECK_SINCE="$since" bash "$here/scripts/check-clang-warnings.sh"
fi

build="${QB_BUILD_DIR:-$here/build}"
jobs="${QB_JOBS:-$(nproc)}"
source "$here/scripts/ccache-env.sh"
source "$here/scripts/virtual-display.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"
cd "$build"

# Every test carries one of the labels qb_add_test knows (cmake/QbHelpers.cmake).
unlabelled="$(ctest -N -LE '^(dsp|engine|gui|host|stress)$' | sed -n 's/^ *Test *#[0-9]*: //p')"
if [ -n "$unlabelled" ]; then
    echo "test: these tests carry no label (qb_add_test LABEL …):" >&2
    echo "$unlabelled" | sed 's/^/  /' >&2
    exit 1
fi

# Only views and the hosted plug-in (which opens editors) get a display: a virtual one each, of a
# pool with one display per job that CTest gives out (scripts/virtual-display.sh), so no two tests
# share a display at once. The rest runs without any, so a test that needs one without its label
# fails here.
start_virtual_displays "$jobs"
env -u DISPLAY -u WAYLAND_DISPLAY \
    ctest --output-on-failure --parallel "$jobs" --timeout 900 "${qb_display_ctest_args[@]}"
stop_virtual_displays

# The sanitizer build of the same tests (scripts/test-sanitizers.sh); QB_SANITIZERS=0 skips it.
if [ "${QB_SANITIZERS:-0}" = "1" ]; then
    bash "$here/scripts/test-sanitizers.sh"
fi
