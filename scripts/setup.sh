#!/usr/bin/env bash
# Installs what the build needs on a Debian machine (only what is missing), then places the
# brand fonts in resources/. Safe to run again: with everything present it changes nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Fonts: DejaVu Sans is embedded (symbols the brand font lacks). Text in scripts neither has is
# drawn from installed fonts found through fontconfig (libfontconfig-dev); two small outline
# fonts make that the same on every machine: Droid Sans Fallback for Japanese and Chinese
# (fonts-droid-fallback) and Symbola for emoji (fonts-symbola; colour emoji fonts are bitmaps
# JUCE 7 cannot draw).
packages=(g++ cmake ninja-build ccache pkg-config git patch
          juce-modules-source lv2-dev libjack-jackd2-dev libfontconfig-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth libxtst-dev fonts-dejavu-core fonts-droid-fallback fonts-symbola
          clang clang-format libclang-rt-14-dev locales)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

# The real-DAW test (tests/host/ArdourHostTest.cpp) needs Ardour's headless tools and sox; it
# is skipped, with its reason, when they cannot be installed, so they are not required.
optional=(ardour sox)
missing_optional=()
for p in "${optional[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_optional+=("$p")
done

can_be_root() { [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; }

# Root, or sudo for what needs root; dies naming what it was about to do.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "setup: run as root for: $*" >&2
        exit 1
    fi
}

if [ ${#missing_optional[@]} -gt 0 ] && ! can_be_root; then
    echo "setup: not root: ${missing_optional[*]} not installed; the Ardour test will be skipped"
    missing_optional=()
fi

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get update -q
    if [ ${#missing[@]} -gt 0 ]; then
        echo "setup: installing ${missing[*]}"
        as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
    if [ ${#missing_optional[@]} -gt 0 ]; then
        echo "setup: installing ${missing_optional[*]} (for the Ardour test)"
        as_root apt-get install -y -q --no-install-recommends "${missing_optional[@]}" ||
            echo "setup: ${missing_optional[*]} could not be installed; the Ardour test will be skipped"
    fi
fi

# A comma-decimal locale, so the tests that parse numbers under one run instead of skipping.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "setup: generating the de_DE.UTF-8 locale"
    as_root localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi

# Brand fonts: one pinned npm package, checked by hash.
fonts_pkg="@expo-google-fonts/archivo@0.4.2"
declare -A font_sha=(
    [Archivo_600SemiBold.ttf]=6e897cf60256b823bd1c69d62aab9c2950a5ad08ca4f4effd47cc911ce7b54c4
    [Archivo_800ExtraBold.ttf]=5c1ec76c6dfe0a41da6720bb0d26584cf59ee134aba61fa01e12736d2f2e94b8
)
fonts_ok=1
for f in "${!font_sha[@]}"; do
    if [ ! -f "$here/resources/$f" ] || ! echo "${font_sha[$f]}  $here/resources/$f" | sha256sum -c --quiet - >/dev/null 2>&1; then
        fonts_ok=0
    fi
done
if [ $fonts_ok -eq 0 ]; then
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    (cd "$tmp" && npm pack --silent "$fonts_pkg" >/dev/null && tar xzf ./*.tgz)
    for pair in "600SemiBold/Archivo_600SemiBold.ttf" "800ExtraBold/Archivo_800ExtraBold.ttf"; do
        name="$(basename "$pair")"
        src="$tmp/package/$pair"
        echo "${font_sha[$name]}  $src" | sha256sum -c --quiet - || { echo "setup: checksum mismatch for $name" >&2; exit 1; }
        cp "$src" "$here/resources/$name"
    done
fi
echo "setup: ready"
