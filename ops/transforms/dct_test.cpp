/*
 * Checks the in-place 2-D DCT routines and the block-wise DCT of byte images. Forward results are
 * held against a direct cosine sum in double precision; the even-odd routines then serve as
 * reference at sizes where that sum would be slow, and round trips check the inverses. The
 * single-block routines take row pointers and a cosine and a sine table, so a Tables is built
 * before they are called. The operation limits outlive a test, so both fixtures set them in SetUp
 * and the status test sets its own.
 */
#include "ops/transforms/dct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"

namespace {

using Mat = TestMatrix<float>;
using Routine = int16_t (*)(float**, const float*, const float*, int16_t, int16_t);

struct Tables {
    std::vector<float> c, s;
    // At least one element is kept even for n <= 0, because data() of an empty vector may be null
    // and a null table is refused with a status of its own.
    explicit Tables(int n) : c(std::size_t(n > 0 ? n : 1)), s(std::size_t(n > 0 ? n : 1)) {
        dct_twiddles(c.data(), s.data(), int16_t(n));
    }
};

// C(k1, k2) = 4 sum x cos(pi (2 n1 + 1) k1 / 2h) cos(pi (2 n2 + 1) k2 / 2w) in
// double precision, separably, of the h x w block of m at (r0, c0).
std::vector<double> direct_dct(const Mat& m, int r0, int c0, int h, int w) {
    // rows_done(n1, k2) is the image row n1 already summed over its columns; the second pass sums
    // it over n1. Two passes cost about h w (h + w) cosines instead of h h w w.
    std::vector<double> rows_done(std::size_t(h) * w, 0.0), out(std::size_t(h) * w, 0.0);
    for (int n1 = 0; n1 < h; ++n1)
        for (int k2 = 0; k2 < w; ++k2) {
            double acc = 0;
            for (int n2 = 0; n2 < w; ++n2)
                acc += m.at(r0 + n1, c0 + n2) * std::cos(M_PI * (2 * n2 + 1) * k2 / (2.0 * w));
            // Each pass brings a factor 2, which together make the 4 of the formula: a 1 x 1 block
            // holding 3 gives 2 * 3 = 6 here and 2 * 6 = 12 below.
            rows_done[std::size_t(n1) * w + k2] = 2 * acc;
        }
    for (int k1 = 0; k1 < h; ++k1)
        for (int k2 = 0; k2 < w; ++k2) {
            double acc = 0;
            for (int n1 = 0; n1 < h; ++n1)
                acc += rows_done[std::size_t(n1) * w + k2] * std::cos(M_PI * (2 * n1 + 1) * k1 / (2.0 * h));
            out[std::size_t(k1) * w + k2] = 2 * acc;
        }
    return out;
}

// Largest difference between the h x w block of m at (r0, c0) and want, over
// the largest |want|.
double relative_error(const Mat& m, int r0, int c0, int h, int w, const std::vector<double>& want) {
    // The tiny start value of top keeps the division defined when want is all zeros.
    double err = 0, top = 1e-30;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const double v = want[std::size_t(i) * w + j];
            err = std::max(err, std::fabs(m.at(r0 + i, c0 + j) - v));
            top = std::max(top, std::fabs(v));
        }
    return err / top;
}

// The result is indexed as i * w + j by relative_error, so it fits as want only when the compared
// block is the whole matrix, with w its column count.
std::vector<double> as_doubles(const Mat& m) {
    return {m.data.begin(), m.data.end()};
}

class Dct : public ::testing::Test {
  protected:
    // The first limit bounds the rows and the second the columns; 1024 is the largest N used with
    // this fixture.
    void SetUp() override { set_operation_limits(1024, 1024, 15, 15, 512); }
};

TEST_F(Dct, ForwardAgreesWithTheDirectSum) {
    // Sizes stop at 32 because the direct sum grows as N cubed, about 65,000 cosines at 32 but two
    // billion at 1024.
    for (int n : {1, 2, 4, 8, 16, 32}) {
        const Tables t(n);
        const Mat x = random_reals(n, n, unsigned(n), -100.0f, 100.0f);
        const auto want = direct_dct(x, 0, 0, n, n);
        for (Routine f : {&dct2d, &dct2d_even_odd}) {
            // The transform overwrites its input, so each routine starts from a fresh copy of x.
            Mat m = x;
            ASSERT_EQ(f(m.rows_ptr(), t.c.data(), t.s.data(), int16_t(n), int16_t(n)), kOk);
            EXPECT_LT(relative_error(m, 0, 0, n, n, want), 1e-5) << "N " << n;
        }
    }
}

