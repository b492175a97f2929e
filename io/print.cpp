// Printer streams for binary images (see print.h).
#include "io/print.h"

#include <cstdio>

#include "io/written.h"

namespace {

// True when every pixel of the region is 0 or 1.
bool region_binary(uint8_t** m, int r0, int c0, int r1, int c1) {
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            if (m[r][c] > 1) return false;
    return true;
}

// The region check has to come before the pixel scan, which indexes image with these bounds
// unchecked. The file is opened last, so a refused call neither creates it nor empties an existing
// one. On kOk the caller owns *f and hands it to close_written.
int16_t check_and_open(uint8_t** image, const char* name, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                       FILE** f) {
    if (!image) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (!region_binary(image, r0, c0, r1, c1)) return kNotBinary;
    *f = name ? std::fopen(name, "wb") : nullptr;
    return *f ? kOk : kCannotOpenFile;
}

}  // namespace

int16_t dot_matrix_print_file(uint8_t** image, const char* name, int16_t r0, int16_t c0, int16_t r1,
                              int16_t c1) {
    FILE* f = nullptr;
    if (int16_t s = check_and_open(image, name, r0, c0, r1, c1, &f)) return s;
    const int n = c1 - c0;
    std::fputs("\033@\0330", f);  // initialise; 1/8 inch line spacing
    for (int a = r0; a < r1; a += 8) {
        std::fputc(27, f);
        std::fputc('K', f);
        // Low byte first: 300 columns give 44 and then 1, as 300 = 1 * 256 + 44.
        std::fputc(n % 256, f);
        std::fputc(n / 256, f);
        // A short last band reads only the rows it has. With a = 17 and r1 = 20 rows is 3, so a
        // column of 0 pixels gives 128 + 64 + 32 = 224.
        const int rows = r1 - a < 8 ? r1 - a : 8;
        for (int c = c0; c < c1; ++c) {
            unsigned byte = 0;
            for (int i = 0; i < rows; ++i)
                if (image[a + i][c] == 0) byte |= 128u >> i;
            std::fputc(int(byte), f);
        }
        std::fputc(10, f);
        std::fputc(13, f);
    }
    return close_written(f);
}

int16_t laser_print_file(uint8_t** image, const char* name, int16_t d, int16_t y, int16_t x, int16_t r0,
                         int16_t c0, int16_t r1, int16_t c1) {
    FILE* f = nullptr;
    if (int16_t s = check_and_open(image, name, r0, c0, r1, c1, &f)) return s;
    // The division drops the remainder, which keeps the bit loop inside the region: 20 columns
    // give m = 2, and the highest column read is c0 + 15.
    const int m = (c1 - c0) / 8;
    std::fprintf(f, "\033E\033*t%dR\033*p%dX\033*p%dY\033*r1A", int(d), int(x), int(y));
    for (int r = r0; r < r1; ++r) {
        std::fprintf(f, "\033*b%dW", m);
        for (int k = 0; k < m; ++k) {
            unsigned byte = 0;
            for (int i = 0; i < 8; ++i)
                if (image[r][c0 + 8 * k + i] == 0) byte |= 128u >> i;
            std::fputc(int(byte), f);
        }
    }
    std::fputs("\033*rB\033E", f);
    return close_written(f);
}
