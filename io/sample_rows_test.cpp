/*
 * Holds the vector row routines to a scalar model and to the JFIF formulas. Random rows of each
 * length in kLengths go through the routines; luma, cb_of and cr_of then work out the same values
 * one pixel at a time and must match exactly, while the floating-point formulas allow one level of
 * difference. With random input, the joined row and the Y, Cb and Cr rows carry a spare 0xEE byte
 * at the end, which has to survive.
 */
#include "io/sample_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Row = std::vector<uint8_t>;

Row random_row(int n, std::mt19937& rng) {
    Row out(static_cast<std::size_t>(n));
    for (uint8_t& v : out) v = uint8_t(rng());
    return out;
}

// The plain fixed-point procedure (15-bit coefficients, each term rounded
// down at its own scale), which the vector code must give bit for bit.
int high(int x, int c) {
    // The largest argument is 255 << 7 = 32640, which still fits a signed 16-bit value, and the
    // product fits an int.
    return (x * c) >> 16;
}
int clamp8(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}
// White shows the scales: the three terms are 4879, 9579 and 1860, and (16318 + 32) >> 6 gives
// 255.
int luma(int r, int g, int b) {
    return clamp8((high(r << 7, 9798) + high(g << 7, 19235) + high(b << 7, 3736) + 32) >> 6);
}
// sr, sg and sb are sums of four samples, so at most 1020, and the final shift also divides by
// that four. Pure blue gives (4080 + 16) >> 5 = 128, hence 256 before the clamp brings it to 255.
int cb_of(int sr, int sg, int sb) {
    return clamp8(128 + ((high(sb << 4, 16384) - high(sr << 4, 5529) - high(sg << 4, 10855) + 16) >> 5));
}
int cr_of(int sr, int sg, int sb) {
    return clamp8(128 + ((high(sr << 4, 16384) - high(sg << 4, 13720) - high(sb << 4, 2664) + 16) >> 5));
}

// Lengths around every vector width, with tails of every size.
const int kLengths[] = {1, 2, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 129, 257, 1000};

TEST(SampleRows, SplitAndJoinAreInverse) {
    std::mt19937 rng(1);
    for (int n : kLengths) {
        SCOPED_TRACE(n);
        const Row packed = random_row(3 * n, rng);
        Row r(static_cast<std::size_t>(n)), g(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n)),
            back(std::size_t(3 * n) + 1, 0xEE);
        split_rgb_row(packed.data(), n, r.data(), g.data(), b.data());
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(r[j], packed[3 * j]);
            ASSERT_EQ(g[j], packed[3 * j + 1]);
            ASSERT_EQ(b[j], packed[3 * j + 2]);
        }
        join_rgb_row(r.data(), g.data(), b.data(), n, back.data());
        EXPECT_EQ(Row(back.begin(), back.end() - 1), packed);
        EXPECT_EQ(back.back(), 0xEE) << "nothing past the row";
    }
}

TEST(SampleRows, YCbCrIsTheFixedPointProcedureAndWithinOneOfJfif) {
    std::mt19937 rng(2);
    for (int n : kLengths) {
        SCOPED_TRACE(n);
        const Row r0 = random_row(n, rng), g0 = random_row(n, rng), b0 = random_row(n, rng);
        const Row r1 = random_row(n, rng), g1 = random_row(n, rng), b1 = random_row(n, rng);
        Row y(std::size_t(n) + 1, 0xEE), cb(std::size_t(n + 1) / 2 + 1, 0xEE), cr(cb.size(), 0xEE);
        rgb_to_y_row(r0.data(), g0.data(), b0.data(), n, y.data());
        rgb_to_cbcr_rows(r0.data(), g0.data(), b0.data(), r1.data(), g1.data(), b1.data(), n, cb.data(),
                         cr.data());
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(y[j], luma(r0[j], g0[j], b0[j])) << j;
            EXPECT_LE(std::abs(y[j] - (0.299 * r0[j] + 0.587 * g0[j] + 0.114 * b0[j])), 1.0) << j;
        }
        for (int i = 0; 2 * i < n; ++i) {
            // For odd n the last column is paired with itself, which keeps four samples in the
            // sum: n = 3, i = 1 gives a = c = 2.
            const int a = 2 * i, c = 2 * i + 1 < n ? 2 * i + 1 : a;
            const int sr = r0[a] + r0[c] + r1[a] + r1[c], sg = g0[a] + g0[c] + g1[a] + g1[c],
                      sb = b0[a] + b0[c] + b1[a] + b1[c];
            ASSERT_EQ(cb[i], cb_of(sr, sg, sb)) << i;
            ASSERT_EQ(cr[i], cr_of(sr, sg, sb)) << i;
            const double mr = sr / 4.0, mg = sg / 4.0, mb = sb / 4.0;
            // The clamp matters at the ends: pure blue gives 255.5 by the formula.
            EXPECT_LE(
                std::abs(cb[i] - std::clamp(128 - 0.168736 * mr - 0.331264 * mg + 0.5 * mb, 0.0, 255.0)),
                1.0);
            EXPECT_LE(
                std::abs(cr[i] - std::clamp(128 + 0.5 * mr - 0.418688 * mg - 0.081312 * mb, 0.0, 255.0)),
                1.0);
        }
        EXPECT_EQ(y[std::size_t(n)], 0xEE);
        EXPECT_EQ(cb[std::size_t(n + 1) / 2], 0xEE);
        EXPECT_EQ(cr[std::size_t(n + 1) / 2], 0xEE);
    }
    // Greys stay grey: Y is the level, Cb and Cr 128.
    Row v(256);
    for (int i = 0; i < 256; ++i) v[std::size_t(i)] = uint8_t(i);
    Row y(256), cb(128), cr(128);
    rgb_to_y_row(v.data(), v.data(), v.data(), 256, y.data());
    // One ramp serves as all six rows, so each block averages two neighbouring greys, such as 0
    // and 1.
    rgb_to_cbcr_rows(v.data(), v.data(), v.data(), v.data(), v.data(), v.data(), 256, cb.data(), cr.data());
    for (int i = 0; i < 256; ++i) EXPECT_LE(std::abs(y[std::size_t(i)] - i), 1) << i;
    for (int i = 0; i < 128; ++i) {
        EXPECT_LE(std::abs(cb[std::size_t(i)] - 128), 1) << i;
        EXPECT_LE(std::abs(cr[std::size_t(i)] - 128), 1) << i;
    }
}

}  // namespace
