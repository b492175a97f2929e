/*
 * Checks the noise generators through exact draws, statistics over whole images and a second,
 * plainly written version of each formula. The uniform source is shared by the whole process, so
 * the fixture resets it before each test, and a test resets it again when two passes must see the
 * same numbers. The exact expectations therefore depend on how many numbers a pixel draws and in
 * which order, as well as on the arithmetic. The remaining tests cover status codes, the limits of
 * the written region and the placing of impulses.
 */
#include "ops/filters/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ops/contract.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

class NoiseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_operation_limits(256, 256, 15, 15, 256);
        // Without this reset the pinned values would depend on which tests had run earlier in the
        // process.
        random_reset();
    }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

TEST_F(NoiseTest, FirstDrawsOfARun) {
    // The generator seeded with 100, 97 outputs discarded, 97 in the table.
    const float expected[] = {1099.0f, 24064.0f, 7219.0f, 6761.0f, 8186.0f};
    // Exact float comparison is sound here: an output has at most 15 bits and dividing it by a
    // power of two only changes the exponent.
    for (float v : expected) EXPECT_EQ(random_uniform(), v / 32768.0f);
    random_reset();
    EXPECT_EQ(random_uniform(), 1099.0f / 32768.0f);
}

TEST_F(NoiseTest, DrawsAreMultiplesOfTheScaleInUnitInterval) {
    for (int k = 0; k < 100000; ++k) {
        const float u = random_uniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_EQ(u * 32768.0f, std::floor(u * 32768.0f));
    }
}

// The first zero draw of a run falls on the first uniform of pixel (11, 37) of a
// 256-column image; that pixel takes the fixed radius 255 instead of a
// logarithm of 0, while a tiny sigma leaves every other pixel as it was.
TEST_F(NoiseTest, ZeroDrawTakesTheFixedRadius) {
    // The pixel is number 11 * 256 + 37 = 2853 in scan order and each pixel takes two draws, so
    // 5706 draws come before its own. Elsewhere the radius is at most about 4.6e-6, too little to
    // move 250 after rounding. Here the radius 255 times the cosine is about -226, giving 24.
    Image img(256, 256, 250);
    ASSERT_EQ(image_add_gauss(img.rows_ptr(), img.rows_ptr(), 1e-6f, 0, 0, 256, 256), 0);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) ASSERT_EQ(img[i][j], i == 11 && j == 37 ? 24 : 250) << i << "," << j;
}

TEST_F(NoiseTest, FirstGaussOfARunIsReproducibleAndTheNextDiffers) {
    const Image src = random_bytes(64, 64, 3);
    Image a(256, 256), b(256, 256), c(256, 256);
    Image s = src;
    // The 64 x 64 region uses 8192 draws, so the second call starts at draw 8193 and gets other
    // noise from the same source pixels.
    ASSERT_EQ(image_add_gauss(s.rows_ptr(), a.rows_ptr(), 10.0f, 0, 0, 64, 64), 0);
    ASSERT_EQ(image_add_gauss(s.rows_ptr(), b.rows_ptr(), 10.0f, 0, 0, 64, 64), 0);
    random_reset();
    ASSERT_EQ(image_add_gauss(s.rows_ptr(), c.rows_ptr(), 10.0f, 0, 0, 64, 64), 0);
    EXPECT_EQ(a, c);
    EXPECT_NE(a, b);
    EXPECT_NE(a, Image(256, 256)) << "noise written";
}

TEST_F(NoiseTest, GaussHasTheRequestedSpread) {
    // The largest radius from a non-zero draw is 10 * sqrt(2 ln 32768), about 45.6. Starting at
    // 128 thus keeps such pixels away from 0 and 255, where clipping would shrink the measured
    // spread.
    Image img(256, 256, 128);
    ASSERT_EQ(image_add_gauss(img.rows_ptr(), img.rows_ptr(), 10.0f, 0, 0, 256, 256), 0);
    double sum = 0, sum2 = 0;
    for (uint8_t v : img.data) {
        sum += v - 128.0;
        sum2 += (v - 128.0) * (v - 128.0);
    }
    const double n = 65536.0;
    // With 65536 pixels the standard error of the mean is about 10 / 256 = 0.04, so the tolerance
    // is wide for sampling error but still catches a bias from wrong rounding.
    EXPECT_NEAR(sum / n, 0.0, 0.2);
    EXPECT_NEAR(std::sqrt(sum2 / n), 10.0, 0.3);
}

