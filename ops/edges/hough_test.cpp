/*
 * Checks the Hough routines against slower models written out in the tests. Votes are compared
 * with a plain scalar recount for every vector target the machine can run, and drawn lines with a
 * distance test on the pixel grid. Data mostly runs in the order of the real calls: tables,
 * accumulate, threshold, draw, though the drawing test sets accumulator cells by hand so that it
 * depends on the tables alone. Output buffers are often prefilled with junk values, so a cell or
 * pixel left unwritten shows up as a mismatch.
 */
#include "ops/edges/hough.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "hwy/targets.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Counts = TestMatrix<int32_t>;

// Both vectors get their full size before the constructor body runs, because hough_tables writes
// through raw pointers. It divides by angles - 1, so at least 2 angles are needed.
struct Tables {
    std::vector<float> a, b;
    explicit Tables(int angles) : a(size_t(angles)), b(size_t(angles)) {
        hough_tables(a.data(), b.data(), int16_t(angles));
    }
};

// The votes as written: every pixel equal to 1, rows outer, every angle, the
// bin in single precision.
Counts accumulate_reference(const Image& img, int angles, int bins, const Tables& t) {
    Counts acc(angles, bins);
    // The root is taken in double and then rounded to float, as the library does; another rounding
    // of d could move a vote lying near a bin boundary.
    const float d = float(std::sqrt(double(img.rows * img.rows + img.cols * img.cols)));
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) {
            if (img[y][x] != 1) continue;
            for (int k = 0; k < angles; ++k) {
                const float rho = t.b[size_t(k)] * float(x) + t.a[size_t(k)] * float(y);
                const float v = (rho + d) / (2.0f * d) * float(bins - 1) + 0.5f;
                // No limiting to 0 .. bins-1 here, so this model only suits tables from
                // hough_tables.
                ++acc[k][int(std::floor(v))];
            }
        }
    return acc;
}

Counts accumulate(Image& img, int angles, int bins, const Tables& t) {
    // The -5 fill shows that hough_accumulate overwrites whole rows, including the bins outside
    // the range an angle can reach.
    Counts acc(angles, bins, -5);
    EXPECT_EQ(hough_accumulate(img.rows_ptr(), acc.rows_ptr(), int16_t(angles), int16_t(bins),
                               int16_t(img.rows), int16_t(img.cols), t.a.data(), t.b.data()),
              0);
    return acc;
}

Image random_edges(int rows, int cols, unsigned seed, int one_in) {
    std::mt19937 rng(seed);
    Image m(rows, cols);
    m.generate([&](int, int) {
        // With one_in = 1 every pixel is 1; with 2 there are no zeros, only 1 and 255.
        const unsigned r = rng() % unsigned(one_in);
        return r == 0 ? 1 : r == 1 ? 255 : 0;  // 255 does not vote
    });
    return m;
}

TEST(Hough, TablesRunFromMinus90To90Degrees) {
    for (int angles : {2, 3, 181, 360}) {
        const Tables t(angles);
        for (int k = 0; k < angles; ++k) {
            const double deg = double(k) / (angles - 1) * 180.0 - 90.0;
            // 0.017453 for pi / 180 puts the ends 2.6e-5 radians beyond +-90 degrees.
            EXPECT_NEAR(t.a[size_t(k)], std::cos(deg * 0.017453), 1e-7) << angles << " " << k;
            EXPECT_NEAR(t.b[size_t(k)], std::sin(deg * 0.017453), 1e-7) << angles << " " << k;
        }
        if (angles % 2 == 1) {
            // For odd counts the middle index gives exactly half: 90 / 180 * 180 - 90 = 0 with 181
            // angles. Even counts have no such angle.
            EXPECT_EQ(t.b[size_t(angles / 2)], 0.0f);  // theta = 0 exactly
            EXPECT_EQ(t.a[size_t(angles / 2)], 1.0f);
        }
    }
}

