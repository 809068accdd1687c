// SPDX-License-Identifier: GPL-3.0-or-later
// Scores as people read them, and the marks of a game's moves by the winning chances each one
// gave away: the same scale as `vorn analyse` (see the README), so both mark alike.

// A UCI score ({kind: 'cp'|'mate', value}, from the side to move) as White's: {cp} or {mate}
// (moves, positive when White mates).
export function whiteScore(score, turn) {
  const sign = turn === 'w' ? 1 : -1;
  return score.kind === 'mate' ? { mate: score.value * sign } : { cp: score.value * sign };
}

// "+0.35", "-1.20", "#3" (White mates), "#-2" (Black mates).
export function scoreText(s) {
  if (s.mate !== undefined) return `#${s.mate < 0 || Object.is(s.mate, -0) ? '-' : ''}${Math.abs(s.mate)}`;
  return `${s.cp >= 0 ? '+' : '-'}${(Math.abs(s.cp) / 100).toFixed(2)}`;
}

// White's winning chances, -1 .. 1.
export function winChances(s) {
  if (s.mate !== undefined) return s.mate > 0 || Object.is(s.mate, 0) ? 1 : -1;
  return 2 / (1 + Math.exp(-0.00368208 * s.cp)) - 1;
}

// The mark of a move that lost `lost` of the mover's chances.
export function markOf(lost) {
  return lost >= 0.3 ? '??' : lost >= 0.2 ? '?' : lost >= 0.1 ? '?!' : '';
}

// scores[i]: White's score before ply i (i = 0 .. plies); the mark of every ply (0-based).
export function marks(scores, blackStarts) {
  const out = [];
  for (let i = 1; i < scores.length; ++i) {
    const sign = (i - 1 + (blackStarts ? 1 : 0)) % 2 === 0 ? 1 : -1;   // the mover's side
    out.push(markOf(sign * (winChances(scores[i - 1]) - winChances(scores[i]))));
  }
  return out;
}

// The evaluation graph: White's chances after each ply, one point a ply (data-ply: the plies
// played up to it), marked plies in their colour.
export function graphSvg(scores, plyMarks, labels) {
  const W = 600, H = 120, n = scores.length - 1;
  const x = (i) => (n > 1 ? ((i - 1) * (W - 12)) / (n - 1) + 6 : W / 2);
  const y = (s) => ((1 - winChances(s)) / 2) * (H - 8) + 4;
  const colour = { '??': '#b71c1c', '?': '#e65100', '?!': '#8d6e00', '': '#1565c0' };
  let points = '', dots = '';
  for (let i = 1; i <= n; ++i) {
    points += `${i > 1 ? ' ' : ''}${x(i).toFixed(1)},${y(scores[i]).toFixed(1)}`;
    const mark = plyMarks[i - 1] || '';
    dots += `<circle class="point" data-ply="${i}" cx="${x(i).toFixed(1)}" cy="${y(scores[i]).toFixed(1)}" r="${mark ? 5 : 3.5}" fill="${colour[mark]}">` +
      `<title>${labels[i - 1]}${mark} ${scoreText(scores[i])}</title></circle>`;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${W} ${H}" role="img" aria-label="Evaluation graph of the game">` +
    `<rect width="${W}" height="${H / 2}" fill="#f4f1ea"/><rect y="${H / 2}" width="${W}" height="${H / 2}" fill="#3a3a3a"/>` +
    `<line x1="0" y1="${H / 2}" x2="${W}" y2="${H / 2}" stroke="#888"/>` +
    `<polyline fill="none" stroke="#1565c0" stroke-width="2" points="${points}"/>${dots}</svg>`;
}
