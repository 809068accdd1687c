// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the network, and the accumulator updates and output sum with vector code for
// AVX2 (chosen when the processor has it), SSE2 (every x86-64), WebAssembly SIMD (when
// the build enables it) and a plain form for everything else. All give the same
// integers: int16 sums wrap alike, and the output sum is exact in int32.
#include "nnue/nnue.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#define VORN_NNUE_X86 1
#if defined(__GNUC__) || defined(__clang__)
// The per-function target attribute and the __builtin_cpu_* calls used below are GCC and Clang
// extensions, so another x86 compiler gets the SSE2 kernels only.
#define VORN_NNUE_AVX2 1
#endif
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VORN_NNUE_WASM 1
#endif

// From the source that the build generates from the network file.
extern const unsigned char vornEmbeddedNetwork[];
extern const size_t vornEmbeddedNetworkSize;

namespace nnue {
namespace {

// Each row of featureWeights is the column of HIDDEN numbers that one feature adds to an
// accumulator, so an update needs just a pointer to a row. The first HIDDEN outputWeights belong
// to the side to move, the rest to the opponent.
struct Network {
    alignas(64) int16_t featureWeights[INPUTS][HIDDEN];
    alignas(64) int16_t featureBias[HIDDEN];
    alignas(64) int16_t outputWeights[2 * HIDDEN];
    int32_t outputBias;
    int32_t qb;
    int32_t scale;
};
// load() replaces it with no lock, so no evaluation may run meanwhile. Accumulators summed before
// a load hold the old weights and must be reset after it.
Network net;
Network staging;  // a file is read into this first, so that a bad one leaves `net` alone

// Assembling the value byte by byte gives the same result on any host byte order and needs no
// alignment. The casts come before the shifts because a byte of 128 or more shifted by 24 would
// not fit a signed int.
uint32_t get32(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
// The two bytes make 0 to 65535 and the cast brings back the sign: FF FF becomes -1.
int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

uint32_t fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// The feature of a man (piece code, board square) in the view of `side`.
inline int feature(int side, int piece, int sq) {
    // White men have odd codes and Black men even ones, in pairs by kind. Code 4, a black man of
    // kind 1, at bit 57 is feature (6 + 1) * 64 + 57 = 505 for White, but (0 + 1) * 64 + (57 ^ 56)
    // = 65 for Black, who sees it as his own on a board mirrored by rank.
    const bool black = piece % 2 == 0;
    const int kind = (piece - 1) / 2;
    const bool own = black == (side == BLACK);
    const int b = bitIndex[sq];
    return ((own ? 0 : 6) + kind) * 64 + (side == WHITE ? b : b ^ 56);
}

// ---------------------------------------------------------------------------------
// Kernels: out = in + the added columns - the removed ones; the output sum of one view
// ---------------------------------------------------------------------------------

using Column = const int16_t*;

// The sum is built in int and cut to 16 bits at the end, which equals wrapping at every step as
// the vector forms do. Each element is read before it is written, so `out` may be the same array
// as `in`; refresh() relies on that.
[[maybe_unused]] void updatePortable(int16_t* out, const int16_t* in, const Column* add, int adds, const Column* sub, int subs) {
    for (int i = 0; i < HIDDEN; ++i) {
        int v = in[i];
        for (int a = 0; a < adds; ++a) v += add[a][i];
        for (int s = 0; s < subs; ++s) v -= sub[s][i];
        out[i] = static_cast<int16_t>(v);
    }
}

// The clamp to 0..QA is what keeps the total in range: at worst 256 * 255 * 32768 = 2139095040,
// just under the int32 limit of 2147483647. A larger HIDDEN or QA would break this in every
// kernel.
[[maybe_unused]] int32_t dotPortable(const int16_t* acc, const int16_t* w) {
    int32_t sum = 0;
    for (int i = 0; i < HIDDEN; ++i) {
        const int v = acc[i] < 0 ? 0 : acc[i] > QA ? QA : acc[i];
        sum += v * w[i];
    }
    return sum;
}

#if defined(VORN_NNUE_X86)
void updateSse2(int16_t* out, const int16_t* in, const Column* add, int adds, const Column* sub, int subs) {
    // There is no loop for a remainder, so HIDDEN must stay a multiple of 8 here and of 16 in the
    // AVX2 form.
    for (int i = 0; i < HIDDEN; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        for (int a = 0; a < adds; ++a) v = _mm_add_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(add[a] + i)));
        for (int s = 0; s < subs; ++s) v = _mm_sub_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub[s] + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
}

int32_t dotSse2(const int16_t* acc, const int16_t* w) {
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(QA);
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < HIDDEN; i += 8) {
        const __m128i v = _mm_min_epi16(_mm_max_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)), zero), top);
        // madd multiplies eight pairs of int16 and adds neighbouring products into four int32
        // lanes. With one factor at most 255, no such pair can overflow.
        sum = _mm_add_epi32(sum, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i))));
    }
    // 0x4E swaps the two halves and 0xB1 swaps neighbours, so lane 0 ends up with the total: lanes
    // 1, 2, 3, 4 become 4, 6, 4, 6 and then 10 everywhere.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}
