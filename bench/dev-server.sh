#!/usr/bin/env bash
# Benchmarks `zoruze dev` with wrk next to the Vite dev server on the same generated application
# (routes, islands, components, lib; ~40 TSX/TS modules, 2 CSS files, a static file), in one run:
# start -> accepting, first TSX module, whole module graph cold and warm, warm TSX / CSS / static
# throughput at wrk -t2 -c32, file write -> HMR message, resident memory.
#
# usage: bench/dev-server.sh [--quick] [--vite] [--floors] [extra options of run.sh]
#   --quick    a smoke run (1 sample, 3 s of wrk): for checking the script, not for figures
#   --vite     also measure Vite 8 with and without @preact/preset-vite (npm, as measuring sticks)
#   --floors   also measure the machine's floors (a C++ epoll server, nginx, a Node server)
# env: BUILD_DIR (default build), WORK (scratch folder, default /tmp/zoruze-bench-dev), and the
#      RUNS / WRK_* / HMR_ITERS variables of the shared harness.
#
# The harness lives in ../shared/bench-dev (next to the repository); the results are written to
# WORK/results/summary.md. The fixture's sidecar is the harness's stub sidecar unless the runtime
# package is installed in the fixture.
set -euo pipefail
cd "$(dirname "$0")/.."
harness="${BENCH_HARNESS:-$(pwd)/../shared/bench-dev}"
build_dir="${BUILD_DIR:-build}"
bin="$(pwd)/$build_dir/zoruze/zoruze"
export WORK="${WORK:-/tmp/zoruze-bench-dev}"

targets="zoruze"
args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --vite) targets="$targets,vite-preset,vite-plain"; shift ;;
    --floors) targets="$targets,floor-cpp-1,floor-nginx-1,floor-node"; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

[[ -x "$bin" ]] || { echo "dev-server.sh: $bin is missing (build first: BUILD_DIR=$build_dir scripts/build.sh)" >&2; exit 2; }
[[ -x "$harness/run.sh" ]] || { echo "dev-server.sh: the harness $harness/run.sh is missing" >&2; exit 2; }
echo "dev-server.sh: $(nproc) cores; binary $bin" >&2
exec "$harness/run.sh" --targets "$targets" --zoruze "$bin" --stub-sidecar "${args[@]}"
