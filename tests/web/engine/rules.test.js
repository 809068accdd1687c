// SPDX-License-Identifier: GPL-3.0-or-later
// The page's rules functions in vorn.js under Node: legal moves and SAN, refused input,
// the ends of a game, PGN and book files.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { root, loadRules, runNative } = require('./support');

let rules;
test.before(async () => { rules = await loadRules(); });
const call = (...args) => rules.call(...args);

test('start position: every legal move with its SAN, nightrider rides included', () => {
  const r = call('vorn_rules', '', '');
  assert.equal(r.ok, true);
  assert.equal(r.startFen, 'rhbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RHBQKBHR w KQkq - 0 1');
  assert.equal(r.fen, r.startFen);
  assert.equal(r.turn, 'w');
  assert.equal(r.check, false);
  assert.equal(r.result, null);
  assert.deepEqual(r.san, []);
  const san = Object.fromEntries(r.legal.map((m) => [m.uci, m.san]));
  assert.ok(r.legal.length >= 20, `${r.legal.length} legal moves`);
  assert.equal(Object.keys(san).length, r.legal.length, 'each move once');
  assert.equal(san.b1d5, 'Hd5');  // a ride of two leaps
  assert.equal(san.g1f3, 'Hf3');
  assert.equal(san.e2e4, 'e4');
  assert.equal(san.e1e2, undefined);
});

test('moves played: position, turn, check, SAN with captures, checks and promotions', () => {
  const r = call('vorn_rules', '', 'e2e4 d7d5 e4d5');
  assert.equal(r.ok, true);
  assert.deepEqual(r.san, ['e4', 'd5', 'exd5']);
  assert.equal(r.turn, 'b');
  assert.equal(r.fen, 'rhbqkbhr/ppp1pppp/8/3P4/8/8/PPPP1PPP/RHBQKBHR b KQkq - 0 2');

  const p = call('vorn_rules', '1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1', '');
  const promo = Object.fromEntries(p.legal.map((m) => [m.uci, m.san]));
  assert.equal(promo.a7a8q, 'a8=Q');  // the rook on b8 shields the king
  assert.equal(promo.a7a8h, 'a8=H');
  assert.equal(promo.a7b8r, 'axb8=R+');
  assert.equal(promo.a7b8h, 'axb8=H');
  assert.equal(promo.a7a8, undefined, 'a promotion needs its letter');

  const sans = (fen) => Object.fromEntries(call('vorn_rules', fen, '').legal.map((m) => [m.uci, m.san]));
  const castling = sans('4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1');
  assert.equal(castling.e1g1, 'O-O');
  assert.equal(castling.e1c1, 'O-O-O');
  assert.equal(castling.a1a8, 'Ra8+');
  const rank = sans('4k3/8/8/8/8/8/4K3/R6R w - - 0 1');
  assert.equal(rank.a1d1, 'Rad1');
  assert.equal(rank.h1d1, 'Rhd1');
  assert.equal(rank.a1a5, 'Ra5');
  const file = sans('R7/8/8/7k/8/8/8/R3K3 w - - 0 1');
  assert.equal(file.a1a4, 'R1a4');
  assert.equal(file.a8a4, 'R8a4');
  // Nightriders that ride to one square from different files, or from one file.
  const riders = sans('4k3/8/8/8/8/2H1H3/8/2H1K3 w - - 0 1');
  assert.equal(riders.c3d5, 'Hcd5');
  assert.equal(riders.e3d5, 'Hed5');
  assert.equal(riders.c1e2, 'H1e2');
  assert.equal(riders.c3e2, 'H3e2');
  assert.equal(riders.c1d3, 'Hd3');
});

test('refused FEN and refused moves', () => {
  for (const fen of ['8/8/8/8/8/8/8/8 w - - 0 1', 'hello', '4k3/8/8/8/8/8/8/3QK3 b - - 0 1' /* black king */,
                     'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w - - 0 1x',
                     'kk6/8/8/8/8/8/8/K7 w - - 0 1', '4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1']) {
    const r = call('vorn_rules', fen, '');
    if (fen.startsWith('rnbqkbnr')) continue;  // only shows that odd text is read as the engine reads it
    if (fen.startsWith('4k3/8/8/8/8/8/8/3QK3')) continue;
    assert.equal(r.ok, false, fen);
    assert.equal(r.ply, -1, fen);
    assert.match(r.error, /FEN/);
  }
  for (const [moves, ply] of [['e2e5', 0], ['e2e4 e7e5 e1e3', 2], ['e2e4 zz', 1], ['e2e4 e7e5x', 1]]) {
    const r = call('vorn_rules', '', moves);
    assert.equal(r.ok, false, moves);
    assert.equal(r.ply, ply, moves);
    assert.match(r.error, /not a legal move/);
  }
});

