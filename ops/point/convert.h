// Conversions between grey-level images and float matrices, fill and copy of
// matrices of 4-byte elements, and mapping pixels through a table of reals.
//
// Region, offsets and the frame are checked against the grey-level image
// size (Y rows, X columns) of operation_limits(), also for float matrices.
// Checks run in the contract order: matrices (-1), table (-2), region (-21),
// then the routine's own; a routine that fails has written nothing.
//
//   routine          arguments                             own statuses, result
//   matrix_fill      m, value, region                      every element of the region becomes value
//   image_to_float   image, float m, dr, dc, region        -23 when dr < 0, dc < 0, dr + (r1-r0) > Y or
//                                                          dc + (c1-c0) > X; m[dr+i-r0][dc+j-c0] = pixel(i,
//                                                          j)
//   float_to_image   float m, image, dr, dc, region        -22 for the same offset test;
//                                                          pixel = byte of (element + 0.5f), see below
//   matrix_copy_32   src m, dst m, dr, dc, region          -22 offset test; -36 when src and dst are the
//                                                          same matrix and dr > r0 or dc > c0;
//                                                          element (i, j) to (dr+i-r0, dc+j-c0)
//   image_lookup     src, dst, table[256], region          -2 null table (before the region);
//                                                          dst = low 8 bits of trunc(table[pixel])
//   matrix_to_image  float m, image                        the whole Y x X matrix scaled to 0..255, below
//
// Fill and copy treat the elements as opaque 32-bit words (any bit pattern,
// NaN payloads included, arrives unchanged); the uint32_t forms serve other
// matrices of 4-byte elements.
//
// float_to_image: v = element + 0.5f as a 32-bit real; NaN gives 0, v < 0
// gives 0 (so -inf does), v > 255 gives 255 (so +inf does), otherwise v with
// its fraction dropped. Values are limited before they are converted.
//
// image_lookup: a table entry is expected in 0..255; any other real keeps the
// low 8 bits of its integer part (256.7 gives 0, -1 gives 255); NaN and
// magnitudes of 2^31 and above (whose integer part is a multiple of 256)
// give 0.
//
// matrix_to_image: min and max are taken over the finite elements, scanning
// row by row (an element below min becomes min, otherwise one above max
// becomes max); step = (max - min) * (1/256) as a 32-bit real. An element
// equal to max gives 255, any other finite element trunc((x - min) / step)
// limited to 0..255; so a matrix of equal elements gives 255 everywhere.
// +inf gives 255, -inf and NaN give 0 (also when no element is finite). A
// range too small for the step (step 0 while max > min) gives 255 for max and
// 0 for every other finite element; a range beyond the float range is scaled
// in double precision.
#pragma once

#include <cstdint>

#include "ops/contract.h"

int16_t matrix_fill(float** m, float value, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t matrix_fill(uint32_t** m, uint32_t value, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t image_to_float(uint8_t** src, float** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1);
int16_t float_to_image(float** src, uint8_t** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1);
int16_t matrix_copy_32(float** src, float** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1);
int16_t matrix_copy_32(uint32_t** src, uint32_t** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                       int16_t r1, int16_t c1);
int16_t image_lookup(uint8_t** src, uint8_t** dst, const float* table, int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1);
int16_t matrix_to_image(float** src, uint8_t** dst);

// The byte float_to_image stores for one element.
uint8_t float_to_byte(float element);
