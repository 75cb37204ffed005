#!/usr/bin/env node
// The figures of bench/build-bench.sh as Markdown: hyperfine's times of each builder, the
// ratios to `zoruze build`, peak resident memory from GNU time, and the goals.
//
//   node bench/build-summary.mjs HYPERFINE_JSON RSS_DIR
import fs from 'node:fs';
import path from 'node:path';

const [hfJson, rssDir] = process.argv.slice(2);
if (!hfJson || !rssDir) {
  console.error('usage: node build-summary.mjs HYPERFINE_JSON RSS_DIR');
  process.exit(2);
}
const results = JSON.parse(fs.readFileSync(hfJson, 'utf8')).results;
const nameOf = (r) => r.name ?? r.command;
const rss = (name) => {
  const f = path.join(rssDir, `${name}.time`);
  if (!fs.existsSync(f)) return null;
  const m = fs.readFileSync(f, 'utf8').match(/Maximum resident set size \(kbytes\): (\d+)/);
  return m ? Number(m[1]) / 1024 : null;
};
const z = results.find((r) => nameOf(r) === 'zoruze');
const rows = ['| builder | median s | mean s ± σ | min s | runs | peak RSS MB | time / zoruze |', '|---|---:|---:|---:|---:|---:|---:|'];
for (const r of results) {
  const ratio = z ? (r.median / z.median).toFixed(1) + '×' : '–';
  const m = rss(nameOf(r));
  rows.push(`| ${nameOf(r)} | ${r.median.toFixed(3)} | ${r.mean.toFixed(3)} ± ${r.stddev?.toFixed(3) ?? '–'} | ${r.min.toFixed(3)} | ${r.times.length} | ${m == null ? '–' : m.toFixed(0)} | ${ratio} |`);
}
const goals = [];
if (z) {
  const vite = results.find((r) => nameOf(r) === 'vite-build');
  if (vite) goals.push(`- vite build / zoruze build = ${(vite.median / z.median).toFixed(1)}× (goal ≥ 10×): ${vite.median >= 10 * z.median ? 'met' : 'not met'}`);
  for (const r of results) {
    if (r === z || r === vite) continue;
    goals.push(`- ${nameOf(r)} / zoruze build = ${(r.median / z.median).toFixed(2)}× (goal > 1×): ${r.median > z.median ? 'met' : 'not met'}`);
  }
  const m = rss('zoruze');
  if (m != null) goals.push(`- zoruze build peak RSS ${m.toFixed(0)} MB (goal < 100 MB): ${m < 100 ? 'met' : 'not met'}`);
}
console.log([...rows, '', ...goals].join('\n'));
