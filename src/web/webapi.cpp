// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/webapi.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "notation/notation.h"
#include "text/text.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// EMSCRIPTEN_KEEPALIVE stops the linker from dropping a function that no C++ code calls and
// exports it to JavaScript; other builds need neither, so there the macro is empty.
#define VORN_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define VORN_EXPORT
#endif

namespace {

std::string reply;  // the last answer; the caller copies it before the next call

// Fills the board's tables at the first set-up and returns at once on later ones. setUp calls it,
// so the entry points that use a position find the tables ready; the book check sets up none and
// goes without.
void initialise() {
    static bool done = false;
    if (done) return;
    fillCastleMask();
    fillSquareDistance();
    done = true;
}

std::string quoted(std::string_view t) { return text::jsonQuoted(t); }

// A JSON array of strings, each one escaped and quoted. The comma goes before every item but the
// first, so no items give [] and two give ["e4","e5"].
std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + quoted(items[i]);
    return out + "]";
}

// Moves the finished text into `reply`, because a pointer into a local string would dangle on
// return. The pointer holds only until the next answer replaces the text.
const char* answer(std::string text) {
    reply = std::move(text);
    return reply.c_str();
}

// JavaScript's null and undefined arrive as a null pointer: the empty text.
const char* orEmpty(const char* t) { return t ? t : ""; }

// The refusal that carries nothing but its reason. vorn_rules builds its own refusals, since they
// also need "ply" and sometimes "field".
const char* failure(const std::string& error) { return answer("{\"ok\":false,\"error\":" + quoted(error) + "}"); }

// ---------------------------------------------------------------------------------
// The position
// ---------------------------------------------------------------------------------

// Why a FEN was refused, naming its wrong field and what that field must hold.
std::string refusedFen(FenField wrong) {
    const char* what = "";
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // FenField gains a value.
    switch (wrong) {
        case FenField::Board:
            what = "its board is wrong: it needs eight ranks of eight squares, one king of each side, at most 8 "
                   "pawns a side and none on the first or last rank, 32 men in all, and the side that has just "
                   "moved must not stand in check";
            break;
        case FenField::Side: what = "its side to move is wrong: it must be w or b"; break;
        case FenField::Castling:
            what = "its castling rights are wrong: - or some of KQkq, each with its king and rook at home";
            break;
        case FenField::EnPassant:
            what = "its en passant square is wrong: - or the square that a pawn has just passed over";
            break;
        case FenField::Clocks:
            what = "its clocks are wrong: the plies since a capture or pawn move and the move number, nothing after";
            break;
        case FenField::None: break;
    }
    return std::string("the engine refuses this FEN: ") + what;
}

// What fenText needs to number the moves and cannot read from the position once moves are played:
// the root's move number and the side that moved first.
struct Game {
    int startFullMove = 1;
    int startSide = WHITE;
};

// Sets up `fen` ("" the start position) as the root of a game; the wrong field when refused.
FenField setUp(const char* fen, Game& game) {
    initialise();
    const char* text = fen[0] ? fen : START_FEN;
    const FenField wrong = setUpStrictFen(text);
    // A refusal leaves `game` as it was; callers must stop here and not go on to play moves.
    if (wrong != FenField::None) return wrong;
    game.startFullMove = fullMoveNumberOf(text);
    game.startSide = pos.side;
    return FenField::None;
}

// FEN text of the current position, its move number counted from the game's start.
std::string fenText(const Game& game) {
    // The number rises after each Black move, so a game that Black starts counts one ply more.
    // From move 5 with Black to move, one ply gives (1 + 1) / 2 = 1 and so move 6; with White to
    // move it gives 1 / 2 = 0 and stays at 5.
    const int plies = undoCount + (game.startSide == BLACK ? 1 : 0);
    return writeFen(game.startFullMove + plies / 2);
}

// Plays the blank-separated coordinate moves of `moves` as game moves, their SAN into
// `sans`. Returns the index of the first move that is not played, -1 when all are;
// `why` then says why.
int playMoves(const char* moves, std::vector<std::string>& sans, std::string& why) {
    std::string_view rest(moves);
    for (int ply = 0;; ++ply) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        // The only way out with every move played; an empty or all-blank list ends here at once.
        if (rest.empty()) return -1;
        size_t end = 0;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
        const std::string word(rest.substr(0, end));
        rest.remove_prefix(end);
        // Tested before the move is made, so a full record is never written past. The moves before
        // this one stay played and their SAN stays in `sans`.
        if (undoCount >= GAME_RECORD_LIMIT) {
            why = "the game is too long for the engine's game record";
            return ply;
        }
        settleGamePly();
        const std::vector<Move> legal = legalMoves();
        // 0 stands for no match. The word must equal moveToText's form exactly, letter case
        // included.
        Move chosen = 0;
        for (const Move m : legal)
            if (word == moveToText(m)) chosen = m;
        if (!chosen) {
            // The message counts moves from 1 and the returned index from 0: a bad third word
            // reads "move 3" and returns 2.
            why = "move " + std::to_string(ply + 1) + " (" + word + ") is not a legal move here";
            return ply;
        }
        // SAN describes a move from the position it is played in and against the other legal moves
        // there, so it must be written before makeMove changes the board.
        sans.push_back(sanOf(chosen, legal));
        makeMove(chosen);
        // Needed after the last move too, since the caller then goes straight on to list moves and
        // judge the result from this position.
        settleGamePly();
    }
}

