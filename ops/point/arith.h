// Point and logical operations on grey-level images.
//
// Every routine works on the region rows r0..r1-1, columns c0..c1-1 and
// follows the contract of ops/contract.h: matrix pointers first (-1), then
// the region against the image size of operation_limits() (-21), then its
// own parameters; a routine that returns a status other than 0 has written
// nothing. Rows are visited in ascending order, columns in ascending order
// within a row. Sums and differences are done in int, Multc and Mix in
// double; every result is limited to 0..255 at the end.
//
// A source may also be the destination: each routine reads only the pixels
// at the position it writes (Copy moves its block in the order that keeps an
// overlapping block intact).
//
//   routine            own parameters   result per pixel                    own statuses
//   image_clear        v                v limited once to 0..255            -
//   image_copy         dr, dc           dst[dr+i-r0][dc+j-c0] = src[i][j]   -22 block leaves the frame
//   image_add          -                min(a + b, 255)                     -
//   image_and          -                a & b                               -
//   image_or           -                a | b                               -
//   image_xor          -                a ^ b                               -
//   image_diff         -                max(a - b, 0)  (one-sided)          -
//   image_not          -                1 when a == 0, else 0               -
//   image_neg          -                255 - a                             -
//   image_addc         k                a + k limited to 0..255             -
//   image_multc        k                trunc(a * max(k, 0) + 0.5), <= 255  -
//   image_threshold    t                1 when a >= t, else 0               -
//   image_clip         lo, hi           lo when a < lo, hi when a > hi      -41 lo < 0, hi > 255, hi < lo
//   image_mix          w1, w2           trunc(a * w1 + b * w2), 0..255      -
//   image_overmix      -                b where mask != 0, a where mask 0   -100 mask not binary in region
//   image_check_binary -                writes nothing; returns 1 at the first pixel that is neither
//                                       0 nor 1, 0 when the region is binary
//
// Multc and Mix map a product that is not a number (0 * inf, a NaN factor)
// to 0 and saturate infinities, so every real has a defined pixel.
#pragma once

#include <cstdint>

#include "ops/contract.h"

int16_t image_clear(uint8_t** dst, int16_t v, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_copy(uint8_t** src, uint8_t** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1);
int16_t image_add(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_and(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_or(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_xor(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_diff(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_not(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_neg(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_addc(uint8_t** src, uint8_t** dst, int16_t k, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_multc(uint8_t** src, uint8_t** dst, float k, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_threshold(uint8_t** src, uint8_t** dst, int16_t t, int16_t r0, int16_t c0, int16_t r1,
                        int16_t c1);
int16_t image_clip(uint8_t** src, uint8_t** dst, int16_t lo, int16_t hi, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1);
int16_t image_mix(uint8_t** a, uint8_t** b, uint8_t** dst, float w1, float w2, int16_t r0, int16_t c0,
                  int16_t r1, int16_t c1);
int16_t image_overmix(uint8_t** a, uint8_t** b, uint8_t** mask, uint8_t** dst, int16_t r0, int16_t c0,
                      int16_t r1, int16_t c1);
int16_t image_check_binary(uint8_t** m, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
