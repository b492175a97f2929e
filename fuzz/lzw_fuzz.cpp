// libFuzzer target for the LZW codec. The first byte picks the alphabet and
// dictionary sizes, the second the block; the rest is decoded as a stream
// (the block must then hold the decoded pixels and nothing outside it may
// change), and encoded as pixels and decoded back (which must give them).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/codec_fuzz_image.h"
#include "io/lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool limits_set = (set_operation_limits(kRows, kCols, 15, 15, 256), true);
    (void)limits_set;
    if (size < 2) return 0;
    static const int32_t alphabets[] = {256, 256, 256, 16, 2, 3, 300};
    const int32_t a = alphabets[(data[0] & 0x0F) % 7];
    const int32_t sizes[] = {4096, 4093, 300 + a, a + 2, 511, 5000, 1 << 12, 1 << 16};
    const int32_t n = sizes[data[0] >> 5];
    const int16_t rows = int16_t(data[1] % (kRows + 1)), cols = int16_t((data[1] * 7) % (kCols + 1));
    data += 2;
    size -= 2;

    FuzzImage img;
    if (FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr) {
        const int16_t s = lzw_decode_image(f, img.rows.data(), a, n, rows, cols);
        std::fclose(f);
        if (s != 0 && s != kLzwInputEnded && s != kLzwInvalidStream) __builtin_trap();
        if (img.changed_outside(rows, cols)) __builtin_trap();
    }

    // The input as pixels of the alphabet, as many as the block holds.
    FuzzImage src;
    const std::size_t block = std::size_t(rows) * std::size_t(cols);
    for (std::size_t i = 0; i < block; ++i)
        src.rows[i / std::size_t(cols)][i % std::size_t(cols)] =
            i < size ? uint8_t(data[i] % std::min(a, 256)) : 0;
    char* stream = nullptr;
    std::size_t stream_size = 0;
    FILE* out = open_memstream(&stream, &stream_size);
    if (!out) return 0;
    const int16_t s = lzw_encode_image(src.rows.data(), out, a, n, rows, cols);
    std::fclose(out);
    if (s != 0) __builtin_trap();
    FuzzImage back;
    FILE* in = fmemopen(stream, stream_size, "rb");
    if (in) {
        if (lzw_decode_image(in, back.rows.data(), a, n, rows, cols) != 0) __builtin_trap();
        std::fclose(in);
        for (int r = 0; r < rows; ++r)
            if (std::memcmp(back.rows[r], src.rows[r], std::size_t(cols)) != 0) __builtin_trap();
    }
    std::free(stream);
    return 0;
}
