#!/usr/bin/env bash
# The warning gate under clang: the fuzzers build with clang, and clang warns where GCC does not
# (an unused constant, a field a local shadows, an int silently made a float). Every source of
# ours (library, plug-in, tests, benchmarks, tools, fuzzers) is compiled by clang into an object
# file with the flags its own build uses (the gate's -Wall -Wextra and JUCE's recommended list),
# and any warning or error fails. Objects, not only the front end: clang refuses some code only
# while it generates it (an AVX builtin, or an AVX vector passed between functions, outside a
# function compiled for AVX), which a syntax check never sees.
#
# Cheap: the build directory (default build-clang-check/) is configured, not built (only its
# generated headers are made); the objects are made without optimisation into the gate's own
# folder and never linked; JUCE's headers are parsed once per set of flags into a precompiled
# header; and every call goes through ccache, so a source whose text and headers did not change
# costs a cache lookup.
#
#   QB_CLANG_CHECK_DIR    default build-clang-check/
#   QB_JOBS               parallel checks (default: all cores)
#   QB_CLANG_CHECK_SINCE  a git revision: check only the sources changed since it (and those that
#                         include a header changed since it); default: every source. CI uses it
#                         (scripts/test.sh), where a cold cache makes the whole tree cost minutes.
#
# A failure prints clang's warnings: fix the code as the warning says (rename what shadows, drop
# what is unused, nullptr for a null pointer, a cast where an int meets a float).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QB_CLANG_CHECK_DIR:-$here/build-clang-check}"
jobs="${QB_JOBS:-$(nproc)}"

if ! command -v clang++ >/dev/null 2>&1; then
    echo "check-clang-warnings: clang++ is missing (bash scripts/setup.sh installs it)" >&2
    exit 1
fi
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="ccache"
fi
# The precompiled headers below come from the cache too, so they are the same files on every run.
source "$here/scripts/ccache-env.sh"

# Configures a clang tree in $1, unity test programs $2 (ON or OFF), without the build's own
# precompiled headers, and makes the headers the build generates (the embedded fonts' index).
configure_clang_tree()
{
    local configured
    configured="$(cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DQB_PRECOMPILED_HEADERS=OFF -DQB_UNITY_TESTS="$2" 2>&1)" ||
        { echo "$configured" >&2; exit 1; }
    local generated
    mapfile -t generated < <(ninja -C "$1" -t targets all | sed -n 's#^\([^/][^:]*\.h\): CUSTOM_COMMAND$#\1#p')
    if [ "${#generated[@]}" -gt 0 ]; then
        ninja -C "$1" "${generated[@]}" > /dev/null
    fi
}

# One command per source file: no unity test programs, and the precompiled headers made here.
configure_clang_tree "$build" OFF

work="$build/clang-check"
rm -rf "$work"
mkdir -p "$work/checks" "$work/objects"

# One compile command per source of ours, as ninja would run it, without the launcher, the
# outputs, the optimisation level and the flags that only matter to linking.
ninja -C "$build" -t commands | grep -E " -c $here/(foundation|modules|rack|plugin|tests|bench|tools)/[^ ]+\.cpp\$" |
    sed -E 's#^[^ ]*ccache ##; s# -o [^ ]+##; s# -MD -MT [^ ]+ -MF [^ ]+##; s# -c ([^ ]+)# \1#;
            s# -f(PIC|PIE|visibility=[a-z]+|visibility-inlines-hidden)##g; s# -O[0-9s]##g' |
    sort -u > "$work/commands"
# The fuzzers build only with -DQB_BUILD_FUZZERS=ON: they take the flags of the test support
# library they share.
support="$(grep -m1 -E " $here/tests/support/[^ ]+\.cpp\$" "$work/commands" || true)"
if [ -n "$support" ]; then
    while IFS= read -r fuzzer; do
        printf '%s %s\n' "${support% *}" "$fuzzer" >> "$work/commands"
    done < <(find "$here/tests" -name '*Fuzzer.cpp' | sort)
fi
# Only what changed since a revision: a changed source, or one that includes a changed header
# (a header's warnings show in the sources that include it).
if [ -n "${QB_CLANG_CHECK_SINCE:-}" ]; then
    mapfile -t changed < <(git -C "$here" diff --name-only --diff-filter=d "$QB_CLANG_CHECK_SINCE" -- \
        foundation modules rack plugin tests bench tools)
    : > "$work/changed"
    for file in "${changed[@]}"; do
        case "$file" in
            *.cpp) echo "$here/$file" >> "$work/changed" ;;
            *.h)
                git -C "$here" grep -l -F "#include \"$file\"" -- '*.cpp' | sed "s#^#$here/#" \
                    >> "$work/changed" || true
                ;;
        esac
    done
    awk 'NR == FNR { keep[$0] = 1; next } { n = split($0, word, " "); if (word[n] in keep) print }' \
        "$work/changed" "$work/commands" > "$work/commands.changed"
    mv "$work/commands.changed" "$work/commands"
    if [ ! -s "$work/commands" ]; then
        echo "check-clang-warnings: no source of ours changed since $QB_CLANG_CHECK_SINCE"
        exit 0
    fi
