// SPDX-License-Identifier: GPL-3.0-or-later
// The web page in headless Chromium against the engine build: VORN_SITE is the built page
// folder, VORN_BIN the native engine (for reading the exported PGN back), CHROMIUM the browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile, mkdtemp, writeFile, rm } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { join, extname, normalize } from 'node:path';
import { tmpdir } from 'node:os';
import puppeteer from 'puppeteer-core';

const SITE = process.env.VORN_SITE;
const VORN = process.env.VORN_BIN;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SAMPLE_PGN = new URL('../../data/xboard_vorn.pgn', import.meta.url).pathname;
if (!SITE || !VORN) throw new Error('set VORN_SITE (built page folder) and VORN_BIN (native vorn)');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.wasm': 'application/wasm' };
let server, origin, browser, work;
const shared = {};

before(async () => {
  server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    try {
      const body = await readFile(join(SITE, path.endsWith('/') ? path + 'index.html' : path));
      res.writeHead(200, { 'Content-Type': TYPES[extname(path)] || (path.endsWith('/') ? 'text/html' : 'application/octet-stream') });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
  work = await mkdtemp(join(tmpdir(), 'vorn-page-'));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) await rm(work, { recursive: true, force: true });
});

// A fresh page with the engine ready; its console errors, failed and outside requests are kept.
// What an earlier page kept in localStorage is cleared first (a reload keeps it); `path` may
// carry a link's "#" part.
async function open({ width = 1100, height = 900, movetime = '0.05', path = '/' } = {}) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    if (!sessionStorage.getItem('vorn-test-tab')) { localStorage.clear(); sessionStorage.setItem('vorn-test-tab', '1'); }
  });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed request: ${r.url()}`));
  page.on('request', (r) => { if (!r.url().startsWith(origin) && !r.url().startsWith('data:') && !r.url().startsWith('blob:')) problems.push(`outside request: ${r.url()}`); });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.setViewport({ width, height });
  await page.goto(origin + path, { waitUntil: 'load' });
  await waitFor(page, () => window.vornPage && window.vornPage.engineState === 'ready', { timeout: 20000 });
  await setField(page, '#movetime', movetime);
  return { page, problems };
}

async function setField(page, selector, value) {
  await page.$eval(selector, (el, v) => { el.value = v; el.dispatchEvent(new Event('change')); }, value);
}

// A new game on the clock: minutes each, no increment.
async function useClock(page, minutes) {
  await page.select('#time-mode', 'clock');
  await setField(page, '#clock-min', minutes);
  await setField(page, '#clock-inc', '0');
  await page.click('#new-game');
}

// waitForFunction, failing with what the page shows: its status, engine and message lines.
async function waitFor(page, fn, options, ...args) {
  try {
    return await page.waitForFunction(fn, options, ...args);
  } catch (e) {
    const shown = await page.evaluate(() => ['status', 'engine-status', 'message', 'result']
      .map((id) => `${id}: ${document.getElementById(id).textContent}`).join(' | ') + ` | moves: ${window.vornPage ? vornPage.moves.join(' ') : '-'}`).catch(() => 'page gone');
    throw new Error(`${e.message} (${shown})`);
  }
}

const state = (page) => page.evaluate(() => ({ startFen: vornPage.startFen, moves: vornPage.moves, pos: vornPage.pos, state: document.body.dataset.state }));
const rules = (page, fen, moves) => page.evaluate((f, m) => vornPage.rules(f, m), fen, moves);
const waitTurn = (page, timeout = 30000) => waitFor(page, () => ['human', 'over'].includes(document.body.dataset.state), { timeout });
const text = (page, sel) => page.$eval(sel, (el) => (el.hidden ? '' : el.textContent));

// Plays a move by clicks and waits for the engine's answer (or the end of the game).
async function humanMove(page, uci) {
  const n = (await state(page)).moves.length;
  await clickMove(page, uci);
  await waitFor(page, (k) => vornPage.moves.length > k, { timeout: 5000 }, n);
  await waitTurn(page);
}

// The point of a square on the screen; the board is scrolled into view first (a click on a
// control lower down the page may have scrolled it away).
async function squarePoint(page, sq) {
  return page.evaluate(async (s) => {
    const b = document.querySelector('#board cg-board');
    const box = b.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) {
      b.scrollIntoView({ block: 'center' });
      // The board learns of the scroll from its event, which comes with the next frames.
      for (let i = 0; i < 2; ++i) await new Promise((r) => requestAnimationFrame(r));
    }
    const r = b.getBoundingClientRect();
    const f = s.charCodeAt(0) - 97, k = Number(s[1]) - 1;
    const white = vornPage.orientation === 'white';
    const col = white ? f : 7 - f, row = white ? 7 - k : k;
    return { x: r.left + (col + 0.5) * r.width / 8, y: r.top + (row + 0.5) * r.height / 8 };
  }, sq);
}

async function clickSquare(page, sq) {
  const p = await squarePoint(page, sq);
  await page.mouse.click(p.x, p.y);
}

async function drag(page, from, to) {
  const a = await squarePoint(page, from), b = await squarePoint(page, to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}

// Plays a move by clicking its two squares, and the promotion piece when there is one.
async function clickMove(page, uci) {
  await clickSquare(page, uci.slice(0, 2));
  await clickSquare(page, uci.slice(2, 4));
  if (uci.length > 4) {
    await page.waitForSelector(`#promotion button[data-promotion="${uci[4]}"]`, { visible: true, timeout: 3000 });
    await page.click(`#promotion button[data-promotion="${uci[4]}"]`);
  }
}

