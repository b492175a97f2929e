/*
 * Checks the morphology routines against slow pixel-by-pixel definitions written here, over a
 * table of window sizes and regions. The grey routines are compared with reference_extreme through
 * its erode and dilate wrappers, the binary routines mainly with the grey ones, and the skeleton
 * with its own reference as well as by rebuilding the image from its orders. Output buffers start
 * with known contents and whole images are compared, so a write outside the region fails a test
 * just as a wrong pixel inside it does. The fixture sets the operation limits before each test,
 * and tests with larger windows raise them first.
 */
#include "ops/filters/morphology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/filters/rank.h"
#include "ops/limits.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Half-open bounds: rows r0 to r1 - 1 and columns c0 to c1 - 1, which is why the window clipping
// below uses r1 - 1 and c1 - 1.
struct Region {
    int r0, c0, r1, c1;
};

// The definitions, pixel by pixel: the extreme over the window clipped to
// the region; the erosion window reaches h/2 rows up, the dilation window
// h - 1 - h/2 rows up (its reflection).
Image reference_extreme(const Image& src, const Image& old, int h, int w, bool is_max, const Region& g) {
    // Starting from old keeps its pixels outside the region, so the result can be compared with a
    // routine's whole destination buffer.
    Image out = old;
    // For h = 4 the erosion goes 2 rows up and covers i - 2 to i + 1, while the dilation goes 1
    // row up and covers i - 1 to i + 2. For odd h both reaches are h/2 and the two windows
    // coincide.
    const int up = is_max ? h - 1 - h / 2 : h / 2;
    const int left = is_max ? w - 1 - w / 2 : w / 2;
    for (int i = g.r0; i < g.r1; ++i)
        for (int j = g.c0; j < g.c1; ++j) {
            // Starts from the value that cannot win, 0 for a maximum and 255 for a minimum. The
            // clipped window contains (i, j) itself, so at least one pixel replaces or equals it.
            int best = is_max ? 0 : 255;
            for (int r = std::max(g.r0, i - up); r <= std::min(g.r1 - 1, i - up + h - 1); ++r)
                for (int c = std::max(g.c0, j - left); c <= std::min(g.c1 - 1, j - left + w - 1); ++c)
                    best = is_max ? std::max(best, int(src.at(r, c))) : std::min(best, int(src.at(r, c)));
            // Written to out while the window reads src, so pixels already computed do not feed
            // later ones. This also lets a caller pass one image as both src and old.
            out.at(i, j) = uint8_t(best);
        }
    return out;
}

Image reference_erode(const Image& s, const Image& old, int h, int w, const Region& g) {
    return reference_extreme(s, old, h, w, false, g);
}
Image reference_dilate(const Image& s, const Image& old, int h, int w, const Region& g) {
    return reference_extreme(s, old, h, w, true, g);
}

// The skeleton as defined, pixels outside the region counting as 0: erode
// by the 3 x 3 square until nothing is left, keeping at each step what the
// opening removes. Orders are k + 1 on S(k).
void reference_skeleton(const Image& src, Image& dst, TestMatrix<int16_t>& orders, const Region& g) {
    // Unlike reference_erode, which clips the window, this erosion treats neighbours beyond the
    // region as 0, so a pixel on the region's edge becomes 0 in the first step.
    auto erode0 = [&](const Image& x) {
        Image e = x;
        for (int i = g.r0; i < g.r1; ++i)
            for (int j = g.c0; j < g.c1; ++j) {
                int v = 1;
                // The bounds are tested before x.at is reached, so at the image border the
                // short-circuit keeps the access inside the image. One failing neighbour is enough
                // to clear the pixel.
                for (int r = i - 1; r <= i + 1; ++r)
                    for (int c = j - 1; c <= j + 1; ++c)
                        if (r < g.r0 || r >= g.r1 || c < g.c0 || c >= g.c1 || x.at(r, c) == 0) v = 0;
                e.at(i, j) = uint8_t(v);
            }
        return e;
    };
    Image x = src;
    // Only the region is cleared. Outside it dst and orders keep the caller's values, as the
    // routine under test must also leave them.
    for (int i = g.r0; i < g.r1; ++i)
        for (int j = g.c0; j < g.c1; ++j) dst.at(i, j) = 0, orders.at(i, j) = 0;
    // There is no bound on k because the loop ends by itself: each erosion removes at least the
    // outermost remaining ring of the region, so e becomes empty after finitely many steps.
    for (int k = 0;; ++k) {
        const Image e = erode0(x);
        // Dilating the eroded image completes the opening of X(k). The clipped dilation suits this
        // step, since counting outside pixels as 0 would not change a maximum.
        const Image o = reference_dilate(e, e, 3, 3, g);
        bool any = false;
        for (int i = g.r0; i < g.r1; ++i)
            for (int j = g.c0; j < g.c1; ++j) {
                // Pixels of X(k) lost by the opening form S(k). A lone 1 is gone from e and
                // therefore from o, so it is recorded at k = 0 with order 1.
                if (x.at(i, j) == 1 && o.at(i, j) == 0) dst.at(i, j) = 1, orders.at(i, j) = int16_t(k + 1);
                any = any || e.at(i, j) != 0;
            }
        // Tested after the recording, because when e is empty the opening is empty too and all
        // that is left of X(k) belongs to the skeleton. An image of 0s returns at k = 0 with
        // nothing marked.
        if (!any) return;
        x = e;
    }
}

