// First-order statistics of a normalised grey-level histogram p of the
// configured vector length L (operation_limits().vector_length): p[i] is the
// relative frequency of level i.
//
// Sums run over i = 0..L-1 in ascending order in single precision, each
// partial sum rounded to 32 bits, and every routine recomputes the mean (and
// the variance) it needs.
//
//   histogram_mean(p)      m = sum i * p[i]
//   histogram_variance(p)  v = sum (i - m)^2 * p[i]
//   histogram_skewness(p)  sum (i - m)^3 * p[i] / sigma^3, sigma = sqrt(v)
//   histogram_kurtosis(p)  sum (i - m)^4 * p[i] / sigma^4 - 3
//   histogram_entropy(p)   -sum p[i] * ln p[i] over entries above 0.00001
//
// A histogram of one level has no spread: its skewness and kurtosis are 0.
// p must hold L entries.
#pragma once

float histogram_mean(const float* p);
float histogram_variance(const float* p);
float histogram_skewness(const float* p);
float histogram_kurtosis(const float* p);
float histogram_entropy(const float* p);
