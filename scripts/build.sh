#!/usr/bin/env bash
# Configures (once) and builds into build/ with Ninja and ccache, warnings as errors, then bundles
# the browser interface into public/app.js.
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
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DPELLORA_WERROR=$werror "${extra[@]}"
elif [ $werror = ON ] && grep -q '^PELLORA_WERROR:BOOL=OFF' "$dir/CMakeCache.txt"; then
  # A folder first configured by a plain cmake: the project's own builds keep warnings as errors.
  cmake -S . -B "$dir" -DPELLORA_WERROR=ON
fi
cmake --build "$dir" "${targets[@]}"
[ "${PELLORA_FUZZ:-0}" = 1 ] || npm run --silent build:web
