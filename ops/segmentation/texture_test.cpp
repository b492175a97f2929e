/*
 * Checks the texture routines in two ways: against the slow procedures in namespace plain, bit for
 * bit, and against small regions whose results can be worked out by hand. Data runs from a seeded
 * image through the two builders, and the histogram or matrix they give feeds the parameter
 * routines. The fixture sets the operation limits before each test, because the histogram length
 * and the plain loops read them. Output buffers are mostly filled beforehand with a value no
 * builder can produce, so an element wrongly written or left unwritten shows.
 */
#include "ops/segmentation/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/segmentation/texture_reference.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Floats = TestMatrix<float>;

// Half-open: rows r0..r1-1 and columns c0..c1-1.
struct Region {
    int16_t r0, c0, r1, c1;
};

// Twice the 256 possible differences, so the tests also cover the tail of the histogram, which
// must be zero.
constexpr int kL = 512;

class TextureTest : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(40, 48, 15, 15, kL); }
    void TearDown() override {
        // Zero lifts the restriction to one instruction set. TearDown runs even after a failed
        // ASSERT has left the test body, so a forced target can't leak into the next test.
        hwy::SetSupportedTargetsForTest(0);
        set_operation_limits(-1, -1, -1, -1, -1);
    }
};

// An image of `levels` grey levels spread over 0..255.
Image levels_image(int rows, int cols, int levels, unsigned seed) {
    std::mt19937 gen(seed);
    Image img(rows, cols);
    // The step is an integer division: 4 levels give 85 and so the values 0, 85, 170 and 255; 16
    // levels give a step of 17. The max keeps a single level from dividing by zero, and that image
    // is all 0.
    img.generate([&](int, int) { return (gen() % levels) * (255 / std::max(1, levels - 1)); });
    return img;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both builders against their plain procedures, bit for bit, over random
// images, regions and displacements in every quadrant, for every vector
// instruction set the processor runs. The matrix is 300 x 300, so every
// element outside the top-left 256 x 256 must keep its old value.
TEST_F(TextureTest, BuildersMatchThePlainProcedures) {
    // The displacements reach the limits of their regions: (19, 9) in 10 rows by 20 columns leaves
    // (10 - 9) * (20 - 19) = 1 pair, and (47, 0) in 48 columns leaves one pair per row.
    struct Case {
        int levels;
        Region region;
        int dx, dy;
    } cases[] = {
        {256, {0, 0, 40, 48}, 1, 0},   {256, {3, 5, 37, 41}, -3, 2},     {256, {3, 5, 37, 41}, 2, -3},
        {256, {0, 0, 40, 48}, -4, -4}, {4, {5, 7, 30, 40}, 1, 1},        {4, {0, 0, 40, 48}, 0, 0},
        {2, {10, 10, 20, 30}, 19, 9},  {256, {10, 10, 20, 30}, -19, -9}, {256, {0, 0, 40, 48}, 47, 0},
        {256, {0, 0, 1, 48}, -5, 0},   {1, {0, 0, 40, 48}, 3, 1},
    };
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        // Restarted for each target, so every instruction set works on the same images.
        unsigned seed = 1;
        for (const Case& k : cases) {
            Image img = levels_image(40, 48, k.levels, seed++);
            const auto [r0, c0, r1, c1] = k.region;
            std::vector<float> h(kL, -1.0f), want_h(kL);
            ASSERT_EQ(grey_difference_histogram(img.rows_ptr(), h.data(), int16_t(k.dx), int16_t(k.dy), r0,
                                                c0, r1, c1),
                      kOk);
            plain::grey_difference_histogram(img.rows_ptr(), want_h.data(), k.dx, k.dy, r0, c0, r1, c1);
            // The seed has already moved on, so seed - 1 in the messages is both this image's seed
            // and the case number counted from 1.
            for (int d = 0; d < kL; ++d)
                ASSERT_TRUE(same_bits(h[d], want_h[d]))
                    << hwy::TargetName(target) << " case " << seed - 1 << " d " << d << ": " << h[d];

            Floats P(300, 300, -7.0f), want_P(300, 300, -7.0f);
            ASSERT_EQ(co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), int16_t(k.dx), int16_t(k.dy), r0, c0,
                                           r1, c1),
                      kOk);
            plain::co_occurrence_matrix(img.rows_ptr(), want_P.rows_ptr(), k.dx, k.dy, r0, c0, r1, c1);
            ASSERT_EQ(P, want_P) << hwy::TargetName(target) << " case " << seed - 1;
        }
    }
}

