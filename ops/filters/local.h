// Local linear filters: moving average, correlation with a real mask and the
// fixed 3 x 3 sharpening filter.
//
//   image_moving_average(src, dst, H, W, r0, c0, r1, c1)        (window sum) / N, truncated
//   image_mask_convolve (src, dst, mask, H, W, r0, c0, r1, c1)  sum mask[p][q] * window[p][q]
//   image_sharpen       (src, dst, r0, c0, r1, c1)              5c - up - down - left - right
//
// The window and the written rectangle are those of the rank filters
// (ops/filters/rank.h). The moving-average sum is exact; the quotient is
// truncated (eight 2s and one 1 give 1). The mask is applied as stored (no
// flip), accumulated in single precision in row-major window order; the sum
// is limited to 0..255 and its fraction dropped. Sharpen writes rows r0 + 1 ..
// r1 - 2 and columns c0 + 1 .. c1 - 2, limited to 0..255; it has no window
// check, and a region under 3 rows or columns writes nothing.
//
// With src == dst the routines read already replaced pixels above and to the
// left (the recursive filter); distinct buffers take faster methods that
// produce the very same pixels.
//
// Statuses (checked in this order, nothing is written on failure):
//    -1  src or dst null
//    -2  mask null (mask convolution)
//   -21  region invalid
//   -24  H < 3, W < 3, (r1 - r0)/2 < H, (c1 - c0)/2 < W, H or W above the window
//        limits (moving average, mask convolution)
#pragma once

#include <cstdint>

int16_t image_moving_average(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                             int16_t r1, int16_t c1);
int16_t image_mask_convolve(uint8_t** src, uint8_t** dst, float** mask, int16_t h, int16_t w, int16_t r0,
                            int16_t c0, int16_t r1, int16_t c1);
int16_t image_sharpen(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
