#!/usr/bin/env bash
# Fails when a comment, text or test in our sources points at the design documents instead of
# describing the code as its own developer would: their name, short or long, or one of their
# numbered parts. Code names that merely contain the letters (a filter's settings, "spectrum")
# are not matched; the character classes keep this file from matching itself.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

pattern='\b[Tt]he spe[c]\b|\b[Ss]pe[c]ification\b|\bPar[t] [0-9]+\.[0-9]+\b'
hits="$(grep -rnE --include='*.h' --include='*.cpp' --include='*.txt' --include='*.cmake' \
        --include='*.sh' --include='*.js' --include='*.md' "$pattern" \
        foundation modules rack plugin resources tests tools bench cmake CMakeLists.txt README.md \
        || true)"
if [[ -n "$hits" ]]; then
    echo "check-source-wording: these lines point at the design documents; say what the code does instead:" >&2
    echo "$hits" | sed 's/^/  /' >&2
    exit 1
fi
echo "check-source-wording: no source points at the design documents"
