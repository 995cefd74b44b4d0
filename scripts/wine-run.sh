#!/usr/bin/env bash
# Runs a Windows program under Wine the way the Windows build's tests do: one reused prefix (a new
# one costs seconds and 700 MB), quiet, and without the Mono and Gecko installers.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${PELLORA_WINEPREFIX:-$HOME/.cache/pellora-wine}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
mkdir -p "$WINEPREFIX"
exec wine "$@"
