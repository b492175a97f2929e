/*
 * Compares the polynomial-transform DFT with fft2d, and its row step with a direct sum in double
 * precision, on seeded random blocks. Both comparisons use one relative error measure, and both
 * also check that row pointer tables come back unchanged, because the routines may move row
 * contents but not the pointers. The last test passes bad shapes and a null matrix, and checks the
 * status and that the block is intact.
 */
#include "ops/transforms/polynomial_dft.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/transforms/fft.h"

namespace {

using Mat = TestMatrix<float>;
using Cx = std::complex<double>;

struct Pair {
    Mat re, im;
};

Pair random_pair(int rows, int cols, unsigned seed) {
    return {random_reals(rows, cols, seed, -100.0f, 100.0f),
            random_reals(rows, cols, seed + 1000, -100.0f, 100.0f)};
}

// Largest difference over the largest magnitude of want.
double relative_error(const Pair& got, const Pair& want) {
    // The tiny starting value keeps the division defined when want is all zeros.
    double err = 0, top = 1e-30;
    for (std::size_t k = 0; k < want.re.data.size(); ++k) {
        const Cx w(want.re.data[k], want.im.data[k]);
        err = std::max(err, std::abs(Cx(got.re.data[k], got.im.data[k]) - w));
        top = std::max(top, std::abs(w));
    }
    return err / top;
}

class PolynomialDft : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(256, 256, 15, 15, 512); }
};

TEST_F(PolynomialDft, EqualsFft2dBothWays) {
    unsigned seed = 1;
    // The DFT's last step works in tiles of 16 columns: sizes up to 8 fill part of one tile, while
    // 64 and 256 need 4 and 16 tiles. 256 is also the largest size the fixture's limits admit.
    for (int n : {1, 2, 4, 8, 64, 256}) {
        for (int16_t inverse : {0, 1}) {
            const Pair in = random_pair(n, n, seed++);
            Pair want = in, got = in;
            ASSERT_EQ(fft2d(want.re.rows_ptr(), want.im.rows_ptr(), want.re.rows_ptr(), want.im.rows_ptr(),
                            inverse, 0, 0, 0, 0, int16_t(n), int16_t(n)),
                      kOk);
            // The DFT reorders rows through pointer tables of its own, so the caller's tables must
            // still hold these same pointers afterwards.
            const std::vector<float*> tables_re = got.re.row_ptrs, tables_im = got.im.row_ptrs;
            ASSERT_EQ(fft2d_polynomial(got.re.rows_ptr(), got.im.rows_ptr(), inverse, int16_t(n), int16_t(n)),
                      kOk);
            EXPECT_LT(relative_error(got, want), 1e-5) << "N " << n << " inverse " << inverse;
            EXPECT_EQ(got.re.row_ptrs, tables_re);
            EXPECT_EQ(got.im.row_ptrs, tables_im);
        }
    }
}

// Y_k(z) = sum over m of x_m(z) z^(2mk) mod z^M + 1, directly in doubles.
Pair direct_polynomial_transform(const Pair& x, int n, int m) {
    std::vector<Cx> y(std::size_t(n) * m, 0.0);
    for (int k = 0; k < n; ++k)
        for (int r = 0; r < n; ++r) {
            // Exponents can be reduced modulo 2M because z^(2M) = 1. For M = 8 and r = k = 3, 18
            // becomes 2; coefficient c = 7 then lands on 9, which wraps to place 1 with its sign
            // changed, since z^8 = -1.
            const long shift = (2L * r * k) % (2L * m);
            for (int c = 0; c < m; ++c) {
                long t = c + shift;
                double sign = 1;
                t %= 2 * m;
                if (t >= m) {
                    t -= m;
                    sign = -1;
                }
                y[std::size_t(k) * m + t] += sign * Cx(x.re.at(r, c), x.im.at(r, c));
            }
        }
    Pair out{Mat(n, m), Mat(n, m)};
    for (std::size_t i = 0; i < y.size(); ++i) {
        out.re.data[i] = float(y[i].real());
        out.im.data[i] = float(y[i].imag());
    }
    return out;
}

// For N = M (z^2 of order N modulo z^M + 1), the row transform is the
// polynomial sum.
TEST_F(PolynomialDft, RowTransformIsThePolynomialSumAndMovesRowsNotPointers) {
    const int shapes[][2] = {{1, 1}, {2, 2}, {8, 8}, {32, 32}};
    unsigned seed = 20;
    for (auto& s : shapes) {
        const int n = s[0], m = s[1];
        const Pair in = random_pair(n, m, seed++);
        Pair got = in;
        const std::vector<float*> tables_re = got.re.row_ptrs;
        ASSERT_EQ(polynomial_transform_rows(got.re.rows_ptr(), got.im.rows_ptr(), int16_t(n), int16_t(m)),
                  kOk);
        EXPECT_LT(relative_error(got, direct_polynomial_transform(in, n, m)), 1e-6) << n << "x" << m;
        EXPECT_EQ(got.re.row_ptrs, tables_re);
    }
}

TEST_F(PolynomialDft, RefusalsLeaveTheBlock) {
    struct Case {
        const char* name;
        int n, m;
        bool null_im;
        int16_t dft, rows;  // the statuses of fft2d_polynomial and polynomial_transform_rows
    };
    // The order of the checks decides several rows. 8 x 12 stops the DFT at "not square" before
    // the power-of-two test, while the row transform, which allows N != M, reaches that test. N =
    // 0 passes the limit and square checks and fails on size. 512 is refused by the limits before
    // the 32 x 32 storage is indexed.
    const Case cases[] = {
        {"null", 8, 8, true, kNullMatrix, kNullMatrix},
        {"N above Y", 512, 512, false, kBadRegion, kBadRegion},
        {"N != M", 8, 16, false, kNotSquare, kOk},
        {"N = 6", 6, 6, false, kNotPowerOfTwo, kNotPowerOfTwo},
        {"M = 12", 8, 12, false, kNotSquare, kNotPowerOfTwo},
        {"N = 0", 0, 0, false, kNotPowerOfTwo, kNotPowerOfTwo},
    };
    for (const Case& k : cases) {
        Pair p = random_pair(32, 32, 3);
        const Pair before = p;
        float** im = k.null_im ? nullptr : p.im.rows_ptr();
        EXPECT_EQ(fft2d_polynomial(p.re.rows_ptr(), im, 0, int16_t(k.n), int16_t(k.m)), k.dft) << k.name;
        EXPECT_EQ(p.re, before.re) << k.name;
        EXPECT_EQ(p.im, before.im) << k.name;
        // 8 x 16 is valid for the row transform, which would then change the block, so that call
        // is left out here.
        if (k.rows != kOk) {
            EXPECT_EQ(polynomial_transform_rows(p.re.rows_ptr(), im, int16_t(k.n), int16_t(k.m)), k.rows)
                << k.name;
            EXPECT_EQ(p.re, before.re) << k.name;
        }
    }
}

}  // namespace
