#!/usr/bin/env bash
# Compiler throughput in one run: the peers and `zoruze build` over the benchmark corpus
# (../shared/bench-compile/run.sh), then our in-process figures on the same files
# (transform_bench: parse, print, transform_file, arena, cache hit), pinned to the same CPU.
# Writes bench/out/compile/{report.md,transform_bench.json,summary.md} and prints the key
# figures with their goals.
#
#   bench/compile-bench.sh [--zoruze BIN] [--bench BIN] [--runs N] [--quick] [-- run.sh args]
#
#   --zoruze  the zoruze binary (default $BUILD_DIR/zoruze/zoruze, BUILD_DIR=build-bench)
#   --bench   transform_bench (default $BUILD_DIR/bench/transform_bench; configure with
#             -DZORUZE_BENCH=ON)
#   --runs    timed passes of every peer measurement (default 5)
#   --quick   3 passes, only the main peers (noop, oxc-transform, oxc-minify-ws, swc,
#             esbuild) and a shorter Google Benchmark: a check of the tools, not figures
#   after --, arguments for run.sh (e.g. --per-kind, --cpu none)
#
# Needs node, npm, taskset and GNU time (/usr/bin/time; Debian package "time").
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${ZORUZE_SHARED:-$repo/../shared}
build_dir=$repo/${BUILD_DIR:-build-bench}
zoruze=$build_dir/zoruze/zoruze
bench=$build_dir/bench/transform_bench
runs=5
quick=0
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --zoruze) zoruze=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --quick) quick=1; runs=3; shift ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compile-bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
for b in "$zoruze" "$bench"; do
  [ -x "$b" ] || { echo "compile-bench.sh: not an executable: $b (build it first)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "compile-bench.sh: GNU time is missing (apt-get install time)" >&2; exit 2; }
zoruze=$(cd "$(dirname "$zoruze")" && pwd)/$(basename "$zoruze")
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")

work=$repo/bench/out/compile
mkdir -p "$work"
cpu=$(( $(nproc) - 1 ))
commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
echo "compile-bench: commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)" >&2

only=()
gb_time=()
if [ $quick = 1 ]; then
  only=(--only noop,oxc-transform,oxc-minify-ws,swc,esbuild)
  gb_time=(--benchmark_min_time=0.5)
fi
status=0
"$shared/bench-compile/run.sh" --work "$work" --runs "$runs" --zoruze "$zoruze" "${only[@]}" "${extra[@]}" \
  > "$work/report.md" || status=$?
echo "compile-bench: peers done (status $status); transform_bench on CPU $cpu" >&2

# The same corpus, the same CPU, right after the peers.
if ! taskset -c "$cpu" "$bench" "$work/corpus" --benchmark_out="$work/transform_bench.json" \
    --benchmark_out_format=json "${gb_time[@]}" > "$work/transform_bench.txt"; then
  echo "compile-bench: transform_bench failed" >&2
  status=1
fi

{
  echo "# Compile benchmark: commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; pinned to CPU $cpu;" \
    "load at end $(cut -d' ' -f1-3 /proc/loadavg). MB = 10^6 bytes of source."
  echo
  node "$repo/bench/compile-summary.mjs" "$work/results" "$work/transform_bench.json"
} > "$work/summary.md"
cat "$work/summary.md"
echo "compile-bench: full peer report $work/report.md, Google Benchmark $work/transform_bench.txt" >&2
exit $status
