// What the libFuzzer targets of the image readers share: the input is a
// file of one format, read as the commands read it (header, then pixels,
// then the top-left window into buffer planes, grey and colour).
//   - a decode that fails hands over nothing, and the planes stay as they were;
//   - the header and the decode agree on the size and kind;
//   - a small image that decodes is written again in PNG and PNM and read
//     back with the very same pixels.
// Images of more than kMaxPixels are only looked at, not decoded, so that a
// header claiming a huge image does not exhaust the fuzzer's memory limit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "io/image_file.h"
#include "io/png.h"
#include "io/pnm.h"

namespace image_fuzz {

constexpr int kRows = 48, kCols = 40;
constexpr int64_t kMaxPixels = int64_t(1) << 22;

struct Plane {
    std::vector<uint8_t> data;
    std::vector<uint8_t*> rows;
    Plane(int n_rows, int n_cols, uint8_t v) : data(std::size_t(n_rows) * std::size_t(n_cols), v) {
        for (int r = 0; r < n_rows; ++r) rows.push_back(data.data() + std::size_t(r) * std::size_t(n_cols));
    }
};

inline void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Writes the image's pixels in `format` and reads them back: the same pixels.
inline void round_trip(const DecodedImage& img, ImageFormat format) {
    const bool colour = img.channels == 3;
    Plane p[3] = {Plane(img.height, img.width, 0), Plane(img.height, img.width, 0),
                  Plane(img.height, img.width, 0)};
    uint8_t** g = colour ? p[1].rows.data() : nullptr;
    uint8_t** b = colour ? p[2].rows.data() : nullptr;
    check(image_copy_window(img, p[0].rows.data(), g, b, int16_t(img.height), int16_t(img.width)) == 0);
    ImageBytes bytes;
    DecodedImage back;
    ImageInfo info;
    const int16_t rows = int16_t(img.height), cols = int16_t(img.width);
    check((format == ImageFormat::Png ? png_encode(p[0].rows.data(), g, b, rows, cols, &bytes)
                                      : pnm_encode(p[0].rows.data(), g, b, rows, cols, &bytes)) == 0);
    check(image_decode(format, bytes.data, bytes.size, &back, &info) == 0);
    image_bytes_release(&bytes);
    Plane q[3] = {Plane(img.height, img.width, 1), Plane(img.height, img.width, 1),
                  Plane(img.height, img.width, 1)};
    check(image_copy_window(back, q[0].rows.data(), colour ? q[1].rows.data() : nullptr,
                            colour ? q[2].rows.data() : nullptr, int16_t(img.height),
                            int16_t(img.width)) == 0);
    image_release(&back);
    for (int k = 0; k < (colour ? 3 : 1); ++k) check(p[k].data == q[k].data);
}

inline int run(ImageFormat format, const uint8_t* data, std::size_t size) {
    ImageInfo head;
    const int16_t header = image_info(format, data, size, &head);
    if (header == 0 && int64_t(head.width) * head.height > kMaxPixels) return 0;
    DecodedImage img;
    ImageInfo info;
    const int16_t s = image_decode(format, data, size, &img, &info);
    if (header != 0) check(s == header);
    Plane grey(kRows, kCols, 0x5A), r(kRows, kCols, 0x5A), g(kRows, kCols, 0x5A), b(kRows, kCols, 0x5A);
    const std::vector<uint8_t> before = grey.data;
    if (s != 0) {
        check(img.pixels == nullptr);
        return 0;
    }
    check(header == 0 && info.width == head.width && info.height == head.height &&
          info.channels == head.channels && img.channels == head.channels);
    check(image_copy_window(img, grey.rows.data(), nullptr, nullptr, kRows, kCols) == 0);
    check(image_copy_window(img, r.rows.data(), g.rows.data(), b.rows.data(), kRows, kCols) == 0);
    // Nothing outside the image's window is written.
    for (int row = 0; row < kRows; ++row)
        for (int c = 0; c < kCols; ++c)
            if (row >= img.height || c >= img.width)
                check(grey.rows[row][c] == 0x5A && r.rows[row][c] == 0x5A && b.rows[row][c] == 0x5A);
    if (int64_t(img.width) * img.height <= 64 * 64) {
        round_trip(img, ImageFormat::Png);
        round_trip(img, ImageFormat::Pnm);
    }
    image_release(&img);
    return 0;
}

}  // namespace image_fuzz
