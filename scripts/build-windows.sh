#!/usr/bin/env bash
# Cross-builds the Windows x64 console with mingw-w64 into build-windows/ (Ninja, ccache, warnings
# as errors): "Pellora Lighting Booth.exe", the launcher with the booth package inside, and the C++
# tests. Installs the cross compiler, the Windows libraries and Wine when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libgcrypt-mingw-w64-dev wine64 wine)
# Without recommends: they would add desktop libraries (mesa, gstreamer) a headless check does not use.
. scripts/apt-packages.sh
mapfile -t missing < <(missing_packages "${packages[@]}")
apt_install "${missing[@]}"
# Boost's headers, Python and the interface bundle come from the native build's dependencies.
scripts/install-deps.sh

# The package carries public/, so the catalog and the interface bundle must be current before the
# package is made.
npm run --silent build:catalog
npm run --silent build:web

dir=${PELLORA_WINDOWS_BUILD_DIR:-build-windows}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE="${PELLORA_BUILD_TYPE:-Release}" -DPELLORA_WERROR=ON
fi
cmake --build "$dir"

exe="$dir/src/main/Pellora Lighting Booth.exe"
size=$(stat -c %s "$exe")
printf 'Windows launcher: %s, %s bytes (%s MB, booth package inside; aim: at most 10 MB)\n' \
  "$exe" "$size" "$(awk -v s="$size" 'BEGIN { printf "%.2f", s / 1048576 }')"
