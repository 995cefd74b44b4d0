#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine. Safe to run again:
# it only asks apt when a package is missing, and npm only when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libssl-dev libgcrypt20-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 clang-format
  clang libclang-rt-14-dev  # the fuzz build: clang with libFuzzer
  chromium
)

. scripts/apt-packages.sh
mapfile -t missing < <(missing_packages "${packages[@]}")
# Node may come from Debian (node and npm in two packages) or from a vendor build that carries npm.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
apt_install "${missing[@]}"

# Node is only needed once the interface has npm dependencies.
if [ -f package-lock.json ]; then
  stamp=node_modules/.pellora-lock
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund
    cp package-lock.json "$stamp"
  fi
fi
