#include "ops/segmentation/regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ops/contract.h"
#include "ops/limits.h"
#include "ops/segmentation/test_images.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

struct Region {
    int r0, c0, r1, c1;
};

// Region growing as written: full passes over the interior with an assigned
// and a front map, until a pass claims nothing.
void literal_grow(Image& src, Image& dst, Region g, int n, int t) {
    Image assigned(src.rows, src.cols), front(src.rows, src.cols);
    int ref[256] = {};
    int64_t count[256] = {}, sum[256] = {};
    const int labels = std::clamp(n, 0, 255);
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) {
            const int k = dst[r][c];
            if (k == 0) continue;
            if (k > labels) {
                dst[r][c] = 0;
                continue;
            }
            front[r][c] = uint8_t(k);
            assigned[r][c] = 1;
            ref[k] = src[r][c];
            sum[k] = src[r][c];
            count[k] = 1;
        }
    for (bool claimed = true; claimed;) {
        claimed = false;
        for (int r = g.r0 + 1; r < g.r1 - 1; ++r)
            for (int c = g.c0 + 1; c < g.c1 - 1; ++c) {
                const int k = front[r][c];
                if (k == 0) continue;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int nr = r + dr, nc = c + dc;
                        if (assigned[nr][nc] || std::abs(src[nr][nc] - ref[k]) >= t) continue;
                        dst[nr][nc] = uint8_t(k);
                        ++count[k];
                        sum[k] += src[nr][nc];
                        assigned[nr][nc] = 1;
                        front[nr][nc] = uint8_t(k);
                        front[r][c] = 0;
                        claimed = true;
                    }
            }
    }
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) {
            const int k = dst[r][c];
            if (k != 0 && count[k] > 0) dst[r][c] = uint8_t(sum[k] / count[k]);
        }
}

// Region aggregation as written, with the final replacement as one lookup.
int literal_merge(Image& src, Image& dst, Region g, int t, int f) {
    f = std::min(f, 255);
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) dst[r][c] = 0;
    if (g.r1 - g.r0 < 3 || g.c1 - g.c0 < 3) return 1;
    int64_t count[256] = {}, sum[256] = {};
    int mean[256] = {};
    int s = 1;
    for (int r = g.r0 + 1; r < g.r1 - 1; ++r)
        for (int c = g.c0 + 1; c < g.c1 - 1; ++c) {
            const int a = src[r][c];
            int k = 0;
            if (r == g.r0 + 1 && c == g.c0 + 1) {
                k = 1;
            } else {
                int best_d = 1 << 30;
                const int nbr[4][2] = {{r - 1, c - 1}, {r - 1, c}, {r - 1, c + 1}, {r, c - 1}};
                for (const auto& p : nbr) {
                    const int j = dst[p[0]][p[1]];
                    if (j != 0 && std::abs(a - mean[j]) < t && std::abs(a - mean[j]) < best_d)
                        k = j, best_d = std::abs(a - mean[j]);
                }
                for (int j = 1; k == 0 && j <= s; ++j)
                    if (std::abs(a - mean[j]) < t) k = j;
                if (k == 0 && s < f) k = ++s;
                if (k == 0) continue;
            }
            dst[r][c] = uint8_t(k);
            ++count[k];
            sum[k] += a;
            mean[k] = int(sum[k] / count[k]);
        }
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) dst[r][c] = uint8_t(dst[r][c] ? mean[dst[r][c]] : 0);
    return s;
}

Image random_image(int rows, int cols, std::mt19937& rng, int lo, int hi) {
    std::uniform_int_distribution<int> px(lo, hi);
    Image img(rows, cols);
    img.generate([&](int, int) { return px(rng); });
    return img;
}

class Regions : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(40, 56, 15, 15, 512); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// ------------------------------------------------------------ statuses

