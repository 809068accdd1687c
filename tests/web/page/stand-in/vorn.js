// SPDX-License-Identifier: GPL-3.0-or-later
// TEST DOUBLE ONLY: a small stand-in for the engine's vorn.js (the rules API of the web build),
// for working on the page before the real build exists: copy it and engine-worker.js beside it
// into a built page folder. Never shipped; the page's tests run
// against the real build.
(function () {
  const START = 'rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
  const F = 'abcdefgh';
  const sq = (f, r) => F[f] + (r + 1);
  const isW = (p) => p && p === p.toUpperCase();
  const LEAPS = [[1, 2], [2, 1], [-1, 2], [-2, 1], [1, -2], [2, -1], [-1, -2], [-2, -1]];
  const DIAG = [[1, 1], [1, -1], [-1, 1], [-1, -1]], ORTH = [[1, 0], [-1, 0], [0, 1], [0, -1]];

  function parse(fen) {
    const t = fen.trim().split(/\s+/);
    const rows = (t[0] || '').split('/');
    if (rows.length !== 8) return null;
    const b = Array.from({ length: 8 }, () => Array(8).fill(null));
    for (let r = 0; r < 8; ++r) {
      let f = 0;
      for (const c of rows[r]) {
        if (/[1-8]/.test(c)) f += Number(c);
        else if (/[pnhbrqkPNHBRQK]/.test(c) && f < 8) b[7 - r][f++] = c === 'n' ? 'h' : c === 'N' ? 'H' : c;
        else return null;
      }
      if (f !== 8) return null;
    }
    const kings = b.flat().filter((p) => p === 'K').length + b.flat().filter((p) => p === 'k').length * 10;
    if (kings !== 11) return null;
    if (t[1] && t[1] !== 'w' && t[1] !== 'b') return null;
    return { b, turn: t[1] || 'w', castle: t[2] && t[2] !== '-' ? t[2] : '', ep: t[3] && t[3] !== '-' ? t[3] : '', half: Number(t[4]) || 0, full: Number(t[5]) || 1 };
  }

  function fenOf(p, short) {
    const rows = [];
    for (let r = 7; r >= 0; --r) {
      let s = '', e = 0;
      for (let f = 0; f < 8; ++f) { const x = p.b[r][f]; if (!x) ++e; else { if (e) s += e; e = 0; s += x; } }
      rows.push(s + (e ? e : ''));
    }
    const base = `${rows.join('/')} ${p.turn} ${p.castle || '-'} ${p.ep || '-'}`;
    return short ? base : `${base} ${p.half} ${p.full}`;
  }

  function attacked(p, f, r, byWhite) {
    const at = (x, y) => (x >= 0 && x < 8 && y >= 0 && y < 8 ? p.b[y][x] : undefined);
    const own = (x) => x && isW(x) === byWhite;
    const dir = byWhite ? -1 : 1;
    for (const dx of [-1, 1]) { const x = at(f + dx, r + dir); if (own(x) && x.toLowerCase() === 'p') return true; }
    for (const [dx, dy] of LEAPS) for (let k = 1; ; ++k) { const x = at(f + dx * k, r + dy * k); if (x === undefined) break; if (x) { if (own(x) && x.toLowerCase() === 'h') return true; break; } }
    for (const [dirs, kinds] of [[DIAG, 'bq'], [ORTH, 'rq']]) for (const [dx, dy] of dirs) for (let k = 1; ; ++k) { const x = at(f + dx * k, r + dy * k); if (x === undefined) break; if (x) { if (own(x) && kinds.includes(x.toLowerCase())) return true; break; } }
    for (const [dx, dy] of [...DIAG, ...ORTH]) { const x = at(f + dx, r + dy); if (own(x) && x.toLowerCase() === 'k') return true; }
    return false;
  }
  function kingAt(p, white) { for (let r = 0; r < 8; ++r) for (let f = 0; f < 8; ++f) if (p.b[r][f] === (white ? 'K' : 'k')) return [f, r]; return null; }
  const inCheck = (p) => { const k = kingAt(p, p.turn === 'w'); return attacked(p, k[0], k[1], p.turn !== 'w'); };

  function pseudo(p) {
    const w = p.turn === 'w', out = [];
    const at = (x, y) => (x >= 0 && x < 8 && y >= 0 && y < 8 ? p.b[y][x] : undefined);
    const add = (f, r, x, y, promo) => out.push({ f, r, x, y, promo });
    for (let r = 0; r < 8; ++r) for (let f = 0; f < 8; ++f) {
      const pc = p.b[r][f];
      if (!pc || isW(pc) !== w) continue;
      const k = pc.toLowerCase();
      const enemy = (x) => x && isW(x) !== w;
      if (k === 'p') {
        const d = w ? 1 : -1, last = w ? 7 : 0;
        const push = (x, y) => { if (y === last) for (const q of 'qrbh') add(f, r, x, y, q); else add(f, r, x, y); };
        if (at(f, r + d) === null) { push(f, r + d); if (r === (w ? 1 : 6) && at(f, r + 2 * d) === null) add(f, r, f, r + 2 * d); }
        for (const dx of [-1, 1]) { const x = at(f + dx, r + d); if (enemy(x)) push(f + dx, r + d); else if (x === null && p.ep === sq(f + dx, r + d)) add(f, r, f + dx, r + d); }
      } else if (k === 'k') {
        for (const [dx, dy] of [...DIAG, ...ORTH]) { const x = at(f + dx, r + dy); if (x === null || enemy(x)) add(f, r, f + dx, r + dy); }
        const home = w ? 0 : 7;
        if (r === home && f === 4 && !attacked(p, 4, home, !w)) {
          if (p.castle.includes(w ? 'K' : 'k') && !p.b[home][5] && !p.b[home][6] && p.b[home][7] === (w ? 'R' : 'r') && !attacked(p, 5, home, !w)) add(4, home, 6, home);
          if (p.castle.includes(w ? 'Q' : 'q') && !p.b[home][3] && !p.b[home][2] && !p.b[home][1] && p.b[home][0] === (w ? 'R' : 'r') && !attacked(p, 3, home, !w)) add(4, home, 2, home);
        }
      } else {
        const dirs = k === 'h' ? LEAPS : k === 'b' ? DIAG : k === 'r' ? ORTH : [...DIAG, ...ORTH];
        for (const [dx, dy] of dirs) for (let s = 1; ; ++s) { const x = at(f + dx * s, r + dy * s); if (x === undefined) break; if (x === null) { add(f, r, f + dx * s, r + dy * s); continue; } if (enemy(x)) add(f, r, f + dx * s, r + dy * s); break; }
      }
    }
    return out;
  }

  function make(p, m) {
    const n = { b: p.b.map((row) => row.slice()), turn: p.turn === 'w' ? 'b' : 'w', castle: p.castle, ep: '', half: p.half + 1, full: p.full + (p.turn === 'b' ? 1 : 0) };
    const pc = n.b[m.r][m.f], k = pc.toLowerCase();
    if (n.b[m.y][m.x] || k === 'p') n.half = 0;
    if (k === 'p' && m.x !== m.f && !n.b[m.y][m.x]) n.b[m.r][m.x] = null;
    if (k === 'p' && Math.abs(m.y - m.r) === 2) n.ep = sq(m.f, (m.r + m.y) / 2);
    if (k === 'k' && Math.abs(m.x - m.f) === 2) { const rf = m.x === 6 ? 7 : 0, rt = m.x === 6 ? 5 : 3; n.b[m.r][rt] = n.b[m.r][rf]; n.b[m.r][rf] = null; }
    n.b[m.y][m.x] = m.promo ? (isW(pc) ? m.promo.toUpperCase() : m.promo) : pc;
    n.b[m.r][m.f] = null;
    const strip = (s, cs) => { for (const c of cs) s = s.replace(c, ''); return s; };
    if (k === 'k') n.castle = strip(n.castle, isW(pc) ? 'KQ' : 'kq');
    for (const [f, r, c] of [[0, 0, 'Q'], [7, 0, 'K'], [0, 7, 'q'], [7, 7, 'k']]) if ((m.f === f && m.r === r) || (m.x === f && m.y === r)) n.castle = strip(n.castle, c);
    return n;
  }

  const uciOf = (m) => sq(m.f, m.r) + sq(m.x, m.y) + (m.promo || '');
  function legal(p) { return pseudo(p).filter((m) => { const n = make(p, m); n.turn = p.turn; return !inCheck(n); }); }

  function san(p, m, all) {
    const pc = p.b[m.r][m.f].toUpperCase();
    let s;
    if (pc === 'K' && Math.abs(m.x - m.f) === 2) s = m.x === 6 ? 'O-O' : 'O-O-O';
    else {
      const cap = !!p.b[m.y][m.x] || (pc === 'P' && m.x !== m.f);
      if (pc === 'P') s = (cap ? F[m.f] + 'x' : '') + sq(m.x, m.y) + (m.promo ? '=' + m.promo.toUpperCase() : '');
      else {
        const rivals = all.filter((o) => (o.f !== m.f || o.r !== m.r) && o.x === m.x && o.y === m.y && p.b[o.r][o.f] === p.b[m.r][m.f]);
        let dis = '';
        if (rivals.length) dis = !rivals.some((o) => o.f === m.f) ? F[m.f] : !rivals.some((o) => o.r === m.r) ? String(m.r + 1) : sq(m.f, m.r);
        s = pc + dis + (cap ? 'x' : '') + sq(m.x, m.y);
      }
    }
    const n = make(p, m);
    if (inCheck(n)) s += legal(n).length ? '+' : '#';
    return s;
  }

  function result(p, seen) {
    const moves = legal(p);
    if (!moves.length) return inCheck(p) ? { score: p.turn === 'w' ? '0-1' : '1-0', reason: 'checkmate' } : { score: '1/2-1/2', reason: 'stalemate' };
    const men = p.b.flat().filter((x) => x && x.toLowerCase() !== 'k');
    if (!men.length || (men.length === 1 && 'bh'.includes(men[0].toLowerCase()))) return { score: '1/2-1/2', reason: 'insufficient material' };
    if (p.half > 100) return { score: '1/2-1/2', reason: 'fifty-move rule' };
    if (seen.filter((k) => k === fenOf(p, true)).length >= 3) return { score: '1/2-1/2', reason: 'threefold repetition' };
    return null;
  }

  function play(fen, movesText) {
    let p = parse(fen || START);
    if (!p) return { ok: false, error: 'the FEN cannot be read', ply: -1 };
    const startFen = fenOf(p);
    const seen = [fenOf(p, true)], sans = [];
    const list = movesText.trim() ? movesText.trim().split(/\s+/) : [];
    for (let i = 0; i < list.length; ++i) {
      const all = legal(p);
      const m = all.find((x) => uciOf(x) === list[i].replace(/n$/, 'h'));
      if (!m) return { ok: false, error: `${list[i]} is not a legal move`, ply: i };
      sans.push(san(p, m, all));
      p = make(p, m);
      seen.push(fenOf(p, true));
    }
    return { p, startFen, seen, sans };
  }

  const api = {
    vorn_rules(fen, moves) {
      const g = play(fen, moves);
      if (g.ok === false) return g;
      const all = legal(g.p);
      return { ok: true, startFen: g.startFen, fen: fenOf(g.p), turn: g.p.turn, check: inCheck(g.p), legal: all.map((m) => ({ uci: uciOf(m), san: san(g.p, m, all) })), san: g.sans, result: result(g.p, g.seen) };
    },
    vorn_san(fen, moves) {
      const list = moves.trim() ? moves.trim().split(/\s+/) : [];
      const out = [];
      for (let i = 1; i <= list.length; ++i) { const g = play(fen, list.slice(0, i).join(' ')); if (g.ok === false) break; out.push(g.sans[i - 1]); }
      return { ok: true, san: out };
    },
    vorn_pgn(text) {
      const tags = {};
      for (const m of text.matchAll(/\[(\w+)\s+"([^"]*)"\]/g)) tags[m[1]] = m[2];
      const body = text.replace(/\[[^\]]*\]/g, ' ').replace(/\{[^}]*\}/g, ' ').replace(/\([^)]*\)/g, ' ');
      const toks = body.split(/\s+/).filter((t) => t && !/^\d+\.+$/.test(t) && !/^(1-0|0-1|1\/2-1\/2|\*)$/.test(t)).map((t) => t.replace(/^\d+\.+/, ''));
      if (!Object.keys(tags).length && !toks.length) return { ok: false, error: 'no game found' };
      const fen = tags.FEN || '';
      if (fen && !parse(fen)) return { ok: false, error: 'the FEN tag cannot be read' };
      const moves = [];
      const norm = (s) => s.replace(/[+#!?]/g, '').replace(/N/g, 'H');
      for (const t of toks) {
        const r = api.vorn_rules(fen, moves.join(' '));
        const hit = r.legal.find((m) => norm(m.san) === norm(t));
        if (!hit) return { ok: false, error: `move ${moves.length + 1} "${t}" is not legal` };
        moves.push(hit.uci);
      }
      return { ok: true, fen, moves, tags };
    },
  };

  function createVorn() {
    const files = new Map();
    const M = {
      FS: { writeFile: (path, data) => files.set(path, data), unlink: (path) => files.delete(path), mkdir: () => {} },
      ccall(name, ret, types, args) {
        if (name === 'vorn_book_check') {
          const d = files.get(args[0]);
          if (!d) return JSON.stringify({ ok: false, error: 'no such file' });
          return JSON.stringify(d.length && d.length % 24 === 0 ? { ok: true, records: d.length / 24 } : { ok: false, error: 'not a book: its size is not a whole number of records' });
        }
        return JSON.stringify(api[name](...args));
      },
    };
    return Promise.resolve(M);
  }
  globalThis.createVorn = createVorn;
})();
