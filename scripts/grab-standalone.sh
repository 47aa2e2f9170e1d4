#!/usr/bin/env bash
# Opens the Standalone in a virtual display, waits for its window and grabs the screen, so a
# person can see the real window: build/gallery/rack-standalone.png. HOME is a temporary
# folder, so the user's own rack.xml is neither read nor written.
# Needs xvfb and ImageMagick's import. Usage: scripts/grab-standalone.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/virtual-display.sh"
build="${1:-$here/build}"
wait_s="${2:-4}"
app="$build/qb_rozu_artefacts/Release/Standalone/QB Rozu"
out="$build/gallery/rack-standalone.png"

command -v import >/dev/null 2>&1 || { echo "grab-standalone: ImageMagick's import is missing" >&2; exit 1; }
[ -x "$app" ] || { echo "grab-standalone: build the Standalone first ($app)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config"

HOME="$home" with_virtual_display bash -c '
    "$1" & pid=$!
    sleep "$2"
    import -window root "$3"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
' grab "$app" "$wait_s" "$out"
echo "grab-standalone: $out"
