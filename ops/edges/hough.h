// The Hough transform for straight lines in a binary edge image (pixels 0
// and 1): every pixel equal to 1 votes for the lines through it in a (theta,
// rho) accumulator of T angles by R distance bins, the accumulator is
// thresholded, and the source pixels on the surviving lines are drawn.
//
//   hough_tables(A, B, T)                          A[k] = cos theta_k, B[k] = sin theta_k
//   hough_accumulate(image, acc, T, R, Y, X, A, B) the votes of the Y x X image
//   hough_threshold(acc, T, R, t)                  each counter becomes 1 when above t, else 0
//   hough_draw_lines(src, dst, acc, Y, X, T, R, A, B)
//       dst = 1 where src is 1 on a line of a cell equal to 1, 0 elsewhere (Y x X)
//
// Angles: theta_k = (k / (T - 1) * 180 - 90) * 0.017453 radians, k = 0 .. T-1,
// from -90 to +90 degrees; A[k] is the cosine of theta_k in double precision,
// B[k] the sine of theta_k rounded to a 32-bit real, both stored as 32-bit reals.
// D = sqrt(Y^2 + X^2) as a 32-bit real. The pixel at row y, column x votes in
// row k at bin j = floor((rho + D) / (2 D) * (R - 1) + 0.5), rho = B[k] x + A[k] y,
// all in single precision in that order; bin j stands for the distance
// rho_j = (j / (R - 1) * 2 - 1) * D. Counters are 32-bit, so a bin holds any
// number of votes. (With tables not made by hough_tables a bin outside
// 0 .. R-1 is taken as the nearest end bin.)
//
// Drawing walks each surviving line along its longer extent, in double
// precision: when |B[k]| >= |A[k]| every row y gives the column
// floor((rho_j - A[k] y) / B[k] + 0.5), otherwise every column x gives the row
// floor((rho_j - B[k] x) / A[k] + 0.5); a position outside the image is
// skipped. So horizontal (theta = 0), vertical and shallow lines are drawn
// with every pixel. src may be dst: the result is the same as with two images.
//
// The routines check nothing: the caller passes tables of T reals, a T x R
// accumulator, Y x X images, T >= 2 and R >= 2. All return 0.
#pragma once

#include <cstdint>

int16_t hough_tables(float* a, float* b, int16_t angles);
int16_t hough_accumulate(uint8_t** image, int32_t** acc, int16_t angles, int16_t bins, int16_t rows,
                         int16_t cols, const float* a, const float* b);
int16_t hough_threshold(int32_t** acc, int16_t angles, int16_t bins, int16_t t);
int16_t hough_draw_lines(uint8_t** src, uint8_t** dst, int32_t** acc, int16_t rows, int16_t cols,
                         int16_t angles, int16_t bins, const float* a, const float* b);
