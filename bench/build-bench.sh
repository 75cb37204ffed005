#!/usr/bin/env bash
# Production build of a generated application of 1,000 modules, in one run: `zoruze build`,
# `vite build` (client islands and server routes, with @preact/preset-vite) and the npm
# compilers oxc-transform, @swc/core and esbuild compiling the same files one by one into
# dist/server in one Node process each (../shared/bench-compile/peer-build.mjs); times by
# hyperfine, peak resident memory by GNU time. Writes bench/out/build/{summary.md,
# hyperfine.json,hyperfine.md} and prints the summary.
#
#   bench/build-bench.sh [--zoruze BIN] [--modules N] [--runs N] [--no-vite]
#
#   --zoruze   the zoruze binary (default $BUILD_DIR/zoruze/zoruze, BUILD_DIR=build-bench)
#   --modules  modules in the application (default 1000; the fixture has 40 without
#              generated widgets)
#   --runs     timed runs of each builder (default 10, after one warm-up run)
#   --no-vite  leave out vite build (no Vite install)
#
# Needs node, npm, hyperfine and GNU time (Debian packages "hyperfine" and "time").
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${ZORUZE_SHARED:-$repo/../shared}
zoruze=$repo/${BUILD_DIR:-build-bench}/zoruze/zoruze
modules=1000
runs=10
vite=1
while [ $# -gt 0 ]; do
  case $1 in
    --zoruze) zoruze=$2; shift 2 ;;
    --modules) modules=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-vite) vite=0; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$zoruze" ] || { echo "build-bench.sh: not an executable: $zoruze (build it first)" >&2; exit 2; }
zoruze=$(cd "$(dirname "$zoruze")" && pwd)/$(basename "$zoruze")
for t in node npm hyperfine /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "build-bench.sh: $t is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$repo/bench/out/build
# The peers pinned by bench-compile, in the directory that bench/compile-bench.sh also uses.
peer_tools=$repo/bench/out/compile/tools
app=$work/app
mkdir -p "$work"
log() { echo "build-bench: $*" >&2; }

# The application: the fixture has 39 modules; --scale N adds N widgets and the route using them.
scale=$(( modules - 40 ))
[ $scale -ge 0 ] || scale=0
gen=$shared/bench-dev/gen-fixture.mjs
if ! node "$gen" "$app" --force --scale "$scale" >/dev/null 2>"$work/gen.err"; then
  # Its widget template reads the generated component's `depth` in the generator itself;
  # a copy emits that test into the component, as a JSX condition.
  grep -q "depth is not defined" "$work/gen.err" || { cat "$work/gen.err" >&2; exit 1; }
  log "gen-fixture.mjs fails with --scale (depth is not defined): using a corrected copy"
  sed -e 's|\${depth > 0 ? use : '"''"'}|${use}|' \
      -e 's|`\\n      <Widget\${i - 1} depth={depth - 1} />`|`\\n      {depth > 0 \&\& <Widget${i - 1} depth={depth - 1} />}`|' \
      "$gen" > "$work/gen-fixture.mjs"
  node "$work/gen-fixture.mjs" "$app" --force --scale "$scale" >/dev/null
fi
if [ ! -d "$app/node_modules/preact" ] || [ ! -d "$app/node_modules/preact-render-to-string" ]; then
  log "npm install in the application"
  (cd "$app" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi
# The runtime package as a user's install has it: its published files.
rt=$app/node_modules/@zoruze-dev/runtime
rm -rf "$rt"
mkdir -p "$rt"
cp -R "$repo/runtime/package.json" "$repo/runtime/server" "$repo/runtime/client" "$rt/"
count=$(find "$app/routes" "$app/islands" "$app/components" "$app/lib" -type f \
  \( -name '*.ts' -o -name '*.tsx' -o -name '*.js' -o -name '*.jsx' -o -name '*.mjs' \) | wc -l)
log "application: $count modules in $app"

# Measuring sticks, pinned.
"$shared/bench-compile/setup-tools.sh" "$peer_tools" >&2
if [ $vite = 1 ]; then
  vt=$work/vite-tools
  pkgs=(vite@8.4.3 @preact/preset-vite@2.10.6 @babel/core@7.29.19)
  mkdir -p "$vt"
  if [ ! -f "$vt/.installed" ] || [ "$(cat "$vt/.installed")" != "${pkgs[*]}" ]; then
    log "npm install ${pkgs[*]}"
    (cd "$vt" && { [ -f package.json ] || npm init -y >/dev/null; } &&
      npm install --no-audit --no-fund --save-exact "${pkgs[@]}" >/dev/null)
    echo "${pkgs[*]}" > "$vt/.installed"
  fi
  cp "$shared/bench-dev/vite.config.mjs" "$repo/bench/vite-build.config.mjs" "$vt/"
  cat > "$work/vite-build.sh" <<EOF
#!/bin/sh
# vite build of the client islands, then of the server routes.
set -e
export BENCH_APP="$app" BENCH_VITE_VARIANT=preset BENCH_OUT="$work/out-vite"
node "$vt/node_modules/vite/bin/vite.js" build --config "$vt/vite-build.config.mjs"
BENCH_VITE_SSR=1 node "$vt/node_modules/vite/bin/vite.js" build --config "$vt/vite-build.config.mjs"
EOF
  chmod +x "$work/vite-build.sh"
  # Vite's caches are not part of a build from a clean checkout.
  rm -rf "$app/node_modules/.vite"
fi

# name, then the command (run without a shell by hyperfine and by GNU time)
names=() cmds=()
add() { names+=("$1"); shift; cmds+=("$*"); }
add zoruze "$zoruze" build "$app"
[ $vite = 1 ] && add vite-build "$work/vite-build.sh"
for t in oxc-transform swc esbuild; do
  add "$t" env GOMAXPROCS=1 node "$shared/bench-compile/peer-build.mjs" --tools "$peer_tools" \
    --tool "$t" --app "$app" --out "$work/out-$t"
done

# Every builder must succeed once (and the output of zoruze must count every module).
mkdir -p "$work/rss"
status=0
for i in "${!names[@]}"; do
  read -ra cmd <<< "${cmds[$i]}"
  if ! /usr/bin/time -v -o "$work/rss/${names[$i]}.time" "${cmd[@]}" > "$work/rss/${names[$i]}.out" 2>&1; then
    log "${names[$i]} failed: $(tail -n 5 "$work/rss/${names[$i]}.out")"
    status=1
  fi
done
if ! grep -q "server $count modules" "$work/rss/zoruze.out"; then
  log "zoruze build does not report server $count modules: $(head -c 300 "$work/rss/zoruze.out")"
  status=1
fi
[ $status = 0 ] || exit 1

hf=()
for i in "${!names[@]}"; do hf+=(--command-name "${names[$i]}" "${cmds[$i]}"); done
log "hyperfine: ${names[*]}, $runs runs each; load $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/hyperfine.json" \
  --export-markdown "$work/hyperfine.md" "${hf[@]}" >&2

commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
  echo "# Build benchmark: commit $commit, $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "$count modules (gen-fixture.mjs --scale $scale); machine $(lscpu | sed -n 's/^Model name: *//p')," \
    "$(nproc) cores, not pinned; load at end $(cut -d' ' -f1-3 /proc/loadavg)."
  echo
  node "$repo/bench/build-summary.mjs" "$work/hyperfine.json" "$work/rss"
} > "$work/summary.md"
cat "$work/summary.md"
