/*
 * Checks three complex 2-D transform routines against one another, against direct DFT sums in
 * double precision, and against results known by hand. A Pair carries the two parts of a block;
 * run passes an input and an output Pair to any of the routines as a transform of the whole block,
 * and the result is compared within a tolerance scaled to the size of the data. The status tests
 * go the other way: they call the routines with bad or aliased arguments and compare the matrices
 * with copies taken beforehand. Tests that call a transform set the operation limits first, since
 * the fixtures use different ones.
 */
#include "ops/transforms/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/test_threads.h"

namespace {

using Mat = TestMatrix<float>;
using Routine = int16_t (*)(float**, float**, float**, float**, int16_t, int16_t, int16_t, int16_t, int16_t,
                            int16_t, int16_t);

// Real and imaginary parts as two matrices of one shape, the form in which the routines take a
// complex block. Some tests write one part or one element and expect the rest to be zero, so a new
// Pair has to start out zeroed.
struct Pair {
    Mat re, im;
    Pair(int rows, int cols) : re(rows, cols), im(rows, cols) {}
};

// The same seed gives the same block. Both parts draw from one generator, the real part first, so
// swapping the two generate calls would change the data of every test that uses a seed.
Pair random_pair(int rows, int cols, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    Pair p(rows, cols);
    p.re.generate([&](int, int) { return d(gen); });
    p.im.generate([&](int, int) { return d(gen); });
    return p;
}

// Largest complex modulus in the pair, used to scale tolerances: float rounding error grows with
// the size of the values, so a fixed bound would be too tight for large blocks or too loose for
// small ones. Gives 0 for an empty pair.
float max_magnitude(const Pair& p) {
    float m = 0;
    for (std::size_t k = 0; k < p.re.data.size(); ++k)
        m = std::max(m, std::hypot(p.re.data[k], p.im.data[k]));
    return m;
}

// Largest element-wise difference between two pairs over a rows x cols block.
float max_difference(const Pair& a, const Pair& b) {
    float m = 0;
    // The index runs over the elements of a, so b must have the same shape. Real and imaginary
    // parts are compared separately: parts that are off by 3 and 4 give 4, not the modulus 5.
    for (std::size_t k = 0; k < a.re.data.size(); ++k) {
        m = std::max(m, std::fabs(a.re.data[k] - b.re.data[k]));
        m = std::max(m, std::fabs(a.im.data[k] - b.im.data[k]));
    }
    return m;
}

// Transforms the whole block, read from (0, 0) and written at (0, 0). After the inverse flag the
// routines take the output corner dr, dc, then the input region r0, c0, r1, c1, with r1 and c1
// exclusive, which is why rows and cols can stand for them here. Passing one Pair as both in and
// out makes the transform in place.
int16_t run(Routine f, Pair& in, Pair& out, int16_t inverse, int rows, int cols) {
    return f(in.re.rows_ptr(), in.im.rows_ptr(), out.re.rows_ptr(), out.im.rows_ptr(), inverse, 0, 0, 0, 0,
             int16_t(rows), int16_t(cols));
}

class Fft : public ::testing::Test {
  protected:
    // 1024 is the longest side used by the tests of this fixture; a larger shape needs larger
    // limits here, or the region is refused.
    void SetUp() override { set_operation_limits(1024, 1024, 15, 15, 512); }
};

// --- statuses -----------------------------------------------------------

struct StatusCase {
    // Printed when a check fails, to tell the cases apart.
    const char* name;
    // Output corner, then input region, in the order in which the routines take them.
    int dr, dc, r0, c0, r1, c1;
    int alias;  // 0 separate pairs, 1 in_re is out_im, 2 in_im is out_re, 3 out_re is out_im,
                // 4 out_re is in_re / out_im is in_im (same pair as output)
    int16_t expected;
};

// The limits equal the 16 x 16 matrices of the test, so a region that passes the limits also stays
// inside the storage.
class FftStatus : public ::testing::TestWithParam<StatusCase> {
  protected:
    void SetUp() override { set_operation_limits(16, 16, 15, 15, 512); }
};

// Runs each case through the three routines. Every routine gets fresh matrices, because an
// accepted case overwrites them and would spoil the comparison for the next routine.
TEST_P(FftStatus, ReportsAndWritesNothing) {
    const StatusCase& k = GetParam();
    for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
        Pair a = random_pair(16, 16, 1), b = random_pair(16, 16, 2);
        // Copies for the check that a refused call leaves both pairs untouched, whichever of them
        // the output pointers refer to.
        const Pair a0 = a, b0 = b;
        float** in_re = a.re.rows_ptr();
        float** in_im = a.im.rows_ptr();
        float** out_re = b.re.rows_ptr();
        float** out_im = b.im.rows_ptr();
        if (k.alias == 1) out_im = in_re;
        if (k.alias == 2) out_re = in_im;
        if (k.alias == 3) out_im = out_re;
        if (k.alias == 4) {
            out_re = in_re;
            out_im = in_im;
        }
        // The table holds the status of the vector-radix routine, the strictest of the three; the
        // lines below relax it for the others. The 8 x 4 rectangle is kNotSquare there and kOk for
        // the other two; side 6 is kNotPowerOfTwo for both radix-2 routines and kOk for fft2d.
        int16_t expected = k.expected;
        // Only the vector-radix routine refuses rectangles, and only the
        // radix-2 routines sides that are not powers of two.
        if (expected == kNotSquare && f != &fft2d_vector_radix) expected = kOk;
        if (expected == kNotPowerOfTwo && f == &fft2d) expected = kOk;
        EXPECT_EQ(f(in_re, in_im, out_re, out_im, 0, int16_t(k.dr), int16_t(k.dc), int16_t(k.r0),
                    int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
                  expected)
            << k.name;
        // Uses the adjusted status, so a case is checked for writes only with the routines that
        // refuse it. The empty block is the exception: fft2d accepts it with kOk, and still must
        // write nothing.
        if (expected != kOk || k.r1 == k.r0) {
            EXPECT_EQ(a.re, a0.re) << k.name;
            EXPECT_EQ(a.im, a0.im) << k.name;
            EXPECT_EQ(b.re, b0.re) << k.name;
            EXPECT_EQ(b.im, b0.im) << k.name;
        }
    }
}

// The edges are tried from both sides: a block 4 wide written at column 13 would end at 17, past
// the limit of 16, while one at column 12 ends exactly at 16 and passes. "crossed before size" has
// both crossed matrices and side 6, and so fixes the order of the checks: overlap is reported
// before size. Within one matrix, output may not start below or to the right of the input, so dr =
// 3 with r0 = 2 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FftStatus,
    ::testing::Values(StatusCase{"whole", 0, 0, 0, 0, 16, 16, 0, kOk},
                      StatusCase{"negative r0", 0, 0, -1, 0, 4, 4, 0, kBadRegion},
                      StatusCase{"r1 past Y", 0, 0, 0, 0, 17, 16, 0, kBadRegion},
                      StatusCase{"c1 before c0", 0, 0, 0, 4, 4, 3, 0, kBadRegion},
                      StatusCase{"negative dr", -1, 0, 0, 0, 4, 4, 0, kBlockOutsideFrame},
                      StatusCase{"output past X", 0, 13, 0, 0, 4, 4, 0, kBlockOutsideFrame},
                      StatusCase{"output reaches X", 0, 12, 0, 0, 4, 4, 0, kOk},
                      StatusCase{"in_re is out_im", 0, 0, 0, 0, 4, 4, 1, kOverlappingCopy},
                      StatusCase{"in_im is out_re", 0, 0, 0, 0, 4, 4, 2, kOverlappingCopy},
                      StatusCase{"both outputs one matrix", 0, 0, 0, 0, 4, 4, 3, kOverlappingCopy},
                      StatusCase{"crossed before size", 0, 0, 0, 0, 6, 6, 1, kOverlappingCopy},
                      StatusCase{"in place", 0, 0, 0, 0, 8, 8, 4, kOk},
                      StatusCase{"in place moved down", 3, 0, 2, 0, 6, 4, 4, kOverlappingCopy},
                      StatusCase{"in place moved right", 0, 3, 0, 2, 4, 6, 4, kOverlappingCopy},
                      StatusCase{"in place moved up left", 1, 1, 4, 5, 8, 9, 4, kOk},
                      StatusCase{"rectangle", 0, 0, 0, 0, 8, 4, 0, kNotSquare},
                      StatusCase{"side 6", 0, 0, 0, 0, 6, 6, 0, kNotPowerOfTwo},
                      StatusCase{"empty block", 0, 0, 3, 3, 3, 3, 0, kNotPowerOfTwo}));

