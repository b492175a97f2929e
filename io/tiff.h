// Uncompressed single-plane TIFF files: 1, 2, 4 or 8 bits per sample,
// either byte order.
//
// tiff_write produces: the 8-byte header ("II" or "MM", 42, first IFD at
// 8); one IFD of 22 entries (NewSubfileType 0, ImageWidth, ImageLength,
// BitsPerSample, Compression 1, PhotometricInterpretation 1, FillOrder 1,
// ImageDescription, Model, StripOffsets, Orientation 1, SamplesPerPixel 1,
// RowsPerStrip, StripByteCounts, MinSampleValue 0, MaxSampleValue 2^b - 1,
// XResolution, YResolution, PlanarConfiguration 1, ResolutionUnit 2,
// DateTime, Artist) ending at offset 278; then the description, model,
// date ("YYYY:MM:DD HH:MM:SS", local time) and artist texts with their zero
// bytes; the two rationals 300/1; when there is more than one strip the
// StripByteCounts and then the StripOffsets array; then the strips in image
// order. Rows are packed into ceil(W * b / 8) bytes, leftmost sample in the
// most significant bits, each sample the low b bits of its pixel.
// Rows per strip above the region's rows gives a single strip.
//
// tiff_read copies rows fr .. fr + rows - 1, columns fc .. fc + cols - 1 of
// the file's first image into rows 0 .., columns 0 .. of the image, with
// rows = min(ImageLength, Y) and cols = min(ImageWidth, X). Samples are
// delivered as stored (0 .. 2^b - 1), so a 1-bit file gives a binary image.
// FillOrder 2 (the first pixel in a byte's least significant bits, as
// libtiff's raw2tiff writes by default) is read with every byte's bits
// reversed; FillOrder 1, absent or any other value, as written. The writer
// always writes FillOrder 1.
// A single strip's offset is taken directly from the StripOffsets entry.
// Every offset and count in the file is checked against the file's size
// before any pixel is written, and the chain of further IFDs is walked
// (and discarded) before that too: whenever the status is not 0 the image
// is unchanged.
//
//   code   tiff_write                         tiff_read
//   -1     image null                         image null
//   -21    region invalid                     -
//   -300   file null                          file null
//   -1000  byte order not 0 or 1              mark neither "II" nor "MM"
//   -1001  -                                  the number after it is not 42
//   -1002  no memory for the IFD record       an IFD, a strip array or a
//                                             strip lies outside the file,
//                                             a required tag is missing or
//                                             RowsPerStrip is 0
//   -1003  no memory for the IFD entries      the first IFD has no entries
//   -1004  -                                  Compression is not 1
//   -1005  -                                  SamplesPerPixel is not 1
//   -1006  bits not 1, 2, 4 or 8              BitsPerSample not 1, 2, 4, 8
//   -1007  rows per strip <= 0                fr < 0, fc < 0, fr + rows >
//                                             ImageLength or fc + cols >
//                                             ImageWidth
//   -10    no row buffer                      no row buffer
//   -301   a write failed (errno tells why)   -
//
// tiff_write checks -1, -21, -1000 and -1007 before it writes anything, then
// writes the header and checks the bits (a -1006 file holds just the
// header). It closes the file on every return. tiff_read stores rows and
// cols once the tags are read and checked (before -1007) and leaves the file
// open for its caller.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ops/contract.h"

enum : int16_t {
    kTiffBadByteOrder = -1000,
    kTiffNot42 = -1001,
    kTiffBadIfd = -1002,
    kTiffNoEntries = -1003,
    kTiffCompressed = -1004,
    kTiffNotOneSample = -1005,
    kTiffBadBits = -1006,
    kTiffBadWindow = -1007,
};

// The texts the save command writes: description, model and, as artist, the
// user's login name.
inline constexpr const char* kTiffDescription = "VELTRA image";
inline constexpr const char* kTiffModel = "VELTRA for Windows";
// USER from the environment, else LOGNAME, else "unknown".
const char* tiff_artist_name();

// byte_order: 0 Motorola ("MM"), 1 Intel ("II"). A null text is written as
// an empty one.
int16_t tiff_write(uint8_t** image, FILE* file, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                   int16_t byte_order, int16_t bits, int16_t rows_per_strip, const char* description,
                   const char* model, const char* artist);

// file_rows and file_cols, when given, receive ImageLength and ImageWidth
// (with rows and cols), so the caller can tell the user that the file is
// larger than the buffers.
int16_t tiff_read(FILE* file, uint8_t** image, int16_t fr, int16_t fc, int16_t* rows, int16_t* cols,
                  uint32_t* file_rows = nullptr, uint32_t* file_cols = nullptr);
// What tiff_read would say of the file's first image from (0, 0), and its
// ImageLength and ImageWidth, without reading a pixel: a command asks
// before it reads a file larger than the buffers, and reads files this
// reader refuses through libtiff (io/tiff_lib.h).
int16_t tiff_read_size(FILE* file, uint32_t* file_rows, uint32_t* file_cols);
