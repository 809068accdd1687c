// SPDX-License-Identifier: GPL-3.0-or-later
// The page's own instance of the engine, used only for its rules: legal moves, SAN, results,
// PGN reading and book checks. It never runs a search; the engine that plays lives in a worker.

export async function loadRules() {
  if (typeof globalThis.createVorn !== 'function') throw new Error('vorn.js did not load');
  const M = await globalThis.createVorn({ noInitialRun: true, print: () => {}, printErr: () => {} });
  const call = (name, types, args) => {
    const text = M.ccall(name, 'string', types, args);
    try {
      return JSON.parse(text);
    } catch {
      return { ok: false, error: `the engine gave an answer the page cannot read (${name})` };
    }
  };
  return {
    rules: (fen, moves) => call('vorn_rules', ['string', 'string'], [fen || '', moves.join(' ')]),
    san: (fen, moves) => call('vorn_san', ['string', 'string'], [fen || '', moves.join(' ')]),
    pgn: (text) => call('vorn_pgn', ['string'], [text]),
    bookCheck(bytes) {
      const path = '/tmp/vorn-book-check.bin';
      try {
        try { M.FS.mkdir('/tmp'); } catch { /* already there */ }
        M.FS.writeFile(path, bytes);
        return call('vorn_book_check', ['string'], [path]);
      } finally {
        try { M.FS.unlink(path); } catch { /* never written */ }
      }
    },
  };
}
