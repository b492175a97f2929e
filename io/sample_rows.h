// Rows of 8-bit samples between the forms the image libraries take and give
// (red, green and blue interleaved; YCbCr planes) and the forms of the
// buffers (one plane per colour), in vector code chosen for the processor.
//
//   split_rgb_row    n interleaved pixels into three planes
//   join_rgb_row     three planes into n interleaved pixels
//   rgb_to_y_row     Y = 0.299 R + 0.587 G + 0.114 B of n pixels
//   rgb_to_cbcr_rows Cb = 128 - 0.168736 R - 0.331264 G + 0.5 B and
//                    Cr = 128 + 0.5 R - 0.418688 G - 0.081312 B of the mean
//                    of each 2 x 2 block of two rows of n pixels (the last
//                    column stands alone when n is odd): (n + 1) / 2 values
// The YCbCr values are the JFIF ones to within one level (fixed point with
// 15-bit coefficients), rounded and held to 0..255.
#pragma once

#include <cstdint>

void split_rgb_row(const uint8_t* in, int n, uint8_t* r, uint8_t* g, uint8_t* b);
void join_rgb_row(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, uint8_t* out);
void rgb_to_y_row(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, uint8_t* y);
void rgb_to_cbcr_rows(const uint8_t* r0, const uint8_t* g0, const uint8_t* b0, const uint8_t* r1,
                      const uint8_t* g1, const uint8_t* b1, int n, uint8_t* cb, uint8_t* cr);
