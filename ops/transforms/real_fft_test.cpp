/*
 * Holds the packed real transform to the full complex one. The reference spectrum comes from fft2d
 * and is laid out by the packing rules; each packer must match that layout, and unpacking its
 * result must bring the reference back. A larger image compares the two packers only with each
 * other. Refused calls must give the right status and leave their matrices unchanged. The
 * operation limits are shared state, so they are set before the routines are called.
 */
#include "ops/transforms/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ops/contract.h"
#include "ops/test_matrix.h"
#include "ops/transforms/fft.h"

namespace {

using Mat = TestMatrix<float>;
using Packer = int16_t (*)(float**, int16_t, int16_t);

struct Spectrum {
    Mat re, im;
};

// The full spectrum by fft2d.
Spectrum reference(const Mat& x) {
    Spectrum s{x, Mat(x.rows, x.cols)};
    fft2d(s.re.rows_ptr(), s.im.rows_ptr(), s.re.rows_ptr(), s.im.rows_ptr(), 0, 0, 0, 0, 0, int16_t(x.rows),
          int16_t(x.cols));
    return s;
}

float largest(const Spectrum& s) {
    float top = 0;
    for (std::size_t k = 0; k < s.re.data.size(); ++k)
        top = std::max(top, std::hypot(s.re.data[k], s.im.data[k]));
    return top;
}

// The packed matrix the layout rules make of a full spectrum.
Mat packed_from(const Spectrum& s) {
    const int n = s.re.rows, m = s.re.cols;
    // Every cell should be overwritten below; one that no rule reached would keep -999 and show up
    // in the comparison.
    Mat p(n, m, -999.0f);
    for (int u = 0; u < n; ++u)
        for (int v = 1; v < m / 2; ++v) {
            p.at(u, v) = s.re.at(u, v);
            // For 8 x 16, Im X(3, 5) goes to (5, 11). The modulo keeps row 0 in row 0, where n - u
            // would be one past the end.
            p.at((n - u) % n, m - v) = s.im.at(u, v);
        }
    // These two columns are their own mirror, X(n - u, v) = conj X(u, v), so the rows below n/2
    // are free to hold imaginary parts.
    for (int v : {0, m / 2}) {
        for (int u = 0; u <= n / 2; ++u) p.at(u, v) = s.re.at(u, v);
        for (int u = 1; u < n / 2; ++u) p.at(n - u, v) = s.im.at(u, v);
    }
    return p;
}

class RealFft : public ::testing::Test {
  protected:
    void SetUp() override { set_operation_limits(256, 256, 15, 15, 512); }
};

TEST_F(RealFft, PackedLayoutAndUnpackingGiveFft2d) {
    const int shapes[][2] = {{4, 4}, {8, 16}, {16, 8}, {4, 64}, {256, 128}, {128, 256}};
    unsigned seed = 1;
    for (auto& sh : shapes) {
        const int n = sh[0], m = sh[1];
        const Mat x = random_reals(n, m, seed++, 0.0f, 255.0f);
        const Spectrum want = reference(x);
        // Rounding error grows with the size of the spectrum, so the tolerance is relative to its
        // largest magnitude instead of fixed.
        const float tol = 1e-5f * largest(want);
        const Mat layout = packed_from(want);
        for (Packer f : {&fft2d_real_packed, &fft2d_real_packed_two_pass}) {
            SCOPED_TRACE(testing::Message()
                         << n << "x" << m << (f == &fft2d_real_packed ? " fast" : " two-pass"));
            Mat p = x;
            ASSERT_EQ(f(p.rows_ptr(), int16_t(n), int16_t(m)), kOk);
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < m; ++v) ASSERT_NEAR(p.at(u, v), layout.at(u, v), tol) << u << "," << v;

            // At 4 x 4 no magnitude exceeds 16 * 255 = 4080, so the tolerance is at most about
            // 0.04 and a 5 left unwritten fails, also where the imaginary part is an unstored 0.
            Mat im(n, m, 5.0f);
            ASSERT_EQ(real_spectrum_unpack(p.rows_ptr(), im.rows_ptr(), int16_t(n), int16_t(m)), kOk);
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < m; ++v) {
                    ASSERT_NEAR(p.at(u, v), want.re.at(u, v), tol) << u << "," << v;
                    ASSERT_NEAR(im.at(u, v), want.im.at(u, v), tol) << u << "," << v;
                }
        }
    }
}

// The fast packer against the two passes it replaces, larger.
TEST(RealFftLarge, FastAgreesWithTheTwoPasses) {
    // This test has no fixture, and its 1024 columns would exceed the fixture's limit of 256.
    set_operation_limits(1024, 1024, 15, 15, 512);
    const Mat x = random_reals(512, 1024, 7, 0.0f, 255.0f);
    Mat fast = x, ref = x;
    ASSERT_EQ(fft2d_real_packed(fast.rows_ptr(), 512, 1024), kOk);
    ASSERT_EQ(fft2d_real_packed_two_pass(ref.rows_ptr(), 512, 1024), kOk);
    float top = 0, err = 0;
    for (std::size_t k = 0; k < ref.data.size(); ++k) {
        top = std::max(top, std::fabs(ref.data[k]));
        err = std::max(err, std::fabs(fast.data[k] - ref.data[k]));
    }
    EXPECT_LT(err, 1e-5f * top);
}

TEST_F(RealFft, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        int n, m;
        int16_t expected;
    };
    // 2 and 512 are powers of two, so only the size check can refuse them; 12 and 24 are within
    // the limits and reach the power-of-two check.
    const Case cases[] = {{"N = 2", 2, 8, kBadRegion},       {"M = 2", 8, 2, kBadRegion},
                          {"N > Y", 512, 8, kBadRegion},     {"M > X", 8, 512, kBadRegion},
                          {"N = 12", 12, 8, kNotPowerOfTwo}, {"M = 24", 8, 24, kNotPowerOfTwo}};
    for (const Case& k : cases) {
        for (Packer f : {&fft2d_real_packed, &fft2d_real_packed_two_pass}) {
            // Smaller than the 512 asked for in two cases: the refusal must come before any row is
            // touched.
            Mat x = random_reals(32, 32, 3, 0.0f, 255.0f);
            const Mat before = x;
            EXPECT_EQ(f(x.rows_ptr(), int16_t(k.n), int16_t(k.m)), k.expected) << k.name;
            EXPECT_EQ(x, before) << k.name;
        }
        Mat x = random_reals(32, 32, 3, 0.0f, 255.0f), im(32, 32, 1.0f);
        const Mat before = x;
        EXPECT_EQ(real_spectrum_unpack(x.rows_ptr(), im.rows_ptr(), int16_t(k.n), int16_t(k.m)), k.expected)
            << k.name;
        EXPECT_EQ(x, before) << k.name;
        EXPECT_EQ(im, Mat(32, 32, 1.0f)) << k.name;
    }
    Mat x = random_reals(8, 8, 4, 0.0f, 255.0f);
    const Mat before = x;
    EXPECT_EQ(fft2d_real_packed(nullptr, 8, 8), kNullMatrix);
    EXPECT_EQ(real_spectrum_unpack(x.rows_ptr(), nullptr, 8, 8), kNullMatrix);
    EXPECT_EQ(real_spectrum_unpack(x.rows_ptr(), x.rows_ptr(), 8, 8), kOverlappingCopy);
    EXPECT_EQ(x, before);
}

}  // namespace