// The fixed seed makes the image repeatable between runs. Values run from 0 to levels - 1, so
// levels = 2 gives a binary image.
Image random_image(int rows, int cols, unsigned seed, int levels = 256) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, levels - 1);
    Image img(rows, cols);
    img.generate([&](int, int) { return px(rng); });
    return img;
}

// Blobs of 1s: a random image smoothed by a 5 x 5 majority, so that the
// binary operations see objects and holes rather than noise.
Image random_blobs(int rows, int cols, unsigned seed) {
    const Image noise = random_image(rows, cols, seed, 2);
    Image out(rows, cols);
    out.generate([&](int r, int c) {
        int n = 0;
        for (int p = -2; p <= 2; ++p)
            for (int q = -2; q <= 2; ++q) {
                // Clamping repeats the border pixels, so there are 25 samples even in a corner and
                // the threshold below needs no adjustment there.
                const int rr = std::clamp(r + p, 0, rows - 1), cc = std::clamp(c + q, 0, cols - 1);
                n += noise.at(rr, cc);
            }
        // More than 12 of 25 means at least 13 ones, a strict majority; 25 is odd, so no tie can
        // occur.
        return n > 12 ? 1 : 0;
    });
    return out;
}

using Routine =
    std::function<int16_t(uint8_t**, uint8_t**, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t)>;

class Morphology : public ::testing::Test {
  protected:
    // Runs before each test, so a test that raises the window limits to kLargeWindow does not
    // affect the ones after it. The status test relies on the limit of 15 to have a width of 16
    // refused.
    void SetUp() override { set_operation_limits(64, 150, 15, 15, 512); }
};

// ------------------------------------------------------------ statuses

