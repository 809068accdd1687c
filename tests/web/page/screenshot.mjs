// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the README's picture of a game in progress: node screenshot.mjs SITE OUT.png
// (SITE: the built page folder). Plays a few opening moves by typing them, then waits for
// the engine's answer and its thinking.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join, extname, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const [site, out] = process.argv.slice(2);
if (!site || !out) throw new Error('usage: node screenshot.mjs SITE OUT.png');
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
  await page.setViewport({ width: 1180, height: 760 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.vornPage && vornPage.engineState === 'ready', { timeout: 20000 });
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
  await page.mouse.click(0, 0);
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.close();
}
