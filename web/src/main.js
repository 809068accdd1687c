// SPDX-License-Identifier: GPL-3.0-or-later
// The page: a board to play nightrider chess against Vorn. Every rule question (legal moves, SAN,
// check, end of game) goes to the engine's own rules API; the board library only draws and moves men.
import { Chessground } from 'chessgroundx';
import { loadRules } from './rules.js';
import { Engine } from './engine.js';
import { writePgn, START_FEN } from './pgn.js';

const $ = (id) => document.getElementById(id);
const colorName = (c) => (c === 'w' ? 'white' : 'black');
const REASONS = {
  checkmate: 'checkmate', stalemate: 'stalemate', 'threefold repetition': 'threefold repetition',
  'fifty-move rule': 'the fifty-move rule', 'insufficient material': 'insufficient material',
};

const game = {
  startFen: '',        // '' is the start position
  moves: [],           // UCI moves from startFen
  pos: null,           // vorn_rules' answer for startFen + moves
  flagged: null,       // 'w' or 'b' when that side's clock ran out
  clocks: null,        // {w, b} in ms when playing with a clock
  clockSince: 0,
};
const settings = { human: 'w', orientation: 'white', engine: 'classic', book: null, bookName: '' };
let rules = null;
let engine = null;
let board = null;
let promotionPending = null;
let fenEdited = false;
let initialFen = START_FEN;   // the start position as the rules write it

// What Vorn said when it refused some input, in one sentence that names the input.
function refusal(what, error) {
  const e = String(error || 'no reason given').replace(/\.$/, '');
  return new RegExp(what, 'i').test(e) ? e[0].toUpperCase() + e.slice(1) : `Vorn refused this ${what}: ${e}`;
}

function message(text, kind = 'error') {
  const el = $('message');
  el.textContent = text;
  el.className = kind === 'error' ? 'message' : 'message info';
  el.hidden = !text;
}

// The board library knows the nightrider by the letter h only.
const boardFen = (fen) => fen.split(' ')[0].replace(/n/g, 'h').replace(/N/g, 'H');

function destsOf(pos) {
  const dests = new Map();
  for (const m of pos.legal) {
    const from = m.uci.slice(0, 2), to = m.uci.slice(2, 4);
    if (!dests.has(from)) dests.set(from, []);
    if (!dests.get(from).includes(to)) dests.get(from).push(to);
  }
  return dests;
}

function gameOver() { return !!(game.pos.result || game.flagged); }
function humanToMove() { return !gameOver() && game.pos.turn === settings.human; }

function kingSquare(fen, color) {
  const rows = fen.split(' ')[0].split('/');
  const k = color === 'w' ? 'K' : 'k';
  for (let r = 0; r < 8; ++r) {
    let f = 0;
    for (const ch of rows[r]) {
      if (/\d/.test(ch)) f += Number(ch);
      else { if (ch === k) return 'abcdefgh'[f] + (8 - r); ++f; }
    }
  }
  return undefined;
}

