// A buffered reader over descriptor 0 with a small POSIX platform layer under it:
// poll() tells whether bytes or the end of input wait, FIONREAD how many bytes.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/driver.h"

namespace input {
namespace {

constexpr size_t BUFFER_SIZE = 1 << 17;
char buffer[BUFFER_SIZE];
size_t head = 0, tail = 0;  // unread bytes are buffer[head, tail)
bool atEnd = false;         // the descriptor reported end of input or a lasting failure

size_t held() { return tail - head; }

void compact() {
    if (head == 0) return;
    std::memmove(buffer, buffer + head, held());
    tail -= head;
    head = 0;
}

// One read() into the free space. Returns false once the input has ended.
bool fill() {
    if (atEnd) return false;
    compact();
    if (tail == BUFFER_SIZE) return true;  // full: the caller takes what is held
    for (;;) {
        ssize_t n = ::read(0, buffer + tail, BUFFER_SIZE - tail);
        if (n > 0) {
            tail += static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{0, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        atEnd = true;  // end of input, or an error that a retry would only repeat
        return false;
    }
}

// Whether a read() would return at once (with data or with the end of input).
bool descriptorReady() {
    if (atEnd) return true;
    pollfd p{0, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return true;
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

const char* findLineEnd() {
    return static_cast<const char*>(std::memchr(buffer + head, '\n', held()));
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
    if (!descriptorReady()) return n;
    int waiting = 0;
    if (::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0) return n + waiting;
    return n + 1;  // ready with no bytes: the end of input or an error waits
}

void discardLine() {
    const char* end = findLineEnd();
    head = end ? static_cast<size_t>(end - buffer) + 1 : tail;
}
long peekLineIfReady(char* line, size_t capacity) { return lineIfReady(line, capacity); }

}  // namespace input
