// SPDX-License-Identifier: GPL-3.0-or-later
// PGN as XBoard saves a nightrider game: the variant is "fairy", and a game that does not begin
// at the start position carries its FEN tag followed by SetUp.

export const START_FEN = 'rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

function quote(v) { return String(v).replace(/\\/g, '\\\\').replace(/"/g, '\\"'); }

function pgnDate(d) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}.${p(d.getMonth() + 1)}.${p(d.getDate())}`;
}

// game: {white, black, startFen ('' for the start), startTurn 'w'|'b', startMoveNumber, san[], result}
export function writePgn(game, date = new Date()) {
  const score = game.result ? game.result.score : '*';
  const tags = [
    ['Event', 'Vorn in a web browser'], ['Site', 'browser'], ['Date', pgnDate(date)], ['Round', '-'],
    ['White', game.white], ['Black', game.black], ['Result', score], ['Variant', 'fairy'],
  ];
  if (game.startFen) tags.push(['FEN', game.startFen], ['SetUp', '1']);
  let text = tags.map(([k, v]) => `[${k} "${quote(v)}"]`).join('\n') + '\n\n';

  const words = [];
  let number = game.startMoveNumber || 1;
  let white = game.startTurn !== 'b';
  game.san.forEach((san, i) => {
    if (white) words.push(`${number}.`);
    else if (i === 0) words.push(`${number}...`);
    words.push(san);
    if (!white) ++number;
    white = !white;
  });
  if (game.result) words.push(`{${game.result.reason}}`);
  words.push(score);

  // Lines of at most 79 characters, as PGN export format asks.
  let line = '';
  for (const w of words) {
    if (line && line.length + 1 + w.length > 79) { text += line + '\n'; line = w; } else line = line ? `${line} ${w}` : w;
  }
  return text + line + '\n';
}