TEST(Hough, VotesAreThoseOfThePlainProcedure) {
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Restricts the dynamic dispatch to this one target, so each vector width is compared with
        // the same reference.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        struct Case {
            int rows, cols, angles, bins, one_in;
        };
        // Widths fall on both sides of the 64-pixel step in gather_ones: 91 leaves a tail of 27,
        // 48 uses only the scalar loop. In the 1x1 case rho = 0 and d = 1, so the bin is floor(1 /
        // 2 * 1 + 0.5) = 1.
        const Case cases[] = {{1, 1, 2, 2, 1},      {2, 3, 3, 3, 2},       {48, 64, 181, 161, 9},
                              {37, 91, 7, 1000, 3}, {64, 48, 360, 97, 20}, {128, 128, 181, 363, 50}};
        unsigned seed = 1;
        for (const Case& c : cases) {
            Image img = random_edges(c.rows, c.cols, seed++, c.one_in);
            const Tables t(c.angles);
            const Counts acc = accumulate(img, c.angles, c.bins, t);
            EXPECT_EQ(acc, accumulate_reference(img, c.angles, c.bins, t)) << c.rows << "x" << c.cols;
            int ones = 0;
            for (uint8_t v : img.data) ones += v == 1;
            for (int k = 0; k < c.angles; ++k) {
                int64_t sum = 0;
                for (int j = 0; j < c.bins; ++j) sum += acc[k][j];
                // Each pixel equal to 1 votes once per angle, so no row may lose or gain votes.
                EXPECT_EQ(sum, ones) << "angle row " << k;
            }
        }
    }
    // Zero lifts the restriction, so later tests dispatch normally again.
    hwy::SetSupportedTargetsForTest(0);
}

TEST(Hough, VotesOfForeignTablesStayInTheAccumulator) {
    // Tables not made by hough_tables: a bin beyond either end goes to that
    // end, a bin that is not a number to bin 0.
    Image img = random_edges(40, 50, 3, 4);
    // Row 0 has rho = 40 (y - x), far beyond D of about 64 at both ends. Row 2 has rho of at most
    // 0.049, and 10 bin steps put it at about 5.50, hence bin 5.
    const std::vector<float> a = {40.0f, std::nanf(""), 0.0f}, b = {-40.0f, 0.0f, 1e-3f};
    Counts acc(3, 11, -5);
    hough_accumulate(img.rows_ptr(), acc.rows_ptr(), 3, 11, 40, 50, a.data(), b.data());
    int ones = 0;
    for (uint8_t v : img.data) ones += v == 1;
    int64_t row0 = 0;
    for (int j = 0; j < 11; ++j) row0 += acc[0][j];
    EXPECT_EQ(row0, ones);
    EXPECT_EQ(acc[1][0], ones);
    EXPECT_EQ(acc[2][5], ones);  // rho near 0 for every pixel: the middle bin
}

TEST(Hough, CountersHoldMoreThan32767Votes) {
    Image img(256, 256, 1);
    const Tables t(3);
    const Counts acc = accumulate(img, 3, 2, t);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(acc[k][0] + acc[k][1], 65536) << k;
    EXPECT_GT(acc[1][1], 32767);  // theta = 0: rho = y, the upper half of the rows in bin 1
}

