// SPDX-License-Identifier: GPL-3.0-or-later
// The page: a board to play nightrider chess against Vorn and to analyse games with it. Every rule
// question (legal moves, SAN, check, end of game) goes to the engine's own rules API; the board
// library only draws and moves men.
import { Chessground } from 'chessgroundx';
import { loadRules } from './rules.js';
import { Engine } from './engine.js';
import { writePgn, START_FEN } from './pgn.js';
import { whiteScore, scoreText, winChances, marks, graphSvg } from './analysis.js';

const $ = (id) => document.getElementById(id);
const colorName = (c) => (c === 'w' ? 'white' : 'black');
const REASONS = {
  checkmate: 'checkmate', stalemate: 'stalemate', 'threefold repetition': 'threefold repetition',
  'fifty-move rule': 'the fifty-move rule', 'insufficient material': 'insufficient material',
};

const game = {
  startFen: '',        // '' is the start position
  moves: [],           // UCI moves from startFen: the line on the board
  cursor: 0,           // plies of it shown on the board
  line: null,          // vorn_rules' answer for startFen + moves
  pos: null,           // vorn_rules' answer for the position shown (the first `cursor` plies)
  previous: null,      // {moves, cursor}: the line left when a move from an earlier position began a new one
  marks: null,         // per ply '?!', '?', '??' or '' after "Analyse game", with scores and the graph
  scores: null,
  flagged: null,       // 'w' or 'b' when that side's clock ran out
  clocks: null,        // {w, b} in ms when playing with a clock
  clockSince: 0,
};
const settings = { human: 'w', orientation: 'white', engine: 'classic', book: null, bookName: '', analysis: false };
const analysis = { lines: [], fen: '', turn: 'w', running: null, lastScore: null };
let keyboardSquare = null;   // the square the board's keyboard cursor is on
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

function gameOver() { return !!(game.line.result || game.flagged); }
const atEnd = () => game.cursor === game.moves.length;
function humanToMove() { return !gameOver() && atEnd() && game.pos.turn === settings.human; }
// Who may move men on the board: the human at the end of a game against the engine; either side
// while analysing or in an earlier position (a move there starts a new line).
function movableColor() {
  if (!engine || engine.state !== 'ready' || analysis.running) return undefined;
  if (settings.analysis || !atEnd()) return game.pos.result ? undefined : game.pos.turn;
  if (engine.thinking || !humanToMove()) return undefined;
  return settings.human;
}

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

function moveNumberOf(plies) {
  const parts = (game.line.startFen || initialFen).split(' ');
  const counted = plies + (parts[1] === 'b' ? 1 : 0);
  return { number: (Number(parts[5]) || 1) + Math.floor(counted / 2), white: counted % 2 === 0 };
}

