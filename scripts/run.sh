#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console on http://localhost:4173.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/src/main/pellora-booth server "$@"
