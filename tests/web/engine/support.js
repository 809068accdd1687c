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

// The native engine in a fresh folder: each step's line is sent once the output holds a
// line that the previous step's RegExp matches (null: at once); then "quit". Resolves
// with all output lines.
async function nativeDialogue(steps, timeoutMs = 60000) {
  const { spawn } = require('node:child_process');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-native-'));
  const child = spawn(nativeVorn, [], { cwd: work, stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const timer = setTimeout(() => child.kill(), timeoutMs);
  const out = [];
  let partial = '';
  let waiter = null;
  child.stdout.on('data', (data) => {
    const parts = (partial + data.toString('latin1')).split('\n');
    partial = parts.pop();
    out.push(...parts);
    if (waiter) waiter();
  });
  const lineFrom = (re, from) => new Promise((resolve, reject) => {
    const look = () => {
      if (out.slice(from).some((l) => re.test(l))) resolve();
      else if (child.exitCode !== null || child.signalCode) reject(new Error('native engine ended early'));
      else waiter = look;
    };
    child.on('exit', look);
    look();
  });
  try {
    for (const [line, until] of steps) {
      const from = out.length;
      child.stdin.write(line + '\n');
      if (until) await lineFrom(until, from);
    }
    child.stdin.end('quit\n');
    await exited;
  } finally {
    clearTimeout(timer);
    child.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
  return out;
}

// Serves the web build's folder, and `extra` files (URL path -> file), on 127.0.0.1 at
// a free port. Resolves with { url, close }.
function serveStatic(extra = {}) {
  const http = require('node:http');
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = extra[name] || path.join(webDir, path.normalize(name).replace(/^([/\\.])+/, ''));
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

// Debian's Chromium through playwright-core; never a downloaded browser.
async function launchChromium() {
  const { chromium } = require('playwright-core');
  const executablePath = process.env.VORN_CHROMIUM || '/usr/bin/chromium';
  return chromium.launch({ executablePath, args: ['--no-sandbox'] });
}

module.exports = { root, webDir, nativeVorn, loadRules, runNative, nativeDialogue, serveStatic, launchChromium };
