/*
 * Holds the library's split, split-and-merge and labelling functions against three kinds of
 * expectation: status codes, results worked out by hand, and slow reference versions that rescan
 * pixels instead of keeping sums. In the reference versions literal_quarters walks the blocks and
 * hands each leaf to a callback, which paints, numbers and merges it using what earlier leaves
 * left in dst and labels, so the order of quarters is part of the result. The fixture sets the
 * size limits before each test, and tests with images of another size set their own first.
 * Destinations must be zero inside the region before a merging form runs, because zero means
 * unpainted there.
 */
#include "ops/segmentation/quadtree.h"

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
using Labels = TestMatrix<int16_t>;

// Half-open on both axes: rows r0..r1-1 and columns c0..c1-1, so equal bounds make an empty box.
struct Box {
    int r0, c0, r1, c1;
};

// ---- The procedures as written (rings clipped to the region of the call,
// candidates with labels 1..n only, a merge only with a candidate found).

bool literal_homogeneous(Image& src, Box b, int t) {
    int hi = 0, lo = 255;
    for (int r = b.r0; r < b.r1; ++r)
        for (int c = b.c0; c < b.c1; ++c)
            hi = std::max(hi, int(src[r][c])), lo = std::min(lo, int(src[r][c]));
    // An empty box leaves hi = 0 and lo = 255. The absolute value turns that into a spread of 255,
    // which passes only for t of 256 or more; the plain difference of -255 would pass for t = 1.
    return std::abs(hi - lo) < t;
}

// The box must hold at least one pixel, since the pixel count is the divisor. Quarters always do:
// a split needs h and w of 2 or more, so h/2 and h - h/2 are both at least 1. An empty starting
// region would break this, so the reference versions are not run on one.
int literal_mean(Image& src, Box b) {
    int64_t s = 0;
    for (int r = b.r0; r < b.r1; ++r)
        for (int c = b.c0; c < b.c1; ++c) s += src[r][c];
    return int(s / (int64_t(b.r1 - b.r0) * (b.c1 - b.c0)));
}

// Depth-first walk that calls leaf once for each final block, in the order top-left, bottom-left,
// top-right, bottom-right. The merging callbacks look at pixels painted by earlier leaves, so
// another order would give other merges and other labels.
void literal_quarters(Image& src, Box b, int t, const std::function<void(Box)>& leaf) {
    const int h = b.r1 - b.r0, w = b.c1 - b.c0;
    if (!literal_homogeneous(src, b, t) && h >= 2 && w >= 2) {
        // With an odd size the second half is the larger one: 37 rows from r0 = 0 split into rows
        // 0..17 and 18..36.
        const int rm = b.r0 + h / 2, cm = b.c0 + w / 2;
        literal_quarters(src, {b.r0, b.c0, rm, cm}, t, leaf);
        literal_quarters(src, {rm, b.c0, b.r1, cm}, t, leaf);
        literal_quarters(src, {b.r0, cm, rm, b.c1}, t, leaf);
        literal_quarters(src, {rm, cm, b.r1, b.c1}, t, leaf);
    } else {
        leaf(b);
    }
}

// The ring of b in ring order, inside g.
std::vector<std::pair<int, int>> ring(Box b, Box g) {
    // The row loops and the column loops both reach the corners, so a corner inside g is listed
    // twice. For a 2 x 2 box well inside g that makes 16 entries for 12 pixels. The callers
    // replace their best only on a strictly smaller distance, so the repeats change nothing.
    std::vector<std::pair<int, int>> out;
    auto inside = [&](int r, int c) { return r >= g.r0 && r < g.r1 && c >= g.c0 && c < g.c1; };
    for (int c = b.c0 - 1; c <= b.c1; ++c)
        if (inside(b.r0 - 1, c)) out.push_back({b.r0 - 1, c});
    for (int c = b.c0 - 1; c <= b.c1; ++c)
        if (inside(b.r1, c)) out.push_back({b.r1, c});
    for (int r = b.r0 - 1; r <= b.r1; ++r)
        if (inside(r, b.c0 - 1)) out.push_back({r, b.c0 - 1});
    for (int r = b.r0 - 1; r <= b.r1; ++r)
        if (inside(r, b.c1)) out.push_back({r, b.c1});
    return out;
}

