/*
 * Checks each conversion by running it on small matrices and comparing the result with pixels and
 * elements worked out by hand or by a plain double loop. A fixture sets the frame that the
 * conversions read through operation_limits(), and a test needing another frame sets it before its
 * first call. Most outputs start with a background value, so an element written outside the
 * region, or one missed inside it, shows up in the comparison. Failing calls are checked for their
 * status, and several of them also for leaving the output untouched. The last test takes the
 * one-thread results as its reference and repeats the conversions under each thread count.
 */
#include "ops/point/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Floats = TestMatrix<float>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// SetUp runs before each test, so a body may call set_operation_limits again for a frame of its
// own without restoring 6 x 8: the next test gets it back. The frame is not square, so rows and
// columns swapped in a check would show.
class Convert : public ::testing::Test {
  protected:
    static constexpr int kRows = 6;
    static constexpr int kCols = 8;
    void SetUp() override { set_operation_limits(kRows, kCols, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

bool same_bits(const Floats& a, const Floats& b) {
    return a.rows == b.rows && a.cols == b.cols &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * 4) == 0;
}

TEST_F(Convert, FillWritesTheRegionOnlyAndKeepsTheBits) {
    Floats m(kRows, kCols, 7.0f);
    // Regions are half open: rows 1 to 3 and columns 2 to 6 are filled, 15 elements in all.
    ASSERT_EQ(matrix_fill(m.rows_ptr(), -2.5f, 1, 2, 4, 7), kOk);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            EXPECT_EQ(m.at(r, c), (r >= 1 && r < 4 && c >= 2 && c < 7) ? -2.5f : 7.0f) << r << "," << c;

    // A NaN with a payload arrives bit for bit.
    TestMatrix<uint32_t> w(kRows, kCols, 0);
    // The uint32_t form lets the check compare whole words as integers, which float equality could
    // not do for a NaN.
    ASSERT_EQ(matrix_fill(w.rows_ptr(), 0x7FA00001u, 0, 0, kRows, kCols), kOk);
    EXPECT_EQ(w, TestMatrix<uint32_t>(kRows, kCols, 0x7FA00001u));

    EXPECT_EQ(matrix_fill(static_cast<float**>(nullptr), 0.0f, 0, 0, 1, 1), kNullMatrix);
    // Each of the next two regions is one too large, first in rows, then in columns. Both include
    // (0, 0), which the fill above left at 7, so that element shows whether a refused call wrote
    // anything.
    EXPECT_EQ(matrix_fill(m.rows_ptr(), 0.0f, 0, 0, kRows + 1, 1), kBadRegion);
    EXPECT_EQ(matrix_fill(m.rows_ptr(), 0.0f, 0, 0, kRows, kCols + 1), kBadRegion);
    EXPECT_EQ(m.at(0, 0), 7.0f);
}

TEST_F(Convert, ImageToFloatLandsAtTheOffset) {
    Image img(kRows, kCols);
    // The largest value is 5 * 40 + 7 = 207, which fits a byte, and no two pixels are equal, so a
    // block taken from the wrong place cannot pass.
    img.generate([](int r, int c) { return r * 40 + c; });
    Floats f(kRows, kCols, -1.0f);
    // Rows 1 to 4 and columns 1 to 3 land on rows 2 to 5 and columns 3 to 5.
    ASSERT_EQ(image_to_float(img.rows_ptr(), f.rows_ptr(), 2, 3, 1, 1, 5, 4), kOk);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const bool in = r >= 2 && r < 6 && c >= 3 && c < 6;
            // Undoes the offset to find the source pixel: f(2, 3) must be pixel (1, 1), which is
            // 41.
            EXPECT_EQ(f.at(r, c), in ? float(img.at(r - 2 + 1, c - 3 + 1)) : -1.0f) << r << "," << c;
        }
}

// Both directions share the offset test; each has its own status.
TEST_F(Convert, OffsetTestOfBothDirections) {
    struct Case {
        int16_t dr, dc;
        bool fits;
    };
    // Each limit is tried at its last fitting offset and one beyond. For columns, 4 + 4 = 8 fits
    // the frame and 5 + 4 = 9 does not.
    const Case cases[] = {
        {kRows - 3, 0, true},   // dr + (r1 - r0) = Y
        {kRows - 2, 0, false},  // Y + 1
        {0, kCols - 4, true},  {0, kCols - 3, false}, {-1, 0, false}, {0, -1, false},
    };
    for (const Case& k : cases) {
        Image img(kRows, kCols, 5);
        Floats f(kRows, kCols, 1.5f);
        // A region of 3 rows and 4 columns.
        EXPECT_EQ(image_to_float(img.rows_ptr(), f.rows_ptr(), k.dr, k.dc, 0, 0, 3, 4),
                  k.fits ? kOk : kBlockOutsideFrameFloat)
            << k.dr << "," << k.dc;
        EXPECT_EQ(float_to_image(f.rows_ptr(), img.rows_ptr(), k.dr, k.dc, 0, 0, 3, 4),
                  k.fits ? kOk : kBlockOutsideFrame)
            << k.dr << "," << k.dc;
        // Both calls have been refused by now, so both matrices must still hold their starting
        // values.
        if (!k.fits) {
            EXPECT_EQ(f, Floats(kRows, kCols, 1.5f));
            EXPECT_EQ(img, Image(kRows, kCols, 5));
        }
    }
    // Null matrices, then the region, before the offsets.
    Image img(kRows, kCols);
    Floats f(kRows, kCols);
    // Each of these calls breaks several rules at once, here a null matrix, a region one row too
    // tall and a negative dr. The status therefore tells which check ran first.
    EXPECT_EQ(image_to_float(nullptr, f.rows_ptr(), -1, 0, 0, 0, kRows + 1, 1), kNullMatrix);
    EXPECT_EQ(float_to_image(f.rows_ptr(), nullptr, -1, 0, 0, 0, kRows + 1, 1), kNullMatrix);
    EXPECT_EQ(image_to_float(img.rows_ptr(), f.rows_ptr(), -1, 0, 0, 0, kRows + 1, 1), kBadRegion);
    EXPECT_EQ(float_to_image(f.rows_ptr(), img.rows_ptr(), -1, 0, 0, 0, kRows + 1, 1), kBadRegion);
}

TEST_F(Convert, FloatToImageRounding) {
    struct Case {
        float element;
        int pixel;
    };
    // Halves go up and not to the even neighbour: 254.5 gives 255, while 254.49 becomes 254.99 and
    // drops to 254. On the low side -0.4 becomes 0.1 and -0.6 becomes -0.1, and both give 0, the
    // first by dropping the fraction and the second by the limit.
    const Case cases[] = {
        {-0.4f, 0},  {254.5f, 255}, {254.4f, 254}, {300.0f, 255}, {-7.0f, 0},     {0.0f, 0},    {0.49f, 0},
        {0.5f, 1},   {127.5f, 128}, {-0.5f, 0},    {-0.6f, 0},    {255.0f, 255},  {1e30f, 255}, {-1e30f, 0},
        {kInf, 255}, {-kInf, 0},    {kNaN, 0},     {-kNaN, 0},    {254.49f, 254}, {2.0f, 2},
    };
    const int n = int(std::size(cases));
    // The cases lie in one row longer than the fixture's 8 columns, so the frame must grow first
    // or the region would be refused.
    set_operation_limits(1, int16_t(n), 15, 15, 256);
    Floats f(1, n);
    for (int k = 0; k < n; ++k) f.at(0, k) = cases[k].element;
    // 99 is not among the expected pixels, so a skipped pixel fails.
    Image img(1, n, 99);
    ASSERT_EQ(float_to_image(f.rows_ptr(), img.rows_ptr(), 0, 0, 0, 0, 1, int16_t(n)), kOk);
    for (int k = 0; k < n; ++k) EXPECT_EQ(img.at(0, k), cases[k].pixel) << cases[k].element;
}

TEST_F(Convert, Copy32WithinAndBetweenMatrices) {
    Floats src(kRows, kCols);
    src.generate([](int r, int c) { return r * 10.0f + c; });
    // Between matrices: any offset inside the frame.
    Floats dst(kRows, kCols, 0.0f);
    // The block ends exactly at the frame's lower right corner: 3 + 3 = 6 rows and 4 + 4 = 8
    // columns.
    ASSERT_EQ(matrix_copy_32(src.rows_ptr(), dst.rows_ptr(), 3, 4, 1, 1, 4, 5), kOk);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const bool in = r >= 3 && r < 6 && c >= 4 && c < 8;
            EXPECT_EQ(dst.at(r, c), in ? src.at(r - 3 + 1, c - 4 + 1) : 0.0f) << r << "," << c;
        }

