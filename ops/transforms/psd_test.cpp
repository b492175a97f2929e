/*
 * Checks the spectral estimates against hand-worked literals, a double-precision reference fit and
 * direct evaluation of their defining formulas. Random or synthetic images are pushed through each
 * routine, and the results are compared element by element within tolerances scaled to the data.
 * Output matrices are often prefilled with a marker value, so writes outside the result, or on a
 * refused call, show up. The fixture sets the operation limits before each test, and the status
 * cases are chosen around those limits.
 */
#include "ops/transforms/psd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/spectrum.h"

namespace {

using Mat = TestMatrix<float>;
using Img = TestMatrix<uint8_t>;

// Equals the auto-correlation at lag (0, 0), which several tests use as the expected flat
// spectrum.
double mean_square(const Img& img, int rows, int cols) {
    double s = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) s += double(img.at(i, j)) * img.at(i, j);
    return s / (rows * cols);
}

class Psd : public ::testing::Test {
  protected:
    // The first two limits cap rows and columns at 32, so 16 x 16 is the largest block
    // Blackman-Tukey accepts. The last, 512, caps the positions of the normal equations.
    void SetUp() override { set_operation_limits(32, 32, 15, 15, 512); }
};

// --- lag window -----------------------------------------------------------

// Row lags 0 1 2 3 -4 -3 -2 -1, column lags 0 1 2 -3 -2 -1. A negative
// half-width is used as it stands: its weights grow with the lag.
TEST_F(Psd, BartlettWeights) {
    // Expected weights are the product of a row and a column table. For wy = -2, lag 1 gives 1 +
    // 1/2 = 1.5 and lag -4 gives 3.
    const struct {
        int16_t wy, wx;
        float wr[8], wc[6];
    } cases[] = {
        {2, 3, {1, 0.5f, 0, 0, 0, 0, 0, 0.5f}, {1, 2.0f / 3, 1.0f / 3, 0, 1.0f / 3, 2.0f / 3}},
        {-2, 3, {1, 1.5f, 2, 2.5f, 3, 2.5f, 2, 1.5f}, {1, 2.0f / 3, 1.0f / 3, 0, 1.0f / 3, 2.0f / 3}},
        {2, -2, {1, 0.5f, 0, 0, 0, 0, 0, 0.5f}, {1, 1.5f, 2, 2.5f, 2, 1.5f}},
    };
    for (const auto& k : cases) {
        // The input is constant, so each output is twice the weight. The -1 prefill shows that
        // zero weights are written as zeros and not skipped.
        Mat in(8, 6, 2.0f), out(8, 6, -1.0f);
        ASSERT_EQ(lag_window_bartlett(in.rows_ptr(), out.rows_ptr(), k.wy, k.wx, 8, 6), kOk);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(out.at(i, j), 2.0f * k.wr[i] * k.wc[j], 1e-6f)
                    << k.wy << "," << k.wx << " at " << i << "," << j;
    }

    // Half-widths of 1 keep only the zero lag; in place.
    Mat in(8, 6, 2.0f);
    ASSERT_EQ(lag_window_bartlett(in.rows_ptr(), in.rows_ptr(), 1, 1, 8, 6), kOk);
    Mat want(8, 6);
    want.at(0, 0) = 2.0f;
    // Exact equality holds because the weight is exactly 1 at lag zero and the other elements are
    // set to 0 outright.
    EXPECT_EQ(in, want);
}

// A zero half-width is refused whatever the other one is, and the matrix stays untouched. The null
// call also passes a zero width, which pins the null test as the first.
TEST_F(Psd, BartlettRefusesEmptyWindows) {
    Mat m(4, 4, 1.0f);
    const int16_t sizes[][2] = {{0, 1}, {1, 0}, {0, -3}, {-1, 0}};
    for (auto& s : sizes)
        EXPECT_EQ(lag_window_bartlett(m.rows_ptr(), m.rows_ptr(), s[0], s[1], 4, 4), kBadWindowSize);
    EXPECT_EQ(m, Mat(4, 4, 1.0f));
    EXPECT_EQ(lag_window_bartlett(nullptr, m.rows_ptr(), 0, 1, 4, 4), kNullMatrix);
}