// The man on a square once the board has settled: the board draws a change on a later
// animation frame and then moves the men for a while, so this waits for frames until
// none is moving or fading out, and only then reads the square.
const pieceOn = (page, sq) => page.evaluate(async (s) => {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  for (let frames = 0; frames < 1000; frames += 2) {
    await frame();
    await frame();
    const pieces = [...document.querySelectorAll('#board cg-board piece')];
    if (pieces.some((p) => p.cgAnimating || p.classList.contains('anim') || p.classList.contains('fading'))) continue;
    const el = pieces.find((p) => p.cgKey === s && !p.classList.contains('ghost'));
    return el ? el.className : null;
  }
  return 'the board never settled';
}, sq);

// A fixed pseudo-random sequence, so that a failing game can be played again.
function randomFrom(start) {
  let x = start >>> 0;
  return (n) => { x = (Math.imul(x, 1664525) + 1013904223) >>> 0; return x % n; };
}

test('the page loads with no console error, no failed request and nothing fetched from outside', async () => {
  const { page, problems } = await open();
  const s = await state(page);
  assert.equal(s.state, 'human');
  assert.equal(s.pos.legal.length > 0, true);
  assert.match(await text(page, '#engine-status'), /ready/i);
  await page.close();
  assert.deepEqual(problems, []);
});

// The test's side plays random moves as White, then the first legal move as Black (the board turned).
for (const { side, choose } of [{ side: 'w', choose: 'random' }, { side: 'b', choose: 'first' }]) {
  test(`a whole game by clicks as ${side === 'w' ? 'White' : 'Black'} (${choose} moves): every engine move is legal and the result line matches the final position`, async (t) => {
    const { page, problems } = await open();
    if (side === 'b') await page.select('#side', 'b');
    assert.equal(await page.evaluate(() => vornPage.orientation), side === 'w' ? 'white' : 'black');
    const pick = choose === 'random' ? randomFrom(20261225) : () => 0;
    for (;;) {
      await waitTurn(page, 30000);
      const s = await state(page);
      if (s.state === 'over' || s.pos.result) break;
      assert.ok(s.moves.length < 700, 'the game should end');
      const legal = s.pos.legal;
      const m = legal[pick(legal.length)].uci;
      await clickMove(page, m);
      await waitFor(page, (n) => vornPage.moves.length > n, { timeout: 5000 }, s.moves.length);
      assert.equal((await state(page)).moves[s.moves.length], m, 'the clicked move is played');
    }
    const s = await state(page);
    const engineParity = side === 'w' ? 1 : 0;
    for (let i = engineParity; i < s.moves.length; i += 2) {
      const before = await rules(page, s.startFen, s.moves.slice(0, i));
      assert.ok(before.legal.some((l) => l.uci === s.moves[i]), `engine move ${i + 1} ${s.moves[i]} is legal`);
    }
    const final = await rules(page, s.startFen, s.moves);
    assert.ok(final.result, 'the final position ends the game');
    const line = await page.$eval('#result', (el) => ({ text: el.textContent, score: el.dataset.score, reason: el.dataset.reason, hidden: el.hidden }));
    assert.equal(line.hidden, false);
    assert.equal(line.score, final.result.score);
    assert.equal(line.reason, final.result.reason);
    assert.ok(line.text.includes(final.result.score), line.text);
    t.diagnostic(`${s.moves.length} plies, ${final.result.score} by ${final.result.reason}`);
    if (side === 'w') shared.game = { moves: s.moves, san: final.san, pgn: await page.evaluate(() => vornPage.pgn()) };
    await page.close();
    assert.deepEqual(problems, []);
  });
}

test('legal targets are shown, an illegal drop goes back, a legal drag is played', async () => {
  const { page, problems } = await open();
  await clickSquare(page, 'b1');
  // The board redraws on the next animation frame.
  await page.waitForSelector('#board square.move-dest', { timeout: 3000 });
  const dests = await page.$$eval('#board square.move-dest', (els) => els.length);
  const s = await state(page);
  assert.equal(dests, s.pos.legal.filter((m) => m.uci.startsWith('b1')).length);
  await clickSquare(page, 'b1');   // unselect

  // A drop is taken or refused at once; the board shows it once settled.
  await drag(page, 'e2', 'e5');
  assert.match(await pieceOn(page, 'e2'), /white.*p-piece/);
  assert.equal(await pieceOn(page, 'e5'), null);
  assert.deepEqual((await state(page)).moves, []);

  await drag(page, 'b1', 'd5');
  await waitFor(page, () => vornPage.moves.length >= 1, { timeout: 5000 });
  assert.equal((await state(page)).moves[0], 'b1d5');
  assert.match(await pieceOn(page, 'd5'), /white.*h-piece/);
  await page.close();
  assert.deepEqual(problems, []);
});