// A null matrix is reported wherever it stands in the argument list.
TEST(FftStatusNull, NullMatrix) {
    set_operation_limits(8, 8, 15, 15, 512);
    Pair p(8, 8);
    for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
        EXPECT_EQ(f(nullptr, p.im.rows_ptr(), p.re.rows_ptr(), p.im.rows_ptr(), 0, 0, 0, 0, 0, 8, 8),
                  kNullMatrix);
        // r0 is -5 here, a bad region as well, so the null check has to come before the region
        // check.
        EXPECT_EQ(f(p.re.rows_ptr(), p.im.rows_ptr(), p.re.rows_ptr(), nullptr, 0, 0, 0, -5, 0, 8, 8),
                  kNullMatrix);
    }
}

// 1 counts as a power of two, and 16384 is the largest one that fits the int16_t sides of the
// routines. Zero and negative values are refused.
TEST(FftSizes, PowersOfTwoUpTo16384) {
    EXPECT_TRUE(fft_size_valid(1));
    EXPECT_TRUE(fft_size_valid(16384));
    EXPECT_FALSE(fft_size_valid(0));
    EXPECT_FALSE(fft_size_valid(6));
    EXPECT_FALSE(fft_size_valid(32768));
    EXPECT_FALSE(fft_size_valid(-4));
}

