#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: the C++ suite through
# CTest, then the JavaScript suite (type check first) through node's test runner, then the browser
# suite: headless Chromium driving the interface against the console binary just built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The formatters first: a change that skipped them fails in seconds, before the build.
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
npm run --silent format:check
scripts/build.sh
dir=${PELLORA_BUILD_DIR:-build}
[ "${PELLORA_SANITIZE:-0}" = 1 ] && dir=${PELLORA_BUILD_DIR:-build-asan}
(cd "$dir" && ctest --output-on-failure -j"$(nproc)")
npm run --silent typecheck
node --test tests/web/
node --test --test-concurrency=1 tests/e2e/
