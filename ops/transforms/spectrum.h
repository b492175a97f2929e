// Log-magnitude spectrum display, and linear convolution and correlation of
// two float blocks through zero-padded FFTs.
//
// The block is rows r0..r1-1, columns c0..c1-1 (R x C), checked against the
// image size Y x X; the output lands at (dr, dc).
//
//   spectrum_log_display(re, im, dst, dr, dc, r0, c0, r1, c1)
//       dst(dr + i, dc + j) = integer part of scale * ln(|F| + 1) + 0.5 for the
//       block element of row (i + R/2) mod R and column (j + C/2) mod C, so
//       for even sides the zero frequency lands at (dr + R/2, dc + C/2); scale =
//       255 / ln(max |F| + 1). A transform that is zero everywhere shows as
//       all 0. R and C need not be powers of two.
//   fft_convolve(a, b, out, dr, dc, r0, c0, r1, c1)
//       out(dr + k, dc + l) = sum over m, n of a(m, n) * b(k - m, l - n), the
//       linear convolution of the two blocks, for k < 2R, l < 2C; the last row
//       and column are 0 up to rounding.
//   fft_correlate(a, b, out, dr, dc, r0, c0, r1, c1)
//       out(dr + k, dc + l) = (1 / (R*C)) * sum of a(m + k, n + l) * b(m, n),
//       the biased correlation for lags k, l taken modulo 2R and 2C (k in
//       R..2R-1 is the lag k - 2R). a and b the same matrix gives the
//       auto-correlation; out(0, 0) is then the block's mean square.
//
// The outputs may be the inputs: every block is read before anything is
// written.
//
// Statuses, first failing check wins:
//   -1  a matrix is null
//   -21 the block fails the region check
//   -22 dr < 0, dc < 0, or the output leaves the frame (dr + R > Y or
//       dc + C > X for the spectrum, dr + 2R > Y or dc + 2C > X otherwise)
//   -33 convolution and correlation: R or C is not a power of two (the
//       padded transform is 2R x 2C, at most 16384 x 16384)
//   -10 work storage unavailable
//   0   success; on any other status nothing is written.
#pragma once

#include <cstdint>

int16_t spectrum_log_display(float** re, float** im, uint8_t** dst, int16_t dr, int16_t dc, int16_t r0,
                             int16_t c0, int16_t r1, int16_t c1);
int16_t fft_convolve(float** a, float** b, float** out, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                     int16_t r1, int16_t c1);
int16_t fft_correlate(float** a, float** b, float** out, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                      int16_t r1, int16_t c1);