#endif

#if defined(VORN_NNUE_AVX2)
// The attribute allows AVX2 instructions in this function alone, while the rest of the program
// still runs on older processors. It may therefore be called only after pickKernels() has found
// AVX2.
__attribute__((target("avx2"))) void updateAvx2(int16_t* out, const int16_t* in, const Column* add, int adds,
                                                const Column* sub, int subs) {
    for (int i = 0; i < HIDDEN; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        for (int a = 0; a < adds; ++a)
            v = _mm256_add_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(add[a] + i)));
        for (int s = 0; s < subs; ++s)
            v = _mm256_sub_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sub[s] + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
}

__attribute__((target("avx2"))) int32_t dotAvx2(const int16_t* acc, const int16_t* w) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(QA);
    __m256i sum = _mm256_setzero_si256();
    for (int i = 0; i < HIDDEN; i += 16) {
        const __m256i v =
            _mm256_min_epi16(_mm256_max_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i)), zero), top);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i))));
    }
    // The upper four lanes are added to the lower four, after which the fold is the same as in
    // dotSse2.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}
#endif

#if defined(VORN_NNUE_WASM)
void updateWasm(int16_t* out, const int16_t* in, const Column* add, int adds, const Column* sub, int subs) {
    for (int i = 0; i < HIDDEN; i += 8) {
        v128_t v = wasm_v128_load(in + i);
        for (int a = 0; a < adds; ++a) v = wasm_i16x8_add(v, wasm_v128_load(add[a] + i));
        for (int s = 0; s < subs; ++s) v = wasm_i16x8_sub(v, wasm_v128_load(sub[s] + i));
        wasm_v128_store(out + i, v);
    }
}

int32_t dotWasm(const int16_t* acc, const int16_t* w) {
    const v128_t zero = wasm_i16x8_splat(0), top = wasm_i16x8_splat(QA);
    v128_t sum = wasm_i32x4_splat(0);
    for (int i = 0; i < HIDDEN; i += 8) {
        const v128_t v = wasm_i16x8_min(wasm_i16x8_max(wasm_v128_load(acc + i), zero), top);
        // This has the same effect as SSE2's madd: products of neighbouring int16 lanes are added
        // into int32 lanes.
        sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(v, wasm_v128_load(w + i)));
    }
    return wasm_i32x4_extract_lane(sum, 0) + wasm_i32x4_extract_lane(sum, 1) + wasm_i32x4_extract_lane(sum, 2) +
           wasm_i32x4_extract_lane(sum, 3);
}
#endif

struct Kernels {
    void (*update)(int16_t*, const int16_t*, const Column*, int, const Column*, int);
    int32_t (*dot)(const int16_t*, const int16_t*);
    const char* name;
};

Kernels pickKernels() {
#if defined(VORN_NNUE_AVX2)
    __builtin_cpu_init();  // this runs before main, perhaps before the library's own set-up
    if (__builtin_cpu_supports("avx2")) return {updateAvx2, dotAvx2, "avx2"};
#endif
#if defined(VORN_NNUE_X86)
    return {updateSse2, dotSse2, "sse2"};
#elif defined(VORN_NNUE_WASM)
    return {updateWasm, dotWasm, "wasm-simd"};
#else
    return {updatePortable, dotPortable, "portable"};
#endif
}
// Set during start-up, so code that runs before main in another source file must not count on the
// kernels being chosen already.
const Kernels kernels = pickKernels();

bool loadEmbeddedOnce() {
    std::string error;
    if (load(vornEmbeddedNetwork, vornEmbeddedNetworkSize, error)) return true;
    std::fprintf(stderr, "the built-in network is broken: %s\n", error.c_str());
    return false;
}
// Nothing needs the value; the variable exists so that its initializer loads the built-in network
// before main. It must stay below `net` and `staging`.
[[maybe_unused]] const bool embeddedLoaded = loadEmbeddedOnce();

}  // namespace

