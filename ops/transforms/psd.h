// Power spectral density estimates of a grey-level image: Blackman-Tukey
// (the transform of the windowed auto-correlation) and autoregressive (a 2-D
// non-symmetric half-plane model fitted by its normal equations).
//
// The source is read from its top-left corner, rows 0..R-1 and columns
// 0..C-1; the estimates are float matrices with the zero frequency at (0, 0)
// (not centred), lags and frequencies in FFT order: of N rows, row i is lag i
// for i < N/2 and lag -(N - i) otherwise.
//
//   psd_blackman_tukey(src, out, wy, wx, R, C)
//       out (2R x 2C) = real part of the forward FFT of the biased 2R x 2C
//       auto-correlation of the block, weighted by the Bartlett window of
//       half-widths wy (rows) and wx (columns).
//       -1; -21 R or C negative or beyond Y, X; -22 2R > Y or 2C > X;
//       -24 wy or wx is 0; -10. Any size (an empty block writes nothing).
//   lag_window_bartlett(in, out, wy, wx, N, M)
//       out = in * w where w = wr * (1 - |l|/wx) > 0 and 0 elsewhere, with
//       the row weight wr = (1 - |k|/wy)+, over N x M lags in FFT order: for
//       positive half-widths the separable triangle. A negative half-width
//       is taken as it stands (its weights grow with the lag). in may be
//       out. -1; -24 wy or wx is 0.
//   psd_autoregressive(src, out, R, C, ny, nxr, nxl)
//       out (R x C) = s2 / |A(u, v)|^2, A the FFT of the fitted coefficients
//       (a(k, l) at row k mod R, column l mod C; coefficients that fall on one
//       element add up), s2 the prediction-error variance.
//       -1; -21; -90 a support size negative; -25 the normal equations would
//       have more than vector_length positions; -10; -97 the model cannot
//       be fitted. Any size (an empty block writes nothing).
//   ar_fit_normal_equations(src, R, C, ny, nxr, nxl, coefficients, noise_variance)
//       The model on the support {(0, l): 1 <= l <= nxr} and
//       {(k, l): 1 <= k <= ny, -nxl <= l <= nxr}: coefficients receives
//       (ny + 1)(nxl + nxr + 1) - nxl values, a(0, 0) = 1 first, then (0, 1)
//       .. (0, nxr), then row by row (k, -nxl) .. (k, nxr); noise_variance
//       receives r(0, 0) + sum over the support of a(k, l) r(k, l).
//       -1; -21; -90; -25; -10; -97.
//   autocorrelation_lag(a, b, R, C, k, l)
//       (1/(R*C)) * sum of a(i, j) * b(i + k, j + l) over the positions where
//       both lie in the R x C corner; the sum is kept in single precision.
//       0 when a matrix is null.
//   solve_gauss_pivot(A, rhs, x, first, last)
//       Solves A x = rhs on rows and columns first..last-1 by elimination with
//       partial pivoting, in single precision; A and rhs are overwritten.
//       0; -1 a pointer is null; -97 a pivot is zero or not finite (x is then
//       not written).
//
// The model cannot be fitted (-97) when the normal equations are singular
// (an all-zero image, for one) or when the variance or an output value is
// not finite; nothing is written then.
#pragma once

#include <cstdint>

enum : int16_t {
    kModelNotFittable = -97,
};

int16_t psd_blackman_tukey(uint8_t** src, float** out, int16_t wy, int16_t wx, int16_t rows, int16_t cols);
int16_t lag_window_bartlett(float** in, float** out, int16_t wy, int16_t wx, int n, int m);
int16_t psd_autoregressive(uint8_t** src, float** out, int16_t rows, int16_t cols, int16_t ny, int16_t nxr,
                           int16_t nxl);
int16_t ar_fit_normal_equations(uint8_t** src, int16_t rows, int16_t cols, int16_t ny, int16_t nxr,
                                int16_t nxl, float* coefficients, float* noise_variance);
double autocorrelation_lag(uint8_t** a, uint8_t** b, int rows, int cols, int k, int l);
int16_t solve_gauss_pivot(float** a, float* rhs, float* x, int first, int last);
