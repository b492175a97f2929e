/*
 * Exercises pixel_get and pixel_set on a frame of 5 rows and 7 columns, whose limits the fixture
 * sets to match the images. One test covers positions and null matrices, the other the limiting of
 * stored values.
 */
#include "ops/point/pixel.h"

#include <gtest/gtest.h>

#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

class Pixel : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(5, 7, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

TEST_F(Pixel, PositionsOutsideTheFrameAreRefused) {
    Image m(5, 7, 200);
    struct Case {
        int16_t row, col;
        bool inside;
    };
    // The last inside position is (4, 6); the refused ones step just past an edge.
    const Case cases[] = {{0, 0, true},   {4, 6, true},   {5, 0, false}, {0, 7, false},
                          {-1, 0, false}, {0, -1, false}, {4, 7, false}, {5, 6, false}};
    for (const Case& k : cases) {
        // Each inside position occurs once, so it is read as 200 before 9 is stored there.
        EXPECT_EQ(pixel_get(m.rows_ptr(), k.row, k.col), k.inside ? 200 : kPixelOutsideImage)
            << k.row << "," << k.col;
        EXPECT_EQ(pixel_set(m.rows_ptr(), k.row, k.col, 9), k.inside ? kOk : kPixelOutsideImage)
            << k.row << "," << k.col;
    }
    EXPECT_EQ(pixel_get(nullptr, 0, 0), kNullMatrix);
    // Position (9, 9) is also outside, so this shows that null is checked first.
    EXPECT_EQ(pixel_set(nullptr, 9, 9, 0), kNullMatrix);
}

TEST_F(Pixel, SetLimitsTheValue) {
    struct Case {
        int16_t value;
        int stored;
    };
    for (Case k : {Case{300, 255}, Case{256, 255}, Case{255, 255}, Case{128, 128}, Case{0, 0}, Case{-5, 0},
                   Case{-32768, 0}, Case{32767, 255}}) {
        Image m(5, 7, 77);
        ASSERT_EQ(pixel_set(m.rows_ptr(), 2, 3, k.value), kOk);
        EXPECT_EQ(pixel_get(m.rows_ptr(), 2, 3), k.stored) << k.value;
        // Restoring the written pixel lets one comparison cover all the others.
        m.at(2, 3) = 77;
        EXPECT_EQ(m, Image(5, 7, 77));  // nothing else written
    }
}

}  // namespace