// The even-odd routines, step by step on the radix-2 transform, are the
// reference of the fast ones over every size up to 1024.
TEST_F(Dct, FastRoutinesAgreeWithTheEvenOddMethod) {
    for (int n = 1; n <= 1024; n *= 2) {
        const Tables t(n);
        for (bool inverse : {false, true}) {
            // The bool adds 0 or 1, so both directions and every size get their own seed: 3 and 4
            // for N = 1, 6 and 7 for N = 2.
            const Mat x = random_reals(n, n, unsigned(3 * n + inverse), -1000.0f, 1000.0f);
            Mat fast = x, ref = x;
            Routine f = inverse ? &idct2d : &dct2d;
            Routine r = inverse ? &idct2d_even_odd : &dct2d_even_odd;
            ASSERT_EQ(f(fast.rows_ptr(), t.c.data(), t.s.data(), int16_t(n), int16_t(n)), kOk);
            ASSERT_EQ(r(ref.rows_ptr(), t.c.data(), t.s.data(), int16_t(n), int16_t(n)), kOk);
            // The reference has rounding errors of its own, so the bound is relative to its
            // largest element and not an exact match.
            EXPECT_LT(relative_error(fast, 0, 0, n, n, as_doubles(ref)), 1e-5)
                << "N " << n << " inverse " << inverse;
        }
    }
}

TEST_F(Dct, ForwardThenInverseReturnsTheBlock) {
    for (int n : {1, 2, 8, 64, 256}) {
        const Tables t(n);
        // Each forward routine is paired with the inverse of its own method. All four share one
        // signature, so both pairs have the same type and can stand in one list.
        for (auto pair : {std::pair{&dct2d, &idct2d}, std::pair{&dct2d_even_odd, &idct2d_even_odd}}) {
            const Mat x = random_reals(n, n, unsigned(n + 5), -100.0f, 100.0f);
            Mat m = x;
            ASSERT_EQ(pair.first(m.rows_ptr(), t.c.data(), t.s.data(), int16_t(n), int16_t(n)), kOk);
            ASSERT_EQ(pair.second(m.rows_ptr(), t.c.data(), t.s.data(), int16_t(n), int16_t(n)), kOk);
            // Comparing with x itself also fixes the scaling: the inverse must take out the whole
            // factor 4 N N that the forward sum puts on a constant block.
            EXPECT_LT(relative_error(m, 0, 0, n, n, as_doubles(x)), 1e-5) << "N " << n;
        }
    }
}

TEST_F(Dct, ConstantBlockGoesToTheFirstCoefficient) {
    const int n = 16;
    const Tables t(n);
    for (Routine f : {&dct2d, &dct2d_even_odd}) {
        Mat m(n, n, 2.5f);
        ASSERT_EQ(f(m.rows_ptr(), t.c.data(), t.s.data(), n, n), kOk);
        // For k > 0 the cosines cancel over the block, so only (0, 0) is left, 4 * 16 * 16 * 2.5 =
        // 2560. The bound 1e-3 is absolute since the other coefficients are 0, and is about four
        // float steps at 2560.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(m.at(i, j), i == 0 && j == 0 ? 4.0f * n * n * 2.5f : 0.0f, 1e-3f)
                    << i << "," << j;
    }
}

// The one-element block reads and writes that element only: NaN around it
// stays where it is and does not reach the coefficient.
TEST_F(Dct, OneElementBlockIsFourTimesTheElement) {
    const Tables t(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Routine f : {&dct2d, &dct2d_even_odd, &idct2d, &idct2d_even_odd}) {
        Mat m({{3.0f, nan}, {nan, nan}});
        ASSERT_EQ(f(m.rows_ptr(), t.c.data(), t.s.data(), 1, 1), kOk);
        // With N = 1 the forward transform is 4 * 3 = 12 and the inverse 3 / 4 = 0.75; comparing
        // the function pointer tells which one applies.
        const bool inverse = f == &idct2d || f == &idct2d_even_odd;
        EXPECT_FLOAT_EQ(m.at(0, 0), inverse ? 0.75f : 12.0f);
        EXPECT_TRUE(std::isnan(m.at(0, 1)) && std::isnan(m.at(1, 0)) && std::isnan(m.at(1, 1)));
    }
}

TEST(DctTwiddles, QuarterTurnTablesWithTheSinglePrecisionPi) {
    float c[8], s[8];
    ASSERT_EQ(dct_twiddles(c, s, 8), kOk);
    for (int k = 0; k < 8; ++k) {
        // The comparison is exact: the angle k pi / 2N is formed in double from the float value of
        // pi and rounded to float once, after the cosine. Using a double pi or float arithmetic
        // can change last bits and fail here.
        EXPECT_EQ(c[k], float(std::cos(k * double(3.1415927f) / 16.0)));
        EXPECT_EQ(s[k], float(std::sin(k * double(3.1415927f) / 16.0)));
    }
    EXPECT_EQ(dct_twiddles(nullptr, s, 8), kNullMatrix);
}

