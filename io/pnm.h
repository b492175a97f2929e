// PGM and PPM files (Netpbm), our own reader and writer.
//
// Read: "P2" (plain grey) and "P5" (binary grey) give a grey image, "P3"
// and "P6" a colour one. The header is the magic number, width, height and
// maxval (1..65535) as decimal numbers separated by any white space (blank,
// tab, line feed, carriage return, vertical tab, form feed), with comments
// from "#" to the end of the line anywhere between them; one white-space
// character ends it. Binary samples take one byte when maxval < 256, else
// two, most significant first; plain samples are decimal numbers separated
// by white space (comments allowed there too). Samples become 8 bits as
// (v * 255 + maxval / 2) / maxval, which is v itself for maxval 255 and the
// PNG rounding for 65535; a sample above maxval counts as maxval. Only the
// first image of a file is read. PBM files ("P1", "P4") are -1102.
//
// Write: "P5" from a grey-level buffer, "P6" from a colour buffer, maxval
// 255, the header "P5\nW H\n255\n".
//
//   routine     statuses (image_file.h)
//   pnm_info    -1100 (no magic number, a header field that is no number or
//               out of range, the file ends in the header), -1101, -1102
//   pnm_decode  the same, -1100 for raster data cut short or a plain sample
//               that is no number, -10
//   pnm_encode  -1, -21 rows or cols below 1, -10
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"

int16_t pnm_info(const uint8_t* data, std::size_t size, ImageInfo* info);
int16_t pnm_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info);
int16_t pnm_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                   ImageBytes* out);
