/*
 * Checks the 3 x 3 detectors and the windowed range against slow, literal versions of the same
 * procedures. A table pairs each detector, and each direction of the directional ones, with a
 * formula for one pixel; `reference` runs that formula over the inner region in scan order, and
 * the tests demand equal matrices. The comparison covers separate buffers, work in place, rows
 * shared with a shift and several thread counts. Small images with results worked out by hand,
 * flat images, regions too small to hold a neighbourhood and the status codes complete the tests.
 */
#include "ops/edges/detectors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Detector = std::function<int16_t(uint8_t**, uint8_t**, int16_t, int16_t, int16_t, int16_t)>;

class DetectorsTest : public ::testing::Test {
  protected:
    // The first two limits equal the largest image used here, so a region that ends at 65 must be
    // refused; the two 15s bound the window sides, so 15 is the largest window tested and 16 must
    // give -24.
    void SetUp() override { set_operation_limits(64, 64, 15, 15, 256); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

// The literal procedure: for every inner pixel, in scan order, the response of
// each mask read from the matrix as it is at that moment, then the combination.
using Mask = std::vector<int>;
// Takes the row pointers and not a copy of the neighbourhood, so when the destination shares rows
// with the source the sum includes pixels that `reference` has already replaced.
int respond(uint8_t** s, int i, int j, const Mask& m) {
    int sum = 0;
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) sum += m[p * 3 + q] * s[i - 1 + p][j - 1 + q];
    return sum;
}
// The order of the loops is part of the expected result: with shared rows each write can change
// what later pixels read. `dst` may therefore be `src` or another pointer array onto the same
// rows. A region with fewer than three rows or columns leaves the loops empty.
void reference(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1,
               const std::function<int(uint8_t**, int, int)>& pixel) {
    for (int i = r0 + 1; i <= r1 - 2; ++i)
        for (int j = c0 + 1; j <= c1 - 2; ++j) dst[i][j] = uint8_t(pixel(src, i, j));
}
int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The masks are written out again here, row i-1 first and column j-1 first, so that a wrong weight
// in the detectors' own tables shows up as a difference.
const Mask kSobelY = {-1, -2, -1, 0, 0, 0, 1, 2, 1}, kSobelX = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
const Mask kPrewittY = {-1, -1, -1, 0, 0, 0, 1, 1, 1}, kPrewittX = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
const Mask kCompass45 = {-1, -1, 0, -1, 0, 1, 0, 1, 1}, kCompass135 = {0, -1, -1, 1, 0, -1, 1, 1, 0};
const Mask kLine0 = {-1, -1, -1, 2, 2, 2, -1, -1, -1}, kLine45 = {-1, -1, 2, -1, 2, -1, 2, -1, -1};
const Mask kLine90 = {-1, 2, -1, -1, 2, -1, -1, 2, -1}, kLine135 = {2, -1, -1, -1, 2, -1, -1, -1, 2};

struct Named {
    std::string name;
    Detector run;
    // Expected value of one pixel, already brought into 0..255: `reference` narrows it to a byte
    // without limiting it, so 300 would become 44.
    std::function<int(uint8_t**, int, int)> pixel;
};

std::vector<Named> all_detectors() {
    // The masks are captured by value because the returned function outlives the arguments.
    auto abs_sum = [](Mask a, Mask b) {
        return [a, b](uint8_t** s, int i, int j) {
            return std::min(255, std::abs(respond(s, i, j, a)) + std::abs(respond(s, i, j, b)));
        };
    };
    // Compass results take the absolute value and only need the upper cap; the line, point and
    // Laplace results keep the sign, so a negative response becomes 0. A response of -300 gives
    // 255 in the first case and 0 in the second.
    auto single = [](Mask m, bool absolute) {
        return [m, absolute](uint8_t** s, int i, int j) {
            const int r = respond(s, i, j, m);
            return absolute ? std::min(255, std::abs(r)) : clamp255(r);
        };
    };
    // Fixes the direction argument, so that the directional routines fit the common `Detector`
    // signature.
    auto with_dir = [](auto f, int16_t dir) {
        return [f, dir](uint8_t** s, uint8_t** d, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
            return f(s, d, dir, r0, c0, r1, c1);
        };
    };
    std::vector<Named> v = {
        {"sobel", image_sobel, abs_sum(kSobelY, kSobelX)},
        {"prewitt", image_prewitt, abs_sum(kPrewittY, kPrewittX)},
        {"laplace", image_laplace, single({0, 1, 0, 1, -4, 1, 0, 1, 0}, false)},
        {"point", image_point_detect, single({-1, -1, -1, -1, 8, -1, -1, -1, -1}, false)},
        {"roberts", image_roberts,
         [](uint8_t** s, int i, int j) {
             return std::min(255, std::abs(s[i][j] - s[i + 1][j + 1]) + std::abs(s[i][j + 1] - s[i + 1][j]));
         }},
    };
    // Both tables follow the order of `dirs`. Compass 0 and 90 are the two Prewitt masks, so those
    // are reused.
    const Mask compass[] = {kPrewittY, kCompass45, kPrewittX, kCompass135};
    const Mask line[] = {kLine0, kLine45, kLine90, kLine135};
    const int16_t dirs[] = {0, 45, 90, 135};
    for (int k = 0; k < 4; ++k) {
        v.push_back({"compass " + std::to_string(dirs[k]), with_dir(image_compass, dirs[k]),
                     single(compass[k], true)});
        v.push_back({"line " + std::to_string(dirs[k]), with_dir(image_line_detect, dirs[k]),
                     single(line[k], false)});
    }
    return v;
}

// Also on every thread count: distinct buffers go in bands, the two ways of
// sharing rows stay in the scan order.
TEST_F(DetectorsTest, MatchPlainProcedureOnRandomImagesAndThreadCounts) {
    // The 3 x 3 regions have a single inner pixel, one of them in the last corner the image
    // allows. The regions of two rows (10 to 12) and two columns (3 to 5) have none, so nothing
    // may change there.
    struct Region {
        int r0, c0, r1, c1;
    } regions[] = {{0, 0, 64, 64}, {0, 0, 3, 3},     {61, 61, 64, 64}, {0, 5, 64, 40},
                   {7, 0, 30, 64}, {10, 20, 12, 50}, {3, 3, 50, 5},    {1, 2, 63, 33}};
    for (int threads : test_thread_counts())
        for (const Named& d : all_detectors()) {
            ThreadsForTest use(threads);
            for (const Region& g : regions) {
                const Image src = random_bytes(64, 64, 11);
                for (int mode = 0; mode < 3; ++mode) {  // distinct buffers, in place, rows shifted by one
                    // `got` and `want` start with the same fill, so a write outside the inner
                    // region also breaks the equality.
                    Image s = src, got(64, 64, 5), want(64, 64, 5);
                    Image ref_s = src;
                    std::vector<uint8_t*> shifted(64), ref_shifted(64);
                    uint8_t** out = got.rows_ptr();
                    uint8_t** ref_out = want.rows_ptr();
                    if (mode == 1) out = s.rows_ptr(), ref_out = ref_s.rows_ptr();
                    if (mode == 2) {
                        // The destination's row i is the source's row i + 1 (the last one wraps).
                        for (int i = 0; i < 64; ++i)
                            shifted[i] = s[(i + 1) % 64], ref_shifted[i] = ref_s[(i + 1) % 64];
                        out = shifted.data(), ref_out = ref_shifted.data();
                    }
                    ASSERT_EQ(d.run(s.rows_ptr(), out, g.r0, g.c0, g.r1, g.c1), 0);
                    reference(ref_s.rows_ptr(), ref_out, g.r0, g.c0, g.r1, g.c1, d.pixel);
                    ASSERT_EQ(got, want) << d.name << " mode " << mode << " region " << g.r0 << "," << g.c0
                                         << "," << g.r1 << "," << g.c1 << " threads " << threads;
                    // In modes 1 and 2 the output lies in `s`, so this is the comparison that
                    // counts; in mode 0 it shows that the source was left alone.
                    ASSERT_EQ(s, ref_s) << d.name << " mode " << mode;
                }
            }
        }
}

TEST_F(DetectorsTest, KnownImages) {
    Image step(16, 16), dot(16, 16), hline(16, 16);
    // At column 7 the right neighbours are 100: Sobel gives (1 + 2 + 1) * 100 = 400 and Prewitt
    // 300, both capped at 255, and column 8 gives the same from its left side. Roberts looks only
    // right and down, so it answers at column 7 alone, with 100 + 100 = 200.
    step.generate([](int, int c) { return c < 8 ? 0 : 100; });
    // Laplace gives -4 * 50 = -200 on the dot, limited to 0, and 50 on its four direct neighbours.
    // The point mask gives 8 * 50 = 400, capped at 255, on the dot and -50, limited to 0, around
    // it.
    dot[8][8] = 50;
    // On the line, mask 0 gives 3 * 2 * 100 = 600, capped at 255; one row below, the line falls
    // under the weights of -1 and gives -300, limited to 0.
    for (int c = 0; c < 16; ++c) hline[8][c] = 100;
    struct Case {
        const char* what;
        Image* src;
        Detector run;
        int row;
        std::vector<int> want;  // columns 1..14 of that row
    } cases[] = {
        {"sobel step", &step, image_sobel, 5, {0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0}},
        {"prewitt step", &step, image_prewitt, 5, {0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0}},
        {"compass 90 step",
         &step,
         [](auto s, auto d, auto... r) { return image_compass(s, d, 90, r...); },
         5,
         {0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0}},
        {"compass 0 step", &step, [](auto s, auto d, auto... r) { return image_compass(s, d, 0, r...); }, 5,
         std::vector<int>(14, 0)},
        {"laplace dot centre row", &dot, image_laplace, 8, {0, 0, 0, 0, 0, 0, 50, 0, 50, 0, 0, 0, 0, 0}},
        {"laplace dot row above", &dot, image_laplace, 7, {0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0}},
        {"point dot", &dot, image_point_detect, 8, {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}},
        {"point dot row above", &dot, image_point_detect, 7, std::vector<int>(14, 0)},
        {"line 0 on the line", &hline,
         [](auto s, auto d, auto... r) { return image_line_detect(s, d, 0, r...); }, 8,
         std::vector<int>(14, 255)},
        {"line 0 beside the line", &hline,
         [](auto s, auto d, auto... r) { return image_line_detect(s, d, 0, r...); }, 9,
         std::vector<int>(14, 0)},
        {"roberts step", &step, image_roberts, 5, {0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        Image dst(16, 16, 9);
        ASSERT_EQ(k.run(k.src->rows_ptr(), dst.rows_ptr(), 0, 0, 16, 16), 0) << k.what;
        for (int c = 1; c < 15; ++c) EXPECT_EQ(dst[k.row][c], k.want[c - 1]) << k.what << " column " << c;
        for (int i = 0; i < 16; ++i) {  // the region's outer frame keeps its value
            EXPECT_EQ(dst[i][0], 9) << k.what;
            EXPECT_EQ(dst[i][15], 9) << k.what;
            EXPECT_EQ(dst[0][i], 9) << k.what;
            EXPECT_EQ(dst[15][i], 9) << k.what;
        }
    }
}

// The weights of every mask add up to 0, and the Roberts differences vanish too, so a constant
// image must give 0. The destination starts at 9, which tells a written 0 from a pixel never
// reached.
TEST_F(DetectorsTest, FlatImageGivesZeroInsideForEveryDetector) {
    Image flat(16, 16, 123);
    for (const Named& d : all_detectors()) {
        Image dst(16, 16, 9);
        ASSERT_EQ(d.run(flat.rows_ptr(), dst.rows_ptr(), 2, 3, 14, 12), 0);
        for (int i = 3; i < 13; ++i)
            for (int j = 4; j < 11; ++j) ASSERT_EQ(dst[i][j], 0) << d.name;
    }
    Image dst(16, 16, 9);
    ASSERT_EQ(image_range(flat.rows_ptr(), dst.rows_ptr(), 3, 3, 0, 0, 16, 16), 0);
    EXPECT_EQ(dst[5][5], 0);
}

TEST_F(DetectorsTest, RegionsTooSmallWriteNothing) {
    const Image src = random_bytes(64, 64, 2);
    for (const Named& d : all_detectors()) {
        // Two rows, two columns and an empty region: all are valid, so the status is 0 although no
        // pixel has a full neighbourhood.
        for (auto [r1, c1] : {std::pair{12, 40}, std::pair{40, 12}, std::pair{10, 10}}) {
            Image s = src, dst(64, 64, 9);
            ASSERT_EQ(d.run(s.rows_ptr(), dst.rows_ptr(), 10, 10, r1, c1), 0) << d.name;
            ASSERT_EQ(dst, Image(64, 64, 9)) << d.name << " " << r1 << "x" << c1;
        }
    }
}

TEST_F(DetectorsTest, Statuses) {
    Image img(64, 64, 4);
    const Image before = img;
    uint8_t** m = img.rows_ptr();
    // The calls run while this array is initialised, before the loop below. Several pass two
    // faults or border values: 5 rows fail for H 3 because 5 / 2 = 2, and 7 columns fail for W 4
    // because 7 / 2 = 3.
    struct Case {
        const char* what;
        int16_t got, want;
    } cases[] = {
        {"sobel null source", image_sobel(nullptr, m, 0, 0, 8, 8), -1},
        {"laplace null destination", image_laplace(m, nullptr, 0, 0, 8, 8), -1},
        {"roberts region", image_roberts(m, m, 0, 0, 65, 8), -21},
        {"prewitt region", image_prewitt(m, m, 0, -1, 8, 8), -21},
        {"point region", image_point_detect(m, m, 4, 0, 3, 8), -21},
        {"compass 30", image_compass(m, m, 30, 0, 0, 8, 8), -70},
        {"compass -45", image_compass(m, m, -45, 0, 0, 8, 8), -70},
        {"line 30", image_line_detect(m, m, 30, 0, 0, 8, 8), -70},
        {"line 180", image_line_detect(m, m, 180, 0, 0, 8, 8), -70},
        {"compass region before direction", image_compass(m, m, 30, 0, 0, 8, 65), -21},
        {"line null before region", image_line_detect(nullptr, m, 0, 0, 0, 65, 8), -1},
        {"range null", image_range(m, nullptr, 3, 3, 0, 0, 8, 8), -1},
        {"range region", image_range(m, m, 3, 3, 0, 0, 8, 70), -21},
        {"range H 2", image_range(m, m, 2, 3, 0, 0, 64, 64), -24},
        {"range W 2", image_range(m, m, 3, 2, 0, 0, 64, 64), -24},
        {"range H 16", image_range(m, m, 16, 3, 0, 0, 64, 64), -24},
        {"range W 16", image_range(m, m, 3, 16, 0, 0, 64, 64), -24},
        {"range 5 rows for H 3", image_range(m, m, 3, 3, 0, 0, 5, 64), -24},
        {"range 7 columns for W 4", image_range(m, m, 3, 4, 0, 0, 64, 7), -24},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
    // Source and destination are the same image in most cases, so this shows that a refused call
    // writes nothing. The accepted call comes after it because that one does change the image.
    EXPECT_EQ(img, before);
    EXPECT_EQ(image_range(m, m, 3, 3, 0, 0, 6, 64), 0) << "6 rows are enough for H 3";
}

// The plain range: centre first, then the whole window, read as it is now.
void reference_range(uint8_t** s, uint8_t** d, int h, int w, int r0, int c0, int r1, int c1) {
    // An even window reaches one row further up than down: H 4 covers i - 2 to i + 1, so the last
    // output row, r1 - 3, reads no further than r1 - 2.
    for (int i = r0 + h / 2; i <= r1 - h / 2 - 1; ++i)
        for (int j = c0 + w / 2; j <= c1 - w / 2 - 1; ++j) {
            int mx = s[i][j], mn = s[i][j];
            for (int p = i - h / 2; p < i - h / 2 + h; ++p)
                for (int q = j - w / 2; q < j - w / 2 + w; ++q)
                    mx = std::max<int>(mx, s[p][q]), mn = std::min<int>(mn, s[p][q]);
            d[i][j] = uint8_t(mx - mn);
        }
}

TEST_F(DetectorsTest, RangeMatchesPlainProcedureForEveryWindowAndThreadCount) {
    const Image src = random_bytes(64, 64, 21);
    for (int h = 3; h <= 15; ++h)
        for (int w = 3; w <= 15; ++w)
            for (int mode = 0; mode < 2 * 3; ++mode) {
                // Modes 0 and 1 apart and in place on one thread, then on 3 and on all threads.
                const int counts[] = {1, 3, machine_thread_count()};
                ThreadsForTest use(counts[mode / 2]);
                // Odd H and W not divisible by 3 use the full extent; the others start late to get
                // a small region. The width is then exactly 2 * W, the least that is accepted, and
                // the height 2 * H + 3: H 4 starts at row 53 and has 11 rows.
                const int r0 = h % 2 ? 0 : 64 - 2 * h - 3, c0 = w % 3 ? 0 : 64 - 2 * w;
                Image s = src, ref_s = src, got(64, 64, 1), want(64, 64, 1);
                uint8_t** out = mode % 2 ? s.rows_ptr() : got.rows_ptr();
                uint8_t** ref_out = mode % 2 ? ref_s.rows_ptr() : want.rows_ptr();
                ASSERT_EQ(
                    image_range(s.rows_ptr(), out, int16_t(h), int16_t(w), int16_t(r0), int16_t(c0), 64, 64),
                    0);
                reference_range(ref_s.rows_ptr(), ref_out, h, w, r0, c0, 64, 64);
                ASSERT_EQ(got, want) << h << "x" << w;
                ASSERT_EQ(s, ref_s) << h << "x" << w << " in place";
            }
}

TEST_F(DetectorsTest, RangeOfACheckerboard) {
    Image board(16, 16);
    // Any 3 x 3 window holds both 0 and 200, so every output pixel is 200, while the one-pixel
    // frame keeps the fill of 7.
    board.generate([](int r, int c) { return (r + c) % 2 ? 200 : 0; });
    Image dst(16, 16, 7);
    ASSERT_EQ(image_range(board.rows_ptr(), dst.rows_ptr(), 3, 3, 0, 0, 16, 16), 0);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) EXPECT_EQ(dst[i][j], i >= 1 && i < 15 && j >= 1 && j < 15 ? 200 : 7);
}

}  // namespace