test('the engine shows its thinking; take back and new game', async () => {
  const { page, problems } = await open({ movetime: '0.3' });
  await humanMove(page, 'e2e4');
  assert.equal((await state(page)).moves.length, 2);
  assert.match(await text(page, '#depth'), /^\d+$/);
  assert.match(await text(page, '#score'), /^[+-]\d+\.\d\d$|^#-?\d+$/);
  const pv = await text(page, '#pv');
  assert.match(pv, /^1\.\.\. \S/);
  const moveList = await page.$eval('#moves', (el) => el.textContent);
  const san = (await state(page)).pos.san;
  assert.ok(moveList.includes(san[0]) && moveList.includes(san[1]), moveList);

  await page.click('#take-back');
  await waitTurn(page);
  assert.deepEqual((await state(page)).moves, []);
  assert.match(await pieceOn(page, 'e2'), /p-piece/);

  await humanMove(page, 'd2d4');
  await page.click('#new-game');
  await waitTurn(page);
  const s = await state(page);
  assert.deepEqual(s.moves, []);
  assert.equal(s.startFen, '');
  assert.equal(await text(page, '#result'), '');
  await page.close();
  assert.deepEqual(problems, []);
});

test('a FEN sets up the position and the engine answers from it; a promotion to the nightrider', async () => {
  const { page, problems } = await open();
  const fen = 'r3k3/1P6/8/8/8/8/8/4K2R w K - 0 1';
  await page.$eval('#fen-input', (el) => { el.value = ''; });
  await page.type('#fen-input', fen);
  await page.click('#fen-form button');
  await waitFor(page, () => vornPage.startFen !== '', { timeout: 3000 });
  assert.match(await text(page, '#message'), /set up/i);
  await humanMove(page, 'b7a8h');
  const s = await state(page);
  assert.equal(s.moves[0], 'b7a8h');
  assert.equal(s.pos.san[0].replace(/[+#]$/, ''), 'bxa8=H');
  assert.equal(s.moves.length, 2);
  const before = await rules(page, s.startFen, s.moves.slice(0, 1));
  assert.ok(before.legal.some((l) => l.uci === s.moves[1]), 'the engine answers with a legal move');
  const pgn = await page.evaluate(() => vornPage.pgn());
  assert.match(pgn, /\[Variant "fairy"\]/);
  assert.match(pgn, new RegExp(`\\[FEN "${s.startFen.replace(/[/]/g, '\\/')}"\\]\\n\\[SetUp "1"\\]`));

  // The engine as White: choosing Black after setting up a position with White to move.
  await page.select('#side', 'b');
  await waitFor(page, () => vornPage.moves.length === 3, { timeout: 10000 });
  assert.equal(await page.evaluate(() => vornPage.orientation), 'black');
  const all = await page.evaluate(() => vornPage.moves);
  const fens = [];
  for (let i = 0; i < all.length; ++i) fens.push((await rules(page, s.startFen, all.slice(0, i))).fen);
  shared.fenGame = { startFen: s.startFen, moves: all, fens, pgn: await page.evaluate(() => vornPage.pgn()) };

  // Black to move in the FEN, the engine Black: it moves first, and the PGN starts at "1...".
  await page.select('#side', 'w');
  await waitTurn(page);
  await page.$eval('#fen-input', (el) => { el.value = ''; });
  await page.type('#fen-input', '4k3/8/8/8/8/8/4P3/4K3 b - - 0 1');
  await page.click('#fen-form button');
  await waitFor(page, () => vornPage.startFen.includes(' b ') && vornPage.moves.length === 1, { timeout: 10000 });
  await waitTurn(page);
  const blackPgn = await page.evaluate(() => vornPage.pgn());
  const first = (await state(page)).pos.san[0];
  assert.match(blackPgn, new RegExp(`\\n1\\.\\.\\. ${first.replace('+', '\\+')} \\*\\n$`), blackPgn);
  shared.blackFenGame = { moves: await page.evaluate(() => vornPage.moves), fens: [(await state(page)).startFen], pgn: blackPgn };
  await page.close();
  assert.deepEqual(problems, []);
});

test('a refused FEN, a broken PGN and an illegal typed move are reported and the game is kept', async () => {
  const { page, problems } = await open();
  await humanMove(page, 'e2e4');
  const kept = (await state(page)).moves;
  const cases = [
    ['#fen-input', 'not a position at all', '#fen-form button', /FEN/],
    ['#fen-input', 'rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RHBQ1BHR w KQkq - 0 1', '#fen-form button', /FEN/],
    // Each wrong field is named.
    ['#fen-input', '4k3/8/8/8/8/8/4K3 b - - 0 1', '#fen-form button', /FEN: its board is wrong/],
    ['#fen-input', '4k3/8/8/8/8/8/8/4K3 x - - 0 1', '#fen-form button', /FEN: its side to move is wrong/],
    ['#fen-input', '4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1', '#fen-form button', /FEN: its castling rights are wrong/],
    ['#fen-input', '4k3/8/8/8/8/8/8/4K3 w - e6 0 1', '#fen-form button', /FEN: its en passant square is wrong/],
    ['#fen-input', '4k3/8/8/8/8/8/8/4K3 w - - x 1', '#fen-form button', /FEN: its clocks are wrong/],
    ['#pgn-text', '[Event "x"]\n[FEN "this is not a FEN"]\n\n1. e4 *\n', '#pgn-load', /PGN|game/],
    ['#pgn-text', '1. e4 e5 2. Ke3 Ke6 *\n', '#pgn-load', /PGN|game/],
  ];
  for (const [field, value, button, want] of cases) {
    await page.$eval(field, (el, v) => { el.value = v; el.dispatchEvent(new Event('input')); }, value);
    await page.click(button);
    await page.waitForSelector('#message:not([hidden])', { timeout: 3000 });
    const msg = await text(page, '#message');
    assert.match(msg, want, `${value}: ${msg}`);
    assert.match(msg, /kept/, msg);
    assert.deepEqual((await state(page)).moves, kept, `${value}: the game is kept`);
  }
  await page.$eval('#move-input', (el) => { el.value = ''; });
  await page.type('#move-input', 'Ke3\n');
  assert.match(await text(page, '#message'), /not a legal move/);
  assert.deepEqual((await state(page)).moves, kept);
  await page.close();
  assert.deepEqual(problems, []);
});

test('keyboard: Tab reaches the controls and a move typed in SAN or coordinates is played', async () => {
  const { page, problems } = await open();
  await page.focus('#move-input');
  await page.keyboard.type('Hd5');
  await page.keyboard.press('Enter');
  await waitFor(page, () => vornPage.moves.length === 2, { timeout: 10000 });
  assert.equal((await state(page)).moves[0], 'b1d5');
  await waitTurn(page);
  await page.focus('#move-input');
  await page.keyboard.type('a2a3\n');
  await waitFor(page, () => vornPage.moves.length === 4, { timeout: 10000 });
  assert.equal((await state(page)).moves[2], 'a2a3');

  await page.evaluate(() => document.activeElement.blur());
  const reached = new Set();
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement.id));
  }
  for (const id of ['side', 'engine', 'time-mode', 'new-game', 'take-back', 'flip', 'move-input', 'fen-input', 'pgn-copy', 'pgn-download', 'pgn-file', 'book-file']) {
    assert.ok(reached.has(id), `Tab reaches #${id}`);
  }
  await page.close();
  assert.deepEqual(problems, []);
});

test('a phone screen: the board and the controls fit its width', async () => {
  const { page, problems } = await open({ width: 390, height: 844 });
  const m = await page.evaluate(() => ({ doc: document.documentElement.scrollWidth, board: document.querySelector('#board').getBoundingClientRect().toJSON() }));
  assert.ok(m.doc <= 390, `page width ${m.doc}`);
  assert.ok(m.board.width >= 300 && m.board.right <= 390, `board ${m.board.width}`);
  await humanMove(page, 'e2e4');
  assert.equal((await state(page)).moves.length, 2);
  await page.close();
  assert.deepEqual(problems, []);
});

const hasStrong = () => /--strong/.test(execFileSync(VORN, ['--help'], { encoding: 'utf8' }));

test('the strong engine with a skill level (or, in a build without it, its failure shown)', async () => {
  const { page, problems } = await open();
  await setField(page, '#skill', '3');
  await page.select('#engine', 'strong');
  assert.equal(await page.$eval('#skill-row', (el) => el.hidden), false);
  if (!hasStrong()) {
    await page.waitForSelector('#restart-engine:not([hidden])', { timeout: 20000 });
    assert.match(await text(page, '#engine-status'), /failed/);
    await page.select('#engine', 'classic');
    await waitFor(page, () => vornPage.engineState === 'ready', { timeout: 20000 });
  } else {
    await waitFor(page, () => vornPage.engineState === 'ready' && /Strong/.test(document.getElementById('engine-status').textContent), { timeout: 20000 });
  }
  await humanMove(page, 'e2e4');
  assert.equal((await state(page)).moves.length, 2);
  await page.close();
  assert.deepEqual(problems, []);
});

test('a game on the clock: both clocks shown, the engine answers within its time', async () => {
  const { page, problems } = await open();
  await useClock(page, '0.5');
  assert.match(await text(page, '#clock-bottom'), /White 0:(2|3)\d/);
  await humanMove(page, 'e2e4');
  assert.equal((await state(page)).moves.length, 2);
  assert.match(await text(page, '#clock-top'), /Black 0:[0-2]\d/);
  await page.close();
  assert.deepEqual(problems, []);
});

test('a clock that runs out ends the game: the side to move loses on time', async () => {
  const { page, problems } = await open();
  await useClock(page, '0.1');
  await waitFor(page, () => document.getElementById('result').dataset.reason === 'time forfeit', { timeout: 15000 });
  assert.match(await text(page, '#result'), /^0-1 — White lost on time/);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'over');
  assert.match(await page.evaluate(() => vornPage.pgn()), /\[Result "0-1"\]/);
  await page.close();
  assert.deepEqual(problems, []);
});

