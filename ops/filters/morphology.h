// Grey-level and binary morphology with a flat H x W rectangle, the top hat
// and the morphological skeleton.
//
//   image_erode        (src, dst, H, W, r0, c0, r1, c1)        minimum over the window
//   image_dilate       (src, dst, H, W, r0, c0, r1, c1)        maximum over the reflected window
//   image_open         (src, dst, H, W, r0, c0, r1, c1)        dilate(erode(src))
//   image_close        (src, dst, H, W, r0, c0, r1, c1)        erode(dilate(src))
//   image_top_hat      (src, dst, H, W, r0, c0, r1, c1)        src - open(src)
//   image_binary_erode (src, dst, H, W, r0, c0, r1, c1)        image_erode of a 0/1 image
//   image_binary_dilate(src, dst, H, W, r0, c0, r1, c1)        image_dilate of a 0/1 image
//   image_binary_open  (src, tmp, dst, H, W, r0, c0, r1, c1)   erode src into tmp, dilate tmp into dst
//   image_binary_close (src, tmp, dst, H, W, r0, c0, r1, c1)   dilate src into tmp, erode tmp into dst
//   image_skeleton     (src, dst, orders, r0, c0, r1, c1)      skeleton of a 0/1 image
//
// Every pixel of the region is written. The erosion window of (i, j) covers
// rows i - H/2 .. i - H/2 + H - 1 and columns j - W/2 .. j - W/2 + W - 1 (the
// window of the rank filters); the dilation window is its reflection, rows
// i - (H - 1 - H/2) .. i + H/2 and columns alike, so that opening and closing
// are idempotent for even sizes too. Windows are clipped to the region: a
// pixel near its edge takes the extreme of the part of the window inside it
// (the same as repeating the region's edge pixels outwards).
//
// The binary routines give exactly the grey-level results on an image of 0s
// and 1s, on bits packed 64 to a word; open and close write the first step
// over the region of tmp and the second over the region of dst (tmp may be
// any of the buffers, or a third).
//
// Skeleton: with B the 3 x 3 square and X eroded k times by B written X(k),
// the skeleton is the union over k of S(k) = X(k) - open(X(k), B); here the
// pixels outside the region count as 0 (so the region's border erodes).
// dst receives 1 on the skeleton and 0 elsewhere in the region; `orders`,
// when not null, receives k + 1 at each pixel of S(k) and 0 elsewhere in the
// region. X is the union of every S(k) dilated k times by B.
//
// A buffer given as both source and destination (or as tmp) gives the
// result that distinct buffers give.
//
// Statuses (checked in this order; nothing is written on failure):
//    -1  a matrix is null (orders may be)
//   -21  region invalid
//   -24  H < 3, W < 3, (r1 - r0)/2 < H, (c1 - c0)/2 < W, H or W above the window limits
//  -100  the source holds a pixel other than 0 and 1 in the region (binary routines, skeleton)
//   -10  work storage unavailable
#pragma once

#include <cstdint>

int16_t image_erode(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1);
int16_t image_dilate(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1);
int16_t image_open(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1);
int16_t image_close(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1);
int16_t image_top_hat(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1);

int16_t image_binary_erode(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                           int16_t r1, int16_t c1);
int16_t image_binary_dilate(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1);
int16_t image_binary_open(uint8_t** src, uint8_t** tmp, uint8_t** dst, int16_t h, int16_t w, int16_t r0,
                          int16_t c0, int16_t r1, int16_t c1);
int16_t image_binary_close(uint8_t** src, uint8_t** tmp, uint8_t** dst, int16_t h, int16_t w, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1);

int16_t image_skeleton(uint8_t** src, uint8_t** dst, int16_t** orders, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1);
