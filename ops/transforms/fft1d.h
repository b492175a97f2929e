// One-dimensional complex FFTs of a vector pair (real parts, imaginary
// parts), in place, for vectors of any power-of-two length.
//
//   fft1d_table(re, im, N, cos_table, sin_table, scale)
//       Bit-reversal permutation, then the radix-2 butterflies of fft_radix2
//       with the caller's tables of N/2 twiddles w(k) = cos_table[k] +
//       i sin_table[k]; the caller builds them as cos and sin of s*2*pi*k/N
//       for the sign s it wants (k < N/2). scale non-zero divides both parts
//       by N afterwards.
//   fft1d(re, im, N, a)
//       a = +1 gives X(k) = sum of x(n) exp(+2*pi*i*k*n/N), unscaled; a = -1
//       gives (1/N) sum of x(n) exp(-2*pi*i*k*n/N). So (+1, -1) is a
//       transform and its inverse. It runs on FFTW (the plans of fft2d's
//       engine, kept per length and direction, and its kept work array).
//
// N = 1 leaves the pair as it is (divided by 1).
//
// Statuses, first failing check wins; on failure nothing is written:
//   fft1d_table:
//     -1  re, im or a table null
//     -33 N is not a power of two (1, 2, 4, ... up to 2^30)
//     0   success
//   fft1d:
//     -1  re or im null
//     -33 N is not a power of two
//     -90 a is neither +1 nor -1
//     -10 the work storage or FFTW's plan cannot be had
//     0   success
#pragma once

#include <cstdint>

int16_t fft1d_table(float* re, float* im, int n, const float* cos_table, const float* sin_table,
                    int16_t scale);
int16_t fft1d(float* re, float* im, int n, int16_t a);

// True when n is a power of two from 1 to 2^30, the lengths both accept.
bool fft1d_size_valid(int n);

// Bit-reversal permutation of a vector pair of power-of-two length n, the
// first step of both routines.
void fft1d_bit_reverse(float* re, float* im, int n);