TEST(DctStatus, RefusalsLeaveTheBlockUnchanged) {
    // The column limit 8 is below the row limit 16, so N = 16 is refused by the limit although it
    // is a valid power of two and fits the rows.
    set_operation_limits(16, 8, 15, 15, 512);
    struct Case {
        const char* name;
        int rows, cols;
        int null_arg;  // 0 none, 1 x, 2 c, 3 s
        int16_t expected;
    };
    // "null s" is also not square and 6 is no power of two, so it shows that the null check comes
    // first. The accepted N = 8 shows that the limit itself is still allowed.
    const Case cases[] = {
        {"null x", 4, 4, 1, kNullMatrix},
        {"null c", 4, 4, 2, kNullMatrix},
        {"null s", 6, 4, 3, kNullMatrix},
        {"rows != cols", 4, 8, 0, kNotSquare},
        {"N > X", 16, 16, 0, kBadRegion},
        {"N = 6", 6, 6, 0, kNotPowerOfTwo},
        {"N = 0", 0, 0, 0, kNotPowerOfTwo},
        {"N = -2", -2, -2, 0, kNotPowerOfTwo},
        {"N = 8", 8, 8, 0, kOk},
    };
    // One pair of tables serves all cases: it is as long as the largest N, and its values do not
    // matter because the accepted case is checked for its status only.
    const Tables t(16);
    for (Routine f : {&dct2d, &idct2d, &dct2d_even_odd, &idct2d_even_odd}) {
        for (const Case& k : cases) {
            Mat m = random_reals(16, 16, 4, -100.0f, 100.0f);
            const Mat before = m;
            EXPECT_EQ(f(k.null_arg == 1 ? nullptr : m.rows_ptr(), k.null_arg == 2 ? nullptr : t.c.data(),
                        k.null_arg == 3 ? nullptr : t.s.data(), int16_t(k.rows), int16_t(k.cols)),
                      k.expected)
                << k.name;
            // An accepted call transforms m in place, so only refused ones are compared with the
            // old block.
            if (k.expected != kOk) {
                EXPECT_EQ(m, before) << k.name;
            }
        }
    }
}

// --- blocks of an image ---------------------------------------------------

class DctBlocks : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(70, 101, 15, 15, 512); }
};

