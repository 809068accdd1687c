// SPDX-License-Identifier: GPL-3.0-or-later
// Game files as match runners and interfaces write them: PGN, and move lists of one game
// a line. Both readers carry their state from byte to byte, so that a file arrives in
// pieces of any size and nothing beyond one token is ever held.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "notation/notation.h"

namespace {

// Longer tokens are cut: no move, tag name or useful tag value comes near these.
constexpr size_t MAX_TOKEN = 64;
constexpr size_t MAX_TAG_VALUE = 256;
// Bytes held while the kind of the file is not yet known.
constexpr size_t MAX_HEAD = 65536;

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
constexpr bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters beyond the limit are dropped silently, which bounds memory on any input.
void append(std::string& s, char c, size_t limit) {
    if (s.size() < limit) s += c;
}

bool allDigits(std::string_view t) {
    for (char c : t)
        if (!isDigit(c)) return false;
    return !t.empty();
}

// The words that may open a move list, as in the UCI "position" command.
bool moveListWord(std::string_view t) { return t == "position" || t == "startpos" || t == "fen" || t == "moves"; }

// ---------------------------------------------------------------------------------

// Symbols (moves, move numbers, results, glyphs) and strings are the tokens of PGN;
// comments, escape lines and variations are skipped, variations at any depth.
class PgnReader {
public:
    explicit PgnReader(GameSink& sink) : sink_(sink) {}

    // Takes spans in bulk where the state allows and leaves the rest to put, one byte at a time.
    // Both routes must keep line_ and lastWasNewline_ alike, or game line numbers and "%" escapes
    // would depend on how the file was split.
    void feed(const char* p, size_t n) {
        const char* const end = p + n;
        while (p < end) {
            // Comments and escape lines are most of some files: pass them in one step.
            if (state_ == State::Brace || state_ == State::RestOfLine) {
                const char stop = state_ == State::Brace ? '}' : '\n';
                const char* at = static_cast<const char*>(std::memchr(p, stop, static_cast<size_t>(end - p)));
                const char* next = at ? at + 1 : end;
                // A brace comment may span lines, so the newlines inside the skipped stretch are
                // counted here.
                line_ += std::count(p, next, '\n');
                // next is at least one past p, so next[-1] is a byte of this piece.
                lastWasNewline_ = next[-1] == '\n';
                if (at) state_ = State::Normal;
                p = next;
                continue;
            }
            if (state_ == State::Symbol) {
                // The common case: the rest of a move or a move number.
                size_t length = length_;  // kept out of memory: a char store may alias it
                for (; p < end && symbolChar(*p); ++p)
                    if (length < MAX_TOKEN) token_[length++] = *p;
                length_ = length;
                // A symbol cut by the end of a piece stays open: "Nf" and then "3" in the next
                // call give "Nf3".
                if (p == end) return;
                lastWasNewline_ = false;
            }
            put(*p++);
        }
    }

    void finish() {
        // The end of the text ends the word it is in: a last move needs no blank after it.
        // Only the start of a result is no word of its own, it is a result cut short.
        if (state_ == State::Symbol) {
            const std::string_view t(token_, length_);
            if (tag_ == Tag::None && depth_ == 0 && !isResult(t) && startsAResult(t)) {
                state_ = State::Normal;
                movetext();
            } else {
                symbol();
            }
        }
        if (state_ == State::String) string();
        if (tag_ != Tag::None) sink_.unclosedTag(line_);
        if (open_) sink_.cutOff();
        endGame(GameResult::Unknown);
    }

private:
    enum class State { Normal, Symbol, String, Brace, RestOfLine };
    // What the open tag waits for: Name a symbol, Value a string, Close the end of the tag with
    // both parts in hand.
    enum class Tag { None, Name, Value, Close };

