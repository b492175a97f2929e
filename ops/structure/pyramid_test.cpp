/*
 * Checks the pyramid and quadtree code by comparing its results with slower pixel-by-pixel models
 * written here, and with small pictures worked out by hand. The models share no code with the
 * library: the packed pyramid is rebuilt level by level, a stored level comes directly from the
 * source image, and the edge detector runs as a level-by-level list instead of a recursion.
 * Outputs are usually prefilled with a value that a correct result would not hold there, so that a
 * pixel left unwritten, or written by mistake, shows up. Two settings live outside the test
 * objects and have to be put back: the operation limits and the Highway target.
 */
#include "ops/structure/pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "hwy/targets.h"
#include "ops/contract.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

class PyramidTest : public ::testing::Test {
  protected:
    // Of the functions tested here only quadtree_encode calls region_invalid. Its tests need
    // regions ending at row 64 to be accepted under these limits and the 65 x 65 region to be
    // refused. The packed pyramid makes no such check, so its sides of 100 and 256 run under the
    // same limits.
    void SetUp() override { set_operation_limits(64, 64, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// A pixel is 1 with a chance of one in ones_in, which must not be 0 because it is a divisor.
// Sparse images keep zeros in the coarser levels: with ones_in = 7 a level 1 pixel is 0 with
// chance (6/7)^4, about 0.54, but with 2 only 1/16.
Image random_binary(int rows, int cols, unsigned seed, int ones_in = 2) {
    std::mt19937 rng(seed);
    Image m(rows, cols);
    m.generate([&](int, int) { return rng() % unsigned(ones_in) == 0 ? 1 : 0; });
    return m;
}

// The packed pyramid as written: clear the frame, level 1 from the source,
// then every level from the previous one until a level of side 1 (or, for
// sides below 4, a level of side 0).
Image packed_reference(const Image& src, int n) {
    Image dst(n, n);
    int side = n / 2;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            dst[i][j] = uint8_t(src[2 * i][2 * j] | src[2 * i][2 * j + 1] | src[2 * i + 1][2 * j] |
                                src[2 * i + 1][2 * j + 1]);
    // c is the column where the current level starts. For n = 13 the levels have sides 6, 3 and 1
    // at columns 0, 6 and 9; the third row and column of the 3 x 3 level feed nothing, since 3 / 2
    // is 1.
    int c = 0;
    while (side > 1) {
        const int m = side / 2;
        const int next = c + side;
        // Reads stay in columns c to c + side - 1 and writes start at c + side, so a level is
        // never overwritten while it is being reduced.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                dst[i][next + j] = uint8_t(dst[2 * i][c + 2 * j] | dst[2 * i][c + 2 * j + 1] |
                                           dst[2 * i + 1][c + 2 * j] | dst[2 * i + 1][c + 2 * j + 1]);
        c = next;
        side = m;
    }
    return dst;
}

TEST_F(PyramidTest, PackedPyramidMatchesTheLevelByLevelReduction) {
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // The row reduction is dispatched at run time, so restricting the targets runs each
        // compiled vector width in turn. The sides reach both its vector loop and its scalar tail:
        // n = 100 has a level 1 of side 50, which 16-byte vectors cover as three blocks of 16 plus
        // 2 single pixels.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        // Bytes other than 0 and 1 too: the reduction is a bitwise OR.
        for (int n : {1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 64, 100, 256}) {
            for (bool bytes : {false, true}) {
                Image src = bytes ? random_bytes(n, n, unsigned(n)) : random_binary(n, n, unsigned(n), 7);
                Image dst(n, n, 77);
                EXPECT_EQ(image_or_pyramid(src.rows_ptr(), dst.rows_ptr(), int16_t(n), int16_t(n)), 1);
                const Image want = packed_reference(src, n);
                EXPECT_EQ(dst, want) << "side " << n;
                // In place: the same picture as with two buffers.
                Image same = src;
                // In place, row i of the result overwrites a row already consumed, because it is
                // built from rows 2i and 2i + 1. Only row 0 is written over a row it is itself
                // reading.
                EXPECT_EQ(image_or_pyramid(same.rows_ptr(), same.rows_ptr(), int16_t(n), int16_t(n)), 1);
                EXPECT_EQ(same, want) << "side " << n << " in place";
            }
        }
    }
    // 0 lifts the restriction. It is global to the process, so without this call later tests would
    // stay on the last target of the loop.
    hwy::SetSupportedTargetsForTest(0);
}

TEST_F(PyramidTest, PackedPyramidOfTheLastPixel) {
    Image src(256, 256), dst(256, 256, 9);
    src[255][255] = 1;
    EXPECT_EQ(image_or_pyramid(src.rows_ptr(), dst.rows_ptr(), 256, 256), 1);
    // The coordinate halves at each level, 255 to 127 to 63, and the column adds the start of the
    // level: level 2 starts at 128, giving 128 + 63 = 191. A reduction that dropped the last row
    // or column of any level would lose the pixel from there on.
    const std::vector<std::pair<int, int>> ones = {{127, 127}, {63, 191}, {31, 223}, {15, 239},
                                                   {7, 247},   {3, 251},  {1, 253},  {0, 254}};
    Image want(256, 256);
    for (auto [r, c] : ones) want[r][c] = 1;
    EXPECT_EQ(dst, want);
}

TEST_F(PyramidTest, PackedPyramidSmallSides) {
    // Sides 2 and 3 give level 1 alone; side 1 has no level and stays 0.
    Image two({{0, 0}, {0, 1}}), three({{0, 0, 1}, {0, 0, 1}, {1, 1, 1}}), one({{1}});
    // The 5s must all be gone afterwards. For side 1 there is no reduction at all, so the 0 can
    // come only from clearing the frame.
    Image d2(2, 2, 5), d3(3, 3, 5), d1(1, 1, 5);
    EXPECT_EQ(image_or_pyramid(two.rows_ptr(), d2.rows_ptr(), 2, 2), 1);
    EXPECT_EQ(image_or_pyramid(three.rows_ptr(), d3.rows_ptr(), 3, 3), 1);
    EXPECT_EQ(image_or_pyramid(one.rows_ptr(), d1.rows_ptr(), 1, 1), 1);
    EXPECT_EQ(d2, Image({{1, 0}, {0, 0}}));
    EXPECT_EQ(d3, Image({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));  // the odd row and column are not used
    EXPECT_EQ(d1, Image({{0}}));
}

TEST_F(PyramidTest, PackedPyramidRefusals) {
    Image src = random_binary(8, 8, 3), dst(8, 8, 5);
    // Kept to show that a refused call leaves the destination as it was.
    const Image before = dst;
    EXPECT_EQ(image_or_pyramid(nullptr, dst.rows_ptr(), 8, 8), kNullMatrix);
    EXPECT_EQ(image_or_pyramid(src.rows_ptr(), nullptr, 8, 8), kNullMatrix);
    EXPECT_EQ(image_or_pyramid(src.rows_ptr(), dst.rows_ptr(), 8, 4), kNotSquare);
    EXPECT_EQ(dst, before);
}

// ---- Stored pyramids

int levels_of(int n) {
    // level_count in pyramid.cpp has internal linkage and cannot be called from here, so the rule
    // is restated. For n = 5 the powers 1, 2 and 4 fall short and 8 stops the loop, giving 3.
    int l = 0;
    while ((1 << l) < n) ++l;
    return l;
}

// Level k of the image padded with 0 to 2^L: the maximum (for 0/1 pixels, the
// OR) of each 2^(L-k) square block.
Image block_max(const Image& src, int n, int k) {
    const int l = levels_of(n);
    // Needs k <= l, or the shift would be negative. For n = 5 and k = 1, l is 3 and block is 4, so
    // source pixel (4, 4) lands in out[1][1]. The padding needs no handling, as zeros cannot raise
    // a maximum.
    const int side = 1 << k, block = 1 << (l - k);
    Image out(side, side);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            out[r / block][c / block] = std::max(out[r / block][c / block], src[r][c]);
    return out;
}

// Returns a copy, so the result also serves as a snapshot that later writes to the pyramid do not
// change.
Image level_image(uint8_t*** pyramid, int k) {
    const int side = 1 << k;
    Image out(side, side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) out[r][c] = pyramid[k][r][c];
    return out;
}

TEST_F(PyramidTest, StoredPyramidHoldsTheReductionOfThePaddedImage) {
    for (int n : {1, 2, 5, 8, 12, 16}) {
        uint8_t*** pyr = pyramid_alloc(int16_t(n));
        ASSERT_NE(pyr, nullptr);
        const int l = levels_of(n);
        for (int k = 0; k <= l; ++k) EXPECT_EQ(level_image(pyr, k), Image(1 << k, 1 << k)) << n << " " << k;
        // A second fill replaces the first one entirely, padding included.
        for (unsigned seed : {1u, 2u}) {
            Image src = random_binary(n, n, seed * 31 + unsigned(n), 5);
            EXPECT_EQ(pyramid_fill(src.rows_ptr(), pyr, int16_t(n)), 0);
            for (int k = 0; k <= l; ++k)
                EXPECT_EQ(level_image(pyr, k), block_max(src, n, k)) << n << " " << k;
            // Leaves ones in the padding as well, which for n = 5 is rows and columns 5 to 7 of
            // the 8 x 8 level. The second fill has to clear them, or they would spread into the
            // coarser levels.
            for (int r = 0; r < (1 << l); ++r)
                for (int c = 0; c < (1 << l); ++c) pyr[l][r][c] = 1;  // as if written over
        }
        EXPECT_EQ(pyramid_fill(nullptr, pyr, int16_t(n)), kNullMatrix);
        // The size must be the one given to pyramid_alloc, because the number of levels to free is
        // worked out from it again.
        EXPECT_EQ(pyramid_free(pyr, int16_t(n)), 0);
    }
    Image src(4, 4);
    EXPECT_EQ(pyramid_fill(src.rows_ptr(), nullptr, 4), kNullMatrix);
    EXPECT_EQ(pyramid_free(nullptr, 4), 0);
}

// Needs all eight neighbours of (i, j) inside the image. On 0/1 pixels the sum of the two
// magnitudes is at most 6, so the cap of 255 matters only for larger values.
int sobel(const Image& m, int i, int j) {
    auto p = [&](int di, int dj) { return int(m[i + di][j + dj]); };
    const int gy = p(1, -1) + 2 * p(1, 0) + p(1, 1) - p(-1, -1) - 2 * p(-1, 0) - p(-1, 1);
    const int gx = p(-1, 1) + 2 * p(0, 1) + p(1, 1) - p(-1, -1) - 2 * p(0, -1) - p(1, -1);
    return std::min(255, std::abs(gx) + std::abs(gy));
}

// The detector level by level: level s computes every inner pixel; each
// finer level computes the four children of the pixels of the level above
// whose value exceeded t.
std::vector<Image> edge_reference(const std::vector<Image>& src, const std::vector<Image>& before, int s,
                                  int t) {
    // Starting from the old contents keeps the levels coarser than s unchanged, and all levels
    // when s is out of range.
    std::vector<Image> out = before;
    const int l = int(src.size()) - 1;
    if (s < 0 || s > l) return out;
    for (int k = s; k <= l; ++k) out[k].fill(0);
    std::vector<std::pair<int, int>> strong;
    for (int i = 1; i <= (1 << s) - 2; ++i)
        for (int j = 1; j <= (1 << s) - 2; ++j) {
            out[s][i][j] = uint8_t(sobel(src[s], i, j));
            if (out[s][i][j] > t) strong.push_back({i, j});
        }
    // Children of an inner pixel are inner too: on side 4, i is 1 or 2 and y runs from 2 to 5,
    // within 1 to 6 of side 8, so sobel stays in range. Each pixel has a single parent, (y / 2, x
    // / 2), so this breadth-first order gives the same picture as the recursion in refine.
    for (int k = s + 1; k <= l; ++k) {
        std::vector<std::pair<int, int>> next;
        for (auto [i, j] : strong)
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) {
                    const int y = 2 * i + a, x = 2 * j + b;
                    out[k][y][x] = uint8_t(sobel(src[k], y, x));
                    if (out[k][y][x] > t) next.push_back({y, x});
                }
        strong = next;
    }
    return out;
}

TEST_F(PyramidTest, EdgeDetectorRefinesStrongEdgesDownToTheImage) {
    const int n = 32, l = 5;
    // Blocks of 4 x 4 so coarse levels hold edges worth refining.
    std::mt19937 rng(5);
    Image src(n, n);
    // An 8 x 8 grid of cells, each 4 x 4 pixels in the 32 x 32 image. Level 3 therefore holds
    // exactly one pixel per cell, and levels 4 and 5 repeat it in blocks of 2 and 4.
    std::vector<int> blocks(64);
    for (int& b : blocks) b = int(rng() % 2);
    src.generate([&](int r, int c) { return blocks[size_t((r / 4) * 8 + c / 4)]; });
    uint8_t*** a = pyramid_alloc(n);
    uint8_t*** d = pyramid_alloc(n);
    ASSERT_TRUE(a && d);
    ASSERT_EQ(pyramid_fill(src.rows_ptr(), a, n), 0);
    std::vector<Image> levels;
    for (int k = 0; k <= l; ++k) levels.push_back(level_image(a, k));
    // -1 and 6 lie outside 0 to 5 and must change nothing. 0 and 1 are valid, but sides 1 and 2
    // have no inner pixel, so the levels are only cleared. 5 is the finest level, with nothing
    // left to refine.
    for (int s : {-1, 0, 1, 2, 3, 5, 6}) {
        // No byte exceeds 255, so that threshold leaves values in level s alone.
        for (int t : {0, 2, 3, 255}) {
            for (int k = 0; k <= l; ++k)
                for (int r = 0; r < (1 << k); ++r)
                    for (int c = 0; c < (1 << k); ++c) d[k][r][c] = 200;
            std::vector<Image> before;
            for (int k = 0; k <= l; ++k) before.push_back(level_image(d, k));
            EXPECT_EQ(pyramid_edge_detect(a, d, n, int16_t(s), int16_t(t)), 0);
            const std::vector<Image> want = edge_reference(levels, before, s, t);
            for (int k = 0; k <= l; ++k) EXPECT_EQ(level_image(d, k), want[k]) << s << " " << t << " " << k;
        }
    }
    EXPECT_EQ(pyramid_edge_detect(nullptr, d, n, 2, 0), kNullMatrix);
    EXPECT_EQ(pyramid_edge_detect(a, nullptr, n, 2, 0), kNullMatrix);
    pyramid_free(a, n);
    pyramid_free(d, n);
}

// ---- Quadtrees

TEST_F(PyramidTest, QuadtreeRefusalsInTheirOrder) {
    // Several cases break two rules at once, so the status shows which check comes first: the 6 x
    // 6 region of bytes is neither binary nor a power of two. The empty region passes the earlier
    // checks and is refused for its side of 0.
    Image binary = random_binary(16, 16, 4), bytes = random_bytes(16, 16, 4);
    struct Case {
        uint8_t** image;
        bool null_root;
        int16_t r0, c0, r1, c1;
        int16_t status;
    };
    const Case cases[] = {
        {nullptr, false, 0, 0, 8, 8, kNullMatrix},
        {binary.rows_ptr(), true, 0, 0, 8, 8, kNullTable},
        {binary.rows_ptr(), false, 0, 0, 65, 65, kBadRegion},
        {bytes.rows_ptr(), false, 0, 0, 4, 8, kNotSquare},  // before the binary test
        {bytes.rows_ptr(), false, 1, 1, 7, 7, kNotBinary},  // before the power of two
        {binary.rows_ptr(), false, 1, 1, 7, 7, kNotPowerOfTwo},
        {binary.rows_ptr(), false, 3, 3, 3, 3, kNotPowerOfTwo},
    };
    for (const Case& c : cases) {
        // Any non-null address will do, as it is never dereferenced; it shows that a failed encode
        // resets the pointer to null.
        QuadtreeNode* root = reinterpret_cast<QuadtreeNode*>(&binary);
        EXPECT_EQ(quadtree_encode(c.image, c.r0, c.c0, c.r1, c.c1, c.null_root ? nullptr : &root), c.status);
        // A null image or null root pointer is refused before the root is reset, so there is
        // nothing to check in those cases.
        if (!c.null_root && c.image != nullptr) {
            EXPECT_EQ(root, nullptr);
        }
    }
}

TEST_F(PyramidTest, QuadtreeOfUniformAndSinglePixelRegions) {
    Image ones(8, 8, 1);
    QuadtreeNode* root = nullptr;
    ASSERT_EQ(quadtree_encode(ones.rows_ptr(), 0, 0, 8, 8, &root), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->value, 1);
    EXPECT_EQ(root->parent, nullptr);
    for (QuadtreeNode* c : root->child) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(quadtree_depth(root), 0);
    Image out(4, 4, 7);
    // The depth is 0, so the square painted has side 1, although the region coded was 8 x 8.
    EXPECT_EQ(quadtree_decode(root, out.rows_ptr(), 1, 2, 4, 4), 0);  // a single pixel
    EXPECT_EQ(out, Image({{7, 7, 7, 7}, {7, 7, 1, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}));
    quadtree_free(root);

    Image corner(8, 8);
    corner[0][0] = 1;
    ASSERT_EQ(quadtree_encode(corner.rows_ptr(), 0, 0, 8, 8, &root), 0);
    EXPECT_EQ(quadtree_depth(root), 3);
    const QuadtreeNode* node = root;
    // Follows the top-left child through the mixed blocks of sides 8, 4 and 2. The other three
    // quadrants are uniform at each step and must be leaves.
    for (int level = 3; level >= 1; --level) {
        ASSERT_EQ(node->value, 2) << level;
        for (int q = 1; q < 4; ++q) {
            ASSERT_NE(node->child[q], nullptr);
            EXPECT_EQ(node->child[q]->value, 0);
            EXPECT_EQ(node->child[q]->child[0], nullptr);
            EXPECT_EQ(node->child[q]->parent, node);
        }
        EXPECT_EQ(node->child[0]->parent, node);
        node = node->child[0];
    }
    EXPECT_EQ(node->value, 1);
    Image back(8, 8, 9);
    EXPECT_EQ(quadtree_decode(root, back.rows_ptr(), 0, 0, 8, 8), 0);
    EXPECT_EQ(back, corner);
    quadtree_free(root);
}

TEST_F(PyramidTest, QuadtreeRoundTripGivesTheRegionBack) {
    // Blocks of 1, 2 and 4 pixels: the finest detail sets the depth.
    for (int block : {1, 2, 4}) {
        for (int side : {1, 4, 16, 32}) {
            if (block > side) continue;
            // The bytes around the region would fail the binary test, so encoding succeeds only if
            // it looks at the region alone.
            Image img = random_bytes(64, 64, unsigned(block * 100 + side));  // not binary outside
            std::mt19937 rng(unsigned(side + block));
            const int r0 = 64 - side, c0 = side == 32 ? 0 : 5;
            std::vector<uint8_t> cells(size_t(side * side));
            for (auto& v : cells) v = uint8_t(rng() % 2);
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c)
                    img[r0 + r][c0 + c] = cells[size_t((r / block) * side + c / block)];
            QuadtreeNode* root = nullptr;
            ASSERT_EQ(quadtree_encode(img.rows_ptr(), int16_t(r0), int16_t(c0), int16_t(r0 + side),
                                      int16_t(c0 + side), &root),
                      0);
            int level = 0;
            while ((1 << level) < side) ++level;
            // The frame leaves three rows above the square and one column on each side, where the
            // 9s must survive.
            Image out(side + 3, side + 2, 9), want(side + 3, side + 2, 9);
            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c) want[3 + r][1 + c] = img[r0 + r][c0 + c];
            EXPECT_EQ(quadtree_decode_level(root, int16_t(level), out.rows_ptr(), 3, 1, int16_t(side + 3),
                                            int16_t(side + 2)),
                      0);
            EXPECT_EQ(out, want) << block << " " << side;

            // The plain decoder paints one pixel per block of the finest detail,
            // unless the random cells happened to merge.
            const int depth = quadtree_depth(root);
            EXPECT_LE(depth, level);
            Image small(side, side, 9), reduced(side, side, 9);
            // With block 2 and side 16, level is 4 and the depth normally 3, so scale is 2 and the
            // plain decoder paints 8 x 8 pixels. Blocks of side scale are uniform by then, so the
            // top-left pixel of each stands for the whole block.
            const int scale = 1 << (level - depth);
            for (int r = 0; r < side / scale; ++r)
                for (int c = 0; c < side / scale; ++c) reduced[r][c] = img[r0 + r * scale][c0 + c * scale];
            EXPECT_EQ(quadtree_decode(root, small.rows_ptr(), 0, 0, int16_t(side), int16_t(side)), 0);
            EXPECT_EQ(small, reduced) << block << " " << side;
            quadtree_free(root);
        }
    }
}