    struct Case {
        int16_t dr, dc, status;
    };
    // Region rows 2..4, columns 2..5 within one matrix.
    const Case within[] = {
        {3, 2, kOverlappingCopy},  // dr = r0 + 1
        {2, 3, kOverlappingCopy},  // dc = c0 + 1
        {1, 2, kOk},               // moving up
        {2, 1, kOk},               // moving left
        {0, 0, kOk},
        {2, 2, kOk},                 // onto itself
        {4, 2, kBlockOutsideFrame},  // the frame test comes first
    };
    // The expected matrix comes from the same copy made between two separate matrices, where no
    // write can spoil a later read. For a refused copy it stays equal to src, so the comparison
    // then proves that nothing moved.
    for (const Case& k : within) {
        Floats same = src;
        Floats want = src;
        EXPECT_EQ(matrix_copy_32(same.rows_ptr(), same.rows_ptr(), k.dr, k.dc, 2, 2, 5, 6), k.status)
            << k.dr << "," << k.dc;
        if (k.status == kOk) {
            Floats other = src;
            ASSERT_EQ(matrix_copy_32(other.rows_ptr(), want.rows_ptr(), k.dr, k.dc, 2, 2, 5, 6), kOk);
        }
        EXPECT_EQ(same, want) << k.dr << "," << k.dc;
    }