// --- Blackman-Tukey ---------------------------------------------------------

TEST_F(Psd, BlackmanTukeyOfTheZeroLagIsTheMeanSquare) {
    // Half-widths of 1 leave only lag (0, 0), and the transform of a single impulse at the origin
    // is constant. An 8 x 16 block therefore gives a flat 16 x 32 output equal to the mean square.
    Img img = random_levels<uint8_t>(32, 32, 3);
    Mat out(32, 32);
    ASSERT_EQ(psd_blackman_tukey(img.rows_ptr(), out.rows_ptr(), 1, 1, 8, 16), kOk);
    const double ms = mean_square(img, 8, 16);
    for (int u = 0; u < 16; ++u)
        for (int v = 0; v < 32; ++v) ASSERT_NEAR(out.at(u, v), ms, 1e-5 * ms) << u << "," << v;
}

// The estimate is the auto-correlation, the lag window and a forward FFT,
// taken one after the other on the public routines.
TEST_F(Psd, BlackmanTukeyAgreesWithItsSteps) {
    // The shapes run from a single element, where the half spectrum already covers both padded
    // columns, to 16 x 16, which fills the 32 x 32 limit once doubled.
    const int shapes[][2] = {{1, 1}, {2, 8}, {8, 4}, {16, 16}};
    for (auto& s : shapes) {
        const int rows = s[0], cols = s[1];
        Img img = random_levels<uint8_t>(32, 32, unsigned(rows + 5 * cols));
        Mat q(32, 32), p(32, 32), zero(32, 32), want(32, 32);
        // Everything outside the block is cleared, so the correlation sees the same data as the
        // estimate, which reads only the block.
        q.generate([&](int i, int j) { return i < rows && j < cols ? float(img.at(i, j)) : 0.0f; });
        ASSERT_EQ(
            fft_correlate(q.rows_ptr(), q.rows_ptr(), p.rows_ptr(), 0, 0, 0, 0, int16_t(rows), int16_t(cols)),
            kOk);
        ASSERT_EQ(lag_window_bartlett(p.rows_ptr(), p.rows_ptr(), 3, 2, 2 * rows, 2 * cols), kOk);
        ASSERT_EQ(fft2d(p.rows_ptr(), zero.rows_ptr(), want.rows_ptr(), q.rows_ptr(), 0, 0, 0, 0, 0,
                        int16_t(2 * rows), int16_t(2 * cols)),
                  kOk);
        Mat got(32, 32, -7.0f);
        ASSERT_EQ(psd_blackman_tukey(img.rows_ptr(), got.rows_ptr(), 3, 2, int16_t(rows), int16_t(cols)),
                  kOk);
        // No lag exceeds the mean square in magnitude and no weight exceeds 1, so the sum over 4 *
        // rows * cols lags bounds every output. The tolerance is 1e-5 of that bound.
        const float tol = 1e-5f * float(mean_square(img, rows, cols)) * 4 * rows * cols;
        for (int u = 0; u < 32; ++u)
            for (int v = 0; v < 32; ++v) {
                // Only the doubled block may be written; the rest must still hold the -7 marker.
                if (u < 2 * rows && v < 2 * cols)
                    ASSERT_NEAR(got.at(u, v), want.at(u, v), tol)
                        << rows << "x" << cols << " " << u << "," << v;
                else
                    ASSERT_EQ(got.at(u, v), -7.0f);
            }
    }
}

