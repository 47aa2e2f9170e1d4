#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the repository's .clang-format (Debian's clang-format).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
fmt="$(command -v clang-format-14 || command -v clang-format)"
bad=()
while IFS= read -r f; do
    "$fmt" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: these files differ from .clang-format (run: clang-format -i <file>):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check-format: all files formatted"
