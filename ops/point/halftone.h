// Binary renderings of a grey-level image: halftone cells and ordered dither.
//
// Checks in order: matrices (-1), region (-21), then the routine's own;
// nothing is written on failure. Source and destination may be the same
// image: the result is the one a separate destination would receive.
//
//   image_halftone(src, dst, n, region)                        writes 0 and 1
//     -62 when n < 4 or n > 16.
//     Cell size s = trunc(sqrt(n) + 0.001) (2 for n = 4..8, 3 for 9..15, 4 for
//     16), grey step g = 256 / n (integer division). For the cells at rows
//     R = r0, r0 + s, ... while R + s <= r1 and columns C = c0, c0 + s, ...
//     while C + s <= c1, k = src[R][C] / g; the first min(k, s*s) pixels of
//     the cell in row-major order become 1, the others 0. Only the cell's
//     top-left pixel counts. Every other region pixel (the partial cells at
//     the right and bottom edges) becomes 0.
//
//   image_dither(src, dst, N, region)                          writes 0 and 255
//     -63 when N < 2 or N > 16. (The threshold matrix needs at most 256 bytes
//     and lives on the stack, so the -10 of a failed allocation never occurs.)
//     Threshold matrix M, N x N bytes, starts at 0. With t = floor(log2 N) and
//     d = 2, t times: h = d / 2 and for p, q in 0..h-1 (p outer)
//       M[p][q] = 4 M[p][q]; M[p+h][q] = M[p][q] + 3;
//       M[p][q+h] = M[p][q] + 2; M[p+h][q+h] = M[p][q] + 1;
//     then d = 2d. This is the recursive Bayer matrix of size 2^t (N = 2:
//     rows 0 2 / 3 1); for an N that is not a power of two only the top-left
//     2^t x 2^t part is filled and the rest of M stays 0. Then every entry
//     becomes trunc(M[p][q] * (255.0f / m)), m the largest entry, the factor
//     and the product 32-bit reals (N = 2: 0 170 / 255 85; N = 4: multiples
//     of 17; N = 8..15: the top entry is 254, as 63 * float(255 / 63) lies
//     just below 255).
//     The whole Y x X destination outside the region becomes 0, and each
//     region pixel 255 when src[i][j] > M[i mod N][j mod N], else 0: the
//     pattern is anchored at the image's (0, 0), not at the region's corner.
#pragma once

#include <cstdint>

#include "ops/contract.h"

enum : int16_t {
    kBadDitherSize = -63,
};

int16_t image_halftone(uint8_t** src, uint8_t** dst, int16_t n, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1);
int16_t image_dither(uint8_t** src, uint8_t** dst, int16_t size, int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1);

// Writes the scaled N x N threshold matrix of image_dither into m (row-major,
// N*N bytes). Returns 0, or -63 for N outside 2..16.
int16_t dither_matrix(int16_t size, uint8_t* m);