// The literal per-pixel formulas, drawing from the shared source in scan order.
uint8_t output(double t) {
    // Truncation moves towards zero, so a sum between -1 and 0 becomes 0 before the limits are
    // applied, the same pixel the generators write.
    const double v = std::trunc(t + 0.5);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
// The numbers 0 to 4 for which must follow the order of the fns table in
// GeneratorsMatchThePlainFormulas.
uint8_t literal_noise(int which, float param, uint8_t s) {
    const double pi = 4.0 * std::atan(1.0);
    if (which == 0 || which == 3) {  // add gauss, mult gauss
        const float u1 = random_uniform();
        // The multiplicative form draws a deviate of spread 1 and applies sigma later in double.
        // Scaling the radius instead would round to float at another point and could change a
        // pixel.
        const float scale = which == 0 ? param : 1.0f;
        const float rho = u1 > 0.00001f ? float(scale * std::sqrt(-2.0 * std::log(double(u1)))) : 255.0f;
        const float u2 = random_uniform();
        const float n = float(rho * std::cos(2.0 * pi * u2));
        return which == 0 ? output(s + double(n)) : output(s + double(param) * n * s);
    }
    const float u = random_uniform();
    // Example with param 5: u = 0.25 gives 5 * ln 0.5, about -3.5, and u = 0.75 gives about +3.5.
    // The smallest non-zero draw is 1/32768, about 0.00003, so in the lower half only a draw of 0
    // takes the fixed result.
    if (which == 1) {  // laplace
        if (u > 0.5f) {
            const float w = 1.0f - u;
            return w > 0.000005f ? output(s - param * std::log(2.0 * w)) : uint8_t(255);
        }
        return u > 0.00001f ? output(s + param * std::log(2.0 * u)) : uint8_t(0);
    }
    if (which == 2) return output(s + double(param) * (u - 0.5));  // add uniform
    return output(s + double(param) * s * (u - 0.5));              // mult uniform
}

TEST_F(NoiseTest, GeneratorsMatchThePlainFormulas) {
    using Fn = int16_t (*)(uint8_t**, uint8_t**, float, int16_t, int16_t, int16_t, int16_t);
    const Fn fns[] = {image_add_gauss, image_add_laplace, image_add_uniform, image_mult_gauss,
                      image_mult_uniform};
    const float params[] = {0.3f, 25.0f, 7.5f, 0.8f};
    // The sizes lie on both sides of the 65536 pixels from which the Gaussian and Laplacian
    // generators use tables: 128 pixels, exactly 65536, and 255 * 255 = 65025. Both ways of
    // computing must give identical pixels.
    struct Region {
        int r0, c0, r1, c1;
    } regions[] = {{3, 4, 11, 20}, {0, 0, 256, 256}, {1, 0, 256, 255}};
    for (int which = 0; which < 5; ++which)
        for (float param : params)
            for (const Region& g : regions) {
                const Image src = random_bytes(256, 256, 8);
                Image got = src;
                random_uniform();  // not the first draw of the run
                random_reset();
                ASSERT_EQ(fns[which](got.rows_ptr(), got.rows_ptr(), param, g.r0, g.c0, g.r1, g.c1), 0);
                random_reset();
                Image want = src;
                // The loop must visit pixels in the generators' scan order, since each call to
                // literal_noise advances the shared source. Pixels outside the region keep their
                // src values, so the comparison also covers them.
                for (int i = g.r0; i < g.r1; ++i)
                    for (int j = g.c0; j < g.c1; ++j) want[i][j] = literal_noise(which, param, src[i][j]);
                ASSERT_EQ(got, want) << "generator " << which << " parameter " << param << " rows "
                                     << g.r1 - g.r0;
            }
}

TEST_F(NoiseTest, UniformRangeOneChangesNothing) {
    const Image src = random_bytes(256, 256, 4);
    Image dst(256, 256);
    Image s = src;
    // The noise lies in [-0.5, 0.5), so adding the rounding half gives a value in [s, s + 1),
    // whose integer part is s.
    ASSERT_EQ(image_add_uniform(s.rows_ptr(), dst.rows_ptr(), 1.0f, 0, 0, 256, 256), 0);
    EXPECT_EQ(dst, src);
}

TEST_F(NoiseTest, UniformNoiseStaysWithinHalfTheRange) {
    Image img(64, 64, 100);
    ASSERT_EQ(image_add_uniform(img.rows_ptr(), img.rows_ptr(), 20.0f, 0, 0, 64, 64), 0);
    int lo = 255, hi = 0;
    for (uint8_t v : img.data) lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
    // The noise lies in [-10, 10), so the extremes are 90 and 110 after rounding. The two checks
    // after these require values near both ends; an unchanged image would otherwise pass.
    EXPECT_GE(lo, 90);
    EXPECT_LE(hi, 110);
    EXPECT_LT(lo, 93);
    EXPECT_GT(hi, 107);
}

TEST_F(NoiseTest, MultiplicativeNoiseKeepsBlackAndSaturates) {
    Image img(32, 32);
    img.generate([](int i, int) { return i % 2 ? 0 : 200; });
    // A bright pixel becomes 200 + 600 n for a normal deviate n, so n above about 0.09 gives 255
    // and n below about -0.33 gives 0. A zero pixel has zero noise whatever is drawn.
    ASSERT_EQ(image_mult_gauss(img.rows_ptr(), img.rows_ptr(), 3.0f, 0, 0, 32, 32), 0);
    bool saw_white = false, saw_black_on_bright = false;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            if (i % 2)
                ASSERT_EQ(img[i][j], 0);
            else
                saw_white |= img[i][j] == 255, saw_black_on_bright |= img[i][j] == 0;
        }
    EXPECT_TRUE(saw_white && saw_black_on_bright);
    // The previous call worked in place, so the pattern has to be rebuilt. The uniform noise is
    // then 100 * (u - 0.5), which keeps bright pixels within 150 to 250.
    img.generate([](int i, int) { return i % 2 ? 0 : 200; });
    ASSERT_EQ(image_mult_uniform(img.rows_ptr(), img.rows_ptr(), 0.5f, 0, 0, 32, 32), 0);
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            if (i % 2)
                ASSERT_EQ(img[i][j], 0);
            else
                ASSERT_TRUE(img[i][j] >= 150 && img[i][j] <= 250) << int(img[i][j]);
        }
}