    // Elements are copied as 32-bit words.
    TestMatrix<uint32_t> bits(kRows, kCols, 0x7FC01234u), out(kRows, kCols, 0);
    ASSERT_EQ(matrix_copy_32(bits.rows_ptr(), out.rows_ptr(), 0, 0, 0, 0, kRows, kCols), kOk);
    EXPECT_EQ(out, bits);
    Floats nan_src(kRows, kCols, kNaN), nan_dst(kRows, kCols, 0.0f);
    ASSERT_EQ(matrix_copy_32(nan_src.rows_ptr(), nan_dst.rows_ptr(), 0, 0, 0, 0, kRows, kCols), kOk);
    // The elements are NaN, so operator== on the floats would fail even for a perfect copy.
    EXPECT_TRUE(same_bits(nan_src, nan_dst));

    EXPECT_EQ(matrix_copy_32(static_cast<float**>(nullptr), dst.rows_ptr(), 0, 0, 0, 0, 1, 1), kNullMatrix);
    EXPECT_EQ(matrix_copy_32(src.rows_ptr(), dst.rows_ptr(), 0, 0, 0, 0, 1, kCols + 1), kBadRegion);
}

TEST_F(Convert, LookupThroughATableOfReals) {
    std::vector<float> table(256);
    for (int v = 0; v < 256; ++v) table[v] = 255.9f - float(v);  // fraction dropped: 255 - v
    table[1] = 256.7f;                                           // low 8 bits of 256: 0
    table[2] = -1.5f;                                            // integer part -1: 255
    table[3] = 511.0f;                                           // 255
    // From 2^31 up to 2^32 neighbouring floats are 256 apart, so the low 8 bits of such a value
    // are zero.
    table[4] = 3e9f;                                             // a multiple of 256: 0
    table[5] = kNaN;                                             // 0
    table[6] = -kInf;                                            // 0
    table[7] = 1000.25f;                                         // 1000 = 3 * 256 + 232
    Image src(1, 12);
    // Pixels 0 to 10 reach the special entries and a few plain ones; the last pixel is 255, to
    // reach the end of the table.
    for (int k = 0; k < 12; ++k) src.at(0, k) = uint8_t(k == 11 ? 255 : k);
    set_operation_limits(1, 12, 15, 15, 256);
    Image dst(1, 12, 42);
    ASSERT_EQ(image_lookup(src.rows_ptr(), dst.rows_ptr(), table.data(), 0, 0, 1, 12), kOk);
    EXPECT_EQ(dst, (Image{{255, 0, 255, 255, 0, 0, 0, 232, 247, 246, 245, 0}}));

    // In place.
    Image same = src;
    ASSERT_EQ(image_lookup(same.rows_ptr(), same.rows_ptr(), table.data(), 0, 0, 1, 12), kOk);
    EXPECT_EQ(same, dst);
}