// Every block of the region, full or partial, holds the direct double sum of
// its own size (full blocks also equal dct2d); outside the region coef keeps
// its old values; the inverse gives the image back exactly and leaves coef.
TEST_F(DctBlocks, EveryBlockIsTheTransformOfItsOwnSize) {
    struct Region {
        int r0, c0, r1, c1;
    };
    // These cover the whole image, an offset corner, a 32 x 32 area, a single row of 21 pixels,
    // and a region that every tested block size divides.
    const Region regions[] = {
        {0, 0, 70, 101}, {3, 5, 70, 101}, {2, 1, 34, 33}, {7, 9, 8, 30}, {0, 0, 64, 64}};
    const TestMatrix<uint8_t> image = random_bytes(70, 101, 11);
    for (int b : {1, 2, 4, 8, 16, 32, 64}) {
        for (const Region& g : regions) {
            SCOPED_TRACE(testing::Message()
                         << "B " << b << " region " << g.r0 << "," << g.c0 << "," << g.r1 << "," << g.c1);
            TestMatrix<uint8_t> src = image;
            // The fill value -7 marks coefficients that were not written; it is looked for outside
            // the region further down.
            Mat coef(70, 101, -7.0f);
            ASSERT_EQ(image_dct_blocks(src.rows_ptr(), coef.rows_ptr(), int16_t(b), int16_t(g.r0),
                                       int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            Mat levels(70, 101);
            levels.generate([&](int r, int c) { return image.at(r, c); });
            // Blocks are counted from the region's corner and not from the image's, so an offset
            // region shifts the whole grid.
            for (int r = g.r0; r < g.r1; r += b)
                for (int c = g.c0; c < g.c1; c += b) {
                    // For the whole image and B = 16 the last block starts at (64, 96) and is 70 -
                    // 64 = 6 rows by 101 - 96 = 5 columns.
                    const int h = std::min(b, g.r1 - r), w = std::min(b, g.c1 - c);
                    ASSERT_LT(relative_error(coef, r, c, h, w, direct_dct(levels, r, c, h, w)), 1e-5)
                        << "block at " << r << "," << c;
                    // dct2d accepts only square power-of-two sizes, so a partial block such as 6 x
                    // 5 has just the direct sum to compare with.
                    if (h == b && w == b) {
                        Mat one(b, b);
                        one.generate([&](int i, int j) { return levels.at(r + i, c + j); });
                        const Tables t(b);
                        ASSERT_EQ(dct2d(one.rows_ptr(), t.c.data(), t.s.data(), int16_t(b), int16_t(b)), kOk);
                        ASSERT_LT(relative_error(coef, r, c, b, b, as_doubles(one)), 1e-5);
                    }
                }
            for (int r = 0; r < 70; ++r)
                for (int c = 0; c < 101; ++c)
                    if (r < g.r0 || r >= g.r1 || c < g.c0 || c >= g.c1) {
                        ASSERT_EQ(coef.at(r, c), -7.0f);
                    }

            const Mat kept = coef;
            TestMatrix<uint8_t> back(70, 101, 200);
            ASSERT_EQ(image_idct_blocks(coef.rows_ptr(), back.rows_ptr(), int16_t(b), int16_t(g.r0),
                                        int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            EXPECT_EQ(coef, kept);
            for (int r = 0; r < 70; ++r)
                for (int c = 0; c < 101; ++c) {
                    const bool inside = r >= g.r0 && r < g.r1 && c >= g.c0 && c < g.c1;
                    // Pixels match exactly although the coefficients are floats, because rounding
                    // to the nearest level removes errors below one half. Outside the region the
                    // fill value 200 must remain.
                    ASSERT_EQ(back.at(r, c), inside ? image.at(r, c) : 200) << r << "," << c;
                }
        }
    }
}

// The inverse makes pixels as float_to_image does: nearest level, limited to
// 0..255, NaN to 0.
TEST_F(DctBlocks, InverseRoundsAndLimits) {
    const struct {
        float value;
        int level;
    } cases[] = {{12.7f, 13}, {12.3f, 12}, {254.6f, 255}, {300.0f, 255}, {-0.3f, 0}, {-20.0f, 0}};
    for (const auto& k : cases) {
        // A constant 4 x 4 block of value v has C(0, 0) = 64 v.
        Mat coef(8, 8, 0.0f);
        // Multiplying by 64 changes only the exponent of a float, so the coefficient carries no
        // rounding error of its own into the call.
        coef.at(4, 4) = 64.0f * k.value;
        TestMatrix<uint8_t> dst(8, 8, 9);
        ASSERT_EQ(image_idct_blocks(coef.rows_ptr(), dst.rows_ptr(), 4, 4, 4, 8, 8), kOk);
        for (int r = 4; r < 8; ++r)
            for (int c = 4; c < 8; ++c) EXPECT_EQ(dst.at(r, c), k.level) << k.value;
    }
    // The destination starts at 9, so the zeros expected below must have been written by the call.
    Mat coef(4, 4, std::numeric_limits<float>::quiet_NaN());
    TestMatrix<uint8_t> dst(4, 4, 9);
    ASSERT_EQ(image_idct_blocks(coef.rows_ptr(), dst.rows_ptr(), 2, 0, 0, 4, 4), kOk);
    EXPECT_EQ(dst, TestMatrix<uint8_t>(4, 4, 0));
}

TEST_F(DctBlocks, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        int b, r0, c0, r1, c1;
        bool null_matrix;
        int16_t expected;
    };
    // Limits come from SetUp, not from the 40 x 37 matrices: row 71 is refused because the limit
    // is 70. An empty region is a success that writes nothing, so it belongs here too.
    const Case cases[] = {
        {"null", 8, 0, 0, 8, 8, true, kNullMatrix},      {"r1 past Y", 8, 0, 0, 71, 8, false, kBadRegion},
        {"c0 > c1", 8, 0, 9, 8, 8, false, kBadRegion},   {"B = 6", 6, 0, 0, 8, 8, false, kNotPowerOfTwo},
        {"B = 0", 0, 0, 0, 8, 8, false, kNotPowerOfTwo}, {"B = -4", -4, 0, 0, 8, 8, false, kNotPowerOfTwo},
        {"empty region", 8, 5, 5, 5, 5, false, kOk},
    };
    for (const Case& k : cases) {
        TestMatrix<uint8_t> img = random_bytes(40, 37, 2);
        const TestMatrix<uint8_t> img0 = img;
        Mat coef(40, 37, 1.5f);
        const Mat coef0 = coef;
        // The null stands for the image in both directions, as source here and as destination in
        // the inverse call below.
        EXPECT_EQ(image_dct_blocks(k.null_matrix ? nullptr : img.rows_ptr(), coef.rows_ptr(), int16_t(k.b),
                                   int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
                  k.expected)
            << k.name;
        EXPECT_EQ(image_idct_blocks(coef.rows_ptr(), k.null_matrix ? nullptr : img.rows_ptr(), int16_t(k.b),
                                    int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
                  k.expected)
            << k.name;
        // One comparison after both calls is enough, since the forward call writes only coef and
        // the inverse only img, so neither can hide what the other wrote.
        EXPECT_EQ(coef, coef0) << k.name;
        EXPECT_EQ(img, img0) << k.name;
    }
}

}  // namespace