// 33 rows break the plain limit, while 17 pass it and fail only when doubled to 34. Odd sizes and
// a negative half-width are accepted, and refused calls must leave the output as it was.
TEST_F(Psd, BlackmanTukeyStatuses) {
    struct Case {
        int16_t wy, wx, rows, cols, expected;
    } cases[] = {
        {2, 2, 16, 16, kOk},
        {2, 2, -1, 4, kBadRegion},
        {2, 2, 33, 4, kBadRegion},
        {2, 2, 17, 4, kBlockOutsideFrame},
        {2, 2, 4, 6, kOk},
        {2, 2, 3, 5, kOk},
        {2, 2, 0, 4, kOk},  // empty: nothing to write
        {0, 2, 4, 4, kBadWindowSize},
        {2, 0, 4, 4, kBadWindowSize},
        {-2, 3, 4, 4, kOk},
        {0, 0, 3, 4, kBadWindowSize},
    };
    Img img = random_levels<uint8_t>(32, 32, 1);
    for (const auto& k : cases) {
        Mat out(32, 32, -1.0f);
        EXPECT_EQ(psd_blackman_tukey(img.rows_ptr(), out.rows_ptr(), k.wy, k.wx, k.rows, k.cols), k.expected)
            << k.rows << "x" << k.cols << " w " << k.wy << "," << k.wx;
        if (k.expected) {
            EXPECT_EQ(out, Mat(32, 32, -1.0f));
        }
    }
    Mat out(32, 32);
    EXPECT_EQ(psd_blackman_tukey(nullptr, out.rows_ptr(), 1, 1, 4, 4), kNullMatrix);
    EXPECT_EQ(psd_blackman_tukey(img.rows_ptr(), nullptr, 1, 1, 4, 4), kNullMatrix);
}

// --- autoregressive ---------------------------------------------------------

TEST_F(Psd, AutocorrelationLagOfALiteral) {
    // Lag (0, 1) sums 1*2 + 2*3 + 4*5 + 5*6 = 58, and lag (1, -1) sums 2*4 + 3*5 = 23. Negating
    // both lags gives the same value, the symmetry the fit relies on. Lags of a full block side
    // have no overlap and give 0.
    Img a({{1, 2, 3}, {4, 5, 6}});
    EXPECT_DOUBLE_EQ(autocorrelation_lag(a.rows_ptr(), a.rows_ptr(), 2, 3, 0, 0), 91.0 / 6);
    EXPECT_DOUBLE_EQ(autocorrelation_lag(a.rows_ptr(), a.rows_ptr(), 2, 3, 0, 1), 58.0 / 6);
    EXPECT_DOUBLE_EQ(autocorrelation_lag(a.rows_ptr(), a.rows_ptr(), 2, 3, 0, -1), 58.0 / 6);
    EXPECT_DOUBLE_EQ(autocorrelation_lag(a.rows_ptr(), a.rows_ptr(), 2, 3, 1, -1), 23.0 / 6);
    EXPECT_DOUBLE_EQ(autocorrelation_lag(a.rows_ptr(), a.rows_ptr(), 2, 3, -1, 1), 23.0 / 6);
    EXPECT_DOUBLE_EQ(autocorrelation_lag(a.rows_ptr(), a.rows_ptr(), 2, 3, 2, 0), 0.0);
    EXPECT_DOUBLE_EQ(autocorrelation_lag(a.rows_ptr(), a.rows_ptr(), 2, 3, 0, -3), 0.0);
}

// The first diagonal element is 0, so the solution is reachable only through a row exchange. The
// surrounding nines would spoil the result if the solver read outside its range.
TEST_F(Psd, GaussianEliminationPivots) {
    // Rows 1..3 hold the system; row and column 0 are not part of it.
    Mat a({{9, 9, 9, 9}, {9, 0, 2, 1}, {9, 1, 1, 1}, {9, 2, 1, 3}});
    std::vector<float> rhs = {9, 7, 6, 13}, x = {-1, -1, -1, -1};
    // Solution (1, 2, 3): 0+4+3 = 7, 1+2+3 = 6, 2+2+9 = 13.
    ASSERT_EQ(solve_gauss_pivot(a.rows_ptr(), rhs.data(), x.data(), 1, 4), kOk);
    EXPECT_EQ(x[0], -1.0f);
    EXPECT_NEAR(x[1], 1.0f, 1e-5f);
    EXPECT_NEAR(x[2], 2.0f, 1e-5f);
    EXPECT_NEAR(x[3], 3.0f, 1e-5f);

    // The second row is twice the first, so after elimination the last pivot is 2 - 4 * 1 / 2 = 0.
    // y must keep its fives, as x is not written on failure.
    Mat s({{1, 2}, {2, 4}});
    std::vector<float> b = {1, 2}, y = {5, 5};
    EXPECT_EQ(solve_gauss_pivot(s.rows_ptr(), b.data(), y.data(), 0, 2), kModelNotFittable);
    EXPECT_EQ(y, (std::vector<float>{5, 5}));
    // A 1 x 1 system skips the elimination loop, so this reaches the separate test of the last
    // pivot.
    Mat nan({{NAN}});
    EXPECT_EQ(solve_gauss_pivot(nan.rows_ptr(), b.data(), y.data(), 0, 1), kModelNotFittable);
    // An empty range has nothing to solve and succeeds.
    EXPECT_EQ(solve_gauss_pivot(s.rows_ptr(), b.data(), y.data(), 1, 1), kOk);
    EXPECT_EQ(solve_gauss_pivot(s.rows_ptr(), nullptr, y.data(), 0, 2), kNullMatrix);
}