TEST_F(Convert, LookupChecksTheTableBeforeTheRegion) {
    Image src(kRows, kCols, 1), dst(kRows, kCols, 9);
    std::vector<float> table(256, 3.0f);
    // Null table and bad region together: the table is reported. The next call has a null matrix
    // as well as a null table, and there the matrix wins.
    EXPECT_EQ(image_lookup(src.rows_ptr(), dst.rows_ptr(), nullptr, 0, 0, kRows + 1, kCols), kNullTable);
    EXPECT_EQ(image_lookup(nullptr, dst.rows_ptr(), nullptr, 0, 0, kRows, kCols), kNullMatrix);
    EXPECT_EQ(image_lookup(src.rows_ptr(), dst.rows_ptr(), table.data(), 0, 0, kRows + 1, kCols), kBadRegion);
    EXPECT_EQ(dst, Image(kRows, kCols, 9));
    // A region of one pixel: its value 1 selects 3.0, and the neighbour to the right keeps 9.
    ASSERT_EQ(image_lookup(src.rows_ptr(), dst.rows_ptr(), table.data(), 2, 2, 3, 3), kOk);
    EXPECT_EQ(dst.at(2, 2), 3);
    EXPECT_EQ(dst.at(2, 3), 9);
}

struct ScaleCase {
    const char* name;
    std::vector<float> elements;  // cycled over the whole matrix
    std::vector<int> pixels;      // the pixel of each element
};

TEST_F(Convert, MatrixToImageScalesTheWholeMatrix) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    // With -10 to 0 the step is 10 / 256, so -7.5 gives 2.5 * 25.6 = 64. For the tiny range the
    // step underflows to 0, which leaves 255 for the maximum and 0 for the rest. From -3e38 to
    // 3e38 the range overflows a float, and the double path puts 0 at the middle, 128.
    const ScaleCase cases[] = {
        {"0 and 1", {0.0f, 1.0f}, {0, 255}},
        {"0, 0.5 and 1", {0.0f, 0.5f, 1.0f}, {0, 128, 255}},
        {"all equal", {3.25f}, {255}},
        {"negative range", {-10.0f, -5.0f, 0.0f, -7.5f}, {0, 128, 255, 64}},
        {"step of 1", {0.0f, 255.0f, 256.0f, 100.0f}, {0, 255, 255, 100}},
        {"not finite beside finite", {kNaN, 2.0f, kInf, 4.0f, -kInf, 3.0f}, {0, 0, 255, 255, 0, 128}},
        {"nothing finite", {kNaN, kInf, -kInf}, {0, 255, 0}},
        {"range below the step", {0.0f, tiny, 0.0f}, {0, 255, 0}},
        {"range beyond floats", {-3e38f, 3e38f, 0.0f}, {0, 255, 128}},
    };
    for (const ScaleCase& k : cases) {
        Floats m(kRows, kCols);
        const int n = int(k.elements.size());
        // The 48 places are more than the elements of any case, so each element occurs at least
        // once; the check below uses the same index.
        m.generate([&](int r, int c) { return k.elements[std::size_t((r * kCols + c) % n)]; });
        Image img(kRows, kCols, 77);
        ASSERT_EQ(matrix_to_image(m.rows_ptr(), img.rows_ptr()), kOk) << k.name;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                EXPECT_EQ(img.at(r, c), k.pixels[std::size_t((r * kCols + c) % n)])
                    << k.name << " at " << r << "," << c;
    }
    Floats m(kRows, kCols);
    Image img(kRows, kCols);
    EXPECT_EQ(matrix_to_image(nullptr, img.rows_ptr()), kNullMatrix);
    EXPECT_EQ(matrix_to_image(m.rows_ptr(), nullptr), kNullMatrix);
}

