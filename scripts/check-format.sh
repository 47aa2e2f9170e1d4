#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the repository's .clang-format (Debian's clang-format).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
fmt="$(command -v clang-format-14 || command -v clang-format)"
bad="$(git ls-files -z '*.cpp' '*.h' | xargs -0 -n 64 -P "$(nproc)" "$fmt" --dry-run 2>&1 \
       | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)"
if [ -n "$bad" ]; then
    echo "check-format: these files differ from .clang-format (run: clang-format -i <file>):" >&2
    echo "$bad" | sed 's/^/  /' >&2
    exit 1
fi
echo "check-format: all files formatted"
