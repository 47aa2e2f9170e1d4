#!/usr/bin/env bash
# Builds the plug-in in Release, installs the VST3 and LV2 bundles where hosts look for them
# (~/.vst3, ~/.lv2) and starts the Standalone when a display is available.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"

build="${QB_BUILD_DIR:-$here/build-release}"
jobs="${QB_JOBS:-$(nproc)}"
source "$here/scripts/ccache-env.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$jobs" --target qb_rozu_VST3 qb_rozu_LV2 qb_rozu_Standalone

artefacts="$build/qb_rozu_artefacts/Release"
vst3="$artefacts/VST3/QB Rozu.vst3"
lv2="$artefacts/LV2/QB Rozu.lv2"
app="$artefacts/Standalone/QB Rozu"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/QB Rozu.vst3" "$HOME/.lv2/QB Rozu.lv2"
cp -R "$vst3" "$HOME/.vst3/"
cp -R "$lv2" "$HOME/.lv2/"
echo "Installed: $HOME/.vst3/QB Rozu.vst3 and $HOME/.lv2/QB Rozu.lv2"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$app"
else
    echo "No display: not starting the Standalone. It is at: $app"
fi
