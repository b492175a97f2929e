// Non-linear filters over a moving H x W window: weighted and shaped
// medians, order-statistics filters, the harmonic mean, the local adaptive
// (Wiener) and S.A.M filters, and the homomorphic filter.
//
//   image_adaptive_weighted_median(src, dst, wc, b, H, W, region)   weights from the local variance
//   image_weighted_median      (src, dst, wc, H, W, region)         the centre counted wc times
//   image_max_median           (src, dst, H, W, region)             max of the four line medians
//   image_hybrid_median        (src, dst, H, W, region)             median of + median, x median, centre
//   image_multistage_median    (src, dst, H, W, region)             median of centre, max and min line median
//   image_separable_median     (src, dst, H, W, region)             row medians, then column medians
//   image_alpha_trimmed_mean   (src, dst, t, H, W, region)          mean of sorted[t .. N - 1 - t]
//   image_adaptive_l_filter    (src, dst, mu, n, region)            L-filter adapted pixel by pixel
//   image_optimal_l_filter     (src, ref, dst, coef, H, W, region)  least-squares L-filter
//   image_harmonic_mean        (src, dst, H, W, region)             N / sum of 1/x
//   image_local_adaptive       (src, dst, noise, H, W, region)      x - (noise / var)(x - mean)
//   image_sam_filter           (src, dst, sam, H, W, region)        signal-adaptive median
//   image_homomorphic_filter   (src, dst, gl, gh, d0, c, region)    log, FFT high-frequency emphasis, exp
//
// region is r0, c0, r1, c1. The window of output pixel (i, j) covers rows
// i - H/2 .. i - H/2 + H - 1 and columns j - W/2 .. j - W/2 + W - 1 (the
// rank filters' window, ops/filters/rank.h); N = H * W, sorted[] its values
// in ascending order, and the median of a count k is sorted[k/2] (the upper
// middle for even k). Output rows run from r0 + H/2 to r1 - H/2 - 1 and
// columns from c0 + W/2 to c1 - W/2 - 1; the band of the region outside keeps
// the destination's pixels. Only the homomorphic filter writes the whole
// region. A buffer given as source and destination gives the result that
// distinct buffers give.
//
// Real results are rounded, halves up, and limited to 0..255; only the
// alpha-trimmed mean truncates, as the moving average does. A window's mean
// and variance come from exact integer sums S and S2 of its n values:
// mean = S / n and var = (n * S2 - S * S) / (n * n), in double precision.
//
// Definitions:
// - adaptive weighted median: window pixel at distance d from (i, j) weighs
//   max(0, floor(wc - b * d * (var / mean) + 0.5)) (var / mean = 0 when the
//   mean is 0), at most (2^30 - 1) / N so the sums stay exact; the output is
//   the smallest value whose cumulative weight exceeds half the total, the
//   median when every weight is 0.
// - weighted median: the same with the centre weighing wc (>= 1) and every
//   other pixel 1; wc = 1 is the median, wc >= N leaves the image unchanged.
// - max, hybrid and multistage medians: odd square windows, n = H = W. The
//   line medians z1 .. z4 are those of the n pixels of the row, the column
//   and the two diagonals through the centre; max median = max z; multistage
//   = median(centre, max z, min z); hybrid = median(median of the row and
//   the column, median of both diagonals, centre), the centre counted once
//   in each union.
// - separable median: the median of W along each region row at the output
//   columns, then the median of H of those down each output column.
// - alpha-trimmed mean: (sum of sorted[t .. N - 1 - t]) / (N - 2t), truncated.
// - adaptive L-filter: n x n window, raster order over the output pixels;
//   s = the N - 1 neighbours of the centre in ascending order (one instance
//   of the centre's value taken out), a = N - 1 coefficients starting at
//   1 / (N - 1); the output is y = sum a[m] s[m] in double, summed as four
//   partial sums of every fourth m (from m = 0, 1, 2, 3) added as
//   (p0 + p1) + (p2 + p3); then a[m] += g s[m] with
//   g = mu (x - y) / (1 + sum s[m]^2): normalised LMS with the centre as the
//   desired response.
// - optimal L-filter: a = the least-squares coefficients of ref(i, j) on the
//   sorted source windows over all output pixels, solved in double from the
//   exact normal equations; the output is sum a[m] sorted[m], and a is also
//   written to coef[0 .. N - 1].
// - harmonic mean: N / sum (1 / x), rounded exactly (ties of exact fractions
//   go up); 0 when the window holds a 0.
// - local adaptive: x - (noise / var) (x - mean) when var > noise, else the mean.
// - S.A.M: values <= Min or >= Max are left out of the window's median m and
//   variance (all left out: the plain median and variance 0). A centre <= Min
//   or >= Max, or with |x - m| > T, gives m; else m + k (x - m) with
//   k = ca (var - cc) / (var + cb) limited to 0..1, and 0 when var < bt or
//   var + cb <= 0.
// - homomorphic: over the whole region, whose sides must be powers of two:
//   g = ln(1 + f), its 2-D FFT times gl + (gh - gl)(1 - exp(-c D^2 / D0^2))
//   with D the distance of the frequency from zero (wrapped: min(u, R - u)
//   and min(v, C - v)), the inverse transform, exp(g) - 1, stretched
//   linearly so that its minimum becomes 0 and its maximum 255 (a result
//   flat to within the single-precision transforms' rounding gives 0).
//
// Statuses (checked in this order; nothing is written on failure):
//    -1  a matrix is null
//    -2  coef is null (optimal L-filter)
//   -21  region invalid
//   -33  a side of the region is not a power of two (homomorphic filter)
//   -24  H < 3, W < 3, (r1 - r0)/2 < H, (c1 - c0)/2 < W, H or W above the
//        window limits; H != W or H even (max, hybrid, multistage medians);
//        N above the vector length (optimal L-filter)
//   -25  wc < 1 (weighted median); t < 0 or 2t >= N (alpha-trimmed mean)
//   -80  noise < 0 (local adaptive filter)
//   -90  mu outside 0..2 (adaptive L-filter); a parameter not finite
//        (adaptive weighted median, S.A.M, homomorphic); D0 <= 0 (homomorphic)
//   -10  work storage unavailable
//  -110  the normal equations of the optimal L-filter are singular (kSingularSystem)
#pragma once