// --- values -------------------------------------------------------------

// Direct DFT in double precision of a rows x cols pair.
void direct_dft(const Pair& in, int rows, int cols, bool inverse, std::vector<std::complex<double>>& out) {
    // Forward uses the negative exponent, inverse the positive one, as in the routines under test.
    const double s = inverse ? 1.0 : -1.0;
    out.assign(std::size_t(rows) * cols, 0.0);
    for (int u = 0; u < rows; ++u)
        for (int v = 0; v < cols; ++v) {
            std::complex<double> acc = 0;
            for (int m = 0; m < rows; ++m)
                for (int n = 0; n < cols; ++n) {
                    // The casts to double come before the divisions; in integers, u * m / rows
                    // would drop the fraction and with it most of the angle.
                    const double a = s * 2.0 * M_PI * (double(u) * m / rows + double(v) * n / cols);
                    acc += std::complex<double>(in.re.at(m, n), in.im.at(m, n)) *
                           std::complex<double>(std::cos(a), std::sin(a));
                }
            // Only the inverse is scaled, by 1 / (rows * cols); the forward sum is left as it is.
            // The expected values of the other tests rest on this convention.
            if (inverse) acc /= double(rows * cols);
            out[std::size_t(u) * cols + v] = acc;
        }
}

// The direct sum costs (rows * cols) squared steps, 65536 for 16 x 16, which keeps the shapes here
// small.
TEST_F(Fft, AgreesWithDirectDft) {
    const int shapes[][2] = {{1, 1},  {2, 2},  {1, 8},   {8, 1}, {2, 4}, {4, 4}, {8, 8},
                             {16, 8}, {8, 16}, {16, 16}, {3, 5}, {5, 3}, {1, 7}, {6, 10}};
    unsigned seed = 10;
    for (auto& s : shapes) {
        const int rows = s[0], cols = s[1];
        for (int16_t inverse : {0, 1}) {
            Pair in = random_pair(rows, cols, seed++);
            std::vector<std::complex<double>> want;
            direct_dft(in, rows, cols, inverse, want);
            // The largest expected magnitude sets the tolerance, so an output near zero is judged
            // by the scale of the whole spectrum and not by its own size.
            double top = 0;
            for (auto& z : want) top = std::max(top, std::abs(z));
            for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
                // Leave out what a routine refuses: vector radix takes squares only, and both
                // radix-2 routines need power-of-two sides. Shapes such as 3 x 5 therefore test
                // fft2d alone.
                if (f == &fft2d_vector_radix && rows != cols) continue;
                if (f != &fft2d && (!fft_size_valid(rows) || !fft_size_valid(cols))) continue;
                Pair out(rows, cols);
                ASSERT_EQ(run(f, in, out, inverse, rows, cols), kOk);
                double err = 0;
                for (int u = 0; u < rows; ++u)
                    for (int v = 0; v < cols; ++v)
                        err = std::max(err, std::abs(std::complex<double>(out.re.at(u, v), out.im.at(u, v)) -
                                                     want[std::size_t(u) * cols + v]));
                EXPECT_LT(err, 1e-5 * top + 1e-6) << rows << "x" << cols << " inverse " << inverse;
            }
        }
    }
}

