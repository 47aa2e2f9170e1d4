#!/usr/bin/env bash
# Fails when a comment, text, test or script of ours points at the design documents instead of
# describing the code as its own developer would: their name, short or long, in any form ("as
# …ified" too, and in a test name), one of their numbered parts (with or without a sub-number),
# or a section sign. Words that merely contain the letters ("specific", "spectrum", "respect")
# and code names (a row's settings struct, JUCE's process settings, `name` in backticks) are not
# matched; the short name counts only in a comment or a string. Character classes, ${e} and ${t} keep
# this file from matching itself.
#
# Before it reads the tree, the gate proves its pattern on planted lines: each line it must
# catch, and each look-alike it must let pass.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
export LC_ALL=C

e=e
t=t
section=$'\xc2\xa7'
short='[Ss]p[e]cs?'
long='\b[Tt]he sp[e]cs?\b|\b[Ss]p[e]cification|\b[Aa]s[ _]sp[e]cified\b|AsSp[e]cified\b'
parts='\bPar[t]s? [0-9]+\b|\xC2\xA7'
# The short name alone: after a comment marker, or inside a string, and not part of a code name.
bare="(?<![\`\\w.])$short(?![\`\\w(]|\\.\\w|->)"
pattern="$long|$parts|(?://|/\\*|^\\s*\\*|^\\s*#)[^\\n]*?$bare|\"[^\"\\n]*?$bare"

caught=(
    "// as the sp${e}c says, the knee is 6 dB wide"
    "// Sp${e}c: 30 Hz to 20 kHz"
    "    # per sp${e}c, one pass"
    " * (see sp${e}cs) the footer reads Listen"
    "TEST (CompEngineSettings, StylesResolveAsSp${e}cified)"
    "// the detector resolves as sp${e}cified"
    "// the sp${e}cification's rule"
    "// Par${t} 4: the rack"
    "// Par${t}s 2 and 3"
    "// see Par${t} 4.110"
    "// ${section}3.2 the meter"
    "    label.setText (\"sp${e}c value\", juce::dontSendNotification);"
)
spared=(
    "// a specific band, the spectrum, a special case"
    "// with respect to the input; inspect the output"
    "    const auto& sp${e}c = kValueRows[i];"
    "    juce::dsp::ProcessSp${e}c sp${e}c{48000.0, 512, 2};"
    "/** Makes a row of kind \`sp${e}c\` on the band. */"
    "    c.setProperty (\"id\", juce::String (sp${e}c.id), nullptr);"
    "// part 4 of the chain, unspecified order, the specified time"
    "    for (const auto& sp${e}c : parameterSp${e}cs)"
)
probe="$(mktemp)"
trap 'rm -f "$probe"' EXIT
wrong=()
for line in "${caught[@]}"; do
    printf '%s\n' "$line" > "$probe"
    grep -qP "$pattern" "$probe" || wrong+=("not caught:  $line")
done
for line in "${spared[@]}"; do
    printf '%s\n' "$line" > "$probe"
    ! grep -qP "$pattern" "$probe" || wrong+=("caught:      $line")
done
if [ "${#wrong[@]}" -gt 0 ]; then
    echo "check-source-wording: the pattern itself is wrong on these planted lines:" >&2
    printf '  %s\n' "${wrong[@]}" >&2
    exit 1
fi

hits="$(grep -rnIP "$pattern" \
        foundation modules rack plugin resources tests tools bench cmake scripts .ci CMakeLists.txt \
        README.md || true)"
if [[ -n "$hits" ]]; then
    echo "check-source-wording: these lines point at the design documents; say what the code does instead:" >&2
    echo "$hits" | sed 's/^/  /' >&2
    exit 1
fi
echo "check-source-wording: no source points at the design documents (${#caught[@]} planted lines caught," \
    "${#spared[@]} look-alikes spared)"