function render() {
  const pos = game.pos;
  const last = game.cursor ? game.moves[game.cursor - 1] : null;
  const color = movableColor();
  board.set({
    fen: boardFen(pos.fen),
    orientation: settings.orientation,
    turnColor: colorName(pos.turn),
    lastMove: last ? [last.slice(0, 2), last.slice(2, 4)] : undefined,
    check: pos.check ? (kingSquare(pos.fen, pos.turn) ? [kingSquare(pos.fen, pos.turn)] : false) : false,
    movable: { color: color ? colorName(color) : undefined, dests: color ? destsOf(pos) : new Map() },
  });
  if (!color) board.cancelMove();
  renderMoves();
  renderShapes();

  const result = $('result');
  const r = game.line.result;
  if (r) {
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
  const side = pos.turn === 'w' ? 'White' : 'Black';
  if (analysis.running) status.textContent = 'Analysing the game…';
  else if (settings.analysis) status.textContent = `Analysis: ${side} to move${pos.result ? ' — game over' : ''}.`;
  else if (!atEnd()) status.textContent = `Move ${game.cursor} of ${game.moves.length}: a move here starts a new line.`;
  else if (gameOver()) status.textContent = 'Game over.';
  else if (!engine || engine.state === 'failed') status.textContent = 'The engine is not running.';
  else if (engine.state !== 'ready') status.textContent = 'Starting the engine…';
  else if (engine.thinking) status.textContent = `Vorn is thinking (${side})…`;
  else if (!humanToMove()) status.textContent = `Vorn's move (${side}).`;
  else status.textContent = `Your move (${side})${pos.check ? ' — check' : ''}.`;
  // The FEN field follows the board until someone types in it.
  if (!fenEdited && document.activeElement !== $('fen-input')) $('fen-input').value = pos.fen;
  document.body.dataset.turn = pos.turn;
  document.body.dataset.state = analysis.running ? 'analysing' : settings.analysis ? 'analysis'
    : !atEnd() ? 'browsing' : gameOver() ? 'over' : engine && engine.thinking ? 'thinking' : humanToMove() ? 'human' : 'waiting';
  $('take-back').disabled = game.moves.length === 0;
  $('nav-start').disabled = $('nav-back').disabled = game.cursor === 0;
  $('nav-forward').disabled = $('nav-end').disabled = atEnd();
  $('main-line').hidden = !game.previous;
  $('analyse-game').textContent = analysis.running ? 'Stop' : 'Analyse game';
  renderClocks();
  persist();
}

// The move list: every move a button that shows its position, the one on the board marked.
function renderMoves() {
  const list = $('moves');
  list.textContent = '';
  let li = null;
  game.line.san.forEach((san, i) => {
    const { number, white } = moveNumberOf(i);
    if (white || !li) {
      li = document.createElement('li');
      li.append(Object.assign(document.createElement('span'), { className: 'number', textContent: `${number}.` }));
      list.append(li);
      if (!white) li.append(Object.assign(document.createElement('span'), { className: 'move', textContent: '…' }));
    }
    const mark = game.marks ? game.marks[i] : '';
    const b = Object.assign(document.createElement('button'), { type: 'button', className: 'move', textContent: san + mark });
    b.dataset.ply = String(i + 1);
    if (mark) b.dataset.mark = mark;
    b.setAttribute('aria-label', `${number}${white ? '.' : '...'} ${san}${mark}`);
    if (i + 1 === game.cursor) b.setAttribute('aria-current', 'true');
    li.append(b);
  });
  // The list scrolls to the move shown; the page itself stays where it is.
  const current = list.querySelector('[aria-current]');
  if (!current) list.scrollTop = 0;
  else if (current.offsetTop < list.scrollTop || current.offsetTop + current.offsetHeight > list.scrollTop + list.clientHeight)
    list.scrollTop = current.offsetTop - list.clientHeight / 2;
}

// The arrow of the engine's best move while analysing, and the keyboard's square.
function renderShapes() {
  const shapes = [];
  const best = settings.analysis && analysis.fen === game.pos.fen && analysis.lines[0];
  if (best && best.pv.length) shapes.push({ orig: best.pv[0].slice(0, 2), dest: best.pv[0].slice(2, 4), brush: 'blue' });
  if (keyboardSquare && document.activeElement === $('board')) shapes.push({ orig: keyboardSquare, brush: 'yellow' });
  board.setAutoShapes(shapes);
}

// Sets the game to startFen + moves if the rules accept it, `cursor` plies of it shown (all by
// default); returns the refusal otherwise.
function setGame(startFen, moves, cursor = moves.length) {
  const line = rules.rules(startFen, moves);
  if (!line.ok) return line;
  const shown = cursor === moves.length ? line : rules.rules(startFen, moves.slice(0, cursor));
  if (!shown.ok) return shown;
  if (startFen !== game.startFen || moves.length < game.moves.length || moves.some((m, i) => m !== game.moves[i])) {
    game.marks = game.scores = null;   // the analysis was of another game
    $('graph').hidden = true;
  }
  game.startFen = startFen;
  game.moves = moves;
  game.cursor = cursor;
  game.line = line;
  game.pos = shown;
  return line;
}

// Shows the position after `ply` plies of the line.
function goTo(ply) {
  const to = Math.max(0, Math.min(game.moves.length, ply));
  if (to === game.cursor) return;
  if (engine && engine.thinking && !settings.analysis) stopThinking();
  setGame(game.startFen, game.moves, to);
  message('');
  render();
  afterChange();
}

// What follows a change of the position shown: analysis of it, or the engine's move.
function afterChange() {
  if (settings.analysis) startAnalysis();
  else maybeEngineMove();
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
function play(uci, byEngine = false) {
  const inGame = !settings.analysis && atEnd();
  if (inGame) {
    chargeClock();
    if (game.flagged) { render(); return false; }   // the flag fell before the move was made
    if (game.clocks) game.clocks[game.pos.turn] += incrementMs();
  }
  const legal = game.pos.legal.find((m) => m.uci === uci);
  const capture = legal && /x/.test(legal.san);
  // A move from an earlier position starts a new line there; the old one stays for "Back to the game".
  if (!atEnd()) game.previous = { moves: game.moves.slice(), cursor: game.cursor };
  const moves = [...game.moves.slice(0, game.cursor), uci];
  if (settings.analysis && engine && engine.thinking) engine.cancel();
  const pos = setGame(game.startFen, moves);
  if (!pos.ok) { message(`Vorn refused the move ${uci}: ${pos.error}`); render(); return false; }
  const san = pos.san[pos.san.length - 1];
  sound(pos.check ? 'check' : capture ? 'capture' : 'move');
  const score = byEngine && analysis.lastScore ? `, score ${scoreText(analysis.lastScore)}` : '';
  $('last-move').textContent = `${byEngine ? 'Vorn' : 'You'} played ${san}${score}`;
  render();
  afterChange();
  return true;
}

// Move, capture and check sounds, made on the page (no files), when switched on.
let audio = null;
function sound(kind) {
  if (!$('sound').checked) return;
  window.vornPage.lastSound = kind;
  try {
    audio = audio || new AudioContext();
    const o = audio.createOscillator(), g = audio.createGain();
    o.frequency.value = { move: 440, capture: 330, check: 660 }[kind];
    g.gain.setValueAtTime(0.15, audio.currentTime);
    g.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + 0.12);
    o.connect(g).connect(audio.destination);
    o.start();
    o.stop(audio.currentTime + 0.12);
  } catch { /* no sound on this browser */ }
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

// A line of moves from `fen` in SAN, with move numbers.
function lineText(fen, pv) {
  const r = rules.san(fen, pv);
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
  return words.join(' ');
}

function showInfo(info, fen, turn) {
  if (info.depth !== undefined) $('depth').textContent = String(info.depth);
  if (info.score) {
    // Shown from White's side, as the move list reads; a mate as #N (#-N when Black mates).
    analysis.lastScore = whiteScore(info.score, turn);
    $('score').textContent = scoreText(analysis.lastScore);
  }
  if (info.pv && info.pv.length) $('pv').textContent = lineText(fen, info.pv) || '–';
}

// ---- analysis ---------------------------------------------------------------------------------
const lineCount = () => Math.min(5, Math.max(1, Number($('multipv').value) || 1));

// The strong engine analyses the position on the board until it changes or analysis stops.
function startAnalysis() {
  if (!settings.analysis || analysis.running || !engine || engine.state !== 'ready') return;
  if (engine.thinking) engine.cancel();
  const fen = game.pos.fen, turn = game.pos.turn;
  analysis.fen = fen;
  analysis.turn = turn;
  analysis.lines = [];
  renderLines();
  if (game.pos.result) { renderEvalBar(game.pos.result.reason === 'checkmate' ? { mate: turn === 'w' ? -0 : 0 } : { cp: 0 }); return; }
  engine.onInfo = (info) => {
    if (!info.pv || !info.score || analysis.fen !== fen) return;
    analysis.lines[(info.multipv || 1) - 1] = { depth: info.depth, score: whiteScore(info.score, turn), pv: info.pv.slice(0, 10) };
    showInfo(info, fen, turn);
    scheduleLines();
  };
  engine.onBest = () => {};
  engine.analyse(game.startFen, game.moves.slice(0, game.cursor), lineCount());
}

function stopAnalysis() {
  if (engine && engine.thinking) engine.cancel();
  analysis.lines = [];
  analysis.fen = '';
  renderLines();
  $('eval-bar').hidden = true;
}

// Lines are drawn at most every 100 ms, however fast the engine reports.
let linesTimer = null;
function scheduleLines() {
  if (linesTimer) return;
  linesTimer = setTimeout(() => { linesTimer = null; renderLines(); renderShapes(); }, 100);
}

function renderLines() {
  const list = $('lines');
  list.textContent = '';
  if (!settings.analysis) return;
  analysis.lines.forEach((l, i) => {
    if (!l) return;
    const b = Object.assign(document.createElement('button'), { type: 'button', className: 'line' });
    b.dataset.uci = l.pv[0];
    b.dataset.index = String(i + 1);
    b.append(Object.assign(document.createElement('span'), { className: 'line-score', textContent: scoreText(l.score) }), ` ${lineText(analysis.fen, l.pv)}`);
    b.title = 'Play the first move of this line';
    const li = document.createElement('li');
    li.append(b);
    list.append(li);
  });
  if (analysis.lines[0]) renderEvalBar(analysis.lines[0].score);
}

// The bar: White's share from the bottom (from the top with the board turned), the score on it.
function renderEvalBar(score) {
  const bar = $('eval-bar');
  const share = Math.round(50 + 50 * winChances(score));
  bar.hidden = false;
  bar.classList.toggle('flipped', settings.orientation === 'black');
  bar.querySelector('.eval-fill').style.height = `${share}%`;
  bar.setAttribute('aria-valuenow', String(share));
  bar.setAttribute('aria-valuetext', scoreText(score));
  bar.dataset.score = scoreText(score);
  $('eval-text').textContent = scoreText(score);
}

function setAnalysis(on) {
  settings.analysis = on;
  $('analysis').checked = on;
  if (on) {
    if (engine && engine.thinking) stopThinking();
    if (settings.engine !== 'strong') {   // the strong engine analyses
      settings.engine = 'strong';
      $('engine').value = 'strong';
      $('skill-row').hidden = false;
      startEngine();
      return;
    }
    startAnalysis();
  } else {
    stopAnalysis();
  }
  render();
  if (!on) maybeEngineMove();
}

// "Analyse game": every position of the line at a fixed time, then the graph and the marks.
async function analyseGame() {
  if (analysis.running) { analysis.running.stop = true; engine.cancel(); return; }
  if (!engine || engine.state !== 'ready') { message('The engine is not ready yet.'); return; }
  if (!game.moves.length) { message('There is no move to analyse.'); return; }
  if (engine.thinking) engine.cancel();
  const job = { stop: false };
  analysis.running = job;
  render();
  const ms = Math.max(50, (Number($('analyse-time').value) || 0.5) * 1000);
  const { startFen, moves } = game;
  const scores = [];
  for (let i = 0; i <= moves.length && !job.stop; ++i) {
    $('analyse-progress').textContent = `Analysing position ${i + 1} of ${moves.length + 1}…`;
    const here = i === moves.length ? game.line : rules.rules(startFen, moves.slice(0, i));
    if (here.result) {
      scores.push(here.result.reason === 'checkmate' ? { mate: here.turn === 'w' ? -0 : 0 } : { cp: 0 });
      continue;
    }
    const score = await new Promise((done) => {
      let last = { cp: 0 };
      engine.onInfo = (info) => { if (info.score && (info.multipv || 1) === 1) last = whiteScore(info.score, here.turn); };
      engine.onBest = () => done(last);
      engine.onFail = (why) => { done(null); engineFailed(why); };
      engine.go(startFen, moves.slice(0, i), { movetime: ms }, ms, true);
    });
    if (!score) { job.stop = true; break; }
    scores.push(score);
  }
  analysis.running = null;
  engine.onFail = engineFailed;
  if (job.stop || game.startFen !== startFen || game.moves.length !== moves.length) {
    $('analyse-progress').textContent = 'Analysis stopped.';
  } else {
    game.scores = scores;
    game.marks = marks(scores, (game.line.startFen || initialFen).split(' ')[1] === 'b');
    const count = (m, one, many) => { const n = game.marks.filter((k) => k === m).length; return `${n} ${n === 1 ? one : many}`; };
    $('analyse-progress').textContent = `Analysed ${moves.length} ${moves.length === 1 ? 'ply' : 'plies'}: ` +
      `${count('?!', 'inaccuracy', 'inaccuracies')}, ${count('?', 'mistake', 'mistakes')}, ${count('??', 'blunder', 'blunders')}.`;
    const labels = game.line.san.map((san, i) => { const { number, white } = moveNumberOf(i); return `${number}${white ? '.' : '...'} ${san}`; });
    $('graph').innerHTML = graphSvg(scores, game.marks, labels);
    $('graph').hidden = false;
  }
  render();
  afterChange();
}

function maybeEngineMove() {
  if (settings.analysis || analysis.running || !atEnd()) return;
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
    play(uci, true);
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
  analysis.lastScore = null;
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
      afterChange();
    },
    onFail: (why) => { if (engine === e) engineFailed(why); },
    onInfo: () => {},
    onBest: () => {},
  });
  engine = e;
  render();
}