// The Part's cases: a constant region, stripes of 0 and 10 across a pair of
// columns, a pixel paired with itself.
TEST_F(TextureTest, KnownRegions) {
    // The four values checked from glcm_parameters don't depend on these two; they only fill its
    // arguments.
    const float mean = 0.0f, one = 1.0f;
    {
        Image img(40, 48, 77);
        std::vector<float> h(kL, -1.0f);
        // The region is 16 rows by 26 columns, so there are 13 * 24 = 312 pairs, all with
        // difference 0, and 312 / 312 is exactly 1.
        ASSERT_EQ(grey_difference_histogram(img.rows_ptr(), h.data(), 2, -3, 4, 4, 20, 30), kOk);
        EXPECT_EQ(h[0], 1.0f);
        for (int d = 1; d < kL; ++d) ASSERT_EQ(h[d], 0.0f) << d;
        EXPECT_EQ(gldh_contrast(h.data()), 0.0f);
        EXPECT_EQ(gldh_angular_second_moment(h.data()), 1.0f);
        // ln 1 is 0, and negating the sum may give -0.0, which EXPECT_EQ accepts.
        EXPECT_EQ(gldh_entropy(h.data()), 0.0f);
        EXPECT_EQ(gldh_mean(h.data()), 0.0f);

        Floats P(256, 256);
        ASSERT_EQ(co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), 2, -3, 4, 4, 20, 30), kOk);
        EXPECT_EQ(P[77][77], 1.0f);
        float out[5];
        glcm_parameters(P.rows_ptr(), &mean, &one, out);
        EXPECT_EQ(out[0], 0.0f);  // contrast
        EXPECT_EQ(out[1], 1.0f);  // angular second moment
        EXPECT_EQ(out[2], 0.0f);  // the diagonal is left out of the inverse difference moment
        EXPECT_EQ(out[3], 0.0f);  // entropy
    }
    {
        // Columns alternate 0 and 10; a region of width 20 starting on a 0 column.
        Image img(40, 48);
        img.generate([](int, int c) { return c % 2 ? 10 : 0; });
        std::vector<float> h(kL);
        ASSERT_EQ(grey_difference_histogram(img.rows_ptr(), h.data(), 1, 0, 5, 6, 17, 26), kOk);
        EXPECT_EQ(h[10], 1.0f);
        EXPECT_EQ(gldh_contrast(h.data()), 100.0f);
        EXPECT_EQ(gldh_mean(h.data()), 10.0f);

        Floats P(256, 256);
        // With 12 rows the counts are 120 and 108 of 228. A correctly rounded division depends
        // only on the ratio, so 120 / 228 gives the same float as 10 / 19 and exact comparison
        // holds.
        ASSERT_EQ(co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), 1, 0, 5, 6, 17, 26), kOk);
        // W = 20: 10 pairs (0, 10) and 9 pairs (10, 0) of 19 in every row.
        EXPECT_EQ(P[0][10], 10.0f / 19.0f);
        EXPECT_EQ(P[10][0], 9.0f / 19.0f);
        // No element is negative, so a zero sum proves each of the others is zero.
        double others = 0;
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) others += (a == 0 && b == 10) || (a == 10 && b == 0) ? 0 : P[a][b];
        EXPECT_EQ(others, 0.0);
        // The two elements are rounded separately and may not add up to exactly 1, hence the
        // tolerance here and for the contrast.
        EXPECT_FLOAT_EQ(glcm_inverse_difference_moment(P.rows_ptr()), 1.0f / 101.0f);
        EXPECT_FLOAT_EQ(glcm_contrast(P.rows_ptr()), 100.0f);
    }
    {
        Image img = levels_image(40, 48, 256, 5);
        std::vector<float> h(kL);
        ASSERT_EQ(grey_difference_histogram(img.rows_ptr(), h.data(), 0, 0, 0, 0, 40, 48), kOk);
        EXPECT_EQ(h[0], 1.0f);
        // Pixels paired with themselves are perfectly correlated: with the
        // marginal's mean and variance the correlation is 1.
        Floats P(256, 256);
        ASSERT_EQ(co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), 0, 0, 0, 0, 40, 48), kOk);
        double m = 0, sd = 0;
        glcm_row_marginal(P.rows_ptr(), &m, &sd);
        // The divisor is the product of the row and column deviations. With zero displacement both
        // marginals are the same, so it is the variance.
        const float fm = float(m), var = float(sd) * float(sd);
        EXPECT_NEAR(glcm_correlation(P.rows_ptr(), &fm, &var), 1.0f, 1e-5);
    }
}

