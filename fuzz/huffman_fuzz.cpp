// libFuzzer target for the Huffman codec. The first byte picks K and the
// block; the input up to the first "|" is a code book, the rest a stream,
// decoded when the book is valid (nothing outside the block may change).
// Then the input bytes are the pixels of a block coded with the tree of
// their own probabilities, through a book written and read back: decoding
// must give them again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/codec_fuzz_image.h"
#include "io/huffman.h"

namespace {

FILE* reading(const void* data, std::size_t size) {
    static char nothing[1];
    return fmemopen(size ? const_cast<void*>(data) : nothing, size, "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool limits_set = (set_operation_limits(kRows, kCols, 15, 15, 256), true);
    (void)limits_set;
    if (size < 2) return 0;
    static const int16_t ks[] = {256, 256, 3, 2, 1, 17, 40, 0};
    const int16_t k = ks[data[0] & 7];
    const int16_t rows = int16_t(data[1] % (kRows + 1)), cols = int16_t((data[1] * 7) % (kCols + 1));
    data += 2;
    size -= 2;
    const uint8_t* bar = static_cast<const uint8_t*>(std::memchr(data, '|', size));
    const std::size_t book_size = bar ? std::size_t(bar - data) : size;

    FILE* book = reading(data, book_size);
    if (!book) return 0;
    HuffmanNode *root = nullptr, *leaves = nullptr;
    const int16_t read = huffman_read_codebook(book, &leaves, &root, k);
    std::fclose(book);
    if (read == 0) {
        FuzzImage img;
        const std::size_t rest = bar ? size - book_size - 1 : 0;
        if (FILE* f = reading(bar ? bar + 1 : data, rest)) {
            const int16_t s = huffman_decode_image(f, img.rows.data(), root, rows, cols);
            std::fclose(f);
            if (s != 0 && s != kHuffmanInputEnded) __builtin_trap();
        }
        if (img.changed_outside(rows, cols)) __builtin_trap();
        huffman_free_tree(root, leaves);
    } else if (read != kHuffmanInvalidBook || root || leaves) {
        __builtin_trap();
    }
    if (k < 1) return 0;

    // A block of the input's bytes (below K), coded with their own tree.
    FuzzImage src;
    const std::size_t block = std::size_t(rows) * std::size_t(cols);
    for (std::size_t i = 0; i < block; ++i)
        src.rows[i / std::size_t(cols)][i % std::size_t(cols)] = i < size ? uint8_t(data[i] % k) : 0;
    std::vector<float> p(std::size_t(k), 0.0f);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) p[src.rows[r][c]] += 1.0f;
    if (huffman_build_tree(p.data(), &root, &leaves, k) != 0) __builtin_trap();
    std::vector<char*> words(std::size_t(k), nullptr);
    if (huffman_make_codes(root, words.data()) != 0) __builtin_trap();
    huffman_free_tree(root, leaves);
    char* text = nullptr;
    std::size_t text_size = 0;
    FILE* w = open_memstream(&text, &text_size);
    if (!w) return 0;
    huffman_write_codebook(w, words.data(), k);
    std::fclose(w);
    huffman_free_codes(words.data(), k);

    char* stream = nullptr;
    std::size_t stream_size = 0;
    FILE* out = open_memstream(&stream, &stream_size);
    book = reading(text, text_size);
    if (out && book && huffman_encode_image(book, src.rows.data(), out, rows, cols, k) != 0) __builtin_trap();
    if (book) std::fclose(book);
    if (out) std::fclose(out);
    book = reading(text, text_size);
    if (book && huffman_read_codebook(book, &leaves, &root, k) != 0) __builtin_trap();
    if (book) std::fclose(book);
    FuzzImage back;
    FILE* in = reading(stream, stream_size);
    if (in && root) {
        if (huffman_decode_image(in, back.rows.data(), root, rows, cols) != 0) __builtin_trap();
        for (int r = 0; r < rows; ++r)
            if (std::memcmp(back.rows[r], src.rows[r], std::size_t(cols)) != 0) __builtin_trap();
    }
    if (in) std::fclose(in);
    huffman_free_tree(root, leaves);
    std::free(text);
    std::free(stream);
    return 0;
}
