// Counting bytes into interleaved tables, for the histogram loops.
//
// One counter per value would make every run of equal bytes a chain of
// increments of one memory cell, each waiting for the last; four tables taken
// in turn keep four chains apart. Eight bytes are read at a time as one word.
// The caller adds the four tables at the end.
#pragma once

#include <cstdint>
#include <cstring>

// ++sub[k & 3][p[k]] for k < n.
inline void count_bytes_4(const uint8_t* p, int n, uint32_t (*sub)[256]) {
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        uint64_t x;
        std::memcpy(&x, p + j, 8);
        ++sub[0][x & 0xFF];
        ++sub[1][(x >> 8) & 0xFF];
        ++sub[2][(x >> 16) & 0xFF];
        ++sub[3][(x >> 24) & 0xFF];
        ++sub[0][(x >> 32) & 0xFF];
        ++sub[1][(x >> 40) & 0xFF];
        ++sub[2][(x >> 48) & 0xFF];
        ++sub[3][x >> 56];
    }
    for (; j < n; ++j) ++sub[0][p[j]];
}

// Counters of count_byte_pairs: two tables of 65536, zeroed by the caller.
constexpr int kPairCounters = 2 * 65536;

// ++pairs[(k / 2) & 1][p[k] | p[k + 1] << 8] for the pairs of the first n & ~7
// bytes; returns how many bytes were counted (the caller counts the rest).
inline int count_byte_pairs(const uint8_t* p, int n, uint32_t* pairs) {
    uint32_t* t0 = pairs;
    uint32_t* t1 = pairs + 65536;
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        uint64_t x;
        std::memcpy(&x, p + j, 8);
        ++t0[x & 0xFFFF];
        ++t1[(x >> 16) & 0xFFFF];
        ++t0[(x >> 32) & 0xFFFF];
        ++t1[x >> 48];
    }
    return j;
}

// counts[v] += the bytes of value v that count_byte_pairs saw.
inline void fold_byte_pairs(const uint32_t* pairs, uint32_t* counts) {
    uint32_t as_low[256] = {};
    for (int hi = 0; hi < 256; ++hi) {
        const uint32_t* a = pairs + hi * 256;
        const uint32_t* b = pairs + 65536 + hi * 256;
        uint32_t row = 0;
        for (int lo = 0; lo < 256; ++lo) {
            const uint32_t c = a[lo] + b[lo];
            row += c;
            as_low[lo] += c;
        }
        counts[hi] += row;
    }
    for (int v = 0; v < 256; ++v) counts[v] += as_low[v];
}
