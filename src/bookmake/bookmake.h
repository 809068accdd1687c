// SPDX-License-Identifier: GPL-3.0-or-later
// Making opening books from game files: the builder that plays every game move on the
// one global position and tallies the (position, move) pairs, the reading of a game
// file into it, and the writing of the book file whole or not at all. Above notation
// and book, below the command line of `vorn book`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "book/book.h"

struct BookBuildOptions {
    int plies = 16;         // the first plies of each game that go into the book
    uint32_t minCount = 1;  // plays that a (position, move) pair needs to enter
    bool byResult = false;  // frequency 2 x wins + draws of the mover instead of plays
    size_t memoryLimit = 0; // bytes the tally may take; 0: half the physical memory
};

// Reads game files into a tally of (position, move) pairs. Every move is played on the
// one global position, so each position is keyed exactly as the engine keys it. A move
// that cannot be played ends its game's part with one warning on `warnings` (none when
// it is null) that names the input, the game, the ply and the move.
class BookBuilder {
public:
    explicit BookBuilder(const BookBuildOptions& options, FILE* warnings = stderr);
    ~BookBuilder();
    BookBuilder(const BookBuilder&) = delete;
    BookBuilder& operator=(const BookBuilder&) = delete;

    // One input, handed over in pieces of any size; `name` names it in warnings (a feed
    // without a beginInput is an input named "input").
    void beginInput(const char* name);
    void feed(const char* data, size_t size);
    void endInput();

    // The whole file at `path` ("-": standard input) as one input; `afterPiece` is called
    // after each piece read. False, with the reason on `warnings`, when it cannot be read
    // or not one move could be played from it, or the tally ran out of memory.
    bool readFile(const char* path, const std::function<void()>& afterPiece);

    uint64_t games() const;
    uint64_t gamesWithWarnings() const;
    // A new (position, move) pair found no room in the tally: the tally is incomplete,
    // and adds no more.
    bool outOfMemory() const;
    const BookTally& tally() const;
    std::vector<BookEntry> records() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The records that `vorn book build` writes for one input held in memory.
std::vector<BookEntry> buildBookFromBuffer(const char* data, size_t size, const BookBuildOptions& options,
                                           FILE* warnings = nullptr);

// Whether the book at `path` may be replaced: there is no file there yet, or this user
// may write it (the rename would replace a read-only file all the same). False, with a
// message in `error`, when not.
bool mayReplaceBook(const std::string& path, std::string& error);

// Writes `records` to a new file "PATH.tmp-ID" (ID: this process's id) in the folder of
// `path` and renames it to `path`, so that `path` holds either its old content or the
// whole new book. Such files that builds left behind when they were ended before the
// rename, those whose process no longer runs, are removed first. False, with a message
// in `error` and nothing left behind, when the book may not be replaced or the writing
// fails.
bool writeBookFile(const std::string& path, std::span<const BookEntry> records, std::string& error);

// The same for any file: `write` writes the content to the new file and tells whether it
// could; the file is then synced and renamed to `path`. Used for every file a tool makes,
// so that an ended or failed run never leaves half a file in place of the old one.
bool writeFileWhole(const std::string& path, const std::function<bool(FILE*)>& write, std::string& error);

// Text from a file, fit for a terminal: other bytes than printable ASCII are written as
// \xNN escapes.
std::string printableText(std::string_view t);
