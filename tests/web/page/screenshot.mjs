// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the README's pictures: node screenshot.mjs SITE OUT.png [game|analysis|phone]
// (SITE: the built page folder). "game" plays a few opening moves by typing them, then waits
// for the engine's answer and its thinking; "analysis" analyses a short game, draws its graph
// and analyses one of its positions with three lines; "phone" does the same on a phone's screen.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join, extname, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const [site, out, kind = 'game'] = process.argv.slice(2);
if (!site || !out || !['game', 'analysis', 'phone'].includes(kind)) throw new Error('usage: node screenshot.mjs SITE OUT.png [game|analysis|phone]');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
const server = createServer(async (req, res) => {
  const path = normalize(new URL(req.url, 'http://x').pathname).replace(/^(\.\.[/\\])+/, '');
  try {
    const body = await readFile(join(site, path.endsWith('/') ? path + 'index.html' : path));
    res.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'text/html' });
    res.end(body);
  } catch { res.writeHead(404); res.end(); }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
try {
  const page = await browser.newPage();
  const phone = kind === 'phone';
  await page.setViewport(phone ? { width: 390, height: 844, isMobile: true, hasTouch: true } : { width: 1180, height: kind === 'game' ? 760 : 980 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.vornPage && vornPage.engineState === 'ready', { timeout: 20000 });
  if (kind === 'game') {
    await page.$eval('#movetime', (el) => { el.value = '1.5'; el.dispatchEvent(new Event('change')); });
    for (const move of ['e4', 'd4', 'Bd3', 'c3', 'Hd2', 'Qc2']) {
      await page.waitForFunction(() => document.body.dataset.state === 'human', { timeout: 20000 });
      const n = await page.evaluate(() => vornPage.moves.length);
      const legal = await page.evaluate(() => vornPage.pos.legal.map((m) => m.san.replace(/[+#]$/, '')));
      await page.type('#move-input', (legal.includes(move) ? move : legal[0]) + '\n');
      await page.waitForFunction((k) => vornPage.moves.length > k, { timeout: 5000 }, n);
    }
    // Mid-thought: the depth, score and line of the search in progress.
    await page.waitForFunction(() => document.body.dataset.state === 'thinking' && document.getElementById('depth').textContent !== '–', { timeout: 20000 });
    await new Promise((r) => setTimeout(r, 300));
  } else {
    await page.$eval('#pgn-text', (el) => { el.value = '[White "Vorn"]\n[Black "Vorn"]\n\n1. Hd5 e6 2. Hf4 g6 3. g3 He4 4. He5 Hc5+ 5. d3 Hxa1 6. Bd2 Bd6 7. Hg4+ f6 8. Qxa1 *'; });
    await page.click('#pgn-load');
    await page.$eval('#analyse-time', (el) => { el.value = '0.3'; el.dispatchEvent(new Event('change')); });
    await page.click('#analyse-game');
    await page.waitForFunction(() => !document.getElementById('graph').hidden, { timeout: 120000 });
    await page.click('#moves button[data-ply="9"]');
    await page.click('#analysis');
    await page.waitForFunction(() => document.querySelectorAll('#lines button.line').length === 3, { timeout: 30000 });
    await new Promise((r) => setTimeout(r, 2500));
    await page.evaluate(() => window.scrollTo(0, 0));
  }
  await page.mouse.click(1, 1);
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.close();
}