void fill(Image& img, Box b, int v) {
    for (int r = b.r0; r < b.r1; ++r)
        for (int c = b.c0; c < b.c1; ++c) img[r][c] = uint8_t(v);
}

// Leaves never look at each other here, so there is no limit, no table and no status, and dst may
// hold anything beforehand.
void literal_split(Image& src, Image& dst, Box g, int32_t& n, int t) {
    literal_quarters(src, g, t, [&](Box b) {
        ++n;
        fill(dst, b, literal_mean(src, b));
    });
}

// Runs the merge on grey values alone: a leaf that finds a similar ring pixel takes over its
// value, and the neighbour is not repainted. With m = 102, a ring value of 100 and t = 10, the
// leaf ends up at 100 and n returns to its former value. means needs f entries.
int literal_split_merge(Image& src, Image& dst, std::vector<uint8_t>& means, Box g, int32_t& n, int t,
                        int f) {
    int status = 0;
    literal_quarters(src, g, t, [&](Box b) {
        // The limit is tested before any merge is tried, so a leaf that could have joined a
        // neighbour is skipped too. After the roll-back n is unchanged, so every later leaf fails
        // the same test and the status stays -92.
        if (++n > f) {
            --n;
            status = -92;
            return;
        }
        const int m = literal_mean(src, b);
        fill(dst, b, m);
        // Written before the merge is decided. If the leaf merges, n drops and the next leaf that
        // is painted reuses this slot; if there is none, the slot keeps the merged leaf's mean.
        means[std::size_t(n - 1)] = uint8_t(m);
        if (n <= 1) return;
        // The starting distance lies above any grey difference, so t alone decides whether a pixel
        // is close enough.
        int best = -1, best_d = 1 << 30;
        for (auto [r, c] : ring(b, g)) {
            const int v = dst[r][c], d = std::abs(v - m);
            // The strict comparison with best_d keeps the first pixel in ring order on ties. Zeros
            // are skipped because they mark pixels no leaf has painted yet.
            if (v != 0 && d < t && d < best_d) best = v, best_d = d;
        }
        if (best >= 0) {
            --n;
            fill(dst, b, best);
        }
    });
    return status;
}

// Merges by label: both regions get one new mean, recomputed by scanning the whole of g on each
// merge. That is slow, but it needs no running sums that could go wrong. Labels are 1-based, so
// means needs f + 1 entries and slot 0 is not written.
int literal_split_merge_labels(Image& src, Image& dst, std::vector<uint8_t>& means, Labels& labels, Box g,
                               int32_t& n, int t, int f) {
    int status = 0;
    literal_quarters(src, g, t, [&](Box b) {
        if (++n > f) {
            --n;
            status = -92;
            return;
        }
        const int m = literal_mean(src, b);
        fill(dst, b, m);
        for (int r = b.r0; r < b.r1; ++r)
            for (int c = b.c0; c < b.c1; ++c) labels[r][c] = int16_t(n);
        means[std::size_t(n)] = uint8_t(m);
        if (n <= 1) return;
        int best = 255, cand = 0;
        for (auto [r, c] : ring(b, g)) {
            const int v = dst[r][c], k = labels[r][c];
            // Unpainted pixels carry no usable label, and a label outside 1..n belongs to no
            // current region, so neither can be a candidate.
            if (v == 0 || k < 1 || k > n) continue;
            const int d = std::abs(v - means[std::size_t(n)]);
            if (d < best) best = d, cand = k;
        }
        // The test for cand is needed when t exceeds 255: with no candidate best is still 255,
        // which is below t = 300, and the leaf would merge with everything labelled 0.
        if (cand == 0 || best >= t) return;
        // Sums come from src, not from the painted means, so rounding does not pile up and large
        // regions weigh more. One pixel of 10 and three of 14 give 52 / 4 = 13, while averaging
        // the two means would give 12. The count is at least 1, because the new leaf itself
        // carries label n.
        int64_t sum = 0, count = 0;
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c)
                if (labels[r][c] == n || labels[r][c] == cand) sum += src[r][c], ++count;
        const int mean = int(sum / count);
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c)
                if (labels[r][c] == n || labels[r][c] == cand)
                    dst[r][c] = uint8_t(mean), labels[r][c] = int16_t(cand);
        means[std::size_t(cand)] = uint8_t(mean);
        // The given-up number goes to the next leaf, which overwrites means[n] as well.
        --n;
    });
    return status;
}

