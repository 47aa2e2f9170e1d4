#!/usr/bin/env bash
# Instructions per stereo frame for the configurations of bench/InstructionCounts.cpp, counted by
# callgrind around the block loop only (construction, preparation and warm-up excluded).
#
#     bench/count-instructions.sh [build folder] [configuration ...]
#
# Without configurations every one is counted. Needs valgrind; takes a minute or two.
set -euo pipefail
build=${1:-build}
shift || true
program="$build/bench/bench_instructions"
configs=("$@")
if [ ${#configs[@]} -eq 0 ]; then
    mapfile -t configs < <("$program")
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for c in "${configs[@]}"; do
    frames=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/$c.cg" \
        "$program" "$c" 2>/dev/null | awk '/ frames /{print $3}')
    total=$(awk '/^(summary|totals):/{print $2; exit}' "$out/$c.cg")
    awk -v c="$c" -v t="$total" -v f="$frames" 'BEGIN{printf "%-32s %10.0f instructions per stereo frame\n", c, t / f}'
done
