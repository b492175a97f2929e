// Uncompressed true-colour TGA files (image type 2).
//
// Header: 18 bytes, little-endian fields; byte 2 image type, bytes 12-13
// width W, bytes 14-15 height H, byte 16 bits per pixel, byte 17 descriptor.
// Pixel rows follow, left to right, the bottom row of the image first, or
// the top row first when bit 5 of the descriptor is set (the reader honours
// it; the writer always writes bottom-up files with descriptor 8):
//   8 bits   the grey value (first plane only)
//   16 bits  5-5-5 little-endian word, top bit 0: R in bits 10-14, G 5-9,
//            B 0-4; read back as each component << 3 (low 3 bits 0)
//   24 bits  B, G, R
//   32 bits  B, G, R, attribute (written 255, ignored when read)
// The planes are red, green and blue; a grey-level image passes the same
// matrix three times (an 8-bit file then yields its grey values, a colour
// file the blue component, which is stored last).
//
// The writer always produces files without identification field or colour
// map. The reader skips an identification field and a colour map when the
// header announces them, so the pixels are taken from where they start.
//
//   routine    statuses, in the order they are checked
//   tga_read   -10 no header buffer; -1 a plane null; -21 a limit or dr/dc
//              negative; -300 cannot open; -31 header short; -30 type not 2;
//              -22 dr + H > row limit or dc + W > column limit; -30 depth
//              not 8, 16, 24, 32; -31 the file ends before its last pixel;
//              -10 no row buffer
//   tga_write  -90 depth not 8, 16, 24, 32; -10; -1 a plane null; -21
//              r0 < 0, c0 < 0, r1 < r0 or c1 < c0; -300 cannot create; -10;
//              -301 a write failed (errno tells why)
//
// tga_read stores H and W into height and width as soon as the header is
// read, also when it then fails on the type, the size, the depth or the
// length of the file, so the caller can report them (both 0 when the file is
// shorter than a header). Whenever it returns a status other than 0 the
// planes are unchanged. Only a file without a size (a pipe) that ends early
// fills the rows it holds (bottom-up) and leaves the rest as they were.
//
// tga_info and tga_decode read the same files from memory for the image
// commands (io/image_file.h): the whole image, top row first; an 8-bit file
// is a grey image, the other depths colour. -1102 for a type or depth not
// read, -1100 for a file shorter than its header or its pixels, -1101.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"
#include "ops/contract.h"

enum : int16_t {
    kTgaNotSupported = -30,
    kTgaShort = -31,  // the file ends before its header does, or before its last pixel
};

int16_t tga_read(const char* name, uint8_t** first, uint8_t** second, uint8_t** third, int16_t dr, int16_t dc,
                 int16_t row_limit, int16_t col_limit, int32_t* height, int32_t* width);
int16_t tga_info(const uint8_t* data, std::size_t size, ImageInfo* info);
int16_t tga_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info);
int16_t tga_write(uint8_t** first, uint8_t** second, uint8_t** third, const char* name, int16_t r0,
                  int16_t c0, int16_t r1, int16_t c1, int16_t bits);
