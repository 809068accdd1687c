// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a scratch working directory, the start-up tables, and
// checks that end the run (a finding) when the position is not what it must be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"

// Once per process: the start-up tables, and a fresh temporary working directory whose
// log.txt is /dev/null, so that millions of runs leave nothing behind.
void fuzzStart();

// Ends the process with `what` on standard error when `ok` is false.
void require(bool ok, const char* what);

// The input as a NUL-terminated text; an embedded NUL ends it early, as it would for
// the engine.
std::string asText(const uint8_t* data, size_t size);

// The position agrees with itself: the key computed from scratch, the piece list and
// its index, both kings on their squares.
void requireConsistentPosition();

// Every legal move and every legal reply is made and taken back, and each take-back
// restores the position bit for bit (perft 2 that counts nothing).
void requireExactTakeBacks();

// Writes `data` to `name` in the working directory.
void writeFile(const char* name, const uint8_t* data, size_t size);
