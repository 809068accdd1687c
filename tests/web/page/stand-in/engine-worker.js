// SPDX-License-Identifier: GPL-3.0-or-later
// TEST DOUBLE ONLY: a stand-in engine worker that answers UCI with a random legal move, using
// the stand-in rules. Never shipped; the page's tests run against the real build.
importScripts('vorn.js');
let R = null, fen = '', moves = '', timer = null, pendingBest = null;
createVorn().then((M) => { R = M; });
const out = (line) => postMessage({ type: 'line', line });
function finish() { clearTimeout(timer); timer = null; if (pendingBest) { out(`bestmove ${pendingBest}`); pendingBest = null; } }
onmessage = (ev) => {
  const m = ev.data;
  if (m.type === 'start') { postMessage({ type: 'started' }); return; }
  const line = m.line.trim();
  if (line === 'uci') { out('id name Vorn stand-in'); out('uciok'); }
  else if (line === 'isready') out('readyok');
  else if (line.startsWith('position')) {
    const t = line.match(/^position (?:startpos|fen (.*?))(?: moves (.*))?$/);
    fen = t[1] || ''; moves = t[2] || '';
  } else if (line.startsWith('go')) {
    const r = JSON.parse(R.ccall('vorn_rules', 'string', [], [fen, moves]));
    const mv = r.legal[Math.floor(Math.random() * r.legal.length)];
    pendingBest = mv ? mv.uci : '0000';
    out(`info depth 1 score cp ${Math.floor(Math.random() * 80) - 40} nodes 10 pv ${pendingBest}`);
    const mt = Number((line.match(/movetime (\d+)/) || [])[1]) || 100;
    timer = setTimeout(finish, Math.min(mt, 300));
  } else if (line === 'stop') finish();
};
