// SPDX-License-Identifier: GPL-3.0-or-later
// What the web engine tests share: where the web build is, the native engine to compare
// with, and vorn.js loaded under Node.
'use strict';
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');

const root = path.resolve(__dirname, '../../..');
// The folder tools/build-web.sh wrote, and the native vorn to compare with.
const webDir = path.resolve(process.env.VORN_WEB_DIR || path.join(root, 'build-web/out'));
const nativeVorn = path.resolve(process.env.VORN_NATIVE || path.join(root, 'build/vorn'));

// A fresh instance of vorn.js in which main() has not run, for the rules functions.
async function loadRules() {
  const createVorn = require(path.join(webDir, 'vorn.js'));
  const module = await createVorn({ noInitialRun: true, print: () => {}, printErr: () => {} });
  const call = (name, ...args) =>
    JSON.parse(module.ccall(name, 'string', args.map(() => 'string'), args));
  return { module, call };
}

// Standard output of the native engine run in a fresh folder with `input` on standard
// input (or with `args`), or null when no native build is there.
function runNative(args, input) {
  if (!fs.existsSync(nativeVorn)) return null;
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-native-'));
  try {
    return execFileSync(nativeVorn, args, { input, cwd: work, timeout: 120000, encoding: 'utf8' });
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { root, webDir, nativeVorn, loadRules, runNative };
