/*
 * Exercises the histogram, its running sum, equalisation and the three error measures on small
 * images whose results can be worked out by hand, then compares histogram and equalisation with
 * plain reference loops on random images. The calls follow the data: a histogram feeds
 * histogram_cdf, whose vector feeds image_equalize. All of them read the process's operation
 * limits, so those must be set before the first call and must match the sizes of the vectors
 * passed in. Where a result is defined bit for bit, floats are compared exactly.
 */
#include "ops/filters/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;

// The vector length is 300, above the 256 byte values, so the bins from 256 up are covered too.
// Both vectors start at -1, a value no histogram holds, which makes an entry that was not written
// show up. A test that needs other sizes sets the limits again in its own body and brings vectors
// of that length.
class HistogramTest : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(8, 8, 15, 15, 300); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
    std::vector<float> h = std::vector<float>(300, -1.0f);
    std::vector<float> c = std::vector<float>(300, -1.0f);
};

// The literal procedure: one counter per level, then counter / n.
std::vector<float> reference_histogram(Image& img, int r0, int c0, int r1, int c1, int len) {
    // len must exceed the largest pixel value in the region, as there is no bounds check here; the
    // caller passes 256. The region must not be empty, or n is 0 and the division gives NaN.
    std::vector<uint32_t> counter(len, 0);
    for (int i = r0; i < r1; ++i)
        for (int j = c0; j < c1; ++j) ++counter[img[i][j]];
    const float n = float((r1 - r0) * (c1 - c0));
    std::vector<float> h(len);
    for (int v = 0; v < len; ++v) h[v] = float(counter[v]) / n;
    return h;
}

// The region is 7 x 7, so bin 100 is 49 / 49 = 1 exactly. The odd pixel at (0, 0) would appear in
// bin 7 if row 0 and column 0 were counted. The cumulative value 1 maps 100 to 255, and the 9s in
// row 0 and column 0 of the output must survive.
TEST_F(HistogramTest, SingleValueRegion) {
    Image img(8, 8, 100);
    img[0][0] = 7;  // outside the region
    ASSERT_EQ(image_histogram(img.rows_ptr(), h.data(), 1, 1, 8, 8), 0);
    for (int v = 0; v < 300; ++v) EXPECT_EQ(h[v], v == 100 ? 1.0f : 0.0f) << v;
    ASSERT_EQ(histogram_cdf(h.data(), c.data()), 0);
    for (int v = 0; v < 300; ++v) EXPECT_EQ(c[v], v >= 100 ? 1.0f : 0.0f) << v;
    Image out(8, 8, 9);
    ASSERT_EQ(image_equalize(img.rows_ptr(), out.rows_ptr(), c.data(), 1, 1, 8, 8), 0);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(out[i][j], i >= 1 && j >= 1 ? 255 : 9);
}

// Each value covers 32 of 64 pixels. Black gets c[0] = 0.5, and 0.5 * 255 = 127.5 is truncated to
// 127, not rounded to 128; white gets c[255] = 1 and stays 255.
TEST_F(HistogramTest, HalfBlackHalfWhiteEqualisesTo127And255) {
    Image img(8, 8);
    img.generate([](int, int col) { return col < 4 ? 0 : 255; });
    ASSERT_EQ(image_histogram(img.rows_ptr(), h.data(), 0, 0, 8, 8), 0);
    EXPECT_EQ(h[0], 0.5f);
    EXPECT_EQ(h[255], 0.5f);
    ASSERT_EQ(histogram_cdf(h.data(), c.data()), 0);
    ASSERT_EQ(image_equalize(img.rows_ptr(), img.rows_ptr(), c.data(), 0, 0, 8, 8), 0);  // in place
    for (int j = 0; j < 8; ++j) EXPECT_EQ(img[3][j], j < 4 ? 127 : 255);
}

