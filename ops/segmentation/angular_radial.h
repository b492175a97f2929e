// Angular-radial distribution of a square power spectrum.
//
//   angular_radial_distribution(spectrum, radial, angular, rows, cols, c)
//
// The N x N spectrum (N = rows = cols, even; zero frequency at (0, 0)) is
// first centred in place by swapping its quadrants, so the zero frequency
// moves to (N/2, N/2). Both vectors are then cleared over all L entries (L =
// operation_limits().vector_length) and every element (i, j) of the centred
// matrix, rows outer and columns inner, with dy = i - N/2, dx = j - N/2 and
// rho = floor(sqrt(dx^2 + dy^2)) <= N/2 - 1 (inside the inscribed circle),
// is added to radial[rho] and, unless it is the centre, to angular[bin]:
//   theta = atan2(dy, dx) + 3.14159 (in double) for dx != 0,
//           4.712385 for dx = 0 and dy > 0, 1.570796 for dx = 0 and dy < 0;
//   k     = (float)(c * 0.1592356687898089), about c / 2pi;
//   bin   = floor(theta * k) in double. Within about 0.003 radian above the
//           negative horizontal axis theta * k reaches c: those elements go
//           to sector 0, the sector that starts at theta = 0.
// The sums are 32-bit reals, each vector entry adding its elements in raster
// order. The radial vector uses entries 0..N/2-1, the angular one 0..c-1.
//
// Statuses, in the order checked (on each the matrix and the vectors are
// left as they were): -1 a matrix or vector null; -34 rows != cols; -33 N
// odd; -90 c outside 1..256 or above L, N negative or N/2 above L; 0.
#pragma once

#include <cstdint>

constexpr int kMaxAngularSectors = 256;

int16_t angular_radial_distribution(float** spectrum, float* radial, float* angular, int16_t rows,
                                    int16_t cols, int16_t c);

// re = re^2 + im^2 over rows x cols elements from (0, 0), in single
// precision: the unscaled power spectrum of a transform (re, im). -1 a
// matrix null; 0.
int16_t power_spectrum(float** re, float** im, int16_t rows, int16_t cols);