TEST(Hough, ARowOfOnesIsFoundAndDrawn) {
    Image img(256, 256), dst(256, 256, 9);
    for (int x = 0; x < 256; ++x) img[10][x] = 1;
    const float d = float(std::sqrt(2.0 * 256 * 256));
    const int bins = int(2 * d);
    const Tables t(181);
    Counts acc = accumulate(img, 181, bins, t);
    // D is about 362.04 and bins is 724, so this is floor(371.985) = 371. That bin stands for
    // distance 9.514, which drawing rounds back to row 10.
    const int j10 = int(std::floor((10 + d) / (2 * d) * float(bins - 1) + 0.5f));
    EXPECT_EQ(acc[90][j10], 256);
    // Below the count the line survives; at or above it nothing does.
    for (int threshold : {255, 256, 1000}) {
        // Thresholding overwrites the counters, so each threshold starts from a fresh copy.
        Counts cells = acc;
        hough_threshold(cells.rows_ptr(), 181, int16_t(bins), int16_t(threshold));
        hough_draw_lines(img.rows_ptr(), dst.rows_ptr(), cells.rows_ptr(), 256, 256, 181, int16_t(bins),
                         t.a.data(), t.b.data());
        EXPECT_EQ(dst, threshold < 256 ? img : Image(256, 256)) << threshold;
        for (int k = 0; k < 181; ++k)
            for (int j = 0; j < bins; ++j) ASSERT_EQ(cells[k][j], acc[k][j] > threshold ? 1 : 0);
    }
    // No 1 at all: no vote and nothing drawn.
    Image none(256, 256, 255);
    const Counts empty = accumulate(none, 181, bins, t);
    EXPECT_EQ(empty, Counts(181, bins));
}

// The pixels of a line on the grid: those within half a pixel of it along
// its longer extent, |B x + A y - rho| < max(|A|, |B|) / 2.
Image line_pixels(int rows, int cols, double a, double b, double rho) {
    Image m(rows, cols);
    // Dividing the distance by the larger coefficient gives the offset along one axis, so this
    // bound matches rounding to the nearest row or column. The check below rejects ties, where
    // rounding would decide.
    const double half = std::max(std::fabs(a), std::fabs(b)) / 2;
    m.generate([&](int y, int x) {
        const double off = std::fabs(b * x + a * y - rho);
        EXPECT_GT(std::fabs(off - half), 1e-9) << "a pixel on the edge of the line";
        return off < half;
    });
    return m;
}

TEST(Hough, LinesAreDrawnAlongTheirLongerExtent) {
    // 48 x 64: D = 80, and with R = 161 bin j is the distance j - 80.
    const int rows = 48, cols = 64, angles = 181, bins = 161;
    const Tables t(angles);
    struct Cell {
        int k, j;
        const char* what;
    };
    // k is theta + 90 and j is rho + 80: {90, 90} is row 10, {0, 60} is rho = -20 with B near -1,
    // so column 20.
    const Cell cells[] = {{90, 90, "horizontal, theta 0"},  {0, 60, "vertical, theta -90"},
                          {180, 115, "vertical, theta 90"}, {110, 95, "20 degrees"},
                          {60, 77, "-30 degrees"},          {135, 120, "45 degrees"},
                          {125, 100, "35 degrees"}};
    const Image noise = random_edges(rows, cols, 7, 2);
    for (const Cell& c : cells) {
        const double rho = c.j - 80.0;
        const Image line = line_pixels(rows, cols, t.a[size_t(c.k)], t.b[size_t(c.k)], rho);
        Counts acc(angles, bins);
        acc[c.k][c.j] = 1;
        // The line image reveals pixels the drawing misses; the noise image reveals pixels drawn
        // where the source is not 1.
        for (const Image* src : {&line, &noise}) {
            Image want(rows, cols);
            want.generate([&](int y, int x) { return line[y][x] == 1 && (*src)[y][x] == 1; });
            Image s = *src, dst(rows, cols, 7);
            hough_draw_lines(s.rows_ptr(), dst.rows_ptr(), acc.rows_ptr(), rows, cols, angles, bins,
                             t.a.data(), t.b.data());
            EXPECT_EQ(dst, want) << c.what;
            // Runs last because it overwrites s. Equal row tables select the in-place path, which
            // must also turn the 255 pixels into 0.
            hough_draw_lines(s.rows_ptr(), s.rows_ptr(), acc.rows_ptr(), rows, cols, angles, bins, t.a.data(),
                             t.b.data());
            EXPECT_EQ(s, want) << c.what << " in place";
        }
    }
}

}  // namespace