test('a book: one Vorn refuses is reported, one it accepts restarts the engine with it', async () => {
  const good = join(work, 'binbook.bin'), bad = join(work, 'broken.bin');
  execFileSync(VORN, ['book', 'build', good, SAMPLE_PGN], { cwd: work, stdio: 'pipe' });
  await writeFile(bad, Buffer.from('this is not an opening book at all\n'));
  const { page, problems } = await open();
  const input = await page.$('#book-file');
  await input.uploadFile(bad);
  await page.waitForSelector('#message:not([hidden])', { timeout: 3000 });
  assert.match(await text(page, '#message'), /refused the book/);
  assert.equal(await page.evaluate(() => vornPage.engineState), 'ready');

  await input.uploadFile(good);
  await waitFor(page, () => /book binbook\.bin/.test(document.getElementById('engine-status').textContent) && vornPage.engineState === 'ready', { timeout: 20000 });
  assert.match(await text(page, '#book-status'), /\d+ records/);
  // Both games of the sample open 1. Hd5 e6: the engine, with the book, answers so.
  await humanMove(page, 'b1d5');
  assert.equal((await state(page)).moves[1], 'e7e6');
  await page.close();
  assert.deepEqual(problems, []);
});

test('an engine worker that fails or stays silent is shown, and the restart button brings it back', async () => {
  const page = await browser.newPage();
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  let worker = 'missing';
  page.on('request', (r) => {
    if (!r.url().endsWith('/engine-worker.js') || worker === 'real') return r.continue();
    if (worker === 'missing') return r.respond({ status: 404, body: '' });
    return r.respond({ status: 200, contentType: 'text/javascript', body: 'onmessage = () => {};' });
  });
  await page.goto(origin + '/', { waitUntil: 'load' });
  await page.waitForSelector('#restart-engine:not([hidden])', { timeout: 15000 });
  assert.match(await text(page, '#engine-status'), /failed/i);

  worker = 'silent';
  await page.click('#restart-engine');
  await waitFor(page, () => vornPage.engineState === 'starting', { timeout: 3000 });
  await page.waitForSelector('#restart-engine:not([hidden])', { timeout: 15000 });
  assert.match(await text(page, '#engine-status'), /did not answer "uci"/);

  worker = 'real';
  await page.click('#restart-engine');
  await waitFor(page, () => vornPage.engineState === 'ready', { timeout: 20000 });
  assert.equal(await page.$eval('#restart-engine', (el) => el.hidden), true);
  await page.close();
});

