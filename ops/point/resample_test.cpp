/*
 * Checks integer-factor decimation and zoom against results worked out from the factor, the target
 * corner and the region. Most tests walk a table of cases, build a patterned source and a
 * destination filled with 250, run the routine, then compare the whole destination, so a stray
 * write shows as well as a wrong pixel. The last test takes its expected picture from a run
 * between two separate images and holds in-place runs and other thread counts to it. The fixture
 * sets the frame limits that the region and block checks depend on.
 */
#include "ops/point/resample.h"

#include <gtest/gtest.h>

#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;

// Because the pattern stays below 250, a destination filled with 250 tells an untouched pixel from
// a copied one.
Image ramp(int rows, int cols) {
    Image m(rows, cols);
    m.generate([](int r, int c) { return (r * 31 + c * 7) % 250; });  // never 250 or above
    return m;
}

// The limits are shared state outside the images, so they are set before each test. A test needing
// another frame size calls set_operation_limits again in its body, and gtest runs TearDown even
// after a fatal assertion.
class Resample : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(256, 256, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

TEST_F(Resample, DecimationKeepsEveryFthPixel) {
    // Fields are filled by position, with the region before the target corner; image_decimate
    // takes the corner first.
    struct Case {
        int16_t f, r0, c0, r1, c1, dr, dc;
    };
    const Case cases[] = {
        {3, 0, 0, 256, 256, 0, 0},      // 86 x 86: rows 0, 3, ..., 255
        {1, 10, 20, 50, 90, 0, 0},      // a copy of the region to the top-left corner
        {2, 7, 9, 16, 18, 100, 120},    // odd sizes: 5 x 5
        {5, 3, 3, 4, 250, 0, 0},        // one row
        {300, 0, 0, 256, 256, 12, 13},  // a factor above the size: one pixel
        {4, 1, 2, 255, 251, 3, 4},      // a last group of 1 of 4 pixels in the region
        {2, 0, 1, 256, 256, 0, 0},      // a last group of 1 of 2
    };
    for (const Case& k : cases) {
        Image src = ramp(256, 256), dst(256, 256, 250);
        ASSERT_EQ(image_decimate(src.rows_ptr(), dst.rows_ptr(), k.f, k.dr, k.dc, k.r0, k.c0, k.r1, k.c1),
                  kOk);
        // Adding f - 1 before dividing rounds up, so a partial last group still yields a pixel.
        // For factor 4 over rows 1 to 255, (254 + 3) / 4 = 64, and the last kept row is 1 + 63 * 4
        // = 253.
        const int rows = (k.r1 - k.r0 + k.f - 1) / k.f, cols = (k.c1 - k.c0 + k.f - 1) / k.f;
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) {
                const int a = r - k.dr, b = c - k.dc;
                const bool in = a >= 0 && a < rows && b >= 0 && b < cols;
                // A fatal assertion stops at the first wrong pixel instead of reporting up to
                // 65536 of them.
                ASSERT_EQ(dst.at(r, c), in ? src.at(k.r0 + a * k.f, k.c0 + b * k.f) : 250)
                    << "f " << k.f << " at " << r << "," << c;
            }
    }
    // The 86 x 86 block of the first case, read off directly.
    Image src = ramp(256, 256), dst(256, 256, 250);
    ASSERT_EQ(image_decimate(src.rows_ptr(), dst.rows_ptr(), 3, 0, 0, 0, 0, 256, 256), kOk);
    // 85 * 3 = 255, so the last kept pixel is the source's last one; row 86 and column 86 are the
    // first outside the block.
    EXPECT_EQ(dst.at(85, 85), src.at(255, 255));
    EXPECT_EQ(dst.at(86, 0), 250);
    EXPECT_EQ(dst.at(0, 86), 250);
}

