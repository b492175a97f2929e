/*
 * Checks both polar conversions for values, aliasing and refusals under a 12 x 12 frame that the
 * fixture sets before each test. Single elements are compared with known magnitudes and phases,
 * and a round trip must return the starting parts. The aliasing and refusal tests run one table of
 * cases through both routines by function pointer, since the two share a signature and the same
 * argument checks. Expected aliased results come from the same routine writing to separate
 * matrices, so that test shows consistency and leaves the values themselves to the first two
 * tests.
 */
#include "ops/transforms/polar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ops/contract.h"
#include "ops/test_matrix.h"

namespace {

using Mat = TestMatrix<float>;
using Routine = int16_t (*)(float**, float**, float**, float**, int16_t, int16_t, int16_t, int16_t, int16_t,
                            int16_t);

class Polar : public ::testing::Test {
  protected:
    // The routines read these limits through operation_limits(), so they must be in place before a
    // call. The refusal cases below depend on the 12 x 12 frame.
    void SetUp() override { set_operation_limits(12, 12, 15, 15, 512); }
};

TEST_F(Polar, MagnitudeAndPhaseOfSingleElements) {
    struct Case {
        float re, im, magnitude, phase;
    };
    // The first three rows have a real part of exactly 0 and take the constant, with im = 0
    // counted as non-negative. The 1e-38 and 2e-37 rows sit on either side of the 1e-37 threshold.
    const Case cases[] = {
        {0.0f, -2.0f, 2.0f, -1.570795f},
        {0.0f, 3.0f, 3.0f, 1.570795f},
        {0.0f, 0.0f, 0.0f, 1.570795f},
        {1e-38f, -1.0f, 1.0f, -1.570795f},  // |re| at most 1e-37: the constant
        {2e-37f, 1.0f, 1.0f, float(std::atan2(1.0, double(2e-37f)))},
        {3.0f, 4.0f, 5.0f, float(std::atan2(4.0, 3.0))},
        {-1.0f, 0.0f, 1.0f, float(M_PI)},
        {-2.0f, -2.0f, float(std::sqrt(8.0)), float(-0.75 * M_PI)},
    };
    for (const Case& k : cases) {
        Mat re(1, 1, k.re), im(1, 1, k.im), m(1, 1), p(1, 1);
        ASSERT_EQ(
            complex_to_polar(re.rows_ptr(), im.rows_ptr(), m.rows_ptr(), p.rows_ptr(), 0, 0, 0, 0, 1, 1),
            kOk);
        // Exact equality works because both sides are computed in double and rounded once to
        // float.
        EXPECT_EQ(m.at(0, 0), k.magnitude) << k.re << "," << k.im;
        EXPECT_EQ(p.at(0, 0), k.phase) << k.re << "," << k.im;
    }
    EXPECT_EQ(kQuarterTurn, 1.5707950592f);
}

TEST_F(Polar, BackToRealAndImaginary) {
    const Mat re = random_reals(12, 12, 1, -10.0f, 10.0f), im = random_reals(12, 12, 2, -10.0f, 10.0f);
    Mat m(12, 12), p(12, 12), re2(12, 12), im2(12, 12);
    // re and im are const, so temporary copies supply the writable row tables; the copies live
    // until the call has returned.
    ASSERT_EQ(complex_to_polar(Mat(re).rows_ptr(), Mat(im).rows_ptr(), m.rows_ptr(), p.rows_ptr(), 0, 0, 0, 0,
                               12, 12),
              kOk);
    ASSERT_EQ(
        polar_to_complex(m.rows_ptr(), p.rows_ptr(), re2.rows_ptr(), im2.rows_ptr(), 0, 0, 0, 0, 12, 12),
        kOk);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            EXPECT_NEAR(re2.at(i, j), re.at(i, j), 1e-5f);
            EXPECT_NEAR(im2.at(i, j), im.at(i, j), 1e-5f);
        }
    // float(M_PI) is not exactly pi, so the sine comes out near -1e-7 rather than 0. That is why y
    // is held to a tolerance below.
    Mat one(1, 1, 2.0f), half_turn(1, 1, float(M_PI)), x(1, 1), y(1, 1);
    ASSERT_EQ(
        polar_to_complex(one.rows_ptr(), half_turn.rows_ptr(), x.rows_ptr(), y.rows_ptr(), 0, 0, 0, 0, 1, 1),
        kOk);
    EXPECT_FLOAT_EQ(x.at(0, 0), -2.0f);
    EXPECT_NEAR(y.at(0, 0), 0.0f, 1e-6f);
}