// One frequency of the direct DFT, in double precision, with the twiddles
// of each side looked up by (index * frequency) mod side.
std::complex<double> dft_at(const Pair& in, int rows, int cols, int u, int v, bool inverse) {
    const double s = inverse ? 1.0 : -1.0;
    std::vector<std::complex<double>> wr(static_cast<std::size_t>(rows)), wc(static_cast<std::size_t>(cols));
    // A twiddle repeats after one full turn, so one table per side is enough: with cols = 640, v =
    // 3 and n = 300, the product 900 finds entry 260. Angles stay below one turn, which also keeps
    // them accurate for large indices.
    for (int k = 0; k < rows; ++k) wr[std::size_t(k)] = std::polar(1.0, s * 2.0 * M_PI * k / rows);
    for (int k = 0; k < cols; ++k) wc[std::size_t(k)] = std::polar(1.0, s * 2.0 * M_PI * k / cols);
    std::complex<double> acc = 0;
    for (int m = 0; m < rows; ++m) {
        // The column twiddles are summed along a row first, and the row twiddle is applied once to
        // that sum. One frequency then costs rows * cols products, cheap enough to sample blocks
        // of 480 x 640.
        std::complex<double> row = 0;
        for (int n = 0; n < cols; ++n)
            row +=
                std::complex<double>(in.re.at(m, n), in.im.at(m, n)) * wc[std::size_t((long(v) * n) % cols)];
        acc += row * wr[std::size_t((long(u) * m) % rows)];
    }
    return inverse ? acc / double(rows * cols) : acc;
}

// Sides that are not powers of two, as a camera or a scanner gives them:
// sampled frequencies against the direct DFT (every one for the smaller
// blocks), and back again.
TEST_F(Fft, AnySizeAgreesWithTheDirectDft) {
    const int shapes[][2] = {{3, 5}, {1, 17}, {100, 100}, {480, 640}};
    std::mt19937 gen(5);
    for (auto& s : shapes) {
        const int rows = s[0], cols = s[1];
        for (int16_t inverse : {0, 1}) {
            Pair in = random_pair(rows, cols, unsigned(rows + cols + inverse));
            Pair out(rows, cols);
            ASSERT_EQ(run(&fft2d, in, out, inverse, rows, cols), kOk);
            std::vector<std::pair<int, int>> where;
            // 3 x 5 and 1 x 17, with 15 and 17 points, are checked in full. The larger blocks get
            // the two opposite corners and 24 random points; a point drawn twice is merely checked
            // twice.
            if (rows * cols <= 100)
                for (int u = 0; u < rows; ++u)
                    for (int v = 0; v < cols; ++v) where.emplace_back(u, v);
            where.emplace_back(0, 0);
            where.emplace_back(rows - 1, cols - 1);
            for (int k = 0; k < 24; ++k)
                where.emplace_back(int(gen() % unsigned(rows)), int(gen() % unsigned(cols)));
            // Rounding grows with the square root of the points; the sum of
            // magnitudes bounds every output.
            double sum = 0;
            for (std::size_t k = 0; k < in.re.data.size(); ++k)
                sum += std::hypot(in.re.data[k], in.im.data[k]);
            // The inverse output is divided by the number of points, so its bound shrinks by the
            // same factor.
            if (inverse) sum /= double(rows * cols);
            for (auto [u, v] : where) {
                const std::complex<double> want = dft_at(in, rows, cols, u, v, inverse != 0);
                const std::complex<double> got(out.re.at(u, v), out.im.at(u, v));
                EXPECT_LT(std::abs(got - want), 1e-5 * sum)
                    << rows << "x" << cols << " inverse " << inverse << " at " << u << "," << v;
            }
            // The opposite direction undoes the first one. Either order works, because the scale
            // is applied once, by whichever of the two is the inverse.
            Pair back(rows, cols);
            ASSERT_EQ(run(&fft2d, out, back, int16_t(1 - inverse), rows, cols), kOk);
            EXPECT_LT(max_difference(back, in), 1e-4f * max_magnitude(in)) << rows << "x" << cols;
        }
    }
}