TEST_F(Resample, DecimationStatuses) {
    struct Case {
        int16_t f, dr, dc, r1, status;
    };
    // Factor 3 over 256 pixels keeps 86, so a corner at 170 ends exactly on the frame edge at 256
    // and 171 is one too far.
    const Case cases[] = {
        {3, 171, 0, 256, kBlockOutsideFrame},  // 171 + 86 > 256
        {3, 170, 0, 256, kOk},
        {3, 0, 171, 256, kBlockOutsideFrame},
        {3, 0, 170, 256, kOk},
        {3, -1, 0, 256, kBlockOutsideFrame},
        {3, 0, -1, 256, kBlockOutsideFrame},
        {0, 0, 0, 256, kBadDecimationFactor},
        {-2, 0, 0, 256, kBadDecimationFactor},
        {0, 0, 0, 257, kBadRegion},  // the region comes first
    };
    for (const Case& k : cases) {
        Image src = ramp(256, 256), dst(256, 256, 250);
        EXPECT_EQ(image_decimate(src.rows_ptr(), dst.rows_ptr(), k.f, k.dr, k.dc, 0, 0, k.r1, 256), k.status)
            << "f " << k.f << " dr " << k.dr << " dc " << k.dc;
        if (k.status != kOk) {
            EXPECT_EQ(dst, Image(256, 256, 250));
        }
    }
    Image img(256, 256);
    // Factor and region are bad here too, so kNullMatrix proves that the pointers are tested
    // first.
    EXPECT_EQ(image_decimate(nullptr, img.rows_ptr(), 0, 0, 0, 0, 0, 257, 1), kNullMatrix);
    EXPECT_EQ(image_zoom(img.rows_ptr(), nullptr, 0, 0, 0, 0, 0, 257, 1), kNullMatrix);
}

TEST_F(Resample, ZoomReplicatesEachPixel) {
    // Replaces the fixture's limits so that the frame matches the 6 x 8 destination.
    set_operation_limits(6, 8, 15, 15, 256);
    Image src = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    Image dst(6, 8, 0);
    // The 2 x 2 region from (1, 1) holds 6, 7, 10 and 11. Doubled and placed at (1, 2), it covers
    // rows 1 to 4 and columns 2 to 5, leaving a border of zeros.
    ASSERT_EQ(image_zoom(src.rows_ptr(), dst.rows_ptr(), 2, 1, 2, 1, 1, 3, 3), kOk);
    EXPECT_EQ(dst, (Image{{0, 0, 0, 0, 0, 0, 0, 0},
                          {0, 0, 6, 6, 7, 7, 0, 0},
                          {0, 0, 6, 6, 7, 7, 0, 0},
                          {0, 0, 10, 10, 11, 11, 0, 0},
                          {0, 0, 10, 10, 11, 11, 0, 0},
                          {0, 0, 0, 0, 0, 0, 0, 0}}));
}

TEST_F(Resample, ZoomStatuses) {
    struct Case {
        int16_t f, dr, dc, r1, c1, status;
        // Kept apart from the status because a factor of 0 or less returns kOk yet must leave the
        // destination alone.
        bool writes;
    };
    const Case cases[] = {
        {2, 0, 0, 128, 128, kOk, true},  // fills the 256 x 256 destination
        {2, 0, 0, 129, 128, kBlockOutsideFrame, false},
        {2, 0, 0, 128, 129, kBlockOutsideFrame, false},
        {2, 1, 0, 128, 128, kBlockOutsideFrame, false},
        {2, -1, 0, 10, 10, kBlockOutsideFrame, false},
        {1, 0, 0, 256, 256, kOk, true},
        {3, 0, 0, 85, 85, kOk, true},  // 255 x 255, the last row and column untouched
        {4, 0, 0, 64, 64, kOk, true},
        {5, 0, 0, 51, 40, kOk, true},
        {0, 0, 0, 128, 128, kOk, false},  // factor 0 writes nothing
        {-3, 0, 0, 128, 128, kOk, false},
        {3, 0, 0, 257, 1, kBadRegion, false},
        {300, 0, 0, 1, 1, kBlockOutsideFrame, false},
    };
    for (const Case& k : cases) {
        Image src = ramp(256, 256), dst(256, 256, 250);
        EXPECT_EQ(image_zoom(src.rows_ptr(), dst.rows_ptr(), k.f, k.dr, k.dc, 0, 0, k.r1, k.c1), k.status)
            << "f " << k.f << " region " << k.r1 << "x" << k.c1;
        if (!k.writes) {
            EXPECT_EQ(dst, Image(256, 256, 250));
        } else {
            for (int r = 0; r < 256; ++r)
                for (int c = 0; c < 256; ++c) {
                    // Valid only because each writing case has its region and its block at (0, 0).
                    // Division maps a block back to its pixel: with factor 5, rows 250 to 254 all
                    // read source row 50.
                    const bool in = r < k.f * k.r1 && c < k.f * k.c1;
                    ASSERT_EQ(dst.at(r, c), in ? src.at(r / k.f, c / k.f) : 250)
                        << "f " << k.f << " at " << r << "," << c;
                }
        }
    }
}

