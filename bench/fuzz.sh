#!/usr/bin/env bash
# Fuzzes the parser and the printer's round trip with libFuzzer (bench/fuzz_parse.cc).
#
#   bench/fuzz.sh [SECONDS] [-- libFuzzer options]      (default 60 seconds)
#
# Builds fuzz_parse with clang (-fsanitize=fuzzer,address,undefined) in build-fuzz/ (or
# $FUZZ_BUILD_DIR), seeds it with the conformance corpora ($CONF_WORK, default
# /tmp/conformance: test262 parser tests and package sources, each prefixed with the byte
# that selects its source kind), and runs it on one process. The growing corpus stays in
# bench/out/fuzz/corpus; a crashing input is written to bench/out/fuzz/crash-*, and
#   build-fuzz/bench/fuzz_parse bench/out/fuzz/crash-<hash>
# replays it. Exits non-zero when the fuzzer found a fault.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
secs=60
if [ $# -gt 0 ] && [ "$1" != -- ]; then secs=$1; shift; fi
[ "${1:-}" = -- ] && shift
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
conf=${CONF_WORK:-/tmp/conformance}/corpora
out=$repo/bench/out/fuzz
san="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$san" \
  -DZORUZE_BENCH=ON -DZORUZE_FUZZ=ON -DZORUZE_TESTS=OFF >/dev/null
cmake --build "$build" -j 3 --target fuzz_parse

# Seeds: the first byte is the source kind (see kind_from_byte): 12 = JavaScript, goal from the
# syntax; 13 = TypeScript; 16 = TypeScript with JSX.
seed=$out/seed
if [ ! -d "$seed" ] && [ -d "$conf" ]; then
  node - "$conf" "$seed.tmp" <<'JS'
const fs = require('fs'), path = require('path');
const [conf, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
const sets = [[12, ['t262-pass', 't262-fail', 't262-early', 'pkg-js']], [13, ['pkg-ts']], [16, ['pkg-tsx']]];
const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? walk(path.join(d, e.name)) : [path.join(d, e.name)]);
let n = 0;
for (const [byte, corpora] of sets) for (const c of corpora) {
  const dir = path.join(conf, c, 'files');
  if (!fs.existsSync(dir)) continue;
  for (const f of walk(dir)) {
    const text = fs.readFileSync(f);
    if (text.length >= 64 * 1024) continue;
    fs.writeFileSync(path.join(out, `${byte}-${c}-${n++}`), Buffer.concat([Buffer.from([byte]), text]));
  }
}
JS
  mv "$seed.tmp" "$seed"
fi
mkdir -p "$out/corpus"
seeds=()
[ -d "$seed" ] && seeds=("$seed")
echo "fuzz.sh: $secs s, corpus $out/corpus${seeds:+, seeds $seed}" >&2
exec "$build/bench/fuzz_parse" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/" "$@" "$out/corpus" "${seeds[@]}"