function render() {
  const pos = game.pos;
  const last = game.moves.length ? game.moves[game.moves.length - 1] : null;
  const canMove = humanToMove() && engine && engine.state === 'ready' && !engine.thinking;
  board.set({
    fen: boardFen(pos.fen),
    orientation: settings.orientation,
    turnColor: colorName(pos.turn),
    lastMove: last ? [last.slice(0, 2), last.slice(2, 4)] : undefined,
    check: pos.check ? (kingSquare(pos.fen, pos.turn) ? [kingSquare(pos.fen, pos.turn)] : false) : false,
    movable: { color: canMove ? colorName(settings.human) : undefined, dests: canMove ? destsOf(pos) : new Map() },
  });
  if (!canMove) board.cancelMove();

  // Move list, numbered from the start position's move number.
  const list = $('moves');
  list.textContent = '';
  const fenParts = (game.pos.startFen || initialFen).split(' ');
  let number = Number(fenParts[5]) || 1;
  let li = null;
  pos.san.forEach((san, i) => {
    const white = (fenParts[1] === 'b') ? i % 2 === 1 : i % 2 === 0;
    if (white || !li) {
      li = document.createElement('li');
      li.value = number;
      list.append(li);
      if (!white) li.append(Object.assign(document.createElement('span'), { textContent: '…' }));
    }
    li.append(Object.assign(document.createElement('span'), { textContent: san }));
    if (!white) ++number;
  });
  list.scrollTop = list.scrollHeight;

  const result = $('result');
  if (pos.result) {
    const r = pos.result;
    const who = r.score === '1-0' ? 'White wins' : r.score === '0-1' ? 'Black wins' : 'Draw';
    result.textContent = `${r.score} — ${who} by ${REASONS[r.reason] || r.reason}`;
    result.dataset.score = r.score;
    result.dataset.reason = r.reason;
    result.hidden = false;
  } else if (game.flagged) {
    const score = game.flagged === 'w' ? '0-1' : '1-0';
    result.textContent = `${score} — ${game.flagged === 'w' ? 'White' : 'Black'} lost on time`;
    result.dataset.score = score;
    result.dataset.reason = 'time forfeit';
    result.hidden = false;
  } else {
    result.hidden = true;
    result.textContent = '';
    delete result.dataset.score;
    delete result.dataset.reason;
  }

  const status = $('status');
  if (gameOver()) status.textContent = 'Game over.';
  else if (!engine || engine.state === 'failed') status.textContent = 'The engine is not running.';
  else if (engine.state !== 'ready') status.textContent = 'Starting the engine…';
  else if (engine.thinking) status.textContent = `Vorn is thinking (${pos.turn === 'w' ? 'White' : 'Black'})…`;
  else if (!humanToMove()) status.textContent = `Vorn's move (${pos.turn === 'w' ? 'White' : 'Black'}).`;
  else status.textContent = `Your move (${pos.turn === 'w' ? 'White' : 'Black'})${pos.check ? ' — check' : ''}.`;
  // The FEN field follows the game until someone types in it.
  if (!fenEdited && document.activeElement !== $('fen-input')) $('fen-input').value = pos.fen;
  document.body.dataset.turn = pos.turn;
  document.body.dataset.state = gameOver() ? 'over' : engine && engine.thinking ? 'thinking' : humanToMove() ? 'human' : 'waiting';
  $('take-back').disabled = game.moves.length === 0;
  renderClocks();
}

// Sets the game to startFen + moves if the rules accept it; returns the refusal otherwise.
function setGame(startFen, moves) {
  const pos = rules.rules(startFen, moves);
  if (!pos.ok) return pos;
  game.startFen = startFen;
  game.moves = moves;
  game.pos = pos;
  return pos;
}

// ---- clocks -----------------------------------------------------------------------------------
const clockMode = () => $('time-mode').value === 'clock';
const incrementMs = () => Math.max(0, Number($('clock-inc').value) || 0) * 1000;

function resetClocks() {
  const ms = Math.max(6000, (Number($('clock-min').value) || 5) * 60000);
  game.clocks = clockMode() ? { w: ms, b: ms } : null;
  game.clockSince = performance.now();
}

function chargeClock() {
  // Time spent since the last call goes to the side to move.
  const now = performance.now();
  if (game.clocks && !gameOver() && engine && engine.state === 'ready') {
    game.clocks[game.pos.turn] -= now - game.clockSince;
    if (game.clocks[game.pos.turn] <= 0) {
      game.clocks[game.pos.turn] = 0;
      game.flagged = game.pos.turn;
      if (engine.thinking) engine.cancel();
    }
  }
  game.clockSince = now;
}

function fmt(ms) {
  const s = Math.max(0, ms) / 1000;
  const m = Math.floor(s / 60);
  return s < 20 ? `${m}:${(s % 60).toFixed(1).padStart(4, '0')}` : `${m}:${String(Math.floor(s % 60)).padStart(2, '0')}`;
}

function renderClocks() {
  const top = $('clock-top'), bottom = $('clock-bottom');
  if (!game.clocks) { top.hidden = bottom.hidden = true; return; }
  const bottomColor = settings.orientation === 'white' ? 'w' : 'b';
  for (const [el, c] of [[bottom, bottomColor], [top, bottomColor === 'w' ? 'b' : 'w']]) {
    el.hidden = false;
    el.textContent = `${c === 'w' ? 'White' : 'Black'} ${fmt(game.clocks[c])}`;
    el.classList.toggle('running', !gameOver() && game.pos.turn === c);
    el.classList.toggle('low', game.clocks[c] < 10000);
  }
}

function tick() {
  if (!game.clocks) return;
  const wasOver = gameOver();
  chargeClock();
  if (!wasOver && gameOver()) render(); else renderClocks();
}

// ---- moves ------------------------------------------------------------------------------------
function play(uci) {
  chargeClock();
  if (game.flagged) { render(); return false; }   // the flag fell before the move was made
  if (game.clocks) game.clocks[game.pos.turn] += incrementMs();
  const pos = setGame(game.startFen, [...game.moves, uci]);
  if (!pos.ok) { message(`Vorn refused the move ${uci}: ${pos.error}`); render(); return false; }
  render();
  maybeEngineMove();
  return true;
}