bool load(const uint8_t* data, size_t size, std::string& error) {
    // Checking the size first keeps every later read at a fixed offset inside the data.
    if (size != FILE_SIZE) {
        error = "size " + std::to_string(size) + " bytes, a network of this engine has " + std::to_string(FILE_SIZE);
        // A file of another version often has another size too, so the version is the more useful
        // reason when the magic matches. The test for 12 bytes must come first, since the magic
        // and version are read from them.
        if (size >= 12 && std::memcmp(data, "VORNNNUE", 8) == 0 && get32(data + 8) != FILE_VERSION)
            error = "version " + std::to_string(get32(data + 8)) + ", this engine reads version " +
                    std::to_string(FILE_VERSION);
        return false;
    }
    if (std::memcmp(data, "VORNNNUE", 8) != 0) {
        error = "not a network file of this engine";
        return false;
    }
    if (get32(data + 8) != FILE_VERSION) {
        error = "version " + std::to_string(get32(data + 8)) + ", this engine reads version " + std::to_string(FILE_VERSION);
        return false;
    }
    const uint32_t inputs = get32(data + 12), hidden = get32(data + 16), qa = get32(data + 20), qb = get32(data + 24),
                   scale = get32(data + 28);
    // The numbers are compared unsigned, so one stored as negative looks huge and is refused. The
    // lower bound on qb also keeps the division in evaluate() away from zero.
    if (inputs != INPUTS || hidden != HIDDEN || qa != QA || qb < 1 || qb > 1 << 14 || scale < 1 || scale > 10000) {
        error = "a network of another shape or scaling";
        return false;
    }
    if (fnv1a(data, size - 4) != get32(data + size - 4)) {
        error = "checksum mismatch (a damaged file)";
        return false;
    }
    // The header is 8 bytes of magic and six 4-byte numbers. The three loops advance p through all
    // the int16 weights in file order, leaving it on the output bias.
    const uint8_t* p = data + 32;
    for (int f = 0; f < INPUTS; ++f)
        for (int i = 0; i < HIDDEN; ++i, p += 2) staging.featureWeights[f][i] = get16(p);
    for (int i = 0; i < HIDDEN; ++i, p += 2) staging.featureBias[i] = get16(p);
    for (int i = 0; i < 2 * HIDDEN; ++i, p += 2) staging.outputWeights[i] = get16(p);
    staging.outputBias = static_cast<int32_t>(get32(p));
    staging.qb = static_cast<int32_t>(qb);
    staging.scale = static_cast<int32_t>(scale);
    net = staging;
    return true;
}

bool loadFile(const char* path, std::string& error) {
    platform::ReadOpen status = platform::ReadOpen::Opened;
    std::FILE* f = platform::openRegularFile(path, 1 << 24, status);
    if (!f) {
        error = status == platform::ReadOpen::Missing      ? "no such file"
                : status == platform::ReadOpen::NotRegular ? "not a regular file"
                                                           : "far too large for a network";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error, so the error flag has to be asked for, and
    // before fclose ends the stream.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot be read";
        return false;
    }
    // An empty or cut-off file is turned away by the size check in load().
    return load(bytes.data(), bytes.size(), error);
}

void loadEmbedded() { loadEmbeddedOnce(); }
const uint8_t* embeddedData() { return vornEmbeddedNetwork; }
size_t embeddedSize() { return vornEmbeddedNetworkSize; }
const char* kernelName() { return kernels.name; }

void refresh(const Position& at, Accumulator& acc) {
    for (int side = 0; side < 2; ++side) {
        Column add[2];
        int adds = 0;
        std::memcpy(acc.v[side], net.featureBias, sizeof acc.v[side]);
        for (int b = 0; b < 64; ++b) {
            const int sq = squareOfBit[b];
            const int p = at.board[sq].piece;
            if (p == EMPTY || p == OFFBOARD) continue;
            // Columns go in two at a time, so the accumulator is loaded and stored once for every
            // two men.
            add[adds++] = net.featureWeights[feature(side, p, sq)];
            if (adds == 2) {
                kernels.update(acc.v[side], acc.v[side], add, adds, nullptr, 0);
                adds = 0;
            }
        }
        // With an odd number of men one column is left: 31 men make 15 pairs and this last one.
        if (adds) kernels.update(acc.v[side], acc.v[side], add, adds, nullptr, 0);
    }
}

int evaluate(const Position& at, const Accumulator& acc) {
    const int us = at.side, them = us ^ 1;
    // The two outputs together can exceed int32, so the sum is taken in 64 bits. With qb 64 and
    // scale 400, a sum of 16320 gives 16320 * 400 / (255 * 64) = 400; the division rounds towards
    // zero.
    const int64_t sum = int64_t{kernels.dot(acc.v[us], net.outputWeights)} +
                        kernels.dot(acc.v[them], net.outputWeights + HIDDEN) + net.outputBias;
    return static_cast<int>(sum * net.scale / (int64_t{QA} * net.qb));
}

void reset(const Position& at, Stack& s, int ply) {
    refresh(at, s.entry[ply].acc);
    s.entry[ply].ready = true;
}

