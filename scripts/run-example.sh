#!/usr/bin/env bash
# Sets everything up, builds zoruze and runs the development server on the bundled example
# application (http://127.0.0.1:3000, or the port given with -p). Extra arguments go to `dev`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/zoruze/zoruze dev examples/hello "$@"
