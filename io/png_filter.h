// The filters of PNG rows, for the PNG writer: each byte of a row is
// written as its difference (modulo 256) from a prediction made of the
// bytes already known to the reader, so that smooth pictures turn into
// bytes near 0 that Huffman coding packs well.
//
//   filter   prediction of byte x (a: the byte one pixel to the left, b: the
//            byte above, c: the byte above a; 0 outside the image)
//   None     0
//   Sub      a
//   Up       b
//   Average  floor((a + b) / 2)
//   Paeth    whichever of a, b, c is nearest to a + b - c (a first, then b,
//            on ties)
//
// png_filter_row writes the filter's type byte (0..4, the values above in
// their order) and then the n filtered bytes of `row` to out[0..n]; `up` is
// the row above (n bytes, zeros above the first row), bpp the bytes of a
// pixel (1 grey, 3 colour; 1..8). Vector code chosen for the processor.
//
// png_unfilter_row undoes a filter for the reader: from the filtered bytes
// x[0..n) of a row with filter type `type` (0..4) and the row above already
// restored (`up`, zeros above the first row) it writes the row's bytes to
// out[0..n); bpp 1..4. `out` may lie before `x` in the same block (out <= x),
// so that rows can be restored in place while their filter bytes are
// squeezed out; `up` must not overlap either.
#pragma once

#include <cstddef>
#include <cstdint>

enum class PngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

void png_filter_row(PngFilter filter, const uint8_t* row, const uint8_t* up, std::size_t n, int bpp,
                    uint8_t* out);
void png_unfilter_row(uint8_t type, const uint8_t* x, const uint8_t* up, std::size_t n, int bpp,
                      uint8_t* out);