TEST_F(PyramidTest, QuadtreeDecodeRefusals) {
    Image img(8, 8);
    // A single differing pixel keeps the blocks of sides 8, 4 and 2 mixed, so the depth is 3 and
    // level 3 is the lowest one accepted.
    img[5][2] = 1;
    QuadtreeNode* root = nullptr;
    ASSERT_EQ(quadtree_encode(img.rows_ptr(), 0, 0, 8, 8, &root), 0);
    Image out(8, 8, 4);
    const Image before = out;
    struct Case {
        const QuadtreeNode* root;
        uint8_t** dst;
        int16_t level, dr, dc, yd, xd;
        int16_t status;
    };
    const Case cases[] = {
        {root, nullptr, 3, 0, 0, 8, 8, kNullMatrix},
        {nullptr, out.rows_ptr(), 3, 0, 0, 8, 8, kNullTable},
        {root, out.rows_ptr(), 3, -1, 0, 8, 8, kBadRegion},
        {root, out.rows_ptr(), 3, 0, -1, 8, 8, kBadRegion},
        {root, out.rows_ptr(), 3, 1, 0, 8, 8, kBlockOutsideFrame},
        {root, out.rows_ptr(), 3, 0, 1, 8, 8, kBlockOutsideFrame},
        {root, out.rows_ptr(), 3, 0, 0, 8, 7, kBlockOutsideFrame},
        {root, out.rows_ptr(), 2, 0, 0, 8, 8, kBlockOutsideFrame},   // below the depth
        {root, out.rows_ptr(), 40, 0, 0, 8, 8, kBlockOutsideFrame},  // no frame holds it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quadtree_decode_level(c.root, c.level, c.dst, c.dr, c.dc, c.yd, c.xd), c.status);
        // quadtree_decode takes its level from the depth, here 3, and ignores c.level. For the
        // cases with levels 2 and 40 it would succeed and paint into out, breaking the comparison
        // below.
        if (c.level == 3) {
            EXPECT_EQ(quadtree_decode(c.root, c.dst, c.dr, c.dc, c.yd, c.xd), c.status);
        }
    }
    EXPECT_EQ(out, before);
    quadtree_free(root);
    EXPECT_EQ(quadtree_free(nullptr), 0);
}

}  // namespace
