/*
 * Checks image_homomorphic_filter against a slow double-precision model built on direct DFTs. The
 * model takes logarithms of the region, transforms rows and then columns, scales each frequency by
 * a gain between gl and gh, transforms back, undoes the logarithm and stretches the result to
 * 0..255. The tests accept a difference of one grey level from it, and also check statuses and two
 * inputs whose answer is known beforehand. The fixture sets the operation limits before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ops/contract.h"
#include "ops/filters/nonlinear.h"
#include "ops/limits.h"
#include "ops/test_matrix.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Complex = std::complex<double>;

// One-dimensional DFT of n values spaced by stride (sign -1 forward).
void dft(Complex* v, int n, int stride, int sign) {
    // Each output needs all n inputs, so results wait here until the last one is done.
    std::vector<Complex> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        Complex s = 0;
        // The angle is computed in double from its first factor, so k * t / n is not an integer
        // division.
        for (int t = 0; t < n; ++t) s += v[t * stride] * std::polar(1.0, sign * 2.0 * M_PI * k * t / n);
        out[std::size_t(k)] = s;
    }
    // No scaling by 1 / n in either direction; the caller divides once at the end.
    for (int k = 0; k < n; ++k) v[k * stride] = out[std::size_t(k)];
}

// The filter as defined, in double precision with plain DFTs.
Image reference(const Image& src, const Image& old, double gl, double gh, double d0, double c, int r0, int c0,
                int r1, int c1) {
    const int rows = r1 - r0, cols = c1 - c0;
    // Dense row-major copy of the region: row i starts at i * cols with stride 1, column j at j
    // with stride cols.
    std::vector<Complex> z(std::size_t(rows) * cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            z[std::size_t(i) * cols + j] = std::log1p(double(src.at(r0 + i, c0 + j)));
    for (int i = 0; i < rows; ++i) dft(&z[std::size_t(i) * cols], cols, 1, -1);
    for (int j = 0; j < cols; ++j) dft(&z[std::size_t(j)], rows, cols, -1);
    for (int u = 0; u < rows; ++u)
        for (int v = 0; v < cols; ++v) {
            // Indices u and rows - u are the same distance from zero frequency: with 32 rows, u =
            // 31 gives du = 1. This symmetry keeps the inverse real up to rounding, so taking
            // real() below loses nothing.
            const double du = std::min(u, rows - u), dv = std::min(v, cols - v);
            // The gain is gl at zero frequency and tends to gh far away. With gl 0.5, gh 2, d0 32
            // and c 1, distance 32 gives 0.5 + 1.5 * (1 - 1/e), about 1.45.
            z[std::size_t(u) * cols + v] *=
                gl + (gh - gl) * (1 - std::exp(-c * (du * du + dv * dv) / (d0 * d0)));
        }
    for (int i = 0; i < rows; ++i) dft(&z[std::size_t(i) * cols], cols, 1, 1);
    for (int j = 0; j < cols; ++j) dft(&z[std::size_t(j)], rows, cols, 1);
    std::vector<double> e(z.size());
    // Dividing by rows * cols undoes the two unscaled transform pairs, and expm1 inverts log1p.
    for (std::size_t k = 0; k < z.size(); ++k) e[k] = std::expm1(z[k].real() / double(rows * cols));
    const double lo = *std::min_element(e.begin(), e.end()), hi = *std::max_element(e.begin(), e.end());
    // Pixels outside the region keep their old values, so whole images can be compared.
    Image out = old;
    // lo maps to 0 and hi to floor(255.5) = 255; equal extremes give 0 instead of a division by
    // zero.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out.at(r0 + i, c0 + j) = uint8_t(
                hi > lo ? std::floor((e[std::size_t(i) * cols + j] - lo) / (hi - lo) * 255 + 0.5) : 0);
    return out;
}

Image random_image(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    Image img(rows, cols);
    img.generate([&](int, int) { return rng() % 256; });
    return img;
}

// The largest difference between two images.
int max_difference(const Image& a, const Image& b) {
    // Covers all of a, including pixels outside the filtered region; b must hold at least as many.
    int d = 0;
    for (std::size_t k = 0; k < a.data.size(); ++k)
        d = std::max(d, std::abs(int(a.data[k]) - int(b.data[k])));
    return d;
}

class Homomorphic : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(40, 72, 15, 15, 512); }
};

TEST_F(Homomorphic, StatusesInCheckOrderAndNothingWritten) {
    Image src = random_image(40, 72, 1), dst(40, 72, 7);
    const Image before = dst;
    uint8_t** s = src.rows_ptr();
    uint8_t** d = dst.rows_ptr();
    const float nan = std::nanf("");
    struct Case {
        std::string name;
        int16_t expected;
        std::function<int16_t()> call;
    };
    // Several rows break two rules at once, and the expected status shows which check comes first.
    // The empty region 4..4 passes the region check and fails on its side length.
    const std::vector<Case> cases = {
        {"null source", kNullMatrix,
         [&] { return image_homomorphic_filter(nullptr, d, 0.5f, 2, 32, 1, 0, 0, 32, 64); }},
        {"null before region", kNullMatrix,
         [&] { return image_homomorphic_filter(s, nullptr, 0.5f, 2, 32, 1, 0, 0, 41, 64); }},
        {"region", kBadRegion, [&] { return image_homomorphic_filter(s, d, 0.5f, 2, 32, 1, 0, 0, 32, 73); }},
        {"40 rows", kNotPowerOfTwo,
         [&] { return image_homomorphic_filter(s, d, 0.5f, 2, 32, 1, 0, 0, 40, 64); }},
        {"empty", kNotPowerOfTwo, [&] { return image_homomorphic_filter(s, d, 0.5f, 2, 32, 1, 4, 4, 4, 4); }},
        {"sides before parameters", kNotPowerOfTwo,
         [&] { return image_homomorphic_filter(s, d, 0.5f, 2, 0, 1, 0, 0, 32, 48); }},
        {"D0 zero", kValueOutsideSet,
         [&] { return image_homomorphic_filter(s, d, 0.5f, 2, 0, 1, 0, 0, 32, 64); }},
        {"D0 negative", kValueOutsideSet,
         [&] { return image_homomorphic_filter(s, d, 0.5f, 2, -3, 1, 0, 0, 32, 64); }},
        {"gamma not a number", kValueOutsideSet,
         [&] { return image_homomorphic_filter(s, d, nan, 2, 32, 1, 0, 0, 32, 64); }},
        {"c infinite", kValueOutsideSet,
         [&] { return image_homomorphic_filter(s, d, 0.5f, 2, 32, INFINITY, 0, 0, 32, 64); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(dst, before) << c.name;
    }
}

TEST_F(Homomorphic, MatchesTheDefinitionWithinOneLevel) {
    struct Case {
        double gl, gh, d0, c;
        int r0, c0, r1, c1;
    };
    const Image src = random_image(40, 72, 2), old = random_image(40, 72, 3);
    // The regions measure 32 x 64, 16 x 32, 32 x 64 and 32 x 8. The last case has gl above gh, so
    // it damps high frequencies instead of raising them.
    for (const Case& k : {Case{0.5, 2, 32, 1, 0, 0, 32, 64}, Case{0.25, 1.5, 4, 2, 5, 3, 21, 35},
                          Case{1, 1, 8, 1, 8, 8, 40, 72}, Case{2, 0.5, 3, 0.5, 3, 1, 35, 9}}) {
        // Fresh copies for each case, because the second call overwrites in.
        Image in = src, out = old;
        ASSERT_EQ(
            image_homomorphic_filter(in.rows_ptr(), out.rows_ptr(), float(k.gl), float(k.gh), float(k.d0),
                                     float(k.c), int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
            kOk);
        const Image want = reference(src, old, k.gl, k.gh, k.d0, k.c, k.r0, k.c0, k.r1, k.c1);
        EXPECT_LE(max_difference(out, want), 1) << k.gl << " " << k.gh << " region " << k.r0 << "," << k.c0;
        // One buffer given twice: the same.
        ASSERT_EQ(
            image_homomorphic_filter(in.rows_ptr(), in.rows_ptr(), float(k.gl), float(k.gh), float(k.d0),
                                     float(k.c), int16_t(k.r0), int16_t(k.c0), int16_t(k.r1), int16_t(k.c1)),
            kOk);
        // The model reads src, since in now holds the result; outside the region the source pixels
        // must remain.
        EXPECT_LE(max_difference(in, reference(src, src, k.gl, k.gh, k.d0, k.c, k.r0, k.c0, k.r1, k.c1)), 1);
    }
}

TEST_F(Homomorphic, UnitGainsStretchTheImageAndAFlatImageGivesZero) {
    // gl = gh = 1 changes nothing before the stretch: an image that already
    // spans 0..255 comes back within one level.
    Image src = random_image(40, 72, 4);
    // Both extremes must lie inside the 32 x 64 region, because the stretch takes its minimum and
    // maximum from there.
    src.at(0, 0) = 0;
    src.at(0, 1) = 255;
    Image out(40, 72);
    ASSERT_EQ(image_homomorphic_filter(src.rows_ptr(), out.rows_ptr(), 1, 1, 10, 1, 0, 0, 32, 64), kOk);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 64; ++c) ASSERT_LE(std::abs(out.at(r, c) - src.at(r, c)), 1) << r << "," << c;
    // A constant image has zero frequency alone, so 90 becomes sqrt(91) - 1, about 8.54,
    // everywhere and the stretch has no range. The 5s show that pixels outside the 16 x 16 region
    // stay.
    Image flat(40, 72, 90), zero(40, 72, 5);
    ASSERT_EQ(image_homomorphic_filter(flat.rows_ptr(), zero.rows_ptr(), 0.5f, 2, 32, 1, 0, 0, 16, 16), kOk);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 72; ++c) ASSERT_EQ(zero.at(r, c), r < 16 && c < 16 ? 0 : 5) << r << "," << c;
}

}  // namespace
