/*
 * Checks both thinning operations in two ways: against small pictures drawn by hand and against
 * plain reference loops that read the ring straight from the image. The hand-drawn cases run
 * through the references too, so the references are themselves checked before agreement with them
 * is used as proof on random pictures. Those random pictures and the several regions are chosen to
 * reach the different ways the operations read a pixel's ring. The tests work on copies of one
 * picture, one thinned by the operation and one by the reference, and then compare whole images.
 */
#include "ops/structure/thinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Thinning = std::function<int16_t(uint8_t**, int16_t, int16_t, int16_t, int16_t)>;

class ThinningTest : public ::testing::Test {
  protected:
    // Regions up to 128 x 128 are used below and must pass under these limits, while
    // RefusalsChangeNothing expects 129 rows to be refused.
    void SetUp() override { set_operation_limits(128, 128, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// A picture from text: '.' 0, '1' 1, 'X' 255.
Image picture(const std::vector<std::string>& rows) {
    // The first string sets the width, so the list must not be empty and the later strings must be
    // as long as the first.
    Image m(int(rows.size()), int(rows[0].size()));
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) m[r][c] = rows[r][c] == '1' ? 1 : rows[r][c] == 'X' ? 255 : 0;
    return m;
}

// ---- The procedures as written, kept as references

// B and A of the pixel (j, k), read literally around the ring.
bool removable(uint8_t** m, int j, int k) {
    // Reads all eight neighbours, so the caller must keep to pixels with a row and a column on
    // either side.
    if (m[j][k] != 1) return false;
    // NW stands at both ends so that the last pair, W to NW, needs no wrap-around of the index.
    const int ring[9][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    int b = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) b += m[j + dy][k + dx] == 1;
    int a = 0;
    for (int p = 0; p < 8; ++p)
        a += m[j + ring[p][0]][k + ring[p][1]] == 0 && m[j + ring[p + 1][0]][k + ring[p + 1][1]] == 1;
    return b > 2 && b < 8 && a == 1;
}

// Deleting at once makes the result depend on scan order. In a bar two thick the upper row goes
// first, left to right; each lower pixel then has B of at most 3, and the middle ones have A = 2,
// so the lower row stays whole.
void one_pass_reference(uint8_t** m, int r0, int c0, int r1, int c1) {
    for (bool deleted = true; deleted;) {
        deleted = false;
        for (int j = r0 + 1; j <= r1 - 2; ++j)
            for (int k = c0 + 1; k <= c1 - 2; ++k)
                if (removable(m, j, k)) {
                    m[j][k] = 0;
                    deleted = true;
                }
    }
}

// Marks are kept apart from the image so that every decision of a scan sees the same picture. The
// marker has the region's size and is indexed by offsets from (r0, c0).
void two_pass_reference(uint8_t** m, int r0, int c0, int r1, int c1) {
    Image marker(r1 - r0, c1 - c0);
    for (int sub = 1;; sub = 1 - sub) {
        marker.fill(0);
        bool marked = false;
        for (int j = r0 + 1; j <= r1 - 2; ++j)
            for (int k = c0 + 1; k <= c1 - 2; ++k) {
                if (!removable(m, j, k)) continue;
                // These are tests for non-zero, not for 1, so a 255 counts as set here although it
                // adds nothing to B.
                const bool n = m[j - 1][k] != 0, e = m[j][k + 1] != 0, s = m[j + 1][k] != 0,
                           w = m[j][k - 1] != 0;
                const bool pass = sub == 1 ? !(n && w && (e || s)) : !(e && s && (n || w));
                if (pass) {
                    marker[j - r0][k - c0] = 1;
                    marked = true;
                }
            }
        // Ends on the first empty scan, even if the other sub-iteration would still find something
        // to delete.
        if (!marked) return;
        // Going over the whole region is harmless to its border, since marks are set on inner
        // pixels only.
        for (int j = r0; j < r1; ++j)
            for (int k = c0; k < c1; ++k)
                if (marker[j - r0][k - c0]) m[j][k] = 0;
    }
}

// ---- Cases

struct Case {
    const char* name;
    std::vector<std::string> before, one_pass, two_pass;
};

// In the 2x2 block each pixel has B = 4 and A = 1 and passes sub-iteration 1, so the two-pass scan
// deletes all four together. The one-pass scan deletes the upper two, which leaves the lower two
// with B = 2, and they stay.
std::vector<Case> cases() {
    return {
        {"3x3 square",
         {"........", "........", "........", "........", "...111..", "...111..", "...111..", "........",
          "........"},
         {"........", "........", "........", "........", "........", "........", "...111..", "........",
          "........"},
         {"........", "........", "........", "........", "........", "....1...", "........", "........",
          "........"}},
        {"5x5 square",
         {"........", "........", "........", "..11111.", "..11111.", "..11111.", "..11111.", "..11111.",
          "........"},
         {"........", "........", "........", "........", "........", "........", "........", "..11111.",
          "........"},
         {"........", "........", "........", "........", "........", "....1...", "........", "........",
          "........"}},
        {"bar two thick",
         {"............", "............", "..11111111..", "..11111111..", "............"},
         {"............", "............", "............", "..11111111..", "............"},
         {"............", "............", "............", "...111111...", "............"}},
        {"2x2 block",
         {"......", "......", "..11..", "..11..", "......"},
         {"......", "......", "......", "..11..", "......"},
         {"......", "......", "......", "......", "......"}},
        // A lone pixel (B = 1) and the ends of a line one pixel wide (B = 2) stay.
        {"pixel and line",
         {"..........", ".1........", "..........", "...11111..", ".........."},
         {"..........", ".1........", "..........", "...11111..", ".........."},
         {"..........", ".1........", "..........", "...11111..", ".........."}},
        // 255 is never removed, counts in no B and is not 0 either: with it as
        // object, (1, 2) would go in one pass; with it as 0, (2, 2) in two pass.
        {"255 beside",
         {"......", ".11...", ".X1...", "......", "......"},
         {"......", "..1...", ".X1...", "......", "......"},
         {"......", "......", ".X1...", "......", "......"}},
        // The first and last row and column of the region stay.
        {"region border",
         {"1111111", "1111111", "1111111"},
         {"1111111", "1111111", "1111111"},
         {"1111111", "1111111", "1111111"}},
    };
}

TEST_F(ThinningTest, SmallPictures) {
    for (const Case& c : cases()) {
        for (int method = 0; method < 2; ++method) {
            Image img = picture(c.before);
            const Image want = picture(method == 0 ? c.one_pass : c.two_pass);
            // Copied before the operation runs; the copy has its own storage and row pointers, so
            // thinning one leaves the other as it was.
            Image ref = img;
            if (method == 0) {
                EXPECT_EQ(image_thin_one_pass(img.rows_ptr(), 0, 0, int16_t(img.rows), int16_t(img.cols)), 0);
                one_pass_reference(ref.rows_ptr(), 0, 0, ref.rows, ref.cols);
            } else {
                EXPECT_EQ(image_thin_two_pass(img.rows_ptr(), 0, 0, int16_t(img.rows), int16_t(img.cols)), 0);
                two_pass_reference(ref.rows_ptr(), 0, 0, ref.rows, ref.cols);
            }
            EXPECT_EQ(img, want) << c.name << (method == 0 ? " one pass" : " two pass");
            EXPECT_EQ(ref, want) << c.name << " reference";
        }
    }
}

TEST_F(ThinningTest, RefusalsChangeNothing) {
    Image img(8, 8, 1);
    const Image before = img;
    for (const Thinning& f : {Thinning(image_thin_one_pass), Thinning(image_thin_two_pass)}) {
        EXPECT_EQ(f(nullptr, 0, 0, 8, 8), kNullMatrix);
        EXPECT_EQ(f(img.rows_ptr(), 0, 0, 129, 8), kBadRegion);
        EXPECT_EQ(f(img.rows_ptr(), 4, 0, 3, 8), kBadRegion);
        // With r1 = 2 the inner rows would run from 1 to 0, so the region is valid but empty and
        // the status is still 0.
        EXPECT_EQ(f(img.rows_ptr(), 0, 0, 2, 2), 0);  // no inner part
        EXPECT_EQ(img, before);
    }
}

// Noise (kind 0, 2; 4 three quarters 1s) or smooth blobs of discs with some
// noise (1, 3); kinds 0 and 1 with 255 here and there, the others of 0s and
// 1s only.
Image random_picture(int rows, int cols, unsigned seed, int kind) {
    std::mt19937 rng(seed);
    Image m(rows, cols);
    if (kind == 4) {
        m.generate([&](int, int) { return rng() % 4 != 0; });
    } else if (kind % 2 == 0) {
        m.generate([&](int, int) { return rng() % 2; });
    } else {
        for (int k = 0; k < 6; ++k) {
            const int cy = int(rng() % unsigned(rows)), cx = int(rng() % unsigned(cols));
            // The radius is a whole number from 2 to 15, and discs may overlap or run off the
            // edge.
            const double rad = 2 + rng() % 14;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    if (std::hypot(r - cy, c - cx) <= rad) m[r][c] = 1;
        }
        // One flip per 40 pixels, 409 for 128 x 128; a pixel drawn twice flips back. The 255s have
        // to come after this step, as flipping one would give 254.
        for (int k = 0; k < rows * cols / 40; ++k)
            m[int(rng() % unsigned(rows))][int(rng() % unsigned(cols))] ^= 1;
    }
    // A 255 inside the region makes the operation read rings from the image, while regions of 0s
    // and 1s take the coded rings when storage can be had. Both ways are thus compared with the
    // references.
    if (kind < 2)
        for (int k = 0; k < 4; ++k) m[int(rng() % unsigned(rows))][int(rng() % unsigned(cols))] = 255;
    return m;
}

TEST_F(ThinningTest, SameAsTheProceduresOnRandomPictures) {
    struct Region {
        int r0, c0, r1, c1;
    };
    // The regions cover a full image, origins away from 0, widths that are not a multiple of 64, a
    // single inner row (row 4 of 3 to 5) and a single inner pixel, (1, 1).
    const Region regions[] = {
        {0, 0, 128, 128}, {5, 9, 70, 128}, {60, 0, 128, 41}, {3, 3, 6, 90}, {0, 0, 3, 3}};
    unsigned seed = 1;
    for (const Region& g : regions) {
        for (int kind : {0, 1, 2, 3, 4}) {
            for (int method = 0; method < 2; ++method) {
                // The seed moves on for every combination, so the two methods are run on different
                // pictures.
                Image img = random_picture(128, 128, seed++, kind), ref = img;
                if (method == 0) {
                    ASSERT_EQ(image_thin_one_pass(img.rows_ptr(), int16_t(g.r0), int16_t(g.c0), int16_t(g.r1),
                                                  int16_t(g.c1)),
                              0);
                    one_pass_reference(ref.rows_ptr(), g.r0, g.c0, g.r1, g.c1);
                } else {
                    ASSERT_EQ(image_thin_two_pass(img.rows_ptr(), int16_t(g.r0), int16_t(g.c0), int16_t(g.r1),
                                                  int16_t(g.c1)),
                              0);
                    two_pass_reference(ref.rows_ptr(), g.r0, g.c0, g.r1, g.c1);
                }
                // Comparing the full image, not just the region, also catches a write outside the
                // region.
                EXPECT_EQ(img, ref) << "region " << g.r0 << "," << g.c0 << "," << g.r1 << "," << g.c1
                                    << " kind " << kind << " method " << method;
            }
        }
    }
}

}  // namespace
