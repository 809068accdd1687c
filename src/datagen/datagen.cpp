// SPDX-License-Identifier: GPL-3.0-or-later
// Self-play for training data: openings of random legal plies, then every move searched
// to a fixed node count; quiet positions are kept with the search score and, once the
// game is over (or adjudicated), its result. Each worker is a process of its own, since
// the strong search keeps its state in globals; all append whole games to one file.
#include "datagen/datagen.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "platform/platform.h"
#include "strong/strong.h"

namespace datagen {
namespace {

// Eight bytes with no terminating zero, so the code copies and compares it by sizeof and never as
// a string.
constexpr char MAGIC[8] = {'V', 'O', 'R', 'N', 'D', 'A', 'T', 'A'};

// Low byte first whatever the host's byte order, so a file written on one machine reads the same
// on another. Bits above the low 16 are dropped, which lets put32 hand its value over unmasked.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
uint32_t get16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

// Each step (adding a constant, folding in a right shift, multiplying by an odd constant) can be
// undone modulo 2^64, so distinct inputs give distinct outputs. The seeds and game numbers of the
// workers rely on that.
uint64_t mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The state is simply the last output. below() scales the upper 32 bits to 0..n-1 without a
// division: for n = 20 an upper half of 0x80000000 gives 10. The product of two 32-bit values fits
// in 64 bits.
struct Rng {
    uint64_t s;
    uint64_t next() { return s = mix(s); }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) * n >> 32); }
};

// Indexed by the man codes that fromBoard stores: 0..5 for White, 6..11 for Black.
constexpr char PIECE_LETTERS[] = "PNBRQKpnbrqk";

}  // namespace

// The layout must stay the mirror of decode: occupied squares in bytes 0-7, men in 8-23, score in
// 24-25, flags in 26, then en passant, fifty and three bytes of game number. A change to either
// side needs the other and a new FORMAT_VERSION, or old files would be misread.
void encode(const Record& r, uint8_t out[RECORD_SIZE]) {
    // The men are OR-ed in below, so the bytes have to start at zero.
    std::memset(out, 0, RECORD_SIZE);
    put32(out, static_cast<uint32_t>(r.occupied));
    put32(out + 4, static_cast<uint32_t>(r.occupied >> 32));
    const int men = std::popcount(r.occupied);
    // Men are stored without their squares: man i stands on the i-th set bit of occupied, counted
    // from bit 0. Two share a byte, the even one in the low half; man 5 lands in the high half of
    // byte 10. 32 men fill the 16 bytes exactly.
    for (int i = 0; i < men && i < 32; ++i) out[8 + i / 2] |= static_cast<uint8_t>((r.men[i] & 15) << (4 * (i & 1)));
    put16(out + 24, static_cast<uint16_t>(r.score));
    // Bit 0 is the side to move, bits 1-4 the castling rights, bits 5-6 the result. White to move
    // with all four rights and result 2 gives 1 + 30 + 64 = 95.
    out[26] = static_cast<uint8_t>((r.whiteToMove ? 1 : 0) | (r.castling & 15) << 1 | (r.result & 3) << 5);
    out[27] = r.enPassant;
    out[28] = r.fifty;
    out[29] = static_cast<uint8_t>(r.game);
    out[30] = static_cast<uint8_t>(r.game >> 8);
    out[31] = static_cast<uint8_t>(r.game >> 16);
}

Record decode(const uint8_t in[RECORD_SIZE]) {
    Record r;
    r.occupied = get32(in) | static_cast<uint64_t>(get32(in + 4)) << 32;
    const int men = std::popcount(r.occupied);
    for (int i = 0; i < men && i < 32; ++i) r.men[i] = (in[8 + i / 2] >> (4 * (i & 1))) & 15;
    // The narrowing cast brings the sign back: -5 is stored as 0xFFFB, get16 returns 65531, and as
    // int16_t that is -5 again.
    r.score = static_cast<int16_t>(get16(in + 24));
    r.whiteToMove = in[26] & 1;
    r.castling = (in[26] >> 1) & 15;
    r.result = (in[26] >> 5) & 3;
    r.enPassant = in[27];
    r.fifty = in[28];
    r.game = in[29] | static_cast<uint32_t>(in[30]) << 8 | static_cast<uint32_t>(in[31]) << 16;
    return r;
}