function engineFailed(why) {
  const status = $('engine-status');
  status.textContent = `The engine failed: ${why}.`;
  status.classList.add('failed');
  $('restart-engine').hidden = false;
  if (analysis.running) analysis.running.stop = true;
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
  game.previous = null;
  if (engine && engine.state === 'ready') engine.newGame();
  message('');
  $('last-move').textContent = '';
  render();
  afterChange();
  return pos;
}

// Takes back to the position shown (any earlier move, chosen in the list), or at the end of
// the game to the last position where the human was to move.
function takeBack() {
  if (!game.moves.length) return;
  const wasThinking = engine && engine.thinking && !settings.analysis;
  stopThinking();
  let moves = game.moves.slice(0, game.cursor);
  if (atEnd()) {
    moves.pop();
    if (!wasThinking && !settings.analysis && moves.length) {
      const pos = rules.rules(game.startFen, moves);
      if (pos.ok && pos.turn !== settings.human) moves.pop();
    }
  }
  game.previous = null;
  setGame(game.startFen, moves);
  game.flagged = null;
  game.clockSince = performance.now();
  message('');
  render();
  afterChange();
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
  game.previous = null;
  resetClocks();
  if (engine && engine.state === 'ready') engine.newGame();
  message(`Game loaded: ${g.moves.length} ${g.moves.length === 1 ? 'ply' : 'plies'}.`, 'info');
  render();
  afterChange();
}