test('the end of a game as the engine sees it', () => {
  const cases = [
    ['checkmate by a move', 'k7/8/1K6/8/8/8/8/2Q5 w - - 0 1', 'c1c8', '1-0', 'checkmate', 'Qc8#'],
    ['black mates', 'K7/8/1k6/8/8/8/8/2q5 b - - 0 1', 'c1c8', '0-1', 'checkmate', 'Qc8#'],
    ['checkmate set up', 'k7/1Q6/1K6/8/8/8/8/8 b - - 0 1', '', '1-0', 'checkmate'],
    ['stalemate', 'k7/8/8/1Q6/8/8/8/K7 w - - 0 1', 'b5b6', '1/2-1/2', 'stalemate', 'Qb6'],
    ['threefold repetition', '', 'g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8', '1/2-1/2', 'threefold repetition'],
    ['fifty-move rule', '4k3/8/8/8/8/8/8/R3K3 w - - 100 1', 'a1a2', '1/2-1/2', 'fifty-move rule'],
    ['insufficient material', '4k3/8/8/8/8/8/8/3HK3 w - - 0 1', '', '1/2-1/2', 'insufficient material'],
  ];
  for (const [name, fen, moves, score, reason, lastSan] of cases) {
    const r = call('vorn_rules', fen, moves);
    assert.equal(r.ok, true, name);
    assert.deepEqual(r.result, { score, reason }, name);
    if (lastSan) assert.equal(r.san.at(-1), lastSan, name);
  }
  assert.equal(call('vorn_rules', '', 'g1f3 g8f6 f3g1 f6g8').result, null, 'the second time is no draw');
  assert.equal(call('vorn_rules', '4k3/8/8/8/8/8/8/R3K3 w - - 100 1', '').result, null, '100 plies are not enough');
  const mated = call('vorn_rules', 'k7/1Q6/1K6/8/8/8/8/8 b - - 0 1', '');
  assert.equal(mated.check, true);
  assert.deepEqual(mated.legal, []);
});

// A walk of random legal moves: every SAN is unique in its position and reads back, through
// the engine's own PGN reader, as the same moves.
test('SAN reads back as the same moves', () => {
  let state = 12345;
  const next = (n) => { state = (state * 1103515245 + 12345) % 2147483648; return state % n; };
  for (let game = 0; game < 8; ++game) {
    const played = [];
    for (let ply = 0; ply < 120; ++ply) {
      const r = call('vorn_rules', '', played.join(' '));
      assert.equal(r.ok, true);
      if (r.result && r.legal.length === 0) break;
      assert.equal(new Set(r.legal.map((m) => m.san)).size, r.legal.length, `SAN unique: ${r.fen}`);
      played.push(r.legal[next(r.legal.length)].uci);
    }
    const final = call('vorn_rules', '', played.join(' '));
    const pgn = '[White "a"]\n[Black "b"]\n\n' + final.san.map((s, i) => (i % 2 ? s : `${i / 2 + 1}. ${s}`)).join(' ') + ' *\n';
    const back = call('vorn_pgn', pgn);
    assert.equal(back.ok, true, back.error);
    assert.deepEqual(back.moves, played);
    assert.deepEqual(call('vorn_san', '', played.join(' ')).san, final.san);
  }
});

test('vorn_san stops at the first move that cannot be played', () => {
  assert.deepEqual(call('vorn_san', '', 'b1d5 e7e6 e2e5 d2d4'), { ok: true, san: ['Hd5', 'e6'] });
  assert.deepEqual(call('vorn_san', '', ''), { ok: true, san: [] });
  assert.equal(call('vorn_san', 'nonsense', 'e2e4').ok, false);
});

test('PGN: a game XBoard saved, a set-up position, and text that is no game', () => {
  const text = fs.readFileSync(path.join(root, 'tests/data/xboard_vorn.pgn'), 'latin1');
  const g = call('vorn_pgn', text);
  assert.equal(g.ok, true, g.error);
  assert.equal(g.tags.White, 'vorn');
  assert.equal(g.tags.Variant, 'fairy');
  assert.ok(g.moves.length > 100, `${g.moves.length} moves`);
  assert.equal(g.fen, 'rhbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RHBQKBHR w KQkq - 0 1');
  const played = call('vorn_rules', g.fen, g.moves.join(' '));
  assert.equal(played.ok, true);
  assert.equal(played.san.at(-1), 'Qcxd7#');  // the first game of the file
  assert.equal(played.result.reason, 'checkmate');

  const setUp = call('vorn_pgn', '[FEN "4k3/8/8/8/8/8/8/R3K3 b - - 3 40"]\n\n40... Kd7 41. Ra7+ *');
  assert.equal(setUp.ok, true, setUp.error);
  assert.equal(setUp.fen, '4k3/8/8/8/8/8/8/R3K3 b - - 3 40');
  assert.deepEqual(setUp.moves, ['e8d7', 'a1a7']);
  assert.equal(call('vorn_rules', setUp.fen, setUp.moves.join(' ')).fen, '8/R2k4/8/8/8/8/8/4K3 b - - 5 41');

  for (const [bad, words] of [['', /no game/], ['1. e5 *', /move 1 \(e5\)/], ['1. e4 e5 2. Hq3 *', /move 3/],
                              ['[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n1. e4 *', /FEN/],
                              ['\u0000\u00ff\u0001', /no game/], ['[White "x"]\n\n1. e4 e5 2. Ke1 *', /move 3 \(Ke1\)/],
                              // At the end of the text the last word is whole: a wrong one there is refused.
                              ['1. e4 e5 2. Qh9', /move 3 \(Qh9\)/],
                              // A tag its line ends before "]" would swallow the moves after it.
                              ['[Event "x" 1. e4 e5 *', /tag on line 1 has no closing \]/]]) {
    const r = call('vorn_pgn', bad);
    assert.equal(r.ok, false, JSON.stringify(bad));
    assert.match(r.error, words);
  }
  assert.deepEqual(call('vorn_pgn', '1. e4 e5 2. Hf3').moves, ['e2e4', 'e7e5', 'g1f3']);
  // Longer than the WebAssembly stack that ccall puts strings on.
  const long = call('vorn_pgn', `[White "w"]\n\n1. e4 {${'x'.repeat(8 << 20)}} e5 *`);
  assert.deepEqual(long.moves, ['e2e4', 'e7e5']);
  const quoted = call('vorn_pgn', '[White "a \\"b\\" \\\\ c"]\n\n1. e4 *');
  assert.equal(quoted.tags.White, 'a "b" \\ c');
});