TEST_F(TextureTest, RefusalsWriteNothing) {
    Image img = levels_image(40, 48, 256, 9);
    // The region {5, 6, 15, 10} has 10 rows and 4 columns, so |dx| = 4 and |dy| = 10 are the first
    // values refused. The magnitude of -32768 doesn't fit in 16 bits, so it must be taken in a
    // wider type.
    struct Case {
        bool null_src, null_out;
        Region region;
        int dx, dy;
        int16_t status;
    } cases[] = {
        {true, false, {0, 0, 40, 48}, 1, 0, kNullMatrix},
        {false, true, {0, 0, 40, 48}, 1, 0, kNullMatrix},
        {true, false, {0, 0, 41, 48}, 1, 0, kNullMatrix},  // the pointers first
        {false, false, {0, 0, 41, 48}, 1, 0, kBadRegion},
        {false, false, {5, 6, 4, 10}, 0, 0, kBadRegion},
        {false, false, {5, 6, 5, 10}, 0, 0, kBadRegion},   // empty: no pair
        {false, false, {5, 6, 15, 10}, 4, 0, kBadRegion},  // dx = c1 - c0
        {false, false, {5, 6, 15, 10}, -4, 0, kBadRegion},
        {false, false, {5, 6, 15, 10}, 0, 10, kBadRegion},
        {false, false, {5, 6, 15, 10}, 0, -32768, kBadRegion},
    };
    for (const Case& k : cases) {
        const auto [r0, c0, r1, c1] = k.region;
        std::vector<float> h(kL, -1.0f);
        Floats P(256, 256, -1.0f);
        EXPECT_EQ(
            grey_difference_histogram(k.null_src ? nullptr : img.rows_ptr(), k.null_out ? nullptr : h.data(),
                                      int16_t(k.dx), int16_t(k.dy), r0, c0, r1, c1),
            k.status);
        EXPECT_EQ(
            co_occurrence_matrix(k.null_src ? nullptr : img.rows_ptr(), k.null_out ? nullptr : P.rows_ptr(),
                                 int16_t(k.dx), int16_t(k.dy), r0, c0, r1, c1),
            k.status);
        EXPECT_EQ(h, std::vector<float>(kL, -1.0f));
        EXPECT_EQ(P, Floats(256, 256, -1.0f));
    }
    // One column of pairs is left at dx = -(c1 - c0 - 1).
    std::vector<float> h(kL);
    // Only column 9 can hold the first pixel, which gives 10 pairs, one per row.
    ASSERT_EQ(grey_difference_histogram(img.rows_ptr(), h.data(), -3, 0, 5, 6, 15, 10), kOk);
    std::vector<float> want(kL);
    plain::grey_difference_histogram(img.rows_ptr(), want.data(), -3, 0, 5, 6, 15, 10);
    EXPECT_EQ(h, want);
}

