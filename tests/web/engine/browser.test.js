// SPDX-License-Identifier: GPL-3.0-or-later
// engine-worker.js in Debian's Chromium, from a page on a plain static server: the same
// search as the native engine, "stop" reaching a running search, bench, and a book.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { nativeDialogue, serveStatic, launchChromium } = require('./support');

let server, browser, page;
const pageErrors = [];
test.before(async () => {
  server = await serveStatic({ '/': path.join(__dirname, 'worker-page.html') });
  browser = await launchChromium();
  page = await browser.newPage();
  page.on('pageerror', (e) => { pageErrors.push(String(e)); });
  await page.goto(server.url + '/');
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  assert.deepEqual(pageErrors, [], 'errors on the page');
});

const waitForLine = (id, pattern, from, ms) =>
  page.evaluate(([i, p, f, t]) => waitForLine(i, p, f, t), [id, pattern, from, ms]);
const send = (id, line) => page.evaluate(([i, l]) => send(i, l), [id, line]);
const lines = (id) => page.evaluate((i) => lines(i), id);
const startEngine = (id, fields) => page.evaluate(([i, f]) => startEngine(i, f), [id, fields]);
const waitForType = (id, type, ms) =>
  page.evaluate(([i, t, m]) => waitFor(i, (x) => x.type === t || x.type === 'error', 0, m), [id, type, ms]);

// The search's lines without their times, which differ from run to run.
const searchLines = (all) => all.filter((l) => /^(info|bestmove)/.test(l)).map((l) => l.replace(/ time [0-9.]+/, ''));

test('go depth 6 in the worker searches as the native engine does', async () => {
  const native = await nativeDialogue([['uci', /^uciok/], ['position startpos', null], ['go depth 6', /^bestmove/]]);
  startEngine('depth', {});
  assert.equal((await waitForType('depth', 'started', 30000)).type, 'started');
  await send('depth', 'uci');
  assert.equal((await waitForLine('depth', '^uciok', 0, 30000)).type, 'line');
  await send('depth', 'position startpos');
  await send('depth', 'go depth 6');
  const best = await waitForLine('depth', '^bestmove', 0, 60000);
  assert.equal(best.type, 'line', best.message);
  const web = await lines('depth');
  assert.deepEqual(searchLines(web), searchLines(native));
  assert.match(searchLines(web).at(-2), /^info depth 6 .* nodes \d+/);
  // The whole dialogue, banner and all, reads as the native one.
  assert.deepEqual(web.map((l) => l.replace(/ time [0-9.]+/, '')), native.map((l) => l.replace(/ time [0-9.]+/, '')));
});

// Starts go infinite from the start position on a started engine, sends stop once the
// search has reached `depth`, and expects bestmove within 3 seconds.
async function expectStopEndsSearch(id, depth) {
  await send(id, 'position startpos');
  await send(id, 'go infinite');
  const deep = await waitForLine(id, `^info depth ${depth} `, 0, 30000);
  assert.equal(deep.type, 'line', deep.message);
  const sent = await send(id, 'stop');
  const best = await waitForLine(id, '^bestmove', deep.index, 5000);
  assert.equal(best.type, 'line', best.message);
  assert.ok(best.at - sent < 3000, `bestmove ${Math.round(best.at - sent)} ms after stop`);
}

test('stop ends go infinite within a few seconds', async () => {
  startEngine('infinite', {});
  await send('infinite', 'uci');
  await expectStopEndsSearch('infinite', 5);
  assert.ok((await lines('infinite')).includes(' had an interrupt stop'));
  await send('infinite', 'quit');
  const exit = await waitForType('infinite', 'exit', 5000);
  assert.equal(exit.type, 'exit', exit.message);
  assert.equal(exit.code, 0);
  // Quitting mid-dialogue is no crash.
  await page.waitForTimeout(200);
  assert.deepEqual(await page.evaluate(() => engines.infinite.messages.filter((m) => m.type === 'error')), []);
});

test('bench in the worker gives the engine\'s node total', async () => {
  startEngine('bench', { args: ['bench'] });
  const total = await waitForLine('bench', '^Nodes searched', 0, 120000);
  assert.equal(total.line, 'Nodes searched: 5347446');
  const exit = await waitForType('bench', 'exit', 10000);
  assert.equal(exit.code, 0);
});

test('the strong engine\'s bench in the worker gives the native signature', async (t) => {
  // The network runs on WebAssembly SIMD here and on AVX2 or SSE2 natively: same integers.
  const signature = fs.readFileSync(path.join(__dirname, '../../data/bench-strong.sig'), 'utf8').trim();
  startEngine('strongbench', { engine: 'strong', args: ['--strong', 'bench'] });
  const total = await waitForLine('strongbench', '^(Nodes searched|usage)', 0, 180000);
  assert.equal(total.type, 'line', total.message);
  if (total.line.startsWith('usage')) {
    t.skip('this build has no strong engine');
    return;
  }
  assert.equal(total.line, `Nodes searched: ${signature}`);
  const rate = await waitForLine('strongbench', '^Nodes/second', total.index, 10000);
  if (rate.type === 'line') t.diagnostic(rate.line);
});

test('a book given at the start is read from the engine\'s folder', async () => {
  const record = new Uint8Array(24);
  record.set(new TextEncoder().encode('e2e4'), 8);
  startEngine('book', { book: [...record, ...record] });
  const size = await waitForLine('book', 'book size', 0, 30000);
  assert.equal(size.line, 'white book size = 48 bytes, with 2 entries');
});

test('the strong engine answers uci, and stop ends its go infinite', async (t) => {
  startEngine('strong', { engine: 'strong' });
  await send('strong', 'uci');
  const first = await waitForLine('strong', '^(uciok|usage)', 0, 30000);
  assert.equal(first.type, 'line', first.message);
  if (first.line.startsWith('usage')) {
    t.skip('this build has no strong engine');
    return;
  }
  await expectStopEndsSearch('strong', 8);
});
