/*
 * Runs fft1d and fft1d_table on small vectors and compares them with a transform summed term by
 * term in double precision. Random pairs from a seeded generator go through both routines, and the
 * largest error is judged relative to the largest expected value. Further tests cover the round
 * trip, a hand-worked four-point case that fixes the sign of the exponent, and refused arguments,
 * which must leave the vectors unchanged.
 */
#include "ops/transforms/fft1d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "ops/contract.h"

namespace {

using Vec = std::vector<float>;

// X(k) = sum of x(n) exp(sign 2 pi i k n / N) in double precision, divided
// by N when scaled.
std::vector<std::complex<double>> direct_dft(const Vec& re, const Vec& im, int sign, bool scaled) {
    const int n = int(re.size());
    std::vector<std::complex<double>> out(static_cast<std::size_t>(n));
    // Every output sums all n inputs, so the cost grows as n squared; the lengths tested stay at
    // 1024 or below.
    for (int k = 0; k < n; ++k) {
        std::complex<double> acc = 0;
        for (int m = 0; m < n; ++m) {
            const double a = sign * 2.0 * M_PI * double(k) * m / n;
            acc += std::complex<double>(re[std::size_t(m)], im[std::size_t(m)]) *
                   std::complex<double>(std::cos(a), std::sin(a));
        }
        out[std::size_t(k)] = scaled ? acc / double(n) : acc;
    }
    return out;
}

void random_pair(int n, unsigned seed, Vec& re, Vec& im) {
    // The same seed and n give the same pair, so a failure can be repeated.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-50.0f, 50.0f);
    re.resize(std::size_t(n));
    im.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        re[std::size_t(i)] = d(gen);
        im[std::size_t(i)] = d(gen);
    }
}

// Largest |got - want| over the largest |want|.
double relative_error(const Vec& re, const Vec& im, const std::vector<std::complex<double>>& want) {
    // The tiny starting value of top keeps the division defined when every expected value is zero.
    double err = 0, top = 1e-30;
    for (std::size_t k = 0; k < want.size(); ++k) {
        err = std::max(err, std::abs(std::complex<double>(re[k], im[k]) - want[k]));
        top = std::max(top, std::abs(want[k]));
    }
    return err / top;
}

// Tables of N/2 twiddles cos and sin of sign * 2 pi k / N, as callers build them.
void tables(int n, int sign, Vec& c, Vec& s) {
    // The extra element keeps the tables non-empty at n = 1, where n / 2 is 0: an empty vector's
    // data() may be null, which fft1d_table refuses.
    c.assign(std::size_t(n / 2 + 1), 0.0f);
    s.assign(std::size_t(n / 2 + 1), 0.0f);
    for (int k = 0; k < n / 2; ++k) {
        c[std::size_t(k)] = float(std::cos(sign * 2.0 * M_PI * k / n));
        s[std::size_t(k)] = float(std::sin(sign * 2.0 * M_PI * k / n));
    }
}

TEST(Fft1d, BothDirectionsAndTheTableFormAgreeWithTheDirectDft) {
    unsigned seed = 1;
    for (int n : {1, 2, 4, 8, 16, 64, 256, 1024}) {
        for (int a : {1, -1}) {
            Vec re, im;
            random_pair(n, seed++, re, im);
            // a serves as the exponent's sign, and only -1 divides by n, matching fft1d; the table
            // form gets the same through its scale argument.
            const auto want = direct_dft(re, im, a, a == -1);
            Vec r = re, i = im;
            ASSERT_EQ(fft1d(r.data(), i.data(), n, int16_t(a)), kOk);
            EXPECT_LT(relative_error(r, i, want), 1e-6) << "fft1d n " << n << " a " << a;

            Vec c, s;
            tables(n, a, c, s);
            r = re;
            i = im;
            ASSERT_EQ(fft1d_table(r.data(), i.data(), n, c.data(), s.data(), int16_t(a == -1)), kOk);
            EXPECT_LT(relative_error(r, i, want), 1e-6) << "fft1d_table n " << n << " a " << a;
        }
    }
}

TEST(Fft1d, ForwardThenBackwardReturnsTheInput) {
    Vec re, im;
    random_pair(512, 9, re, im);
    Vec r = re, i = im;
    ASSERT_EQ(fft1d(r.data(), i.data(), 512, 1), kOk);
    ASSERT_EQ(fft1d(r.data(), i.data(), 512, -1), kOk);
    for (std::size_t k = 0; k < re.size(); ++k) {
        ASSERT_NEAR(r[k], re[k], 1e-4f) << k;
        ASSERT_NEAR(i[k], im[k], 1e-4f) << k;
    }
}

TEST(Fft1d, UnitAtOneOfFourTurnsByQuarters) {
    // With the one at index 1, X(k) = exp(+2 pi i k / 4), giving 1, i, -1, -i. The opposite sign
    // would exchange the imaginary parts at k = 1 and k = 3.
    Vec re{0, 1, 0, 0}, im(4, 0.0f);
    ASSERT_EQ(fft1d(re.data(), im.data(), 4, 1), kOk);
    const float want_re[] = {1, 0, -1, 0}, want_im[] = {0, 1, 0, -1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(re[std::size_t(k)], want_re[k], 1e-7f) << k;
        EXPECT_NEAR(im[std::size_t(k)], want_im[k], 1e-7f) << k;
    }
}

TEST(Fft1d, RefusalsLeaveTheVectorsAlone) {
    struct Case {
        const char* name;
        int n, a;
        bool null_re, null_table;
        int16_t expected;
    };
    const Case cases[] = {
        {"length 6", 6, 1, false, false, kNotPowerOfTwo},
        {"length 0", 0, 1, false, false, kNotPowerOfTwo},
        {"negative length", -8, 1, false, false, kNotPowerOfTwo},
        {"a = 2", 8, 2, false, false, kValueOutsideSet},
        {"a = 0", 8, 0, false, false, kValueOutsideSet},
        {"null vector", 8, 1, true, false, kNullMatrix},
        {"null table", 8, 1, false, true, kNullMatrix},
    };
    for (const Case& k : cases) {
        Vec re, im;
        // The vectors hold 8 elements whatever k.n says, since a bad length must be refused before
        // any element is touched.
        random_pair(8, 3, re, im);
        const Vec re0 = re, im0 = im;
        Vec c, s;
        tables(8, 1, c, s);
        float* r = k.null_re ? nullptr : re.data();
        // fft1d takes no tables, so here it would succeed and change the vectors.
        if (!k.null_table) {
            EXPECT_EQ(fft1d(r, im.data(), k.n, int16_t(k.a)), k.expected) << k.name;
        }
        // fft1d_table has no a argument; with these rows' valid length of 8 it would transform the
        // pair.
        if (k.expected != kValueOutsideSet) {
            EXPECT_EQ(fft1d_table(r, im.data(), k.n, c.data(), k.null_table ? nullptr : s.data(), 0),
                      k.expected)
                << k.name;
        }
        EXPECT_EQ(re, re0) << k.name;
        EXPECT_EQ(im, im0) << k.name;
    }
}

}  // namespace