TEST_F(Regions, StatusesInCheckOrderAndNothingWritten) {
    Image src(40, 56, 9), dst(40, 56, 3);
    const Image before = dst;
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    struct Case {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    const std::vector<Case> cases = {
        {"segment null source", kNullMatrix, [&] { return image_segment(nullptr, d, 4, 0, 0, 40, 56); }},
        {"segment null destination", kNullMatrix, [&] { return image_segment(s, nullptr, 4, 0, 0, 40, 56); }},
        {"segment region past the last row", kBadRegion,
         [&] { return image_segment(s, d, 4, 0, 0, 41, 56); }},
        {"segment reversed region", kBadRegion, [&] { return image_segment(s, d, 0, 5, 0, 4, 56); }},
        {"segment n = 0", kValueOutsideSet, [&] { return image_segment(s, d, 0, 0, 0, 40, 56); }},
        {"segment n = 257", kValueOutsideSet, [&] { return image_segment(s, d, 257, 0, 0, 40, 56); }},
        {"segment n = -300", kValueOutsideSet, [&] { return image_segment(s, d, -300, 0, 0, 40, 56); }},
        {"grow null source", kNullMatrix, [&] { return image_region_grow(nullptr, d, 0, 0, 40, 56, 1, 5); }},
        {"grow null destination", kNullMatrix,
         [&] { return image_region_grow(s, nullptr, 0, 0, 40, 56, 1, 5); }},
        {"grow region past the last column", kBadRegion,
         [&] { return image_region_grow(s, d, 0, 0, 40, 57, 1, 5); }},
        {"grow negative start", kBadRegion, [&] { return image_region_grow(s, d, -1, 0, 40, 56, 1, 5); }},
        {"merge null source", kNullMatrix,
         [&] { return image_region_merge(nullptr, d, 0, 0, 40, 56, 5, 5); }},
        {"merge region before f", kBadRegion, [&] { return image_region_merge(s, d, 0, 0, 41, 56, 5, 0); }},
        {"merge f = 0", kValueOutsideSet, [&] { return image_region_merge(s, d, 0, 0, 40, 56, 5, 0); }},
        {"merge f = -1", kValueOutsideSet, [&] { return image_region_merge(s, d, 0, 0, 40, 56, 5, -1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(dst, before) << c.name;
    }
}

// ------------------------------------------------------------ quantisation

TEST_F(Regions, SegmentPaintsTheLowerEdgeOfEachBand) {
    struct Case {
        int n, in, out;
    } cases[] = {
        {4, 63, 0},    {4, 64, 64}, {4, 255, 192}, {3, 84, 0},    {3, 85, 85},     {3, 254, 170},
        {3, 255, 255}, {1, 255, 0}, {1, 0, 0},     {256, 17, 17}, {256, 255, 255}, {255, 255, 255},
        {7, 255, 252}, {128, 3, 2}, {2, 127, 0},   {2, 128, 128},
    };
    for (const Case& k : cases) {
        Image src(40, 56, uint8_t(k.in)), dst(40, 56, 1);
        ASSERT_EQ(image_segment(src.rows_ptr(), dst.rows_ptr(), int16_t(k.n), 2, 3, 5, 7), kOk);
        EXPECT_EQ(dst[2][3], k.out) << "n " << k.n << " a " << k.in;
        EXPECT_EQ(dst[4][6], k.out) << "n " << k.n << " a " << k.in;
        EXPECT_EQ(dst[5][6], 1) << "below the region";
        EXPECT_EQ(dst[4][7], 1) << "right of the region";
    }
}

TEST_F(Regions, SegmentInPlace) {
    std::mt19937 rng(5);
    Image img = random_image(40, 56, rng, 0, 255);
    Image want = img;
    for (uint8_t& v : want.data) v = uint8_t(85 * (v / 85));
    ASSERT_EQ(image_segment(img.rows_ptr(), img.rows_ptr(), 3, 0, 0, 40, 56), kOk);
    EXPECT_EQ(img, want);
}

// ------------------------------------------------------------ region growing

TEST_F(Regions, GrowEdgeCases) {
    // Threshold 0 claims nothing: each seed keeps its own grey value.
    {
        std::mt19937 rng(1);
        Image src = random_image(40, 56, rng, 0, 255), dst(40, 56);
        dst[10][10] = 1, dst[30][50] = 2, dst[0][0] = 3;
        ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, 40, 56, 3, 0), kOk);
        Image want(40, 56);
        want[10][10] = src[10][10], want[30][50] = src[30][50], want[0][0] = src[0][0];
        EXPECT_EQ(dst, want);
    }
    // A constant image and one seed: everything, the ring too, takes the constant.
    for (const auto& [r, c] : {std::pair{20, 20}, {1, 1}, {38, 54}, {1, 54}, {38, 1}}) {
        Image src(40, 56, 77), dst(40, 56);
        dst[r][c] = 1;
        ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, 40, 56, 1, 1), kOk);
        EXPECT_EQ(dst, src) << "seed at " << r << ", " << c;
    }
    // No seed: the region is all 0.
    {
        Image src(40, 56, 77), dst(40, 56);
        ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, 40, 56, 0, 50), kOk);
        EXPECT_EQ(dst, Image(40, 56));
    }
}

