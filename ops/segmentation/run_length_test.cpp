#include "ops/segmentation/run_length.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ops/contract.h"
#include "ops/segmentation/texture_reference.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Counts = TestMatrix<int16_t>;

struct Region {
    int16_t r0, c0, r1, c1;
};

class RunLengthTest : public ::testing::Test {
  protected:
    // A 37 x 53 image: M has 256 rows and 53 columns.
    void SetUp() override { set_operation_limits(37, 53, 15, 15, 512); }
    void TearDown() override { set_operation_limits(-1, -1, -1, -1, -1); }
};

Image levels_image(int rows, int cols, int levels, unsigned seed) {
    std::mt19937 gen(seed);
    Image img(rows, cols);
    img.generate([&](int, int) { return (gen() % levels) * (255 / std::max(1, levels - 1)); });
    return img;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The six statistics of M against the plain sums, bit for bit.
void expect_statistics(int16_t** M, const char* what) {
    double out[6];
    rl_parameters(M, out);
    const double want[6] = {plain::rl_double_sum(M),
                            plain::rl_short_run_emphasis(M),
                            plain::rl_long_run_emphasis(M),
                            plain::rl_grey_level_distribution(M),
                            plain::rl_run_length_distribution(M),
                            plain::rl_run_percentage(M)};
    const double one_by_one[6] = {rl_double_sum(M),
                                  rl_short_run_emphasis(M),
                                  rl_long_run_emphasis(M),
                                  rl_grey_level_distribution(M),
                                  rl_run_length_distribution(M),
                                  rl_run_percentage(M)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(same_bits(out[i], want[i]))
            << what << " statistic " << i << ": " << out[i] << " " << want[i];
        EXPECT_TRUE(same_bits(one_by_one[i], want[i])) << what << " statistic " << i;
    }
}

// The matrix of every direction against lines walked as defined, on images
// of many levels and of few (long runs), over regions of every shape. M is
// 260 x 60, larger than 256 x 53: the cells beyond must keep their value.
TEST_F(RunLengthTest, MatrixAndStatisticsMatchThePlainProcedures) {
    const Region regions[] = {
        {0, 0, 37, 53}, {3, 4, 30, 20}, {5, 5, 6, 40}, {2, 9, 36, 10}, {10, 10, 12, 12}};
    unsigned seed = 1;
    for (int levels : {256, 4, 2})
        for (const Region& r : regions)
            for (int16_t direction : {0, 45, 90, 135}) {
                Image img = levels_image(37, 53, levels, seed++);
                Counts M(260, 60, -5), want(260, 60, -5);
                EXPECT_EQ(run_length_matrix(img.rows_ptr(), M.rows_ptr(), direction, r.r0, r.c0, r.r1, r.c1),
                          kOk);
                plain::run_length_matrix(img.rows_ptr(), want.rows_ptr(), direction, r.r0, r.c0, r.r1, r.c1);
                ASSERT_EQ(M, want) << levels << " levels, direction " << direction << ", region " << r.r0
                                   << " " << r.c0 << " " << r.r1 << " " << r.c1;
                expect_statistics(M.rows_ptr(), "image");
            }
}

// The Part's cases on small regions.
TEST_F(RunLengthTest, KnownRegions) {
    auto matrix = [](Image& img, int16_t direction, Region r) {
        Counts M(256, 53, -1);
        EXPECT_EQ(run_length_matrix(img.rows_ptr(), M.rows_ptr(), direction, r.r0, r.c0, r.r1, r.c1), kOk);
        return M;
    };
    auto count_of = [](const Counts& M) {
        long n = 0;
        for (int16_t v : M.data) n += v;
        return n;
    };
    {
        // A constant region of R = 6 rows and C = 9 columns along the rows.
        Image img(37, 53, 40);
        Counts M = matrix(img, 0, {2, 3, 8, 12});
        EXPECT_EQ(M[40][8], 6);
        EXPECT_EQ(count_of(M), 6);
        double out[6];
        rl_parameters(M.rows_ptr(), out);
        EXPECT_EQ(out[0], 6.0);
        EXPECT_DOUBLE_EQ(out[1], 1.0 / 81.0);
        EXPECT_DOUBLE_EQ(out[2], 81.0);
        EXPECT_DOUBLE_EQ(out[3], 6.0);
        EXPECT_DOUBLE_EQ(out[4], 6.0);
        EXPECT_DOUBLE_EQ(out[5], 6.0 / (37.0 * 53.0));
    }
    {
        // Columns alternating 0 and 10: runs of 1 along the rows, whole
        // columns of R along the columns.
        Image img(37, 53);
        img.generate([](int, int c) { return c % 2 ? 10 : 0; });
        Counts M = matrix(img, 0, {1, 1, 8, 11});
        EXPECT_EQ(M[0][0] + M[10][0], 70);
        EXPECT_EQ(count_of(M), 70);
        EXPECT_EQ(rl_short_run_emphasis(M.rows_ptr()), 1.0);
        M = matrix(img, 90, {1, 1, 8, 11});
        EXPECT_EQ(M[0][6], 5);
        EXPECT_EQ(M[10][6], 5);
        EXPECT_EQ(count_of(M), 10);
    }
    {
        // 2 x 2 at 45 degrees: the lines (c, b), (a) and (d); b = c joins them.
        Image img({{1, 2}, {2, 3}});
        set_operation_limits(2, 2, 15, 15, 512);
        Counts M(256, 2);
        EXPECT_EQ(run_length_matrix(img.rows_ptr(), M.rows_ptr(), 45, 0, 0, 2, 2), kOk);
        EXPECT_EQ(M[2][1], 1);
        EXPECT_EQ(M[1][0], 1);
        EXPECT_EQ(M[3][0], 1);
        EXPECT_EQ(count_of(M), 3);
        // At 135 degrees the same corners are the diagonal (a, d).
        EXPECT_EQ(run_length_matrix(img.rows_ptr(), M.rows_ptr(), 135, 0, 0, 2, 2), kOk);
        EXPECT_EQ(M[1][0] + M[3][0] + M[2][0], 4);
    }
    {
        // A 3 x 3 whose three diagonals toward the upper left are 5, 6 and 7
        // (and the corners 8, 9): at 135 degrees each is one run.
        Image img({{7, 6, 8}, {5, 7, 6}, {9, 5, 7}});
        set_operation_limits(3, 3, 15, 15, 512);
        Counts M(256, 3);
        EXPECT_EQ(run_length_matrix(img.rows_ptr(), M.rows_ptr(), 135, 0, 0, 3, 3), kOk);
        EXPECT_EQ(M[7][2], 1);
        EXPECT_EQ(M[6][1], 1);
        EXPECT_EQ(M[5][1], 1);
        EXPECT_EQ(M[8][0], 1);
        EXPECT_EQ(M[9][0], 1);
        EXPECT_EQ(count_of(M), 5);
    }
}

TEST_F(RunLengthTest, RefusalsWriteNothing) {
    Image img = levels_image(37, 53, 4, 3);
    struct Case {
        bool null_src, null_m;
        Region region;
        int16_t direction;
        int16_t status;
    } cases[] = {
        {true, false, {0, 0, 37, 53}, 0, kNullMatrix},
        {false, true, {0, 0, 37, 53}, 0, kNullMatrix},
        {false, false, {0, 0, 38, 53}, 0, kBadRegion},
        {false, false, {4, 4, 3, 9}, 0, kBadRegion},
        {false, false, {0, 0, 38, 53}, 30, kBadRegion},
        {false, false, {0, 0, 37, 53}, 30, kValueOutsideSet},
        {false, false, {0, 0, 37, 53}, -45, kValueOutsideSet},
        {false, false, {0, 0, 37, 53}, 180, kValueOutsideSet},
    };
    for (const Case& k : cases) {
        Counts M(256, 53, -3);
        EXPECT_EQ(run_length_matrix(k.null_src ? nullptr : img.rows_ptr(), k.null_m ? nullptr : M.rows_ptr(),
                                    k.direction, k.region.r0, k.region.c0, k.region.r1, k.region.c1),
                  k.status);
        EXPECT_EQ(M, Counts(256, 53, -3));
    }
}

// Changes from the definition: counts held at 32767 with their own status,
// and an empty region giving 0 for every statistic.
TEST_F(RunLengthTest, SaturationAndEmptyRegions) {
    set_operation_limits(256, 256, 15, 15, 512);
    // A 256 x 256 checkerboard has 32768 runs of length 1 of each level
    // along the rows; one too many for 16 bits.
    Image board(256, 256);
    board.generate([](int r, int c) { return (r + c) % 2; });
    Counts M(256, 256, -1);
    EXPECT_EQ(run_length_matrix(board.rows_ptr(), M.rows_ptr(), 0, 0, 0, 256, 256), kRunCountSaturated);
    EXPECT_EQ(M[0][0], 32767);
    EXPECT_EQ(M[1][0], 32767);
    M[0][0] = M[1][0] = 0;
    EXPECT_EQ(M, Counts(256, 256, 0));
    // Along the columns too; along the diagonals every line is one run.
    EXPECT_EQ(run_length_matrix(board.rows_ptr(), M.rows_ptr(), 90, 0, 0, 256, 256), kRunCountSaturated);
    EXPECT_EQ(run_length_matrix(board.rows_ptr(), M.rows_ptr(), 45, 0, 0, 256, 256), kOk);
    EXPECT_EQ(M[1][255], 1);  // the diagonal r + c = 255
    // Joining the first two pixels leaves 32767 runs of 1 of each level: no
    // count is held.
    board[0][0] = 1;
    EXPECT_EQ(run_length_matrix(board.rows_ptr(), M.rows_ptr(), 0, 0, 0, 256, 256), kOk);
    EXPECT_EQ(M[0][0], 32767);
    EXPECT_EQ(M[1][0], 32767);
    EXPECT_EQ(M[1][1], 1);

    Image img = levels_image(256, 256, 4, 1);
    Counts empty(256, 256, 9);
    EXPECT_EQ(run_length_matrix(img.rows_ptr(), empty.rows_ptr(), 90, 10, 10, 10, 50), kOk);
    EXPECT_EQ(empty, Counts(256, 256, 0));
    double out[6];
    rl_parameters(empty.rows_ptr(), out);
    for (double v : out) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(rl_short_run_emphasis(empty.rows_ptr()), 0.0);
}

// The statistics of any 16-bit contents (an integer buffer the user filled
// otherwise), negative and largest counts included, against the plain sums.
TEST_F(RunLengthTest, StatisticsOfAnyContents) {
    std::mt19937 gen(4);
    for (int n = 0; n < 4; ++n) {
        Counts M(256, 53);
        M.generate([&](int, int k) -> int16_t {
            if (n == 3) return 32767;
            if (gen() % (k < 5 ? 2 : 20) != 0) return 0;
            return int16_t(n == 0 ? gen() % 100 : int(gen() % 65536) - 32768);
        });
        expect_statistics(M.rows_ptr(), "contents");
    }
}

}  // namespace
