#!/usr/bin/env bash
# Times removals from a large Ardour 7 session, headless (ardour7-lua, dummy backend, private
# HOME): a session of <tracks> stereo tracks with the built VST3 first on each is created, saved,
# re-opened and played; then the plug-in of the first <instances> tracks is removed one after
# another. Prints the wall-clock seconds of each removal.
#
#     bench/ardour-removal.sh [build folder] [tracks] [instances] [automatable limit]
#
# Defaults: build 16 3 0 (0: every parameter automatable, Ardour's "Unlimited"; Ardour's own
# default is 512). Not part of CI: with 16 tracks one removal takes tens of seconds.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
tracks=${2:-16}
instances=${3:-3}
limit=${4:-0}
here=$(cd "$(dirname "$0")" && pwd)
bundle="$build/qb_rozu_artefacts/Release/VST3/QB Rozu.vst3"
[ -d "$bundle" ] || { echo "no VST3 bundle in $build (build qb_rozu_VST3 first)" >&2; exit 1; }
command -v ardour7-lua > /dev/null || { echo "ardour7-lua is missing (Debian package ardour)" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME="$root/home"
mkdir -p "$HOME/.config/ardour7" "$HOME/.vst3"
cat > "$HOME/.config/ardour7/config" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="limit-n-automatables" value="$limit"/>
  </Config>
</Ardour>
EOF
cp -r "$bundle" "$HOME/.vst3/"
# Ardour trusts its scanner's index only when it is newer than the bundle.
find "$HOME/.vst3" -type f -exec touch -d '-1 hour' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/QB Rozu.vst3" \
    > "$root/scanner.log" 2>&1

cd "$root"
ardour7-lua "$here/ardour-removal.lua" "$root/session" removal create "QB Rozu" "$tracks" \
    > "$root/create.log" 2>&1 || { cat "$root/create.log" >&2; exit 1; }
echo "$tracks tracks, the VST3 on each, automatable limit $limit; the re-opened session playing:"
ardour7-lua "$here/ardour-removal.lua" "$root/session" removal remove "QB Rozu" "$tracks" \
    "$instances" 2>&1 | tee "$root/remove.log" | grep --line-buffered '^REMOVED'
grep -q '^ROLLING true' "$root/remove.log" || { echo "the transport did not roll:" >&2; cat "$root/remove.log" >&2; exit 1; }
