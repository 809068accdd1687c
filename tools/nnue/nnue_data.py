# SPDX-License-Identifier: GPL-3.0-or-later
"""Reader of `vorn --strong datagen` files (layout in src/datagen/datagen.h), memory-mapped,
and the network file's layout, shared by train.py and its test."""
import struct

import numpy as np

HEADER_SIZE = 16
RECORD_SIZE = 32
DATA_MAGIC = b"VORNDATA"
DATA_VERSION = 1

NET_MAGIC = b"VORNNNUE"
NET_VERSION = 1
INPUTS = 768
QA = 255
QB = 1024

SHIFTS = np.arange(64, dtype=np.uint64)


def open_records(path):
    """The whole records of one file as a read-only (n, 32) uint8 memory map."""
    with open(path, "rb") as f:
        header = f.read(HEADER_SIZE)
    if len(header) < HEADER_SIZE or header[:8] != DATA_MAGIC:
        raise ValueError(f"{path}: not a training-data file")
    version, size = struct.unpack("<II", header[8:16])
    if version != DATA_VERSION or size != RECORD_SIZE:
        raise ValueError(f"{path}: version {version}, record size {size}: not readable here")
    m = np.memmap(path, dtype=np.uint8, mode="r", offset=HEADER_SIZE)
    n = len(m) // RECORD_SIZE
    return m[: n * RECORD_SIZE].reshape(n, RECORD_SIZE)


def without_castling(rows):
    """Records whose value the mirror image keeps: no castling rights left."""
    return (rows[:, 26] >> 1) & 15 == 0


def game_ids(rows):
    return rows[:, 29].astype(np.uint32) | rows[:, 30].astype(np.uint32) << 8 | rows[:, 31].astype(np.uint32) << 16


def scores(rows):
    return rows[:, 24:26].copy().view("<i2").ravel().astype(np.float32)


def white_to_move(rows):
    return (rows[:, 26] & 1).astype(bool)


def results_for_mover(rows):
    """1 won, 0.5 drawn, 0 lost, for the side to move."""
    white = ((rows[:, 26] >> 5) & 3).astype(np.float32) / 2
    return np.where(white_to_move(rows), white, 1 - white)


def features(rows, mirror=None):
    """Feature indices of every man seen from White and from Black, with the offset of
    each record's first one (as EmbeddingBag takes them). Records marked in `mirror` are
    seen with the board's files mirrored (a to h)."""
    occ = rows[:, :8].copy().view("<u8").ravel()
    bits = ((occ[:, None] >> SHIFTS) & np.uint64(1)).astype(bool)
    nibbles = np.empty((len(rows), 32), dtype=np.int64)
    nibbles[:, 0::2] = rows[:, 8:24] & 15
    nibbles[:, 1::2] = rows[:, 8:24] >> 4
    order = np.cumsum(bits, axis=1) - 1
    record, square = np.nonzero(bits)
    code = nibbles[record, np.minimum(order[record, square], 31)]
    if mirror is not None:
        square = np.where(mirror[record], square ^ 7, square)
    colour, kind = code // 6, code % 6
    white = (colour * 6 + kind) * 64 + square
    black = ((1 - colour) * 6 + kind) * 64 + (square ^ 56)
    counts = bits.sum(axis=1)
    offsets = np.concatenate(([0], np.cumsum(counts)[:-1]))
    return white, black, offsets


LETTERS = "PNBRQKpnbrqk"


def fen(row):
    """FEN text of one record."""
    occ = int(row[:8].copy().view("<u8")[0])
    board = [""] * 64
    n = 0
    for sq in range(64):
        if occ >> sq & 1:
            nib = (row[8 + n // 2] >> (4 * (n & 1))) & 15
            board[sq] = LETTERS[nib] if nib < 12 else "?"
            n += 1
    ranks = []
    for rank in range(7, -1, -1):
        text, gap = "", 0
        for file in range(8):
            c = board[8 * rank + file]
            if not c:
                gap += 1
                continue
            if gap:
                text += str(gap)
            gap = 0
            text += c
        ranks.append(text + (str(gap) if gap else ""))
    flags = int(row[26])
    castle = (flags >> 1) & 15
    rights = "".join(l for l, bit in zip("KQkq", (8, 4, 2, 1)) if castle & bit) or "-"
    ep = int(row[27])
    ep_text = "abcdefgh"[(ep - 1) % 8] + str((ep - 1) // 8 + 1) if 1 <= ep <= 64 else "-"
    return f"{'/'.join(ranks)} {'w' if flags & 1 else 'b'} {rights} {ep_text} {int(row[28])} 1"


def checksum(data):
    """FNV-1a over the bytes, 32 bits."""
    h = 2166136261
    for b in bytes(data):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h