TEST_F(Regions, GrowTwoLevels) {
    Image src(40, 56);
    src.generate([](int, int c) { return c < 28 ? 50 : 200; });
    // t = 100: each half takes its own level.
    Image dst(40, 56);
    dst[20][5] = 1, dst[20][40] = 2;
    ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, 40, 56, 2, 100), kOk);
    EXPECT_EQ(dst, src);
    // t = 151: both labels take both levels; the front that reaches a pixel
    // first in scan order has it, and the means mix.
    for (const auto& [a, b] :
         {std::pair{std::pair{20, 5}, std::pair{20, 40}}, {{5, 50}, {35, 3}}, {{1, 1}, {1, 2}}}) {
        Image got(40, 56), want(40, 56);
        got[a.first][a.second] = want[a.first][a.second] = 1;
        got[b.first][b.second] = want[b.first][b.second] = 2;
        literal_grow(src, want, {0, 0, 40, 56}, 2, 151);
        ASSERT_EQ(image_region_grow(src.rows_ptr(), got.rows_ptr(), 0, 0, 40, 56, 2, 151), kOk);
        EXPECT_EQ(got, want);
    }
}

// The pass that fills the whole interior can leave front pixels behind it
// whose ring neighbours are still open: growing goes on until a pass claims
// nothing, so the ring is reached too.
TEST_F(Regions, GrowReachesTheRingBehindTheFirstPass) {
    Image src(3, 4, 60), dst(3, 4);
    dst[1][2] = 1;
    ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, 3, 4, 1, 1), kOk);
    EXPECT_EQ(dst, src);
}

// Only 1..n are seeds; any other value in the region is cleared and grows
// nothing; a label no pixel carries (a seed clicked over) is skipped.
TEST_F(Regions, GrowSeedsOutsideTheLabelsAreCleared) {
    Image src(40, 56, 90), dst(40, 56);
    src.generate([](int r, int) { return r < 20 ? 90 : 10; });
    dst[5][5] = 2;     // label 1 was clicked over
    dst[30][30] = 7;   // not a seed with n = 2
    dst[25][0] = 255;  // not a seed either, on the ring
    dst[39][55] = 9;   // outside the region: kept
    ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, 39, 56, 2, 5), kOk);
    for (int r = 0; r < 39; ++r)
        for (int c = 0; c < 56; ++c) ASSERT_EQ(dst[r][c], r < 20 ? 90 : 0) << r << ", " << c;
    EXPECT_EQ(dst[39][55], 9);
}

TEST_F(Regions, GrowHasNoInteriorInThinRegions) {
    Image src(40, 56, 77);
    for (const Region g :
         {Region{3, 3, 5, 30}, Region{3, 3, 30, 5}, Region{3, 3, 3, 30}, Region{0, 0, 1, 56}}) {
        Image dst(40, 56);
        if (g.r1 > g.r0) dst[g.r0][g.c0] = 1;
        ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), int16_t(g.r0), int16_t(g.c0),
                                    int16_t(g.r1), int16_t(g.c1), 1, 10),
                  kOk);
        Image want(40, 56);
        if (g.r1 > g.r0) want[g.r0][g.c0] = 77;
        EXPECT_EQ(dst, want) << g.r0 << " " << g.c0 << " " << g.r1 << " " << g.c1;
    }
}