// Normal equations built and solved in double precision, straight from the
// definition of the support.
struct Support {
    int ny, nxr, nxl;
};

// Lists only the support positions, without the filler before (0, 0) that the routine carries. The
// lags still come from autocorrelation_lag, which has its own literal test, so what is compared
// here is the layout and the solution. There is no pivot test, so the image must give a
// non-singular system.
std::vector<double> reference_fit(Img& img, int rows, int cols, Support s, double& variance) {
    std::vector<std::pair<int, int>> pos;
    // Same order as the routine's coefficients, so the two vectors can be compared index by index.
    for (int l = 1; l <= s.nxr; ++l) pos.push_back({0, l});
    for (int k = 1; k <= s.ny; ++k)
        for (int l = -s.nxl; l <= s.nxr; ++l) pos.push_back({k, l});
    const int n = int(pos.size());
    auto r = [&](int k, int l) {
        return autocorrelation_lag(img.rows_ptr(), img.rows_ptr(), rows, cols, k, l);
    };
    std::vector<std::vector<double>> g(n, std::vector<double>(n + 1));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) g[i][j] = r(pos[j].first - pos[i].first, pos[j].second - pos[i].second);
        // The right-hand side is kept as an extra last column, so row swaps and eliminations carry
        // it along.
        g[i][n] = -r(-pos[i].first, -pos[i].second);
    }
    for (int i = 0; i < n; ++i) {
        int p = i;
        for (int j = i + 1; j < n; ++j)
            if (std::fabs(g[j][i]) > std::fabs(g[p][i])) p = j;
        std::swap(g[i], g[p]);
        // Clears the column above the pivot as well as below, so each unknown is one division at
        // the end, with no back substitution.
        for (int j = 0; j < n; ++j)
            if (j != i) {
                const double f = g[j][i] / g[i][i];
                for (int k = i; k <= n; ++k) g[j][k] -= f * g[i][k];
            }
    }
    std::vector<double> a = {1.0};
    variance = r(0, 0);
    for (int i = 0; i < n; ++i) {
        a.push_back(g[i][n] / g[i][i]);
        variance += a.back() * r(pos[i].first, pos[i].second);
    }
    return a;
}

TEST_F(Psd, FitAgreesWithDoublePrecisionReference) {
    // A smooth image with texture, so the normal equations are well posed.
    Img img(32, 32);
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> noise(0, 40);
    // The values stay within 40..200, so none is lost in the conversion to bytes.
    img.generate([&](int i, int j) { return int(100 + 60 * std::sin(0.4 * i + 0.7 * j) + noise(gen)); });
    // The supports go from one unknown to nine, 1 + 2 * 4 for {2, 1, 2}. In {0, 3, 2} there are no
    // lower rows, so nxl only moves the origin inside the routine and must not affect the result.
    const Support supports[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}, {2, 1, 2}, {0, 3, 2}};
    for (auto s : supports) {
        double want_var = 0;
        std::vector<double> want = reference_fit(img, 32, 32, s, want_var);
        // One spare element at the end keeps its -5 unless the routine writes too far.
        std::vector<float> got(want.size() + 1, -5.0f);
        float var = 0;
        ASSERT_EQ(ar_fit_normal_equations(img.rows_ptr(), 32, 32, int16_t(s.ny), int16_t(s.nxr),
                                          int16_t(s.nxl), got.data(), &var),
                  kOk);
        for (std::size_t t = 0; t < want.size(); ++t) EXPECT_NEAR(got[t], want[t], 2e-3) << t;
        EXPECT_EQ(got.back(), -5.0f);  // nothing past the coefficients
        EXPECT_NEAR(var, want_var, 1e-3 * want_var);
    }
}