// Only the Y x X frame is read and written, whatever the matrices' size.
TEST_F(Convert, MatrixToImageStaysInTheFrame) {
    // The 1000s lie outside the frame. Were one read, it would become the maximum and change the
    // scaling of the whole frame.
    Floats m(kRows + 2, kCols + 2, 1000.0f);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) m.at(r, c) = float(c);
    Image img(kRows + 2, kCols + 2, 77);
    ASSERT_EQ(matrix_to_image(m.rows_ptr(), img.rows_ptr()), kOk);
    for (int r = 0; r < kRows + 2; ++r)
        for (int c = 0; c < kCols + 2; ++c) {
            const bool in = r < kRows && c < kCols;
            // step = 7 / 256: column c gives trunc(c * 256 / 7), the last 255.
            const int want = c == kCols - 1 ? 255 : int(float(c) / (7.0f / 256.0f));
            EXPECT_EQ(img.at(r, c), in ? want : 77) << r << "," << c;
        }
}

// Every conversion on every thread count gives its one-thread result: random
// matrices with a few non-finite elements, a region of uneven rows.
TEST_F(Convert, EveryConversionOnAnyThreadCount) {
    constexpr int kR = 41, kC = 77;
    set_operation_limits(kR, kC, 15, 15, 256);
    const Image bytes = random_bytes(kR, kC, 3);
    // The range passes both ends of 0..255, so float_to_image has values to limit on either side.
    Floats reals = random_reals(kR, kC, 4, -20.0f, 300.0f);
    reals.at(5, 6) = kNaN;
    reals.at(30, 2) = -kInf;
    std::vector<float> table(256);
    // 37 is odd, so v * 37 modulo 256 takes every byte value once, and a wrong table index always
    // gives a wrong pixel. The 0.75 must be dropped.
    for (int v = 0; v < 256; ++v) table[std::size_t(v)] = float((v * 37) % 256) + 0.75f;
    struct Results {
        Image to_image, lookup, lookup_in_place, scaled;
        Floats to_float, copied, filled;
    };
    auto run = [&] {
        // The initializers follow the member order of Results. lookup_in_place starts as the
        // source bytes because it is both input and output of its call.
        Results r{Image(kR, kC, 9),     Image(kR, kC, 9),    bytes, Image(kR, kC, 9), Floats(kR, kC, 1.0f),
                  Floats(kR, kC, 2.0f), Floats(kR, kC, 3.0f)};
        Image in = bytes;
        Floats rin = reals;
        EXPECT_EQ(image_to_float(in.rows_ptr(), r.to_float.rows_ptr(), 2, 1, 3, 5, 39, 70), kOk);
        EXPECT_EQ(float_to_image(rin.rows_ptr(), r.to_image.rows_ptr(), 1, 2, 3, 5, 39, 70), kOk);
        EXPECT_EQ(matrix_copy_32(rin.rows_ptr(), r.copied.rows_ptr(), 0, 3, 1, 0, 40, 70), kOk);
        EXPECT_EQ(matrix_fill(r.filled.rows_ptr(), 6.5f, 1, 1, 40, 76), kOk);
        EXPECT_EQ(image_lookup(in.rows_ptr(), r.lookup.rows_ptr(), table.data(), 0, 3, 41, 77), kOk);
        EXPECT_EQ(image_lookup(r.lookup_in_place.rows_ptr(), r.lookup_in_place.rows_ptr(), table.data(), 4, 0,
                               37, 77),
                  kOk);
        EXPECT_EQ(matrix_to_image(rin.rows_ptr(), r.scaled.rows_ptr()), kOk);
        return r;
    };
    Results want;
    {
        // The braces end the life of this object before the loop below creates its own.
        ThreadsForTest one(1);
        want = run();
    }
    for (int threads : test_thread_counts()) {
        ThreadsForTest use(threads);
        const Results got = run();
        EXPECT_EQ(got.to_image, want.to_image) << threads;
        EXPECT_EQ(got.lookup, want.lookup) << threads;
        EXPECT_EQ(got.lookup_in_place, want.lookup_in_place) << threads;
        EXPECT_EQ(got.scaled, want.scaled) << threads;
        EXPECT_TRUE(same_bits(got.to_float, want.to_float)) << threads;
        // The copy carries the NaN from (5, 6) to (4, 9), so only a comparison of bits can succeed
        // here.
        EXPECT_TRUE(same_bits(got.copied, want.copied)) << threads;
        EXPECT_TRUE(same_bits(got.filled, want.filled)) << threads;
    }
}

}  // namespace
