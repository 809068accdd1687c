// SPDX-License-Identifier: GPL-3.0-or-later
// A buffered reader over standard input. The platform layer reads the bytes and says
// whether more wait; a carriage return before a line end is taken as part of it, so
// that CR-LF and LF input read alike.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "session/session.h"

namespace input {
namespace {

constexpr size_t BUFFER_SIZE = 1 << 17;
char buffer[BUFFER_SIZE];
size_t head = 0, tail = 0;  // unread bytes are buffer[head, tail)
bool atEnd = false;         // the descriptor reported end of input or a lasting failure
bool atStart = true;        // nothing read yet, so a byte-order mark may come first

// Pipe or console is decided at the first question and kept for the run; a console then
// loses its window and mouse events.
enum class Source { UNKNOWN, PIPE, CONSOLE };
Source source = Source::UNKNOWN;

Source inputSource() {
    if (source == Source::UNKNOWN) {
        source = platform::inputIsConsole() ? Source::CONSOLE : Source::PIPE;
        if (source == Source::CONSOLE) platform::quietConsole();
    }
    return source;
}

// What the descriptor holds: a count of bytes or events, 0 for nothing, -1 when a read
// would return at once though nothing is known to wait (the end of input, an error).
long waiting() {
    if (inputSource() == Source::PIPE) return platform::pipeBytesWaiting();
    // One event alone is the key-up after a line or a stray key, no command yet.
    const long events = platform::consoleEventsWaiting();
    return events > 1 ? events : 0;
}

size_t held() { return tail - head; }

void compact() {
    if (head == 0) return;
    std::memmove(buffer, buffer + head, held());
    tail -= head;
    head = 0;
}

// A UTF-8 byte-order mark that a Windows program puts before the first command is no
// part of it. False while the bytes held are only the start of one, so that its rest
// must be read before anything is taken.
bool skipByteOrderMark() {
    static const char mark[] = "\xEF\xBB\xBF";
    const size_t n = held() < 3 ? held() : 3;
    if (std::memcmp(buffer + head, mark, n) != 0) {
        atStart = false;
        return true;
    }
    if (n < 3) return false;
    head += 3;
    atStart = false;
    return true;
}

// One read() into the free space. Returns false once the input has ended.
bool fill() {
    if (atEnd) return false;
    compact();
    if (tail == BUFFER_SIZE) return true;  // full: the caller takes what is held
    // A read may wait, and the interface may be waiting for what was written.
    std::fflush(stdout);
    bool got = false;
    for (;;) {
        const long n = platform::readInput(buffer + tail, BUFFER_SIZE - tail);
        if (n > 0) {
            tail += static_cast<size_t>(n);
            got = true;
            if (atStart && !skipByteOrderMark()) continue;
            return true;
        }
        if (n < 0) continue;  // interrupted
        atEnd = true;         // end of input, or an error that a retry would only repeat
        atStart = false;
        return got;           // the start of a mark and then the end: those bytes are input
    }
}

// Whether a read would return at once (with data or with the end of input).
bool descriptorReady() { return atEnd || waiting() != 0; }

// The end of the first held line. Carriage returns just before it are folded into it
// where they stand, by moving the line's text over them, so that every reader (a peek,
// a take, the discard after a peek) sees the same line.
const char* findLineEnd() {
    char* end = static_cast<char*>(std::memchr(buffer + head, '\n', held()));
    if (!end) return nullptr;
    size_t returns = 0;
    while (end - returns > buffer + head && end[-1 - static_cast<long>(returns)] == '\r') ++returns;
    if (returns) {
        const size_t text = static_cast<size_t>(end - (buffer + head)) - returns;
        std::memmove(buffer + head + returns, buffer + head, text);
        head += returns;
    }
    return end;
}

long copyOut(char* line, size_t capacity, size_t n, bool consume) {
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(line, buffer + head, n);
    line[n] = 0;
    if (consume) head += n;
    return static_cast<long>(n);
}

// Pulls in what can be had without blocking until a whole line is held, and shows it.
long lineIfReady(char* line, size_t capacity) {
    while (!findLineEnd() && held() < BUFFER_SIZE && descriptorReady()) {
        if (!fill()) break;
    }
    if (const char* end = findLineEnd()) return copyOut(line, capacity, end - (buffer + head) + 1, false);
    if (held() == BUFFER_SIZE) return copyOut(line, capacity, held(), false);
    if (atEnd) return held() ? copyOut(line, capacity, held(), false) : -1;
    return 0;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool readWord(char* word, size_t capacity) {
    for (;;) {
        while (head < tail && isSpace(buffer[head])) ++head;
        if (head < tail) break;
        if (!fill()) return false;
    }
    size_t n = 0;
    for (;;) {
        while (head < tail && !isSpace(buffer[head])) {
            if (n + 1 < capacity) word[n++] = buffer[head];
            ++head;
        }
        if (head < tail || !fill()) break;
    }
    word[n] = 0;
    return true;
}

long readLine(char* line, size_t capacity) {
    for (;;) {
        const char* end = findLineEnd();
        if (end) return copyOut(line, capacity, end - (buffer + head) + 1, true);
        if (held() >= capacity - 1) return copyOut(line, capacity, held(), true);
        if (!fill()) return held() ? copyOut(line, capacity, held(), true) : -1;
    }
}

long available() {
    long n = static_cast<long>(held());
    if (atEnd) return n ? n : 1;
    const long w = waiting();
    if (w == 0) return n;
    return n + (w > 0 ? w : 1);  // ready with no bytes: the end of input or an error waits
}

void discardLine() {
    const char* end = findLineEnd();
    head = end ? static_cast<size_t>(end - buffer) + 1 : tail;
}
long peekLineIfReady(char* line, size_t capacity) { return lineIfReady(line, capacity); }

void dropRestOfLine() {
    for (;;) {
        if (const char* end = findLineEnd()) {
            head = static_cast<size_t>(end - buffer) + 1;
            return;
        }
        head = tail;
        if (!fill()) return;
    }
}

void restart() {
    head = tail = 0;
    atEnd = false;
    atStart = true;
}

}  // namespace input
