// JPEG files, through libjpeg-turbo's TurboJPEG API.
//
// Read: baseline and progressive files, grey (one component) or colour
// (YCbCr or RGB, any subsampling libjpeg-turbo decodes), with libjpeg's
// accurate inverse DCT and smooth chroma upsampling. CMYK and YCCK files are
// -1102. A file whose data ends early ("Premature end of JPEG file") or is
// corrupt ("Corrupt JPEG data: ...", libjpeg's warnings) is -1100 with
// libjpeg's words; only the warning about extraneous bytes before a marker,
// which some cameras' files carry, lets the image through. Progressive
// files of an unreasonable number of scans are refused (TJFLAG_LIMITSCANS).
// The EXIF orientation is not applied: pixels come as stored.
//
// Write: a grey-level buffer as a one-component file, a colour buffer as
// YCbCr with 4:2:0 chroma subsampling (as libjpeg, cameras and most tools
// write by default), baseline, quality 1..100, TurboJPEG's default forward
// DCT. The YCbCr planes are made here from the buffer's planes
// (io/sample_rows.h: the JFIF equations, each chroma sample from the mean of
// a 2 x 2 block) and compressed with tjCompressFromYUVPlanes.
//
//   routine      statuses (image_file.h)
//   jpeg_info    -1100, -1101, -1102, -10
//   jpeg_decode  -1100, -1101, -1102, -10
//   jpeg_encode  -90 quality outside 1..100, -1, -21 rows or cols below 1, -10, -1100
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/image_file.h"

int16_t jpeg_info(const uint8_t* data, std::size_t size, ImageInfo* info);
int16_t jpeg_decode(const uint8_t* data, std::size_t size, DecodedImage* out, ImageInfo* info);
int16_t jpeg_encode(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                    int16_t quality, ImageBytes* out);