TEST_F(Morphology, StatusesInCheckOrderAndNothingWritten) {
    // Three different fill values, none of them 0 or 1, so that a result written to the wrong
    // buffer or a stray 0 or 1 from a binary routine shows up.
    Image src(64, 150, 9), dst(64, 150, 77), tmp(64, 150, 66);
    Image grey_src = random_blobs(64, 150, 3);  // binary but for one 2
    grey_src.at(40, 40) = 2;
    const Image before = dst, tmp_before = tmp;
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    uint8_t** t = tmp.rows_ptr();
    struct Case {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    // Several cases break two rules at once to fix the order of the checks. For example, "null
    // before region" also has r1 = 65 in a 64-row image, and "window before binary" uses width 2
    // on the source holding a 2. In "region under twice the window" the 9 rows give 9/2 = 4, below
    // the height of 5.
    const std::vector<Case> cases = {
        {"null source", kNullMatrix, [&] { return image_erode(nullptr, d, 3, 3, 0, 0, 64, 150); }},
        {"null destination", kNullMatrix, [&] { return image_top_hat(s, nullptr, 3, 3, 0, 0, 64, 150); }},
        {"null temporary", kNullMatrix,
         [&] { return image_binary_open(s, nullptr, d, 3, 3, 0, 0, 64, 150); }},
        {"null skeleton source", kNullMatrix,
         [&] { return image_skeleton(nullptr, d, nullptr, 0, 0, 64, 150); }},
        {"null before region", kNullMatrix, [&] { return image_dilate(s, nullptr, 3, 3, 0, 0, 65, 150); }},
        {"region past the last column", kBadRegion, [&] { return image_open(s, d, 3, 3, 0, 0, 64, 151); }},
        {"region before window", kBadRegion, [&] { return image_close(s, d, 2, 2, 5, 0, 4, 150); }},
        {"skeleton region", kBadRegion, [&] { return image_skeleton(s, d, nullptr, -1, 0, 64, 150); }},
        {"window height 2", kBadWindowSize, [&] { return image_erode(s, d, 2, 3, 0, 0, 64, 150); }},
        {"window width over the limit", kBadWindowSize,
         [&] { return image_dilate(s, d, 3, 16, 0, 0, 64, 150); }},
        {"region under twice the window", kBadWindowSize,
         [&] { return image_open(s, d, 5, 3, 10, 0, 19, 150); }},
        {"window before binary", kBadWindowSize,
         [&] { return image_binary_erode(grey_src.rows_ptr(), d, 3, 2, 0, 0, 64, 150); }},
        {"erode of a 2", kNotBinary,
         [&] { return image_binary_erode(grey_src.rows_ptr(), d, 3, 3, 0, 0, 64, 150); }},
        {"close of a 2", kNotBinary,
         [&] { return image_binary_close(grey_src.rows_ptr(), t, d, 3, 3, 0, 0, 64, 150); }},
        {"skeleton of a 2", kNotBinary,
         [&] { return image_skeleton(grey_src.rows_ptr(), d, nullptr, 30, 30, 50, 50); }},
    };
    // Both buffers are compared after each call, so a routine that fails only after it has begun
    // writing is caught. The successful calls must come after this loop because they change dst.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(dst, before) << c.name;
        EXPECT_EQ(tmp, tmp_before) << c.name;
    }
    // A 2 outside the region does not count.
    EXPECT_EQ(image_binary_dilate(grey_src.rows_ptr(), d, 3, 3, 0, 0, 40, 150), kOk);
    // The smallest region a 15 x 15 window allows: 30/2 = 15 is not below 15. One row or column
    // fewer would be refused.
    EXPECT_EQ(image_erode(s, d, 15, 15, 0, 0, 30, 30), kOk);
}

// ------------------------------------------------------------ grey levels

struct SizeCase {
    // The window and the region it is tried on. A new entry must have h and w of at least 3 and at
    // most half the region's height and width, rounded down, or the routines return a status
    // instead of a result.
    int h, w;
    Region g;
};

// Equals the largest window side in size_cases, the width of the 6 x 33 entry. Raise it along with
// any larger window added there.
constexpr int16_t kLargeWindow = 33;

const std::vector<SizeCase>& size_cases() {
    // Regions wider and narrower than a vector, odd and even sizes, rows of
    // one, two and three packed words; windows past the default limit of 15
    // (the tests using these raise it to kLargeWindow) for two passes of
    // four spans and blocks of more rows than a 15 x 15 window has.
    static const std::vector<SizeCase> cases = {
        {3, 3, {0, 0, 64, 150}},   {3, 3, {5, 7, 59, 61}},   {3, 3, {5, 7, 59, 140}},
        {3, 5, {3, 2, 40, 70}},    {4, 4, {6, 9, 58, 146}},  {5, 3, {0, 10, 64, 30}},
        {6, 7, {4, 4, 60, 60}},    {6, 7, {4, 4, 60, 150}},  {7, 4, {1, 0, 63, 72}},
        {15, 15, {0, 0, 64, 150}}, {15, 8, {2, 3, 62, 71}},  {5, 15, {9, 1, 30, 31}},
        {17, 21, {0, 0, 64, 150}}, {6, 33, {3, 1, 64, 140}}, {20, 16, {1, 2, 63, 40}},
    };
    return cases;
}

