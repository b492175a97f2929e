/*
 * Checks the max, min, median, order and L-filters against a slow reference that gathers and sorts
 * the window at each pixel. The first tests pin statuses, window limits and small cases worked by
 * hand; the later ones send the same arguments through run_filter and run_reference and compare
 * whole images, so pixels that must stay untouched are compared as well. The operation limits are
 * shared state: the fixture sets 64 x 96 before each test, and a test with another image size has
 * to set its own before it calls a filter. The random generators have fixed seeds, and each draw
 * moves the sequence on, so adding or reordering draws changes the images that follow.
 */
#include "ops/filters/rank.h"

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

// The filters as literally defined: gather the window in row order, sort it,
// pick. With src == dst they read pixels already replaced (recursive filter).
// `pick` maps the sorted window to the output pixel; with rank >= 0 only that
// rank is put in place (nth_element), which is all a rank pick reads.
void reference_rank(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1,
                    const std::function<uint8_t(const std::vector<int>&)>& pick, int rank = -1) {
    // One buffer serves all pixels. Each pass fills it completely before selecting, so the order
    // left by the previous selection does not matter.
    std::vector<int> win(std::size_t(h) * w);
    // Halves are rounded down and the same band is left at both ends, also for even sizes. With h
    // = 4 and rows 0..9 the output rows are 2..7; row 7 reads rows 5..8, so row 9 is neither read
    // nor written.
    for (int i = r0 + h / 2; i < r1 - h / 2; ++i)
        for (int j = c0 + w / 2; j < c1 - w / 2; ++j) {
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) win[std::size_t(p * w + q)] = src[i - h / 2 + p][j - w / 2 + q];
            if (rank >= 0)
                std::nth_element(win.begin(), win.begin() + rank, win.end());
            else
                std::sort(win.begin(), win.end());
            dst[i][j] = pick(win);
        }
}

// The rank counts from 0, while the order filter counts from 1; run_reference does the conversion.
uint8_t pick_rank(const std::vector<int>& s, int rank) {
    return uint8_t(s[std::size_t(rank)]);
}

// coef[m] weights the m-th smallest value, not a position in the window. The sum runs from the
// smallest up in single precision; another order of additions could round differently and break
// the exact comparisons.
uint8_t pick_weighted(const std::vector<int>& s, const std::vector<float>& coef) {
    float y = 0.0f;
    for (std::size_t m = 0; m < s.size(); ++m) y += float(s[m]) * coef[m];
    // The limits come before the conversion: 256 cast straight to uint8_t would wrap to 0.
    if (y < 0.0f) return 0;
    if (y > 255.0f) return 255;
    // The fraction is cut off, not rounded: 99.9 gives 99.
    return uint8_t(int(y));
}

// Values run from 0 to levels - 1, so levels = 4 gives 0..3. The generator is taken by reference
// so that successive images differ.
Image random_image(int rows, int cols, std::mt19937& rng, int levels = 256) {
    Image img(rows, cols);
    std::uniform_int_distribution<int> px(0, levels - 1);
    img.generate([&](int, int) { return px(rng); });
    return img;
}

class RankFilters : public ::testing::Test {
  protected:
    // Runs before each test, so limits changed by an earlier test do not carry over.
    void SetUp() override { set_operation_limits(64, 96, 15, 15, 512); }
};

// ------------------------------------------------------------ statuses