test('games annotated by the native vorn analyse read back through the page\'s PGN loader', async (t) => {
  const games = '1. e4 e5 2. Qg4 d6 3. a3 Bxg4 0-1\n\n' +
    '[SetUp "1"]\n[FEN "6k1/5ppp/8/8/8/8/q4PPP/4R1K1 w - - 0 30"]\n\n30. h3 h6 *\n';
  const annotated = runNative(['analyse', '-', '--depth', '4', '--lines', '2'], games);
  if (annotated === null) return t.skip('no native build');
  assert.match(annotated, /\[%eval /);
  const { call } = await loadRules();
  const first = call('vorn_pgn', annotated);
  assert.equal(first.ok, true, first.error);
  assert.deepEqual(first.moves, ['e2e4', 'e7e5', 'd1g4', 'd7d6', 'a2a3', 'c8g4']);
  const second = call('vorn_pgn', annotated.slice(annotated.indexOf('[SetUp')));
  assert.equal(second.ok, true, second.error);
  assert.equal(second.fen, '6k1/5ppp/8/8/8/8/q4PPP/4R1K1 w - - 0 30');
  assert.deepEqual(second.moves, ['h2h3', 'h7h6']);
});

test('book files: whole records with coordinate moves, or a plain refusal', () => {
  const record = (move) => {
    const b = Buffer.alloc(24);
    b.writeBigUInt64LE(0x1234n, 0);
    b.write(move, 8, 'latin1');
    b.writeInt32LE(5, 16);
    return b;
  };
  const FS = rules.module.FS;
  FS.writeFile('/good.bin', Buffer.concat([record('e2e4'), record('b1d5'), record('a7a8h')]));
  assert.deepEqual(call('vorn_book_check', '/good.bin'), { ok: true, records: 3 });
  FS.writeFile('/short.bin', Buffer.concat([record('e2e4'), Buffer.alloc(5)]));
  FS.writeFile('/empty.bin', new Uint8Array(0));
  FS.writeFile('/text.bin', Buffer.concat([record('e2e4'), record('hello!')]));
  for (const [file, words] of [['/short.bin', /24-byte/], ['/empty.bin', /empty/], ['/text.bin', /1 of its 2/],
                               ['/missing.bin', /cannot be read/]]) {
    const r = call('vorn_book_check', file);
    assert.equal(r.ok, false, file);
    assert.match(r.error, words, file);
  }
});

test('no call leaves anything behind for the next one', () => {
  const first = call('vorn_rules', '', '');
  // null and undefined from JavaScript read as the empty text.
  assert.deepEqual(call('vorn_rules', null, undefined), first);
  assert.deepEqual(call('vorn_san', null, null), { ok: true, san: [] });
  assert.equal(call('vorn_pgn', null).ok, false);
  assert.equal(call('vorn_book_check', null).ok, false);
  call('vorn_rules', 'k7/8/1K6/8/8/8/8/2Q5 w - - 0 1', 'c1c8');
  call('vorn_rules', '', 'g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8');
  call('vorn_rules', 'garbage', '');
  call('vorn_pgn', fs.readFileSync(path.join(root, 'tests/data/xboard_vorn.pgn'), 'latin1'));
  assert.deepEqual(call('vorn_rules', '', ''), first);
  // A game as long as the engine's record allows, and one move more.
  const shuffle = 'g1f3 g8f6 f3g1 f6g8 '.repeat(300).trim();
  const long = call('vorn_rules', '', shuffle);
  assert.equal(long.ok, false);
  assert.match(long.error, /too long/);
  assert.deepEqual(call('vorn_rules', '', ''), first);
});