// Fills bytes 0 to 15. The record size stands beside the version so that headerValid also refuses
// a file whose records have another length.
void writeHeader(uint8_t out[HEADER_SIZE]) {
    std::memcpy(out, MAGIC, sizeof MAGIC);
    put32(out + 8, FORMAT_VERSION);
    put32(out + 12, RECORD_SIZE);
}

// The size test comes first, so bytes that a short read never filled are not compared.
bool headerValid(const uint8_t* in, size_t size) {
    return size >= HEADER_SIZE && std::memcmp(in, MAGIC, sizeof MAGIC) == 0 && get32(in + 8) == FORMAT_VERSION &&
           get32(in + 12) == RECORD_SIZE;
}

// Takes the position from the global board. Score, game and result are not known here: playGame
// sets the first two at once and the result when the game has ended.
Record fromBoard() {
    Record r;
    int n = 0;
    // Squares are visited in rising bit order. That order is what ties men[n] to the n-th set bit,
    // and toFen counts on it.
    for (int b = 0; b < 64; ++b) {
        const Cell& c = pos.board[squareOfBit[b]];
        if (c.piece == EMPTY || c.piece == OFFBOARD || n >= 32) continue;
        r.occupied |= 1ULL << b;
        // Odd piece codes are White's and even ones Black's. Code 3 gives 1, an 'N'; code 4 gives
        // 1 + 6 = 7, an 'n'.
        r.men[n++] = static_cast<uint8_t>((c.piece - 1) / 2 + (c.piece % 2 == 0 ? 6 : 0));
    }
    r.whiteToMove = pos.side == WHITE;
    r.castling = static_cast<uint8_t>(pos.castleFlags & 15);
    // Shifted by one so that 0 can mean no en passant square. e3 is bit 20 and is stored as 21;
    // toFen turns it back with 20 % 8 = 4 for 'e' and 20 / 8 = 2 for '3'.
    r.enPassant = static_cast<uint8_t>(pos.en_pas ? 1 + bitIndex[pos.en_pas] : 0);
    // The counter has one byte in the record, so it is capped instead of wrapping round to a small
    // number.
    r.fifty = static_cast<uint8_t>(std::min(pos.fifty, 255));
    return r;
}

// Works from the record alone and leaves the global position untouched, so it can print whatever a
// file holds.
std::string toFen(const Record& r) {
    char board[64];
    std::memset(board, 0, sizeof board);
    int n = 0;
    // A man code above 11 prints as '?', and so does every man after it, because n moves on only
    // past a valid code.
    for (int b = 0; b < 64; ++b)
        if (r.occupied >> b & 1) board[b] = n < 32 && r.men[n] < 12 ? PIECE_LETTERS[r.men[n++]] : '?';
    std::string fen;
    // FEN lists rank 8 first, while bit 0 is a1. Empty squares are counted and written when a man
    // or the end of the rank is reached: a lone white king on the e-file gives "4K3".
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[8 * rank + file];
            if (!c) {
                ++gap;
                continue;
            }
            if (gap) fen += static_cast<char>('0' + gap);
            gap = 0;
            fen += c;
        }
        if (gap) fen += static_cast<char>('0' + gap);
        if (rank) fen += '/';
    }
    fen += r.whiteToMove ? " w " : " b ";
    const int c = r.castling;
    if (c & CASTLE_WK) fen += 'K';
    if (c & CASTLE_WQ) fen += 'Q';
    if (c & CASTLE_BK) fen += 'k';
    if (c & CASTLE_BQ) fen += 'q';
    if (!c) fen += '-';
    fen += ' ';
    // The byte may come from a file, so a value past 64 is shown as no square.
    if (r.enPassant >= 1 && r.enPassant <= 64) {
        fen += static_cast<char>('a' + (r.enPassant - 1) % 8);
        fen += static_cast<char>('1' + (r.enPassant - 1) / 8);
    } else {
        fen += '-';
    }
    // The record holds no move number, so the FEN always says 1.
    fen += ' ' + std::to_string(r.fifty) + " 1";
    return fen;
}

