// Two-dimensional DFT of a square complex block by the polynomial transform:
// the column transform done with shifts and sign changes of whole rows
// instead of complex twiddle multiplications.
//
//   fft2d_polynomial(re, im, inverse, N, M)
//       The top-left N x N block of the pair (N = M) replaced by its 2-D DFT
//       with the sign and scaling of fft2d: forward s = -1, unscaled;
//       inverse s = +1, divided by N * M.
//       1. Column k of every row times exp(-i k theta), theta = s pi / M.
//       2. polynomial_transform_rows.
//       3. Column k times exp(+i k theta), then every row's DFT of length M
//          (the radix-2 butterflies of fft_radix2, twiddles of 2 theta).
//       4. Column k: the value of row j moves to row j (2k + 1) mod N.
//   polynomial_transform_rows(re, im, N, M)
//       Row m of the N x M block read as the polynomial x_m(z) = sum over n
//       of x(m, n) z^n with complex coefficients, modulo z^M + 1: the rows
//       put in bit-reversed order, then for h = 1, 2, 4, ... < N radix-2
//       butterflies of rows e and e + h, the second first multiplied by
//       z^((N/h) i), i = e mod 2h (a shift by that many places, the wrapped
//       elements' signs changed). For N = M that makes row k
//         Y_k(z) = sum over m < N of x_m(z) z^(2mk)  modulo z^M + 1.
//       The rows move; the row tables of the matrices are left as they were
//       (the store packs its rows into fixed blocks).
//
// Statuses, first failing check wins; on failure nothing is written:
//   -1  a matrix is null
//   -21 N > Y or M > X (the image size of the operation limits)
//   -34 fft2d_polynomial: N != M (the result would not be the DFT)
//   -33 N or M is not a power of two in 1..16384
//   -10 the work storage cannot be allocated
//   0   success
#pragma once

#include <cstdint>

int16_t fft2d_polynomial(float** re, float** im, int16_t inverse, int16_t n, int16_t m);
int16_t polynomial_transform_rows(float** re, float** im, int16_t n, int16_t m);
