// SPDX-License-Identifier: GPL-3.0-or-later
// One engine in a Web Worker, spoken to in UCI. A worker that does not answer in time or reports
// an error is declared failed; the page then offers a restart (a new worker).

const HANDSHAKE_MS = 6000;

export class Engine {
  constructor({ kind, book, skill, onReady, onFail, onInfo, onBest }) {
    Object.assign(this, { kind, book, skill, onReady, onFail, onInfo, onBest });
    this.state = 'starting';
    this.pending = [];   // one entry per "go" still owed a bestmove: true when its answer is wanted
    this.watchdog = null;
    try {
      this.worker = new Worker('engine-worker.js');
    } catch (e) {
      queueMicrotask(() => this.fail(`the engine worker could not be created (${e.message || e})`));
      return;
    }
    this.worker.onmessage = (ev) => this.receive(ev.data || {});
    this.worker.onerror = (ev) => { ev.preventDefault(); this.fail(`the engine worker failed: ${ev.message || 'load error'}`); };
    this.worker.onmessageerror = () => this.fail('the engine worker sent a message that could not be read');
    this.worker.postMessage({ type: 'start', engine: kind, book: book || null });
    this.send('uci');
    this.arm(HANDSHAKE_MS, 'the engine did not answer "uci" in time');
  }

  arm(ms, why) {
    clearTimeout(this.watchdog);
    this.watchdog = setTimeout(() => this.fail(why), ms);
  }

  send(line) {
    if (this.worker && this.state !== 'failed' && this.state !== 'closed') this.worker.postMessage({ type: 'send', line });
  }

  receive(msg) {
    if (this.state === 'failed' || this.state === 'closed') return;
    if (msg.type === 'error') return this.fail(`the engine stopped with an error: ${msg.message}`);
    if (msg.type === 'exit') return this.fail(`the engine ended (exit code ${msg.code})`);
    if (msg.type !== 'line' || typeof msg.line !== 'string') return;
    const line = msg.line.trim();
    if (this.state === 'starting' && line === 'uciok') {
      if (this.kind === 'strong') this.send(`setoption name Skill Level value ${this.skill}`);
      this.sentSkill = this.skill;
      this.state = 'syncing';
      this.send('isready');
      this.arm(HANDSHAKE_MS, 'the engine did not answer "isready" in time');
    } else if (this.state === 'syncing' && line === 'readyok') {
      clearTimeout(this.watchdog);
      this.state = 'ready';
      this.onReady();
    } else if (line.startsWith('info ')) {
      if (this.pending.length && this.pending[0].wanted) this.onInfo(parseInfo(line, this.kind === 'classic'));
    } else if (line.startsWith('bestmove')) {
      const job = this.pending.shift();
      // An analysis without a time limit has no answer to wait for.
      if (this.pending.every((j) => j.infinite)) clearTimeout(this.watchdog);
      if (job && job.wanted) this.onBest(line.split(/\s+/)[1] || '');
    }
  }

  // Options are sent between searches only, so a change takes effect from the next move.
  setSkill(skill) { this.skill = skill; }

  newGame() {
    this.cancel();
    this.send('ucinewgame');
  }

  // The strong engine's options for the next search: the skill and the number of lines.
  prepare(skill, lines) {
    if (this.kind !== 'strong') return;
    if (this.sentSkill !== skill) {
      this.send(`setoption name Skill Level value ${skill}`);
      this.sentSkill = skill;
    }
    if ((this.sentLines || 1) !== lines) {
      this.send(`setoption name MultiPV value ${lines}`);
      this.sentLines = lines;
    }
  }

  position(startFen, moves) {
    const pos = startFen ? `position fen ${startFen}` : 'position startpos';
    this.send(moves.length ? `${pos} moves ${moves.join(' ')}` : pos);
  }

  // limits: {movetime} or {wtime, btime, winc, binc}, in milliseconds; `full` searches at full
  // strength whatever the skill level (for the analysis of a game).
  go(startFen, moves, limits, budgetMs, full = false) {
    this.prepare(full ? 20 : this.skill, 1);
    this.position(startFen, moves);
    if (limits.movetime !== undefined) this.send(`go movetime ${Math.max(1, Math.round(limits.movetime))}`);
    else this.send(`go wtime ${Math.max(1, Math.round(limits.wtime))} btime ${Math.max(1, Math.round(limits.btime))} winc ${Math.round(limits.winc)} binc ${Math.round(limits.binc)}`);
    this.pending.push({ wanted: true });
    this.arm(budgetMs + 10000, 'the engine did not answer with a move in time');
  }

  // Analysis of the position without a time limit, at full strength with `lines` lines (the
  // strong engine); it runs until cancel().
  analyse(startFen, moves, lines) {
    this.prepare(20, lines);
    this.position(startFen, moves);
    this.send('go infinite');
    this.pending.push({ wanted: true, infinite: true });
  }

  // Stops the search in progress, if any; its answer, when it comes, is dropped.
  cancel() {
    if (!this.pending.length) return;
    for (const job of this.pending) job.wanted = false;
    this.send('stop');
    this.arm(HANDSHAKE_MS, 'the engine did not stop when asked');
  }

  get thinking() { return this.pending.some((j) => j.wanted); }

  fail(why) {
    if (this.state === 'failed' || this.state === 'closed') return;
    this.state = 'failed';
    clearTimeout(this.watchdog);
    this.pending = [];
    try { this.worker && this.worker.terminate(); } catch { /* gone already */ }
    this.onFail(why);
  }

  close() {
    this.state = 'closed';
    clearTimeout(this.watchdog);
    try { this.worker && this.worker.terminate(); } catch { /* gone already */ }
  }
}

// The classic engine writes a mate as centipawns: 10000 less the plies to it (negative when
// mated), anything past 9000; it is read as the mate in moves it is.
const CLASSIC_MATE = 10000, CLASSIC_MATE_THRESHOLD = 9000;

export function parseInfo(line, classic = false) {
  const t = line.split(/\s+/);
  const info = {};
  for (let i = 1; i < t.length; ++i) {
    if (t[i] === 'depth') info.depth = Number(t[++i]);
    else if (t[i] === 'multipv') info.multipv = Number(t[++i]);
    else if (t[i] === 'score' && (t[i + 1] === 'cp' || t[i + 1] === 'mate')) {
      info.score = { kind: t[i + 1], value: Number(t[i + 2]) };
      const v = info.score.value;
      if (classic && info.score.kind === 'cp' && Math.abs(v) > CLASSIC_MATE_THRESHOLD)
        info.score = { kind: 'mate', value: Math.sign(v) * Math.ceil((CLASSIC_MATE - Math.abs(v)) / 2) };
      i += 2;
    } else if (t[i] === 'pv') {
      info.pv = t.slice(i + 1);
      break;
    }
  }
  return info;
}
