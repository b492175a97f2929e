/*
 * Checks image_halftone, image_dither and dither_matrix against written-out tables and
 * expectations recomputed pixel by pixel. The two fixtures set the operation limits, which the
 * routines use to judge the region and which image_dither also uses as the extent of the frame it
 * clears, so the image sizes must match them. Destinations mostly start at 77, a value neither
 * routine writes, so a pixel that was touched can be told from one left alone. In-place runs are
 * compared with a run into a separate destination.
 */
#include "ops/point/halftone.h"

#include <gtest/gtest.h>

#include <vector>

#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

// A frame of 16 rows and 20 columns, the size of the images in these tests; the limits live
// outside the fixture, so TearDown resets them for later tests.
class Halftone : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(16, 20, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

TEST_F(Halftone, LevelCountOutsideFourToSixteenIsRefused) {
    for (int16_t n : {int16_t(3), int16_t(17), int16_t(0), int16_t(-4)}) {
        Image src(16, 20, 200), dst(16, 20, 77);
        EXPECT_EQ(image_halftone(src.rows_ptr(), dst.rows_ptr(), n, 0, 0, 16, 20), kBadLevelCount) << n;
        EXPECT_EQ(dst, Image(16, 20, 77));
    }
    // These calls carry several errors at once to pin the order of checks: the region ending at
    // row 17 is reported before n = 3, and the null matrix before both.
    Image src(16, 20), dst(16, 20);
    EXPECT_EQ(image_halftone(src.rows_ptr(), dst.rows_ptr(), 3, 0, 0, 17, 20), kBadRegion);
    EXPECT_EQ(image_halftone(nullptr, dst.rows_ptr(), 3, 0, 0, 17, 20), kNullMatrix);
}

// One cell per level count: s x s pixels, k = value / (256 / n) dots, at most
// s * s, laid in row-major order from the cell's top-left pixel.
TEST_F(Halftone, DotsPerCell) {
    struct Level {
        int16_t n;
        int s, g;
    };
    // The cell size and grey step are literals, so the expected values don't rest on the square
    // root and division under test.
    const Level levels[] = {{4, 2, 64},  {5, 2, 51},  {6, 2, 42},  {7, 2, 36},  {8, 2, 32},
                            {9, 3, 28},  {10, 3, 25}, {11, 3, 23}, {12, 3, 21}, {13, 3, 19},
                            {14, 3, 18}, {15, 3, 17}, {16, 4, 16}};
    for (const Level& lv : levels) {
        // Values sit around the step: g - 1 gives no dot, g one, 2g + 1 two. The high ones reach
        // the cap for some counts: with n = 8, 255 / 32 is 7, but the cell holds only 4.
        for (int value : {0, lv.g - 1, lv.g, 2 * lv.g + 1, 3 * lv.g, 128, 254, 255}) {
            Image src(16, 20, 0), dst(16, 20, 77);
            // The region is exactly one cell with its corner at (4, 6); its other pixels stay 0,
            // so the dots can come only from this one.
            src.at(4, 6) = uint8_t(value);
            const int s = lv.s;
            ASSERT_EQ(
                image_halftone(src.rows_ptr(), dst.rows_ptr(), lv.n, 4, 6, int16_t(4 + s), int16_t(6 + s)),
                kOk);
            const int k = std::min(value / lv.g, s * s);
            for (int idx = 0; idx < s * s; ++idx)
                EXPECT_EQ(dst.at(4 + idx / s, 6 + idx % s), idx < k ? 1 : 0)
                    << "n " << lv.n << " value " << value << " dot " << idx;
            // Neighbours above, right of and below the cell keep 77: halftoning leaves pixels
            // outside the region alone, whereas image_dither clears them.
            EXPECT_EQ(dst.at(3, 6), 77);
            EXPECT_EQ(dst.at(4, 6 + s), 77);
            EXPECT_EQ(dst.at(4 + s, 6), 77);
        }
    }
}

TEST_F(Halftone, SixteenLevelsLeaveTheLastDotOfAFullCell) {
    Image src(16, 20, 0), dst(16, 20, 0);
    src.at(0, 0) = 255;  // 255 / 16 = 15 dots of 16
    src.at(0, 4) = 15;   // no dot
    src.at(0, 8) = 16;   // one dot
    ASSERT_EQ(image_halftone(src.rows_ptr(), dst.rows_ptr(), 16, 0, 0, 4, 12), kOk);
    // The fourth pixel of the last row stays 0, since a byte gives at most 15 dots here. The area
    // outside the region is 0 because the destination started so.
    EXPECT_EQ(dst, (Image{{1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                          {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                          {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                          {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0},
                          {0}}));
}

// Only the top-left pixel of a cell sets its dots; a region 10 columns wide
// with cells of 3 holds cells at c0, c0 + 3 and c0 + 6 and leaves column
// c0 + 9 and the last partial row at 0.
TEST_F(Halftone, PartialCellsStayZero) {
    Image src(16, 20, 0);
    // Top-left pixels of the whole cells hold 200 and the pixels around them 255. Reading a wrong
    // pixel would show, as 255 / 28 = 9 fills the cell instead of giving 7 dots.
    src.generate([](int r, int c) { return (r == 1 || r == 4) && (c - 2) % 3 == 0 ? 200 : 255; });
    Image dst(16, 20, 77);
    // n = 9: cell 3, step 28; 200 / 28 = 7 dots. Region rows 1..7, columns 2..11.
    ASSERT_EQ(image_halftone(src.rows_ptr(), dst.rows_ptr(), 9, 1, 2, 8, 12), kOk);
    const std::vector<int> cell = {1, 1, 1, 1, 1, 1, 1, 0, 0};
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 20; ++c) {
            int want = 77;
            if (r >= 1 && r < 8 && c >= 2 && c < 12) {
                // Seven rows hold two cells of 3, ending at row 7, and ten columns hold three,
                // ending at column 11.
                const bool whole = r < 7 && c < 11;  // two cell rows, three cell columns
                // The offset inside the cell picks the dot: (6, 10) gives 2 * 3 + 2 = 8, a 0,
                // while (3, 2) gives 6, a 1.
                want = whole ? cell[std::size_t(((r - 1) % 3) * 3 + (c - 2) % 3)] : 0;
            }
            EXPECT_EQ(dst.at(r, c), want) << r << "," << c;
        }
}

TEST_F(Halftone, InPlaceGivesTheSameResult) {
    Image src(16, 20);
    src.generate([](int r, int c) { return (r * 37 + c * 11) % 256; });
    // These counts give cells of 2, 3 and 4. The region of 14 by 17 leaves at least one column
    // over for each, so clearing partial cells in place is covered too.
    for (int16_t n : {int16_t(4), int16_t(9), int16_t(16)}) {
        // Both start as copies of the source, so pixels outside the region agree and whole images
        // can be compared.
        Image other = src, same = src;
        ASSERT_EQ(image_halftone(src.rows_ptr(), other.rows_ptr(), n, 1, 2, 15, 19), kOk);
        ASSERT_EQ(image_halftone(same.rows_ptr(), same.rows_ptr(), n, 1, 2, 15, 19), kOk);
        EXPECT_EQ(same, other) << n;
    }
}

// No fixture is needed, as dither_matrix doesn't consult the operation limits.
TEST(DitherMatrix, RecursiveThresholds) {
    uint8_t m[256];
    ASSERT_EQ(dither_matrix(2, m), kOk);
    // The raw entries 0 2 / 3 1 are scaled by 255 / 3 = 85.
    EXPECT_EQ(std::vector<int>(m, m + 4), (std::vector<int>{0, 170, 255, 85}));

    ASSERT_EQ(dither_matrix(4, m), kOk);
    // Unscaled order of the thresholds; the largest is 15, so the factor is exactly 17 and
    // truncation loses nothing.
    const std::vector<int> bayer4 = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m[k], 17 * bayer4[std::size_t(k)]) << k;

    // Not a power of two: the top-left 2 x 2 of a 3 x 3 matrix, the rest 0.
    ASSERT_EQ(dither_matrix(3, m), kOk);
    // Rows are packed 3 bytes apart, so the filled part occupies indexes 0, 1, 3 and 4.
    EXPECT_EQ(std::vector<int>(m, m + 9), (std::vector<int>{0, 170, 0, 255, 85, 0, 0, 0, 0}));

    // 16 x 16 holds every value 0..255 once.
    ASSERT_EQ(dither_matrix(16, m), kOk);
    // The largest raw entry is 255, making the factor 1, so scaling can't merge two thresholds.
    std::vector<int> seen(256, 0);
    for (int k = 0; k < 256; ++k) ++seen[m[k]];
    EXPECT_EQ(seen, std::vector<int>(256, 1));

    // 8 x 8: the factor 255 / 63 held as a float makes the top entry 254.
    ASSERT_EQ(dither_matrix(8, m), kOk);
    EXPECT_EQ(*std::max_element(m, m + 64), 254);

    for (int16_t n : {int16_t(1), int16_t(0), int16_t(17), int16_t(-2)})
        EXPECT_EQ(dither_matrix(n, m), kBadDitherSize);
}

class Dither : public ::testing::Test {
  protected:
    // The limits must equal the image size: image_dither clears rows and columns up to them, and
    // larger limits would write past the image.
    void SetUp() override { set_operation_limits(6, 8, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

TEST_F(Dither, ConstantSourceOfTwoByTwo) {
    Image src(6, 8, 128), dst(6, 8, 77);
    ASSERT_EQ(image_dither(src.rows_ptr(), dst.rows_ptr(), 2, 0, 0, 6, 8), kOk);
    // 128 exceeds thresholds 0 and 85 but not 170 and 255, which lights the positions where row
    // and column have equal parity.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(dst.at(r, c), r % 2 == c % 2 ? 255 : 0) << r << "," << c;
}

// The pattern is anchored at the image's (0, 0), and the whole destination
// outside the region becomes 0.
TEST_F(Dither, AnchoredAtTheImageOriginAndClearsTheFrame) {
    Image src(6, 8, 128), dst(6, 8, 77);
    ASSERT_EQ(image_dither(src.rows_ptr(), dst.rows_ptr(), 2, 1, 1, 4, 6), kOk);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            // Region ends are exclusive: rows 1 to 3 and columns 1 to 5 can be lit, and the 77s
            // elsewhere must turn to 0.
            const bool in = r >= 1 && r < 4 && c >= 1 && c < 6;
            EXPECT_EQ(dst.at(r, c), in && r % 2 == c % 2 ? 255 : 0) << r << "," << c;
        }
}

TEST_F(Dither, StrictComparisonAgainstTheThreshold) {
    // Against N = 4 thresholds 17 * k: a pixel equal to its threshold gives 0.
    uint8_t m[16];
    ASSERT_EQ(dither_matrix(4, m), kOk);
    Image src(6, 8), dst(6, 8);
    // Where r + c is even the pixel equals its threshold, and where it is odd it is one higher.
    src.generate([&m](int r, int c) { return m[(r % 4) * 4 + c % 4] + ((r + c) % 2); });
    ASSERT_EQ(image_dither(src.rows_ptr(), dst.rows_ptr(), 4, 0, 0, 6, 8), kOk);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            const int t = m[(r % 4) * 4 + c % 4];
            // At threshold 255, as at (3, 0), one higher doesn't fit in a byte, and no pixel can
            // exceed it, so the result stays 0.
            const bool over = (r + c) % 2 == 1 && t < 255;
            EXPECT_EQ(dst.at(r, c), over ? 255 : 0) << r << "," << c;
        }
}

TEST_F(Dither, StatusesAndNothingWritten) {
    Image src(6, 8, 100), dst(6, 8, 77);
    for (int16_t n : {int16_t(1), int16_t(17), int16_t(0)})
        EXPECT_EQ(image_dither(src.rows_ptr(), dst.rows_ptr(), n, 0, 0, 6, 8), kBadDitherSize) << n;
    // The bad size 1 is hidden by the region of 7 rows, and in the next call the null destination
    // hides the region error.
    EXPECT_EQ(image_dither(src.rows_ptr(), dst.rows_ptr(), 1, 0, 0, 7, 8), kBadRegion);
    EXPECT_EQ(image_dither(src.rows_ptr(), nullptr, 2, 0, 0, 7, 8), kNullMatrix);
    EXPECT_EQ(dst, Image(6, 8, 77));
}

TEST_F(Dither, InPlaceGivesTheSameResult) {
    Image src(6, 8);
    src.generate([](int r, int c) { return (r * 53 + c * 29) % 256; });
    // Sizes 3 and 5 leave part of the matrix at 0, and 16 is larger than the whole frame, so the
    // pattern doesn't repeat.
    for (int16_t n : {int16_t(2), int16_t(3), int16_t(5), int16_t(16)}) {
        Image other = src, same = src;
        ASSERT_EQ(image_dither(src.rows_ptr(), other.rows_ptr(), n, 1, 2, 5, 7), kOk);
        ASSERT_EQ(image_dither(same.rows_ptr(), same.rows_ptr(), n, 1, 2, 5, 7), kOk);
        EXPECT_EQ(same, other) << n;
    }
}

}  // namespace
