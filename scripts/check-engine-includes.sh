#!/usr/bin/env bash
# Fails when the audio side of the plug-in includes GUI code, so the engine stays buildable and
# testable without any editor, or when a folder includes from a folder above it.
#
# The folders stand in one direction: foundation/ (the shared contracts, the module contract in
# foundation/module/ among them, DSP blocks and the UI kit) <- modules/<kind>/ <- rack/ <-
# plugin/. Each includes only from its own folder and those before it: a module kind implements
# foundation/module/ and never includes rack/; the rack reads each kind's layout.
#
# The audio side, by folder:
#   - everything in rack/engine/;
#   - everything in modules/<kind>/ except modules/<kind>/ui/ and the rack adapter
#     modules/<kind>/<Kind>Module.{cpp,h} (it alone may create the kind's editor);
#   - every header of ours those files include, directly or through other headers of ours,
#     wherever it lives (a foundation/ header that rack/engine/ reaches is part of the engine).
# None of these may include:
#   - JUCE's GUI modules: juce_gui_basics, juce_gui_extra, juce_opengl, juce_audio_utils (players
#     and components built on the GUI), or JuceHeader.h (all modules at once);
#   - our GUI code: foundation/ui/, rack/editor/, modules/<kind>/ui/.
# Allowed on purpose: juce_audio_processors (a processor derives from juce::AudioProcessor and
# must declare createEditor/hasEditor; that JUCE pulls its own GUI modules in behind it is JUCE's
# business) and juce_graphics (value types such as juce::Colour and juce::Point that host data
# and stored sizes carry; JUCE's own AudioProcessor::TrackProperties carries a Colour).
# A type the audio side only passes through (a theme id, an embed context, an editor pointer)
# is forward-declared, as foundation/module/Module.h does.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

forbidden='^(juce_gui_basics/|juce_gui_extra/|juce_opengl/|juce_audio_utils/|JuceHeader\.h$|foundation/ui/|rack/editor/|modules/[^/]+/ui/)'

is_audio_side()
{
    local path="$1"
    case "$path" in
        rack/engine/*) return 0 ;;
        modules/*/ui/*) return 1 ;;
        modules/*/*)
            local kind="${path#modules/}"
            kind="${kind%%/*}"
            local name="${path##*/}"
            name="${name,,}"
            [[ "$name" == "${kind}module.cpp" || "$name" == "${kind}module.h" ]] && return 1
            return 0
            ;;
    esac
    return 1
}

# Every include line of our source folders, read once: file -> "line:include" lines.
declare -A includesOf=()
pattern='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
while IFS= read -r hit; do
    [[ "$hit" =~ $pattern ]] || continue
    includesOf["${BASH_REMATCH[1]}"]+="${BASH_REMATCH[2]}:${BASH_REMATCH[3]}"$'\n'
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' \
         foundation modules rack plugin resources || true)

# a/b/../c/./d.h -> a/c/d.h in $normalised (no subshell: this runs for every include).
normalise()
{
    local IFS=/ part
    local -a parts=() out=()
    read -ra parts <<< "$1"
    for part in "${parts[@]}"; do
        case "$part" in
            "" | .) ;;
            ..) [[ ${#out[@]} -gt 0 ]] && unset 'out[${#out[@]}-1]' ;;
            *) out+=("$part") ;;
        esac
    done
    normalised="${out[*]}"
}

declare -A reachedFrom=() # file -> the file of ours that first included it ("" for a root)
queue=()
while IFS= read -r -d '' file; do
    if is_audio_side "$file"; then
        reachedFrom["$file"]=""
        queue+=("$file")
    fi
done < <(find rack/engine modules -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

chain()
{
    local file="$1" text="$1"
    while [[ -n "${reachedFrom[$file]}" ]]; do
        file="${reachedFrom[$file]}"
        text="$text <- $file"
    done
    echo "$text"
}

failures=0

# One direction: the folders a file may include from, by the folder it lies in.
declare -A allowedFrom=(
    [foundation]="foundation"
    [modules]="foundation modules"
    [rack]="foundation modules rack"
    [plugin]="foundation modules rack plugin"
)
for file in "${!includesOf[@]}"; do
    top="${file%%/*}"
    [[ -v allowedFrom["$top"] ]] || continue
    while IFS=: read -r line include; do
        [[ -n "$line" ]] || continue
        target="${include%%/*}"
        [[ "$include" == */* && -v allowedFrom["$target"] ]] || continue
        if [[ " ${allowedFrom[$top]} " != *" $target "* ]]; then
            echo "check-engine-includes: $file:$line includes $include: $top/ never includes from $target/" >&2
            failures=$((failures + 1))
        fi
    done <<< "${includesOf[$file]}"
done

for ((i = 0; i < ${#queue[@]}; ++i)); do
    file="${queue[$i]}"
    while IFS=: read -r line include; do
        [[ -n "$line" ]] || continue
        if [[ "$include" =~ $forbidden ]]; then
            echo "check-engine-includes: $file:$line includes $include (reached as $(chain "$file"))" >&2
            failures=$((failures + 1))
            continue
        fi
        # Ours are written from the repository root; a few sit beside the including file.
        normalised=""
        if [[ -f "$include" ]]; then
            normalise "$include"
        elif [[ -f "${file%/*}/$include" ]]; then
            normalise "${file%/*}/$include"
        fi
        if [[ -n "$normalised" && ! -v reachedFrom["$normalised"] ]]; then
            reachedFrom["$normalised"]="$file"
            queue+=("$normalised")
        fi
    done <<< "${includesOf[$file]:-}"
done

if [[ $failures -gt 0 ]]; then
    echo "check-engine-includes: $failures include(s) against the folder rules at the top of scripts/check-engine-includes.sh" >&2
    exit 1
fi
echo "check-engine-includes: the audio side (${#queue[@]} files) includes no GUI code; every folder includes only from itself and the folders before it"