// Hands the records to take one by one in file order, without loading the whole file. On a read
// error, records before it have already been handed over, so the caller must check the return
// value before using what it gathered.
bool forEachRecord(const char* path, const std::function<void(const Record&)>& take, size_t& cutBytes,
                   std::string& error) {
    cutBytes = 0;
    std::FILE* f = platform::openFile(path, "rb");
    if (!f) {
        error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[HEADER_SIZE];
    const size_t got = std::fread(header, 1, HEADER_SIZE, f);
    if (!headerValid(header, got)) {
        std::fclose(f);
        error = std::string(path) + " is not a training-data file of version " + std::to_string(FORMAT_VERSION);
        return false;
    }
    // Static and shared by all calls, so take must not call forEachRecord itself: the inner call
    // would overwrite the records still waiting here.
    static uint8_t buffer[RECORD_SIZE * 4096];
    size_t have = 0;
    for (;;) {
        // Reads behind the bytes carried over from the last round. These are always fewer than one
        // record, so there is room to read and n == 0 can only mean the end of the file or an
        // error.
        const size_t n = std::fread(buffer + have, 1, sizeof buffer - have, f);
        have += n;
        // Rounded down to whole records. With records of 32 bytes, 100 bytes held give 96 to
        // decode and 4 to move to the front for the next round.
        const size_t whole = have / RECORD_SIZE * RECORD_SIZE;
        for (size_t i = 0; i < whole; i += RECORD_SIZE) take(decode(buffer + i));
        std::memmove(buffer, buffer + whole, have - whole);
        have -= whole;
        if (n == 0) break;
    }
    // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it has
    // to be asked before the file is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    cutBytes = have;
    if (failed) {
        error = std::string("error reading ") + path;
        return false;
    }
    return true;
}

namespace {

// ---------------------------------------------------------------------------------
// Playing the games
// ---------------------------------------------------------------------------------

struct Config {
    const char* out = nullptr;
    int threads = 1;
    int randomPlies = 8;
    long nodes = 5000;
    // Negative means no limit, for positions too. With both limits given, a worker stops at
    // whichever of its shares is reached first.
    long long games = -1;
    long long positions = -1;
    uint64_t seed = 1;
    int hashMb = 16;
    long long startRecords = 0;  // in the file before this run
};

// Counted from the first searched ply; the random opening plies come on top. A game that gets this
// far is scored as a draw.
constexpr int MAX_GAME_PLIES = 600;
// The side to move changes with every ply, so a run of eight holds four searches by each side.
constexpr int WIN_SCORE = 1000, WIN_PLIES = 8;   // both sides agree the game is won
// DRAW_FROM_PLY does include the random plies. With 8 of them, counting starts at searched ply 72,
// and the 16th level score in a row comes at ply 87 at the earliest.
constexpr int DRAW_SCORE = 8, DRAW_PLIES = 16, DRAW_FROM_PLY = 80;

// Tries each generated move on the board and keeps those that makeMove does not report as illegal.
// The out array needs room for MAX_MOVES_PER_POSITION moves. A return of 0 means mate or
// stalemate.
int legalMoves(Move* out) {
    settleGamePly();
    generateMoves();
    int n = 0;
    for (int i = pos.firstMove[0]; i < pos.firstMove[1]; ++i) {
        const Move m = pos.moveStack[i].move;
        const int illegal = makeMove(m);
        // Needed for illegal moves as well: makeMove leaves them on the board when it reports
        // them.
        takeBack();
        if (!illegal) out[n++] = m;
    }
    settleGamePly();
    return n;
}

// A missing file or one shorter than the header counts as 0, and a partial record at the end is
// not counted.
long long fileRecords(const char* path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(platform::filePath(path), ec);
    return ec || size < HEADER_SIZE ? 0 : static_cast<long long>((size - HEADER_SIZE) / RECORD_SIZE);
}

// One game from the start position; false when the opening came out lost already (or
// had no move), and nothing is kept. Records go to `records` with their results set.
bool playGame(const Config& c, Rng& rng, uint32_t gameId, std::vector<Record>& records) {
    // The worker passes the same vector for each game, so the last game's records have to go
    // first.
    records.clear();
    strong::newGame();
    while (undoCount > 0) takeBack();
    parseFen(START_FEN, false);
    Move moves[MAX_MOVES_PER_POSITION];
    for (int k = 0; k < c.randomPlies; ++k) {
        const int n = legalMoves(moves);
        // The game is given up, not replayed from here. The generator has moved on by then, so the
        // worker's next try draws other numbers.
        if (n == 0) return false;
        makeMove(moves[rng.below(static_cast<uint32_t>(n))]);
        settleGamePly();
    }
    // The loop is left by a break only after result has been set, or by returning false, so -1
    // never reaches a record.
    int result = -1;
    int winPlies = 0, winSign = 0, drawPlies = 0;
    for (int ply = 0;; ++ply) {
        // Tested before the draw rules, so a mate delivered by the hundredth ply without progress
        // still counts as a win.
        if (legalMoves(moves) == 0) {
            if (ply == 0) return false;
            result = inCheck(pos.side) ? (pos.side == WHITE ? BLACK_WINS : WHITE_WINS) : DRAW;
            break;
        }
        if (pos.fifty >= 100 || strong::repetitionCount() >= 2 || deadMaterial() || ply >= MAX_GAME_PLIES ||
            undoCount >= GAME_RECORD_LIMIT) {
            result = DRAW;
            break;
        }
        strong::Limits limits;
        limits.nodes = c.nodes;
        // strong::state is global and outlives each search, so clock, budget and pondering are set
        // anew before every move; the node count is the limit given.
        strong::state.start = strong::io::now();
        strong::state.budget = strong::TimeBudget{};
        strong::state.pondering = false;
        const strong::SearchResult sr = strong::think(limits, strong::Reporter{});
        // Drops the whole game, including positions already gathered: the worker writes nothing
        // after a false return.
        if (!sr.best) return false;
        const int score = sr.score;
        // The search scores from the side to move; the adjudication below needs one fixed point of
        // view.
        const int white = pos.side == WHITE ? score : -score;
        if (ply == 0 && std::abs(score) >= WIN_SCORE) return false;
        // Ends the game before the position is recorded, so no mate score gets into the data or
        // through the cast to 16 bits.
        if (strong::isMateScore(score)) {
            result = white > 0 ? WHITE_WINS : BLACK_WINS;
            break;
        }
        // Positions in check, or whose best move captures or promotes, are left out of the data,
        // but their scores still count towards the adjudication below.
        if (!inCheck(pos.side) && !(sr.best & (MF_CAPTURE | MF_PROMOTE))) {
            Record r = fromBoard();
            r.score = static_cast<int16_t>(score);
            r.game = gameId;
            records.push_back(r);
        }
        // The run grows only while the same side stays ahead. White scores of 1100, 1200, -1050
        // give winPlies 1, 2, 1, and one score inside the limits sets it back to 0.
        const int sign = white >= WIN_SCORE ? 1 : white <= -WIN_SCORE ? -1 : 0;
        winPlies = sign != 0 && sign == winSign ? winPlies + 1 : sign != 0 ? 1 : 0;
        winSign = sign;
        if (winPlies >= WIN_PLIES) {
            result = sign > 0 ? WHITE_WINS : BLACK_WINS;
            break;
        }
        drawPlies = ply + c.randomPlies >= DRAW_FROM_PLY && std::abs(score) <= DRAW_SCORE ? drawPlies + 1 : 0;
        if (drawPlies >= DRAW_PLIES) {
            result = DRAW;
            break;
        }
        makeMove(sr.best);
        settleGamePly();
    }
    // Every position of the game gets the same final result. It names the winner by colour, unlike
    // the score, which belongs to the side to move.
    for (Record& r : records) r.result = static_cast<uint8_t>(result);
    return true;
}

int worker(int index, void* context) {
    const Config& c = *static_cast<const Config*>(context);
    // Append mode puts each write at the end the file has at that moment, so workers with handles
    // of their own do not write over one another. The header must already be there; prepareFile
    // sees to it.
    std::FILE* f = platform::openFile(c.out, "ab");
    if (!f) {
        std::fprintf(stderr, "vorn datagen: cannot append to %s: %s\n", c.out, std::strerror(errno));
        return 1;
    }
    // Unbuffered: each game's records reach the file in one write of whole records.
    std::setvbuf(f, nullptr, _IONBF, 0);
    fillCastleMask();
    fillSquareDistance();
    // If the table asked for cannot be had, the worker goes on with the smallest size.
    if (!strong::ttResize(c.hashMb)) strong::ttResize(1);
    // Splits the total without losing the remainder: 10 games over 4 workers give 3, 3, 2 and 2.
    // With more workers than games some get 0 and leave the loop at once.
    const long long games = c.games < 0 ? -1 : (c.games + c.threads - 1 - index) / c.threads;
    const long long positions = c.positions < 0 ? -1 : (c.positions + c.threads - 1 - index) / c.threads;
    // Built from seed and index alone, not from the clock, so the same seed and index start the
    // same random sequence, and the workers of a run differ.
    Rng rng{mix(c.seed * 0x100000001B3ULL + static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ULL)};
    std::vector<Record> records;
    std::vector<uint8_t> bytes;
    long long played = 0, kept = 0;
    const double start = strong::io::now();
    double lastReport = start;
    uint64_t gameNumber = 0;
    // Limits are checked between games and games are written whole, so a run by positions usually
    // ends somewhat above its target.
    while ((games < 0 || played < games) && (positions < 0 || kept < positions)) {
        // Index and game number occupy separate bits before mixing. The result is then cut to the
        // 24 bits a record can hold, so two games may share a number, and a second run with the
        // same seed repeats them. Rejected games use up a number too.
        const uint32_t gameId = static_cast<uint32_t>(mix(c.seed ^ mix(static_cast<uint64_t>(index) << 40 | gameNumber++)) & 0xFFFFFF);
        if (!playGame(c, rng, gameId, records)) continue;
        bytes.resize(records.size() * RECORD_SIZE);
        for (size_t i = 0; i < records.size(); ++i) encode(records[i], bytes.data() + i * RECORD_SIZE);
        // A game without a single quiet position writes nothing but still counts as played.
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "vorn datagen: writing %s failed: %s\n", c.out, std::strerror(errno));
            std::fclose(f);
            return 1;
        }
        ++played;
        kept += static_cast<long long>(records.size());
        const double now = strong::io::now();
        // The clock is in milliseconds. Worker 0 speaks for all, and only after finishing a game,
        // so reports can come later than every ten seconds.
        if (index == 0 && now - lastReport >= 10000) {
            lastReport = now;
            // The file counts every worker's positions; games are this worker's times the workers.
            const long long all = fileRecords(c.out) - c.startRecords;
            const double perSecond = all * 1000.0 / std::max(now - start, 1.0);
            double left = -1;
            // 50000 positions in 20000 ms make 2500 per second; with 100000 asked for, 20 s are
            // left. Past the target the value turns negative and is not printed.
            if (c.positions >= 0) left = (c.positions - all) / std::max(perSecond, 1e-9);
            else if (c.games >= 0) left = (c.games - played * c.threads) * (now - start) / 1000.0 / (played * c.threads);
            std::fprintf(stderr, "datagen: games %lld, positions %lld, %.0f positions/s", played * c.threads, all,
                         perSecond);
            if (left >= 0) std::fprintf(stderr, ", %.0f s left", left);
            std::fputc('\n', stderr);
        }
    }
    std::fclose(f);
    return 0;
}

