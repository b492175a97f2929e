// Rank-order filters over a moving H x W window: maximum, minimum, median,
// k-th order statistic and L-filter (a weighted sum of the sorted window).
//
//   image_max_filter   (src, dst, H, W, r0, c0, r1, c1)          largest window value
//   image_min_filter   (src, dst, H, W, r0, c0, r1, c1)          smallest window value
//   image_median_filter(src, dst, H, W, r0, c0, r1, c1)          sorted[N/2]
//   image_order_filter (src, dst, k, H, W, r0, c0, r1, c1)       sorted[k - 1]
//   image_l_filter     (src, dst, coef, H, W, r0, c0, r1, c1)    sum coef[m] * sorted[m]
//
// sorted[] is the window's N = H * W pixels in ascending order. For the output
// pixel (i, j) the window covers rows i - H/2 .. i - H/2 + H - 1 and columns
// j - W/2 .. j - W/2 + W - 1, so even sizes reach one pixel further up and left.
// Output rows run from r0 + H/2 to r1 - H/2 - 1 and columns from c0 + W/2 to
// c1 - W/2 - 1; the band of the region outside that rectangle keeps whatever the
// destination held. The L-filter sum is accumulated in single precision in
// ascending m, limited to 0..255 and its fraction dropped.
//
// With src == dst the filters run in one scan that reads already replaced
// pixels above and to the left, which gives the recursive filter. Distinct
// buffers take faster methods that produce the very same pixels.
//
// Statuses (checked in this order, nothing is written on failure):
//    -1  src or dst null
//    -2  coefficient vector null (L-filter)
//   -21  region invalid
//   -24  H < 3, W < 3, (r1 - r0)/2 < H, (c1 - c0)/2 < W, H or W above the window limits
//   -25  k <= 0 or k > H * W (order filter)
//   -10  work storage unavailable (median, order, L-filter)
#pragma once

#include <cstdint>

int16_t image_max_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                         int16_t r1, int16_t c1);
int16_t image_min_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                         int16_t r1, int16_t c1);
int16_t image_median_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1);
int16_t image_order_filter(uint8_t** src, uint8_t** dst, int16_t k, int16_t h, int16_t w, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1);
int16_t image_l_filter(uint8_t** src, uint8_t** dst, const float* coef, int16_t h, int16_t w, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1);

// The window check shared by every moving-window routine (status -24): true
// when H < 3, W < 3, (r1 - r0)/2 < H, (c1 - c0)/2 < W, H > the window-height
// limit or W > the window-width limit. The region must already be valid.
bool moving_window_invalid(int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