// Spreads the levels over 0..255: 4 levels give 0, 85, 170 and 255, which makes equal neighbours
// common, and 256 levels give steps of 1. The inner max avoids a division by zero for a single
// level.
Image random_image(int rows, int cols, std::mt19937& rng, int levels) {
    std::uniform_int_distribution<int> px(0, levels - 1);
    Image img(rows, cols);
    img.generate([&](int, int) { return px(rng) * (255 / std::max(1, levels - 1)); });
    return img;
}

// The limits of 37 and 50 match the image size shared by these tests, so a region ending at row 38
// or column 51 counts as invalid.
class Quadtree : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(37, 50, 15, 15, 512); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// ------------------------------------------------------------ statuses

TEST_F(Quadtree, StatusesInCheckOrderAndNothingWritten) {
    // Each buffer starts with its own nonzero value, so clearing it or painting a mean into it by
    // mistake would show up in the comparisons below.
    Image src(37, 50, 9), dst(37, 50, 3);
    Labels labels(37, 50, 4);
    std::vector<uint8_t> means(20, 6);
    const Image dst_before = dst;
    const Labels labels_before = labels;
    const std::vector<uint8_t> means_before = means;
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    int16_t** l = labels.rows_ptr();
    uint8_t* m = means.data();
    int32_t n = 0, negative = -1;
    struct Case {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    // Several cases carry two faults to pin the order of checks. A null counter together with 38
    // rows must report the null table, and a null label matrix together with null means must
    // report the null matrix.
    const std::vector<Case> cases = {
        {"homogeneous null source", kNullMatrix,
         [&] { return block_is_homogeneous(nullptr, 0, 0, 37, 50, 5); }},
        {"homogeneous bad region", kBadRegion, [&] { return block_is_homogeneous(s, 0, 0, 38, 50, 5); }},
        {"split null source", kNullMatrix,
         [&] { return image_region_split(nullptr, d, 0, 0, 37, 50, &n, 5); }},
        {"split null destination", kNullMatrix,
         [&] { return image_region_split(s, nullptr, 0, 0, 37, 50, &n, 5); }},
        {"split null counter before region", kNullTable,
         [&] { return image_region_split(s, d, 0, 0, 38, 50, nullptr, 5); }},
        {"split bad region", kBadRegion, [&] { return image_region_split(s, d, 0, 0, 37, 51, &n, 5); }},
        {"merge null destination", kNullMatrix,
         [&] { return image_split_merge(s, nullptr, m, 0, 0, 37, 50, &n, 5, 10); }},
        {"merge null means", kNullTable,
         [&] { return image_split_merge(s, d, nullptr, 0, 0, 38, 50, &n, 5, 10); }},
        {"merge null counter", kNullTable,
         [&] { return image_split_merge(s, d, m, 0, 0, 37, 50, nullptr, 5, 10); }},
        {"merge bad region", kBadRegion, [&] { return image_split_merge(s, d, m, 3, 0, 2, 50, &n, 5, 10); }},
        {"merge negative counter", kValueOutsideSet,
         [&] { return image_split_merge(s, d, m, 0, 0, 37, 50, &negative, 5, 10); }},
        {"labels null label matrix before null means", kNullMatrix,
         [&] { return image_split_merge_labels(s, d, nullptr, nullptr, 0, 0, 37, 50, &n, 5, 10); }},
        {"labels null means before region", kNullTable,
         [&] { return image_split_merge_labels(s, d, nullptr, l, 0, 0, 38, 50, &n, 5, 10); }},
        {"labels null counter", kNullTable,
         [&] { return image_split_merge_labels(s, d, m, l, 0, 0, 37, 50, nullptr, 5, 10); }},
        {"labels bad region", kBadRegion,
         [&] { return image_split_merge_labels(s, d, m, l, 0, -1, 37, 50, &n, 5, 10); }},
        {"labels negative counter", kValueOutsideSet,
         [&] { return image_split_merge_labels(s, d, m, l, 0, 0, 37, 50, &negative, 5, 10); }},
    };
    // Buffers are not restored between cases, so the first name reported for a changed buffer is
    // the call that changed it.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(dst, dst_before) << c.name;
        EXPECT_EQ(labels, labels_before) << c.name;
        EXPECT_EQ(means, means_before) << c.name;
        EXPECT_EQ(n, 0) << c.name;
        EXPECT_EQ(negative, -1) << c.name;
    }
}

