/*
 * Checks the Huffman routines against results worked out another way: fixed words for small trees,
 * bit by bit packing for streams and a heap for the optimal mean length. The helpers carry data
 * from probabilities to tree, words, book text and stream, then back to pixels. They release trees
 * and words and close files themselves, since the routines leave that to the caller. The last test
 * repeats the whole path while a hook and a global counter refuse work memory.
 */
#include "io/huffman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "io/codec_test_streams.h"
#include "ops/test_matrix.h"
#include "ops/work_memory.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Words = std::vector<std::string>;

class Huffman : public ::testing::Test {
  protected:
    // A frame of 64 rows and 300 columns: the largest round trip fills it exactly, and the -21
    // cases step one past it with 65 rows or 301 columns.
    void SetUp() override { set_operation_limits(64, 300, -1, -1, -1); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// The words of the tree built from the probabilities.
Words built_words(const std::vector<float>& p) {
    HuffmanNode *root = nullptr, *leaves = nullptr;
    const auto k = int16_t(p.size());
    EXPECT_EQ(huffman_build_tree(p.data(), &root, &leaves, k), 0);
    std::vector<char*> table(p.size(), nullptr);
    EXPECT_EQ(huffman_make_codes(root, table.data()), 0);
    Words words;
    // Building a std::string from a null pointer is undefined, so a missing word becomes a text
    // that no code word can equal.
    for (char* w : table) words.push_back(w ? w : "<none>");
    huffman_free_codes(table.data(), k);
    huffman_free_tree(root, leaves);
    return words;
}

std::string book_text(const Words& words) {
    std::string text;
    for (const std::string& w : words) text += w + "\n";
    return text;
}

// The stream as the words of the block's pixels, packed one bit at a time.
std::vector<uint8_t> packed(const Words& words, const Image& img, int rows, int cols) {
    BitPacker p;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) p.put_bits(words[img[r][c]]);
    return p.bytes;
}

int16_t encode(const std::string& book, Image& img, int rows, int cols, int k, std::vector<uint8_t>& out) {
    FILE* b = file_holding(book);
    FILE* f = std::tmpfile();
    const int16_t rc = huffman_encode_image(b, img.rows_ptr(), f, int16_t(rows), int16_t(cols), int16_t(k));
    std::fclose(b);
    out = contents_and_close(f);
    return rc;
}

// Reads the book and decodes the stream into img.
int16_t decode(const std::string& book, const std::vector<uint8_t>& stream, Image& img, int rows, int cols,
               int k) {
    FILE* b = file_holding(book);
    HuffmanNode *root = nullptr, *leaves = nullptr;
    // This routine takes leaves before root, the reverse of huffman_build_tree; both have the same
    // type, so a swap would compile.
    int16_t rc = huffman_read_codebook(b, &leaves, &root, int16_t(k));
    std::fclose(b);
    if (rc != 0) return rc;
    FILE* f = file_holding(stream);
    rc = huffman_decode_image(f, img.rows_ptr(), root, int16_t(rows), int16_t(cols));
    std::fclose(f);
    huffman_free_tree(root, leaves);
    return rc;
}

// The mean word length of an optimal code, from a heap of doubles.
double optimal_mean_length(const std::vector<float>& p) {
    // Each merge adds one bit to the words of all symbols below it, so its weight counts once per
    // level. For 0.5, 0.25, 0.25 the merges weigh 0.5 and 1.0, and 1.5 equals 0.5 x 1 + 0.25 x 2 +
    // 0.25 x 2.
    std::priority_queue<double, std::vector<double>, std::greater<double>> heap;
    for (float v : p) heap.push(v == 0.0f ? 0.000001f : v);
    double total = 0;  // the mean length is the sum of the merged weights
    while (heap.size() > 1) {
        const double a = heap.top();
        heap.pop();
        const double b = heap.top();
        heap.pop();
        total += a + b;
        heap.push(a + b);
    }
    return total;
}

// Exact words are compared, which pins down the tie rule as well as the lengths. With 0, 0.6, 0,
// 0.4 positions 2 and 0 merge at 0.000002, then take in position 3, giving 0.400002, and last
// position 1. Each parent sits at position 0 and so becomes the zero child of the next.
TEST_F(Huffman, TreesOfTheProbabilities) {
    struct Case {
        const char* what;
        std::vector<float> p;
        Words words;
    } cases[] = {
        // Positions 2 and 1 merge first; then leaf 0 with their parent.
        {"half and two quarters", {0.5f, 0.25f, 0.25f}, {"0", "10", "11"}},
        // 3 and 2, then 1 and 0, then the parents at 2 and 0.
        {"four equal", {0.25f, 0.25f, 0.25f, 0.25f}, {"00", "01", "10", "11"}},
        {"one symbol", {1.0f}, {""}},
        {"zero probabilities get the longest words", {0.0f, 0.6f, 0.0f, 0.4f}, {"000", "1", "001", "01"}},
        {"all zero", {0.0f, 0.0f}, {"0", "1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(built_words(k.p), k.words);
    }
}

// Random, sparse and skewed probabilities: a complete prefix code whose mean
// length is that of an optimal code.
TEST_F(Huffman, BuiltCodesAreOptimalPrefixCodes) {
    std::mt19937 rng(8);
    for (int trial = 0; trial < 30; ++trial) {
        const int k = trial < 10 ? 256 : 2 + int(rng() % 60);
        std::vector<float> p(std::size_t(k), 0.0f);
        for (float& v : p) {
            if (trial % 3 == 1 && rng() % 4) continue;  // sparse
            // Every third trial draws powers of two from 1 down to 2^-39, which makes deep trees.
            // The values need not add up to 1, as both means below are plain weighted sums.
            v = trial % 3 == 2 ? std::ldexp(1.0f, -int(rng() % 40)) : float(rng() % 1000) / 1000.0f;
        }
        const Words words = built_words(p);
        double kraft = 0, mean = 0;
        for (int s = 0; s < k; ++s) {
            // A complete prefix code has the sum 1, as 1/2 + 1/4 + 1/4 for 0, 10, 11; a gap would
            // leave it lower.
            kraft += std::ldexp(1.0, -int(words[std::size_t(s)].size()));
            mean += double(p[std::size_t(s)] == 0.0f ? 0.000001f : p[std::size_t(s)]) *
                    double(words[std::size_t(s)].size());
            for (int t = 0; t < k; ++t) {
                if (s != t) {
                    // rfind from position 0 can match only at the start, so a result of 0 means
                    // word s begins word t or equals it.
                    ASSERT_NE(words[std::size_t(t)].rfind(words[std::size_t(s)], 0), 0u) << s << " " << t;
                }
            }
        }
        EXPECT_EQ(kraft, 1.0) << trial;
        // The tree adds 32-bit reals and the heap doubles, so close sums may round differently;
        // the tolerance is relative to the mean.
        EXPECT_NEAR(mean, optimal_mean_length(p), 1e-6 * mean) << trial;
    }
}

TEST_F(Huffman, BadProbabilitiesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The K = 0 case still passes one value: an empty vector's data() may be null, and a null
    // table is answered with -2 before K is looked at.
    struct Case {
        const char* what;
        std::vector<float> p;
        int k;
        int16_t status;
    } cases[] = {
        {"no symbols", {0.5f}, 0, -310},
        {"more symbols than pixel values", std::vector<float>(257, 0.1f), 257, -310},
        {"negative", {0.5f, -0.1f}, 2, -310},
        {"not a number", {nan, 0.5f}, 2, -310},
        {"infinite", {0.5f, inf}, 2, -310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HuffmanNode *root = nullptr, *leaves = nullptr;
        EXPECT_EQ(huffman_build_tree(c.p.data(), &root, &leaves, int16_t(c.k)), c.status);
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(leaves, nullptr);
    }
    HuffmanNode *root = nullptr, *leaves = nullptr;
    EXPECT_EQ(huffman_build_tree(nullptr, &root, &leaves, 2), -2);
    char* words[1] = {nullptr};
    EXPECT_EQ(huffman_make_codes(nullptr, words), -1);
}

TEST_F(Huffman, TheSmallImageAndItsByte) {
    Image img{{0, 1}, {2, 2}};
    std::vector<uint8_t> stream;
    ASSERT_EQ(encode("0 10 11", img, 2, 2, 3, stream), 0);
    EXPECT_EQ(stream, std::vector<uint8_t>{0x5E});  // 0 10 11 11
    Image back(2, 2, 9);
    EXPECT_EQ(decode("0\n10\n11\n", {0x5E}, back, 2, 2, 3), 0);
    EXPECT_EQ(back, img);
    Image none(2, 2, 9);
    EXPECT_EQ(decode("0 10 11", {}, none, 2, 2, 3), -320);
    EXPECT_EQ(none, Image(2, 2, 9));
}

// Round trips of random images with built codes, a code whose words reach
// 39 bits, and a complete code whose words reach 255 bits (K - 1).
TEST_F(Huffman, RoundTripsGiveTheWordsOfThePixels) {
    std::mt19937 rng(2);
    std::vector<std::pair<Words, int>> codes;
    for (int k : {2, 3, 17, 256}) {
        std::vector<float> p(static_cast<std::size_t>(k));
        for (float& v : p) v = float(rng() % 100);
        codes.push_back({built_words(p), k});
    }
    std::vector<float> skewed(40);
    // Weights 1/2, 1/4 and so on down to 2^-40: the merged tail stays below the next weight up, so
    // the tree is a chain and its two deepest leaves have 39 bits.
    for (int s = 0; s < 40; ++s) skewed[std::size_t(s)] = std::ldexp(1.0f, -s - 1);
    codes.push_back({built_words(skewed), 40});
    Words deep;
    // Symbol s gets s ones and a 0, so lengths run from 1 to 255; symbol 255 gets 255 ones, which
    // fills the one gap left.
    for (int s = 0; s < 255; ++s) deep.push_back(std::string(std::size_t(s), '1') + "0");
    deep.push_back(std::string(255, '1'));
    codes.push_back({deep, 256});

    for (const auto& [words, k] : codes) {
        for (auto [rows, cols] : {std::pair{1, 1}, std::pair{3, 7}, std::pair{64, 300}, std::pair{0, 5}}) {
            SCOPED_TRACE(testing::Message() << "K " << k << " " << rows << "x" << cols);
            Image img(64, 300);
            // Mostly short words, so the table and the tree walk both run.
            img.generate([&](int, int) { return rng() % 4 ? rng() % std::min(k, 4) : rng() % unsigned(k); });
            std::vector<uint8_t> stream;
            ASSERT_EQ(encode(book_text(words), img, rows, cols, k, stream), 0);
            // A round trip alone would not notice an encoder and decoder that share a wrong bit
            // order, so the bytes are compared too.
            ASSERT_EQ(stream, packed(words, img, rows, cols));
            Image back(64, 300, 0);
            ASSERT_EQ(decode(book_text(words), stream, back, rows, cols, k), 0);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) ASSERT_EQ(back[r][c], img[r][c]) << r << "," << c;
            // At most 7 bits of the last byte are padding, so dropping it cuts into the last word
            // at least and the input must end early.
            if (rows > 0 && !stream.empty()) {
                stream.pop_back();
                EXPECT_EQ(decode(book_text(words), stream, back, rows, cols, k), -320);
            }
        }
    }
}

TEST_F(Huffman, OneSymbolHasTheEmptyWord) {
    const float one = 1.0f;
    HuffmanNode *root = nullptr, *leaves = nullptr;
    ASSERT_EQ(huffman_build_tree(&one, &root, &leaves, 1), 0);
    EXPECT_EQ(root, &leaves[0]);
    char* words[1] = {nullptr};
    ASSERT_EQ(huffman_make_codes(root, words), 0);
    EXPECT_STREQ(words[0], "");
    FILE* b = std::tmpfile();
    EXPECT_EQ(huffman_write_codebook(b, words, 1), 0);
    const std::vector<uint8_t> book = contents_and_close(b);
    EXPECT_EQ(book, std::vector<uint8_t>{'\n'});
    huffman_free_codes(words, 1);
    huffman_free_tree(root, leaves);

    Image img(3, 4, 0), back(3, 4, 7);
    std::vector<uint8_t> stream;
    EXPECT_EQ(encode("\n", img, 3, 4, 1, stream), 0);
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(decode("", {}, back, 3, 4, 1), 0);  // nothing to read
    EXPECT_EQ(back, img);
}

TEST_F(Huffman, InvalidBooksAreRefusedBeforeAnyOutput) {
    // The conflicts come in both orders, 0 before 01 and 10 before 1. The book without words uses
    // K = 2, because for K = 1 it would be valid.
    struct Case {
        const char* what;
        const char* book;
        int k;
    } cases[] = {
        {"another character", "0 1 2", 3},
        {"a word cut by another character", "0 1x 11", 3},
        {"a word missing", "0 10", 3},
        {"no words", " \n ", 2},
        {"a word twice", "0 10 10", 3},
        {"a word beginning a later one", "0 01 11", 3},
        {"a word beginning an earlier one", "10 0 1", 3},
        {"no symbols", "0 1", 0},
        {"more symbols than pixel values", "0 1", 257},
    };
    Image img(2, 2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream;
        EXPECT_EQ(encode(c.book, img, 2, 2, c.k, stream), -310);
        EXPECT_TRUE(stream.empty());
        FILE* b = file_holding(std::string(c.book));
        HuffmanNode *root = nullptr, *leaves = nullptr;
        EXPECT_EQ(huffman_read_codebook(b, &leaves, &root, int16_t(c.k)), -310);
        std::fclose(b);
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(leaves, nullptr);
    }
}

// A valid book that leaves some bit sequences without a word: the decoder
// stops where the stream leads into such a gap, at any depth.
TEST_F(Huffman, IncompleteBooksStopAtTheirGap) {
    // In the last two books the gap is the long word with its final bit turned to 0, so the stream
    // goes wrong at the very last step.
    struct Case {
        const char* what;
        const char* book;
        int k;
        std::vector<int> before;  // symbols before the gap
        std::string gap;          // the bits that lead into it
    } cases[] = {
        {"short words", "00 01 10", 3, {2, 0, 1}, "11"},
        {"past the table", "0 1111111111111", 2, {1, 0, 0}, "1111111111110"},
        {"inside the table", "0 1111111", 2, {0, 1}, "1111110"},
    };
    const Words short_words = {"00", "01", "10"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Words words;
        // n runs to the end of a word, then i skips the one space after it or stays on the
        // terminator. For 00 01 10, i takes 0, 3, 6 and ends at 8.
        for (std::size_t i = 0, n = 0; c.book[i]; i = n + (c.book[n] ? 1 : 0)) {
            n = i;
            while (c.book[n] && c.book[n] != ' ') ++n;
            words.emplace_back(c.book + i, c.book + n);
        }
        BitPacker p;
        for (int s : c.before) p.put_bits(words[std::size_t(s)]);
        p.put_bits(c.gap);
        // Zeros after the gap keep the input from ending there. They would decode as symbol 0 in
        // all three books, so a decoder that went on would overwrite the 99s.
        p.put_bits(std::string(20, '0'));
        Image img(1, 8, 99);
        EXPECT_EQ(decode(c.book, p.bytes, img, 1, 8, c.k), -320);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(img[0][i], i < int(c.before.size()) ? c.before[std::size_t(i)] : 99) << i;
    }
}

TEST_F(Huffman, BadBlocksWriteNothing) {
    Image img(4, 4, 1);
    // The 3 is the last pixel of the block and has no word for K = 3, so fifteen good pixels come
    // first; even so the file must stay empty.
    img[3][3] = 3;
    struct Case {
        const char* what;
        bool null_image;
        int rows, cols, k;
        int16_t status;
    } cases[] = {
        {"null image", true, 4, 4, 3, -1},
        {"negative rows", false, -1, 4, 3, -21},
        {"negative columns", false, 4, -2, 3, -21},
        {"rows beyond the frame", false, 65, 4, 3, -21},
        {"columns beyond the frame", false, 4, 301, 3, -21},
        {"a pixel without a word", false, 4, 4, 3, -90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* b = file_holding(std::string("0 10 11"));
        FILE* f = std::tmpfile();
        EXPECT_EQ(huffman_encode_image(b, c.null_image ? nullptr : img.rows_ptr(), f, int16_t(c.rows),
                                       int16_t(c.cols), int16_t(c.k)),
                  c.status);
        std::fclose(b);
        EXPECT_TRUE(contents_and_close(f).empty());
        // The helper decode always passes an image, and the decoder has no counterpart of -90, so
        // these two cases end here.
        if (c.status == -90 || c.null_image) continue;
        Image back(4, 4, 6);
        EXPECT_EQ(decode("0 10 11", {0, 0, 0}, back, c.rows, c.cols, c.k), c.status);
        EXPECT_EQ(back, Image(4, 4, 6));
    }
    HuffmanNode leaf{0.0f, 0, {nullptr, nullptr}};
    // A lone leaf needs no input, yet a null file is refused, because the arguments are checked
    // before the block is filled.
    EXPECT_EQ(huffman_decode_image(nullptr, img.rows_ptr(), &leaf, 1, 1), -300);
    // With several faults the earlier check answers: a null root or image gives -1 although the
    // file is null too.
    EXPECT_EQ(huffman_decode_image(nullptr, img.rows_ptr(), nullptr, 1, 1), -1);
    EXPECT_EQ(huffman_decode_image(nullptr, nullptr, &leaf, 1, 1), -1);
    EXPECT_EQ(huffman_encode_image(nullptr, img.rows_ptr(), nullptr, 1, 1, 3), -300);
}

TEST_F(Huffman, BlockProbabilities) {
    // The 2 x 2 block holds 3, 3, 3 and 9; the 0 and the second 9 in the last column must not
    // count.
    Image img{{3, 3, 0}, {3, 9, 9}};
    std::vector<float> p(256, -1.0f);
    ASSERT_EQ(huffman_block_probabilities(img.rows_ptr(), 2, 2, p.data()), 0);
    EXPECT_EQ(p[3], 0.75f);
    EXPECT_EQ(p[9], 0.25f);
    EXPECT_EQ(p[0], 0.0f);
    ASSERT_EQ(huffman_block_probabilities(img.rows_ptr(), 0, 3, p.data()), 0);
    for (float v : p) ASSERT_EQ(v, 0.0f);
}

// Work memory that runs out at each allocation in turn: every routine
// reports it (-10, or -1 for a word it cannot store) and leaks nothing, and
// the encoder writes nothing.
int g_allowed = 0;
bool refuse_when_used_up() {
    // True refuses the allocation. Starting at 2, two calls pass and the third and later ones are
    // refused, as the counter keeps falling.
    return g_allowed-- <= 0;
}

TEST_F(Huffman, WorkMemoryRunningOutAtAnyAllocation) {
    Image img(6, 9);
    img.generate([](int r, int c) { return (r * 5 + c * c) % 7; });
    std::vector<float> p(256, 0.0f);  // the values 0..6 only
    ASSERT_EQ(huffman_block_probabilities(img.rows_ptr(), 6, 9, p.data()), 0);
    // Each round allows one allocation more, so the failure moves along the path step by step. The
    // loop ends when a round gets through to the decoded image.
    for (int allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        g_allowed = allowed;
        set_work_memory_hooks({refuse_when_used_up, nullptr});
        HuffmanNode *root = nullptr, *leaves = nullptr;
        bool done = false;
        if (const int16_t built = huffman_build_tree(p.data(), &root, &leaves, 7); built != 0) {
            EXPECT_EQ(built, -10);
        } else {
            // All null, so huffman_free_codes below can release a table that a refused allocation
            // left half filled.
            char* words[7] = {};
            const int16_t made = huffman_make_codes(root, words);
            huffman_free_tree(root, leaves);
            if (made != 0) {
                EXPECT_EQ(made, -1);
            } else {
                std::vector<uint8_t> stream;
                Words text;
                for (char* w : words) text.emplace_back(w);
                const int16_t coded = encode(book_text(text), img, 6, 9, 7, stream);
                if (coded != 0) {
                    EXPECT_EQ(coded, -10);
                    EXPECT_TRUE(stream.empty());
                } else {
                    Image back(6, 9);
                    const int16_t decoded = decode(book_text(text), stream, back, 6, 9, 7);
                    if (decoded != 0) {
                        EXPECT_EQ(decoded, -10);
                    } else {
                        EXPECT_EQ(back, img);
                        done = true;
                    }
                }
            }
            huffman_free_codes(words, 7);
        }
        set_work_memory_hooks({});
        if (done) break;
    }
}

}  // namespace
