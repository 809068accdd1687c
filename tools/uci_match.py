#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays nightrider-chess games between two engines over UCI or XBoard and checks them.

Each engine runs in its own temporary directory. A UCI engine gets "position startpos
moves ..." and "go wtime .. btime .. winc .. binc .." for every move; an XBoard engine
(protocol 2, such as Fairy-Max with the variant nightrider, or Vorn's "fairy") is kept
in force mode and gets the moves, "time", "otim" and "go" for each of its own. The
clocks are kept here. Every move is checked
against the driver's own board and against Vorn's own rules ("vorn perft 1 FEN" lists
the legal moves); a game ends on mate, stalemate, the fifty-move rule, threefold
repetition, insufficient material, a resignation or an XBoard engine's result claim.

Any illegal move, disagreement about the legal moves, missing reply or loss on time is a
failure: the exit status is then 1.

    tools/uci_match.py --engine build/vorn --games 2              # 10 s + 0.1 s
    tools/uci_match.py --engine build/vorn --games 1 --depth 3    # fast, untimed
    tools/uci_match.py --engine build/vorn --games 20 --tc 2+0.02 --openings 6 --seed 11 \
        -a "strong=uci:build/vorn --strong" \
        -b "fairymax=xboard:fairymax tools/fairymax-nightrider.ini" --concurrency 2 --pgn games.pgn

A player is NAME=PROTOCOL:COMMAND [ARGUMENT...] (PROTOCOL uci or xboard); --option-a and
--option-b NAME=VALUE (repeated) set its options ("setoption", or XBoard's "option"), and
a refused one fails the run. With --openings N each pair of games starts from N random
legal plies, played once with each colour; with --openings-file FILE the pairs take its
lines in turn ("startpos moves M..." as the referee's files have them; # a comment).
"""

import argparse
import os
import queue
import random
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

START_FEN = "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

NIGHTRIDER_STEPS = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]
DIAGONALS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
ORTHOGONALS = [(1, 0), (-1, 0), (0, 1), (0, -1)]
KING_STEPS = DIAGONALS + ORTHOGONALS
RIDES = {"N": NIGHTRIDER_STEPS, "B": DIAGONALS, "R": ORTHOGONALS, "Q": DIAGONALS + ORTHOGONALS}
PROMOTIONS = "qrbh"  # "h" is the nightrider
PROMOTED_PIECE = {"q": "Q", "r": "R", "b": "B", "h": "N"}


def square_name(sq):
    return "abcdefgh"[sq % 8] + str(sq // 8 + 1)


def parse_square(text):
    return "abcdefgh".index(text[0]) + 8 * (int(text[1]) - 1)


def on_board(f, r):
    return 0 <= f < 8 and 0 <= r < 8


class Board:
    """A nightrider-chess position: squares 0..63 (a1 = 0, h8 = 63), White in capitals."""

    def __init__(self, fen=START_FEN):
        fields = fen.split()
        self.squares = [None] * 64
        rank, file = 7, 0
        for c in fields[0]:
            if c == "/":
                rank, file = rank - 1, 0
            elif c.isdigit():
                file += int(c)
            else:
                self.squares[file + 8 * rank] = {"H": "N", "h": "n"}.get(c, c)
                file += 1
        self.white = fields[1] == "w"
        self.castling = "" if fields[2] == "-" else fields[2]
        self.ep = None if fields[3] == "-" else parse_square(fields[3])
        self.halfmove = int(fields[4])
        self.fullmove = int(fields[5])

    def copy(self):
        b = Board.__new__(Board)
        b.squares = self.squares[:]
        b.white, b.castling, b.ep = self.white, self.castling, self.ep
        b.halfmove, b.fullmove = self.halfmove, self.fullmove
        return b

    @staticmethod
    def own(piece, white):
        return piece is not None and piece.isupper() == white

    def king(self, white):
        return self.squares.index("K" if white else "k")

    def attacked(self, sq, by_white):
        f, r = sq % 8, sq // 8
        pawn_rank = r - 1 if by_white else r + 1
        for df in (-1, 1):
            if on_board(f + df, pawn_rank) and self.squares[f + df + 8 * pawn_rank] == ("P" if by_white else "p"):
                return True
        for df, dr in KING_STEPS:
            if on_board(f + df, r + dr) and self.squares[f + df + 8 * (r + dr)] == ("K" if by_white else "k"):
                return True
        for kind, steps in RIDES.items():
            for df, dr in steps:
                x, y = f + df, r + dr
                while on_board(x, y):
                    p = self.squares[x + 8 * y]
                    if p is not None:
                        if self.own(p, by_white) and (p.upper() == kind or (p.upper() == "Q" and kind in "BR")):
                            return True
                        break
                    x, y = x + df, y + dr
        return False

    def pseudo_moves(self):
        white = self.white
        moves = []
        for sq, p in enumerate(self.squares):
            if not self.own(p, white):
                continue
            f, r = sq % 8, sq // 8
            kind = p.upper()
            if kind == "P":
                forward = 1 if white else -1
                last = 7 if white else 0

                def add_pawn(to):
                    if to // 8 == last:
                        moves.extend(square_name(sq) + square_name(to) + x for x in PROMOTIONS)
                    else:
                        moves.append(square_name(sq) + square_name(to))

                one = sq + 8 * forward
                if self.squares[one] is None:
                    add_pawn(one)
                    two = one + 8 * forward
                    if r == (1 if white else 6) and self.squares[two] is None:
                        moves.append(square_name(sq) + square_name(two))
                for df in (-1, 1):
                    if on_board(f + df, r + forward):
                        to = f + df + 8 * (r + forward)
                        target = self.squares[to]
                        if (target is not None and not self.own(target, white)) or to == self.ep:
                            add_pawn(to)
            elif kind == "K":
                for df, dr in KING_STEPS:
                    if on_board(f + df, r + dr):
                        to = f + df + 8 * (r + dr)
                        if not self.own(self.squares[to], white):
                            moves.append(square_name(sq) + square_name(to))
                moves.extend(self.castling_moves())
            else:
                for df, dr in RIDES[kind]:
                    x, y = f + df, r + dr
                    while on_board(x, y):
                        target = self.squares[x + 8 * y]
                        if target is None or not self.own(target, white):
                            moves.append(square_name(sq) + square_name(x + 8 * y))
                        if target is not None:
                            break
                        x, y = x + df, y + dr
        return moves

    def castling_moves(self):
        white = self.white
        home = 0 if white else 56
        king, rook = ("K", "R") if white else ("k", "r")
        if self.squares[home + 4] != king:
            return []
        result = []
        for right, rook_sq, empty, safe, to in (
            ("K", 7, (5, 6), (5, 4, 6), 6),
            ("Q", 0, (3, 2, 1), (3, 4, 2), 2),
        ):
            if (right if white else right.lower()) not in self.castling:
                continue
            if self.squares[home + rook_sq] != rook:
                continue
            if any(self.squares[home + s] is not None for s in empty):
                continue
            if any(self.attacked(home + s, not white) for s in safe):
                continue
            result.append(square_name(home + 4) + square_name(home + to))
        return result

    def play(self, move):
        """The position after `move` (coordinate text); self is unchanged."""
        b = self.copy()
        frm, to = parse_square(move[0:2]), parse_square(move[2:4])
        piece = b.squares[frm]
        captured = b.squares[to]
        kind = piece.upper()
        if kind == "P" and to == self.ep and captured is None:
            b.squares[to + (-8 if self.white else 8)] = None
            captured = "p"
        b.squares[to] = piece
        b.squares[frm] = None
        if len(move) == 5:
            promoted = PROMOTED_PIECE[move[4]]
            b.squares[to] = promoted if self.white else promoted.lower()
        if kind == "K" and abs(to - frm) == 2:
            rook_from, rook_to = (frm + 3, frm + 1) if to > frm else (frm - 4, frm - 1)
            b.squares[rook_to] = b.squares[rook_from]
            b.squares[rook_from] = None
        lost = {4: "KQ", 0: "Q", 7: "K", 60: "kq", 56: "q", 63: "k"}
        for s in (frm, to):
            for right in lost.get(s, ""):
                b.castling = b.castling.replace(right, "")
        b.ep = (frm + to) // 2 if kind == "P" and abs(to - frm) == 16 else None
        b.halfmove = 0 if kind == "P" or captured is not None else self.halfmove + 1
        if not self.white:
            b.fullmove += 1
        b.white = not self.white
        return b

    def legal_moves(self):
        result = []
        for m in self.pseudo_moves():
            after = self.play(m)
            if not after.attacked(after.king(self.white), after.white):
                result.append(m)
        return result

    def in_check(self):
        return self.attacked(self.king(self.white), not self.white)

    def placement(self):
        rows = []
        for rank in range(7, -1, -1):
            row, gap = "", 0
            for file in range(8):
                p = self.squares[file + 8 * rank]
                if p is None:
                    gap += 1
                    continue
                if gap:
                    row, gap = row + str(gap), 0
                row += p
            rows.append(row + (str(gap) if gap else ""))
        return "/".join(rows)

    def fen(self):
        ep = square_name(self.ep) if self.ep is not None else "-"
        side = "w" if self.white else "b"
        return f"{self.placement()} {side} {self.castling or '-'} {ep} {self.halfmove} {self.fullmove}"

    def repetition_key(self):
        # The en-passant square counts only when a capture there is possible.
        ep = None
        if self.ep is not None and any(m[2:4] == square_name(self.ep) and self.squares[parse_square(m[0:2])].upper() == "P"
                                       for m in self.legal_moves()):
            ep = self.ep
        return (self.placement(), self.white, self.castling, ep)

    def insufficient_material(self):
        # The engine's own reading: a colour can mate only with a pawn, a rook, a queen,
        # two bishops, or a bishop and a nightrider.
        for white in (True, False):
            men = [p.upper() for p in self.squares if p is not None and p.isupper() == white]
            if any(k in "PRQ" for k in men):
                return False
            if men.count("B") >= 2 or (men.count("B") and men.count("N")):
                return False
        return True


def perft(board, depth):
    if depth == 0:
        return 1
    return sum(perft(board.play(m), depth - 1) for m in board.legal_moves())



class Engine:
    """One engine process with a reader thread, so that every wait has a timeout."""

    REFUSALS = ()  # how the engine starts a line that refuses an option

    def __init__(self, command, name):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix="vorn-match-")
        try:
            self.proc = subprocess.Popen(command, cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True, bufsize=1)
        except OSError:
            shutil.rmtree(self.dir, ignore_errors=True)
            raise
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait_for(self, prefix, timeout, also=()):
        """Lines up to and including the first that starts with `prefix` (or one of `also`)."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.lines.get(timeout=max(left, 0.001))
            except queue.Empty:
                raise RuntimeError(f"{self.name}: no '{prefix}' within {timeout} s; got {seen[-5:]}")
            if line is None:
                raise RuntimeError(f"{self.name}: output ended while waiting for '{prefix}'; got {seen[-5:]}")
            seen.append(line)
            if line.startswith(prefix) or any(line.startswith(a) for a in also):
                return seen

    def set_options(self, options):
        """Sends NAME=VALUE options; an engine that answers with a refusal fails."""
        for name, value in options:
            self.send(self.option_line(name, value))
        if options:
            refused = [line for line in self.sync() if line.startswith(self.REFUSALS)]
            if refused:
                raise RuntimeError(f"{self.name} refused an option: '{refused[0]}'")

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class UciEngine(Engine):
    REFUSALS = ("info string bad value", "info string unknown option", "info string no memory")

    def __init__(self, command, name):
        super().__init__(command, name)
        self.send("uci")
        self.wait_for("uciok", 30)

    @staticmethod
    def option_line(name, value):
        return f"setoption name {name} value {value}"

    def sync(self):
        self.send("isready")
        return self.wait_for("readyok", 30)

    def new_game(self, args):
        self.send("ucinewgame")
        self.sync()

    def think(self, moves, clock, white, args):
        """(move or a result word, the lines of the reply) for the side to move after `moves`."""
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        if args.depth:
            self.send(f"go depth {args.depth}")
        else:
            self.send(f"go wtime {int(clock[True])} btime {int(clock[False])} winc {args.inc} binc {args.inc}")
        reply = self.wait_for("bestmove", args.time / 1000 + 60)
        words = reply[-1].split()
        return (words[1] if len(words) > 1 else ""), reply


RESULTS = ("1-0", "0-1", "1/2-1/2")


class XboardEngine(Engine):
    REFUSALS = ("Error",)

    def __init__(self, command, name):
        super().__init__(command, name)
        self.send("xboard")
        self.send("protover 2")
        lines = []
        while not any(line.startswith("feature ") and " done=1" in f" {line}" for line in lines):
            lines += self.wait_for("feature ", 30)
        features = " ".join(line for line in lines if line.startswith("feature "))
        # Vorn calls nightrider chess "fairy", as XBoard does.
        variants = features.split("variants=", 1)[1].split()[0].strip('"').split(",") if "variants=" in features else []
        self.variant = next((v for v in ("nightrider", "fairy") if v in variants), None)
        if not self.variant:
            raise RuntimeError(f"{self.name}: neither variant nightrider nor fairy among {variants}")
        self.usermove = "usermove=1" in features
        self.ping = "ping=1" in features
        self.sent = 0  # moves of the game the engine has been given

    @staticmethod
    def option_line(name, value):
        return f"option {name}={value}"

    def sync(self):
        if not self.ping:
            return []
        self.send("ping 1")
        return self.wait_for("pong", 30)

    def new_game(self, args):
        self.send("new")
        self.send(f"variant {self.variant}")
        self.send("force")
        if args.depth:
            self.send(f"sd {args.depth}")
        base = args.time // 1000
        self.send(f"level 0 {base // 60}:{base % 60:02d} {args.inc / 1000:g}")
        self.send("easy")
        self.sent = 0
        self.sync()

    def think(self, moves, clock, white, args):
        for m in moves[self.sent:]:
            self.send(("usermove " if self.usermove else "") + m)
        self.send(f"time {max(int(clock[white] / 10), 1)}")
        self.send(f"otim {max(int(clock[not white] / 10), 1)}")
        self.send("go")
        reply = self.wait_for("move ", args.time / 1000 + 60, also=("resign", "Illegal move", "Error") + RESULTS)
        self.send("force")
        last = reply[-1]
        if last.startswith(("Illegal move", "Error")):
            raise RuntimeError(f"{self.name} refused a move of the game {moves}: '{last}'")
        if last.startswith("move "):
            move = last.split()[1].lower()
            self.sent = len(moves) + 1
        else:
            move = "resign" if last.startswith("resign") else last.split()[0]
            self.sent = len(moves)
        return move, reply


def engine_legal_moves(path, board):
    out = subprocess.run([path, "perft", "1"] + board.fen().split(), capture_output=True, text=True,
                         timeout=60, check=True).stdout
    return sorted(line.split(":")[0] for line in out.splitlines() if ":" in line and not line.startswith("Nodes"))


class Failure(Exception):
    pass


def random_opening(plies, seed):
    """`plies` random legal moves from the start, after which the game goes on."""
    rng = random.Random(seed)
    while True:
        board, moves = Board(), []
        while len(moves) < plies and board.legal_moves():
            m = rng.choice(sorted(board.legal_moves()))
            moves.append(m)
            board = board.play(m)
        if len(moves) == plies and board.legal_moves():
            return moves


def opening_lines(path):
    """The move lists of an opening file's "startpos [moves M...]" lines."""
    openings = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] != "startpos" or (len(words) > 1 and words[1] != "moves"):
                raise Failure(f"{path}:{number}: only 'startpos [moves M...]' openings are played here")
            openings.append(words[2:])
    if not openings:
        raise Failure(f"{path}: no openings")
    return openings


def play_game(engines, args, number, log, opening=()):
    """Plays one game; engines[0] has White. Returns a summary dict."""
    board = Board()
    moves = []
    clock = {True: float(args.time), False: float(args.time)}
    seen = {board.repetition_key(): 1}
    # Per side: (used, allocated, ply) of the longest move and of the largest overrun.
    longest = {True: (0.0, 0.0, 0), False: (0.0, 0.0, 0)}
    overrun = {True: (-1e9, 0.0, 0), False: (-1e9, 0.0, 0)}
    for e in engines:
        e.new_game(args)
    result = reason = None
    while result is None:
        legal = sorted(board.legal_moves())
        theirs = engine_legal_moves(args.engine, board)
        if legal != theirs:
            raise Failure(f"legal moves differ in {board.fen()}: driver {legal}, engine {theirs}")
        if not legal:
            if board.in_check():
                result, reason = ("0-1", "White is mated") if board.white else ("1-0", "Black is mated")
            else:
                result, reason = "1/2-1/2", "stalemate"
            break
        if board.halfmove >= 100:
            result, reason = "1/2-1/2", "fifty-move rule"
            break
        if seen[board.repetition_key()] >= 3:
            result, reason = "1/2-1/2", "threefold repetition"
            break
        if board.insufficient_material():
            result, reason = "1/2-1/2", "insufficient material"
            break
        if len(moves) >= args.max_plies:
            result, reason = "1/2-1/2", f"adjudicated after {args.max_plies} plies"
            break

        e = engines[0] if board.white else engines[1]
        used = allotted = 0.0
        if len(moves) < len(opening):
            move, reply = opening[len(moves)], []
        else:
            started = time.monotonic()
            move, reply = e.think(moves, clock, board.white, args)
            used = (time.monotonic() - started) * 1000
            for line in reply:
                if line.startswith("allocated "):
                    allotted = float(line.split()[1])
            if not args.depth:
                clock[board.white] -= used
                if clock[board.white] < 0:
                    raise Failure(f"{e.name} lost on time at ply {len(moves) + 1} ({used:.0f} ms used)")
                clock[board.white] += args.inc
                ply = len(moves) + 1
                budget = allotted if allotted >= 0 else 200  # the engine's own correction
                if used > longest[board.white][0]:
                    longest[board.white] = (used, allotted, ply)
                if used - budget > overrun[board.white][0] - (overrun[board.white][1] if overrun[board.white][1] >= 0 else 200):
                    overrun[board.white] = (used, allotted, ply)
            if move == "resign":
                result, reason = ("0-1" if board.white else "1-0"), f"{e.name} resigns"
                break
            if move in RESULTS:
                result, reason = move, f"claimed by {e.name}: {reply[-1]}"
                break
        if move not in legal:
            who = "the opening" if len(moves) < len(opening) else e.name
            raise Failure(f"{who} played '{move}' in {board.fen()}; legal: {legal}")
        moves.append(move)
        board = board.play(move)
        key = board.repetition_key()
        seen[key] = seen.get(key, 0) + 1
        if log:
            print(f"  {len(moves):3d}. {move:6s} {used:7.0f} ms (allocated {allotted:g})", file=sys.stderr)
    return {"game": number, "white": engines[0].name, "black": engines[1].name, "moves": moves,
            "result": result, "reason": reason, "clock": clock, "longest": longest, "overrun": overrun,
            "final": board.fen()}


def pgn_of(g, args):
    tags = [("Event", "uci_match"), ("Round", str(g["game"])), ("White", g["white"]), ("Black", g["black"]),
            ("Result", g["result"]), ("Variant", "fairy"), ("Termination", g["reason"])]
    if not args.depth:
        tags.append(("TimeControl", f"{args.time / 1000:g}+{args.inc / 1000:g}"))
    text = "".join(f'[{k} "{v}"]\n' for k, v in tags) + "\n"
    words = []
    for i, m in enumerate(g["moves"]):
        if i % 2 == 0:
            words.append(f"{i // 2 + 1}.")
        words.append(m)
    words.append(g["result"])
    line = ""
    for w in words:
        if len(line) + len(w) + 1 > 79:
            text += line + "\n"
            line = w
        else:
            line = f"{line} {w}" if line else w
    return text + line + "\n\n"


def check_rules(path):
    """The driver's board against perft counts of the start position and the engine's perft."""
    counts = [24, 576, 15586]
    for depth, expected in enumerate(counts, 1):
        got = perft(Board(), depth)
        if got != expected:
            raise Failure(f"driver perft {depth} of the start position is {got}, expected {expected}")
    for fen in ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                "rnbqkbhr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"):
        board = Board(fen)
        out = subprocess.run([path, "perft", "2"] + fen.split(), capture_output=True, text=True, check=True).stdout
        theirs = int(out.strip().splitlines()[-1].split(":")[1])
        ours = perft(board, 2)
        if ours != theirs:
            raise Failure(f"perft 2 of {fen}: driver {ours}, engine {theirs}")


def player(text):
    """NAME=PROTOCOL:COMMAND [ARGUMENT...] as (name, engine class, command list)."""
    name, sep, rest = text.partition("=")
    protocol, sep2, command = rest.partition(":")
    kinds = {"uci": UciEngine, "xboard": XboardEngine}
    if not (sep and sep2 and name and protocol in kinds and command.strip()):
        raise argparse.ArgumentTypeError(f"'{text}' is not NAME=uci:COMMAND or NAME=xboard:COMMAND")
    return name, kinds[protocol], shlex.split(command)


def option(text):
    """NAME=VALUE as (name, value); the name may hold blanks."""
    name, sep, value = text.partition("=")
    if not (sep and name.strip()):
        raise argparse.ArgumentTypeError(f"'{text}' is not NAME=VALUE")
    return name.strip(), value.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default=os.path.join(os.path.dirname(__file__), "..", "build", "vorn"),
                        help="the Vorn whose rules check every move, and the default player")
    parser.add_argument("-a", type=player, help="the first player (default: --engine over UCI, vorn-A)")
    parser.add_argument("-b", type=player, help="the second player (default: --engine over UCI, vorn-B)")
    parser.add_argument("--option-a", type=option, action="append", default=[], metavar="NAME=VALUE",
                        help="an option of the first player (repeated for more)")
    parser.add_argument("--option-b", type=option, action="append", default=[], metavar="NAME=VALUE",
                        help="an option of the second player")
    parser.add_argument("--games", type=int, default=2, help="games; the engines change colours each game")
    parser.add_argument("--time", type=int, default=10000, help="each side's clock in ms")
    parser.add_argument("--inc", type=int, default=100, help="increment per move in ms")
    parser.add_argument("--tc", help="BASE+INC in seconds, in place of --time and --inc")
    parser.add_argument("--depth", type=int, default=0, help="play 'go depth N' instead of clocks")
    parser.add_argument("--max-plies", type=int, default=600)
    parser.add_argument("--openings", type=int, default=0, help="random plies that start each pair of games")
    parser.add_argument("--openings-file", help="openings, one a line, taken in turn by the pairs of games")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random openings")
    parser.add_argument("--concurrency", type=int, default=1, help="games played at once")
    parser.add_argument("--pgn", help="file the finished games are written to (whole, at the end)")
    parser.add_argument("--quiet", action="store_true", help="one line a game")
    parser.add_argument("--verbose", action="store_true", help="print every move on stderr")
    args = parser.parse_args()
    args.engine = os.path.abspath(args.engine)
    if args.tc:
        base, _, inc = args.tc.partition("+")
        args.time, args.inc = int(float(base) * 1000), int(float(inc or 0) * 1000)
    players = [args.a or ("vorn-A", UciEngine, [args.engine]), args.b or ("vorn-B", UciEngine, [args.engine])]
    if players[0][0] == players[1][0]:
        players = [(players[0][0] + "-A",) + players[0][1:], (players[1][0] + "-B",) + players[1][1:]]
    if args.openings and args.openings_file:
        parser.error("--openings and --openings-file exclude each other")

    try:
        check_rules(args.engine)
        openings = opening_lines(args.openings_file) if args.openings_file else None
    except (Failure, OSError) as f:
        print(f"FAIL: {f}")
        return 1

    lock = threading.Lock()
    todo = queue.Queue()
    for n in range(1, args.games + 1):
        todo.put(n)
    finished, failures = {}, []
    score = {players[0][0]: [0, 0, 0]}  # wins, draws, losses of the first player

    def start():
        engines = []
        try:
            for (name, kind, command), options in zip(players, (args.option_a, args.option_b)):
                engines.append(kind(command, name))
                engines[-1].set_options(options)
        except (RuntimeError, OSError):
            for e in engines:
                e.close()
            raise
        return engines

    def report(g):
        print(f"game {g['game']}: {g['white']} (White) - {g['black']} (Black)  {g['result']}  {g['reason']}"
              f"  ({len(g['moves'])} plies)")
        if args.quiet:
            return
        print("  moves: " + " ".join(g["moves"]))
        print(f"  final position: {g['final']}")
        if not args.depth:
            for white in (True, False):
                used, allotted, ply = g["longest"][white]
                o_used, o_allotted, o_ply = g["overrun"][white]
                print(f"  {'White' if white else 'Black'}: clock left {g['clock'][white]:.0f} ms; longest move "
                      f"{used:.0f} ms of {allotted:g} allocated (ply {ply}); largest overrun "
                      f"{o_used:.0f} ms of {o_allotted:g} (ply {o_ply})")

    def worker():
        engines = None
        try:
            while True:
                try:
                    n = todo.get_nowait()
                except queue.Empty:
                    return
                if engines is None:
                    engines = start()
                pair = engines if n % 2 else engines[::-1]
                if openings:
                    opening = openings[((n + 1) // 2 - 1) % len(openings)]
                elif args.openings:
                    opening = random_opening(args.openings, args.seed * 100003 + (n + 1) // 2)
                else:
                    opening = ()
                try:
                    g = play_game(pair, args, n, args.verbose, opening)
                except (Failure, RuntimeError) as f:
                    with lock:
                        print(f"FAIL game {n}: {f}")
                        failures.append(n)
                    for e in engines:
                        e.close()
                    engines = None
                    continue
                with lock:
                    finished[n] = g
                    first_white = g["white"] == players[0][0]
                    points = {"1-0": 0, "1/2-1/2": 1, "0-1": 2}[g["result"]]
                    score[players[0][0]][points if first_white else 2 - points] += 1
                    report(g)
                    sys.stdout.flush()
        except (RuntimeError, OSError) as f:
            with lock:
                print(f"FAIL starting the engines: {f}")
                failures.append(0)
        finally:
            for e in engines or []:
                e.close()

    threads = [threading.Thread(target=worker) for _ in range(max(1, min(args.concurrency, args.games)))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    if args.pgn:
        temp = f"{args.pgn}.tmp-{os.getpid()}"
        with open(temp, "w", encoding="utf-8") as f:
            for n in sorted(finished):
                f.write(pgn_of(finished[n], args))
        os.replace(temp, args.pgn)
    w, d, l = score[players[0][0]]
    print(f"{players[0][0]} against {players[1][0]}: +{w} ={d} -{l}")
    print("all games legal and on time" if not failures else f"{len(failures)} game(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