// out(u, v) = s2 / |sum a(k, l) exp(-2 pi i (u k / R + v l / C))|^2.
TEST_F(Psd, EstimateIsTheModelsTransferFunction) {
    Img img(32, 32);
    img.generate([](int i, int j) { return (i * 37 + j * 11 + (i * j) % 7) % 256; });
    struct Case {
        int rows, cols;
        // With two columns, l = -1 and l = 1 both fall on column 1, so the coefficients there must
        // add up.
        Support s;
    } cases[] = {{16, 16, {1, 1, 1}}, {8, 32, {2, 2, 1}}, {4, 2, {1, 1, 1}}};  // the last folds its support
    for (const auto& c : cases) {
        std::vector<float> a(64);
        float var = 0;
        ASSERT_EQ(ar_fit_normal_equations(img.rows_ptr(), int16_t(c.rows), int16_t(c.cols), int16_t(c.s.ny),
                                          int16_t(c.s.nxr), int16_t(c.s.nxl), a.data(), &var),
                  kOk);
        Mat out(32, 32, -3.0f);
        ASSERT_EQ(psd_autoregressive(img.rows_ptr(), out.rows_ptr(), int16_t(c.rows), int16_t(c.cols),
                                     int16_t(c.s.ny), int16_t(c.s.nxr), int16_t(c.s.nxl)),
                  kOk);
        for (int u = 0; u < 32; ++u)
            for (int v = 0; v < 32; ++v) {
                if (u >= c.rows || v >= c.cols) {
                    ASSERT_EQ(out.at(u, v), -3.0f);
                    continue;
                }
                // The sum uses the unfolded k and l. The exponential has period R in k and C in l,
                // so it must agree with the folded transform.
                std::complex<double> h = 0;
                int t = 0;
                auto add = [&](int k, int l) {
                    const double ph = -2 * M_PI * (double(u) * k / c.rows + double(v) * l / c.cols);
                    h += double(a[std::size_t(t++)]) * std::complex<double>(std::cos(ph), std::sin(ph));
                };
                for (int l = 0; l <= c.s.nxr; ++l) add(0, l);
                for (int k = 1; k <= c.s.ny; ++k)
                    for (int l = -c.s.nxl; l <= c.s.nxr; ++l) add(k, l);
                // std::norm is the squared magnitude, so no further squaring is needed.
                const double want = var / std::norm(h);
                ASSERT_NEAR(out.at(u, v), want, 1e-3 * want) << u << "," << v;
            }
    }
}

// With no support the solver gets an empty range, the only coefficient is a(0, 0) = 1 and the
// variance is r(0, 0). The spectrum is then flat at the mean square.
TEST_F(Psd, NoUnknownsGiveTheMeanSquare) {
    Img img = random_levels<uint8_t>(32, 32, 8);
    Mat out(32, 32);
    ASSERT_EQ(psd_autoregressive(img.rows_ptr(), out.rows_ptr(), 8, 16, 0, 0, 0), kOk);
    const double ms = mean_square(img, 8, 16);
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 16; ++v) ASSERT_NEAR(out.at(u, v), ms, 1e-5 * ms);
    float a[1], var = 0;
    ASSERT_EQ(ar_fit_normal_equations(img.rows_ptr(), 8, 16, 0, 0, 0, a, &var), kOk);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_NEAR(var, ms, 1e-5 * ms);
}