// Source and destination the same image: the result must be the one a
// separate destination holding the same image receives, on one thread as on
// any number of them.
TEST_F(Resample, InPlaceAndEveryThreadCountGiveTheSameResult) {
    struct Case {
        bool zoom;
        int16_t f, dr, dc, r0, c0, r1, c1;
    };
    // The blocks overlap their regions in different ways. Decimation by 2 from (10, 10) to (30,
    // 40) writes first on pixel (30, 40), which is still needed for destination (40, 55), so a
    // plain forward pass in place would fail.
    const Case cases[] = {
        {true, 2, 0, 0, 0, 0, 128, 128},     {true, 2, 0, 0, 10, 20, 60, 90},
        {true, 3, 40, 50, 30, 30, 90, 90},   {true, 1, 5, 7, 0, 0, 200, 200},
        {true, 4, 0, 0, 100, 100, 164, 164}, {false, 2, 0, 0, 10, 20, 60, 90},
        {false, 3, 0, 0, 0, 0, 256, 256},    {false, 2, 30, 40, 10, 10, 200, 230},
        {false, 1, 9, 3, 0, 0, 240, 250},    {false, 2, 11, 0, 10, 10, 100, 100},
    };
    for (const Case& k : cases) {
        Image src = ramp(256, 256);
        // Starts as the source image, not as 250, because pixels outside the block keep their old
        // values and an in-place run keeps the source's.
        Image other = src;
        Image same = src;
        // Returns the status so that the callers can assert on it; gtest's fatal assertions cannot
        // be used in a function that returns a value.
        auto run = [&](uint8_t** s, uint8_t** d) {
            return k.zoom ? image_zoom(s, d, k.f, k.dr, k.dc, k.r0, k.c0, k.r1, k.c1)
                          : image_decimate(s, d, k.f, k.dr, k.dc, k.r0, k.c0, k.r1, k.c1);
        };
        ASSERT_EQ(run(src.rows_ptr(), other.rows_ptr()), kOk);
        ASSERT_EQ(run(same.rows_ptr(), same.rows_ptr()), kOk);
        EXPECT_EQ(same, other) << (k.zoom ? "zoom" : "decimate") << " by " << k.f << " to " << k.dr << ","
                               << k.dc;
        for (int threads : test_thread_counts()) {
            // Must stay in scope until both runs below are done.
            ThreadsForTest use(threads);
            // Both images are made afresh for each thread count, since an in-place run destroys
            // its own input.
            Image apart = ramp(256, 256), in_place = src;
            ASSERT_EQ(run(src.rows_ptr(), apart.rows_ptr()), kOk);
            ASSERT_EQ(run(in_place.rows_ptr(), in_place.rows_ptr()), kOk);
            EXPECT_EQ(apart, other) << (k.zoom ? "zoom" : "decimate") << " threads " << threads;
            EXPECT_EQ(in_place, other) << (k.zoom ? "zoom" : "decimate") << " in place, threads " << threads;
        }
    }
}

}  // namespace
