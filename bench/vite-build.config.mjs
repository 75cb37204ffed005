// `vite build` of a generated zoruze application, as bench/build-bench.sh times it: the
// dev-server benchmark's Vite config (@preact/preset-vite) with the application's islands as
// the client entries, or with BENCH_VITE_SSR=1 its routes as the server-rendering entries
// (the two halves of what `zoruze build` writes). build-bench.sh copies this file and that
// config next to the node_modules holding Vite.
//
// BENCH_APP      the application's root (required)
// BENCH_OUT      output directory (client/ and server/ are written under it)
// BENCH_VITE_SSR "1" for the server build
import fs from 'node:fs';
import path from 'node:path';
import { defineConfig, mergeConfig } from 'vite';
import base from './vite.config.mjs';

const root = process.env.BENCH_APP;
if (!root) throw new Error('BENCH_APP is not set');
const ssr = process.env.BENCH_VITE_SSR === '1';
const out = process.env.BENCH_OUT || path.join(root, 'dist-vite');

function sources(dir, list = []) {
  if (!fs.existsSync(dir)) return list;
  for (const ent of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const p = path.join(dir, ent.name);
    if (ent.isDirectory()) sources(p, list);
    else if (/\.(tsx?|jsx?|mjs)$/.test(ent.name) && !ent.name.endsWith('.d.ts')) list.push(p);
  }
  return list;
}
const input = sources(path.join(root, ssr ? 'routes' : 'islands'));
if (input.length === 0) throw new Error(`no entries under ${root}`);

export default mergeConfig(base, defineConfig({
  logLevel: 'warn',
  build: {
    outDir: path.join(out, ssr ? 'server' : 'client'),
    emptyOutDir: true,
    manifest: !ssr,
    ssr: ssr ? true : undefined,
    rollupOptions: { input },
  },
}));