// Must run before the move is made, because the mover, the victim and the castling rook are read
// from the board as it stands. No move changes more than two men, hence the arrays of two.
void push(const Position& at, Stack& s, int ply, Move m) {
    StackEntry& e = s.entry[ply + 1];
    const int from = moveFrom(m), to = moveTo(m);
    const int p = at.board[from].piece;
    // Drops whatever an earlier move at this ply left in the entry; otherwise evaluate() would
    // take its old sums as current.
    e.ready = false;
    e.adds = 1;
    e.subs = 1;
    e.subPiece[0] = static_cast<uint8_t>(p);
    e.subSquare[0] = static_cast<uint8_t>(from);
    e.addSquare[0] = static_cast<uint8_t>(to);
    e.addPiece[0] = static_cast<uint8_t>(p);
    if (m & MF_PROMOTE) {
        const bool white = p % 2 == 1;
        const int np = (m & MF_PROMO_Q) ? wQ : (m & MF_PROMO_R) ? wR : (m & MF_PROMO_B) ? wB : wN;
        // The black code is one above the white one. The pawn is still what leaves `from`; only
        // the man arriving changes.
        e.addPiece[0] = static_cast<uint8_t>(white ? np : np + 1);
    }
    // The pawn taken en passant stands one step behind the empty target square, so the capture
    // test on `to` below would miss it.
    if (m & MF_EP) {
        const int victim = to - pawnStep(at.side);
        e.subPiece[1] = static_cast<uint8_t>(at.board[victim].piece);
        e.subSquare[1] = static_cast<uint8_t>(victim);
        e.subs = 2;
    } else if (at.board[to].piece != EMPTY) {
        e.subPiece[1] = static_cast<uint8_t>(at.board[to].piece);
        e.subSquare[1] = static_cast<uint8_t>(to);
        e.subs = 2;
    } else if (m & MF_CASTLE) {
        // The king is already recorded by the first pair; this adds the rook. A king going to G1
        // brings it from H1 to F1.
        const int rookFrom = to == G1 ? H1 : to == C1 ? A1 : to == G8 ? H8 : A8;
        const int rookTo = to == G1 ? F1 : to == C1 ? D1 : to == G8 ? F8 : D8;
        const int rook = at.board[rookFrom].piece;
        e.subPiece[1] = e.addPiece[1] = static_cast<uint8_t>(rook);
        e.subSquare[1] = static_cast<uint8_t>(rookFrom);
        e.addSquare[1] = static_cast<uint8_t>(rookTo);
        e.subs = e.adds = 2;
    }
}

void pushNull(Stack& s, int ply) {
    StackEntry& e = s.entry[ply + 1];
    e.ready = false;
    // With no columns the update merely copies the previous ply's sums. They stay right after a
    // null move, since the features do not depend on who is to move; evaluate() swaps the views
    // instead.
    e.adds = e.subs = 0;
}

int evaluate(const Position& at, Stack& s, int ply) {
    // Back to the nearest entry that is up to date; from far back a fresh sum is cheaper.
    int from = ply;
    while (!s.entry[from].ready && from > 0 && ply - from < 12) --from;
    // At ply 20 the search back stops at ply 8 at the latest. If that is not ready either, only
    // the entry of `ply` can be summed afresh, because `at` shows that position alone; the entries
    // between stay unready.
    if (!s.entry[from].ready) {
        reset(at, s, ply);
        return evaluate(at, s.entry[ply].acc);
    }
    // Goes upwards because each entry builds on the one below. The entries passed become ready
    // too, so other moves tried from those plies start from them. When `ply` was ready already,
    // the loop does nothing.
    for (int k = from + 1; k <= ply; ++k) {
        StackEntry& e = s.entry[k];
        for (int side = 0; side < 2; ++side) {
            Column add[2], sub[2];
            for (int a = 0; a < e.adds; ++a) add[a] = net.featureWeights[feature(side, e.addPiece[a], e.addSquare[a])];
            for (int r = 0; r < e.subs; ++r) sub[r] = net.featureWeights[feature(side, e.subPiece[r], e.subSquare[r])];
            kernels.update(e.acc.v[side], s.entry[k - 1].acc.v[side], add, e.adds, sub, e.subs);
        }
        e.ready = true;
    }
    return evaluate(at, s.entry[ply].acc);
}

void refresh(Accumulator& acc) { refresh(pos, acc); }
int evaluate(const Accumulator& acc) { return evaluate(pos, acc); }
void reset(Stack& s, int ply) { reset(pos, s, ply); }
void push(Stack& s, int ply, Move m) { push(pos, s, ply, m); }
// `pos` must be the position at `ply`: its board feeds a fresh sum, and its side to move decides
// which view gets which output weights.
int evaluate(Stack& s, int ply) { return evaluate(pos, s, ply); }

}  // namespace nnue
