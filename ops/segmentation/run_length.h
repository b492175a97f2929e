// Grey-level run-length matrix of a region in one of four directions, and
// six statistics of it.
//
// Directions, in degrees: 0 along rows (left to right), 90 along columns
// (top to bottom), 45 along diagonals toward the upper right ((r, c) ->
// (r - 1, c + 1)), 135 along diagonals toward the upper left ((r, c) ->
// (r - 1, c - 1)); every line ends where it leaves the region. A run is a
// maximal sequence of equal pixels along a line; every region pixel belongs
// to exactly one run.
//
// The matrix M is a row-pointer matrix of 16-bit counts with 256 rows (grey
// levels) and K = max(X, Y) columns (X x Y the image size of
// operation_limits(), so K is the longest run any region can hold): M[g][k]
// is the number of runs of level g and length k + 1.
//
//   run_length_matrix(src, M, direction, r0, c0, r1, c1)
//       Writes all 256 x K cells. A count above 32767 is held at 32767.
//       Statuses, in the order checked: -1 src or M null; -21 region;
//       -90 direction not 0, 45, 90 or 135; -10 no work memory (on these
//       nothing is written); -98 (kRunCountSaturated) some counts were held
//       at 32767, the matrix otherwise complete; 0.
//
// The statistics run over the 256 x K cells in double precision; S is the
// double sum, and every ratio is 0 when S = 0 (an empty region):
//   rl_double_sum(M)               S = sum M(g, k)
//   rl_short_run_emphasis(M)       sum M(g, k) / (k + 1)^2, over S
//   rl_long_run_emphasis(M)        sum M(g, k) * (k + 1)^2, over S
//   rl_grey_level_distribution(M)  sum over g of (sum over k of M)^2, over S
//   rl_run_length_distribution(M)  sum over k of (sum over g of M)^2, over S
//   rl_run_percentage(M)           S / (X * Y), the whole image's size
// Each gives the value of the plain sum in row-major order (g outer, k
// inner) bit for bit. rl_parameters(M, out) gives all six, in that order,
// in one pass.
#pragma once

#include <cstdint>

int16_t run_length_matrix(uint8_t** src, int16_t** M, int16_t direction, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1);
// The number of columns of M, K = max(X, Y).
int run_length_columns();

double rl_double_sum(int16_t** M);
double rl_short_run_emphasis(int16_t** M);
double rl_long_run_emphasis(int16_t** M);
double rl_grey_level_distribution(int16_t** M);
double rl_run_length_distribution(int16_t** M);
double rl_run_percentage(int16_t** M);
void rl_parameters(int16_t** M, double out[6]);
