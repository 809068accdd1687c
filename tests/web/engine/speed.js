// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the web build against the native engine: `bench` natively, vorn.js under
// Node, and engine-worker.js in Chromium, in turn for a number of rounds so that the
// machine's load falls on all alike. Prints each run's Nodes/second (as bench reports
// it), the medians and the ratios to native. A measurement, not a test.
//     node tests/web/engine/speed.js [ROUNDS]
'use strict';
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { webDir, runNative, serveStatic, launchChromium } = require('./support');

const rate = (text) => {
  if (!/Nodes searched: 5347446/.test(text)) throw new Error('bench gave another node total:\n' + text);
  return Number(/Nodes\/second: (\d+)/.exec(text)[1]);
};

function nodeBench() {
  const script = `require(${JSON.stringify(path.join(webDir, 'vorn.js'))})({noInitialRun: true,
    print: (l) => console.log(l)}).then((m) => m.callMain(['bench']));`;
  return rate(execFileSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 300000 }));
}

async function chromiumBench(page) {
  const text = await page.evaluate(async () => {
    const id = 'bench' + Math.random();
    startEngine(id, { args: ['bench'] });
    const total = await waitForLine(id, '^Nodes/second', 0, 300000);
    const all = lines(id).join('\n');
    stopEngine(id);
    return total.type === 'line' ? all : 'error: ' + total.message;
  });
  return rate(text);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const rounds = Number(process.argv[2] || 5);
  const server = await serveStatic({ '/': path.join(__dirname, 'worker-page.html') });
  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(server.url + '/');
  const runs = { native: [], node: [], chromium: [] };
  try {
    for (let r = 0; r < rounds; ++r) {
      runs.native.push(rate(runNative(['bench'], '')));
      runs.node.push(nodeBench());
      runs.chromium.push(await chromiumBench(page));
      console.log(`round ${r + 1}: native ${runs.native.at(-1)}  node ${runs.node.at(-1)}  chromium ${runs.chromium.at(-1)}`);
    }
  } finally {
    await browser.close();
    await server.close();
  }
  // Each round's ratio to the native run beside it, so that a change of load between
  // rounds falls out.
  for (const [name, xs] of Object.entries(runs)) {
    const ratios = xs.map((x, i) => x / runs.native[i]);
    console.log(`${name.padEnd(9)} median ${median(xs)} nodes/s  ratio to native: median ` +
                `${median(ratios).toFixed(3)} (${Math.min(...ratios).toFixed(3)} to ${Math.max(...ratios).toFixed(3)})`);
  }
})().catch((e) => { console.error(e); process.exit(1); });