TEST_F(HistogramTest, OnePixelAndEmptyRegion) {
    Image img(8, 8, 42);
    ASSERT_EQ(image_histogram(img.rows_ptr(), h.data(), 2, 3, 3, 4), 0);
    EXPECT_EQ(h[42], 1.0f);
    // Equal row bounds make a valid empty region, not a bad one. The zeros must also replace the 1
    // that the call before left in h[42].
    ASSERT_EQ(image_histogram(img.rows_ptr(), h.data(), 2, 3, 2, 8), 0);
    for (int v = 0; v < 300; ++v) EXPECT_EQ(h[v], 0.0f) << v;
}

TEST_F(HistogramTest, CdfInPlaceIsTheRunningSum) {
    for (int v = 0; v < 300; ++v) h[v] = v < 256 ? 0.1f * float(v % 3) : 0.0f;
    std::vector<float> expected(300);
    float sum = 0.0f;
    // Adds in the same order as histogram_cdf, so both round alike and the vectors can be compared
    // for equality.
    for (int v = 0; v < 300; ++v) expected[v] = sum = sum + h[v];
    ASSERT_EQ(histogram_cdf(h.data(), h.data()), 0);
    EXPECT_EQ(h, expected);
}

TEST_F(HistogramTest, Statuses) {
    Image img(8, 8);
    uint8_t** m = img.rows_ptr();
    float e = 0;
    // The calls run while the array is being initialised. The row with both arguments null fixes
    // the order of the checks: the image is tested before the vector.
    struct Case {
        const char* what;
        int16_t got;
        int16_t want;
    } cases[] = {
        {"histogram null image", image_histogram(nullptr, h.data(), 0, 0, 8, 8), -1},
        {"histogram null vector", image_histogram(m, nullptr, 0, 0, 8, 8), -2},
        {"histogram both null", image_histogram(nullptr, nullptr, 0, 0, 8, 8), -1},
        {"histogram region", image_histogram(m, h.data(), 0, 0, 9, 8), -21},
        {"cdf null input", histogram_cdf(nullptr, c.data()), -2},
        {"cdf null output", histogram_cdf(h.data(), nullptr), -2},
        {"equalize null dst", image_equalize(m, nullptr, c.data(), 0, 0, 8, 8), -1},
        {"equalize null vector", image_equalize(m, m, nullptr, 0, 0, 8, 8), -2},
        {"equalize region", image_equalize(m, m, c.data(), 3, 0, 2, 8), -21},
        {"norm null", image_l2_error_norm(m, nullptr, &e, 0, 0, 8, 8), -1},
        {"norm region", image_l2_error_norm(m, m, &e, -1, 0, 8, 8), -21},
        {"ratio null", image_l2_error_ratio(m, m, m, nullptr, &e, 0, 0, 8, 8), -1},
        {"ratio region", image_l2_error_ratio(m, m, m, m, &e, 0, 0, 8, 9), -21},
        {"snr null", image_snr(nullptr, m, &e, 0, 0, 8, 8), -1},
        {"snr region", image_snr(m, m, &e, 0, 5, 8, 4), -21},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
    // c is the output of the cdf call with a null input, and only an input to the equalize calls.
    for (float v : c) EXPECT_EQ(v, -1.0f);  // nothing written on failure
}

TEST_F(HistogramTest, Metrics) {
    Image zero(8, 8, 0), ten(8, 8, 10), nine(8, 8, 9), two(8, 8, 2), one(8, 8, 1);
    struct Case {
        const char* what;
        int which;  // 0 norm(a, b), 1 ratio(a, b, c, d), 2 snr(a, b)
        Image *a, *b, *c, *d;
        int16_t status;
        float value;
    } cases[] = {
        {"norm of an image with itself", 0, &ten, &ten, nullptr, nullptr, 0, 0.0f},
        {"norm 0 against 10", 0, &zero, &ten, nullptr, nullptr, 0, 100.0f},
        {"snr 10 against 9", 2, &ten, &nine, nullptr, nullptr, 0, 2.0f},
        {"snr against itself", 2, &ten, &ten, nullptr, nullptr, -87, 0.0f},
        {"snr of a black reference", 2, &zero, &ten, nullptr, nullptr, -87, 0.0f},
        {"ratio 2 over 1", 1, &two, &zero, &one, &zero, 0, float(std::log10(4.0))},
        {"ratio zero pair 2", 1, &two, &zero, &one, &one, -87, 0.0f},
        {"ratio zero pair 1", 1, &two, &two, &one, &zero, -87, 0.0f},
    };
    for (const Case& k : cases) {
        float e = -5.0f;
        // Only the chosen branch is evaluated, so the null c and d of the norm and snr rows are
        // not dereferenced.
        int16_t s = k.which == 0   ? image_l2_error_norm(k.a->rows_ptr(), k.b->rows_ptr(), &e, 0, 0, 8, 8)
                    : k.which == 1 ? image_l2_error_ratio(k.a->rows_ptr(), k.b->rows_ptr(), k.c->rows_ptr(),
                                                          k.d->rows_ptr(), &e, 0, 0, 8, 8)
                                   : image_snr(k.a->rows_ptr(), k.b->rows_ptr(), &e, 0, 0, 8, 8);
        EXPECT_EQ(s, k.status) << k.what;
        // With status -87 the result must still hold the -5 set above.
        EXPECT_FLOAT_EQ(e, k.status == 0 ? k.value : -5.0f) << k.what;
    }
    float e = -5.0f;
    EXPECT_EQ(image_l2_error_norm(zero.rows_ptr(), ten.rows_ptr(), &e, 4, 4, 4, 8), 0);
    EXPECT_EQ(e, 0.0f) << "empty region";
}

// The running sum is single precision: past 2^24 adding 1 no longer changes it.
TEST_F(HistogramTest, NormSumIsRoundedToSinglePrecision) {
    set_operation_limits(1, 400, 15, 15, 256);
    Image a(1, 400, 1), b(1, 400, 0);
    // The large squares must come first: the 100 ones then meet a sum above 2^24, where
    // neighbouring floats are 2 apart, and are nearly all lost.
    for (int j = 0; j < 300; ++j) a[0][j] = 255;  // 300 * 65025 = 19507500 > 2^24
    float e = 0;
    ASSERT_EQ(image_l2_error_norm(a.rows_ptr(), b.rows_ptr(), &e, 0, 0, 1, 400), 0);
    float sum = 0.0f;
    for (int j = 0; j < 400; ++j) sum += float(int(a[0][j]) * int(a[0][j]));
    EXPECT_EQ(e, sum / 400.0f);
    EXPECT_NE(e, float(19507600.0 / 400.0));  // what exact arithmetic would give
}

// Regions of every shape, on every thread count; the last image is large
// enough for bands that count pairs of bytes.
TEST_F(HistogramTest, MatchesPlainProcedureOnRandomRegionsAndThreadCounts) {
    struct Region {
        int r0, c0, r1, c1;
    };
    struct Case {
        int rows, cols;
        std::vector<Region> regions;
    };
    // The second image has 520 * 1021 = 530920 pixels and its inner region 518 * 1017 = 526806,
    // both just over the 2^19 = 524288 a band needs to count pairs. Split into two or more bands
    // they fall below it, so only a single band takes that path.
    const Case cases[] = {
        {37,
         53,
         {{0, 0, 37, 53}, {0, 0, 1, 1}, {36, 52, 37, 53}, {5, 0, 17, 53}, {0, 7, 37, 10}, {3, 4, 30, 49}}},
        {520, 1021, {{0, 0, 520, 1021}, {1, 3, 519, 1020}}},
    };
    for (const Case& k : cases) {
        // With 256 entries each byte value has a table entry, so equalisation takes its threaded
        // lookup path.
        set_operation_limits(int16_t(k.rows), int16_t(k.cols), 15, 15, 256);
        Image img = random_bytes(k.rows, k.cols, 5);
        for (int threads : test_thread_counts()) {
            ThreadsForTest use(threads);
            for (const Region& g : k.regions) {
                std::vector<float> got(256);
                ASSERT_EQ(image_histogram(img.rows_ptr(), got.data(), g.r0, g.c0, g.r1, g.c1), 0);
                ASSERT_EQ(got, reference_histogram(img, g.r0, g.c0, g.r1, g.c1, 256))
                    << threads << " threads";

                // Equalisation with that region's cumulative histogram, against
                // the literal per-pixel truncation of c[s] * 255, apart and in place.
                std::vector<float> cdf(256);
                ASSERT_EQ(histogram_cdf(got.data(), cdf.data()), 0);
                // Filled with 1 like out, so the whole-image comparison also catches writes
                // outside the region.
                Image want(k.rows, k.cols, 1);
                for (int i = g.r0; i < g.r1; ++i)
                    for (int j = g.c0; j < g.c1; ++j) want[i][j] = uint8_t(int(cdf[img[i][j]] * 255.0f));
                Image out(k.rows, k.cols, 1);
                ASSERT_EQ(image_equalize(img.rows_ptr(), out.rows_ptr(), cdf.data(), g.r0, g.c0, g.r1, g.c1),
                          0);
                ASSERT_EQ(out, want) << threads << " threads";
                Image in_place = img;
                ASSERT_EQ(image_equalize(in_place.rows_ptr(), in_place.rows_ptr(), cdf.data(), g.r0, g.c0,
                                         g.r1, g.c1),
                          0);
                for (int i = 0; i < k.rows; ++i)
                    for (int j = 0; j < k.cols; ++j) {
                        const bool inside = i >= g.r0 && i < g.r1 && j >= g.c0 && j < g.c1;
                        // Outside the region the pixel must keep its value from img; want holds
                        // only its filler there.
                        ASSERT_EQ(in_place[i][j], inside ? want[i][j] : img[i][j]);
                    }
            }
        }
    }
}

// Half the pixels have value 200 and no bin, yet they stay in the divisor: v[50] is 32 / 64, not
// 1. In equalisation they have no table entry, so out keeps its 3 instead of receiving 200.
TEST_F(HistogramTest, ShortVectorSkipsLevelsWithoutABin) {
    set_operation_limits(8, 8, 15, 15, 100);
    Image img(8, 8);
    img.generate([](int row, int) { return row < 4 ? 50 : 200; });
    std::vector<float> v(100, -1.0f);
    ASSERT_EQ(image_histogram(img.rows_ptr(), v.data(), 0, 0, 8, 8), 0);
    EXPECT_EQ(v[50], 0.5f);
    std::vector<float> cdf(100, 1.0f);
    Image out(8, 8, 3);
    ASSERT_EQ(image_equalize(img.rows_ptr(), out.rows_ptr(), cdf.data(), 0, 0, 8, 8), 0);
    EXPECT_EQ(out[0][0], 255);
    EXPECT_EQ(out[7][7], 3);
}

// Columns 0 to 3 hold 0 to 96 and look up -0.5 * 255, which is limited to 0; columns 4 to 7 hold
// 128 to 224 and look up 2 * 255 = 510, limited to 255.
TEST_F(HistogramTest, EqualizeLimitsAnArbitraryVector) {
    for (int v = 0; v < 300; ++v) c[v] = v < 128 ? -0.5f : 2.0f;
    Image img(8, 8);
    img.generate([](int, int col) { return col * 32; });
    ASSERT_EQ(image_equalize(img.rows_ptr(), img.rows_ptr(), c.data(), 0, 0, 8, 8), 0);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(img[0][j], j < 4 ? 0 : 255);
}

}  // namespace
