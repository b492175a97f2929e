/*
 * Compares the moving average, mask correlation and sharpening routines with scalar loops that
 * visit pixels in row-major order. The loops write straight into dst, so the same reference gives
 * the ordinary filter for two buffers and the recursive one for a shared buffer. Small fixtures
 * pin down single pixels, while random images sweep window shapes, regions, vector targets and
 * thread counts. Comparisons are exact, even for the float sums. The operation limits are shared
 * state: the fixture sets them before each test, and tests with other image sizes set them again
 * before calling a routine.
 */
#include "ops/filters/local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/limits.h"
#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Mask = TestMatrix<float>;

// The filters as literally defined, pixel by pixel in scan order; with
// src == dst they read pixels already replaced (recursive filter).
void reference_average(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1) {
    // Dropping h / 2 rows at both ends keeps each window inside the region. An even height leans
    // upward: h = 4 covers rows i - 2 .. i + 1.
    for (int i = r0 + h / 2; i < r1 - h / 2; ++i)
        for (int j = c0 + w / 2; j < c1 - w / 2; ++j) {
            // 32 bits suffice for the windows used here: the largest, 33 x 21, sums to at most 255
            // * 693 = 176715.
            int32_t s = 0;
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) s += src[i - h / 2 + p][j - w / 2 + q];
            // The sum is never negative, so integer division is the truncation the routine
            // promises.
            dst[i][j] = uint8_t(s / (h * w));
        }
}

void reference_convolve(uint8_t** src, uint8_t** dst, float** mask, int h, int w, int r0, int c0, int r1,
                        int c1) {
    for (int i = r0 + h / 2; i < r1 - h / 2; ++i)
        for (int j = c0 + w / 2; j < c1 - w / 2; ++j) {
            // Single precision and row-major order are part of the definition: another order
            // rounds differently and could change a pixel, which the exact comparisons would
            // report.
            float y = 0.0f;
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) y += float(src[i - h / 2 + p][j - w / 2 + q]) * mask[p][q];
            // The limit comes before the conversion, because 300 would otherwise wrap to 44 in a
            // byte. Inside the range the fraction is dropped.
            dst[i][j] = y < 0.0f ? 0 : y > 255.0f ? 255 : uint8_t(int(y));
        }
}

Mask random_mask(std::mt19937& rng, float lo, float hi) {
    // Always 15 x 15; a smaller window uses the first h rows and w columns. The generator is
    // passed by reference, so successive masks differ.
    Mask m(15, 15);
    std::uniform_real_distribution<float> d(lo, hi);
    m.generate([&](int, int) { return d(rng); });
    return m;
}

class LocalFilters : public ::testing::Test {
  protected:
    // Runs before each test, so limits changed by one test do not reach the next.
    void SetUp() override { set_operation_limits(40, 50, 15, 15, 512); }
};

