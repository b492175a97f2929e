// TIFF files that our own reader (io/tiff.h) refuses, read through libtiff:
// any compression libtiff decodes (LZW, Deflate, PackBits, JPEG, ...),
// several samples per pixel, 16 bits, tiles, separate planes.
//
// The first image of the file is read, as stored (the Orientation tag is
// not applied):
//   - MinIsBlack and MinIsWhite (inverted) give a grey image from the first
//     sample of each pixel; RGB a colour image from the first three; a
//     palette a colour image, or a grey one when every entry is a grey (a
//     colour map of 8-bit values in 16-bit entries is taken as libtiff
//     takes it); further samples (alpha) are dropped;
//   - 1, 2, 4, 8 and 16 bits per unsigned sample become 8 bits as
//     image_file.h says; JPEG-compressed YCbCr comes out as RGB;
//   - other photometric interpretations (CMYK, YCbCr without JPEG, CIE
//     L*a*b*, ...) go through libtiff's RGBA interface and give a colour
//     image; what that does not take is -1102;
//   - signed, floating-point or 32-bit samples are -1102.
// Every error libtiff reports (its error handler's first message) makes the
// file -1100 with libtiff's words; its warnings are ignored.
//
//   routine          statuses (image_file.h)
//   tiff_lib_info    -1100, -1101, -1102, -10
//   tiff_lib_decode  -1100, -1101, -1102, -10
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"

int16_t tiff_lib_info(const uint8_t* data, std::size_t size, ImageInfo* info);
int16_t tiff_lib_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info);
