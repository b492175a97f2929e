// Local edge, line and point detectors over 3 x 3 neighbourhoods, and the
// windowed range (largest minus smallest value).
//
// The 3 x 3 detectors write only the inner part of the region, rows r0+1 ..
// r1-2 and columns c0+1 .. c1-2, so that every neighbourhood lies inside the
// region; the outer row and column keep what the destination held. A mask is
// written as three rows of three weights, row i-1 first, column j-1 first; its
// response is the sum of weight times pixel in integers.
//
//   image_laplace(src, dst, region)     (0 1 0 / 1 -4 1 / 0 1 0), limited to 0..255
//   image_prewitt(src, dst, region)     |(-1 -1 -1 / 0 0 0 / 1 1 1)| + |(-1 0 1 / -1 0 1 / -1 0 1)|, max 255
//   image_roberts(src, dst, region)     |s[i][j] - s[i+1][j+1]| + |s[i][j+1] - s[i+1][j]|, max 255
//   image_sobel(src, dst, region)       |(-1 -2 -1 / 0 0 0 / 1 2 1)| + |(-1 0 1 / -2 0 2 / -1 0 1)|, max 255
//   image_compass(src, dst, direction, region)      |response of the direction's mask|, max 255
//   image_line_detect(src, dst, direction, region)  response of the direction's mask, 0..255
//   image_point_detect(src, dst, region)  (-1 -1 -1 / -1 8 -1 / -1 -1 -1), limited to 0..255
//   image_range(src, dst, H, W, region)   max - min of the H x W window
//
// Directions are 0, 45, 90 and 135 degrees:
//   compass 0 (-1 -1 -1 / 0 0 0 / 1 1 1)     line 0 (-1 -1 -1 / 2 2 2 / -1 -1 -1)
//          45 (-1 -1 0 / -1 0 1 / 0 1 1)         45 (-1 -1 2 / -1 2 -1 / 2 -1 -1)
//          90 (-1 0 1 / -1 0 1 / -1 0 1)         90 (-1 2 -1 / -1 2 -1 / -1 2 -1)
//         135 (0 -1 -1 / 1 0 -1 / 1 1 0)        135 (2 -1 -1 / -1 2 -1 / -1 -1 2)
//
// Range uses the moving window of the rank filters: rows i - H/2 .. i - H/2 +
// H - 1 (columns likewise), output rows r0 + H/2 .. r1 - H/2 - 1 and columns
// c0 + W/2 .. c1 - W/2 - 1.
//
// src may be dst: neighbourhoods then read pixels already replaced, rows above
// and to the left, as the scan reaches them.
//
// Statuses: 0; -1 a matrix null; -21 region; -70 direction not 0, 45, 90 or
// 135; -24 (range) H < 3, W < 3, (r1 - r0)/2 < H, (c1 - c0)/2 < W, or a window
// side above the window limits.
#pragma once

#include <cstdint>

// The Sobel value of column j of row `mid`, with `up` and `down` the rows
// above and below: |gy| + |gx| of the masks above, limited to 255.
inline uint8_t sobel_pixel(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int j) {
    const int gy = -up[j - 1] - 2 * up[j] - up[j + 1] + down[j - 1] + 2 * down[j] + down[j + 1];
    const int gx = -up[j - 1] + up[j + 1] - 2 * mid[j - 1] + 2 * mid[j + 1] - down[j - 1] + down[j + 1];
    const int s = (gy < 0 ? -gy : gy) + (gx < 0 ? -gx : gx);
    return uint8_t(s > 255 ? 255 : s);
}

int16_t image_laplace(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_prewitt(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_roberts(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_sobel(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_compass(uint8_t** src, uint8_t** dst, int16_t direction, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1);
int16_t image_line_detect(uint8_t** src, uint8_t** dst, int16_t direction, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1);
int16_t image_point_detect(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_range(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1);