// The two radix-2 algorithms are the reference for the FFTW engine over
// square and rectangular shapes up to 1024 x 1024, and the engine gives the
// same bits on every number of threads.
TEST_F(Fft, EngineAgreesWithRadix2AlgorithmsOnAnyThreadCount) {
    const int shapes[][2] = {{1, 1},    {1, 2},     {2, 1},     {4, 8},     {32, 32},
                             {64, 1},   {1, 128},   {128, 256}, {256, 128}, {256, 256},
                             {512, 64}, {16, 1024}, {1024, 2},  {512, 512}, {1024, 1024}};
    unsigned seed = 100;
    for (auto& s : shapes) {
        const int rows = s[0], cols = s[1];
        for (int16_t inverse : {0, 1}) {
            Pair in = random_pair(rows, cols, seed++);
            Pair fast(rows, cols), ref(rows, cols);
            ASSERT_EQ(run(&fft2d, in, fast, inverse, rows, cols), kOk);
            // Vector radix refuses rectangles, so these are compared with the row-column routine.
            Routine reference = rows == cols ? &fft2d_vector_radix : &fft2d_row_column;
            ASSERT_EQ(run(reference, in, ref, inverse, rows, cols), kOk);
            EXPECT_LT(max_difference(fast, ref), 1e-5f * max_magnitude(ref) + 1e-6f)
                << rows << "x" << cols << " inverse " << inverse;
            // On squares both radix-2 routines apply, and checking them against each other keeps
            // the reference itself from resting on one algorithm.
            if (rows == cols) {
                Pair rc(rows, cols);
                ASSERT_EQ(run(&fft2d_row_column, in, rc, inverse, rows, cols), kOk);
                EXPECT_LT(max_difference(rc, ref), 1e-5f * max_magnitude(ref) + 1e-6f) << rows << "x" << cols;
            }
            // These runs must match the first fft2d result exactly, with no tolerance: how the
            // work is divided among threads may not change the arithmetic.
            for (int threads : test_thread_counts()) {
                ThreadsForTest use(threads);
                Pair got(rows, cols);
                ASSERT_EQ(run(&fft2d, in, got, inverse, rows, cols), kOk);
                EXPECT_TRUE(got.re == fast.re && got.im == fast.im)
                    << rows << "x" << cols << " inverse " << inverse << " threads " << threads;
            }
        }
    }
}

// Runs both directions in place, so in has to stay a separate copy to compare with. Besides the
// scale of the inverse, this shows that a routine can write over its own input.
TEST_F(Fft, ForwardThenInverseReturnsTheBlock) {
    const int shapes[][2] = {{1, 1}, {2, 8}, {8, 2}, {16, 16}, {64, 32}, {128, 128}};
    for (auto& s : shapes) {
        const int rows = s[0], cols = s[1];
        for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
            if (f == &fft2d_vector_radix && rows != cols) continue;
            Pair in = random_pair(rows, cols, unsigned(rows * 7 + cols));
            Pair p = in;
            ASSERT_EQ(run(f, p, p, 0, rows, cols), kOk);
            ASSERT_EQ(run(f, p, p, 1, rows, cols), kOk);
            EXPECT_LT(max_difference(p, in), 1e-5f * max_magnitude(in)) << rows << "x" << cols;
        }
    }
}