// Outputs over the inputs, in the same roles or crossed, at the same place or
// moved up and left, give what separate matrices get.
TEST_F(Polar, InPlaceAndCrossedEqualApart) {
    struct Case {
        const char* name;
        bool crossed;
        int dr, dc;
    };
    // The block starts at (2, 3), and no case places the output below or right of that, so each
    // overlap is one the routines accept.
    const Case cases[] = {{"in place", false, 2, 3},      {"crossed", true, 2, 3},
                          {"moved up left", false, 0, 1}, {"crossed, moved up left", true, 1, 0},
                          {"moved up", false, 0, 3},      {"crossed, moved left", true, 2, 0}};
    const int r0 = 2, c0 = 3, r1 = 10, c1 = 11;
    for (Routine f : {&complex_to_polar, &polar_to_complex}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            const Mat a0 = random_reals(12, 12, 3, -10.0f, 10.0f),
                      b0 = random_reals(12, 12, 4, -10.0f, 10.0f);
            Mat a = a0, b = b0, apart_a(12, 12), apart_b(12, 12);
            // This call writes to separate matrices and leaves a and b as they were, so the
            // aliased call below starts from the same inputs.
            ASSERT_EQ(f(a.rows_ptr(), b.rows_ptr(), apart_a.rows_ptr(), apart_b.rows_ptr(), int16_t(k.dr),
                        int16_t(k.dc), r0, c0, r1, c1),
                      kOk);
            // Crossed means the first output goes into the second input's matrix and the other way
            // round, which works only if both inputs are read before either write.
            float** out_a = k.crossed ? b.rows_ptr() : a.rows_ptr();
            float** out_b = k.crossed ? a.rows_ptr() : b.rows_ptr();
            ASSERT_EQ(
                f(a.rows_ptr(), b.rows_ptr(), out_a, out_b, int16_t(k.dr), int16_t(k.dc), r0, c0, r1, c1),
                kOk);
            // What each matrix should hold: its old elements, the output
            // block replaced by the output it received.
            Mat want_a = a0, want_b = b0;
            for (int i = 0; i < r1 - r0; ++i)
                for (int j = 0; j < c1 - c0; ++j) {
                    const float first = apart_a.at(k.dr + i, k.dc + j),
                                second = apart_b.at(k.dr + i, k.dc + j);
                    (k.crossed ? want_b : want_a).at(k.dr + i, k.dc + j) = first;
                    (k.crossed ? want_a : want_b).at(k.dr + i, k.dc + j) = second;
                }
            // The whole matrices are compared, so a stray write outside the 8 x 8 output block
            // fails as well.
            EXPECT_EQ(a, want_a);
            EXPECT_EQ(b, want_b);
        }
    }
}

TEST_F(Polar, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        int outputs;  // 0 separate, 1 both outputs one matrix, 2 outputs are the inputs, 3 crossed
        int dr, dc, r0, c0, r1, c1;
        int16_t expected;
    };
    // The fourth case moves down and right like the refused ones but into separate matrices, and
    // must succeed: the shift matters only when storage is shared. In "output past Y", 9 + 4 = 13
    // exceeds the 12 rows.
    const Case cases[] = {
        {"one output matrix", 1, 0, 0, 0, 0, 4, 4, kOverlappingCopy},
        {"in place moved down", 2, 3, 2, 2, 2, 6, 6, kOverlappingCopy},
        {"crossed moved right", 3, 2, 3, 2, 2, 6, 6, kOverlappingCopy},
        {"separate moved down right", 0, 5, 5, 2, 2, 6, 6, kOk},
        {"output past Y", 0, 9, 0, 0, 0, 4, 4, kBlockOutsideFrame},
        {"negative dc", 0, 0, -1, 0, 0, 4, 4, kBlockOutsideFrame},
        {"region past X", 0, 0, 0, 0, 0, 4, 13, kBadRegion},
    };
    for (Routine f : {&complex_to_polar, &polar_to_complex}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            Mat a = random_reals(12, 12, 5, -10.0f, 10.0f), b = random_reals(12, 12, 6, -10.0f, 10.0f),
                c(12, 12, 1.0f), d(12, 12, 2.0f);
            const Mat a0 = a, b0 = b;
            float** oa = k.outputs == 0 ? c.rows_ptr() : k.outputs == 3 ? b.rows_ptr() : a.rows_ptr();
            float** ob = k.outputs == 0   ? d.rows_ptr()
                         : k.outputs == 1 ? a.rows_ptr()
                         : k.outputs == 3 ? a.rows_ptr()
                                          : b.rows_ptr();
            // Replaces the choice made above with c for both outputs. Neither output is then an
            // input, so the refusal can come only from the two outputs being the same matrix.
            if (k.outputs == 1) oa = c.rows_ptr(), ob = c.rows_ptr();
            EXPECT_EQ(f(a.rows_ptr(), b.rows_ptr(), oa, ob, int16_t(k.dr), int16_t(k.dc), int16_t(k.r0),
                        int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
                      k.expected);
            // A successful call is meant to write its outputs, so the untouched check applies to
            // refusals alone. The fills of 1 and 2 in c and d would reveal a write.
            if (k.expected != kOk) {
                EXPECT_EQ(a, a0);
                EXPECT_EQ(b, b0);
                EXPECT_EQ(c, Mat(12, 12, 1.0f));
                EXPECT_EQ(d, Mat(12, 12, 2.0f));
            }
        }
        Mat m(4, 4);
        // The null check comes before the others, so the status does not depend on m serving as
        // both input and output.
        EXPECT_EQ(f(nullptr, m.rows_ptr(), m.rows_ptr(), Mat(4, 4).rows_ptr(), 0, 0, 0, 0, 4, 4),
                  kNullMatrix);
    }
}

}  // namespace
