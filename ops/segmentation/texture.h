// Second-order texture statistics of a grey-level image for one displacement
// (dx columns to the right, dy rows down): the grey-level difference
// histogram with four parameters and the co-occurrence matrix with five.
//
// A pixel pair is (i, j) and (i + dy, j + dx), both inside the region; the
// pairs used are rows r0 + max(0, -dy) .. r1 - 1 - max(0, dy) and columns
// c0 + max(0, -dx) .. c1 - 1 - max(0, dx), Np = (r1 - r0 - |dy|) * (c1 - c0 - |dx|)
// of them.
//
//   grey_difference_histogram(src, h, dx, dy, r0, c0, r1, c1)
//       h[d] = (number of pairs with |a - b| = d) / Np for d = 0..L-1
//       (L = operation_limits().vector_length); entries from 256 on are 0.
//   co_occurrence_matrix(src, P, dx, dy, r0, c0, r1, c1)
//       P[a][b] = (number of pairs with first pixel a, second pixel b) / T,
//       T the number of pairs, for a, b = 0..255: the top-left 256 x 256 of
//       P, nothing else. Not made symmetric.
//   Both divide each count, as a 32-bit real, by the pair count as a 32-bit
//   real (a division, not a multiplication by the reciprocal).
//   Statuses, in the order checked: -1 src or the vector / matrix null;
//   -21 the region fails the contract's check, |dx| >= c1 - c0 or
//   |dy| >= r1 - r0 (so an empty region is refused and Np >= 1); -10 the
//   work counts cannot be allocated; 0. On any failure nothing is written.
//
// The parameters are 32-bit reals whose sums run in ascending index order
// (rows outer, columns inner for P), every partial sum rounded to 32 bits:
//   gldh_contrast(h)                sum d^2 h(d)
//   gldh_angular_second_moment(h)   sum h(d)^2
//   gldh_entropy(h)                 -sum h ln h over entries above 0.00001
//   gldh_mean(h)                    sum d h(d)
//   (over the L entries of h; the entropy and mean are those of
//   histogram_params.h)
//   glcm_contrast(P)                sum (a - b)^2 P(a, b)
//   glcm_angular_second_moment(P)   sum P(a, b)^2
//   glcm_inverse_difference_moment(P)  sum over a != b of P / ((a - b)^2 + 1)
//   glcm_entropy(P)                 -sum P ln P over elements above 0.00001,
//                                   each term as in histogram_entropy
//   glcm_correlation(P, mean, divisor)
//       sum P(a, b) * (a - mean) * (b - mean), the deviations 32-bit reals
//       and the product taken left to right, then divided by *divisor
//   (over a, b = 0..255; P holds at least 256 x 256 elements).
//   glcm_parameters(P, mean, divisor, out) gives the five in one pass over
//   P: out[0..4] = contrast, angular second moment, inverse difference
//   moment, entropy, correlation, each bit for bit as the routine of its own.
//
//   glcm_row_marginal(P, &mean, &deviation)
//       mean and standard deviation (in double) of the row marginal
//       p(a) = sum over b of P(a, b): the values that make the correlation
//       of P the usual normalised one.
#pragma once

#include <cstdint>

constexpr int kGreyLevels = 256;

int16_t grey_difference_histogram(uint8_t** src, float* hist, int16_t dx, int16_t dy, int16_t r0, int16_t c0,
                                  int16_t r1, int16_t c1);
float gldh_contrast(const float* hist);
float gldh_angular_second_moment(const float* hist);
float gldh_entropy(const float* hist);
float gldh_mean(const float* hist);

int16_t co_occurrence_matrix(uint8_t** src, float** P, int16_t dx, int16_t dy, int16_t r0, int16_t c0,
                             int16_t r1, int16_t c1);
float glcm_contrast(float** P);
float glcm_angular_second_moment(float** P);
float glcm_inverse_difference_moment(float** P);
float glcm_entropy(float** P);
float glcm_correlation(float** P, const float* mean, const float* divisor);
void glcm_parameters(float** P, const float* mean, const float* divisor, float out[5]);
void glcm_row_marginal(float** P, double* mean, double* deviation);