    static bool isResult(std::string_view t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2"; }
    // What the end of a file leaves of a result it cuts.
    static bool startsAResult(std::string_view t) {
        // Compares t with the opening of each result, so "0-" matches "0-1" while "O-O", with
        // letters, matches none.
        for (std::string_view r : {"1-0", "0-1", "1/2-1/2"})
            if (r.substr(0, t.size()) == t) return true;
        return false;
    }

    // The cast matters where char is signed: a byte above 127 would otherwise index before the
    // table.
    static bool symbolChar(char c) { return symbolChars[static_cast<unsigned char>(c)]; }
    // The full stop is absent, so "1.e4" splits into "1" and "e4"; "-" and "/" are present, so
    // "1/2-1/2" stays whole.
    static constexpr auto symbolChars = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = isAlnum(static_cast<char>(c)) || std::string_view("_+#=:-/!?").find(static_cast<char>(c)) != std::string_view::npos;
        return t;
    }();

    void put(char c) {
        const bool atLineStart = lastWasNewline_;
        lastWasNewline_ = c == '\n';
        if (c == '\n') ++line_;
        if (state_ == State::Symbol) {
            if (symbolChar(c)) {
                if (length_ < MAX_TOKEN) token_[length_++] = c;
                return;
            }
            // The character that ends a symbol has a meaning of its own, such as "]" or "{", so it
            // goes on to normal below.
            symbol();
        } else if (state_ == State::String) {
            if (escaped_) {
                escaped_ = false;
                append(value_, c, MAX_TAG_VALUE);
                return;
            }
            if (c == '\\') {
                escaped_ = true;
                return;
            }
            // A newline closes a string that lacks its quote. It then passes to normal, whose
            // endTag delivers the tag with the value read so far.
            if (c != '"' && c != '\n') {
                append(value_, c, MAX_TAG_VALUE);
                return;
            }
            string();
            if (c == '"') return;
        }
        normal(c, atLineStart);
    }

    void normal(char c, bool atLineStart) {
        if (c == '\n') {
            if (tag_ != Tag::None) sink_.unclosedTag(line_ - 1);  // line_ counts this line end already
            endTag();
            return;
        }
        if (isBlank(c)) return;
        if (c == '%' && atLineStart) {
            state_ = State::RestOfLine;
            return;
        }
        switch (c) {
            case '{': state_ = State::Brace; return;
            case ';': state_ = State::RestOfLine; return;
            case '"':
                state_ = State::String;
                escaped_ = false;
                if (tag_ == Tag::Value) value_.clear();
                return;
            case '[': openTag(); return;
            case ']': endTag(); return;
            case '(':
                if (open_ && tag_ == Tag::None) ++depth_;
                return;
            case ')':
                if (depth_ > 0) --depth_;
                return;
            case '*':
                if (tag_ != Tag::None) return;
                movetext();
                if (depth_ == 0) endGame(GameResult::Unknown);
                return;
            default:
                if (isAlnum(c) || c == '$') {
                    state_ = State::Symbol;
                    token_[0] = c;
                    length_ = 1;
                }
                return;
        }
    }

    // May be called for every tag and token: the sink hears of a game once, until endGame closes
    // it.
    void beginGame() {
        if (open_) return;
        open_ = true;
        sink_.beginGame(line_);
    }

    void endGame(GameResult r) {
        // Lets finish call this freely after a game whose result has already ended it.
        if (!open_) return;
        sink_.endGame(r);
        open_ = inMovetext_ = false;
        depth_ = 0;
        tag_ = Tag::None;
    }

    // A token of the movetext: a game that had moves and no result ends at the next tag.
    void movetext() {
        beginGame();
        inMovetext_ = true;
    }

    void openTag() {
        // The tags of one header follow each other with inMovetext_ false and stay in one game; a
        // tag after moves starts the next.
        if (inMovetext_) endGame(GameResult::Unknown);
        beginGame();
        depth_ = 0;
        tag_ = Tag::Name;
        name_.clear();
    }

    // Runs at "]" and at a newline. A tag still lacking its name or value is dropped, and the
    // reset to None keeps a tag from being delivered twice.
    void endTag() {
        if (tag_ == Tag::Close) sink_.tag(name_, value_);
        tag_ = Tag::None;
    }

