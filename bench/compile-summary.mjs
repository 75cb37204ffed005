#!/usr/bin/env node
// Key figures of one compile benchmark run: our in-process figures (transform_bench's JSON)
// next to the peers' (the results directory of ../shared/bench-compile/run.sh), each with its
// goal, as Markdown.
//
//   node bench/compile-summary.mjs RESULTS_DIR TRANSFORM_BENCH_JSON
import fs from 'node:fs';
import path from 'node:path';

const [res, benchJson] = process.argv.slice(2);
if (!res || !benchJson) {
  console.error('usage: node compile-summary.mjs RESULTS_DIR TRANSFORM_BENCH_JSON');
  process.exit(2);
}
const exists = (...p) => fs.existsSync(path.join(res, ...p));
const read = (...p) => fs.readFileSync(path.join(res, ...p), 'utf8');

// Google Benchmark: name -> { mbs, realMs, counters }
const ours = {};
if (fs.existsSync(benchJson)) {
  for (const b of JSON.parse(fs.readFileSync(benchJson, 'utf8')).benchmarks ?? []) {
    if (b.error_occurred) continue;
    const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit] ?? 1;
    const cpuMs = b.cpu_time * scale;
    ours[b.name.replace(/\/(min_time:[^/]*|real_time|iterations:[^/]*)/g, "")] = { ...b, mbs: (b.bytes_per_second ?? 0) / 1e6, realMs: b.real_time * scale,
      cpuMbs: b.MB && cpuMs ? b.MB / (cpuMs / 1e3) : null };
  }
}

const peers = {};
if (exists('inproc')) {
  for (const f of fs.readdirSync(path.join(res, 'inproc'))) {
    if (f.endsWith('.json')) peers[f.slice(0, -5)] = JSON.parse(read('inproc', f));
  }
}
// A peer's MB/s over some kinds only (from its per-kind medians).
const peerMbs = (tool, kinds) => {
  const p = peers[tool];
  if (!p) return null;
  if (!kinds) return p.mb_s;
  if (kinds === 'cpu') return p.median_cpu_ms ? p.bytes / 1e6 / (p.median_cpu_ms / 1e3) : null;
  let bytes = 0, ms = 0;
  for (const k of kinds) {
    const pk = p.per_kind?.[k];
    if (pk?.files) { bytes += pk.bytes; ms += pk.median_ms; }
  }
  return ms ? bytes / 1e6 / (ms / 1e3) : null;
};