test('offline once loaded: the page reloads and plays with the network cut', async () => {
  const { page, problems } = await open();
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitFor(page, async () => (await (await caches.open('vorn-page-v1')).keys()).length >= 18, { timeout: 10000 });
  await page.setOfflineMode(true);
  try {
    await page.reload({ waitUntil: 'load' });
    await waitFor(page, () => window.vornPage && vornPage.engineState === 'ready', { timeout: 20000 });
    await setField(page, '#movetime', '0.05');
    await humanMove(page, 'e2e4');
    assert.equal((await state(page)).moves.length, 2);
  } finally {
    await page.setOfflineMode(false);
  }
  await page.close();
  assert.deepEqual(problems.filter((p) => !/failed request|ERR_INTERNET_DISCONNECTED/.test(p)), []);
});

test('a PGN file is loaded and its game shown; Copy PGN gives the game back', async () => {
  const { page, problems } = await open();
  const input = await page.$('#pgn-file');
  await input.uploadFile(SAMPLE_PGN);
  await waitFor(page, () => vornPage.moves.length > 0, { timeout: 5000 });
  const s = await state(page);
  assert.deepEqual(s.pos.san.slice(0, 3), ['Hd5', 'e6', 'Hf4']);
  assert.equal(s.pos.san.at(-1), 'Qcxd7#');
  assert.equal(s.state, 'over');
  const line = await page.$eval('#result', (el) => ({ ...el.dataset }));
  assert.equal(line.score, '1-0');
  assert.equal(line.reason, 'checkmate');

  await page.click('#pgn-copy');
  const copied = await page.$eval('#pgn-text', (el) => el.value);
  assert.match(copied, /\[Variant "fairy"\]/);
  assert.doesNotMatch(copied, /\[FEN /, 'a game from the start position has no FEN tag');
  assert.match(copied, /51\. Qcxd7# \{checkmate\} 1-0\n$/);
  await page.click('#new-game');
  await page.click('#pgn-load');
  await waitFor(page, () => vornPage.moves.length > 0, { timeout: 5000 });
  assert.deepEqual((await state(page)).moves, s.moves, 'the copied game reads back the same');
  await page.close();
  assert.deepEqual(problems, []);
});

test('the exported PGN, read back by the native book builder, gives the same moves', async () => {
  assert.ok(shared.game && shared.fenGame && shared.blackFenGame, 'the game tests ran first');
  // fens: the position before each ply, given for a game that does not begin at the start.
  const check = (name, pgn, moves, fens) => {
    const file = join(work, `${name}.pgn`), book = join(work, `${name}.bin`);
    return writeFile(file, pgn).then(() => {
      const out = execFileSync(VORN, ['book', 'build', book, file, '--plies', '991'], { cwd: work, encoding: 'utf8' });
      assert.match(out, /1 games? read, 0 with warnings/, out);
      for (let i = 0; i < moves.length; ++i) {
        if (moves[i].length > 4 && !moves[i].endsWith('q')) continue;   // the book keeps queen promotions only
        const where = fens ? [fens[i]] : moves.slice(0, i);
        const shown = execFileSync(VORN, ['book', 'show', book, ...where], { cwd: work, encoding: 'utf8' });
        assert.match(shown, new RegExp(`^\\*?\\s*${moves[i].slice(0, 4)}q?\\s`, 'm'), `ply ${i + 1}: ${shown}`);
      }
    });
  };
  await check('game', shared.game.pgn, shared.game.moves);
  const { startFen, moves, fens } = shared.fenGame;
  assert.ok(moves.some((m) => m.length === 4), 'the game from a FEN has moves the book keeps');
  await check('fen-game', shared.fenGame.pgn, moves, fens);
  await check('black-fen-game', shared.blackFenGame.pgn, shared.blackFenGame.moves, shared.blackFenGame.fens);
});

// ---- analysis, moving through the game, keeping and sharing ----------------------------------

const BLUNDER_PGN = '[White "Ann"]\n[Black "Bob"]\n\n1. e4 e5 2. Qg4 d6 3. a3 Bxg4 0-1';   // no line end at the end

async function loadPgnText(page, pgn) {
  await page.$eval('#pgn-text', (el, v) => { el.value = v; }, pgn);
  await page.click('#pgn-load');
  return text(page, '#message');
}

const SCORE = /^([+-]\d+\.\d\d|#-?\d+)$/;

test('analysis: the strong engine\'s lines in SAN, each played by a click, the arrow and the bar; off again, it stops', async () => {
  const { page, problems } = await open();
  await page.click('#analysis');
  await waitFor(page, () => document.querySelectorAll('#lines button.line').length === 3, { timeout: 30000 });
  assert.match(await text(page, '#engine-status'), /Strong/);
  const lines = await page.$$eval('#lines button.line', (els) => els.map((b) => ({ uci: b.dataset.uci, text: b.textContent })));
  for (const l of lines) assert.match(l.text, /^([+-]\d+\.\d\d|#-?\d+) 1\. \S+/, l.text);
  assert.equal(new Set(lines.map((l) => l.uci)).size, 3, 'three different first moves');
  await waitFor(page, () => document.querySelector('#board svg.cg-shapes line'), { timeout: 5000 });
  const bar = await page.$eval('#eval-bar', (el) => ({ hidden: el.hidden, score: el.dataset.score, now: Number(el.getAttribute('aria-valuenow')) }));
  assert.equal(bar.hidden, false);
  assert.match(bar.score, SCORE);
  assert.ok(bar.now >= 0 && bar.now <= 100);
  assert.equal((await state(page)).state, 'analysis');

  // The second line's first move is played; the analysis goes on from Black's side.
  const second = await page.$eval('#lines li:nth-child(2) button', (b) => b.dataset.uci);
  await page.click('#lines li:nth-child(2) button');
  await waitFor(page, (m) => vornPage.moves.length === 1 && vornPage.moves[0] === m, { timeout: 5000 }, second);
  await waitFor(page, () => [...document.querySelectorAll('#lines button.line')].some((b) => / 1\.\.\. /.test(b.textContent)), { timeout: 30000 });
  assert.equal((await state(page)).moves.length, 1, 'the engine does not play while it analyses');

  await page.click('#analysis');
  await waitFor(page, () => !document.querySelector('#lines li') && document.getElementById('eval-bar').hidden &&
    !document.querySelector('#board svg.cg-shapes line'), { timeout: 5000 });
  // Off again, the game goes on: the engine answers for Black.
  await waitFor(page, () => vornPage.moves.length === 2, { timeout: 10000 });
  await page.close();
  assert.deepEqual(problems, []);
});

test('mates read #N, from the classic engine\'s thinking and from the analysis alike', async () => {
  const fen = '6k1/5ppp/8/8/8/8/q4PPP/4R1K1 w - - 0 30';   // Re8 mates
  const { page, problems } = await open({ path: `/#fen=${encodeURIComponent(fen)}`, movetime: '0.5' });
  await page.select('#side', 'b');   // the classic engine plays White, and shows its thinking
  await waitFor(page, () => document.getElementById('score').textContent === '#1', { timeout: 10000 });
  await waitFor(page, () => vornPage.moves.length === 1, { timeout: 10000 });
  assert.equal((await state(page)).pos.san[0], 'Re8#');

  await page.click('#nav-start');
  await page.click('#analysis');
  await waitFor(page, () => /^#1 30\. Re8#/.test((document.querySelector('#lines button.line') || {}).textContent || ''), { timeout: 30000 });
  assert.equal(await page.$eval('#eval-bar', (el) => el.dataset.score), '#1');
  await page.close();
  assert.deepEqual(problems, []);
});

test('"Analyse game": its progress, then the graph under the board and ?! ? ?? in the move list; a click on the graph goes to that move', async () => {
  const { page, problems } = await open();
  assert.match(await loadPgnText(page, BLUNDER_PGN), /6 plies/);
  await setField(page, '#analyse-time', '0.2');
  await page.click('#analyse-game');
  await waitFor(page, () => /Analysing position \d+ of 7/.test(document.getElementById('analyse-progress').textContent) || !document.getElementById('graph').hidden, { timeout: 5000 });
  await waitFor(page, () => document.querySelectorAll('#graph circle.point').length === 6, { timeout: 40000 });
  assert.match(await text(page, '#analyse-progress'), /^Analysed 6 plies: \d+ inaccurac(y|ies), \d+ mistakes?, [1-6] blunders?\.$/);
  // 3. a3 leaves the queen to the bishop.
  assert.equal(await page.$eval('#moves button[data-ply="5"]', (b) => b.dataset.mark), '??');
  assert.equal(await page.$eval('#moves button[data-ply="5"]', (b) => b.textContent), 'a3??');
  const graph = await page.$eval('#graph', (g) => g.getBoundingClientRect().top - document.querySelector('#board').getBoundingClientRect().bottom);
  assert.ok(graph >= 0 && graph < 150, `the graph is under the board (${graph} px)`);

  await page.click('#graph circle.point[data-ply="3"]');
  await waitFor(page, () => vornPage.cursor === 3, { timeout: 3000 });
  const s = await state(page);
  assert.equal(s.pos.fen, (await rules(page, s.startFen, s.moves.slice(0, 3))).fen);
  assert.equal(await page.$eval('#moves button[aria-current]', (b) => b.dataset.ply), '3');
  await page.close();
  assert.deepEqual(problems, []);
});

test('moving through the game: the list, Left/Right/Home/End and f; a move from an earlier position starts a new line with a way back; take back to any move', async () => {
  const { page, problems } = await open();
  await loadPgnText(page, '1. d4 d5 2. Bf4 Bf5 3. e3 e6');
  const game = (await state(page)).moves;
  assert.equal(game.length, 6);
  await page.evaluate(() => document.activeElement.blur());
  for (const [key, cursor] of [['Home', 0], ['ArrowRight', 1], ['ArrowRight', 2], ['End', 6], ['ArrowLeft', 5]]) {
    await page.keyboard.press(key);
    await waitFor(page, (c) => vornPage.cursor === c, { timeout: 3000 }, cursor);
    const s = await state(page);
    assert.equal(s.pos.fen, (await rules(page, s.startFen, game.slice(0, cursor))).fen, `${key}: the board shows ply ${cursor}`);
  }
  await page.keyboard.press('f');
  await waitFor(page, () => vornPage.orientation === 'black', { timeout: 3000 });
  await page.keyboard.press('f');
  await waitFor(page, () => vornPage.orientation === 'white', { timeout: 3000 });

  await page.click('#moves button[data-ply="2"]');
  await waitFor(page, () => vornPage.cursor === 2, { timeout: 3000 });
  assert.equal((await state(page)).state, 'browsing');
  await clickMove(page, 'e2e4');
  await waitFor(page, () => vornPage.moves[2] === 'e2e4', { timeout: 5000 });
  assert.deepEqual((await state(page)).moves.slice(0, 3), [...game.slice(0, 2), 'e2e4']);
  assert.equal(await page.$eval('#main-line', (b) => b.hidden), false);
  await page.click('#main-line');
  await waitFor(page, (n) => vornPage.moves.length === n && vornPage.cursor === 2, { timeout: 5000 }, game.length);
  assert.deepEqual((await state(page)).moves, game);

  // Take back to the move shown: the moves after it go.
  await page.click('#take-back');
  await waitFor(page, () => vornPage.moves.length >= 2 && vornPage.moves.length <= 3, { timeout: 5000 });
  assert.deepEqual((await state(page)).moves.slice(0, 2), game.slice(0, 2));
  await page.close();
  assert.deepEqual(problems, []);
});

test('a reload keeps the game and the settings; "Copy link" gives a link that opens the position', async () => {
  const { page, problems } = await open();
  await humanMove(page, 'e2e4');
  await page.select('#multipv', '2');
  await page.click('#sound');
  const moves = (await state(page)).moves;
  await page.reload({ waitUntil: 'load' });
  await waitFor(page, () => window.vornPage && vornPage.engineState === 'ready', { timeout: 20000 });
  assert.deepEqual((await state(page)).moves, moves);
  assert.equal(await page.$eval('#multipv', (el) => el.value), '2');
  assert.equal(await page.$eval('#sound', (el) => el.checked), true);
  assert.equal(await page.$eval('#movetime', (el) => el.value), '0.05');

  await page.click('#copy-link');
  const url = await page.$eval('#copy-link', (b) => b.dataset.url);
  assert.equal(new URL(url).hash, `#moves=${moves.join('%2C')}`);
  await page.close();

  const linked = await open({ path: new URL(url).pathname + new URL(url).hash });
  assert.deepEqual((await state(linked.page)).moves, moves);
  await linked.page.close();
  const fen = '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1';
  const other = await open({ path: `/#fen=${encodeURIComponent(fen)}&moves=e2e4&ply=0` });
  const s = await state(other.page);
  assert.equal(s.startFen, fen);
  assert.deepEqual(s.moves, ['e2e4']);
  assert.equal(s.pos.fen, fen, 'the link shows the ply it names');
  // A link pasted into the open page's address is followed too.
  await other.page.evaluate(() => { location.hash = '#moves=d2d4,d7d5'; });
  await waitFor(other.page, () => vornPage.startFen === '' && vornPage.moves.slice(0, 2).join() === 'd2d4,d7d5', { timeout: 5000 });
  await other.page.close();
  assert.deepEqual([...problems, ...linked.problems, ...other.problems], []);
});

test('a pasted PGN: its last move counts without a line end, a wrong one or an unclosed tag is refused and the game kept', async () => {
  const { page, problems } = await open();
  const cases = [
    ['1. e4 e5 2. Hf3', /^Game loaded: 3 plies\.$/, ['e2e4', 'e7e5', 'g1f3']],
    ['1. e4', /^Game loaded: 1 ply\.$/, ['e2e4']],
    ['1. e4 e5 2. Qh9', /Qh9.*kept/, null],
    ['1. d4 d5 2. Bf4', /^Game loaded: 3 plies\.$/, ['d2d4', 'd7d5', 'c1f4']],
    ['[Event "x" 1. e4 e5 *', /tag on line 1 has no closing \].*kept/, null],
  ];
  for (const [pgn, want, moves] of cases) {
    const kept = (await state(page)).moves;
    const msg = await loadPgnText(page, pgn);
    assert.match(msg, want, pgn);
    assert.deepEqual((await state(page)).moves.slice(0, moves ? moves.length : kept.length), moves || kept, pgn);
    await waitTurn(page);
  }
  await page.close();
  assert.deepEqual(problems, []);
});

// WCAG's contrast of two sRGB colours.
function contrast(a, b) {
  const lum = ([r, g, bl]) => [r, g, bl].map((c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
    .reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
  const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}
const LIGHT = [240, 217, 181], DARK = [192, 174, 145];   // the board's squares (dark: 20 % black over light)

test('the move list shows numbers from 10 up whole; coordinates and target dots are readable in both orientations', async () => {
  const { page, problems } = await open();
  const input = await page.$('#pgn-file');
  await input.uploadFile(SAMPLE_PGN);
  await waitFor(page, () => vornPage.moves.length > 40, { timeout: 5000 });
  const numbers = await page.$$eval('#moves .number', (els) => els.map((el) => ({
    text: el.textContent, cut: el.scrollWidth > el.clientWidth, left: el.getBoundingClientRect().left - el.closest('ol').getBoundingClientRect().left })));
  assert.ok(numbers.some((n) => n.text === '51.'), numbers.map((n) => n.text).join(' '));
  for (const n of numbers) assert.ok(!n.cut && n.left >= 0, `${n.text} is whole`);

  await page.click('#new-game');
  for (const orientation of ['white', 'black']) {
    if ((await page.evaluate(() => vornPage.orientation)) !== orientation) await page.click('#flip');
    const colours = await page.$$eval('#board coords coord', (els) => els.map((el) => {
      const s = getComputedStyle(el);
      return { text: el.textContent, rgb: s.color.match(/\d+/g).slice(0, 3).map(Number), opacity: Number(s.opacity) };
    }));
    assert.equal(colours.length, 16);
    for (const c of colours) {
      assert.equal(c.opacity, 1);
      for (const square of [LIGHT, DARK]) assert.ok(contrast(c.rgb, square) >= 4.5, `${orientation}: label ${c.text} ${c.rgb} on ${square}: ${contrast(c.rgb, square).toFixed(2)}`);
    }
    await clickSquare(page, 'b1');
    await page.waitForSelector('#board square.move-dest', { timeout: 3000 });
    const dot = await page.$eval('#board square.move-dest', (el) => getComputedStyle(el).backgroundImage.match(/rgba?\([^)]*\)/)[0].match(/[\d.]+/g).map(Number));
    assert.ok(dot.length === 3 || dot[3] === 1, `the dot is opaque: ${dot}`);
    for (const square of [LIGHT, DARK]) assert.ok(contrast(dot.slice(0, 3), square) >= 3, `dot ${dot} on ${square}: ${contrast(dot.slice(0, 3), square).toFixed(2)}`);
    await clickSquare(page, 'b1');
  }
  await page.close();
  assert.deepEqual(problems, []);
});

test('a phone: the engine\'s move and score right under the board, said in a live region', async () => {
  const { page, problems } = await open({ width: 390, height: 844 });
  await humanMove(page, 'e2e4');
  await waitFor(page, () => /^Vorn played /.test(document.getElementById('last-move').textContent), { timeout: 5000 });
  const shown = await page.evaluate(() => {
    const el = document.getElementById('last-move');
    return { text: el.textContent, live: el.getAttribute('aria-live'), gap: el.getBoundingClientRect().top - document.getElementById('board').getBoundingClientRect().bottom, bottom: el.getBoundingClientRect().bottom };
  });
  const san = (await state(page)).pos.san[1];
  assert.match(shown.text, new RegExp(`^Vorn played ${san.replace(/[+]/, '\\+')}, score ([+-]\\d+\\.\\d\\d|#-?\\d+)$`));
  assert.equal(shown.live, 'polite');
  assert.ok(shown.gap >= 0 && shown.gap < 40 && shown.bottom <= 844, `right under the board: ${JSON.stringify(shown)}`);
  await page.close();
  assert.deepEqual(problems, []);
});

test('the board by keyboard: squares and men named, a move made with the keys; sounds only when switched on', async () => {
  const { page, problems } = await open();
  assert.equal(await page.$eval('#sound', (el) => el.checked), false, 'sounds are off at first');
  await page.focus('#board');
  await waitFor(page, () => document.getElementById('square-info').textContent === 'e2, white pawn', { timeout: 3000 });
  await page.keyboard.press('Enter');
  await waitFor(page, () => /e2 picked up/.test(document.getElementById('square-info').textContent), { timeout: 3000 });
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await waitFor(page, () => document.getElementById('square-info').textContent === 'e4, empty; e2 picked up', { timeout: 3000 });
  await page.keyboard.press('Enter');
  await waitFor(page, () => vornPage.moves[0] === 'e2e4', { timeout: 3000 });
  await waitTurn(page);
  assert.equal(await page.evaluate(() => vornPage.lastSound), null);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await waitFor(page, () => /^e7, (black pawn|empty)$/.test(document.getElementById('square-info').textContent), { timeout: 3000 });

  await page.click('#sound');
  await humanMove(page, 'd2d4');
  assert.match(await page.evaluate(() => vornPage.lastSound), /^(move|capture|check)$/);
  await page.close();
  assert.deepEqual(problems, []);
});
