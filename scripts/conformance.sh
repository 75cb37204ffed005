#!/usr/bin/env bash
# Differential conformance of the compiler: every corpus file (test262 parser tests, real
# package sources, semantic programs) is built with `zoruze build` and compared with the
# reference compile by ../shared/conformance/run.sh, which prints one row per corpus and
# "N passed, N failed".
#
#   scripts/conformance.sh [--sample|--full] [--strict] [--jobs N] [--corpora a,b] [ZORUZE]
#
#   --sample   the first 40 files of each corpus (default; a few minutes, for CI)
#   --full     every file of every corpus
#   --strict   exit non-zero when a file fails (otherwise only when the run itself breaks)
#   --jobs N   parallel builds (default 3)
#   --corpora  only these corpora (t262-pass,t262-fail,t262-early,pkg-ts,pkg-tsx,pkg-js,semantic)
#   ZORUZE     the binary (default: $BUILD_DIR/zoruze/zoruze, else build/zoruze/zoruze)
#
# The table is also kept in bench/out/conformance/<sample|full>.txt and the details of
# every failure in bench/out/conformance/<sample|full>/results.jsonl. On a machine without
# the corpora the shared run.sh installs and assembles them first ($CONF_WORK, default
# /tmp/conformance).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${ZORUZE_SHARED:-$repo/../shared}

mode=sample
strict=()
jobs=3
corpora=()
bin=""
while [ $# -gt 0 ]; do
  case $1 in
    --sample) mode=sample; shift ;;
    --full) mode=full; shift ;;
    --strict) strict=(--strict); shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --corpora) corpora=(--corpora "$2"); shift 2 ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "conformance.sh: unknown option $1" >&2; exit 2 ;;
    *) bin=$1; shift ;;
  esac
done
if [ -z "$bin" ]; then bin=$repo/${BUILD_DIR:-build}/zoruze/zoruze; fi
[ -x "$bin" ] || { echo "conformance.sh: not an executable: $bin (build it first)" >&2; exit 2; }
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
[ -x "$shared/conformance/run.sh" ] || { echo "conformance.sh: $shared/conformance/run.sh is missing (set ZORUZE_SHARED)" >&2; exit 2; }

limit=()
if [ $mode = sample ]; then limit=(--limit 40); fi
out=$repo/bench/out/conformance/$mode
mkdir -p "$out"

commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
echo "conformance ($mode): $bin (repository HEAD $commit), $(date -u '+%Y-%m-%d %H:%M UTC')" >&2
start=$(date +%s)
status=0
"$shared/conformance/run.sh" "$bin" --jobs "$jobs" --out "$out" "${limit[@]}" "${corpora[@]}" \
  "${strict[@]}" | tee "$out.txt" || status=$?
echo "conformance ($mode): $(( $(date +%s) - start )) s; details in $out/results.jsonl" >&2
exit $status