// All lags are zero, so the first pivot tested is zero and the fit is refused with the outputs
// untouched.
TEST_F(Psd, AllZeroImageCannotBeFitted) {
    Img zero(32, 32);
    Mat out(32, 32, -1.0f);
    EXPECT_EQ(psd_autoregressive(zero.rows_ptr(), out.rows_ptr(), 16, 16, 1, 1, 1), kModelNotFittable);
    EXPECT_EQ(out, Mat(32, 32, -1.0f));
    float a[8] = {-2, -2, -2, -2, -2, -2, -2, -2}, var = -2;
    EXPECT_EQ(ar_fit_normal_equations(zero.rows_ptr(), 16, 16, 0, 1, 0, a, &var), kModelNotFittable);
    EXPECT_EQ(a[0], -2.0f);
    EXPECT_EQ(var, -2.0f);
    // With nothing to solve the all-zero image has a zero spectrum.
    EXPECT_EQ(psd_autoregressive(zero.rows_ptr(), out.rows_ptr(), 4, 4, 0, 0, 0), kOk);
    EXPECT_EQ(out.at(0, 0), 0.0f);
}

// The fit works because the biased lags taper: on 16 x 16, r(0, 0) is 8100 and r(0, 1) is 8100 *
// 15 / 16 = 7593.75. Lags divided by their own overlap would all be equal, and the system would be
// singular.
TEST_F(Psd, ConstantImageCanBeFitted) {
    Img img(32, 32, 90);
    Mat out(32, 32);
    ASSERT_EQ(psd_autoregressive(img.rows_ptr(), out.rows_ptr(), 16, 16, 1, 1, 1), kOk);
    for (int u = 0; u < 16; ++u)
        for (int v = 0; v < 16; ++v) {
            ASSERT_TRUE(std::isfinite(out.at(u, v)));
            ASSERT_GT(out.at(u, v), 0.0f);
        }
}

TEST_F(Psd, AutoregressiveStatuses) {
    // The position limit is lowered to 20 so that a small support can sit exactly on it.
    set_operation_limits(32, 32, 15, 15, 20);
    struct Case {
        int16_t rows, cols, ny, nxr, nxl, expected;
    } cases[] = {
        {16, 16, 1, 1, 1, kOk},
        {33, 16, 1, 1, 1, kBadRegion},
        {16, -1, 1, 1, 1, kBadRegion},
        {16, 16, -1, 1, 1, kValueOutsideSet},
        {16, 16, 1, -1, 1, kValueOutsideSet},
        {16, 16, 1, 1, -1, kValueOutsideSet},
        {16, 16, 3, 2, 2, kOk},               // 4 x 5 = 20 positions fit
        {16, 16, 4, 2, 2, kOrderOutOfRange},  // 25 do not
        {16, 16, 0, 30000, 30000, kOrderOutOfRange},
        {12, 16, 1, 1, 1, kOk},  // any size
        {13, 7, 1, 1, 1, kOk},
    };
    Img img = random_levels<uint8_t>(32, 32, 2);
    for (const auto& k : cases) {
        Mat out(32, 32, -1.0f);
        EXPECT_EQ(psd_autoregressive(img.rows_ptr(), out.rows_ptr(), k.rows, k.cols, k.ny, k.nxr, k.nxl),
                  k.expected)
            << k.rows << "x" << k.cols << " " << k.ny << "," << k.nxr << "," << k.nxl;
        if (k.expected) {
            EXPECT_EQ(out, Mat(32, 32, -1.0f));
        }
        {
            // Both entry points must return the same status for these cases. None has an empty
            // block, where they differ: the estimate succeeds without writing, and the fit is
            // refused.
            std::vector<float> a(32);
            float var;
            EXPECT_EQ(
                ar_fit_normal_equations(img.rows_ptr(), k.rows, k.cols, k.ny, k.nxr, k.nxl, a.data(), &var),
                k.expected);
        }
    }
    Mat out(32, 32);
    float a[4], var;
    // ny is negative here too, so this also fixes that the null test comes first.
    EXPECT_EQ(psd_autoregressive(nullptr, out.rows_ptr(), 4, 4, -1, 0, 0), kNullMatrix);
    EXPECT_EQ(psd_autoregressive(img.rows_ptr(), nullptr, 4, 4, 0, 0, 0), kNullMatrix);
    EXPECT_EQ(ar_fit_normal_equations(img.rows_ptr(), 4, 4, 0, 0, 0, nullptr, &var), kNullMatrix);
    EXPECT_EQ(ar_fit_normal_equations(img.rows_ptr(), 4, 4, 0, 0, 0, a, nullptr), kNullMatrix);
}

}  // namespace
