#!/usr/bin/env bash
# Bundles the browser interface into public/app.js and builds the fixture catalog (public/catalog/,
# from the vendored Open Fixture Library data; skipped when nothing it is made from changed), both
# before the booth package takes public/; then configures (once) and builds into build/ with Ninja
# and ccache, warnings as errors.
# PELLORA_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
# PELLORA_FUZZ=1 builds only the fuzz targets, with clang and libFuzzer, into build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${PELLORA_BUILD_DIR:-build}
type=${PELLORA_BUILD_TYPE:-RelWithDebInfo}
extra=()
werror=ON
targets=()
if [ "${PELLORA_SANITIZE:-0}" = 1 ]; then
  dir=${PELLORA_BUILD_DIR:-build-asan}
  extra=(-DPELLORA_SANITIZE=ON)
fi
if [ "${PELLORA_FUZZ:-0}" = 1 ]; then
  dir=${PELLORA_BUILD_DIR:-build-fuzz}
  extra=(-DPELLORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++)
  # GCC's warnings are the project's gate; clang's differ and would only stop the fuzzing.
  werror=OFF
  targets=(--target fuzz_targets)
fi
# The booth package carries public/, so the interface bundle and the catalog are there before the
# package is made.
npm run --silent build:web
npm run --silent build:catalog
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DPELLORA_WERROR=$werror "${extra[@]}"
elif [ $werror = ON ] && grep -q '^PELLORA_WERROR:BOOL=OFF' "$dir/CMakeCache.txt"; then
  # A folder first configured by a plain cmake: the project's own builds keep warnings as errors.
  cmake -S . -B "$dir" -DPELLORA_WERROR=ON
fi
cmake --build "$dir" "${targets[@]}"
