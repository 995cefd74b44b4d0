#!/usr/bin/env bash
# Bundles the browser interface into public/app.js and builds the fixture catalog (public/catalog/,
# from the vendored Open Fixture Library data; skipped when nothing it is made from changed), both
# before the booth package takes public/; then configures (once) and builds into build/ with Ninja
# and ccache, warnings as errors.
# PELLORA_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${PELLORA_BUILD_DIR:-build}
type=${PELLORA_BUILD_TYPE:-RelWithDebInfo}
extra=(-DPELLORA_WERROR=ON)
if [ "${PELLORA_SANITIZE:-0}" = 1 ]; then
  dir=${PELLORA_BUILD_DIR:-build-asan}
  extra+=(-DPELLORA_SANITIZE=ON)
fi
# The booth package carries public/, so the interface bundle and the catalog are there before the
# package is made.
npm run --silent build:web
npm run --silent build:catalog
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${extra[@]}"
elif grep -q '^PELLORA_WERROR:BOOL=OFF' "$dir/CMakeCache.txt"; then
  # A folder first configured by a plain cmake: the project's own builds keep warnings as errors.
  cmake -S . -B "$dir" -DPELLORA_WERROR=ON
fi
cmake --build "$dir"