// Accepts the text only if all of it is a number in range. The end test refuses "" and "12x",
// errno catches what strtoll had to clamp. value is overwritten even on failure, so callers must
// look at the return value first.
bool readLong(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && value >= low && value <= high;
}

// The header of a new (or empty) file, or the check of an existing one, with a cut
// record at its end dropped; false with a message.
bool prepareFile(Config& c) {
    const auto path = platform::filePath(c.out);
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    uintmax_t size = exists ? std::filesystem::file_size(path, ec) : 0;
    // A file that does not exist is no error here: ec stays clear and size is 0, which leads to
    // writing a new header.
    if (ec) {
        std::fprintf(stderr, "vorn datagen: %s: %s\n", c.out, ec.message().c_str());
        return false;
    }
    if (size == 0) {
        std::FILE* f = platform::openFile(c.out, "wb");
        uint8_t header[HEADER_SIZE];
        writeHeader(header);
        const bool ok = f && std::fwrite(header, 1, HEADER_SIZE, f) == HEADER_SIZE;
        if (f && std::fclose(f) != 0) return false;
        if (!ok) std::fprintf(stderr, "vorn datagen: cannot write %s\n", c.out);
        return ok;
    }
    std::FILE* f = platform::openFile(c.out, "rb");
    uint8_t header[HEADER_SIZE];
    const size_t got = f ? std::fread(header, 1, HEADER_SIZE, f) : 0;
    if (f) std::fclose(f);
    if (!headerValid(header, got)) {
        std::fprintf(stderr, "vorn datagen: %s is not a training-data file of version %u; nothing appended\n", c.out,
                     FORMAT_VERSION);
        return false;
    }
    // The valid header proves at least HEADER_SIZE bytes, so the subtraction cannot wrap. Records
    // are found by offset alone: appended behind a cut one, every new record would be decoded from
    // shifted bytes. This has to be done before any worker opens the file.
    const uintmax_t cut = (size - HEADER_SIZE) % RECORD_SIZE;
    if (cut) {
        std::filesystem::resize_file(path, size - cut, ec);
        if (ec) {
            std::fprintf(stderr, "vorn datagen: cannot drop the cut record at the end of %s\n", c.out);
            return false;
        }
        std::fprintf(stderr, "datagen: dropped a cut record (%ju bytes) at the end of %s\n", cut, c.out);
    }
    // Counted after the cut, so that progress reports cover this run's positions only.
    c.startRecords = fileRecords(c.out);
    return true;
}

