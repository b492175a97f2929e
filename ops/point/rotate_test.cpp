#include "ops/point/rotate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;

// The rotation as described, over the whole square of side 2n with every
// test inside the loop; the routine under test limits its scan and reuses
// the column products, and must agree with this pixel for pixel.
void reference_rotate(const Image& src, Image& dst, float angle, int sr0, int sc0, int dr0, int dc0, int r0,
                      int c0, int r1, int c1) {
    const double pi = 4.0 * std::atan(1.0);
    const double theta = double(angle) * pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const float hr = float(r0 - r1) / 2.0f, hc = float(c0 - c1) / 2.0f;
    const int n = int(std::sqrt(double(hr) * hr + double(hc) * hc)) + 1;
    for (int i = -n; i < n; ++i)
        for (int j = -n; j < n; ++j) {
            const int sr = sr0 + int(std::trunc(i * c + j * s));
            const int sc = sc0 + int(std::trunc(j * c - i * s));
            if (sr < r0 || sr >= r1 || sc < c0 || sc >= c1) continue;
            const int dr = dr0 + i, dc = dc0 + j;
            if (dr < 0 || dr >= dst.rows || dc < 0 || dc >= dst.cols) continue;
            dst.at(dr, dc) = src.at(sr, sc);
        }
}

Image pattern(int rows, int cols) {
    Image m(rows, cols);
    m.generate([](int r, int c) { return 1 + (r * 7 + c * 13 + (r * c) % 5) % 200; });  // never 0 or 250+
    return m;
}

