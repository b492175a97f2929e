// PNG files: read through libspng, written by our own writer.
//
// Read: every colour type and bit depth, interlaced or not. Grey (1, 2, 4,
// 8, 16 bits) and grey with alpha give a grey image; RGB and RGBA (8 or 16
// bits) a colour image; a palette image a colour image, or a grey one when
// every palette entry is a grey (red = green = blue). Samples as stored: no
// gamma, no transparency applied, alpha dropped; 16 bits to 8 by rounding,
// fewer than 8 spread over 0..255 (image_file.h). A bad CRC of any critical
// chunk, a broken compressed stream or data cut short is -1100 with
// libspng's words (spng_strerror); ancillary chunks with a bad CRC are
// skipped, as libspng does by default. The common files (8-bit grey, grey
// and alpha, RGB, RGBA, not interlaced: header, data and end chunks, any
// ancillary chunks with good CRCs around the data, a suggested palette in
// a colour file) are read by a faster path of our own (libdeflate
// inflates, we unfilter; the ancillary chunks skipped unread); it takes
// only files libspng takes, with the same pixels (but for metadata beyond
// libspng's 64 MiB limits, which libspng refuses and it does not need),
// and leaves everything else, damage included, to libspng.
//
// Write: 8-bit grey from a grey-level buffer, 8-bit RGB from a colour
// buffer, not interlaced, by our own writer: the signature, IHDR, the
// compressed rows in IDAT chunks of at most 64 KiB each, IEND, each chunk
// with its CRC-32. Every row has the same filter (kPngFilter, see png.cpp
// for the choice); the filtered rows go through a zlib stream of Huffman
// coding only (io/deflate.h): a code for each 256 KiB of rows, no search
// for repeated strings, stored blocks where coding does not make the bytes
// smaller. Several times as fast as zlib at its fastest settings, for files
// about as large as those settings give on photographs (a flat picture
// shrinks less: every byte takes a bit at least). Reading skips the Adler-32
// of the compressed data: the chunks' CRCs cover the same bytes.
//
//   routine              statuses (image_file.h)
//   png_info             -1100 (no PNG, damaged header), -1101
//   png_decode           -1100, -1101, -10
//   png_encode           -1, -21 (rows or cols below 1), -10
//   png_encode_filtered  the same, with the filter given (for measuring
//                        and testing the filters)
//   png_fast_path_reads  files read by the fast path so far, in all threads
//                        (for tests and measurements)
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"
#include "io/png_filter.h"

int16_t png_info(const uint8_t* data, std::size_t size, ImageInfo* info);
int16_t png_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info);
std::size_t png_fast_path_reads();
int16_t png_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                   ImageBytes* out);
int16_t png_encode_filtered(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                            PngFilter filter, ImageBytes* out);