#include <cstdint>

// The S.A.M filter's settings: threshold T, the gain constants ca, cb, cc,
// the variance floor bt, and the signal bounds Min and Max.
struct SamParameters {
    float threshold, ca, cb, cc, bt;
    int16_t min, max;
};

int16_t image_adaptive_weighted_median(uint8_t** src, uint8_t** dst, int16_t wc, float b, int16_t h,
                                       int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_weighted_median(uint8_t** src, uint8_t** dst, int16_t wc, int16_t h, int16_t w, int16_t r0,
                              int16_t c0, int16_t r1, int16_t c1);
int16_t image_max_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                         int16_t r1, int16_t c1);
int16_t image_hybrid_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1);
int16_t image_multistage_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                                int16_t r1, int16_t c1);
int16_t image_separable_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                               int16_t r1, int16_t c1);
int16_t image_alpha_trimmed_mean(uint8_t** src, uint8_t** dst, int16_t t, int16_t h, int16_t w, int16_t r0,
                                 int16_t c0, int16_t r1, int16_t c1);
int16_t image_adaptive_l_filter(uint8_t** src, uint8_t** dst, float mu, int16_t n, int16_t r0, int16_t c0,
                                int16_t r1, int16_t c1);
int16_t image_optimal_l_filter(uint8_t** src, uint8_t** ref, uint8_t** dst, float* coef, int16_t h, int16_t w,
                               int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_harmonic_mean(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1);
int16_t image_local_adaptive(uint8_t** src, uint8_t** dst, float noise, int16_t h, int16_t w, int16_t r0,
                             int16_t c0, int16_t r1, int16_t c1);
int16_t image_sam_filter(uint8_t** src, uint8_t** dst, const SamParameters& sam, int16_t h, int16_t w,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1);

// ops/filters/homomorphic.cpp
int16_t image_homomorphic_filter(uint8_t** src, uint8_t** dst, float gamma_low, float gamma_high, float d0,
                                 float c, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