// One pixel of 20 in a field of 10 gives a spread of 10, which passes at t = 11 and fails at t =
// 10. Rows 0..4 stop just short of that pixel, so their spread is 0. The last three boxes are
// empty, by rows or by columns, and switch between t = 255 and t = 256.
TEST_F(Quadtree, Homogeneity) {
    Image img(37, 50, 10);
    img[5][5] = 20;
    struct Case {
        Box b;
        int t, expected;
    } cases[] = {
        {{0, 0, 37, 50}, 11, 1}, {{0, 0, 37, 50}, 10, 0}, {{0, 0, 5, 50}, 1, 1}, {{0, 0, 5, 50}, 0, 0},
        {{5, 5, 6, 6}, 1, 1},    {{5, 5, 6, 6}, 0, 0},    {{5, 5, 6, 6}, -3, 0}, {{3, 3, 3, 9}, 255, 0},
        {{3, 3, 3, 9}, 256, 1},  {{4, 4, 7, 4}, 300, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(block_is_homogeneous(img.rows_ptr(), int16_t(k.b.r0), int16_t(k.b.c0), int16_t(k.b.r1),
                                       int16_t(k.b.c1), int16_t(k.t)),
                  k.expected)
            << k.b.r0 << " " << k.b.c0 << " " << k.b.r1 << " " << k.b.c1 << " t " << k.t;
}

// ------------------------------------------------------------ edge cases

// Runs the three forms over the region with a cleared destination, counter
// n0 and, for the merging forms, limit f; returns {status, n} of each.
struct Runs {
    Image split, merge, labelled;
    Labels labels;
    // The two tables are indexed differently: region k has its mean in means[k - 1] for the merge
    // form and in label_means[k] for the labels form.
    std::vector<uint8_t> means, label_means;
    int32_t n_split, n_merge, n_labels;
    int16_t st_split, st_merge, st_labels;
};
// Each form gets its own destination, counter and table, so no run sees another's output. Tables
// have f + 1 entries, as the labels form needs, and at least one when f is 0.
Runs run_all(Image& src, Box g, int t, int f, int32_t n0 = 0) {
    Runs r{Image(src.rows, src.cols),
           Image(src.rows, src.cols),
           Image(src.rows, src.cols),
           Labels(src.rows, src.cols),
           std::vector<uint8_t>(std::size_t(std::max(f, 0)) + 1),
           std::vector<uint8_t>(std::size_t(std::max(f, 0)) + 1),
           n0,
           n0,
           n0,
           0,
           0,
           0};
    const auto r0 = int16_t(g.r0), c0 = int16_t(g.c0), r1 = int16_t(g.r1), c1 = int16_t(g.c1);
    r.st_split =
        image_region_split(src.rows_ptr(), r.split.rows_ptr(), r0, c0, r1, c1, &r.n_split, int16_t(t));
    r.st_merge = image_split_merge(src.rows_ptr(), r.merge.rows_ptr(), r.means.data(), r0, c0, r1, c1,
                                   &r.n_merge, int16_t(t), int16_t(f));
    r.st_labels =
        image_split_merge_labels(src.rows_ptr(), r.labelled.rows_ptr(), r.label_means.data(),
                                 r.labels.rows_ptr(), r0, c0, r1, c1, &r.n_labels, int16_t(t), int16_t(f));
    return r;
}

// A spread of 0 is below t = 1, so the whole region is the first leaf and no merge is tried.
TEST_F(Quadtree, ConstantRegionIsOneLeaf) {
    Image src(37, 50, 140);
    Runs r = run_all(src, {0, 0, 37, 50}, 1, 10);
    EXPECT_EQ(r.split, src);
    EXPECT_EQ(r.merge, src);
    EXPECT_EQ(r.labelled, src);
    EXPECT_EQ(r.labels, Labels(37, 50, 1));
    EXPECT_EQ(r.n_split, 1);
    EXPECT_EQ(r.n_merge, 1);
    EXPECT_EQ(r.n_labels, 1);
    EXPECT_EQ(r.means[0], 140);
    EXPECT_EQ(r.label_means[1], 140);
}

// t = 0: nothing is homogeneous; 1 x 1 leaves keep their pixel, and strips
// one pixel wide are painted with their mean.
TEST_F(Quadtree, ThresholdZeroSplitsToSinglePixelsOrStrips) {
    std::mt19937 rng(4);
    Image src = random_image(37, 50, rng, 256);
    Image dst(37, 50);
    int32_t n = 0;
    // Sixteen halves evenly down to 1, so each of the 256 pixels becomes a leaf of its own.
    ASSERT_EQ(image_region_split(src.rows_ptr(), dst.rows_ptr(), 0, 0, 16, 16, &n, 0), kOk);
    EXPECT_EQ(n, 16 * 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) ASSERT_EQ(dst[r][c], src[r][c]);
    // 16 x 32 halves into 1 x 2 strips.
    n = 0;
    ASSERT_EQ(image_region_split(src.rows_ptr(), dst.rows_ptr(), 0, 0, 16, 32, &n, 0), kOk);
    EXPECT_EQ(n, 16 * 16);
    EXPECT_EQ(dst[3][17], (src[3][16] + src[3][17]) / 2);
    // A 3 x 3 region: quarters 1 x 1, 2 x 1, 1 x 2 and 2 x 2 (four pixels).
    Image small({{10, 20, 31}, {40, 50, 60}, {71, 80, 90}});
    Image out(3, 3);
    n = 0;
    ASSERT_EQ(image_region_split(small.rows_ptr(), out.rows_ptr(), 0, 0, 3, 3, &n, 0), kOk);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(out, Image({{10, 25, 25}, {55, 50, 60}, {55, 80, 90}}));
}

// Painted zeros look unpainted: no merge in either form.
TEST_F(Quadtree, DarkLeavesAttractNoMerge) {
    set_operation_limits(2, 2, 15, 15, 512);
    // The spread of 100 is not below 50, so the region splits into four pixels. The three dark
    // ones are at distance 0 from each other and would join if zeros counted as painted. The
    // expected labels also show the order: 1 and 2 go down the left column, 3 and 4 down the
    // right.
    Image src({{0, 0}, {0, 100}});
    Runs r = run_all(src, {0, 0, 2, 2}, 50, 10);
    for (const Image* img : {&r.split, &r.merge, &r.labelled}) EXPECT_EQ(*img, src);
    EXPECT_EQ(r.n_split, 4);
    EXPECT_EQ(r.n_merge, 4);
    EXPECT_EQ(r.n_labels, 4);
    EXPECT_EQ(r.labels, Labels({{1, 3}, {2, 4}}));
}

// f = 1: the second level's leaves stay unpainted and the call says -92.
TEST_F(Quadtree, RegionLimitLeavesTheRestUnpainted) {
    Image src(37, 50);
    // The colour edge at column 25 falls exactly on the split, so the four quarters are
    // homogeneous and only the top-left one fits under f = 1.
    src.generate([](int, int c) { return c < 25 ? 60 : 180; });
    Runs r = run_all(src, {0, 0, 37, 50}, 10, 1);
    EXPECT_EQ(r.st_merge, kTooManyRegions);
    EXPECT_EQ(r.st_labels, kTooManyRegions);
    EXPECT_EQ(r.n_merge, 1);
    EXPECT_EQ(r.n_labels, 1);
    for (const Image* img : {&r.merge, &r.labelled}) {
        EXPECT_EQ((*img)[10][10], 60);
        EXPECT_EQ((*img)[10][40], 0);
    }
    EXPECT_EQ(r.labels[10][40], 0);
    // f = 0: no leaf can be painted at all.
    Runs none = run_all(src, {0, 0, 37, 50}, 10, 0);
    EXPECT_EQ(none.st_merge, kTooManyRegions);
    EXPECT_EQ(none.st_labels, kTooManyRegions);
    EXPECT_EQ(none.merge, Image(37, 50));
    EXPECT_EQ(none.labelled, Image(37, 50));
    EXPECT_EQ(none.n_labels, 0);
}

// With t = 300 an empty block counts as homogeneous, yet it must not become a leaf, as its mean
// would be a division by zero pixels. The starting counter of 2 must survive in all three forms,
// hence the sum of 6.
TEST_F(Quadtree, EmptyRegionPaintsAndCountsNothing) {
    Image src(37, 50, 50);
    for (const Box g : {Box{4, 4, 4, 20}, Box{4, 4, 20, 4}, Box{0, 0, 0, 0}}) {
        Runs r = run_all(src, g, 300, 5, 2);
        EXPECT_EQ(r.st_split, kOk);
        EXPECT_EQ(r.st_merge, kOk);
        EXPECT_EQ(r.st_labels, kOk);
        EXPECT_EQ(r.n_split + r.n_merge + r.n_labels, 6);
        EXPECT_EQ(r.split, Image(37, 50));
        EXPECT_EQ(r.labelled, Image(37, 50));
    }
}

// A threshold above 255 with no painted pixel in the ring: there is no
// candidate, so the leaf stays a region of its own.
TEST_F(Quadtree, NoMergeWithoutACandidate) {
    // Starting at n = 1 makes the single leaf number 2, so the ring is examined. The leaf fills
    // the whole region, and clipping leaves that ring empty.
    Image src(37, 50, 70);
    Runs r = run_all(src, {2, 3, 20, 30}, 300, 10, 1);
    EXPECT_EQ(r.st_labels, kOk);
    EXPECT_EQ(r.n_labels, 2);
    EXPECT_EQ(r.labels[5][5], 2);
    EXPECT_EQ(r.labels[1][5], 0);
    EXPECT_EQ(r.labelled[5][5], 70);
    EXPECT_EQ(r.n_merge, 2);
    // The same with an old label of the table's range inside the region.
    Image dst(37, 50);
    Labels labels(37, 50);
    // The leaf labels all its pixels before looking for a candidate, so this old 9 is overwritten
    // with 2 and cannot be merged with.
    labels[7][7] = 9;
    std::vector<uint8_t> means(11);
    int32_t n = 1;
    ASSERT_EQ(image_split_merge_labels(src.rows_ptr(), dst.rows_ptr(), means.data(), labels.rows_ptr(), 2, 3,
                                       20, 30, &n, 300, 10),
              kOk);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(labels[7][7], 2);
    EXPECT_EQ(dst[7][7], 70);
}

// Old labels and grey values around a smaller region take no part: rings stop
// at the region's edge, and labels outside it would index past the table.
// Inside, three quarters of 100 and 102 merge into one region, the fourth
// (140) stays apart; outside, grey 101 with labels 2 would attract them.
TEST_F(Quadtree, RingsStayInsideTheRegion) {
    // The region splits at row 20 and column 25 into 100, 102, 100 and 140. In the labels form the
    // first two merge to 101, the third brings the mean to 45300 / 450 = 100 after rounding down,
    // and 140 is 40 away, above t = 10.
    Image src(37, 50);
    src.generate([](int r, int c) { return r < 20 ? 100 : c < 25 ? 102 : 140; });
    const Box g{10, 10, 30, 40};
    // From n = 3 the very first leaf is number 4, so it already examines its ring, and an outside
    // label of 2 would then be within 1..n.
    for (int n0 : {0, 3}) {
        Image dst(37, 50, 101), merged(37, 50, 101);
        Labels labels(37, 50);
        labels.generate([](int r, int c) { return (r * 50 + c) % 3 == 0 ? 500 : (r + c) % 2 ? -7 : 2; });
        fill(dst, g, 0);
        fill(merged, g, 0);
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c) labels[r][c] = 0;
        Image want = dst, want_merged = merged;
        Labels want_labels = labels;
        std::vector<uint8_t> means(11), want_means(11), table(11), want_table(11);
        int32_t n = n0, want_n = n0, nm = n0, want_nm = n0;
        literal_split_merge_labels(src, want, want_means, want_labels, g, want_n, 10, 10);
        literal_split_merge(src, want_merged, want_table, g, want_nm, 10, 10);
        ASSERT_EQ(image_split_merge_labels(src.rows_ptr(), dst.rows_ptr(), means.data(), labels.rows_ptr(),
                                           10, 10, 30, 40, &n, 10, 10),
                  kOk);
        ASSERT_EQ(
            image_split_merge(src.rows_ptr(), merged.rows_ptr(), table.data(), 10, 10, 30, 40, &nm, 10, 10),
            kOk);
        EXPECT_EQ(dst, want);
        EXPECT_EQ(labels, want_labels);
        EXPECT_EQ(means, want_means);
        EXPECT_EQ(merged, want_merged);
        EXPECT_EQ(n, n0 + 2);
        EXPECT_EQ(nm, n0 + 2);
        EXPECT_EQ(dst[10][10], 100);
        EXPECT_EQ(dst[25][12], 100);
        EXPECT_EQ(dst[25][30], 140);
        EXPECT_EQ(labels[25][12], n0 + 1);
        EXPECT_EQ(labels[25][30], n0 + 2);
        EXPECT_EQ(merged[25][12], 100);
        EXPECT_EQ(dst[9][10], 101);
        EXPECT_EQ(labels[9][10], want_labels[9][10]);
    }
}

// 65,536 leaves and more: the counter is 32-bit.
TEST_F(Quadtree, CounterPassesSixteenBits) {
    set_operation_limits(300, 300, 15, 15, 512);
    std::mt19937 rng(8);
    Image src = random_image(300, 300, rng, 256), dst(300, 300);
    Image want(300, 300);
    int32_t n = 0, want_n = 0;
    literal_split(src, want, {0, 0, 300, 300}, want_n, 0);
    ASSERT_EQ(image_region_split(src.rows_ptr(), dst.rows_ptr(), 0, 0, 300, 300, &n, 0), kOk);
    EXPECT_EQ(n, want_n);
    // Eight halvings cut each side into 256 parts, 212 of size 1 and 44 of size 2. Of the 65536
    // blocks, 44 * 44 = 1936 are 2 x 2 and split once more, adding 3 leaves each: 65536 + 5808 =
    // 71344.
    EXPECT_EQ(n, 71344);
    EXPECT_EQ(dst, want);
}

// ------------------------------------------------------------ against the literal procedures

TEST_F(Quadtree, MatchesTheLiteralProcedures) {
    std::mt19937 rng(99);
    // The boxes cover the full image, odd offsets, an 8 x 8 square that halves evenly and a single
    // row, which can never split.
    const Box boxes[] = {{0, 0, 37, 50}, {0, 3, 37, 50}, {5, 0, 37, 29},
                         {3, 7, 31, 44}, {0, 0, 8, 8},   {1, 1, 2, 40}};
    for (int trial = 0; trial < 90; ++trial) {
        const Box g = boxes[trial % 6];
        Image src =
            trial % 3 == 0 ? smooth_image(37, 50, rng) : random_image(37, 50, rng, trial % 3 == 1 ? 4 : 256);
        // Two trials in five may draw t above 255, where even a full-range block is homogeneous;
        // the others stay below 60 to force splits.
        const int t = int(rng() % (trial % 5 == 0 || trial % 5 == 4 ? 300 : 60));
        // Every seventh trial draws f from 0..5, so that the limit is often hit. n0 may even start
        // above f, in which case no leaf is painted.
        const int f = trial % 7 == 0 ? int(rng() % 6) : int(rng() % 400);
        const int32_t n0 = trial % 4 == 0 ? int32_t(rng() % 5) : 0;
        // Junk outside the region; inside, 0 (the labels form may also find
        // labels of its own range there, which then merge too).
        Image base(37, 50);
        base.generate([&](int, int) { return rng() % 256; });
        fill(base, g, 0);
        Labels labels(37, 50);
        labels.generate([&](int, int) { return int(rng() % 2000) - 1000; });
        // One trial in five leaves old labels 0..f+1 inside the region. Those up to f can match a
        // live region number and join a merge; f + 1 is one past the table and must be ignored.
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c) labels[r][c] = trial % 5 == 4 ? int16_t(rng() % (f + 2)) : 0;
        const auto r0 = int16_t(g.r0), c0 = int16_t(g.c0), r1 = int16_t(g.r1), c1 = int16_t(g.c1);
        const std::string what =
            "trial " + std::to_string(trial) + " t " + std::to_string(t) + " f " + std::to_string(f);

        // Result and expectation start from the same junk, so a write outside the region shows as
        // a difference.
        Image split = base, want_split = base;
        int32_t n = n0, want_n = n0;
        literal_split(src, want_split, g, want_n, t);
        ASSERT_EQ(image_region_split(src.rows_ptr(), split.rows_ptr(), r0, c0, r1, c1, &n, int16_t(t)), kOk);
        ASSERT_EQ(split, want_split) << what;
        ASSERT_EQ(n, want_n) << what;

        Image merged = base, want_merged = base;
        // The merge form uses f entries, so the extra last one must still hold 7, as must any slot
        // no leaf reached.
        std::vector<uint8_t> table(std::size_t(f) + 1, 7), want_table = table;
        n = want_n = n0;
        const int want_st = literal_split_merge(src, want_merged, want_table, g, want_n, t, f);
        ASSERT_EQ(image_split_merge(src.rows_ptr(), merged.rows_ptr(), table.data(), r0, c0, r1, c1, &n,
                                    int16_t(t), int16_t(f)),
                  want_st)
            << what;
        ASSERT_EQ(merged, want_merged) << what;
        ASSERT_EQ(table, want_table) << what;
        ASSERT_EQ(n, want_n) << what;

        Image labelled = base, want_labelled = base;
        Labels got_labels = labels, want_labels = labels;
        std::vector<uint8_t> means(std::size_t(f) + 1, 9), want_means = means;
        n = want_n = n0;
        const int want_lst =
            literal_split_merge_labels(src, want_labelled, want_means, want_labels, g, want_n, t, f);
        ASSERT_EQ(image_split_merge_labels(src.rows_ptr(), labelled.rows_ptr(), means.data(),
                                           got_labels.rows_ptr(), r0, c0, r1, c1, &n, int16_t(t), int16_t(f)),
                  want_lst)
            << what;
        ASSERT_EQ(labelled, want_labelled) << what;
        ASSERT_EQ(got_labels, want_labels) << what;
        ASSERT_EQ(means, want_means) << what;
        ASSERT_EQ(n, want_n) << what;
    }
}

// A homogeneous block of more than 16.8 M pixels of 255: 32-bit sums would wrap.
TEST_F(Quadtree, LargeLeafSum) {
    // 4105 is the smallest side that overflows: 4105 * 4105 * 255 = 4297011375, just above 2^32 =
    // 4294967296. A wrapped sum would leave 2044079, fewer than the number of pixels, and paint
    // the block 0 instead of 255.
    constexpr int kSide = 4105;
    set_operation_limits(kSide, kSide, 15, 15, 512);
    Image src(kSide, kSide, 255), dst(kSide, kSide);
    int32_t n = 0;
    ASSERT_EQ(image_region_split(src.rows_ptr(), dst.rows_ptr(), 0, 0, kSide, kSide, &n, 1), kOk);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(dst[kSide - 1][kSide - 1], 255);
}

}  // namespace
