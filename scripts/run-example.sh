#!/usr/bin/env bash
# Sets everything up, builds zoruze and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build/zoruze/zoruze --help
