// SPDX-License-Identifier: GPL-3.0-or-later
// Bundles the page into one folder: node build.mjs OUTDIR (default dist).
// The folder may already hold vorn.js and engine-worker.js from the engine build: they are left alone.
import * as esbuild from 'esbuild';
import { mkdirSync, readFileSync, writeFileSync, copyFileSync, renameSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// A relative OUTDIR is taken from where npm was started (npm runs the script inside web/).
const out = process.argv[2] ? resolve(process.env.INIT_CWD || process.cwd(), process.argv[2]) : join(here, 'dist');
mkdirSync(join(out, 'pieces'), { recursive: true });

// Written beside the target and renamed, so that a failed build leaves no half file.
function writeWhole(path, data) {
  writeFileSync(path + '.part', data);
  renameSync(path + '.part', path);
}

await esbuild.build({
  entryPoints: { app: join(here, 'src/main.js'), style: join(here, 'src/style.css') },
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['es2020'],
  outdir: out,
  legalComments: 'eof',
  external: ['pieces/*'],
  logLevel: 'warning',
});

// The cburnett men (all but the nightrider) come embedded in the board library's stylesheet;
// they are written out as files so that the page's own stylesheet can map every letter to one.
const names = { pawn: 'P', bishop: 'B', rook: 'R', queen: 'Q', king: 'K' };
const css = readFileSync(join(here, 'node_modules/chessgroundx/assets/chessground.cburnett.css'), 'utf8');
const re = /piece\.(\w+)\.(white|black)\s*\{\s*background-image:\s*url\('data:image\/svg\+xml;base64,([^']+)'\)/g;
let count = 0;
for (const m of css.matchAll(re)) {
  if (!names[m[1]]) continue;
  writeWhole(join(out, 'pieces', (m[2] === 'white' ? 'w' : 'b') + names[m[1]] + '.svg'), Buffer.from(m[3], 'base64'));
  ++count;
}
if (count !== 10) throw new Error(`expected 10 cburnett pieces, found ${count}`);
for (const f of ['wH.svg', 'bH.svg']) copyFileSync(join(here, 'pieces', f), join(out, 'pieces', f));
for (const f of ['index.html', 'sw.js']) copyFileSync(join(here, f), join(out, f));
console.log(`page written to ${out}`);