void usage() {
    std::fputs("usage: vorn --strong datagen OUT [--threads N] [--random-plies N] [--nodes N]\n"
               "                                [--games N | --positions N] [--seed N] [--hash MB] [--hce | --nnue]\n"
               "       vorn --strong datagen show FILE [--text]\n",
               stderr);
}

int show(int argc, char** argv) {
    bool text = false;
    const char* path = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) text = true;
        else if (!path) path = argv[i];
        else return usage(), 2;
    }
    if (!path) return usage(), 2;
    // Indexed by the result bits, as results is; the last entry stands for the one value that is
    // no result.
    const char* resultText[] = {"0.0", "0.5", "1.0", "?"};
    long long count = 0, results[4] = {0, 0, 0, 0}, moverWins = 0;
    std::vector<Record> sample;
    // Five positions spread over the file.
    const long long stride = std::max(1LL, fileRecords(path) / 5);
    size_t cut = 0;
    std::string error;
    const bool ok = forEachRecord(
        path,
        [&](const Record& r) {
            ++count;
            ++results[r.result & 3];
            if ((r.result == WHITE_WINS && r.whiteToMove) || (r.result == BLACK_WINS && !r.whiteToMove)) ++moverWins;
            if (text) {
                // The text form gives the score from White's side to match the result beside it;
                // the sample lines further down keep it for the side to move.
                const int white = r.whiteToMove ? r.score : -r.score;
                std::printf("%s | %d | %s\n", toFen(r).c_str(), white, resultText[r.result & 3]);
            } else if (sample.size() < 5 && (count - 1) % stride == 0) {
                // With 1003 records the stride is 200, so records 1, 201, 401, 601 and 801 are
                // taken; the size test keeps out number 1001. Below ten records the stride is 1
                // and the first five are shown.
                sample.push_back(r);
            }
        },
        cut, error);
    if (!ok) {
        std::fprintf(stderr, "vorn datagen: %s\n", error.c_str());
        return 1;
    }
    if (cut) std::fprintf(stderr, "datagen: %s ends in a cut record (%zu bytes), left out\n", path, cut);
    if (text) return 0;
    std::printf("%s: %lld positions\n", path, count);
    // An empty file has no shares to print, and the divisions by count need it above zero.
    if (count > 0)
        std::printf("results for White: won %lld (%.1f %%), drawn %lld (%.1f %%), lost %lld (%.1f %%); "
                    "side to move won %.1f %%\n",
                    results[WHITE_WINS], 100.0 * results[WHITE_WINS] / count, results[DRAW],
                    100.0 * results[DRAW] / count, results[BLACK_WINS], 100.0 * results[BLACK_WINS] / count,
                    100.0 * moverWins / count);
    for (const Record& r : sample)
        std::printf("%s | score %d (side to move) | result %s (White) | game %06x\n", toFen(r).c_str(), r.score,
                    resultText[r.result & 3], r.game);
    return 0;
}

}  // namespace