TEST_F(NoiseTest, LaplaceIsSymmetricAroundThePixel) {
    Image img(128, 128, 128);
    ASSERT_EQ(image_add_laplace(img.rows_ptr(), img.rows_ptr(), 5.0f, 0, 0, 128, 128), 0);
    double sum = 0, abs_sum = 0;
    for (uint8_t v : img.data) sum += v - 128.0, abs_sum += std::abs(v - 128.0);
    // A mean near 0 shows that the two logarithm branches have opposite signs and balance; the
    // mean absolute deviation alone would not reveal a wrong sign.
    EXPECT_NEAR(sum / 16384.0, 0.0, 0.2);
    EXPECT_NEAR(abs_sum / 16384.0, 5.0, 0.3);  // mean absolute deviation of Laplace(a) is a
}

TEST_F(NoiseTest, ParameterAndContractStatuses) {
    Image img(256, 256, 7);
    const Image before = img;
    uint8_t** m = img.rows_ptr();
    // The calls run while this array is being built, before any status is compared. One case
    // combines a bad region with a negative range, which fixes the order of those two checks.
    struct Case {
        const char* what;
        int16_t got;
        int16_t want;
    } cases[] = {
        {"gauss sigma 0", image_add_gauss(m, m, 0.0f, 0, 0, 9, 9), -80},
        {"gauss sigma -1", image_add_gauss(m, m, -1.0f, 0, 0, 9, 9), -80},
        {"gauss sigma NaN", image_add_gauss(m, m, std::nanf(""), 0, 0, 9, 9), -80},
        {"mult gauss sigma 0", image_mult_gauss(m, m, 0.0f, 0, 0, 9, 9), -80},
        {"laplace a 0", image_add_laplace(m, m, 0.0f, 0, 0, 9, 9), -80},
        {"uniform R -2", image_add_uniform(m, m, -2.0f, 0, 0, 9, 9), -80},
        {"mult uniform R 0", image_mult_uniform(m, m, 0.0f, 0, 0, 9, 9), -80},
        {"impulsive p 0", image_add_impulsive(m, m, 0.0f, 0, 255, 0, 0, 9, 9), -80},
        {"impulsive p above 1", image_add_impulsive(m, m, 1.5f, 0, 255, 0, 0, 9, 9), -80},
        {"null source", image_add_gauss(nullptr, m, 1.0f, 0, 0, 9, 9), -1},
        {"null destination", image_add_impulsive(m, nullptr, 0.5f, 0, 255, 0, 0, 9, 9), -1},
        {"region before parameter", image_add_uniform(m, m, -1.0f, 0, 0, 257, 9), -21},
        {"reversed region", image_mult_uniform(m, m, 1.0f, 5, 0, 4, 9), -21},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
    EXPECT_EQ(img, before);
    // The fixture has just reset the source, so seeing the first value of a run here proves that
    // none of the calls above used a draw.
    EXPECT_EQ(random_uniform(), 1099.0f / 32768.0f) << "a failed call draws nothing";
}

TEST_F(NoiseTest, ImpulsesSpareTheLastRowAndColumn) {
    Image src(256, 256, 100);
    Image dst(256, 256, 1);
    // p = 1 on a 10 x 10 region gives 100 impulses, with rows 20 + int(9u) and columns 30 +
    // int(9u), hence 81 possible places. Some are hit repeatedly; about 58 different ones are
    // expected.
    ASSERT_EQ(image_add_impulsive(src.rows_ptr(), dst.rows_ptr(), 1.0f, 0, 255, 20, 30, 30, 40), 0);
    int impulses = 0;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            const bool in_region = i >= 20 && i < 30 && j >= 30 && j < 40;
            const bool may_hit = i >= 20 && i < 29 && j >= 30 && j < 39;
            if (!in_region)
                ASSERT_EQ(dst[i][j], 1);
            else if (!may_hit)
                ASSERT_EQ(dst[i][j], 100) << i << "," << j;
            else
                impulses += dst[i][j] != 100;
        }
    EXPECT_GT(impulses, 40);  // 100 draws with replacement over 81 places
    EXPECT_LE(impulses, 81);
}

