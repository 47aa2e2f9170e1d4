#!/usr/bin/env bash
# What one more instance of the plug-in costs a JUCE host to create and prepare, counted from
# outside: instructions (callgrind, inclusive, split into the JUCE host, JUCE's VST3 wrapper and
# our own constructor and first preparation) and, when heaptrack is installed, allocations and
# the heap the instance keeps. Each figure is (three instances − one instance) / 2, so loading
# the bundle and what the process shares between racks do not count.
#
#     bench/count-creation.sh [build folder]
#
# Needs valgrind; takes a minute or two.
set -euo pipefail
build=${1:-build}
program="$build/bench/bench_host_create"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for n in 1 3; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg-$n" "$program" $n >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 "$out/cg-$n" >"$out/cg-$n.txt" 2>/dev/null
done

# The largest inclusive count of the first function matching a pattern.
inclusive() {
    awk -v pattern="$2" '$0 ~ pattern { gsub(",", "", $1); if ($1 + 0 > best) best = $1 + 0 } END { print best + 0 }' "$1"
}

row() {
    local label=$1 pattern=$2
    local one three
    one=$(inclusive "$out/cg-1.txt" "$pattern")
    three=$(inclusive "$out/cg-3.txt" "$pattern")
    awk -v l="$label" -v a="$one" -v b="$three" 'BEGIN { printf "%-46s %8.2f M instructions\n", l, (b - a) / 2 / 1e6 }'
}

echo "per extra instance:"
row "whole creation and preparation" "PROGRAM TOTALS"
row "  JUCE host: the plug-in's parameter list" "VST3PluginInstance::initialiseParameterList"
row "  JUCE VST3 wrapper: parameter setup" "JuceVST3EditController::installAudioProcessor"
row "    of which the parameter-group lookup" "AudioProcessorParameterGroup::getGroupsForParameter"
row "  ours: constructor" "createPluginFilter"
row "  ours: first preparation" "RackV3Processor::prepareToPlay"

if command -v heaptrack >/dev/null && command -v heaptrack_print >/dev/null; then
    for n in 1 3; do
        heaptrack -o "$out/ht-$n" "$program" $n >"$out/ht-$n.log" 2>&1
        heaptrack_print -f "$out/ht-$n.zst" -p 0 -a 0 -T 0 -l 0 -n 0 >"$out/ht-$n.txt" 2>/dev/null
    done
    # The first number after `key` on its line.
    field() { awk -v key="$2" 'index($0, key) { sub(/.*: */, ""); print $1 + 0; exit }' "$1"; }
    per() { awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%-46s %8.0f\n", l, (b - a) / 2 }'; }
    per "allocations made (host and plug-in)" "$(field "$out/ht-1.txt" "calls to allocation functions")" \
        "$(field "$out/ht-3.txt" "calls to allocation functions")"
    per "allocations kept (host and plug-in)" "$(field "$out/ht-1.log" "leaked allocations")" \
        "$(field "$out/ht-3.log" "leaked allocations")"
fi
