#!/usr/bin/env bash
# Behaviour programs: each *.ts / *.tsx here is built by `zoruze build` as lib/<name> of a small
# app (with the extra modules of <name>.files, one "file<TAB>text" per line), then its server
# output runs under Node with a JSX runtime that records its calls instead of rendering. The
# program's standard output must equal <name>.expected.
#   tests/behaviour/run.sh path/to/zoruze
set -euo pipefail
zoruze=$(realpath "${1:?usage: run.sh path/to/zoruze}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pass=0
fail=0
for src in "$here"/*.ts "$here"/*.tsx; do
  [ -e "$src" ] || continue
  file=$(basename "$src")
  name=${file%.*}
  app="$work/$name"
  mkdir -p "$app/lib" "$app/routes" "$app/islands" "$app/components"
  mkdir -p "$app/node_modules/preact/jsx-runtime"
  echo '{"type": "module"}' >"$app/package.json"
  cat >"$app/node_modules/preact/package.json" <<'JSON'
{"name": "preact", "type": "module", "exports": {".": "./index.js", "./jsx-runtime": "./jsx-runtime/index.js"}}
JSON
  cat >"$app/node_modules/preact/jsx-runtime/index.js" <<'JS'
const name = (t) => (typeof t === "function" ? t.name : t);
export function Fragment() {}
export function jsx(type, props, key) { return { fn: "jsx", type: name(type), props, key }; }
export function jsxs(type, props, key) { return { fn: "jsxs", type: name(type), props, key }; }
JS
  cat >"$app/node_modules/preact/index.js" <<'JS'
const name = (t) => (typeof t === "function" ? t.name : t);
export function createElement(type, props, ...children) {
  return { fn: "createElement", type: name(type), props, children };
}
JS
  cp "$src" "$app/lib/$file"
  if [ -f "$here/$name.files" ]; then
    while IFS=$'\t' read -r extra text; do
      printf '%s\n' "$text" >"$app/lib/$extra"
    done <"$here/$name.files"
  fi
  out="$work/$name.out"
  if (cd "$app" && NODE_ENV=production "$zoruze" build >"$work/$name.build" 2>&1) &&
     (cd "$app" && node "dist/server/lib/$name.js" >"$out" 2>&1) &&
     diff -u "$here/$name.expected" "$out"; then
    pass=$((pass + 1))
  else
    echo "FAIL $name"
    cat "$work/$name.build" "$out" 2>/dev/null | head -20
    fail=$((fail + 1))
  fi
done
echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