TEST_F(LocalFilters, StatusesInCheckOrderAndNothingWritten) {
    Image src(40, 50, 9);
    // The fill of 77 differs from what the filters would produce from a constant 9, so a stray
    // write shows up.
    Image dst(40, 50, 77);
    const Image before = dst;
    Mask mask(15, 15, 1.0f);
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    float** m = mask.rows_ptr();
    struct Case {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    // The null mask case also has r0 = -1, so its status proves that the mask is checked before
    // the region. The 5-row region fails because 5 / 2 = 2 is less than the window height 3.
    const std::vector<Case> cases = {
        {"average null source", kNullMatrix,
         [&] { return image_moving_average(nullptr, d, 3, 3, 0, 0, 40, 50); }},
        {"convolve null destination", kNullMatrix,
         [&] { return image_mask_convolve(s, nullptr, m, 3, 3, 0, 0, 40, 50); }},
        {"convolve null mask before region", kNullTable,
         [&] { return image_mask_convolve(s, d, nullptr, 3, 3, -1, 0, 40, 50); }},
        {"sharpen null source", kNullMatrix, [&] { return image_sharpen(nullptr, d, 0, 0, 40, 50); }},
        {"average region", kBadRegion, [&] { return image_moving_average(s, d, 3, 3, 0, 0, 40, 51); }},
        {"convolve region", kBadRegion, [&] { return image_mask_convolve(s, d, m, 3, 3, 0, 5, 40, 4); }},
        {"sharpen region", kBadRegion, [&] { return image_sharpen(s, d, 0, 0, 41, 50); }},
        {"average height 2", kBadWindowSize, [&] { return image_moving_average(s, d, 2, 3, 0, 0, 40, 50); }},
        {"average width 16", kBadWindowSize, [&] { return image_moving_average(s, d, 3, 16, 0, 0, 40, 50); }},
        {"convolve region too short", kBadWindowSize,
         [&] { return image_mask_convolve(s, d, m, 3, 3, 0, 0, 5, 50); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(dst, before) << c.name;
    }
}

TEST_F(LocalFilters, MovingAverageTruncatesAnExactSum) {
    struct Case {
        const char* name;
        int h, w;
        std::function<uint8_t(int, int)> pixel;
        uint8_t expected;
    };
    // The sums are 57375 / 225 = 255, 8 / 9 = 0, 17 / 9 = 1 and 128 / 16 = 8.
    const std::vector<Case> cases = {
        {"15x15 of 255 keeps 255", 15, 15, [](int, int) { return 255; }, 255},
        {"one 8 in a 3x3 of 0 gives 0", 3, 3, [](int r, int c) { return r == 20 && c == 25 ? 8 : 0; }, 0},
        {"eight 2s and one 1 give 1", 3, 3, [](int r, int c) { return r == 20 && c == 25 ? 1 : 2; }, 1},
        {"4x4 of 7 with one 23 gives 8", 4, 4, [](int r, int c) { return r == 20 && c == 25 ? 23 : 7; }, 8},
    };
    for (const Case& c : cases)
        for (bool in_place : {false, true}) {
            Image src(40, 50);
            src.generate(c.pixel);
            Image dst = in_place ? src : Image(40, 50);
            ASSERT_EQ(image_moving_average(src.rows_ptr(), in_place ? src.rows_ptr() : dst.rows_ptr(),
                                           int16_t(c.h), int16_t(c.w), 0, 0, 40, 50),
                      kOk);
            EXPECT_EQ((in_place ? src : dst)[20][25], c.expected) << c.name << (in_place ? " in place" : "");
        }
}

TEST_F(LocalFilters, MaskIsAppliedAsStoredAndTheSumIsLimited) {
    set_operation_limits(8, 8, 15, 15, 512);
    Image src(8, 8, 0);
    src[3][4] = 10;  // right of the centre (3, 3)
    Mask mask(3, 3, 0.0f);
    mask[1][2] = 2.5f;  // weighs the window pixel right of the centre
    Image dst(8, 8, 99);
    // At (3, 3) the weight 2.5 meets the pixel 10. At (3, 5) that pixel is in the left column of
    // the window, where the stored mask has 0.
    ASSERT_EQ(image_mask_convolve(src.rows_ptr(), dst.rows_ptr(), mask.rows_ptr(), 3, 3, 0, 0, 8, 8), kOk);
    EXPECT_EQ(dst[3][3], 25);
    EXPECT_EQ(dst[3][5], 0);  // a flipped mask would put 25 here
    EXPECT_EQ(dst[0][0], 99);

    mask.fill(-1.0f);  // negative sums are limited to 0, not wrapped
    ASSERT_EQ(image_mask_convolve(src.rows_ptr(), dst.rows_ptr(), mask.rows_ptr(), 3, 3, 0, 0, 8, 8), kOk);
    EXPECT_EQ(dst[3][3], 0);
    mask.fill(30.0f);  // 300 is limited to 255
    ASSERT_EQ(image_mask_convolve(src.rows_ptr(), dst.rows_ptr(), mask.rows_ptr(), 3, 3, 0, 0, 8, 8), kOk);
    EXPECT_EQ(dst[3][3], 255);
    // The window of (1, 1) spans rows 0..2 and misses the one non-zero pixel in row 3.
    EXPECT_EQ(dst[1][1], 0);
}

TEST_F(LocalFilters, EveryWindowShapeMatchesTheReferenceBitForBit) {
    std::mt19937 rng(77);
    for (int h = 3; h <= 15; ++h)
        for (int w = 3; w <= 15; ++w) {
            // The extra rows and columns leave room for the inset regions below, which must still
            // be at least twice the window in both directions.
            const int rows = 2 * h + 3 + int(rng() % 5);
            const int cols = 2 * w + 20 + int(rng() % 30);
            set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 512);
            const Image src = random_bytes(rows, cols, rng);
            // Random old pixels make a write outside the output rectangle visible, which a
            // constant fill could hide.
            const Image before = random_bytes(rows, cols, rng);
            // The mean weight is 0.045, so a 3x3 sum averages about 52 and usually stays in range,
            // while a 15x15 sum averages about 1290 and tests the upper limit.
            Mask mask = random_mask(rng, -0.03f, 0.12f);
            struct Region {
                const char* name;
                int r0, c0, r1, c1;
            };
            // The top-left region has the smallest height accepted, 2h. With w = 3 it leaves 7 - 2
            // = 5 output columns, fewer than the eight 16-bit lanes of a 128-bit vector, so the
            // one-at-a-time branch is used as well.
            const Region regions[] = {{"whole image", 0, 0, rows, cols},
                                      {"top-left corner", 0, 0, 2 * h, 2 * w + 1},
                                      {"bottom-right corner", rows - 2 * h - 1, cols - 2 * w - 3, rows, cols},
                                      {"interior", 1, 2, rows - 1, cols - 1}};
            for (const Region& g : regions) {
                Image s = src;
                Image got = before, want = before;
                ASSERT_EQ(image_moving_average(s.rows_ptr(), got.rows_ptr(), int16_t(h), int16_t(w),
                                               int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                          kOk);
                reference_average(s.rows_ptr(), want.rows_ptr(), h, w, g.r0, g.c0, g.r1, g.c1);
                ASSERT_EQ(got, want) << "average " << h << "x" << w << " " << g.name;
                got = before;
                want = before;
                ASSERT_EQ(
                    image_mask_convolve(s.rows_ptr(), got.rows_ptr(), mask.rows_ptr(), int16_t(h), int16_t(w),
                                        int16_t(g.r0), int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                    kOk);
                reference_convolve(s.rows_ptr(), want.rows_ptr(), mask.rows_ptr(), h, w, g.r0, g.c0, g.r1,
                                   g.c1);
                ASSERT_EQ(got, want) << "convolve " << h << "x" << w << " " << g.name;
                // The source must come through both calls unchanged.
                ASSERT_EQ(s, src);
            }
        }
}

TEST_F(LocalFilters, InPlaceGivesTheRecursiveFilter) {
    std::mt19937 rng(5);
    for (auto [h, w] : {std::pair{3, 3}, std::pair{4, 5}, std::pair{15, 15}}) {
        const int rows = 2 * h + 6, cols = 2 * w + 40;
        set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 512);
        const Image src = random_bytes(rows, cols, rng);
        // Weights average 1 / (h * w), so they sum to about 1. Larger ones would feed growing
        // values back through the replaced pixels until most results stuck at 255.
        Mask mask = random_mask(rng, 0.0f, 2.0f / float(h * w));
        Image got = src, want = src;
        // The region starts at column 1, so column 0 is neither read nor written.
        ASSERT_EQ(image_moving_average(got.rows_ptr(), got.rows_ptr(), int16_t(h), int16_t(w), 0, 1,
                                       int16_t(rows), int16_t(cols)),
                  kOk);
        reference_average(want.rows_ptr(), want.rows_ptr(), h, w, 0, 1, rows, cols);
        EXPECT_EQ(got, want) << "average " << h << "x" << w;
        got = src;
        want = src;
        // Comparing the two row arrays by address would miss this overlap and take the path for
        // distinct buffers, which does not promise the recursive result.
        std::vector<uint8_t*> alias(got.row_ptrs);  // same pixels through a second row array
        ASSERT_EQ(image_mask_convolve(got.rows_ptr(), alias.data(), mask.rows_ptr(), int16_t(h), int16_t(w),
                                      0, 1, int16_t(rows), int16_t(cols)),
                  kOk);
        reference_convolve(want.rows_ptr(), want.rows_ptr(), mask.rows_ptr(), h, w, 0, 1, rows, cols);
        EXPECT_EQ(got, want) << "convolve " << h << "x" << w;
    }
}

TEST_F(LocalFilters, SharpenFixtures) {
    set_operation_limits(5, 5, 15, 15, 512);
    Image flat(5, 5, 60);
    Image dst(5, 5, 1);
    ASSERT_EQ(image_sharpen(flat.rows_ptr(), dst.rows_ptr(), 0, 0, 5, 5), kOk);
    // Inside, 5 * 60 - 4 * 60 = 60. The border has no full neighbourhood and keeps the old 1.
    const Image flat_want = {
        {1, 1, 1, 1, 1}, {1, 60, 60, 60, 1}, {1, 60, 60, 60, 1}, {1, 60, 60, 60, 1}, {1, 1, 1, 1, 1}};
    EXPECT_EQ(dst, flat_want);

    Image spot(5, 5, 0);
    spot[2][2] = 100;
    dst.fill(1);
    ASSERT_EQ(image_sharpen(spot.rows_ptr(), dst.rows_ptr(), 0, 0, 5, 5), kOk);
    // The centre gives 500, limited to 255; its four side neighbours give -100, limited to 0.
    const Image spot_want = {
        {1, 1, 1, 1, 1}, {1, 0, 0, 0, 1}, {1, 0, 255, 0, 1}, {1, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
    EXPECT_EQ(dst, spot_want);

    // Regions under 3 rows or columns write nothing and are not an error.
    dst.fill(1);
    // These regions have two rows, two columns and no pixels at all; each still passes the region
    // check.
    EXPECT_EQ(image_sharpen(spot.rows_ptr(), dst.rows_ptr(), 1, 0, 3, 5), kOk);
    EXPECT_EQ(image_sharpen(spot.rows_ptr(), dst.rows_ptr(), 0, 1, 5, 3), kOk);
    EXPECT_EQ(image_sharpen(spot.rows_ptr(), dst.rows_ptr(), 2, 2, 2, 2), kOk);
    EXPECT_EQ(dst, Image(5, 5, 1));
}

TEST_F(LocalFilters, SharpenInPlaceReadsReplacedPixels) {
    // (1, 2) becomes 5 * 20 - 40 = 60 first; in one buffer (2, 2) then sees
    // 60 above it (200 - 60 = 140), with two buffers the original 20 (180).
    set_operation_limits(5, 5, 15, 15, 512);
    const Image src = {{0, 0, 0, 0, 0}, {0, 0, 20, 0, 0}, {0, 0, 40, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    Image img = src;
    Image dst(5, 5);
    ASSERT_EQ(image_sharpen(img.rows_ptr(), img.rows_ptr(), 0, 0, 5, 5), kOk);
    // A fresh copy, because the first call has already overwritten img.
    Image two = src;
    ASSERT_EQ(image_sharpen(two.rows_ptr(), dst.rows_ptr(), 0, 0, 5, 5), kOk);
    EXPECT_EQ(img[1][2], 60);
    // The left neighbour (2, 1) was replaced too, but its -40 was limited to 0, so it subtracts
    // nothing.
    EXPECT_EQ(img[2][2], 140);
    EXPECT_EQ(dst[2][2], 180);
}

TEST_F(LocalFilters, WindowsBeyondFifteenUnderRaisedLimits) {
    std::mt19937 rng(22);
    set_operation_limits(70, 90, 33, 41, 512);
    Image src = random_bytes(70, 90, rng);
    // Windows of 693 and 656 pixels exceed the 257 allowed for 16-bit window sums, so these cases
    // reach the method with 32-bit sums and the 40-bit reciprocal. The 68 x 85 region is just
    // large enough: 34 >= 33 and 42 >= 41.
    for (auto [h, w] : {std::pair{33, 21}, std::pair{16, 41}}) {
        Image got(70, 90, 5), want(70, 90, 5);
        ASSERT_EQ(image_moving_average(src.rows_ptr(), got.rows_ptr(), int16_t(h), int16_t(w), 2, 3, 70, 88),
                  kOk);
        reference_average(src.rows_ptr(), want.rows_ptr(), h, w, 2, 3, 70, 88);
        EXPECT_EQ(got, want) << h << "x" << w;
    }
}

// Each vector target the library was built for against the reference.
// Every vector target, and every thread count with the default one, against
// the reference; one image of random pixels and one of pixels 248..255,
// whose window sums come close to 255 N, where a rounded reciprocal would
// first go wrong.
TEST_F(LocalFilters, EveryVectorTargetAndThreadCountMatchesTheReference) {
    std::mt19937 rng(8);
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    // Zero removes the override. Being last, it also leaves Highway's own detection in force after
    // the loop.
    targets.push_back(0);  // the default choice
    for (int64_t target : targets) {
        hwy::SetSupportedTargetsForTest(target);
        for (auto [h, w] : {std::pair{3, 3}, std::pair{6, 5}, std::pair{4, 9}, std::pair{15, 15}}) {
            // Varying widths leave different remainders after the full vectors, which exercises
            // the overlapping last vector and the scalar tails.
            const int rows = 2 * h + 5 + int(rng() % 7), cols = 2 * w + 45 + int(rng() % 80);
            set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 512);
            for (int bright = 0; bright < 2; ++bright) {
                Image src = random_bytes(rows, cols, rng);
                // For 15x15 pixels of 255 the 16-bit method has m = 65536 / 225 = 291, and (57375
                // * 291) >> 16 gives 254. The remainder is 225, a full divisor, so the correction
                // must raise the quotient to 255.
                if (bright != 0)
                    for (uint8_t& v : src.data) v = uint8_t(248 + v % 8);
                Mask mask = random_mask(rng, -0.05f, 0.2f);
                // The references depend on neither target nor thread count, so one computation
                // serves all runs. Their fill of 3 must equal that of got, or the untouched edges
                // would differ.
                Image want_average(rows, cols, 3), want_convolve(rows, cols, 3);
                reference_average(src.rows_ptr(), want_average.rows_ptr(), h, w, 0, 1, rows, cols);
                reference_convolve(src.rows_ptr(), want_convolve.rows_ptr(), mask.rows_ptr(), h, w, 0, 1,
                                   rows, cols);
                // Thread counts vary with the default target alone; each forced target runs on one
                // thread, which keeps the number of combinations down.
                const std::vector<int> counts = target == 0 ? test_thread_counts() : std::vector<int>{1};
                for (int threads : counts) {
                    // Lives for one iteration and so spans all three filter calls.
                    ThreadsForTest use(threads);
                    Image got(rows, cols, 3);
                    ASSERT_EQ(image_moving_average(src.rows_ptr(), got.rows_ptr(), int16_t(h), int16_t(w), 0,
                                                   1, int16_t(rows), int16_t(cols)),
                              kOk);
                    EXPECT_EQ(got, want_average)
                        << hwy::TargetName(target) << " average " << h << "x" << w << " threads " << threads;
                    got = Image(rows, cols, 3);
                    ASSERT_EQ(image_mask_convolve(src.rows_ptr(), got.rows_ptr(), mask.rows_ptr(), int16_t(h),
                                                  int16_t(w), 0, 1, int16_t(rows), int16_t(cols)),
                              kOk);
                    EXPECT_EQ(got, want_convolve)
                        << hwy::TargetName(target) << " convolve " << h << "x" << w << " threads " << threads;
                    // Sharpen has no window: the same images, from column 1.
                    Image want_sharp(rows, cols, 3);
                    // The region starts at column 1 and sharpening skips its outermost pixels, so
                    // the first column written is 2.
                    for (int i = 1; i < rows - 1; ++i)
                        for (int j = 2; j < cols - 1; ++j) {
                            const int v =
                                5 * src[i][j] - src[i - 1][j] - src[i + 1][j] - src[i][j - 1] - src[i][j + 1];
                            want_sharp[i][j] = uint8_t(std::clamp(v, 0, 255));
                        }
                    got = Image(rows, cols, 3);
                    ASSERT_EQ(
                        image_sharpen(src.rows_ptr(), got.rows_ptr(), 0, 1, int16_t(rows), int16_t(cols)),
                        kOk);
                    EXPECT_EQ(got, want_sharp) << hwy::TargetName(target) << " sharpen threads " << threads;
                }
            }
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
