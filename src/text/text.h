// SPDX-License-Identifier: GPL-3.0-or-later
// Small text helpers for reading commands: blanks, words, numbers and letter case.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace text {
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace text

// Whether `text` begins with `prefix`, ASCII letters compared without regard to case
// (strncasecmp over the prefix's length, which not every C library has).
inline bool startsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (text::lowerAscii(*text) != text::lowerAscii(*prefix)) return false;
    }
    return true;
}

namespace text {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline const char* skipBlanks(const char* t) {
    while (isBlank(*t)) ++t;
    return t;
}

// `p` moved on by `n` characters, but never past the end of its text.
inline const char* advance(const char* p, size_t n) {
    while (n-- && *p) ++p;
    return p;
}

// `p`, which begins with `keyword`, moved past it (never past the end of its text).
template <size_t N>
inline const char* past(const char* p, const char (&)[N]) {
    return advance(p, N - 1);
}

// The next word of `text` into `word` (at most `capacity` - 1 characters, empty at the
// end); returns the text after the whole word.
inline const char* nextWord(const char* text, char* word, size_t capacity) {
    const char* t = skipBlanks(text);
    size_t n = 0;
    for (; *t && !isBlank(*t); ++t)
        if (n + 1 < capacity) word[n++] = *t;
    word[n] = 0;
    return t;
}

// The first word of `line` into `word` (at most `capacity` - 1 characters).
inline void firstWord(const char* line, char* word, size_t capacity) { nextWord(line, word, capacity); }

// Whether `a` and `b` are the same text, ASCII letters compared without regard to case.
inline bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

// Whether `word` begins with `name`, compared over the name's length without regard
// to ASCII letter case.
inline bool startsWith(const char* word, const char* name) { return startsWithIgnoringCase(word, name); }

// Digits at `t` as a number held within the range of int, the sign applied; `t` moves
// past them.
inline int saturatedDigits(const char*& t, bool negative) {
    long long v = 0;
    for (; *t >= '0' && *t <= '9'; ++t) {
        v = v * 10 + (*t - '0');
        if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

// A decimal integer as the C library reads one (leading blanks, a sign, digits), held
// within the range of int; 0 when there is no number.
inline int readInt(const char* t) {
    while (*t == ' ' || *t == '\t') ++t;
    bool negative = false;
    if (*t == '+' || *t == '-') negative = *t++ == '-';
    return saturatedDigits(t, negative);
}

// The whole of `t` as a decimal number from `low` to `high` (strtol's form: leading
// blanks and a sign); false, `value` then unspecified, for anything else.
inline bool readWholeNumber(const char* t, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(t, &end, 10);
    return end != t && *end == 0 && value >= low && value <= high;
}

// The next number as scanf's "%d" takes one (white space of any kind, a sign, at least
// one digit), held within the range of int. False, with `t` and `value` untouched, when
// no number stands there.
inline bool scanInt(const char*& t, int& value) {
    const char* p = t;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    value = saturatedDigits(p, negative);
    t = p;
    return true;
}

// JSON string text of bytes from a file or a page: quotes, backslashes and control bytes
// escaped; other bytes pass as they are (the reader takes the text as UTF-8).
inline std::string jsonQuoted(std::string_view t) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : t) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace text