    void symbol() {
        state_ = State::Normal;
        const std::string_view t(token_, length_);
        if (tag_ == Tag::Name) {
            name_ = t;
            tag_ = Tag::Value;
            return;
        }
        // A symbol where a quoted value or the closing bracket is due is ignored, not taken for a
        // move.
        if (tag_ != Tag::None) return;
        movetext();
        // The token has already marked the game as having movetext, even though the sink does not
        // see it.
        if (depth_ > 0 || t[0] == '$') return;
        // Castling written "0-0" starts with a digit too, but equals no result and is not all
        // digits, so it goes on to the sink as a move.
        if (isDigit(t[0])) {
            if (allDigits(t)) return;  // a move number
            if (t == "1-0") return endGame(GameResult::WhiteWins);
            if (t == "0-1") return endGame(GameResult::BlackWins);
            if (t == "1/2-1/2") return endGame(GameResult::Draw);
        }
        sink_.move(t);
    }

    void string() {
        state_ = State::Normal;
        if (tag_ == Tag::Value) tag_ = Tag::Close;
    }

    GameSink& sink_;
    State state_ = State::Normal;
    Tag tag_ = Tag::None;
    // Not zero-terminated: length_ tells how much is valid, and it survives between feeds.
    char token_[MAX_TOKEN];
    size_t length_ = 0;
    std::string name_, value_;
    bool escaped_ = false;
    // True at the start, so that "%" as the very first byte opens an escape line.
    bool lastWasNewline_ = true;
    bool open_ = false, inMovetext_ = false;
    int depth_ = 0;
    long line_ = 1;
};

// ---------------------------------------------------------------------------------

class MoveListReader {
public:
    explicit MoveListReader(GameSink& sink) : sink_(sink) {}

    void feed(const char* p, size_t n) {
        for (const char* end = p + n; p < end; ++p) put(*p);
    }

    void put(char c) {
        const bool atLineStart = lastWasNewline_;
        lastWasNewline_ = c == '\n';
        if (c == '\n') {
            // The line break ends an escape line as well. As that line stored no characters, word
            // and endLine then find nothing and no game is reported.
            skipLine_ = false;
            word();
            endLine();
            // Counted after word, so that a game whose first word ends at this newline still gets
            // its own line number.
            ++line_;
            return;
        }
        if (skipLine_ || (atLineStart && c == '%')) {
            skipLine_ = true;  // an escape line, as in PGN
            return;
        }
        if (!isBlank(c)) {
            if (length_ < MAX_TOKEN) token_[length_++] = c;
            return;
        }
        word();
    }

    void finish() {
        word();
        endLine();
    }

private:
    // Start accepts the command words, Fen gathers the fields of a position, and in Moves each
    // word goes to the sink as a move.
    enum class Phase { Start, Fen, Moves };

    // For "position fen F moves e2e4", "position" leaves the phase at Start, "fen" switches to
    // Fen, F is gathered, "moves" delivers the tags, and e2e4 is the first move. A line opening
    // with a move goes straight to Moves.
    void word() {
        if (length_ == 0) return;
        const std::string_view token(token_, length_);
        length_ = 0;
        if (!open_) {
            open_ = true;
            sink_.beginGame(line_);
        }
        if (phase_ == Phase::Fen) {
            if (token == "moves") {
                setUp();
                phase_ = Phase::Moves;
            } else {
                // Words are joined by one blank, however many separated them in the file.
                if (!fen_.empty()) append(fen_, ' ', MAX_TAG_VALUE);
                for (char c : token) append(fen_, c, MAX_TAG_VALUE);
            }
        } else if (phase_ == Phase::Start && moveListWord(token)) {
            if (token == "fen") phase_ = Phase::Fen;
            if (token == "moves") phase_ = Phase::Moves;
        } else {
            phase_ = Phase::Moves;
            sink_.move(token);
        }
    }

    void setUp() {
        sink_.tag("SetUp", "1");
        sink_.tag("FEN", fen_);
        fen_.clear();
    }

    void endLine() {
        if (!open_) return;
        // A line that ends after its FEN, without "moves", still delivers the position, as a game
        // without moves.
        if (phase_ == Phase::Fen) setUp();
        sink_.endGame(GameResult::Unknown);
        open_ = false;
        phase_ = Phase::Start;
    }

