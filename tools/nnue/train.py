#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Trains the strong engine's network on `vorn --strong datagen` files and writes it in
the engine's format (see README.md here).

    /usr/bin/python3 tools/nnue/train.py DATA... --out NET [options]
"""
import argparse
import math
import os
import struct
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nnue_data as nd  # noqa: E402


class Net(torch.nn.Module):
    """768 -> hidden per side (one weight matrix for both views), clipped ReLU, -> 1."""

    def __init__(self, hidden):
        super().__init__()
        self.hidden = hidden
        self.ft = torch.nn.EmbeddingBag(nd.INPUTS, hidden, mode="sum")
        self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.out = torch.nn.Linear(2 * hidden, 1)
        with torch.no_grad():
            self.ft.weight.normal_(0, 0.05)
            self.ft_bias.fill_(0.1)
            self.out.weight.uniform_(-0.05, 0.05)
            self.out.bias.zero_()

    def forward(self, white, black, offsets, stm):
        aw = self.ft(white, offsets) + self.ft_bias
        ab = self.ft(black, offsets) + self.ft_bias
        s = stm[:, None]
        x = torch.cat([torch.where(s, aw, ab), torch.where(s, ab, aw)], dim=1)
        return self.out(torch.clamp(x, 0, 1)).squeeze(1)

    def clip(self):
        # The engine's integer sums must not overflow: 32 men's weights and the bias in
        # int16 after scaling by QA, and output weights that fit a byte after QB.
        with torch.no_grad():
            limit = 32767 / nd.QA / 33
            self.ft.weight.clamp_(-limit, limit)
            self.ft_bias.clamp_(-limit, limit)
            self.out.weight.clamp_(-127 / nd.QB, 127 / nd.QB)


def batch_tensors(rows, rng=None):
    """The network's inputs; with `rng`, half the records without castling rights are
    mirrored (their value is the same), which doubles what a small data set shows."""
    mirror = None
    if rng is not None:
        mirror = nd.without_castling(rows) & (rng.random(len(rows)) < 0.5)
    white, black, offsets = nd.features(rows, mirror)
    return (torch.from_numpy(white), torch.from_numpy(black), torch.from_numpy(offsets),
            torch.from_numpy(nd.white_to_move(rows)))


def fit_scale(rows):
    """The S for which sigmoid(score / S) best predicts the results (least squares)."""
    score = np.clip(nd.scores(rows), -3000, 3000).astype(np.float64)
    result = nd.results_for_mover(rows).astype(np.float64)
    best, best_err = 400, float("inf")
    for s in range(100, 1201, 10):
        err = np.mean((1 / (1 + np.exp(-score / s)) - result) ** 2)
        if err < best_err:
            best, best_err = s, err
    return best


def export(net, scale, path):
    """The quantised network: int16 feature weights and biases (x QA), int16 output
    weights (x QB, within a byte's range), int32 output bias (x QA x QB), a checksum."""
    fw = torch.round(net.ft.weight.detach() * nd.QA).to(torch.int16).numpy()
    fb = torch.round(net.ft_bias.detach() * nd.QA).to(torch.int16).numpy()
    ow = torch.round(net.out.weight.detach().squeeze(0) * nd.QB).to(torch.int16).numpy()
    ob = int(round(float(net.out.bias.detach()[0]) * nd.QA * nd.QB))
    body = nd.NET_MAGIC + struct.pack("<6I", nd.NET_VERSION, nd.INPUTS, net.hidden, nd.QA, nd.QB, scale)
    body += fw.astype("<i2").tobytes() + fb.astype("<i2").tobytes() + ow.astype("<i2").tobytes()
    body += struct.pack("<i", ob)
    body += struct.pack("<I", nd.checksum(body))
    tmp = f"{path}.tmp-{os.getpid()}"
    with open(tmp, "wb") as f:
        f.write(body)
    os.replace(tmp, path)  # whole or not at all
    return fw, fb, ow, ob


def quantised_score(q, scale, rows):
    """What the engine computes from the exported integers, for the check after export."""
    fw, fb, ow, ob = q
    white, black, offsets = nd.features(rows)
    hidden = len(fb)
    ends = np.append(offsets[1:], len(white))
    out = []
    for i, row in enumerate(rows):
        aw = fb.astype(np.int64) + fw[white[offsets[i]:ends[i]]].astype(np.int64).sum(axis=0)
        ab = fb.astype(np.int64) + fw[black[offsets[i]:ends[i]]].astype(np.int64).sum(axis=0)
        us, them = (aw, ab) if row[26] & 1 else (ab, aw)
        total = (np.clip(us, 0, nd.QA) * ow[:hidden]).sum() + (np.clip(them, 0, nd.QA) * ow[hidden:]).sum() + ob
        value = int(total) * scale
        out.append(value // (nd.QA * nd.QB) if value >= 0 else -(-value // (nd.QA * nd.QB)))  # as C truncates
    return np.array(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("data", nargs="+", help="datagen files")
    ap.add_argument("--out", required=True, help="network file to write")
    ap.add_argument("--hidden", type=int, default=256)
    ap.add_argument("--epochs", type=int, default=10)
    ap.add_argument("--batch", type=int, default=16384)
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--final-lr", type=float, default=1e-4, help="the rate falls to this over the epochs")
    ap.add_argument("--lambda", dest="lam", type=float, default=0.75,
                    help="share of the score in the target (the rest is the game's result)")
    ap.add_argument("--scale", type=int, default=0, help="S of sigmoid(score / S); 0 fits it to the data")
    ap.add_argument("--held-out", type=float, default=0.05, help="share of games kept out of training")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--no-mirror", dest="mirror", action="store_false",
                    help="do not show positions without castling rights mirrored too")
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--max-positions", type=int, default=0, help="use at most this many (0: all)")
    ap.add_argument("--fixture", help="write FEN | float score | quantised score lines of held-out positions here")
    args = ap.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    started = time.time()

    files = [nd.open_records(p) for p in args.data]
    index = [(k, np.arange(len(m))) for k, m in enumerate(files)]
    # Held-out positions by game: a game's positions are near copies of each other.
    threshold = int(args.held_out * (1 << 24))
    train_parts, held_parts = [], []
    for k, idx in index:
        ids = nd.game_ids(files[k])
        # Mix the id so that any share of the id range picks games evenly.
        mixed = (ids.astype(np.uint64) * np.uint64(2654435761)) & np.uint64(0xFFFFFF)
        held = mixed < threshold
        train_parts.append(np.stack([np.full(int((~held).sum()), k), idx[~held]], 1))
        held_parts.append(np.stack([np.full(int(held.sum()), k), idx[held]], 1))
    train = np.concatenate(train_parts)
    held = np.concatenate(held_parts)
    if args.max_positions and len(train) > args.max_positions:
        train = train[rng.permutation(len(train))[: args.max_positions]]
    if len(train) == 0 or len(held) == 0:
        sys.exit("train.py: too few games for a training and a held-out set")

    def gather(pairs):
        return np.concatenate([files[k][np.sort(pairs[pairs[:, 0] == k, 1])] for k in range(len(files))
                               if (pairs[:, 0] == k).any()])

    held_rows = gather(held[rng.permutation(len(held))[:200000]])
    sample = gather(train[rng.permutation(len(train))[:1000000]])
    scale = args.scale or fit_scale(sample)
    print(f"{len(train)} training positions, {len(held)} held out; scale S = {scale}", flush=True)

    net = Net(args.hidden)
    opt = torch.optim.Adam(net.parameters(), lr=args.lr)
    gamma = (args.final_lr / args.lr) ** (1 / max(args.epochs - 1, 1))
    sched = torch.optim.lr_scheduler.ExponentialLR(opt, gamma)

    def target(rows):
        score = torch.from_numpy(np.clip(nd.scores(rows), -3000, 3000))
        result = torch.from_numpy(nd.results_for_mover(rows))
        return args.lam * torch.sigmoid(score / scale) + (1 - args.lam) * result

    def loss_of(rows, augment=None):
        out = net(*batch_tensors(rows, augment)) * nd_output_scale
        return torch.mean((torch.sigmoid(out / scale) - target(rows)) ** 2)

    held_loss_of = lambda: np.mean([float(loss_of(held_rows[i:i + args.batch]))
                                    for i in range(0, len(held_rows), args.batch)])
    with torch.no_grad():
        print(f"epoch 0: held-out loss {held_loss_of():.6f}", flush=True)
    for epoch in range(1, args.epochs + 1):
        t0 = time.time()
        order = train[rng.permutation(len(train))]
        total, batches = 0.0, 0
        for i in range(0, len(order), args.batch):
            part = order[i:i + args.batch]
            rows = np.concatenate([files[k][np.sort(part[part[:, 0] == k, 1])] for k in range(len(files))
                                   if (part[:, 0] == k).any()])
            opt.zero_grad()
            loss = loss_of(rows, rng if args.mirror else None)
            loss.backward()
            opt.step()
            net.clip()
            total += float(loss)
            batches += 1
        sched.step()
        with torch.no_grad():
            held_loss = held_loss_of()
        print(f"epoch {epoch}: train loss {total / batches:.6f}, held-out loss {held_loss:.6f}, "
              f"{time.time() - t0:.0f} s", flush=True)

    q = export(net, nd_output_scale, args.out)
    rows = held_rows[:64]
    with torch.no_grad():
        floats = (net(*batch_tensors(rows)) * nd_output_scale).numpy()
    ints = quantised_score(q, nd_output_scale, rows)
    print(f"wrote {args.out}; quantised minus float on 64 held-out positions: largest "
          f"{np.max(np.abs(ints - floats)):.1f} cp; {time.time() - started:.0f} s in all", flush=True)
    if args.fixture:
        with open(args.fixture, "w") as f:
            for row, fl, it in zip(rows[:16], floats[:16], ints[:16]):
                f.write(f"{nd.fen(row)} | {fl:.2f} | {it}\n")


# The network's output times this is centipawns (a pawn about 100).
nd_output_scale = 400

if __name__ == "__main__":
    main()