fi
count="$(wc -l < "$work/commands")"
if [ "$count" -eq 0 ]; then
    echo "check-clang-warnings: found no sources of ours in $build" >&2
    exit 1
fi

# JUCE's headers, once for each set of flags that many sources share; a set whose flags JUCE's
# headers do not build with (a program without JUCE) checks its sources without. A precompiled
# header names the file it was made from, and the cache serves one made in another checkout, so
# that file lies outside every checkout, in one place per user, and is written only when its text
# changes (clang then finds it as the header recorded it).
juceHeader="${XDG_CACHE_HOME:-$HOME/.cache}/qb-clang-check/juce.h"
mkdir -p "$(dirname "$juceHeader")"
printf '%s\n' '#include <juce_audio_processors/juce_audio_processors.h>' \
    '#include <juce_audio_utils/juce_audio_utils.h>' '#include <juce_dsp/juce_dsp.h>' \
    '#include <juce_gui_extra/juce_gui_extra.h>' > "$work/juce.h"
if ! cmp -s "$work/juce.h" "$juceHeader"; then
    mv "$work/juce.h" "$juceHeader.$$" && mv "$juceHeader.$$" "$juceHeader"
fi
declare -A pchOf
n=0
while read -r sources flags; do
    n=$((n + 1))
    if [ "$sources" -ge 8 ] &&
        bash -c "$launcher $flags -Xclang -fno-pch-timestamp -x c++-header $juceHeader -o $work/juce-$n.pch" \
            2> /dev/null; then
        pchOf["$flags"]="-include-pch $work/juce-$n.pch"
    fi
done < <(sed -E 's# [^ ]+$##' "$work/commands" | sort | uniq -c | sort -rn)

n=0
while IFS= read -r command; do
    n=$((n + 1))
    source="${command##* }"
    flags="${command% *}"
    printf '%s %s -O0 -Werror %s -c %q -o %q > %q 2>&1 || echo %q >> %q\n' "$launcher" "$flags" \
        "${pchOf["$flags"]:-}" "$source" "$work/objects/$n.o" "$work/checks/$n.log" "$source" "$work/failed" \
        > "$work/checks/$n.sh"
done < "$work/commands"

# Each test program also builds as one translation unit (cmake/QbBuildSpeed.cmake), where one
# file's names meet another's: a local that shadows a name of a file before it warns only there.
# Its batches, as CMake writes them for a unity configuration of the same tree, are checked the
# same way, front end only (the objects above hold what code generation refuses); where only
# changed sources are checked, the batches that include one of them.
unity="$build-unity"
configure_clang_tree "$unity" ON
ninja -C "$unity" -t commands | grep -E " -c [^ ]+/Unity/unity_[0-9]+_cxx\.cxx\$" |
    sed -E 's#^[^ ]*ccache ##; s# -o [^ ]+##; s# -MD -MT [^ ]+ -MF [^ ]+##; s# -c ([^ ]+)# \1#;
            s# -f(PIC|PIE|visibility=[a-z]+|visibility-inlines-hidden)##g; s# -O[0-9s]##g' |
    sort -u > "$work/batches"
if [ -n "${QB_CLANG_CHECK_SINCE:-}" ]; then
    : > "$work/batches.changed"
    while IFS= read -r command; do
        batch="${command##* }"
        if grep -h -o '#include "[^"]*"' "$batch" | sed 's/^#include "//; s/"$//' | grep -qxF -f "$work/changed"; then
            echo "$command" >> "$work/batches.changed"
        fi
    done < "$work/batches"
    mv "$work/batches.changed" "$work/batches"
fi
batches="$(wc -l < "$work/batches")"
n=0
while IFS= read -r command; do
    n=$((n + 1))
    source="${command##* }"
    flags="${command% *}"
    printf '%s -fsyntax-only -Werror %s > %q 2>&1 || echo %q >> %q\n' "$flags" "$source" \
        "$work/checks/unity-$n.log" "$source" "$work/failed" > "$work/checks/unity-$n.sh"
done < "$work/batches"

find "$work/checks" -name '*.sh' -print0 | xargs -0 -n 1 -P "$jobs" bash

if [ -s "$work/failed" ]; then
    cat "$work"/checks/*.log >&2
    echo "check-clang-warnings: clang warns in these sources of ours (see above):" >&2
    sed "s#^$here/#  #" "$work/failed" | sort >&2
    exit 1
fi
rm -rf "$work/objects"
echo "check-clang-warnings: $count sources of ours compile without a warning under clang, and $batches test programs as one translation unit each"
