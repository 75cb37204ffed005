#!/usr/bin/env node
// Round trip of the printer over the conformance corpora and typescript.js.
//
//   node scripts/roundtrip.mjs [--bin build/bench/print_check] [--corpora DIR] [--typescript FILE]
//                              [--only t262-pass,pkg-js,typescript,pkg-ts,pkg-tsx] [--keep DIR]
//
// 1. bench/print_check (ZORUZE_BENCH=ON) checks, per file, parse -> print -> parse gives the
//    same tree in readable and minified mode, and that printing is a fixpoint.
// 2. For every file it passed, acorn (an independent parser, bench/roundtrip/) parses the
//    original and both printed texts; their ESTrees must be equal with positions, raw texts
//    and parentheses aside.
// pkg-ts and pkg-tsx go through the TypeScript and JSX transforms first (print_check
// --transform): the transformed tree must come back, and acorn's trees of the readable and the
// minified output must be equal (acorn cannot read the TypeScript original).
// Prints files / passed / failed per corpus and in all; exit status 1 when anything failed.
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const opt = (name, def) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : def;
};
const bin = path.resolve(opt('--bin', path.join(repo, 'build/bench/print_check')));
const corpora = opt('--corpora', path.join(process.env.CONF_WORK || '/tmp/conformance', 'corpora'));
const only = opt('--only', 't262-pass,pkg-js,typescript,pkg-ts,pkg-tsx').split(',');
const benchCorpus = process.env.BENCH_CORPUS || '/tmp/bench-compile/corpus';
const tsCandidates = [
  opt('--typescript', ''),
  path.join(benchCorpus, 'files/big/typescript@5.9.3/lib/typescript.js'),
  path.join(process.env.CONF_WORK || '/tmp/conformance', 'tools/node_modules/typescript/lib/typescript.js'),
].filter(Boolean);

const require = createRequire(path.join(repo, 'bench/roundtrip/package.json'));
let acorn;
try {
  acorn = require('acorn');
} catch {
  console.error('acorn missing: run `npm install` in bench/roundtrip');
  process.exit(2);
}

function walk(dir, out, pattern) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) walk(p, out, pattern);
    else if (pattern.test(e.name)) out.push(p);
  }
  return out;
}

const groups = [];
for (const name of ['t262-pass', 'pkg-js', 'pkg-ts', 'pkg-tsx']) {
  if (!only.includes(name)) continue;
  const dir = path.join(corpora, name, 'files');
  if (!fs.existsSync(dir)) {
    console.error(`missing corpus ${dir} (see ../shared/conformance/README)`);
    process.exit(2);
  }
  const transform = name === 'pkg-ts' || name === 'pkg-tsx';
  const pattern = transform ? /\.(ts|tsx|mts|cts)$/ : /\.(js|mjs|cjs)$/;
  groups.push({ name, transform, files: walk(dir, [], pattern).sort() });
}
if (only.includes('typescript')) {
  const ts = tsCandidates.find((p) => fs.existsSync(p));
  if (!ts) {
    console.error('typescript.js not found; pass --typescript');
    process.exit(2);
  }
  groups.push({ name: 'typescript', files: [ts] });
}

// ESTree without positions and raw texts; bigint and RegExp values by their text.
function normalize(node) {
  return JSON.stringify(node, (key, value) => {
    if (key === 'start' || key === 'end' || key === 'loc' || key === 'range' || key === 'raw')
      return undefined;
    if (typeof value === 'bigint') return `${value}n`;
    if (value instanceof RegExp) return undefined;
    return value;
  });
}

function acornParse(text, goal) {
  return acorn.parse(text, {
    ecmaVersion: 'latest',
    sourceType: goal,
    allowHashBang: true,
    allowReturnOutsideFunction: goal === 'script',
  });
}

function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  const from = Math.max(0, i - 60);
  return `...${a.slice(from, i + 60)}  VS  ...${b.slice(from, i + 60)}`;
}

let total = { files: 0, passed: 0, failed: 0 };
const keep = opt('--keep', '');
for (const g of groups) {
  const out = keep ? path.join(keep, g.name) : fs.mkdtempSync(path.join(os.tmpdir(), 'roundtrip-'));
  fs.mkdirSync(out, { recursive: true });
  const run = spawnSync(bin, g.transform ? ['--out', out, '--transform'] : ['--out', out], {
    input: g.files.join('\n') + '\n',
    maxBuffer: 1 << 30,
    encoding: 'utf8',
  });
  if (run.error) {
    console.error(`cannot run ${bin}: ${run.error.message}`);
    process.exit(2);
  }
  const failures = [];
  let rejected = 0;
  for (const line of run.stdout.split('\n')) {
    if (line.startsWith('FAIL ')) failures.push(line);
    if (line.startsWith('REJECTED ')) rejected++;
  }
  // Independent check of what print_check passed.
  let acornSkipped = 0;
  const index = fs.existsSync(path.join(out, 'index.tsv'))
    ? fs.readFileSync(path.join(out, 'index.tsv'), 'utf8').split('\n').filter(Boolean)
    : [];
  for (const row of index) {
    const [n, goal, file] = row.split('\t');
    let original;
    try {
      // For a transformed file the readable output stands for the original.
      const text = g.transform ? fs.readFileSync(path.join(out, `${n}.readable.js`), 'utf8')
                               : fs.readFileSync(file, 'utf8');
      original = normalize(acornParse(text, goal));
    } catch {
      acornSkipped++;  // syntax acorn does not know; our own check above still holds
      continue;
    }
    for (const mode of ['readable', 'min']) {
      const text = fs.readFileSync(path.join(out, `${n}.${mode}.js`), 'utf8');
      let printed;
      try {
        printed = normalize(acornParse(text, goal));
      } catch (e) {
        failures.push(`FAIL ${file}: acorn rejects the ${mode} output: ${e.message}`);
        break;
      }
      if (printed !== original) {
        failures.push(`FAIL ${file}: acorn tree of the ${mode} output differs: ${firstDifference(original, printed)}`);
        break;
      }
    }
  }
  if (!keep) fs.rmSync(out, { recursive: true, force: true });
  const files = g.files.length;
  const failed = new Set(failures.map((f) => f.split(':')[0])).size;
  const passed = files - failed - rejected;
  for (const f of failures.slice(0, 20)) console.log(f.slice(0, 400));
  if (failures.length > 20) console.log(`... ${failures.length - 20} more`);
  console.log(`${g.name}: files ${files}, passed ${passed}, failed ${failed}` +
              (rejected ? `, rejected by our parser ${rejected}` : '') +
              (acornSkipped ? ` (acorn cannot parse ${acornSkipped} originals: own check only)` : ''));
  total.files += files;
  total.passed += passed;
  total.failed += failed + rejected;
}
console.log(`total: files ${total.files}, passed ${total.passed}, failed ${total.failed}`);
process.exit(total.failed === 0 ? 0 : 1);