// How the game stands, as a JSON object, or null while it goes on. The order matters: a mate or
// stalemate is tested first, so a mate that also completes the fifty-move count is still a win.
std::string resultJson() {
    const GameEndState e = gameEndState();
    const char* score = nullptr;
    const char* reason = nullptr;
    if (e.noLegalMove && e.inCheck) {
        // The side to move is the one that is mated, so the point goes to the other side.
        score = pos.side == WHITE ? "0-1" : "1-0";
        reason = "checkmate";
    } else if (e.noLegalMove) {
        score = "1/2-1/2", reason = "stalemate";
    } else if (e.repetition) {
        score = "1/2-1/2", reason = "threefold repetition";
    } else if (e.fiftyMoves) {
        score = "1/2-1/2", reason = "fifty-move rule";
    } else if (insufficientMaterial()) {
        score = "1/2-1/2", reason = "insufficient material";
    }
    if (!score) return "null";
    return std::string("{\"score\":\"") + score + "\",\"reason\":\"" + reason + "\"}";
}

// ---------------------------------------------------------------------------------
// Game files
// ---------------------------------------------------------------------------------

// Keeps the tags and move texts of the first game only.
struct FirstGame : GameSink {
    // Counts on past the first game, which is what lets the other handlers tell the first game's
    // events from later ones.
    void beginGame(long) override { ++games; }
    void tag(std::string_view name, std::string_view value) override {
        // Both tests are needed: the count shuts out later games, and `ended` shuts out anything
        // reported between the first game's end and the next beginning.
        if (games == 1 && !ended) tags.emplace_back(name, value);
    }
    void move(std::string_view text) override {
        if (games == 1 && !ended) moves.emplace_back(text);
    }
    void endGame(GameResult) override { ended = true; }
    void unclosedTag(long line) override {
        if (games == 1 && !ended && unclosedLine == 0) unclosedLine = line;
    }

    // The value of the last tag with exactly this name, letter case included. A missing tag and an
    // empty one both give "".
    std::string tagValue(std::string_view name) const {
        std::string value;
        for (const auto& [n, v] : tags)
            if (n == name) value = v;
        return value;
    }

    int games = 0;
    bool ended = false;
    long unclosedLine = 0;  // the first tag of the game that lacks its "]"
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::string> moves;
};

// The end of a sentence that vorn_pgn begins with "move N (text) ", hence no capital and no full
// stop.
const char* whatWentWrong(MoveTextResult r) {
    switch (r) {
        case MoveTextResult::NotUnderstood: return "is not a move the engine understands";
        case MoveTextResult::Illegal: return "is not a legal move here";
        case MoveTextResult::Ambiguous: return "could mean more than one move";
        case MoveTextResult::RecordFull: return "makes the game too long for the engine's game record";
        case MoveTextResult::Played: break;
    }
    return "";
}

}  // namespace