// The worklists and the span fill against the full passes, bit for bit: few
// grey levels and wide thresholds make seeds compete for pixels, so results
// depend on scan order; seeds far apart in grey value grow alone.
TEST_F(Regions, GrowMatchesTheFullPasses) {
    std::mt19937 rng(2024);
    const Region regions[] = {{0, 0, 40, 56}, {0, 0, 40, 17}, {5, 7, 33, 56}, {12, 0, 40, 31}, {3, 4, 9, 50}};
    for (int trial = 0; trial < 60; ++trial) {
        const Region g = regions[trial % 5];
        Image src = trial % 3 == 0 ? smooth_image(40, 56, rng)
                                   : random_image(40, 56, rng, 0, trial % 3 == 1 ? 255 : 12);
        const int n = 1 + int(rng() % (trial % 4 == 0 ? 1 : 20));
        const int t = int(rng() % (trial % 3 == 2 ? 8 : 160));
        Image dst = random_image(40, 56, rng, 0, 3);  // junk outside the region and some non-seeds
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c) dst[r][c] = rng() % 5 == 0 ? uint8_t(60 + rng() % 100) : 0;
        for (int k = 1; k <= n; ++k)
            dst[g.r0 + int(rng() % unsigned(g.r1 - g.r0))][g.c0 + int(rng() % unsigned(g.c1 - g.c0))] =
                uint8_t(k);
        Image got = dst, want = dst;
        literal_grow(src, want, g, n, t);
        ASSERT_EQ(image_region_grow(src.rows_ptr(), got.rows_ptr(), int16_t(g.r0), int16_t(g.c0),
                                    int16_t(g.r1), int16_t(g.c1), int16_t(n), int16_t(t)),
                  kOk);
        ASSERT_EQ(got, want) << "trial " << trial << " n " << n << " t " << t;
    }
}

// Seeds whose grey values are at least 2t - 1 apart, one per label: the span
// fill path, with seeds on the ring and next to each other.
TEST_F(Regions, GrowSeedsApartMatchTheFullPasses) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 40; ++trial) {
        const int t = 1 + int(rng() % 20);
        Image src = random_image(40, 56, rng, 0, 255);
        // Three bands of grey values far apart, so three seeds grow alone.
        src.generate([&](int, int) { return int(rng() % 3) * 100 + int(rng() % unsigned(t + 2)); });
        Image dst(40, 56);
        for (int k = 1; k <= 3; ++k) {
            const int r = int(rng() % 40), c = int(rng() % 56);
            dst[r][c] = uint8_t(k);
            src[r][c] = uint8_t((k - 1) * 100 + t / 2);
        }
        Image got = dst, want = dst;
        literal_grow(src, want, {0, 0, 40, 56}, 3, t);
        ASSERT_EQ(image_region_grow(src.rows_ptr(), got.rows_ptr(), 0, 0, 40, 56, 3, int16_t(t)), kOk);
        ASSERT_EQ(got, want) << "trial " << trial;
    }
}

// ------------------------------------------------------------ region aggregation

TEST_F(Regions, MergeEdgeCases) {
    // A constant image: one region, the interior painted, the ring 0.
    {
        Image src(40, 56, 120), dst(40, 56, 9);
        EXPECT_EQ(image_region_merge(src.rows_ptr(), dst.rows_ptr(), 0, 0, 40, 56, 1, 10), 1);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 56; ++c)
                ASSERT_EQ(dst[r][c], r == 0 || c == 0 || r == 39 || c == 55 ? 0 : 120) << r << ", " << c;
    }
    // f = 1 and two levels: pixels too far from region 1's mean stay 0.
    {
        Image src(40, 56);
        src.generate([](int, int c) { return c < 28 ? 50 : 200; });
        Image dst(40, 56);
        EXPECT_EQ(image_region_merge(src.rows_ptr(), dst.rows_ptr(), 0, 0, 40, 56, 20, 1), 1);
        EXPECT_EQ(dst[10][10], 50);
        EXPECT_EQ(dst[10][40], 0);
        EXPECT_EQ(image_region_merge(src.rows_ptr(), dst.rows_ptr(), 0, 0, 40, 56, 20, 2), 2);
        EXPECT_EQ(dst[10][40], 200);
    }
    // No interior: the region is cleared and counts one region.
    for (const Region g : {Region{3, 3, 5, 30}, Region{3, 3, 30, 5}, Region{7, 7, 7, 7}}) {
        Image src(40, 56, 120), dst(40, 56, 9);
        EXPECT_EQ(image_region_merge(src.rows_ptr(), dst.rows_ptr(), int16_t(g.r0), int16_t(g.c0),
                                     int16_t(g.r1), int16_t(g.c1), 1, 10),
                  1);
        Image want(40, 56, 9);
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c) want[r][c] = 0;
        EXPECT_EQ(dst, want);
    }
}

