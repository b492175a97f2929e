// Vector loops over rows of bytes that several families share: mapping
// through a table of 256 bytes, finding a byte above a limit, finding where
// two rows first differ. Each is compiled for every instruction set the
// processor may have (the 256-entry table through the byte permutes of
// AVX-512 VBMI where there are some) and gives what the plain loop gives.
//
//   bytes_lookup(src, dst, n, table)      dst[j] = table[src[j]] for j < n; src may be dst
//   bytes_first_above(p, n, limit)        the first j < n with p[j] > limit, or -1
//   bytes_first_difference(a, b, n)       the first j < n with a[j] != b[j], or n
#pragma once

#include <cstdint>

void bytes_lookup(const uint8_t* src, uint8_t* dst, int n, const uint8_t* table);
int bytes_first_above(const uint8_t* p, int n, uint8_t limit);
int bytes_first_difference(const uint8_t* a, const uint8_t* b, int n);
