// Integer-factor resampling of a region: decimation and zoom.
//
// Both write their result with the region's top-left pixel at (dr, dc) of
// the destination; the commands pass dr = dc = 0. Checks in order: matrices
// (-1), region (-21), then the routine's own; nothing is written on failure.
//
//   image_decimate(src, dst, f, dr, dc, region)
//     Keeps every f-th pixel, no averaging: dst[dr + a][dc + b] =
//     src[r0 + a f][c0 + b f] while r0 + a f < r1 and c0 + b f < c1, so the
//     result has ceil((r1-r0)/f) rows and ceil((c1-c0)/f) columns.
//     -64 when f < 1 (no result is defined for it);
//     -22 when dr < 0, dc < 0, dr + ceil((r1-r0)/f) > Y or dc + ceil((c1-c0)/f) > X.
//
//   image_zoom(src, dst, f, dr, dc, region)
//     Replicates pixels: region pixel (i, j) fills the f x f block of rows
//     dr + f(i-r0) .. + f-1 and columns dc + f(j-c0) .. + f-1.
//     -22 when dr < 0, dc < 0, dr + f (r1-r0) > Y or dc + f (c1-c0) > X.
//     A factor of 0 or less writes nothing and returns 0.
//
// Source and destination may be the same image: the result is the one a
// separate destination would receive. Zoom then works from a copy of the
// region (-10 when that copy cannot be allocated); decimation needs a copy
// of the kept pixels only when the block lands below or right of the
// region's corner (never with the commands' dr = dc = 0).
#pragma once

#include <cstdint>

#include "ops/contract.h"

enum : int16_t {
    kBadDecimationFactor = -64,
};

int16_t image_decimate(uint8_t** src, uint8_t** dst, int16_t f, int16_t dr, int16_t dc, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1);
int16_t image_zoom(uint8_t** src, uint8_t** dst, int16_t f, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                   int16_t r1, int16_t c1);