// An 8-bit image taken through the forward and the inverse transform comes
// back exactly once the real part is rounded to the nearest integer.
TEST_F(Fft, ImageRoundTripRoundsBackExactly) {
    std::mt19937 gen(77);
    std::uniform_int_distribution<int> d(0, 255);
    // At n = 1024 the zero frequency can reach 255 * 1048576 = 267386880, far beyond 2^24, up to
    // which a float holds every integer. The test shows that the error left after the inverse
    // still stays under one half.
    for (int n : {256, 1024}) {
        Pair p(n, n);
        p.re.generate([&](int, int) { return float(d(gen)); });
        // Taken before the transforms, which overwrite p. The imaginary part is never set and
        // counts as zero.
        const Mat image = p.re;
        ASSERT_EQ(run(&fft2d, p, p, 0, n, n), kOk);
        ASSERT_EQ(run(&fft2d, p, p, 1, n, n), kOk);
        // floor(x + 0.5) rounds to nearest, so 41.6 and 42.4 both give 42.
        for (std::size_t k = 0; k < image.data.size(); ++k)
            ASSERT_EQ(std::floor(p.re.data[k] + 0.5f), image.data[k]) << k;
    }
}

// The DFT of one point is the point itself and the inverse scale is 1 / 1, so the comparison is
// exact. Both values have exact float representations.
TEST_F(Fft, OneByOneIsCopied) {
    for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
        for (int16_t inverse : {0, 1}) {
            Pair in(1, 1), out(1, 1);
            in.re.at(0, 0) = 3.25f;
            in.im.at(0, 0) = -7.5f;
            ASSERT_EQ(run(f, in, out, inverse, 1, 1), kOk);
            EXPECT_EQ(out.re.at(0, 0), 3.25f);
            EXPECT_EQ(out.im.at(0, 0), -7.5f);
        }
    }
}

TEST_F(Fft, ConstantBlockGoesToZeroFrequency) {
    for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
        // Vector radix needs a square; the others get a rectangle, so that rows and columns mixed
        // up would show.
        const int rows = 8, cols = f == &fft2d_vector_radix ? 8 : 16;
        Pair p(rows, cols);
        p.re.fill(5.0f);
        ASSERT_EQ(run(f, p, p, 0, rows, cols), kOk);
        for (int u = 0; u < rows; ++u)
            for (int v = 0; v < cols; ++v) {
                // The terms add up at (0, 0) and cancel elsewhere: 5 * 8 * 16 = 640 for the
                // rectangle, 5 * 8 * 8 = 320 for the square.
                EXPECT_NEAR(p.re.at(u, v), u == 0 && v == 0 ? 5.0f * rows * cols : 0.0f, 1e-4f);
                EXPECT_NEAR(p.im.at(u, v), 0.0f, 1e-4f);
            }
        ASSERT_EQ(run(f, p, p, 1, rows, cols), kOk);
        for (int u = 0; u < rows; ++u)
            for (int v = 0; v < cols; ++v) EXPECT_NEAR(p.re.at(u, v), 5.0f, 1e-5f);
    }
}

// A one at row 0, column 1 transforms to exp(-2 pi i v / 4), the same in every row u: 1, -i, -1, i
// for v = 0 to 3. A flipped sign would swap the -1 and 1 of want_im, and exchanged axes would make
// the result vary with u instead of v.
TEST_F(Fft, ImpulseAtZeroOneOfFourByFour) {
    for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
        Pair in(4, 4), out(4, 4);
        in.re.at(0, 1) = 1.0f;
        ASSERT_EQ(run(f, in, out, 0, 4, 4), kOk);
        const float want_re[4] = {1, 0, -1, 0}, want_im[4] = {0, -1, 0, 1};
        for (int u = 0; u < 4; ++u)
            for (int v = 0; v < 4; ++v) {
                EXPECT_NEAR(out.re.at(u, v), want_re[v], 1e-6f) << u << "," << v;
                EXPECT_NEAR(out.im.at(u, v), want_im[v], 1e-6f) << u << "," << v;
            }
    }
}

