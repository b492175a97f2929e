// Two-dimensional discrete cosine transform (type II) of a square float
// block and its inverse, and the block-wise transform of an image.
//
//   C(k1, k2) = 4 * sum over n1, n2 < N of x(n1, n2) * cos(pi (2 n1 + 1) k1 / 2N)
//                                                     * cos(pi (2 n2 + 1) k2 / 2N)
//
// and the inverse gives x back from C. A constant block a gives C(0, 0) =
// 4 N^2 a and 0 elsewhere; N = 1 gives C = 4 x.
//
//   dct_twiddles(c, s, N)
//       c(k) = cos(k pi / 2N), s(k) = sin(k pi / 2N) for k < N, with pi the
//       32-bit real 3.1415927 and the angle formed in double precision; the
//       tables of the even-odd routines. 0, or -1 when a table is null.
//   dct2d(x, c, s, rows, cols), idct2d(x, c, s, rows, cols)
//       The top-left N x N block of x (rows = cols = N) replaced by its
//       coefficients, or coefficients by the block, computed on FFTW (one
//       real N x N transform and its half spectrum). The tables are checked,
//       not read: the engine keeps twiddles of its own.
//   dct2d_even_odd, idct2d_even_odd (same arguments)
//       The same by the even-odd reordering method on one N x N complex
//       fft2d_vector_radix with the caller's tables, step by step: the
//       reference of the fast routines. The reordering is
//       v(i, j) = x(rho(i), rho(j)), rho(i) = 2i when 2i < N, else 2(N - i) - 1.
//
// Statuses of the four transforms, first failing check wins; on failure the
// block is unchanged:
//   -1  x, c or s null
//   -34 rows != cols
//   -21 N > Y or N > X (the image size of the operation limits)
//   -33 N is not a power of two in 1..16384
//   -1  the work storage cannot be allocated
//   0   success
//
// Blocks of an image:
//
//   image_dct_blocks(src, coef, B, r0, c0, r1, c1)
//       The region of the grey-level image src, cut into B x B blocks from
//       (r0, c0), each block's coefficients written into the float matrix
//       coef at the block's own place. A partial block at the bottom or the
//       right (a side of the region that is not a multiple of B) is
//       transformed at its own size h x w with the same definition and
//       scaling (2N becoming 2h down the rows and 2w along them), so every
//       pixel of the region has its coefficient.
//   image_idct_blocks(coef, dst, B, r0, c0, r1, c1)
//       The inverse, block by block as above, from copies (coef is not
//       changed); each result becomes a pixel of dst as float_to_image makes
//       it (nearest level, limited to 0..255), so the inverse of the
//       forward transform gives the image back exactly.
//
// Statuses of the block routines, in order; on failure nothing is written:
//   -1  a matrix is null
//   -21 the region fails the region check
//   -33 B is not a power of two in 1..16384
//   -10 the work storage cannot be allocated
//   0   success
#pragma once

#include <cstdint>

int16_t dct_twiddles(float* c, float* s, int16_t n);
int16_t dct2d(float** x, const float* c, const float* s, int16_t rows, int16_t cols);
int16_t idct2d(float** x, const float* c, const float* s, int16_t rows, int16_t cols);
int16_t dct2d_even_odd(float** x, const float* c, const float* s, int16_t rows, int16_t cols);
int16_t idct2d_even_odd(float** x, const float* c, const float* s, int16_t rows, int16_t cols);

int16_t image_dct_blocks(uint8_t** src, float** coef, int16_t block, int16_t r0, int16_t c0, int16_t r1,
                         int16_t c1);
int16_t image_idct_blocks(float** coef, uint8_t** dst, int16_t block, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1);
