#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer, for an hour unless told otherwise, after building the fuzz
# build (build-fuzz/). Inputs that reach new code go to build-fuzz/fuzz/<target>/corpus/; a crash,
# leak, timeout or out-of-memory input to build-fuzz/fuzz/<target>/crashes/. The committed seeds in
# tests/fuzz/corpus/<target>/ are read, never written. Options after the seconds go to libFuzzer.
#   scripts/fuzz.sh http_request            # one hour
#   scripts/fuzz.sh zip_archive 600 -jobs=2
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: scripts/fuzz.sh json_parse|show_validate|playback_actions|http_request|zip_archive [seconds] [libFuzzer options]"
target=${1:?$usage}
seconds=${2:-3600}
shift $(($# < 2 ? $# : 2))
[ -f "tests/fuzz/${target}_fuzz.cpp" ] || { echo "$usage" >&2; exit 2; }
# Long enough for each format's interesting sizes: a request head past the 16 KiB header limit, a
# show with a few dozen fixtures.
case $target in
  http_request) max_len=20480 ;;
  show_validate | playback_actions) max_len=16384 ;;
  *) max_len=8192 ;;
esac
# Targets started side by side build one at a time.
mkdir -p build-fuzz
PELLORA_FUZZ=1 flock build-fuzz/.build-lock scripts/build.sh
work=build-fuzz/fuzz/$target
mkdir -p "$work/corpus" "$work/crashes"
exec "build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=$max_len -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -dict="tests/fuzz/$target.dict" -artifact_prefix="$work/crashes/" \
  "$@" "$work/corpus" "tests/fuzz/corpus/$target"