// The block is read at (r0, c0) and written at (dr, dc); in the same matrix
// the output may sit above and to the left of the input.
TEST_F(Fft, OffsetsAndInPlaceMoves) {
    for (Routine f : {&fft2d, &fft2d_vector_radix, &fft2d_row_column}) {
        Pair in = random_pair(24, 24, 7);
        Pair expect(8, 8), block(8, 8);
        // Copy the input region to a block of its own and transform it out of place, for a result
        // that no overlap can affect.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                block.re.at(i, j) = in.re.at(10 + i, 12 + j);
                block.im.at(i, j) = in.im.at(10 + i, 12 + j);
            }
        ASSERT_EQ(run(f, block, expect, 0, 8, 8), kOk);

        Pair moved = in;
        // Reads rows 10 to 17 and columns 12 to 19, and writes rows 3 to 10 and columns 5 to 12 of
        // the same matrices. The two regions share element (10, 12), so the move is a real
        // overlap.
        ASSERT_EQ(f(moved.re.rows_ptr(), moved.im.rows_ptr(), moved.re.rows_ptr(), moved.im.rows_ptr(), 0, 3,
                    5, 10, 12, 18, 20),
                  kOk);
        for (int i = 0; i < 24; ++i)
            for (int j = 0; j < 24; ++j) {
                const bool inside = i >= 3 && i < 11 && j >= 5 && j < 13;
                if (inside) {
                    // The tolerance leaves room for rounding that differs between the two calls;
                    // elements outside the output block must keep their exact values, including
                    // the part of the input that was not written over.
                    EXPECT_NEAR(moved.re.at(i, j), expect.re.at(i - 3, j - 5), 1e-3f);
                    EXPECT_NEAR(moved.im.at(i, j), expect.im.at(i - 3, j - 5), 1e-3f);
                } else {
                    EXPECT_EQ(moved.re.at(i, j), in.re.at(i, j)) << i << "," << j;
                    EXPECT_EQ(moved.im.at(i, j), in.im.at(i, j)) << i << "," << j;
                }
            }
    }
}

// A real-only input with its imaginary part in the same matrix as the real
// part is read as x + i x; the outputs are separate.
TEST_F(Fft, InputPartsMayShareAMatrix) {
    Pair in = random_pair(8, 8, 3);
    // The reference gets two separate copies of the real part, so it does not depend on shared
    // input. Sharing is accepted for the inputs only; one matrix for both outputs gives
    // kOverlappingCopy.
    Pair both(8, 8);
    both.re = in.re;
    both.im = in.re;
    Pair want(8, 8), got(8, 8);
    ASSERT_EQ(run(&fft2d_vector_radix, both, want, 0, 8, 8), kOk);
    ASSERT_EQ(
        fft2d(in.re.rows_ptr(), in.re.rows_ptr(), got.re.rows_ptr(), got.im.rows_ptr(), 0, 0, 0, 0, 0, 8, 8),
        kOk);
    EXPECT_LT(max_difference(got, want), 1e-5f * max_magnitude(want));
}

// --- planner ------------------------------------------------------------

TEST_F(Fft, MeasuredPlansAndWisdomFile) {
    Pair in = random_pair(32, 64, 5);
    Pair a(32, 64), b(32, 64);
    ASSERT_EQ(run(&fft2d, in, a, 0, 32, 64), kOk);
    // Planning mode outlasts the call, so it is switched back below, once the wisdom has been
    // saved and loaded.
    fft_set_measured_planning(true);
    ASSERT_EQ(run(&fft2d, in, b, 0, 32, 64), kOk);
    EXPECT_LT(max_difference(a, b), 1e-5f * max_magnitude(a));

    // Save comes first, as it creates the file that load reads; the file is removed afterwards.
    const std::string path = ::testing::TempDir() + "veltra_fft_wisdom";
    EXPECT_EQ(fft_wisdom_save(path.c_str()), kOk);
    EXPECT_EQ(fft_wisdom_load(path.c_str()), kOk);
    std::remove(path.c_str());
    fft_set_measured_planning(false);

    // A directory that does not exist fails in both directions with the same status, while a null
    // path has a status of its own.
    EXPECT_EQ(fft_wisdom_load((::testing::TempDir() + "no/such/dir/wisdom").c_str()), kCannotOpenFile);
    EXPECT_EQ(fft_wisdom_save((::testing::TempDir() + "no/such/dir/wisdom").c_str()), kCannotOpenFile);
    EXPECT_EQ(fft_wisdom_load(nullptr), kNullTable);

    // A shape used before the release must still transform afterwards, and agree with the first
    // result.
    fft_release_plans();
    Pair c(32, 64);
    ASSERT_EQ(run(&fft2d, in, c, 0, 32, 64), kOk);
    EXPECT_LT(max_difference(c, a), 1e-5f * max_magnitude(a));
}

}  // namespace