extern "C" {

VORN_EXPORT const char* vorn_rules(const char* fen, const char* moves) {
    fen = orEmpty(fen), moves = orEmpty(moves);
    Game game;
    if (const FenField wrong = setUp(fen, game); wrong != FenField::None)
        return answer("{\"ok\":false,\"error\":" + quoted(refusedFen(wrong)) + ",\"field\":" +
                      quoted(fenFieldName(wrong)) + ",\"ply\":-1}");
    // Must be taken before playMoves, since fenText writes whatever position is current. It gives
    // the page a full FEN even when `fen` was "".
    const std::string startFen = fenText(game);
    std::vector<std::string> sans;
    std::string why;
    const int refused = playMoves(moves, sans, why);
    if (refused >= 0)
        return answer("{\"ok\":false,\"error\":" + quoted(why) + ",\"ply\":" + std::to_string(refused) + "}");

    std::string out = "{\"ok\":true,\"startFen\":" + quoted(startFen) + ",\"fen\":" + quoted(fenText(game));
    out += std::string(",\"turn\":\"") + (pos.side == WHITE ? "w" : "b") + "\"";
    out += std::string(",\"check\":") + (inCheck(pos.side) ? "true" : "false");
    out += ",\"legal\":[";
    const std::vector<Move> legal = legalMoves();
    for (size_t i = 0; i < legal.size(); ++i) {
        const std::string uci = moveToText(legal[i]);
        out += (i ? ",{\"uci\":" : "{\"uci\":") + quoted(uci) + ",\"san\":" + quoted(sanOf(legal[i], legal)) + "}";
    }
    // The result goes in unquoted because it is already JSON, either an object or null.
    out += "],\"san\":" + list(sans) + ",\"result\":" + resultJson() + "}";
    return answer(out);
}

VORN_EXPORT const char* vorn_san(const char* fen, const char* moves) {
    fen = orEmpty(fen), moves = orEmpty(moves);
    Game game;
    if (const FenField wrong = setUp(fen, game); wrong != FenField::None) return failure(refusedFen(wrong));
    std::vector<std::string> sans;
    std::string why;
    // The returned index and `why` are left unread on purpose: a refused move only cuts the list
    // short and "ok" stays true. A caller that sent five moves and gets three SAN texts knows that
    // the fourth was refused.
    playMoves(moves, sans, why);
    return answer("{\"ok\":true,\"san\":" + list(sans) + "}");
}

VORN_EXPORT const char* vorn_pgn(const char* pgn) {
    pgn = orEmpty(pgn);
    FirstGame first;
    {
        GameFileReader reader(first);
        // The reader calls back into `first` as it goes. The text ends at its first null byte, as
        // strlen measures it.
        reader.feed(pgn, std::strlen(pgn));
        reader.finish();
    }
    if (first.games == 0) return failure("the text holds no game");
    // What follows such a tag on its line is lost to it, the moves too.
    if (first.unclosedLine)
        return failure("the tag on line " + std::to_string(first.unclosedLine) + " has no closing ]");

    Game game;
    const std::string fenTag = first.tagValue("FEN");
    // A FEN tag counts even without a SetUp tag; only SetUp "0" turns it off, and the game then
    // starts from the usual position.
    const bool setUpTag = !fenTag.empty() && first.tagValue("SetUp") != "0";
    if (const FenField wrong = setUp(setUpTag ? fenTag.c_str() : "", game); wrong != FenField::None)
        return failure("the game's FEN tag: " + refusedFen(wrong));
    // Written anew from the position rather than copied from the tag. "" tells the page that the
    // game began from the start position.
    const std::string fen = setUpTag ? fenText(game) : "";

    std::vector<std::string> moves;
    for (const std::string& t : first.moves) {
        Move m = 0;
        // Plays the move on the global position as well as decoding it, so the texts must be taken
        // in order, each read in the position the last one left.
        const MoveTextResult r = playGameMove(t, m);
        // One bad move refuses the whole game. The number counts single moves, so White's second
        // move is "move 3".
        if (r != MoveTextResult::Played)
            return failure("move " + std::to_string(moves.size() + 1) + " (" + t + ") " + whatWentWrong(r));
        moves.emplace_back(moveToText(m));
    }

    std::string out = "{\"ok\":true,\"fen\":" + quoted(fen) + ",\"moves\":" + list(moves) + ",\"tags\":{";
    // Tags keep their order and repeated names are all written; JSON.parse keeps the last of them,
    // as tagValue does.
    for (size_t i = 0; i < first.tags.size(); ++i)
        out += (i ? "," : "") + quoted(first.tags[i].first) + ":" + quoted(first.tags[i].second);
    return answer(out + "}}");
}

VORN_EXPORT const char* vorn_book_check(const char* path) {
    path = orEmpty(path);
    uint64_t records = 0, malformed = 0, bytes = 0;
    // The callback tests only the form of each move text; no position is set up, so legality plays
    // no part.
    const bool read = forEachBookRecord(
        path,
        [&](const BookEntry& e) {
            ++records;
            if (!wellFormedMoveText(e.move)) ++malformed;
        },
        bytes);
    if (!read) return failure("the book file cannot be read");
    // Needs its own test: 0 bytes is a whole number of records with none malformed, and would
    // otherwise pass as a book of 0 records.
    if (bytes == 0) return failure("the book file is empty");
    // Comes before the malformed count, so that a file of the wrong length is refused for its
    // length, whatever its records hold.
    if (bytes % BOOK_RECORD_SIZE != 0)
        return failure("not a book: its length, " + std::to_string(bytes) + " bytes, is not a whole number of " +
                       std::to_string(BOOK_RECORD_SIZE) + "-byte records");
    if (malformed)
        return failure("not a book: " + std::to_string(malformed) + " of its " + std::to_string(records) +
                       " records hold no move in coordinate text");
    return answer("{\"ok\":true,\"records\":" + std::to_string(records) + "}");
}

}  // extern "C"