function currentPgn() {
  const start = game.line.startFen && game.line.startFen !== initialFen ? game.line.startFen : '';
  const parts = (start || initialFen).split(' ');
  const vorn = `Vorn (${settings.engine})`;
  let result = game.line.result;
  if (!result && game.flagged) result = { score: game.flagged === 'w' ? '0-1' : '1-0', reason: 'time forfeit' };
  return writePgn({
    white: settings.human === 'w' ? 'You' : vorn,
    black: settings.human === 'b' ? 'You' : vorn,
    startFen: start,
    startTurn: parts[1],
    startMoveNumber: Number(parts[5]) || 1,
    san: game.line.san,
    result,
  });
}

// ---- keeping and sharing ----------------------------------------------------------------------
// The game, its start position and the settings stay in localStorage; the position and moves are
// in the address's "#" part too, so that a link opens them.
const STORE = 'vorn-page';
const FIELDS = ['side', 'engine', 'skill', 'time-mode', 'movetime', 'clock-min', 'clock-inc', 'multipv', 'analyse-time'];
let kept = '';

function linkHash() {
  const p = new URLSearchParams();
  if (game.startFen) p.set('fen', game.startFen);
  if (game.moves.length) p.set('moves', game.moves.join(','));
  if (game.cursor !== game.moves.length) p.set('ply', String(game.cursor));
  const h = p.toString();
  return h ? `#${h}` : '';
}

