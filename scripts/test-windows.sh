#!/usr/bin/env bash
# Cross-builds for Windows and checks the result under Wine: the C++ tests that do not need POSIX
# (the shared case tables among them), then the launcher itself: started with an empty data folder,
# it must unpack its package, start the booth and exit 0 once the console is ready, and the console
# must answer GET /api/health from Linux. A second start must reuse the unpacked revision, and a
# start with --create-shortcuts must copy the launcher and its icon into the data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh
dir=${PELLORA_WINDOWS_BUILD_DIR:-build-windows}

# One prefix, reused: a new one costs seconds and 700 MB.
export WINEPREFIX=${PELLORA_WINEPREFIX:-$HOME/.cache/pellora-wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || true
# winebrowser hands the console's address to xdg-open; on a machine without a desktop it must not
# start a browser.
export BROWSER=true

(cd "$dir" && ctest --output-on-failure)

# Wine prints the Windows environment with CRLF line ends.
localappdata_windows=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
localappdata=$(winepath -u "$localappdata_windows" 2>/dev/null | tr -d '\r')
data="$localappdata/Pellora Lighting"
revision=$(cat "$dir/src/main/booth-package/booth-revision.txt")
port=${PELLORA_WINDOWS_TEST_PORT:-18173}
exe="$dir/src/main/Pellora Lighting Booth.exe"

stop_booth() { wineserver -k 2>/dev/null || true; }
trap stop_booth EXIT
stop_booth
rm -rf "$data"

health() { curl -sf --max-time 2 "http://127.0.0.1:$port/api/health"; }

start_launcher() {
  local started ready
  started=$(date +%s%N)
  if ! PELLORA_PORT=$port wine "$exe" "${@:2}"; then
    echo "The launcher did not exit 0." >&2
    tail -n 40 "$data/booth.log" >&2 || true
    return 1
  fi
  ready=$(date +%s%N)
  local answer
  answer=$(health) || { echo "The console does not answer on port $port." >&2; tail -n 40 "$data/booth.log" >&2; return 1; }
  [ "$answer" = '{"ok":true}' ] || { echo "Unexpected health answer: $answer" >&2; return 1; }
  printf 'Launcher under Wine: %s start to serving in %d ms (health: %s)\n' "$1" $(((ready - started) / 1000000)) "$answer"
}

start_launcher "first"
[ -d "$data/versions/$revision" ] || { echo "Not unpacked into $data/versions/$revision" >&2; exit 1; }
unpacked=$(stat -c %Y "$data/versions/$revision")

# The booth keeps running after the launcher exits; stop it, then start again over the same folder.
stop_booth
sleep 1
start_launcher "second"
[ "$(stat -c %Y "$data/versions/$revision")" = "$unpacked" ] || { echo "The second start unpacked again." >&2; exit 1; }
[ "$(find "$data/versions" -mindepth 1 -maxdepth 1 | wc -l)" = 1 ] || { echo "Extra folders in $data/versions" >&2; exit 1; }
# Wine has no desktop to show the first start's question on, so no choice was recorded; the
# explicit request needs none. Wine's powershell.exe is a stand-in that makes no links but exits 0.
stop_booth
sleep 1
start_launcher "with --create-shortcuts" --create-shortcuts
cmp -s "$exe" "$data/Pellora Lighting Booth.exe" || { echo "The launcher copy is missing or differs." >&2; exit 1; }
cmp -s public/favicon.ico "$data/Pellora Lighting Booth.ico" || { echo "The icon copy is missing or differs." >&2; exit 1; }
[ -z "$(find "$data" -maxdepth 1 -name '.shortcut-*')" ] || { echo "A temporary copy was left behind." >&2; exit 1; }
printf 'Shortcut choice under Wine: %s\n' "$(cat "$data/shortcuts-choice.txt" 2>/dev/null || echo '(none)')"
echo "Windows checks passed."
