#include "io/print.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/test_files.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;

class PrintFiles : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(20, 700, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
    ScratchDir tmp;
};

TEST_F(PrintFiles, DotMatrixBands) {
    Image img(20, 700, 1);
    // Column 2 all dots in the first band; column 3 dots in rows 0 and 7.
    for (int r = 0; r < 8; ++r) img[r][2] = 0;
    img[0][3] = img[7][3] = 0;
    const std::string name = tmp.path("star.prn");
    ASSERT_EQ(dot_matrix_print_file(img.rows_ptr(), name.c_str(), 0, 0, 16, 10), 0);
    std::vector<uint8_t> f = read_all(name);
    ASSERT_EQ(f.size(), 36u);
    std::vector<uint8_t> want = {27, 64, 27, 48, 27, 75, 10, 0, 0, 0, 255, 0x81, 0, 0, 0, 0, 0,  0,
                                 10, 13, 27, 75, 10, 0,  0,  0, 0, 0, 0,   0,    0, 0, 0, 0, 10, 13};
    EXPECT_EQ(f, want);

    // A 600-column region: nL = 88, nH = 2.
    ASSERT_EQ(dot_matrix_print_file(img.rows_ptr(), name.c_str(), 0, 50, 8, 650), 0);
    f = read_all(name);
    ASSERT_EQ(f.size(), 4u + 4 + 600 + 2);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 4, f.begin() + 8), (std::vector<uint8_t>{27, 75, 88, 2}));
}

TEST_F(PrintFiles, DotMatrixLastBandStopsAtTheRegion) {
    // Rows 17..19 of a 20-row image, all 0 pixels: the band prints the top
    // three needles only, and rows past the image are never read (the
    // sanitizer build would see it).
    Image img(20, 700, 0);
    const std::string name = tmp.path("tail.prn");
    ASSERT_EQ(dot_matrix_print_file(img.rows_ptr(), name.c_str(), 17, 0, 20, 2), 0);
    EXPECT_EQ(read_all(name), (std::vector<uint8_t>{27, 64, 27, 48, 27, 75, 2, 0, 0xE0, 0xE0, 10, 13}));
    // A pixel of 2 just below the region does not count.
    img[5][0] = 2;
    ASSERT_EQ(dot_matrix_print_file(img.rows_ptr(), name.c_str(), 0, 0, 5, 2), 0);
    EXPECT_EQ(read_all(name)[8], 0xF8);
    // Empty region: just the two initial commands.
    ASSERT_EQ(dot_matrix_print_file(img.rows_ptr(), name.c_str(), 3, 0, 3, 2), 0);
    EXPECT_EQ(read_all(name).size(), 4u);
}

TEST_F(PrintFiles, LaserStream) {
    Image img(20, 700, 1);
    img[1][0] = 0;   // byte 0 of row 1: 0,1,1,1,1,1,1,1 gives 128
    img[1][15] = 0;  // last printed column
    img[1][16] = 0;  // column 16 lies in the unprinted remainder
    const std::string name = tmp.path("hp.prn");
    ASSERT_EQ(laser_print_file(img.rows_ptr(), name.c_str(), 300, 0, 0, 0, 0, 2, 20), 0);
    const std::string want = std::string("\033E\033*t300R\033*p0X\033*p0Y\033*r1A") + "\033*b2W" +
                             std::string(2, '\0') + "\033*b2W" + "\x80\x01" + "\033*rB\033E";
    EXPECT_EQ(as_text(read_all(name)), want);

    // Cursor numbers in decimal, no leading zeros; fewer than 8 columns
    // give rows of no bytes.
    ASSERT_EQ(laser_print_file(img.rows_ptr(), name.c_str(), 75, 120, 7, 0, 0, 1, 7), 0);
    EXPECT_EQ(as_text(read_all(name)), "\033E\033*t75R\033*p7X\033*p120Y\033*r1A\033*b0W\033*rB\033E");
}

TEST_F(PrintFiles, RefusalsCreateNoFile) {
    Image img(20, 700, 1);
    img[4][4] = 2;
    const std::string name = tmp.path("no.prn");
    struct Case {
        int r0, c0, r1, c1;
        int16_t status;
    } cases[] = {
        {0, 0, 8, 8, -100}, {4, 4, 5, 5, -100}, {0, 0, 21, 8, -21}, {0, 0, 8, 701, -21}, {5, 0, 4, 8, -21},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(dot_matrix_print_file(img.rows_ptr(), name.c_str(), int16_t(k.r0), int16_t(k.c0),
                                        int16_t(k.r1), int16_t(k.c1)),
                  k.status);
        EXPECT_EQ(laser_print_file(img.rows_ptr(), name.c_str(), 300, 0, 0, int16_t(k.r0), int16_t(k.c0),
                                   int16_t(k.r1), int16_t(k.c1)),
                  k.status);
        EXPECT_FALSE(std::filesystem::exists(name));
    }
    EXPECT_EQ(dot_matrix_print_file(nullptr, name.c_str(), 0, 0, 1, 1), -1);
    EXPECT_EQ(laser_print_file(nullptr, name.c_str(), 300, 0, 0, 0, 0, 1, 1), -1);
    const std::string bad = tmp.path("no/dir.prn");
    EXPECT_EQ(dot_matrix_print_file(img.rows_ptr(), bad.c_str(), 0, 0, 1, 1), -300);
    EXPECT_EQ(laser_print_file(img.rows_ptr(), bad.c_str(), 300, 0, 0, 0, 0, 1, 1), -300);
}

}  // namespace
