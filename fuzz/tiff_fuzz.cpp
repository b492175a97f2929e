// libFuzzer target for tiff_read: the input is the file, read through a
// memory stream. A read that fails must leave the image untouched.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "io/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool limits_set = (set_operation_limits(48, 40, 15, 15, 256), true);
    (void)limits_set;
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    std::vector<uint8_t> pixels(48 * 40, 0x5A);
    const std::vector<uint8_t> before = pixels;
    std::vector<uint8_t*> rows;
    for (int r = 0; r < 48; ++r) rows.push_back(pixels.data() + r * 40);
    int16_t n_rows = 0, n_cols = 0;
    // The window origin comes from the last byte, so offsets are explored too.
    const int16_t fr = int16_t(data[size - 1] & 7), fc = int16_t(data[size - 1] >> 5);
    const int16_t s = tiff_read(f, rows.data(), fr, fc, &n_rows, &n_cols);
    std::fclose(f);
    if (s != 0 && pixels != before) __builtin_trap();
    return 0;
}
