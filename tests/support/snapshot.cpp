// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/snapshot.h"

#include <cstring>

// Copies the parts of the global position that moves change, plus undoCount, into one flat struct,
// so that a test can compare the state before and after with a single memcmp.
Snapshot snapshot() {
    Snapshot s;
    // Equality looks at raw bytes, padding included, so padding must start as zeros or equal
    // positions could compare as different.
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.board, pos.board, sizeof s.board);
    std::memcpy(s.pieceList, pos.pieceList, sizeof s.pieceList);
    s.pieceList[0] = 0;  // scratch slot written by quiet moves, never read
    std::memcpy(s.pieceIndex, pos.pieceIndex, sizeof s.pieceIndex);
    s.pieceCount = pos.pieceCount;
    s.majors = pos.majors;
    s.castleFlags = pos.castleFlags;
    s.fifty = pos.fifty;
    s.side = pos.side;
    s.en_pas = pos.en_pas;
    s.ply = pos.ply;
    s.undoCount = undoCount;
    s.material[0] = pos.material[0];
    s.material[1] = pos.material[1];
    s.kingSq[0] = pos.kingSq[0];
    s.kingSq[1] = pos.kingSq[1];
    s.hashkey = pos.hashkey;
    s.pawnKey = pos.pawnKey;
    s.occupied = pos.occupied;
    std::memcpy(s.pieceSet, pos.pieceSet, sizeof s.pieceSet);
    return s;
}

bool Snapshot::operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