    GameSink& sink_;
    Phase phase_ = Phase::Start;
    char token_[MAX_TOKEN];
    size_t length_ = 0;
    std::string fen_;
    bool lastWasNewline_ = true, skipLine_ = false;
    bool open_ = false;
    long line_ = 1;
};

}  // namespace

// ---------------------------------------------------------------------------------

struct GameFileReader::Impl {
    explicit Impl(GameSink& sink) : pgn(sink), moveList(sink) {}

    enum class Kind { Undecided, Pgn, MoveList };

    // Bytes are held one by one until the kind is known. lineComplete then replays them, and the
    // next turn of the loop hands over the rest of this piece in one call.
    void feed(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            if (kind == Kind::Pgn) {
                pgn.feed(data + i, size - i);
                return;
            } else if (kind == Kind::MoveList) {
                moveList.feed(data + i, size - i);
                return;
            } else {
                head += data[i];
                if (data[i] == '\n' || head.size() >= MAX_HEAD) lineComplete(false);
            }
        }
    }

    void finish() {
        // A file without a final newline may still be undecided here; this forces the choice, so
        // one of the two lines below applies.
        if (kind == Kind::Undecided) lineComplete(true);
        if (kind == Kind::Pgn) pgn.finish();
        if (kind == Kind::MoveList) moveList.finish();
    }

    // The kind is decided by the first line with anything on it but blanks or a "%"
    // escape; the bytes held until then go to the chosen reader.
    void lineComplete(bool atEnd) {
        // A UTF-8 byte order mark would hide the first word or a "%" at the line start, so it is
        // left out of both the test and the replay.
        const size_t bom = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        const size_t begin = std::max(lineBegin, bom);
        const std::string_view line = std::string_view(head).substr(std::min(begin, head.size()));
        // An empty view gives npos, so line[0] is read only when there is a character.
        const bool empty = line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos || line[0] == '%';
        if (empty && !atEnd && head.size() < MAX_HEAD) {
            lineBegin = head.size();
            return;
        }
        // Set before the replay below, because feed goes by kind; left undecided, it would gather
        // the same bytes again.
        kind = !empty && firstLineIsMoveList(line) ? Kind::MoveList : Kind::Pgn;
        // Everything held is replayed, blank lines included, which keeps the reader's line numbers
        // true to the file.
        const std::string held = head.substr(std::min(bom, head.size()));
        head = std::string();
        feed(held.data(), held.size());
    }

    // One command word at the front is enough; otherwise each word must be a coordinate move.
    // "e2e4 e7e5" passes, while "1. e4" fails at its first word.
    static bool firstLineIsMoveList(std::string_view line) {
        bool any = false;
        size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && isBlank(line[at])) ++at;
            size_t end = at;
            while (end < line.size() && !isBlank(line[end])) ++end;
            if (end == at) break;
            const std::string_view word = line.substr(at, end - at);
            if (!any && moveListWord(word)) return true;
            if (!isCoordinateMove(word)) return false;
            any = true;
            at = end;
        }
        return any;
    }

    Kind kind = Kind::Undecided;
    std::string head;
    // Offset in head of the line being gathered, so that each test looks at the newest line alone.
    size_t lineBegin = 0;
    PgnReader pgn;
    MoveListReader moveList;
};

GameFileReader::GameFileReader(GameSink& sink) : impl_(std::make_unique<Impl>(sink)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
GameFileReader::~GameFileReader() = default;
void GameFileReader::feed(const char* data, size_t size) { impl_->feed(data, size); }
void GameFileReader::finish() { impl_->finish(); }

int fullMoveNumberOf(std::string_view fen) {
    int field = 0;
    size_t i = 0;
    while (i < fen.size()) {
        while (i < fen.size() && (fen[i] == ' ' || fen[i] == '\t')) ++i;
        if (i == fen.size()) break;
        const size_t start = i;
        while (i < fen.size() && fen[i] != ' ' && fen[i] != '\t') ++i;
        if (++field == 6) {
            const int n = std::atoi(std::string(fen.substr(start, i - start)).c_str());
            return n >= 1 && n <= 9999 ? n : 1;
        }
    }
    return 1;
}
