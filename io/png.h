// PNG files, through libspng.
//
// Read: every colour type and bit depth, interlaced or not. Grey (1, 2, 4,
// 8, 16 bits) and grey with alpha give a grey image; RGB and RGBA (8 or 16
// bits) a colour image; a palette image a colour image, or a grey one when
// every palette entry is a grey (red = green = blue). Samples as stored: no
// gamma, no transparency applied, alpha dropped; 16 bits to 8 by rounding,
// fewer than 8 spread over 0..255 (image_file.h). A bad CRC of any critical
// chunk, a broken compressed stream or data cut short is -1100 with
// libspng's words (spng_strerror); ancillary chunks with a bad CRC are
// skipped, as libspng does by default.
//
// Write: 8-bit grey from a grey-level buffer, 8-bit RGB from a colour
// buffer, not interlaced. Every row uses the Up filter (the row above
// subtracted) and zlib at level 1 with Huffman coding only (Z_HUFFMAN_ONLY,
// no search for repeated strings): the fastest zlib compresses, for files a
// little larger than its default settings give (on photographs about as
// large as OpenCV's fast settings, level 1 with Z_RLE). Reading skips the
// Adler-32 of the compressed data: the chunks' CRCs cover the same bytes.
//
//   routine     statuses (image_file.h)
//   png_info    -1100 (no PNG, damaged header), -1101
//   png_decode  -1100, -1101, -10
//   png_encode  -1, -21 (rows or cols below 1), -10, -1100 (libspng refused)
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"

int16_t png_info(const uint8_t* data, std::size_t size, ImageInfo* info);
int16_t png_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info);
int16_t png_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                   ImageBytes* out);
