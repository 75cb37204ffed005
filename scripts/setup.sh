#!/usr/bin/env bash
# Installs everything zoruze needs on Debian 12 (idempotent): compilers, libraries, tools, and
# the npm packages of the runtime and the example application.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  build-essential cmake ninja-build ccache pkgconf git
  libboost1.81-dev libnghttp2-dev libcurl4-openssl-dev libcli11-dev libxxhash-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev unicode-data
  clang curl wrk time hyperfine
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null; then
  echo "setup: Node.js 20 or newer is required on PATH (not installed by this script)" >&2
  exit 1
fi

# JavaScript packages: the runtime package and the example application.
if [ -f runtime/package.json ]; then
  (cd runtime && npm install --no-audit --no-fund --loglevel=error)
fi
for app in examples/*/; do
  [ -f "$app/package.json" ] || continue
  # npm keeps an installed copy of a file: dependency whose version did not change, so the
  # copy of the runtime is removed first to pick up its current files.
  rm -rf "$app/node_modules/@zoruze-dev/runtime"
  (cd "$app" && npm install --install-links --no-audit --no-fund --loglevel=error)
done

# Browser end-to-end tests (opt-in, large): ZORUZE_E2E=1 installs Debian's chromium and the
# tests' playwright-core. Run them with: node --test tests/e2e/*.e2e.mjs
if [ "${ZORUZE_E2E:-0}" = "1" ]; then
  if ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q "install ok installed"; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends chromium
  fi
  (cd tests/e2e && npm install --no-audit --no-fund --loglevel=error)
fi