function persist() {
  const data = {
    startFen: game.startFen, moves: game.moves, cursor: game.cursor, orientation: settings.orientation,
    sound: $('sound').checked, fields: Object.fromEntries(FIELDS.map((id) => [id, $(id).value])),
  };
  const text = JSON.stringify(data);
  if (text === kept) return;
  kept = text;
  try { localStorage.setItem(STORE, text); } catch { /* storage full or switched off */ }
  const hash = linkHash();
  if (location.hash !== hash) history.replaceState(null, '', hash || location.pathname + location.search);
}

// The game of a link ("#fen=...&moves=e2e4,e7e5&ply=1"), or null.
function gameOfHash() {
  if (!location.hash || location.hash.length < 2) return null;
  const p = new URLSearchParams(location.hash.slice(1));
  const moves = (p.get('moves') || '').split(',').filter(Boolean);
  const ply = p.has('ply') ? Number(p.get('ply')) : moves.length;
  return { startFen: p.get('fen') || '', moves, cursor: Number.isInteger(ply) ? ply : moves.length };
}

// What the last visit kept; the link's game, when there is one, takes the place of its game.
function restore() {
  let data = null;
  try { data = JSON.parse(localStorage.getItem(STORE) || 'null'); } catch { data = null; }
  if (data && typeof data === 'object') {
    for (const [id, v] of Object.entries(data.fields || {})) {
      const el = FIELDS.includes(id) && $(id);
      if (el && typeof v === 'string') {
        el.value = v;
        if (el.tagName === 'SELECT' && el.value !== v) el.selectedIndex = 0;
      }
    }
    $('sound').checked = data.sound === true;
    if (data.orientation === 'white' || data.orientation === 'black') settings.orientation = data.orientation;
  }
  settings.human = $('side').value === 'b' ? 'b' : 'w';
  settings.engine = $('engine').value === 'strong' ? 'strong' : 'classic';
  $('skill-row').hidden = settings.engine !== 'strong';
  $('clock-row').hidden = !clockMode();
  $('movetime-row').hidden = clockMode();
  const linked = gameOfHash();
  const g = linked || (data && Array.isArray(data.moves) ? data : null);
  if (g && typeof g.startFen === 'string' && g.moves.every((m) => typeof m === 'string')) {
    const cursor = Math.max(0, Math.min(g.moves.length, Number(g.cursor) >= 0 ? Number(g.cursor) : g.moves.length));
    const r = setGame(g.startFen, g.moves, cursor);
    if (!r.ok && linked) message(`Vorn refused the game of this link: ${r.error}.`);
  }
}

