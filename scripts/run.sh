#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console on http://localhost:4173.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The sample show stands in until a show is saved; state lives in data/ beside the sources.
export PELLORA_SAMPLE_SHOW=${PELLORA_SAMPLE_SHOW:-1}
exec build/src/main/pellora-booth server "$@"
