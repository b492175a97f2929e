// Images in the everyday formats: PNG (io/png.h), JPEG (io/jpeg.h), PNM
// (io/pnm.h), TIFF files our own reader refuses (io/tiff_lib.h) and TGA
// (io/tga.h). What their readers hand over and their writers take, the
// format a file's first bytes name, and the copy of a decoded image into
// buffer planes.
//
// Reading goes in steps, so that a command can ask the user before it reads:
//   1. image_file_load: the whole file into work memory;
//   2. image_info: the size and the kind (grey or colour) from the header;
//   3. image_decode: every pixel into a DecodedImage in work memory, then
//      image_copy_window: its top-left part into the buffer planes.
// A reader that fails has written nothing but its own work memory, which it
// has released, so a damaged or cut-short file never leaves a half-written
// buffer. Decoded samples are 8 bits: 16-bit samples v become
// (v * 255 + 32767) / 65535, samples of fewer bits are spread over 0..255
// (a 1-bit white is 255), palettes are expanded, alpha is dropped.
//
// Writers take a grey-level buffer (its matrix as `first`, null `second`
// and `third`) or a colour buffer (red, green, blue planes) and encode the
// whole rows x cols image into work memory.
//
//   code    meaning                                             `reason`
//   -10     no work memory
//   -300    the file cannot be opened or read (errno tells why)
//   -301    a write failed (errno tells why)
//   -90     image_write: a format it does not write, or a JPEG quality outside 1..100
//   -1      a plane null
//   -1100   not a file of the format, or damaged or cut short   what was found
//   -1101   more than kImageMaxSide pixels on a side, or none    -
//   -1102   a kind of file of the format that is not read       which kind
//   -1103   image_info / image_decode: no format we read         -
// `reason` (in ImageInfo) holds the library's or the reader's own words
// (no file name, no final full stop) for -1100 and -1102, else "".
#pragma once

#include <cstddef>
#include <cstdint>

#include "ops/contract.h"

enum : int16_t {
    kImageDamaged = -1100,
    kImageTooLarge = -1101,
    kImageNotSupported = -1102,
    kImageUnknownFormat = -1103,
};

// Buffer coordinates are 16-bit: no image side beyond this is read.
constexpr int32_t kImageMaxSide = 32767;
constexpr int kImageReasonSize = 200;

enum class ImageFormat : uint8_t { Unknown, Png, Jpeg, Pnm, Tiff, Tga };

struct ImageInfo {
    int32_t width = 0, height = 0;
    int16_t channels = 0;  // 1 grey, 3 colour
    char reason[kImageReasonSize] = "";
};

// A decoded image: 8-bit samples, channel k of pixel (r, c) at
// pixels[r * row_step + c * pixel_step + k * plane_step].
struct DecodedImage {
    uint8_t* pixels = nullptr;  // work memory, released by image_release
    int32_t width = 0, height = 0;
    int16_t channels = 0;  // 1 grey, 3 red, green, blue
    std::size_t pixel_step = 0, row_step = 0, plane_step = 0;
};
void image_release(DecodedImage* image);

// Bytes in work memory: a file as loaded, or an encoded image.
struct ImageBytes {
    uint8_t* data = nullptr;
    std::size_t size = 0;
};
void image_bytes_release(ImageBytes* bytes);

// The format the first bytes name: the PNG, JPEG ("FF D8 FF"), PNM ("P1" to
// "P6" and a blank) and TIFF ("II*\0", "MM\0*") signatures, or a TGA header
// of an image type and depth TGA files have (TGA has no signature).
ImageFormat image_format_of(const uint8_t* head, std::size_t size);
// The format a file name's extension names (any case): .png, .jpg, .jpeg,
// .pgm, .ppm, .pnm, .tif, .tiff, .tga; Unknown for any other.
ImageFormat image_format_for_name(const char* name);

// The whole file at `path`: 0, -300 (errno set), -10.
int16_t image_file_load(const char* path, ImageBytes* out);
// The size and kind of the image in `data` of format `format`.
int16_t image_info(ImageFormat format, const uint8_t* data, std::size_t size, ImageInfo* info);
// Every pixel of it; `info` as image_info fills it. On any status but 0
// `out` holds nothing.
int16_t image_decode(ImageFormat format, const uint8_t* data, std::size_t size, DecodedImage* out,
                     ImageInfo* info);

// Copies the top-left min(height, rows) x min(width, cols) pixels into the
// planes and leaves the rest of them as they were. Into a grey-level
// buffer (second and third null) a colour image goes as its luma
// (299 R + 587 G + 114 B + 500) / 1000; into a colour buffer a grey image
// goes as the same value in all three planes. -1 when `first`, or one of
// `second` and `third` alone, is null.
int16_t image_copy_window(const DecodedImage& image, uint8_t** first, uint8_t** second, uint8_t** third,
                          int16_t rows, int16_t cols);

// Encodes rows x cols of the planes in `format` (Png, Jpeg with `quality`
// 1..100, Pnm: P5 for grey, P6 for colour) and writes it to `path`,
// created or emptied: 0, -90, -1, -10, -300, -301.
int16_t image_write(ImageFormat format, uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows,
                    int16_t cols, int16_t quality, const char* path);

// ---- For the readers and writers of the formats

// The image of `pixels` (work memory, now the image's) with `channels`
// samples of each pixel next to one another, in `step` bytes a pixel
// (step >= channels: samples past the channels are ignored, as alpha).
DecodedImage interleaved_image(uint8_t* pixels, int32_t width, int32_t height, int16_t channels,
                               std::size_t step);
// The writers' checks of their planes: 0, -1 (first null, or one of second
// and third), -21 (rows or cols below 1); `colour` says which kind it is.
int16_t planes_checked(uint8_t** first, uint8_t** second, uint8_t** third, int16_t rows, int16_t cols,
                       bool* colour);
// Sets info->reason from a format and arguments (printf).
void image_reason(ImageInfo* info, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 0 when width x height may be read (both 1..kImageMaxSide), else -1101.
int16_t image_size_acceptable(int64_t width, int64_t height);
// The planes' pixel (r, c) as 8-bit samples, for the writers: a grey-level
// buffer (second null) or a colour buffer. Rows of `channels` interleaved
// samples are built by image_interleave_row.
void image_interleave_row(uint8_t** first, uint8_t** second, uint8_t** third, int r, int cols, uint8_t* out);
// A 16-bit sample as 8 bits, rounded.
constexpr uint8_t sample_16_to_8(uint32_t v) {
    return uint8_t((v * 255 + 32767) / 65535);
}