// Labels are 8-bit: f above 255 opens no more than 255 regions.
TEST_F(Regions, MergeLimitsTheRegionsTo255) {
    std::mt19937 rng(9);
    Image src = random_image(40, 56, rng, 0, 255);
    Image a(40, 56), b(40, 56);
    EXPECT_EQ(image_region_merge(src.rows_ptr(), a.rows_ptr(), 0, 0, 40, 56, 1, 300), 255);
    EXPECT_EQ(image_region_merge(src.rows_ptr(), b.rows_ptr(), 0, 0, 40, 56, 1, 255), 255);
    EXPECT_EQ(a, b);
    Image want(40, 56);
    EXPECT_EQ(literal_merge(src, want, {0, 0, 40, 56}, 1, 300), 255);
    EXPECT_EQ(a, want);
}

// The last pass replaces every label once: region 1 with mean 2 does not
// then become region 2's mean.
TEST_F(Regions, MergeReplacesEachLabelOnce) {
    Image src({{0, 0, 0, 0, 0}, {0, 2, 2, 90, 0}, {0, 2, 2, 90, 0}, {0, 0, 0, 0, 0}});
    Image dst(4, 5);
    set_operation_limits(4, 5, 15, 15, 512);
    EXPECT_EQ(image_region_merge(src.rows_ptr(), dst.rows_ptr(), 0, 0, 4, 5, 10, 5), 2);
    EXPECT_EQ(dst, src);
}

TEST_F(Regions, MergeMatchesTheLiteralPass) {
    std::mt19937 rng(31);
    const Region regions[] = {{0, 0, 40, 56}, {2, 3, 40, 20}, {0, 10, 25, 56}, {4, 4, 9, 9}};
    for (int trial = 0; trial < 40; ++trial) {
        const Region g = regions[trial % 4];
        Image src = trial % 2 ? smooth_image(40, 56, rng) : random_image(40, 56, rng, 0, 255);
        const int t = int(rng() % 60) - 2;
        const int f = 1 + int(rng() % 300);
        Image got = random_image(40, 56, rng, 0, 255), want = got;
        const int s = literal_merge(src, want, g, t, f);
        ASSERT_EQ(image_region_merge(src.rows_ptr(), got.rows_ptr(), int16_t(g.r0), int16_t(g.c0),
                                     int16_t(g.r1), int16_t(g.c1), int16_t(t), int16_t(f)),
                  s)
            << "trial " << trial;
        ASSERT_EQ(got, want) << "trial " << trial;
    }
}

// A region of more than 16.8 M pixels of 255: 32-bit sums would wrap.
TEST_F(Regions, LargeRegionSums) {
    constexpr int kSide = 4105;
    set_operation_limits(kSide, kSide, 15, 15, 512);
    Image src(kSide, kSide, 255), dst(kSide, kSide);
    dst[kSide / 2][kSide / 2] = 1;
    ASSERT_EQ(image_region_grow(src.rows_ptr(), dst.rows_ptr(), 0, 0, kSide, kSide, 1, 1), kOk);
    EXPECT_EQ(dst[0][0], 255);
    EXPECT_EQ(dst[kSide - 1][kSide - 1], 255);
    EXPECT_EQ(image_region_merge(src.rows_ptr(), dst.rows_ptr(), 0, 0, kSide, kSide, 1, 1), 1);
    EXPECT_EQ(dst[1][1], 255);
    EXPECT_EQ(dst[kSide - 2][kSide - 2], 255);
}

}  // namespace
