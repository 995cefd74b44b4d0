#!/usr/bin/env bash
# Configures (once) and builds into build/ with Ninja and ccache, then bundles the browser interface
# into public/app.js.
# PELLORA_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${PELLORA_BUILD_DIR:-build}
type=${PELLORA_BUILD_TYPE:-RelWithDebInfo}
extra=()
if [ "${PELLORA_SANITIZE:-0}" = 1 ]; then
  dir=${PELLORA_BUILD_DIR:-build-asan}
  extra+=(-DPELLORA_SANITIZE=ON)
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${extra[@]}"
fi
cmake --build "$dir"
npm run --silent build:web