// The parameters against the plain sums, bit for bit: matrices built from
// images, sparse ones, and arbitrary reals (negative, tiny, below the
// entropy floor), with means and divisors of every sign.
TEST_F(TextureTest, ParametersMatchThePlainSums) {
    std::mt19937 gen(11);
    std::vector<Floats> matrices;
    for (int levels : {256, 16, 2}) {
        Image img = levels_image(40, 48, levels, unsigned(levels));
        Floats P(256, 256);
        // There are 39 * 47 = 1833 pairs, so even a single count gives about 0.00055, well above
        // the entropy floor. Values below the floor come from the next matrix.
        co_occurrence_matrix(img.rows_ptr(), P.rows_ptr(), 1, -1, 0, 0, 40, 48);
        matrices.push_back(P);
    }
    Floats any(256, 256);
    std::uniform_real_distribution<float> u(-0.001f, 0.01f);
    any.generate([&](int, int) { return gen() % 3 == 0 ? 0.0f : u(gen); });
    matrices.push_back(any);
    // -0.0 equals zero but has its sign bit set, so tests for an empty element by value and by
    // bits differ here. Only (3, 200) adds to the sums: the contrast is 197^2 * 0.25 = 9702.25.
    Floats negative_zeros(256, 256, -0.0f);
    negative_zeros[3][200] = 0.25f;
    matrices.push_back(negative_zeros);

    // A mean of 300 makes every deviation negative, -3.5 makes every one positive, and 127.53
    // gives both signs.
    const std::pair<float, float> settings[] = {
        {0.0f, 1.0f}, {127.53f, 5461.25f}, {-3.5f, -2.0f}, {300.0f, 0.5f}};
    for (size_t n = 0; n < matrices.size(); ++n) {
        float** P = matrices[n].rows_ptr();
        for (auto [mean, divisor] : settings) {
            float out[5];
            glcm_parameters(P, &mean, &divisor, out);
            // The order must be that of out[0..4].
            const float want[5] = {plain::glcm_contrast(P), plain::glcm_angular_second_moment(P),
                                   plain::glcm_inverse_difference_moment(P), plain::glcm_entropy(P),
                                   plain::glcm_correlation(P, mean, divisor)};
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(same_bits(out[i], want[i])) << n << " " << i << ": " << out[i];
            EXPECT_TRUE(same_bits(glcm_correlation(P, &mean, &divisor), want[4])) << n;
        }
        // These four take no mean or divisor, so once per matrix is enough.
        EXPECT_TRUE(same_bits(glcm_contrast(P), plain::glcm_contrast(P))) << n;
        EXPECT_TRUE(same_bits(glcm_angular_second_moment(P), plain::glcm_angular_second_moment(P))) << n;
        EXPECT_TRUE(same_bits(glcm_inverse_difference_moment(P), plain::glcm_inverse_difference_moment(P)))
            << n;
        EXPECT_TRUE(same_bits(glcm_entropy(P), plain::glcm_entropy(P))) << n;
    }

    // The difference histogram's parameters, over all L entries.
    for (int n = 0; n < 3; ++n) {
        std::vector<float> h(kL, 0.0f);
        // The first two rounds leave entries from 256 on at zero, as the builder does; the last
        // fills all 512, so a sum that stopped at 256 would differ.
        for (int d = 0; d < (n == 2 ? kL : 256); ++d) h[d] = gen() % 4 == 0 ? 0.0f : u(gen);
        EXPECT_TRUE(same_bits(gldh_contrast(h.data()), plain::gldh_contrast(h.data()))) << n;
        EXPECT_TRUE(
            same_bits(gldh_angular_second_moment(h.data()), plain::gldh_angular_second_moment(h.data())));
        EXPECT_TRUE(same_bits(gldh_entropy(h.data()), plain::gldh_entropy(h.data()))) << n;
        EXPECT_TRUE(same_bits(gldh_mean(h.data()), plain::gldh_mean(h.data()))) << n;
    }
}

}  // namespace