// argv[0] is the first argument after the command, not the program's name. Returns 2 for wrong
// arguments, 1 when the work failed and 0 on success.
int run(int argc, char** argv) {
    if (argc >= 1 && std::strcmp(argv[0], "show") == 0) return show(argc - 1, argv + 1);
    Config c;
    c.threads = platform::processorCount();
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        long long v = 0;
        // Reads the value after the option and steps i over it, so the loop does not take it for
        // an argument of its own. On failure the message is already printed.
        auto number = [&](long long low, long long high) {
            if (i + 1 >= argc || !readLong(argv[i + 1], low, high, v)) {
                std::fprintf(stderr, "vorn datagen: %s takes a number %lld..%lld\n", a, low, high);
                return false;
            }
            ++i;
            return true;
        };
        if (std::strcmp(a, "--threads") == 0) {
            if (!number(1, 1024)) return 2;
            c.threads = static_cast<int>(v);
        } else if (std::strcmp(a, "--random-plies") == 0) {
            if (!number(0, 100)) return 2;
            c.randomPlies = static_cast<int>(v);
        } else if (std::strcmp(a, "--nodes") == 0) {
            if (!number(1, 100000000)) return 2;
            c.nodes = static_cast<long>(v);
        } else if (std::strcmp(a, "--games") == 0) {
            // The upper bound also keeps the rounding sum in worker far from overflow.
            if (!number(1, 1LL << 40)) return 2;
            c.games = v;
        } else if (std::strcmp(a, "--positions") == 0) {
            if (!number(1, 1LL << 40)) return 2;
            c.positions = v;
        } else if (std::strcmp(a, "--seed") == 0) {
            if (!number(0, INT64_MAX)) return 2;
            c.seed = static_cast<uint64_t>(v);
        } else if (std::strcmp(a, "--hce") == 0 || std::strcmp(a, "--nnue") == 0) {
            // The third character tells the two options apart: 'n' or 'h'.
            strong::options.nnue = a[2] == 'n';
        } else if (std::strcmp(a, "--hash") == 0) {
            if (!number(1, 4096)) return 2;
            c.hashMb = static_cast<int>(v);
        } else if (a[0] == '-' || c.out) {
            // A second file name ends up here as well as an unknown option.
            std::fprintf(stderr, "vorn datagen: unknown argument %s\n", a);
            usage();
            return 2;
        } else {
            c.out = a;
        }
    }
    if (!c.out) return usage(), 2;
    // Without either limit the workers' loop would never end.
    if (c.games < 0 && c.positions < 0) c.games = 1000;
    if (!prepareFile(c)) return 1;
    // Kept because runWorkers may lower c.threads, which the test after the run looks for.
    const int asked = c.threads;
    if (!platform::runWorkers(c.threads, worker, &c)) return 1;
    if (c.threads < asked) std::fprintf(stderr, "datagen: this system runs one worker only\n");
    // Counts the whole file, with the records that were there before this run.
    std::fprintf(stderr, "datagen: %lld positions in %s\n", fileRecords(c.out), c.out);
    return 0;
}

}  // namespace datagen