// A link pasted into the address of the open page.
function followLink() {
  const g = gameOfHash();
  if (!g || location.hash === linkHash()) return;
  stopThinking();
  const r = setGame(g.startFen, g.moves, Math.max(0, Math.min(g.moves.length, g.cursor)));
  if (!r.ok) { message(`Vorn refused the game of this link: ${r.error}.`); return; }
  game.previous = null;
  game.flagged = null;
  message('');
  render();
  afterChange();
}

async function copyLink() {
  persist();
  const url = location.href;
  $('copy-link').dataset.url = url;
  try { await navigator.clipboard.writeText(url); message('Link copied.', 'info'); } catch { message(`The link to this position: ${url}`, 'info'); }
}

// ---- the board by keyboard --------------------------------------------------------------------
const MEN = { p: 'pawn', h: 'nightrider', n: 'nightrider', b: 'bishop', r: 'rook', q: 'queen', k: 'king' };

function manOn(sq) {
  const rows = game.pos.fen.split(' ')[0].split('/');
  const row = rows[8 - Number(sq[1])];
  let f = 0;
  for (const ch of row) {
    if (/\d/.test(ch)) f += Number(ch);
    else { if ('abcdefgh'[f] === sq[0]) return `${ch === ch.toUpperCase() ? 'white' : 'black'} ${MEN[ch.toLowerCase()]}`; ++f; }
  }
  return 'empty';
}

function announceSquare() {
  const selected = board.state.selectable.selected;
  $('square-info').textContent = `${keyboardSquare}, ${manOn(keyboardSquare)}${selected ? `; ${selected} picked up` : ''}`;
  renderShapes();
}