class Rotate : public ::testing::Test {
  protected:
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

TEST_F(Rotate, ChecksComeInContractOrder) {
    set_operation_limits(8, 8, 15, 15, 256);
    Image s = pattern(8, 8), d(8, 8, 250);
    EXPECT_EQ(image_rotate(nullptr, d.rows_ptr(), 10.0f, 4, 4, 4, 4, 0, 0, 9, 8), kNullMatrix);
    EXPECT_EQ(image_rotate(s.rows_ptr(), nullptr, 10.0f, 4, 4, 4, 4, 0, 0, 8, 8), kNullMatrix);
    EXPECT_EQ(image_rotate(s.rows_ptr(), d.rows_ptr(), 10.0f, 4, 4, 4, 4, 0, 0, 9, 8), kBadRegion);
    EXPECT_EQ(image_rotate(s.rows_ptr(), d.rows_ptr(), 10.0f, 4, 4, 4, 4, 5, 0, 4, 8), kBadRegion);
    EXPECT_EQ(d, Image(8, 8, 250));
    EXPECT_EQ(image_rotate(s.rows_ptr(), d.rows_ptr(), 10.0f, 4, 4, 4, 4, 3, 0, 3, 8), kOk);
    EXPECT_EQ(d, Image(8, 8, 250));
}

TEST_F(Rotate, AngleThatIsNotANumberWritesNothing) {
    set_operation_limits(8, 8, 15, 15, 256);
    Image s = pattern(8, 8), d(8, 8, 250);
    for (float angle : {std::nanf(""), INFINITY, -INFINITY}) {
        EXPECT_EQ(image_rotate(s.rows_ptr(), d.rows_ptr(), angle, 4, 4, 4, 4, 0, 0, 8, 8), kOk);
        EXPECT_EQ(image_rotate(s.rows_ptr(), s.rows_ptr(), angle, 4, 4, 4, 4, 0, 0, 8, 8), kOk);
    }
    EXPECT_EQ(d, Image(8, 8, 250));
    EXPECT_EQ(s, pattern(8, 8));
    // A large finite angle is an ordinary turn.
    EXPECT_EQ(image_rotate(s.rows_ptr(), d.rows_ptr(), 1e30f, 4, 4, 4, 4, 0, 0, 8, 8), kOk);
}

// The command's centres: the middle of the region, rounded down.
struct Case {
    int rows, cols;  // image
    int r0, c0, r1, c1;
    float angle;
};

// On every thread count, apart and in place.
TEST_F(Rotate, AgreesWithTheLiteralScanOnAnyThreadCount) {
    const Case cases[] = {
        {16, 16, 0, 0, 16, 16, 0.0f},   {16, 16, 0, 0, 16, 16, 90.0f}, {16, 16, 0, 0, 16, 16, -90.0f},
        {16, 16, 0, 0, 16, 16, 180.0f}, {20, 24, 3, 5, 17, 20, 30.0f}, {20, 24, 3, 5, 17, 20, -12.5f},
        {20, 24, 0, 0, 20, 24, 45.0f},  {9, 31, 2, 1, 9, 30, 137.0f},  {9, 31, 0, 0, 1, 31, 60.0f},
        {12, 12, 5, 5, 6, 6, 33.0f},    {12, 12, 0, 0, 12, 1, 270.0f}, {11, 13, 1, 2, 10, 13, 400.0f},
    };
    for (const Case& k : cases) {
        set_operation_limits(int16_t(k.rows), int16_t(k.cols), 15, 15, 256);
        const int cr = k.r0 + int((k.r1 - k.r0) * 0.5), cc = k.c0 + int((k.c1 - k.c0) * 0.5);
        Image src = pattern(k.rows, k.cols);
        Image want(k.rows, k.cols, 250);
        reference_rotate(src, want, k.angle, cr, cc, cr, cc, k.r0, k.c0, k.r1, k.c1);
        Image want_in_place = src;
        reference_rotate(Image(src), want_in_place, k.angle, cr, cc, cr, cc, k.r0, k.c0, k.r1, k.c1);
        for (int threads : test_thread_counts()) {
            ThreadsForTest use(threads);
            Image got(k.rows, k.cols, 250), same = src;
            ASSERT_EQ(
                image_rotate(src.rows_ptr(), got.rows_ptr(), k.angle, int16_t(cr), int16_t(cc), int16_t(cr),
                             int16_t(cc), int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
                kOk);
            EXPECT_EQ(got, want) << k.angle << " deg over " << k.r0 << "," << k.c0 << "," << k.r1 << ","
                                 << k.c1 << " threads " << threads;
            ASSERT_EQ(
                image_rotate(same.rows_ptr(), same.rows_ptr(), k.angle, int16_t(cr), int16_t(cc), int16_t(cr),
                             int16_t(cc), int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
                kOk);
            EXPECT_EQ(same, want_in_place) << k.angle << " deg in place, threads " << threads;
            // The source's rows in memory backwards (one stride, negative)
            // and pairwise swapped (no one stride).
            for (bool reversed : {true, false}) {
                std::vector<uint8_t> storage(std::size_t(k.rows) * std::size_t(k.cols));
                std::vector<uint8_t*> rows(static_cast<std::size_t>(k.rows));
                for (int r = 0; r < k.rows; ++r) {
                    const int at = reversed ? k.rows - 1 - r : (r ^ 1) < k.rows ? r ^ 1 : r;
                    rows[std::size_t(r)] = storage.data() + std::size_t(at) * std::size_t(k.cols);
                    std::copy(src.rows_ptr()[r], src.rows_ptr()[r] + k.cols, rows[std::size_t(r)]);
                }
                Image other(k.rows, k.cols, 250);
                ASSERT_EQ(image_rotate(rows.data(), other.rows_ptr(), k.angle, int16_t(cr), int16_t(cc),
                                       int16_t(cr), int16_t(cc), int16_t(k.r0), int16_t(k.c0), int16_t(k.r1),
                                       int16_t(k.c1)),
                          kOk);
                EXPECT_EQ(other, want)
                    << k.angle << (reversed ? " deg, rows backwards" : " deg, rows swapped");
            }
        }
    }
}

// Centres apart, and destination centres near or past the frame's edges, so
// that the limited scan must still match the full square.
TEST_F(Rotate, SeparateCentresNearTheFrameEdges) {
    set_operation_limits(24, 20, 15, 15, 256);
    const Image src = pattern(24, 20);
    struct Centres {
        int sr, sc, dr, dc;
        float angle;
    };
    const Centres cases[] = {
        {12, 10, 0, 0, 20.0f},  {12, 10, 23, 19, -35.0f}, {0, 0, 12, 10, 90.0f},  {5, 15, -6, 30, 10.0f},
        {12, 10, 40, 40, 0.0f}, {23, 19, 2, 3, 215.0f},   {12, 10, 12, 10, 1.0f},
    };
    for (const Centres& k : cases) {
        Image want(24, 20, 250), got(24, 20, 250);
        reference_rotate(src, want, k.angle, k.sr, k.sc, k.dr, k.dc, 2, 3, 21, 18);
        Image s = src;
        ASSERT_EQ(image_rotate(s.rows_ptr(), got.rows_ptr(), k.angle, int16_t(k.sr), int16_t(k.sc),
                               int16_t(k.dr), int16_t(k.dc), 2, 3, 21, 18),
                  kOk);
        EXPECT_EQ(got, want) << "centres " << k.sr << "," << k.sc << " -> " << k.dr << "," << k.dc;
    }
}

// Angle 0 with the command's centres copies the region onto itself; the
// rest of the destination keeps what it held.
TEST_F(Rotate, ZeroAngleCopiesTheRegionOnly) {
    set_operation_limits(10, 12, 15, 15, 256);
    Image src = pattern(10, 12);
    Image dst(10, 12, 250);
    ASSERT_EQ(image_rotate(src.rows_ptr(), dst.rows_ptr(), 0.0f, 5, 6, 5, 6, 2, 3, 9, 10), kOk);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 12; ++c) {
            const bool in = r >= 2 && r < 9 && c >= 3 && c < 10;
            EXPECT_EQ(dst.at(r, c), in ? src.at(r, c) : 250) << r << "," << c;
        }
}

// Each product sum is truncated toward zero, not rounded: cos 90 deg is a
// hair above 0, so i c + j s lands a hair below 1 for (i, j) = (-1, 1) and
// becomes 0. Rounding or flooring gives a different picture.
TEST_F(Rotate, NinetyDegreesTruncatesEachSum) {
    set_operation_limits(3, 3, 15, 15, 256);
    Image src = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Image dst(3, 3, 0);
    ASSERT_EQ(image_rotate(src.rows_ptr(), dst.rows_ptr(), 90.0f, 1, 1, 1, 1, 0, 0, 3, 3), kOk);
    EXPECT_EQ(dst, (Image{{2, 6, 6}, {2, 5, 8}, {4, 4, 8}}));
}

// A full 256 x 256 image turned by 45 deg about (128, 128): the four corners
// of the destination have their sources outside the image and keep their
// previous values.
TEST_F(Rotate, FullImageCornersKeepTheirValues) {
    set_operation_limits(256, 256, 15, 15, 256);
    Image src = pattern(256, 256);
    Image dst(256, 256, 250);
    ASSERT_EQ(image_rotate(src.rows_ptr(), dst.rows_ptr(), 45.0f, 128, 128, 128, 128, 0, 0, 256, 256), kOk);
    for (auto [r, c] : {std::pair{0, 0}, {0, 255}, {255, 0}, {255, 255}, {10, 10}, {5, 250}})
        EXPECT_EQ(dst.at(r, c), 250) << r << "," << c;
    EXPECT_EQ(dst.at(128, 128), src.at(128, 128));
    EXPECT_NE(dst.at(0, 128), 250);  // on the diagonal of the turned square: covered
    Image want(256, 256, 250);
    reference_rotate(src, want, 45.0f, 128, 128, 128, 128, 0, 0, 256, 256);
    EXPECT_EQ(dst, want);
}

// The scanned square has half-size n = trunc(sqrt(128^2 + 128^2)) + 1 = 182
// for a 256 x 256 region. With both centres at the region's corner and angle
// 0, exactly rows and columns 0..181 are copied.
TEST_F(Rotate, ScannedSquareHalfSize) {
    set_operation_limits(300, 300, 15, 15, 256);
    Image src = pattern(300, 300);
    Image dst(300, 300, 250);
    ASSERT_EQ(image_rotate(src.rows_ptr(), dst.rows_ptr(), 0.0f, 0, 0, 0, 0, 0, 0, 256, 256), kOk);
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 300; ++c) {
            const bool in = r < 182 && c < 182;
            ASSERT_EQ(dst.at(r, c), in ? src.at(r, c) : 250) << r << "," << c;
        }
}

// Source and destination the same image: the picture must be the one a
// separate destination holding the same image receives.
TEST_F(Rotate, InPlaceGivesTheSamePicture) {
    const Case cases[] = {
        {32, 32, 0, 0, 32, 32, 45.0f},  {32, 32, 0, 0, 32, 32, 90.0f},  {32, 32, 4, 6, 25, 30, 30.0f},
        {32, 40, 0, 0, 32, 40, -17.5f}, {32, 40, 1, 2, 31, 39, 180.0f}, {16, 16, 3, 3, 4, 12, 75.0f},
    };
    for (const Case& k : cases) {
        set_operation_limits(int16_t(k.rows), int16_t(k.cols), 15, 15, 256);
        const int cr = k.r0 + int((k.r1 - k.r0) * 0.5), cc = k.c0 + int((k.c1 - k.c0) * 0.5);
        Image src = pattern(k.rows, k.cols);
        Image other = src;
        ASSERT_EQ(
            image_rotate(src.rows_ptr(), other.rows_ptr(), k.angle, int16_t(cr), int16_t(cc), int16_t(cr),
                         int16_t(cc), int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
            kOk);
        Image same = src;
        ASSERT_EQ(
            image_rotate(same.rows_ptr(), same.rows_ptr(), k.angle, int16_t(cr), int16_t(cc), int16_t(cr),
                         int16_t(cc), int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
            kOk);
        EXPECT_EQ(same, other) << k.angle << " deg";
    }
}

}  // namespace