TEST_F(Morphology, GreyRoutinesMatchTheirDefinitionsOverSizesAndRegions) {
    // The table holds windows beyond the fixture's limit of 15, which would otherwise be refused
    // with kBadWindowSize.
    set_operation_limits(64, 150, kLargeWindow, kLargeWindow, 512);
    const Image src = random_image(64, 150, 11);
    const Image old = random_image(64, 150, 12);
    // Pairs a routine with a function giving the full expected destination, including the pixels
    // of old outside the region.
    struct Op {
        const char* name;
        Routine routine;
        std::function<Image(const Image&, int, int, const Region&)> reference;
    };
    const std::vector<Op> ops = {
        {"erode", image_erode,
         [&](const Image& s, int h, int w, const Region& g) { return reference_erode(s, old, h, w, g); }},
        {"dilate", image_dilate,
         [&](const Image& s, int h, int w, const Region& g) { return reference_dilate(s, old, h, w, g); }},
        {"open", image_open,
         [&](const Image& s, int h, int w, const Region& g) {
             // The intermediate image carries old outside the region, but the clipped windows of
             // the second step do not read it there.
             return reference_dilate(reference_erode(s, old, h, w, g), old, h, w, g);
         }},
        {"close", image_close,
         [&](const Image& s, int h, int w, const Region& g) {
             return reference_erode(reference_dilate(s, old, h, w, g), old, h, w, g);
         }},
        {"top hat", image_top_hat,
         [&](const Image& s, int h, int w, const Region& g) {
             Image o = reference_dilate(reference_erode(s, old, h, w, g), old, h, w, g);
             // Only the region is subtracted, so outside it o still holds old. The difference
             // cannot go below 0, since an opening is nowhere above its source.
             for (int r = g.r0; r < g.r1; ++r)
                 for (int c = g.c0; c < g.c1; ++c) o.at(r, c) = uint8_t(s.at(r, c) - o.at(r, c));
             return o;
         }},
    };
    for (const Op& op : ops)
        for (const SizeCase& k : size_cases()) {
            // Fresh copies for each case, because the in-place call further down overwrites in.
            Image in = src, out = old;
            const Region& g = k.g;
            ASSERT_EQ(op.routine(in.rows_ptr(), out.rows_ptr(), int16_t(k.h), int16_t(k.w), int16_t(g.r0),
                                 int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            const Image want = op.reference(src, k.h, k.w, g);
            EXPECT_EQ(out, want) << op.name << " " << k.h << "x" << k.w << " region " << g.r0 << "," << g.c0
                                 << "," << g.r1 << "," << g.c1;
            // One buffer given twice gives the same.
            ASSERT_EQ(op.routine(in.rows_ptr(), in.rows_ptr(), int16_t(k.h), int16_t(k.w), int16_t(g.r0),
                                 int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            // In place, the pixels outside the region are those of src rather than old, so only
            // the region is taken from want.
            Image want_in_place = src;
            for (int r = g.r0; r < g.r1; ++r)
                for (int c = g.c0; c < g.c1; ++c) want_in_place.at(r, c) = want.at(r, c);
            EXPECT_EQ(in, want_in_place) << op.name << " in place " << k.h << "x" << k.w;
        }
}

TEST_F(Morphology, OddWindowsEqualMiniAndMaxiInsideTheRegion) {
    Image src = random_image(64, 150, 21);
    uint8_t** s = src.rows_ptr();
    // With odd n the reflected window equals the original, so dilation can be compared with the
    // maximum filter as directly as erosion with the minimum filter.
    for (int16_t n : {3, 5, 7}) {
        Image erode(64, 150), mini(64, 150), dilate(64, 150), maxi(64, 150);
        ASSERT_EQ(image_erode(s, erode.rows_ptr(), n, n, 2, 2, 62, 70), kOk);
        ASSERT_EQ(image_min_filter(s, mini.rows_ptr(), n, n, 2, 2, 62, 70), kOk);
        ASSERT_EQ(image_dilate(s, dilate.rows_ptr(), n, n, 2, 2, 62, 70), kOk);
        ASSERT_EQ(image_max_filter(s, maxi.rows_ptr(), n, n, 2, 2, 62, 70), kOk);
        // Keeps n/2 pixels away from the region's edges, so that the whole window lies inside the
        // region and edge handling plays no part. For n = 7 this compares rows 5 to 58.
        for (int r = 2 + n / 2; r < 62 - n / 2; ++r)
            for (int c = 2 + n / 2; c < 70 - n / 2; ++c) {
                ASSERT_EQ(erode.at(r, c), mini.at(r, c)) << n << " at " << r << "," << c;
                ASSERT_EQ(dilate.at(r, c), maxi.at(r, c)) << n << " at " << r << "," << c;
            }
    }
}

TEST_F(Morphology, OpeningAndClosingBracketTheImageAndAreIdempotent) {
    Image src = random_image(64, 150, 31);
    // The 4 x 6 window matters most here: with even sides, both properties depend on the second
    // step using the reflected window. Without the reflection the result would be shifted against
    // the source.
    for (const auto& [h, w] : std::vector<std::pair<int, int>>{{3, 3}, {4, 6}, {7, 5}}) {
        Image open(64, 150), close(64, 150), again(64, 150);
        ASSERT_EQ(image_open(src.rows_ptr(), open.rows_ptr(), h, w, 0, 0, 64, 150), kOk);
        ASSERT_EQ(image_close(src.rows_ptr(), close.rows_ptr(), h, w, 0, 0, 64, 150), kOk);
        for (int i = 0; i < 64 * 150; ++i) {
            // An opening can only lower pixels and a closing can only raise them. The region is
            // the whole image, so the flat loop over data covers just pixels that were processed.
            ASSERT_LE(open.data[std::size_t(i)], src.data[std::size_t(i)]) << h << "x" << w;
            ASSERT_GE(close.data[std::size_t(i)], src.data[std::size_t(i)]) << h << "x" << w;
        }
        ASSERT_EQ(image_open(open.rows_ptr(), again.rows_ptr(), h, w, 0, 0, 64, 150), kOk);
        EXPECT_EQ(again, open) << "open twice " << h << "x" << w;
        ASSERT_EQ(image_close(close.rows_ptr(), again.rows_ptr(), h, w, 0, 0, 64, 150), kOk);
        EXPECT_EQ(again, close) << "close twice " << h << "x" << w;
    }
}

TEST_F(Morphology, OpeningRemovesALoneBrightPixelAndTopHatKeepsIt) {
    Image src(64, 150, 10);
    // The erosion replaces the 200 by the 10 of its neighbours and the dilation then finds nothing
    // but 10s. The top hat is therefore 200 - 10 = 190 here and 10 - 10 = 0 elsewhere.
    src.at(20, 30) = 200;
    Image open(64, 150), hat(64, 150);
    ASSERT_EQ(image_open(src.rows_ptr(), open.rows_ptr(), 3, 3, 0, 0, 64, 150), kOk);
    EXPECT_EQ(open, Image(64, 150, 10));
    ASSERT_EQ(image_top_hat(src.rows_ptr(), hat.rows_ptr(), 3, 3, 0, 0, 64, 150), kOk);
    Image want(64, 150, 0);
    want.at(20, 30) = 190;
    EXPECT_EQ(hat, want);
}

TEST_F(Morphology, OnePixelDilatesToABlockPlacedByTheReflectedWindow) {
    for (const auto& [h, w] : std::vector<std::pair<int, int>>{{3, 3}, {4, 5}, {6, 3}}) {
        Image src(64, 150, 0), out(64, 150, 0);
        src.at(20, 30) = 9;
        ASSERT_EQ(image_dilate(src.rows_ptr(), out.rows_ptr(), h, w, 0, 0, 64, 150), kOk);
        // (20, 30) lies in the window of (i, j) for i in 20 - h/2 .. 20 + h - 1 - h/2.
        Image want(64, 150, 0);
        // For h = 4 the block covers rows 18 to 21. Row 18 is in it because its dilation window
        // runs from 17 to 20; row 22 is not, as its window starts at 21.
        for (int r = 20 - h / 2; r <= 20 + h - 1 - h / 2; ++r)
            for (int c = 30 - w / 2; c <= 30 + w - 1 - w / 2; ++c) want.at(r, c) = 9;
        EXPECT_EQ(out, want) << h << "x" << w;
    }
}

// Each vector target the library was built for, on the grey and binary paths.
TEST_F(Morphology, EveryVectorTargetMatchesTheDefinitions) {
    set_operation_limits(64, 150, kLargeWindow, kLargeWindow, 512);
    const Image src = random_image(64, 150, 61), blobs = random_blobs(64, 150, 62),
                old = random_image(64, 150, 63);
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Restricts Highway's dynamic dispatch to one target, so the calls below run that target's
        // code instead of the best one the CPU offers.
        hwy::SetSupportedTargetsForTest(target);
        for (const SizeCase& k : size_cases()) {
            const Region& g = k.g;
            const auto h = int16_t(k.h), w = int16_t(k.w);
            const auto r0 = int16_t(g.r0), c0 = int16_t(g.c0), r1 = int16_t(g.r1), c1 = int16_t(g.c1);
            // The binary output starts from random bytes rather than 0s and 1s, so pixels outside
            // the region that were rewritten as bits would differ from old.
            Image in = src, out = old, bin = blobs, bout = old;
            ASSERT_EQ(image_open(in.rows_ptr(), out.rows_ptr(), h, w, r0, c0, r1, c1), kOk);
            EXPECT_EQ(out, reference_dilate(reference_erode(src, old, k.h, k.w, g), old, k.h, k.w, g))
                << hwy::TargetName(target) << " open " << k.h << "x" << k.w;
            Image closed = old;
            ASSERT_EQ(image_close(in.rows_ptr(), closed.rows_ptr(), h, w, r0, c0, r1, c1), kOk);
            EXPECT_EQ(closed, reference_erode(reference_dilate(src, old, k.h, k.w, g), old, k.h, k.w, g))
                << hwy::TargetName(target) << " close " << k.h << "x" << k.w;
            ASSERT_EQ(image_binary_dilate(bin.rows_ptr(), bout.rows_ptr(), h, w, r0, c0, r1, c1), kOk);
            EXPECT_EQ(bout, reference_dilate(blobs, old, k.h, k.w, g))
                << hwy::TargetName(target) << " binary dilate " << k.h << "x" << k.w;
        }
    }
    // Passing 0 lifts the restriction, so later tests dispatch on the detected targets again.
    hwy::SetSupportedTargetsForTest(0);
}

// ------------------------------------------------------------ binary

TEST_F(Morphology, BinaryRoutinesEqualTheGreyOnesOnZerosAndOnes) {
    set_operation_limits(64, 150, kLargeWindow, kLargeWindow, 512);
    const Image src = random_blobs(64, 150, 41);
    for (const SizeCase& k : size_cases()) {
        const Region& g = k.g;
        const auto h = int16_t(k.h), w = int16_t(k.w);
        const auto r0 = int16_t(g.r0), c0 = int16_t(g.c0), r1 = int16_t(g.r1), c1 = int16_t(g.c1);
        Image in = src;
        const Image old = random_image(64, 150, 42);
        // The grey routines serve as the expected result here; they are checked against the
        // definitions in the grey tests above.
        for (bool dilate : {false, true}) {
            Image grey = old, bin = old;
            (dilate ? image_dilate : image_erode)(in.rows_ptr(), grey.rows_ptr(), h, w, r0, c0, r1, c1);
            ASSERT_EQ((dilate ? image_binary_dilate : image_binary_erode)(in.rows_ptr(), bin.rows_ptr(), h, w,
                                                                          r0, c0, r1, c1),
                      kOk);
            EXPECT_EQ(bin, grey) << (dilate ? "dilate " : "erode ") << k.h << "x" << k.w;
        }
        // Open and close: the first step into the temporary, the second into
        // the destination; the temporary may be any of the buffers.
        for (bool close : {false, true}) {
            // Built from two separate grey calls so that the temporary can be checked as well as
            // the destination: first is what tmp must hold, second what dst must hold.
            Image first = old, second = old;
            (close ? image_dilate : image_erode)(in.rows_ptr(), first.rows_ptr(), h, w, r0, c0, r1, c1);
            (close ? image_erode : image_dilate)(first.rows_ptr(), second.rows_ptr(), h, w, r0, c0, r1, c1);
            auto routine = close ? image_binary_close : image_binary_open;
            Image tmp = old, dst = old;
            ASSERT_EQ(routine(in.rows_ptr(), tmp.rows_ptr(), dst.rows_ptr(), h, w, r0, c0, r1, c1), kOk);
            EXPECT_EQ(tmp, first) << k.h << "x" << k.w;
            EXPECT_EQ(dst, second) << k.h << "x" << k.w;
            Image same = src;
            // With one buffer in all three roles, the second step overwrites the first step's
            // result, so the region must end as second while the rest stays as src.
            ASSERT_EQ(routine(same.rows_ptr(), same.rows_ptr(), same.rows_ptr(), h, w, r0, c0, r1, c1), kOk);
            Image want = src;
            for (int r = g.r0; r < g.r1; ++r)
                for (int c = g.c0; c < g.c1; ++c) want.at(r, c) = second.at(r, c);
            EXPECT_EQ(same, want) << "all one buffer " << k.h << "x" << k.w;
        }
    }
}

TEST_F(Morphology, SkeletonMatchesItsDefinitionAndRebuildsTheImage) {
    const std::vector<Region> regions = {{0, 0, 64, 150}, {3, 5, 61, 70}, {10, 0, 30, 150}};
    for (unsigned seed : {51u, 52u})
        for (const Region& g : regions) {
            const Image src = random_blobs(64, 150, seed);
            // want is copied from the random dst, so both start equal and a pixel changed outside
            // the region shows as a difference. The -1 in the orders serves the same purpose, as
            // it is not a value the skeleton writes.
            Image dst = random_image(64, 150, 53), want = dst;
            TestMatrix<int16_t> orders(64, 150, -1), want_orders(64, 150, -1);
            Image in = src;
            ASSERT_EQ(image_skeleton(in.rows_ptr(), dst.rows_ptr(), orders.rows_ptr(), int16_t(g.r0),
                                     int16_t(g.c0), int16_t(g.r1), int16_t(g.c1)),
                      kOk);
            reference_skeleton(src, want, want_orders, g);
            EXPECT_EQ(dst, want) << "seed " << seed << " region " << g.r0 << "," << g.c0;
            EXPECT_EQ(orders, want_orders) << "seed " << seed;

            // X is the union of S(k) dilated k times by the 3 x 3 square,
            // which is S(k) dilated once by the (2k + 1) square.
            Image rebuilt(64, 150, 0);
            for (int r = g.r0; r < g.r1; ++r)
                for (int c = g.c0; c < g.c1; ++c) {
                    // Undoes the k + 1 stored in orders, so 0 becomes -1 and is skipped as off the
                    // skeleton. An order of 3 gives k = 2 and fills the 5 x 5 square around the
                    // pixel; an order of 1 fills the pixel alone.
                    const int k = orders.at(r, c) - 1;
                    if (k < 0) continue;
                    for (int rr = std::max(g.r0, r - k); rr <= std::min(g.r1 - 1, r + k); ++rr)
                        for (int cc = std::max(g.c0, c - k); cc <= std::min(g.c1 - 1, c + k); ++cc)
                            rebuilt.at(rr, cc) = 1;
                }
            // Checked both ways: a missing 1 means the skeleton lost part of the image, an extra 1
            // means an order is too large.
            for (int r = g.r0; r < g.r1; ++r)
                for (int c = g.c0; c < g.c1; ++c)
                    ASSERT_EQ(rebuilt.at(r, c), src.at(r, c)) << "rebuilt at " << r << "," << c;
        }
}

TEST_F(Morphology, SkeletonOfABarIsItsMiddleLine) {
    // A 5-row bar: two erosions leave its middle row, which the opening of
    // the second step removes entirely.
    Image src(64, 150, 0), dst(64, 150, 7);
    // Rows 10 to 14 and columns 10 to 39. One erosion leaves rows 11 to 13 and columns 11 to 38,
    // the second leaves row 12 and columns 12 to 37, and the third leaves nothing.
    for (int r = 10; r < 15; ++r)
        for (int c = 10; c < 40; ++c) src.at(r, c) = 1;
    TestMatrix<int16_t> orders(64, 150, 0);
    ASSERT_EQ(image_skeleton(src.rows_ptr(), dst.rows_ptr(), orders.rows_ptr(), 0, 0, 64, 150), kOk);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 150; ++c) {
            // The ends are shortened by the same two erosions as the rows, hence columns 12 to 37.
            // The opening restores the rectangle exactly at k = 0 and k = 1, so the only pixels
            // recorded are at k = 2, with order 3.
            const bool middle = r == 12 && c >= 12 && c < 38;
            ASSERT_EQ(dst.at(r, c), middle ? 1 : 0) << r << "," << c;
            ASSERT_EQ(orders.at(r, c), middle ? 3 : 0) << r << "," << c;
        }
}

}  // namespace