TEST_F(NoiseTest, ImpulsesAlternateStartingWithTheMaximum) {
    Image img(256, 256, 100);
    // 3/512 of a 2 x 256 region: three impulses, all in row 0.
    ASSERT_EQ(image_add_impulsive(img.rows_ptr(), img.rows_ptr(), 3.0f / 512.0f, 3, 250, 0, 0, 2, 256), 0);
    // Both counts need the three impulses to land in different columns, which the fixed sequence
    // settles. The first takes draws 1099 and 24064, placing 250 at column int(255 * 24064 /
    // 32768) = 187; the second places 3 at column 52.
    int max_count = 0, min_count = 0;
    for (uint8_t v : img.data) max_count += v == 250, min_count += v == 3;
    EXPECT_EQ(max_count, 2);
    EXPECT_EQ(min_count, 1);
}

TEST_F(NoiseTest, ImpulsesOnOneRowRegionStayInThatRow) {
    Image img(256, 256, 100);
    // With one row the row multiplier is 0, so each impulse falls in row 5, while the columns run
    // from 0 to 254. The 256 impulses should reach about 162 different pixels.
    ASSERT_EQ(image_add_impulsive(img.rows_ptr(), img.rows_ptr(), 1.0f, 0, 255, 5, 0, 6, 256), 0);
    int hits = 0;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            if (i != 5 || j == 255)
                ASSERT_EQ(img[i][j], 100);
            else
                hits += img[i][j] != 100;
        }
    EXPECT_GT(hits, 100);
}

TEST_F(NoiseTest, EveryGeneratorWritesOnlyTheRegion) {
    using Fn = int16_t (*)(uint8_t**, uint8_t**, float, int16_t, int16_t, int16_t, int16_t);
    const Fn fns[] = {image_add_gauss, image_add_laplace, image_add_uniform, image_mult_gauss,
                      image_mult_uniform};
    for (Fn f : fns) {
        Image src = random_bytes(256, 256, 9);
        Image dst(256, 256, 77);
        // The region is 6 x 6 and touches the bottom edge. As the source is random and the
        // destination is filled with 77, a generator that copied or wrote beyond the region would
        // disturb the fill.
        ASSERT_EQ(f(src.rows_ptr(), dst.rows_ptr(), 40.0f, 250, 3, 256, 9), 0);
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                if (i < 250 || j < 3 || j >= 9) {
                    ASSERT_EQ(dst[i][j], 77);
                }
    }
}

}  // namespace
