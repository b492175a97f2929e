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
