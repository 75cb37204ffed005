#!/usr/bin/env bash
# Regression check of the compiler's conformance on the fixed sample of every corpus: fails when
# more files fail than the recorded baseline (tests/conformance-sample-baseline), so a change
# that breaks acceptance or output of files that passed before cannot land unnoticed.
#   tests/conformance_sample.sh ZORUZE_BIN
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$1
baseline=$(tr -dc '0-9' < "$repo/tests/conformance-sample-baseline")
summary=$("$repo/scripts/conformance.sh" --sample --jobs 4 "$bin" | tee /dev/stderr | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -1)
[ -n "$summary" ] || { echo "conformance_sample: the run printed no summary" >&2; exit 1; }
failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) failed$/\1/')
echo "conformance sample: $summary (baseline: at most $baseline failed)"
if [ "$failed" -gt "$baseline" ]; then
  echo "conformance_sample: $failed failures, more than the baseline of $baseline" >&2
  exit 1
fi