TEST_F(RankFilters, StatusesInCheckOrderAndNothingWritten) {
    // The constant source differs from the destination: a max, min, median or order result would
    // be 9 and show up against 77.
    Image src(64, 96, 9);
    Image dst(64, 96, 77);
    const Image before = dst;
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    // 225 = 15 * 15, enough weights for the largest window the limits allow.
    std::vector<float> coef(225, 0.0f);
    const float* cf = coef.data();
    struct Case {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    // Cases with two faults fix the order of the checks: images, coefficients, region, window,
    // then order. For instance order 0 with height 2 must report the window. A region also has to
    // span twice the window, so rows 10..14 are one short of the 6 that height 3 needs.
    const std::vector<Case> cases = {
        {"null source", kNullMatrix, [&] { return image_max_filter(nullptr, d, 3, 3, 0, 0, 64, 96); }},
        {"null destination", kNullMatrix,
         [&] { return image_median_filter(s, nullptr, 3, 3, 0, 0, 64, 96); }},
        {"null image before null coef", kNullMatrix,
         [&] { return image_l_filter(s, nullptr, nullptr, 3, 3, 0, 0, 64, 96); }},
        {"null coefficients before region", kNullTable,
         [&] { return image_l_filter(s, d, nullptr, 3, 3, 0, 0, 65, 96); }},
        {"region past the last row", kBadRegion, [&] { return image_min_filter(s, d, 3, 3, 0, 0, 65, 96); }},
        {"region before window", kBadRegion, [&] { return image_median_filter(s, d, 2, 2, 5, 0, 4, 96); }},
        {"window height 2", kBadWindowSize, [&] { return image_max_filter(s, d, 2, 3, 0, 0, 64, 96); }},
        {"window width 2", kBadWindowSize, [&] { return image_min_filter(s, d, 3, 2, 0, 0, 64, 96); }},
        {"window height 16 over limit 15", kBadWindowSize,
         [&] { return image_median_filter(s, d, 16, 3, 0, 0, 64, 96); }},
        {"window width 16 over limit 15", kBadWindowSize,
         [&] { return image_median_filter(s, d, 3, 16, 0, 0, 64, 96); }},
        {"region of 5 rows, height 3", kBadWindowSize,
         [&] { return image_median_filter(s, d, 3, 3, 10, 0, 15, 96); }},
        {"region of 5 columns, width 3", kBadWindowSize,
         [&] { return image_l_filter(s, d, cf, 3, 3, 0, 10, 64, 15); }},
        {"empty region", kBadWindowSize, [&] { return image_max_filter(s, d, 3, 3, 7, 7, 7, 7); }},
        {"order before window", kBadWindowSize,
         [&] { return image_order_filter(s, d, 0, 2, 3, 0, 0, 64, 96); }},
        {"order 0", kOrderOutOfRange, [&] { return image_order_filter(s, d, 0, 3, 4, 0, 0, 64, 96); }},
        {"order N + 1", kOrderOutOfRange, [&] { return image_order_filter(s, d, 13, 3, 4, 0, 0, 64, 96); }},
        {"order negative", kOrderOutOfRange,
         [&] { return image_order_filter(s, d, -1, 3, 3, 0, 0, 64, 96); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        // Compared after each call, so a stray write is reported under the case that made it.
        EXPECT_EQ(dst, before) << c.name;
    }
}

TEST_F(RankFilters, AcceptsRegionOfTwiceTheWindowAndTheLimits) {
    Image src(64, 96, 9);
    Image dst(64, 96);
    EXPECT_EQ(image_median_filter(src.rows_ptr(), dst.rows_ptr(), 3, 3, 10, 0, 16, 96), kOk);  // 6 rows
    // 12 = 3 * 4 is the last valid order; 13 is refused in the status test above.
    EXPECT_EQ(image_order_filter(src.rows_ptr(), dst.rows_ptr(), 12, 3, 4, 0, 0, 64, 96), kOk);
    // The largest window meets the smallest region it may have, 30 = 2 * 15 in both directions.
    EXPECT_EQ(image_max_filter(src.rows_ptr(), dst.rows_ptr(), 15, 15, 0, 0, 30, 30), kOk);
    // Unequal limits show a mix-up of height and width: 5 x 7 would fail if 7 were held against
    // the row limit.
    set_operation_limits(64, 96, 5, 7, 512);
    EXPECT_EQ(image_min_filter(src.rows_ptr(), dst.rows_ptr(), 5, 7, 0, 0, 64, 96), kOk);
    EXPECT_EQ(image_min_filter(src.rows_ptr(), dst.rows_ptr(), 6, 7, 0, 0, 64, 96), kBadWindowSize);
    EXPECT_EQ(image_min_filter(src.rows_ptr(), dst.rows_ptr(), 5, 8, 0, 0, 64, 96), kBadWindowSize);
}

// ------------------------------------------------------------ small fixtures

TEST_F(RankFilters, Median3x3LeavesTheOuterBandUntouched) {
    set_operation_limits(8, 8, 15, 15, 512);
    std::mt19937 rng(1);
    Image src = random_image(8, 8, rng);
    Image dst(8, 8, 200);
    ASSERT_EQ(image_median_filter(src.rows_ptr(), dst.rows_ptr(), 3, 3, 0, 0, 8, 8), kOk);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(dst[0][k], 200);
        EXPECT_EQ(dst[7][k], 200);
        EXPECT_EQ(dst[k][0], 200);
        EXPECT_EQ(dst[k][7], 200);
    }
    // Shows that the interior was written. A true median of 200 would fail here too, so this
    // relies on the image drawn from the fixed seed.
    EXPECT_NE(dst[3][3], 200);
}

TEST_F(RankFilters, EvenWindowReachesUpAndLeftAndTakesUpperMiddle) {
    // A 3 x 4 window (N = 12) at (1, 2) covers rows 0..2 and columns 0..3; the
    // median is sorted[6], the upper of the two middle values.
    set_operation_limits(6, 8, 15, 15, 512);
    Image src(6, 8, 0);
    // Each value from 1 to 12 occurs once, so the output tells which rank was taken: sorted[6] is
    // 7, while the lower middle would give 6.
    const int vals[3][4] = {{12, 1, 11, 2}, {10, 3, 9, 4}, {8, 5, 7, 6}};
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 4; ++q) src[p][q] = uint8_t(vals[p][q]);
    Image dst(6, 8, 99);
    ASSERT_EQ(image_median_filter(src.rows_ptr(), dst.rows_ptr(), 3, 4, 0, 0, 6, 8), kOk);
    EXPECT_EQ(dst[1][2], 7);
    // Written: rows 1..4, columns 2..5 (c1 - W/2 - 1 = 5).
    EXPECT_EQ(dst[1][1], 99);
    // First column past the written area: 8 - 4 / 2 = 6.
    EXPECT_EQ(dst[1][6], 99);
    EXPECT_EQ(dst[0][2], 99);
    EXPECT_EQ(dst[5][2], 99);
    // Last written pixel. Its window covers rows 3..5 and columns 3..6, where the source is 0, so
    // the result is 0 and cannot be mistaken for the fill.
    EXPECT_NE(dst[4][5], 99);
}

TEST_F(RankFilters, OrderEndsAreMinAndMaxAndUnitLFilterIsMedian) {
    std::mt19937 rng(2);
    Image src = random_image(64, 96, rng);
    for (auto [h, w] : {std::pair{3, 3}, std::pair{4, 6}, std::pair{9, 7}}) {
        const int n = h * w;
        // Both images start with the same fill, so the bands the filters leave alone compare equal
        // and only the results can differ.
        Image a(64, 96, 1), b(64, 96, 1);
        ASSERT_EQ(image_order_filter(src.rows_ptr(), a.rows_ptr(), 1, h, w, 0, 0, 64, 96), kOk);
        ASSERT_EQ(image_min_filter(src.rows_ptr(), b.rows_ptr(), h, w, 0, 0, 64, 96), kOk);
        EXPECT_EQ(a, b) << h << "x" << w;
        ASSERT_EQ(image_order_filter(src.rows_ptr(), a.rows_ptr(), int16_t(n), h, w, 0, 0, 64, 96), kOk);
        ASSERT_EQ(image_max_filter(src.rows_ptr(), b.rows_ptr(), h, w, 0, 0, 64, 96), kOk);
        EXPECT_EQ(a, b) << h << "x" << w;
        std::vector<float> unit(std::size_t(n), 0.0f);
        // A single weight of 1 at n / 2 makes the sum exactly that sorted value, with no rounding.
        // For 4 x 6 this is index 12 of 24, the upper middle, as in the median.
        unit[std::size_t(n / 2)] = 1.0f;
        ASSERT_EQ(image_l_filter(src.rows_ptr(), a.rows_ptr(), unit.data(), h, w, 0, 0, 64, 96), kOk);
        ASSERT_EQ(image_median_filter(src.rows_ptr(), b.rows_ptr(), h, w, 0, 0, 64, 96), kOk);
        EXPECT_EQ(a, b) << h << "x" << w;
    }
}

TEST_F(RankFilters, LFilterLimitsTheSum) {
    set_operation_limits(6, 6, 15, 15, 512);
    Image src(6, 6, 100);
    Image dst(6, 6, 7);
    std::vector<float> coef(9, 0.5f);  // 450
    ASSERT_EQ(image_l_filter(src.rows_ptr(), dst.rows_ptr(), coef.data(), 3, 3, 0, 0, 6, 6), kOk);
    EXPECT_EQ(dst[2][2], 255);
    // The sum is about 9 * 100 * -0.01 = -9, which must stop at 0 and not wrap to a bright pixel.
    std::fill(coef.begin(), coef.end(), -0.01f);
    ASSERT_EQ(image_l_filter(src.rows_ptr(), dst.rows_ptr(), coef.data(), 3, 3, 0, 0, 6, 6), kOk);
    EXPECT_EQ(dst[2][2], 0);
    std::fill(coef.begin(), coef.end(), 0.1f);  // 9 * 10.0 accumulated in single precision
    ASSERT_EQ(image_l_filter(src.rows_ptr(), dst.rows_ptr(), coef.data(), 3, 3, 0, 0, 6, 6), kOk);
    // The expected value is built by the same additions instead of being written as 90, because a
    // sum just below 90 would be cut to 89.
    float y = 0.0f;
    for (int m = 0; m < 9; ++m) y += 100.0f * 0.1f;
    EXPECT_EQ(dst[2][2], uint8_t(int(y)));
}

// --------------------------------------------- every window shape against the reference

enum class Kind { Max, Min, Median, Order, LFilter };

// Names the filter in failure messages.
const char* kind_name(Kind k) {
    switch (k) {
        case Kind::Max:
            return "max";
        case Kind::Min:
            return "min";
        case Kind::Median:
            return "median";
        case Kind::Order:
            return "order";
        case Kind::LFilter:
            return "L-filter";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// Arguments that only some kinds use: order is read for Kind::Order, coef for Kind::LFilter. The
// other kinds ignore them, so one object serves a whole loop over the kinds.
struct FilterArgs {
    int16_t order = 1;
    // Needs h * w weights, the one for the smallest value first.
    std::vector<float> coef;
};

// Gives the five filters one signature so that tests can loop over Kind. Sizes are narrowed to
// int16_t, so callers must keep them in that range; the filter's status is passed back unchanged.
int16_t run_filter(Kind kind, const FilterArgs& run, uint8_t** s, uint8_t** d, int h, int w, int r0, int c0,
                   int r1, int c1) {
    const auto H = int16_t(h), W = int16_t(w);
    const auto R0 = int16_t(r0), C0 = int16_t(c0), R1 = int16_t(r1), C1 = int16_t(c1);
    switch (kind) {
        case Kind::Max:
            return image_max_filter(s, d, H, W, R0, C0, R1, C1);
        case Kind::Min:
            return image_min_filter(s, d, H, W, R0, C0, R1, C1);
        case Kind::Median:
            return image_median_filter(s, d, H, W, R0, C0, R1, C1);
        case Kind::Order:
            return image_order_filter(s, d, run.order, H, W, R0, C0, R1, C1);
        case Kind::LFilter:
            // Only a pointer is passed, so the filter cannot see how many weights there are; the
            // vector must already match the window.
            return image_l_filter(s, d, run.coef.data(), H, W, R0, C0, R1, C1);
    }
    return 1;
}

// Counterpart of run_filter with the same arguments, but without any checks, so they must be
// valid. Each kind becomes a rank counted from 0: for a 3 x 4 window max is 11, min 0, median 6,
// and order k is k - 1.
void run_reference(Kind kind, const FilterArgs& run, uint8_t** s, uint8_t** d, int h, int w, int r0, int c0,
                   int r1, int c1) {
    const int n = h * w;
    switch (kind) {
        case Kind::Max:
            return reference_rank(
                s, d, h, w, r0, c0, r1, c1, [&](auto& v) { return pick_rank(v, n - 1); }, n - 1);
        case Kind::Min:
            return reference_rank(
                s, d, h, w, r0, c0, r1, c1, [&](auto& v) { return pick_rank(v, 0); }, 0);
        case Kind::Median:
            return reference_rank(
                s, d, h, w, r0, c0, r1, c1, [&](auto& v) { return pick_rank(v, n / 2); }, n / 2);
        case Kind::Order:
            return reference_rank(
                s, d, h, w, r0, c0, r1, c1, [&](auto& v) { return pick_rank(v, run.order - 1); },
                run.order - 1);
        // No rank is given, so the window is fully sorted: the weighted sum reads every position.
        case Kind::LFilter:
            return reference_rank(s, d, h, w, r0, c0, r1, c1,
                                  [&](auto& v) { return pick_weighted(v, run.coef); });
    }
}

// Regions for a window: the whole image and regions touching each border.
struct Region {
    const char* name;
    // The end row and column are exclusive.
    int r0, c0, r1, c1;
};

// The top-left region has the smallest height a filter accepts, 2 * h; the others are larger. For
// 3 x 5 it is 6 x 13 and the written part is rows 1..4, columns 2..10. The image must have at
// least 2 * h + 2 rows and 2 * w + 5 columns, or a region would leave it.
std::vector<Region> regions_for(int rows, int cols, int h, int w) {
    return {{"whole image", 0, 0, rows, cols},
            {"top-left corner", 0, 0, 2 * h, 2 * w + 3},
            {"bottom-right corner", rows - 2 * h - 1, cols - 2 * w - 5, rows, cols},
            {"interior", 1, 1, rows - 1, cols - 1}};
}

TEST_F(RankFilters, EveryWindowShapeMatchesTheReferenceBitForBit) {
    std::mt19937 rng(1234);
    for (int h = 3; h <= 15; ++h)
        for (int w = 3; w <= 15; ++w) {
            // Wide enough for full vectors and a partial one; few grey levels
            // in some images so that ties are common.
            const int rows = 2 * h + 4 + int(rng() % 6);
            const int cols = 2 * w + 34 + int(rng() % 20);
            // The limits equal the image size exactly, so regions ending at the last row and
            // column are tested at the edge of what is valid.
            set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 512);
            const Image src = random_image(rows, cols, rng, (h + w) % 3 == 0 ? 4 : 256);
            // A random destination makes a write outside the output area visible, where a constant
            // fill might happen to match it.
            const Image before = random_image(rows, cols, rng);
            FilterArgs run;
            run.order = int16_t(1 + rng() % unsigned(h * w));
            // Weights of both signs, not scaled to a sum of 1. They average 0.05, so 9 of them sum
            // to about 0.45 but the 210 of a 15 x 14 window to about 10.5, which drives many
            // bright windows into the upper limit.
            std::uniform_real_distribution<float> cd(-0.05f, 0.15f);
            for (int m = 0; m < h * w; ++m) run.coef.push_back(cd(rng));
            for (const Region& reg : regions_for(rows, cols, h, w))
                for (Kind kind : {Kind::Max, Kind::Min, Kind::Median, Kind::Order, Kind::LFilter}) {
                    // Fresh copies for each kind, so no result of the previous filter can hide a
                    // pixel that was not written.
                    Image s = src;
                    Image got = before;
                    Image want = before;
                    ASSERT_EQ(run_filter(kind, run, s.rows_ptr(), got.rows_ptr(), h, w, reg.r0, reg.c0,
                                         reg.r1, reg.c1),
                              kOk);
                    run_reference(kind, run, s.rows_ptr(), want.rows_ptr(), h, w, reg.r0, reg.c0, reg.r1,
                                  reg.c1);
                    ASSERT_EQ(got, want) << kind_name(kind) << " " << h << "x" << w << " " << reg.name;
                    // The reference read the same s after the filter did. Without this check a
                    // filter that changed its source would give the reference the changed pixels
                    // too.
                    ASSERT_EQ(s, src);
                }
        }
}

// Also with every thread available: a call into the same buffer stays on one.
TEST_F(RankFilters, InPlaceGivesTheRecursiveFilterWhateverTheThreads) {
    // In place, each window reads rows already replaced above it. Bands running side by side would
    // start on rows whose upper neighbours are not yet final, so the result must not depend on
    // this setting.
    ThreadsForTest use(machine_thread_count());
    std::mt19937 rng(99);
    struct Shape {
        int h, w;
    };
    for (Shape sh : {Shape{3, 3}, Shape{5, 5}, Shape{4, 3}, Shape{3, 8}, Shape{9, 9}, Shape{15, 15}})
        for (Kind kind : {Kind::Max, Kind::Min, Kind::Median, Kind::Order, Kind::LFilter}) {
            const int rows = 2 * sh.h + 4, cols = 2 * sh.w + 40;
            set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 512);
            FilterArgs run;
            run.order = int16_t(1 + rng() % unsigned(sh.h * sh.w));
            for (int m = 0; m < sh.h * sh.w; ++m) run.coef.push_back(float(rng() % 100) / 1000.0f);
            const Image src = random_image(rows, cols, rng);
            Image got = src;
            Image want = src;
            // The region starts off the origin and stops one column short. For 3 x 3 the image is
            // 10 x 46 and the written part is rows 2..8, columns 3..43.
            ASSERT_EQ(run_filter(kind, run, got.rows_ptr(), got.rows_ptr(), sh.h, sh.w, 1, 2, rows, cols - 1),
                      kOk);
            run_reference(kind, run, want.rows_ptr(), want.rows_ptr(), sh.h, sh.w, 1, 2, rows, cols - 1);
            EXPECT_EQ(got, want) << kind_name(kind) << " " << sh.h << "x" << sh.w;

            // A second row-pointer array over the same pixels is the same buffer.
            Image shared = src;
            // The copied vector has its own storage but equal row addresses, so comparing the two
            // array pointers is not enough to notice the overlap.
            std::vector<uint8_t*> alias(shared.row_ptrs);
            ASSERT_EQ(
                run_filter(kind, run, shared.rows_ptr(), alias.data(), sh.h, sh.w, 1, 2, rows, cols - 1),
                kOk);
            EXPECT_EQ(shared, want) << kind_name(kind) << " aliased rows " << sh.h << "x" << sh.w;
        }
}

TEST_F(RankFilters, WindowsBeyondFifteenUnderRaisedLimits) {
    std::mt19937 rng(21);
    // 33 x 21 and 16 x 41 hold 693 and 656 pixels, so a count over the whole window no longer fits
    // in 8 bits. The regions below are only just large enough: 68 rows for the 66 that height 33
    // needs, 85 columns for the 82 of width 41.
    set_operation_limits(70, 90, 33, 41, 512);
    const Image src = random_image(70, 90, rng);
    for (auto [h, w] : {std::pair{33, 21}, std::pair{16, 41}}) {
        FilterArgs run;
        run.order = int16_t(1 + rng() % unsigned(h * w));
        // Small weights keep the result in range: 693 of them averaging 0.0012 sum to about 0.86,
        // so outputs lie near 110 and errors are not hidden by the limits.
        for (int m = 0; m < h * w; ++m) run.coef.push_back(float(rng() % 100) / 40000.0f);
        for (Kind kind : {Kind::Max, Kind::Min, Kind::Median, Kind::Order, Kind::LFilter}) {
            Image s = src;
            Image got(70, 90, 5), want(70, 90, 5);
            ASSERT_EQ(run_filter(kind, run, s.rows_ptr(), got.rows_ptr(), h, w, 2, 3, 70, 88), kOk);
            run_reference(kind, run, s.rows_ptr(), want.rows_ptr(), h, w, 2, 3, 70, 88);
            EXPECT_EQ(got, want) << kind_name(kind) << " " << h << "x" << w;
        }
    }
}

// Each vector target the library was built for (narrower vectors change the
// tail handling and the histogram selection) and each thread count (the
// bands restart every method at their first row; 7 threads cut the rows
// unevenly) against the reference. The shapes take every method: unrolled
// networks (3 x 3, 5 x 5), networks built at run time, running histograms,
// direct and block-extreme max/min, the sorting L-filter of large windows.
TEST_F(RankFilters, EveryVectorTargetAndThreadCountMatchesTheReference) {
    struct Shape {
        int h, w;
    };
    std::mt19937 rng(7);
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    targets.push_back(0);  // the default choice
    for (int64_t target : targets) {
        // This setting holds for the whole process, not just this test, hence the reset at the
        // end.
        hwy::SetSupportedTargetsForTest(target);
        for (Shape sh : {Shape{3, 3}, Shape{5, 5}, Shape{3, 6}, Shape{7, 7}, Shape{9, 8}, Shape{15, 15}}) {
            const int rows = 2 * sh.h + 5 + int(rng() % 9), cols = 2 * sh.w + 70 + int(rng() % 90);
            set_operation_limits(int16_t(rows), int16_t(cols), 15, 15, 512);
            const Image src = random_image(rows, cols, rng);
            FilterArgs run;
            run.order = int16_t(1 + rng() % unsigned(sh.h * sh.w));
            for (int m = 0; m < sh.h * sh.w; ++m) run.coef.push_back(float(rng() % 200) / 3000.0f);
            for (Kind kind : {Kind::Max, Kind::Min, Kind::Median, Kind::Order, Kind::LFilter}) {
                Image s = src;
                Image want(rows, cols, 3);
                // Computed once for each kind, before the thread loop, so all thread counts are
                // held against the same image.
                run_reference(kind, run, s.rows_ptr(), want.rows_ptr(), sh.h, sh.w, 0, 1, rows, cols);
                // The bands do not depend on the target: every thread count
                // with the default choice, one thread with the others.
                const std::vector<int> counts = target == 0 ? test_thread_counts() : std::vector<int>{1};
                for (int threads : counts) {
                    ThreadsForTest use(threads);
                    Image got(rows, cols, 3);
                    ASSERT_EQ(
                        run_filter(kind, run, s.rows_ptr(), got.rows_ptr(), sh.h, sh.w, 0, 1, rows, cols),
                        kOk);
                    // Does not stop the test, so one run shows which of the remaining targets and
                    // thread counts fail as well.
                    EXPECT_EQ(got, want) << hwy::TargetName(target) << " " << kind_name(kind) << " " << sh.h
                                         << "x" << sh.w << " threads " << threads;
                }
            }
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