function parseTime(text) {
  const get = (label) => text.match(new RegExp(`${label}: (.*)`))?.[1].trim();
  const wall = get('Elapsed \\(wall clock\\) time \\(h:mm:ss or m:ss\\)').split(':').map(Number).reduce((a, x) => a * 60 + x, 0);
  return { wall, rss: Number(get('Maximum resident set size \\(kbytes\\)')) / 1024 };
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const buildWall = (name) => {
  const dir = path.join('build', 'all');
  if (!exists(dir)) return null;
  const runs = fs.readdirSync(path.join(res, dir)).filter((f) => new RegExp(`^${name}\\.\\d+\\.time$`).test(f))
    .map((f) => parseTime(read(dir, f)));
  return runs.length ? { wall: median(runs.map((r) => r.wall)), rss: Math.max(...runs.map((r) => r.rss)) } : null;
};
const buildCheck = (name) => (exists('build', 'all', `${name}.check`) ? read('build', 'all', `${name}.check`).trim().split('\n').pop() : 'not run');

const f = (x, d = 1) => (x == null || !Number.isFinite(x) ? '–' : x.toFixed(d));
const rows = [];
const row = (what, ourValue, peerLabel, peerValue, goal, met) =>
  rows.push(`| ${what} | ${ourValue} | ${peerLabel} | ${peerValue} | ${goal} | ${met == null ? '–' : met ? 'yes' : 'no'} |`);
const ratio = (a, b) => (a != null && b ? a / b : null);

const oxcT = peerMbs('oxc-transform');
const parse = ours['parse/all'];
const oxcTc = peerMbs('oxc-transform', 'cpu');
const both = (wall, cpu) => `${f(wall)} (CPU ${f(cpu)})`;
row('parse alone, MB/s', both(parse?.mbs, parse?.cpuMbs), 'oxc-transform whole transform, MB/s', both(oxcT, oxcTc),
  `≥ 3× (now ${f(ratio(parse?.mbs, oxcT), 2)}×)`, parse && oxcT ? parse.mbs >= 3 * oxcT : null);
const arena = parse?.arena_per_byte;
row('arena bytes per source byte (all files)', f(arena, 2), '', '', '≤ 4', arena == null ? null : arena <= 4);
if (parse?.arena_per_byte_256k != null)
  row('arena bytes per source byte (files ≥ 256 KiB)', f(parse.arena_per_byte_256k, 2), '', '', '≤ 4', parse.arena_per_byte_256k <= 4);
const jsKinds = ['js', 'big'];
const oxcPrint = peerMbs('oxc-minify-ws', jsKinds);
for (const [name, label] of [['print_readable/all', 'readable print'], ['print_minified/all', 'minified print']]) {
  const b = ours[name];
  row(`${label} (JavaScript files), MB/s`, both(b?.mbs, b?.cpuMbs), "oxc's minified printer alone (js, big), MB/s", f(oxcPrint),
    '> oxc', b && oxcPrint ? b.mbs > oxcPrint : null);
}
const tr = ours['transform_server/all'];
row('transform_file (Server), MB/s', both(tr?.mbs, tr?.cpuMbs), 'oxc-transform, MB/s', both(oxcT, oxcTc),
  `≥ 1.5× (now ${f(ratio(tr?.mbs, oxcT), 2)}×)`, tr && oxcT ? tr.mbs >= 1.5 * oxcT : null);
for (const which of ['median_ts', 'largest']) {
  const hit = ours[`load_module_hit/${which}`];
  const rd = ours[`read_file/${which}`];
  const r = ratio(hit?.realMs, rd?.realMs);
  row(`load_module cache hit / plain read (${which}: ${hit?.label ?? '?'})`, `${f(hit?.realMs * 1e3, 1)} µs`,
    'plain read', `${f(rd?.realMs * 1e3, 1)} µs`, `≤ 2× (now ${f(r, 2)}×)`, r == null ? null : r <= 2);
}
const zb = buildWall('zoruze');
const ob = buildWall('oxc-transform');
row(`zoruze build of the corpus, wall s (check: ${buildCheck('zoruze')})`, f(zb?.wall, 2), 'oxc-transform build, wall s', f(ob?.wall, 2),
  `≥ 1.5× faster (now ${f(ratio(ob?.wall, zb?.wall), 2)}×)`, zb && ob ? ob.wall >= 1.5 * zb.wall : null);
for (const n of ['swc', 'esbuild-cli', 'io-floor']) {
  const b = buildWall(n);
  if (b) row(`  (${n} build, wall s)`, '', n, f(b.wall, 2), '', null);
}
if (zb) row('zoruze build peak RSS, MB', f(zb.rss, 0), '', '', '', null);

const out = ['MB/s from wall time; in brackets from the process\'s CPU time (steadier on a busy machine; ' +
  'for Node peers it includes Node\'s own threads). Goals are judged on wall time.', '',
  '| figure | ours | peer | peer figure | goal | met |', '|---|---:|---|---:|---|---|', ...rows];
for (const k of ['ts', 'tsx', 'dts', 'js', 'big']) {
  const p = ours[`parse/${k}`], t = ours[`transform_server/${k}`];
  if (p || t) out.push(`| ${k}: parse / transform MB/s | ${f(p?.mbs)} / ${f(t?.mbs)} | oxc-transform ${k} | ${f(peerMbs('oxc-transform', [k]))} | | |`);
}
console.log(out.join('\n'));
