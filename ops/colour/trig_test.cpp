#include "ops/colour/trig.h"

#include "ops/colour/vector_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Distance in units of the last place of the library result.
double ulps(double got, double want) {
    if (got == want) return 0.0;
    const double unit = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
    return std::fabs(got - want) / unit;
}

TEST(Trig, ArcTangentFollowsTheLibrary) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        // Magnitudes from 1e-8 to 1e8, around the reduction bounds 0.66 and
        // 2.414 among them.
        const double x = std::pow(10.0, 8.0 * unit(rng)) * (unit(rng) < 0 ? -1 : 1);
        worst = std::max(worst, ulps(arc_tangent(x), std::atan(x)));
    }
    for (double x : {0.66, std::nextafter(0.66, 1.0), 2.41421356237309504880, 1.0, -1.0, 1e300, -1e-300})
        worst = std::max(worst, ulps(arc_tangent(x), std::atan(x)));
    EXPECT_LE(worst, 2.0);

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(arc_tangent(inf), std::atan(inf));
    EXPECT_EQ(arc_tangent(-inf), std::atan(-inf));
    EXPECT_EQ(arc_tangent(0.0), 0.0);
    EXPECT_TRUE(std::signbit(arc_tangent(-0.0)));
    EXPECT_TRUE(std::isnan(arc_tangent(std::nan(""))));
}

TEST(Trig, SineAndCosineFollowTheLibrary) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> angle(-20.0, 20.0);
    // Away from zeros of the function the error is a few units in the last
    // place; near them the absolute error is what counts (the 8-bit
    // results add it to values of order 1 and more).
    double worst_relative = 0.0, worst_absolute = 0.0;
    auto check = [&](double x) {
        double s, c;
        sine_cosine(x, s, c);
        const double ws = std::sin(x), wc = std::cos(x);
        if (std::fabs(ws) > 0.01) worst_relative = std::max(worst_relative, ulps(s, ws));
        if (std::fabs(wc) > 0.01) worst_relative = std::max(worst_relative, ulps(c, wc));
        worst_absolute = std::max({worst_absolute, std::fabs(s - ws), std::fabs(c - wc)});
    };
    for (int i = 0; i < 200000; ++i) check(angle(rng));
    for (int k = -16; k <= 16; ++k) {
        check(k * 0.78539816339744830962);
        check(std::nextafter(k * 0.78539816339744830962, 100.0));
        check(std::nextafter(k * 0.78539816339744830962, -100.0));
    }
    for (double x : {0.0, 1.570796327, double(float(1.570796327)), 3.141592654, 1e5, -12345.678, 9.9e7})
        check(x);
    EXPECT_LE(worst_relative, 2.0);
    EXPECT_LE(worst_absolute, 4e-16);

    double s, c;
    sine_cosine(0.0, s, c);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);
    // Beyond the reduction range and for non-finite angles: the library.
    for (double x : {1e8, -3e15, std::numeric_limits<double>::infinity(), std::nan("")}) {
        sine_cosine(x, s, c);
        EXPECT_TRUE((std::isnan(s) && std::isnan(std::sin(x))) || s == std::sin(x)) << x;
        EXPECT_TRUE((std::isnan(c) && std::isnan(std::cos(x))) || c == std::cos(x)) << x;
    }
}

TEST(Trig, VectorSineAndCosineStayWithinTheKernelBound) {
    // The angle-plane kernels keep a byte only if it holds for every sine
    // and cosine within kTrigBound of theirs (less the rounding of the
    // interval ends): sample float angles of every size below 1e8 and the
    // ends of the octants.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> x;
    for (int i = 0; i < 200000; ++i)
        x.push_back(float(std::pow(10.0, 8.0 * std::fabs(unit(rng))) * unit(rng)));
    for (int k = -64; k <= 64; ++k)
        for (float f : {float(k * 0.78539816339744830962), float(k * 1.5707963267948966)})
            x.insert(x.end(), {f, std::nextafter(f, 1e9f), std::nextafter(f, -1e9f)});
    x.insert(x.end(), {0.0, -0.0, 99999992.0, -99999992.0, 1e-40});
    std::vector<double> s(x.size()), c(x.size());
    run_sine_cosine(x.data(), s.data(), c.data(), int(x.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        worst = std::max({worst, std::fabs(s[i] - std::sin(x[i])), std::fabs(c[i] - std::cos(x[i]))});
    EXPECT_LE(worst + 2.3e-16, kTrigBound);
}

}  // namespace
