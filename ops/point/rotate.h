// Rotation of a grey-level image about a centre.
//
//   int16_t image_rotate(src, dst, angle, src_row, src_col, dst_row, dst_col, r0, c0, r1, c1)
//
// Inverse mapping with nearest-neighbour sampling by truncation. With
// theta = angle * pi / 180 (degrees, pi = 4 atan 1, all in double),
// c = cos theta, s = sin theta, and n = trunc(sqrt(hr^2 + hc^2)) + 1 where
// hr = (r0 - r1) / 2 and hc = (c0 - c1) / 2 are 32-bit reals, every
// destination pixel (dst_row + i, dst_col + j) for i, j in -n..n-1 (rows
// outer, columns inner) fetches the source pixel
//
//   (src_row + trunc(i c + j s), src_col + trunc(j c - i s))
//
// when that pixel lies in the region and the destination pixel lies in the
// Y x X frame. Destination pixels whose source falls outside the region keep
// their previous value (the corners of a rotated full image are not cleared).
//
// An angle that is NaN or infinite gives no source position, so nothing is
// written (status 0).
//
// Source and destination may be the same image: the region is then read from
// a copy taken before the first write, so the picture is the one a separate
// destination would receive.
//
// Statuses: 0; -1 null matrix; -21 invalid region; -10 no work memory (the
// column products of the scan, and the copy of the region in place).
#pragma once

#include <cstdint>

#include "ops/contract.h"

int16_t image_rotate(uint8_t** src, uint8_t** dst, float angle, int16_t src_row, int16_t src_col,
                     int16_t dst_row, int16_t dst_col, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