function boardKey(ev) {
  const steps = { ArrowUp: [0, 1], ArrowDown: [0, -1], ArrowLeft: [-1, 0], ArrowRight: [1, 0] };
  if (!keyboardSquare) keyboardSquare = settings.orientation === 'white' ? 'e2' : 'e7';
  if (steps[ev.key]) {
    const flip = settings.orientation === 'white' ? 1 : -1;
    const f = Math.max(0, Math.min(7, keyboardSquare.charCodeAt(0) - 97 + steps[ev.key][0] * flip));
    const r = Math.max(1, Math.min(8, Number(keyboardSquare[1]) + steps[ev.key][1] * flip));
    keyboardSquare = 'abcdefgh'[f] + r;
  } else if (ev.key === 'Enter' || ev.key === ' ') {
    board.selectSquare(keyboardSquare);
  } else if (ev.key === 'Escape') {
    board.selectSquare(null);
  } else {
    return;
  }
  ev.preventDefault();
  ev.stopPropagation();
  announceSquare();
}

// Left/Right/Home/End step through the game and f turns the board, unless a field has the keys.
function pageKey(ev) {
  if (ev.key === 'Escape') { cancelPromotion(); return; }
  if (ev.ctrlKey || ev.altKey || ev.metaKey || /^(INPUT|TEXTAREA|SELECT)$/.test(document.activeElement.tagName)) return;
  const to = { ArrowLeft: game.cursor - 1, ArrowRight: game.cursor + 1, Home: 0, End: game.moves.length }[ev.key];
  if (to !== undefined) { ev.preventDefault(); goTo(to); return; }
  if (ev.key === 'f') { flip(); }
}

function flip() {
  settings.orientation = settings.orientation === 'white' ? 'black' : 'white';
  render();
  if (settings.analysis && analysis.lines[0]) renderEvalBar(analysis.lines[0].score);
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
    drawable: { enabled: false, visible: true },
  });

  $('side').onchange = () => { settings.human = $('side').value; settings.orientation = colorName(settings.human); stopThinking(); render(); afterChange(); };
  $('engine').onchange = () => {
    settings.engine = $('engine').value;
    $('skill-row').hidden = settings.engine !== 'strong';
    if (settings.engine !== 'strong' && settings.analysis) setAnalysis(false);
    startEngine();
  };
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
  $('flip').onclick = flip;
  $('copy-link').onclick = copyLink;
  $('sound').onchange = () => persist();
  for (const id of ['skill', 'movetime', 'clock-inc', 'analyse-time']) $(id).addEventListener('change', () => persist());
  $('analysis').onchange = () => setAnalysis($('analysis').checked);
  $('multipv').onchange = () => { persist(); if (settings.analysis) startAnalysis(); };
  $('lines').onclick = (ev) => {
    const b = ev.target.closest('button.line');
    if (b && game.pos.legal.some((m) => m.uci === b.dataset.uci)) play(b.dataset.uci);
  };
  $('analyse-game').onclick = analyseGame;
  $('moves').onclick = (ev) => { const b = ev.target.closest('button[data-ply]'); if (b) goTo(Number(b.dataset.ply)); };
  $('graph').onclick = (ev) => { const c = ev.target.closest('[data-ply]'); if (c) goTo(Number(c.dataset.ply)); };
  $('nav-start').onclick = () => goTo(0);
  $('nav-back').onclick = () => goTo(game.cursor - 1);
  $('nav-forward').onclick = () => goTo(game.cursor + 1);
  $('nav-end').onclick = () => goTo(game.moves.length);
  $('main-line').onclick = () => {
    const back = game.previous;
    if (!back) return;
    stopThinking();
    game.previous = null;
    setGame(game.startFen, back.moves, back.cursor);
    render();
    afterChange();
  };
  $('board').addEventListener('keydown', boardKey);
  $('board').addEventListener('focus', () => { if (!keyboardSquare) keyboardSquare = settings.orientation === 'white' ? 'e2' : 'e7'; announceSquare(); });
  $('board').addEventListener('blur', () => renderShapes());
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
  document.addEventListener('keydown', pageKey);
  window.addEventListener('hashchange', followLink);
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
  restore();
  resetClocks();
  $('fen-input').value = game.pos.fen;
  startEngine();
  // A hook for the page's browser tests: read-only views of the game and the rules.
  window.vornPage = {
    get startFen() { return game.startFen; },
    get moves() { return game.moves.slice(); },
    get cursor() { return game.cursor; },
    get pos() { return game.pos; },
    get marks() { return game.marks; },
    lastSound: null,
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
