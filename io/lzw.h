// LZW code streams of grey-level images.
//
// A stream holds variable-width Lempel-Ziv-Welch codes for the pixels of a
// rows x cols block from (0, 0), row by row from row 0, each row from column
// 0. Nothing else is stored: both sides must be given the same alphabet size
// A (the number of pixel values, 256 for 8-bit images), dictionary size N
// (e.g. 4096) and block size.
//
// Codes: 0 .. A - 1 the single values, A the clear code, A + 1 the end code,
// A + 2 .. N - 1 the strings the dictionary learns. Each code is written most
// significant bit first into a continuous bit stream; bytes are filled from
// their most significant bit and the last one is completed with 0 bits.
//
// Widths: codes start at w0 bits, the bit count of 2A - 1, and a threshold T
// starts at 2A - 1 (for A <= 3 as for A = 4: w0 = 3, T = 7). When the
// encoder assigns the code T, T becomes 2T + 1 and later codes take one bit
// more; the decoder, which assigns each entry one code later, widens when the
// code it assigns plus one is T. For A = 256: 10 bits after code 511, 11
// after 1023, 12 after 2047, 13 after 4095. When the next code would be N the
// encoder writes its string code, then the clear code, and starts over with
// w0 and T = 2A - 1.
//
// The end and the clear at a full dictionary: after the last string code (or
// the one before such a clear) the decoder assigns one more entry and may
// widen, so the encoder adds one bit when its next code equals T before it
// writes the end (or clear) code, as TIFF LZW writers do.
//
// An image with no pixels is the clear code and the end code (80 40 40 for
// A = 256). With A = 256 and N = 4093 the stream is that of a TIFF LZW strip
// of the same pixels (Compression 5, no predictor) as long as the TIFF writer
// does not clear early on its own.
//
//   routine            statuses, in the order they are checked
//   lzw_encode_image   -1 image null; -21 rows or cols < 0 or above Y or X;
//                      -300 file null; -90 A < 1, N < A + 2, N > 2^20, or a
//                      pixel of the block >= A; -10 no memory for the
//                      dictionary; 0 once the stream is written
//   lzw_decode_image   -1; -21; -300; -90 A or N as above; -10 no memory;
//                      then 0 at the end code, -330 the input ends before
//                      it, -340 not a valid stream: a first code that is not
//                      the clear code, a string code (>= A + 2) right after a
//                      clear, a code above the next code to be assigned, a
//                      single value above 255, or an entry that would take
//                      the code N (the dictionary overflows without a clear)
//
// The encoder writes nothing when it fails; it leaves write errors in the
// file's error indicator (ferror) for its caller. The decoder reads its input
// in blocks of 4096 bytes; on -330 and -340 the pixels decoded up to then are
// in the image (in traversal order), the rest of the block as it was, and
// values beyond rows x cols are discarded. Neither routine closes the file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ops/contract.h"

enum : int16_t {
    kLzwInputEnded = -330,
    kLzwInvalidStream = -340,
};

// The largest dictionary the routines take.
constexpr int32_t kLzwMaxDictionary = int32_t(1) << 20;

int16_t lzw_encode_image(uint8_t** image, FILE* file, int32_t alphabet, int32_t dictionary, int16_t rows,
                         int16_t cols);
int16_t lzw_decode_image(FILE* file, uint8_t** image, int32_t alphabet, int32_t dictionary, int16_t rows,
                         int16_t cols);