function userMove(from, to) {
  const options = game.pos.legal.filter((m) => m.uci.slice(0, 4) === from + to);
  if (!options.length) { render(); return; }
  if (options.length === 1) { message(''); play(options[0].uci); return; }
  askPromotion(options);
}

function askPromotion(options) {
  const box = $('promotion');
  box.textContent = '';
  promotionPending = options;
  const names = { q: 'Queen', r: 'Rook', b: 'Bishop', h: 'Nightrider', n: 'Nightrider' };
  const letter = { q: 'Q', r: 'R', b: 'B', h: 'H', n: 'H' };
  for (const m of options) {
    const p = m.uci[4];
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.promotion = p;
    b.title = names[p] || p;
    b.setAttribute('aria-label', `Promote to ${names[p] || p}`);
    b.style.backgroundImage = `url(pieces/${settings.human}${letter[p] || 'Q'}.svg)`;
    b.onclick = () => { box.hidden = true; promotionPending = null; message(''); play(m.uci); };
    box.append(b);
  }
  box.hidden = false;
  box.querySelector('button').focus();
}

function cancelPromotion() {
  if (!promotionPending) return;
  promotionPending = null;
  $('promotion').hidden = true;
  render();
}

// Coordinate text (e2e4, e7e8h, e7e8=H) or SAN as the rules API writes it, N taken for H.
function findTyped(text) {
  const t = text.trim().replace(/[+#!?]+$/, '');
  if (!t) return null;
  const coord = t.toLowerCase().replace('=', '').replace(/n$/, 'h');
  const byUci = game.pos.legal.find((m) => m.uci === coord);
  if (byUci) return byUci.uci;
  const norm = (s) => s.replace(/[+#!?]/g, '').replace(/N/g, 'H').replace(/=/, '');
  const want = norm(t.replace(/^o-o(-o)?$/i, (s) => s.toUpperCase()).replace(/^0-0(-0)?$/, (s) => s.replace(/0/g, 'O')));
  const hits = game.pos.legal.filter((m) => norm(m.san) === want);
  return hits.length === 1 ? hits[0].uci : null;
}

// ---- engine -----------------------------------------------------------------------------------
function clearThinking() {
  $('depth').textContent = '–';
  $('score').textContent = '–';
  $('pv').textContent = '–';
}

function showInfo(info, fen, turn) {
  if (info.depth !== undefined) $('depth').textContent = String(info.depth);
  if (info.score) {
    // Shown from White's side, as the move list reads.
    const sign = turn === 'w' ? 1 : -1;
    const v = info.score.value * sign;
    $('score').textContent = info.score.kind === 'mate'
      ? `mate in ${Math.abs(info.score.value)} for ${v > 0 ? 'White' : 'Black'}`
      : `${v >= 0 ? '+' : ''}${(v / 100).toFixed(2)}`;
  }
  if (info.pv && info.pv.length) {
    const r = rules.san(fen, info.pv);
    const sans = r.ok ? r.san : [];
    const parts = fen.split(' ');
    let number = Number(parts[5]) || 1;
    let white = parts[1] !== 'b';
    const words = [];
    sans.forEach((s, i) => {
      if (white) words.push(`${number}.`); else if (i === 0) words.push(`${number}...`);
      words.push(s);
      if (!white) ++number;
      white = !white;
    });
    $('pv').textContent = words.join(' ') || '–';
  }
}

function maybeEngineMove() {
  if (gameOver() || humanToMove() || !engine || engine.state !== 'ready' || engine.thinking) return;
  const fen = game.pos.fen, turn = game.pos.turn;
  const moves = game.moves.slice();
  engine.onInfo = (info) => showInfo(info, fen, turn);
  engine.onBest = (uci) => {
    const legal = game.pos.legal.find((m) => m.uci === uci);
    if (!legal) {
      message(`The engine answered with a move that is not legal here: "${uci}".`);
      render();
      return;
    }
    play(uci);
  };
  let limits, budget;
  if (game.clocks) {
    chargeClock();
    const inc = incrementMs();
    limits = { wtime: game.clocks.w, btime: game.clocks.b, winc: inc, binc: inc };
    budget = game.clocks[turn];
  } else {
    const ms = Math.max(50, (Number($('movetime').value) || 1) * 1000);
    limits = { movetime: ms };
    budget = ms;
  }
  clearThinking();
  engine.setSkill(skillValue());
  engine.go(game.startFen, moves, limits, budget);
  render();
}

const skillValue = () => Math.min(20, Math.max(0, Math.round(Number($('skill').value) || 0)));

function startEngine() {
  if (engine) engine.close();
  const status = $('engine-status');
  status.textContent = `Starting the ${settings.engine} engine${settings.book ? ` with the book ${settings.bookName}` : ''}…`;
  status.classList.remove('failed');
  $('restart-engine').hidden = true;
  const e = new Engine({
    kind: settings.engine,
    book: settings.book,
    skill: skillValue(),
    onReady: () => {
      if (engine !== e) return;
      status.textContent = `${settings.engine === 'strong' ? 'Strong' : 'Classic'} engine ready${settings.book ? `, book ${settings.bookName}` : ''}.`;
      game.clockSince = performance.now();
      render();
      maybeEngineMove();
    },
    onFail: (why) => {
      if (engine !== e) return;
      status.textContent = `The engine failed: ${why}.`;
      status.classList.add('failed');
      $('restart-engine').hidden = false;
      render();
    },
    onInfo: () => {},
    onBest: () => {},
  });
  engine = e;
  render();
}

// ---- game controls ----------------------------------------------------------------------------
function stopThinking() {
  if (engine && engine.thinking) engine.cancel();
  cancelPromotion();
  clearThinking();
}

function newGame(startFen = '') {
  stopThinking();
  const pos = setGame(startFen, []);
  if (!pos.ok) return pos;
  game.flagged = null;
  resetClocks();
  if (engine && engine.state === 'ready') engine.newGame();
  message('');
  render();
  maybeEngineMove();
  return pos;
}

function takeBack() {
  if (!game.moves.length) return;
  const wasThinking = engine && engine.thinking;
  stopThinking();
  const moves = game.moves.slice();
  // Back to the last position where the human was to move, before his own move.
  moves.pop();
  if (!wasThinking && moves.length) {
    const pos = rules.rules(game.startFen, moves);
    if (pos.ok && pos.turn !== settings.human) moves.pop();
  }
  setGame(game.startFen, moves);
  game.flagged = null;
  game.clockSince = performance.now();
  message('');
  render();
  maybeEngineMove();
}

function setUpFen(text) {
  const fen = text.trim();
  if (!fen) { message('Type a FEN first.'); return; }
  const pos = rules.rules(fen, []);
  if (!pos.ok) { message(`${refusal('FEN', pos.error)}. The game on the board is kept.`); return; }
  fenEdited = false;
  newGame(pos.startFen || fen);
  message('Position set up.', 'info');
}

function loadPgn(text) {
  if (!text.trim()) { message('There is no PGN to load.'); return; }
  const g = rules.pgn(text);
  if (!g.ok) { message(`${refusal('PGN', g.error)}. The game on the board is kept.`); return; }
  const check = rules.rules(g.fen || '', g.moves || []);
  if (!check.ok) {
    message(`Vorn refused this game${check.ply >= 0 ? ` at ply ${check.ply + 1}` : ''}: ${check.error}. The game on the board is kept.`);
    return;
  }
  stopThinking();
  setGame(g.fen || '', g.moves || []);
  game.flagged = null;
  resetClocks();
  if (engine && engine.state === 'ready') engine.newGame();
  message(`Game loaded: ${g.moves.length} ${g.moves.length === 1 ? 'ply' : 'plies'}.`, 'info');
  render();
  maybeEngineMove();
}

function currentPgn() {
  const start = game.pos.startFen && game.pos.startFen !== initialFen ? game.pos.startFen : '';
  const parts = (start || initialFen).split(' ');
  const vorn = `Vorn (${settings.engine})`;
  let result = game.pos.result;
  if (!result && game.flagged) result = { score: game.flagged === 'w' ? '0-1' : '1-0', reason: 'time forfeit' };
  return writePgn({
    white: settings.human === 'w' ? 'You' : vorn,
    black: settings.human === 'b' ? 'You' : vorn,
    startFen: start,
    startTurn: parts[1],
    startMoveNumber: Number(parts[5]) || 1,
    san: game.pos.san,
    result,
  });
}

async function readFile(input) {
  const f = input.files && input.files[0];
  input.value = '';
  if (!f) return null;
  return { name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) };
}

function wire() {
  board = Chessground($('board'), {
    coordinates: true,
    autoCastle: false,
    dimensions: { width: 8, height: 8 },
    movable: { free: false, showDests: true, events: { after: userMove } },
    premovable: { enabled: false },
    draggable: { enabled: true, showGhost: true },
    highlight: { lastMove: true, check: true },
    animation: { enabled: true, duration: 150 },
    drawable: { enabled: false },
  });

  $('side').onchange = () => { settings.human = $('side').value; settings.orientation = colorName(settings.human); stopThinking(); render(); maybeEngineMove(); };
  $('engine').onchange = () => { settings.engine = $('engine').value; $('skill-row').hidden = settings.engine !== 'strong'; startEngine(); };
  $('time-mode').onchange = () => {
    const c = clockMode();
    $('clock-row').hidden = !c;
    $('movetime-row').hidden = c;
    resetClocks();
    render();
  };
  $('clock-min').onchange = () => { if (!game.moves.length) { resetClocks(); render(); } };
  $('new-game').onclick = () => newGame('');
  $('take-back').onclick = takeBack;
  $('flip').onclick = () => { settings.orientation = settings.orientation === 'white' ? 'black' : 'white'; render(); };
  $('restart-engine').onclick = startEngine;
  $('move-form').onsubmit = (ev) => {
    ev.preventDefault();
    const input = $('move-input');
    if (!humanToMove() || !engine || engine.state !== 'ready' || engine.thinking) { message('It is not your move.'); return; }
    const uci = findTyped(input.value);
    if (!uci) { message(`"${input.value.trim()}" is not a legal move here.`); return; }
    input.value = '';
    message('');
    play(uci);
  };
  $('fen-input').oninput = () => { fenEdited = true; };
  $('fen-form').onsubmit = (ev) => { ev.preventDefault(); setUpFen($('fen-input').value); };
  $('pgn-load').onclick = () => loadPgn($('pgn-text').value);
  $('pgn-file').onchange = async () => {
    const f = await readFile($('pgn-file'));
    if (!f) return;
    const text = new TextDecoder().decode(f.bytes);
    $('pgn-text').value = text;
    loadPgn(text);
  };
  $('pgn-copy').onclick = async () => {
    const text = currentPgn();
    $('pgn-text').value = text;
    try { await navigator.clipboard.writeText(text); message('PGN copied.', 'info'); } catch { $('pgn-text').select(); message('PGN is in the text box; copy it from there.', 'info'); }
  };
  $('pgn-download').onclick = () => {
    const url = URL.createObjectURL(new Blob([currentPgn()], { type: 'application/x-chess-pgn' }));
    const a = Object.assign(document.createElement('a'), { href: url, download: 'vorn-game.pgn' });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  };
  $('book-file').onchange = async () => {
    const f = await readFile($('book-file'));
    if (!f) return;
    const r = rules.bookCheck(f.bytes);
    if (!r.ok) { message(`Vorn refused the book ${f.name}: ${String(r.error).replace(/\.$/, '')}. The engine keeps the book it had.`); return; }
    settings.book = f.bytes;
    settings.bookName = f.name;
    $('book-status').textContent = `Book ${f.name}: ${r.records} records.`;
    $('book-clear').hidden = false;
    message(`Book ${f.name} loaded (${r.records} records); the engine restarts with it.`, 'info');
    stopThinking();
    startEngine();
  };
  $('book-clear').onclick = () => {
    settings.book = null;
    settings.bookName = '';
    $('book-status').textContent = '';
    $('book-clear').hidden = true;
    stopThinking();
    startEngine();
  };
  document.addEventListener('keydown', (ev) => { if (ev.key === 'Escape') cancelPromotion(); });
  $('skill-row').hidden = true;
  setInterval(tick, 100);
}

async function boot() {
  try {
    rules = await loadRules();
  } catch (e) {
    $('status').textContent = '';
    message(`The rules could not be loaded: ${e.message || e}. Reload the page to try again.`);
    $('engine-status').textContent = 'Not started.';
    return;
  }
  wire();
  setGame('', []);
  initialFen = game.pos.startFen || START_FEN;
  resetClocks();
  $('fen-input').value = game.pos.fen;
  startEngine();
  // A hook for the page's browser tests: read-only views of the game and the rules.
  window.vornPage = {
    get startFen() { return game.startFen; },
    get moves() { return game.moves.slice(); },
    get pos() { return game.pos; },
    get engineState() { return engine ? engine.state : 'none'; },
    get orientation() { return settings.orientation; },
    rules: (fen, moves) => rules.rules(fen, moves),
    pgn: () => currentPgn(),
  };
}

// Offline play once loaded; a page opened from a file (no service workers there) just goes without.
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

boot();
