#!/usr/bin/env bash
# Fails when a comment, text or test in our sources speaks of the specification instead of
# describing the code as its own developer would: "the spec", "specification", or a numbered
# part of it ("Part 4.114"). Code names that merely contain the letters (a filter "spec",
# "spectrum") are not matched.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

pattern='\b[Tt]he spec\b|\b[Ss]pecification\b|\bPart [0-9]+\.[0-9]+\b'
hits="$(grep -rnE --include='*.h' --include='*.cpp' --include='*.txt' --include='*.cmake' \
        --include='*.sh' --include='*.js' --include='*.md' "$pattern" \
        foundation modules rack plugin resources tests tools bench cmake CMakeLists.txt README.md \
        || true)"
if [[ -n "$hits" ]]; then
    echo "check-source-wording: these lines speak of the specification; say what the code does instead:" >&2
    echo "$hits" | sed 's/^/  /' >&2
    exit 1
fi
echo "check-source-wording: no source speaks of the specification"
