/*
 * Checks the colour conversions in three ways: figures worked out by hand for chosen pixels,
 * references that evaluate the formulas per pixel with library functions, and round trips through
 * the float spaces. Forward results are compared as floats, either within a tolerance or bit for
 * bit, and inverse results as bytes after truncation and limiting. The reference functions sit
 * just before the tests that use them and share their constants with the documented formulas, so a
 * changed constant has to change in both places. Random planes come from generators with fixed
 * seeds, which repeats the same pixels on every run.
 */
#include "ops/colour/colorimetric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ops/colour/conversion_checks.h"

namespace {

// The routines are split over three arrays because the plane types are part of the function type:
// four byte to byte, seven byte to float and seven float to byte. A new routine is covered once it
// is added to the array that matches its planes.
TEST(Colorimetric, EveryRoutineKeepsTheContractOnAnyThreadCount) {
    const NamedConversion<uint8_t, uint8_t> bytes[] = {{"cie_rgb_to_xyz", cie_rgb_to_xyz},
                                                       {"xyz_to_cie_rgb", xyz_to_cie_rgb},
                                                       {"ntsc_rgb_to_xyz", ntsc_rgb_to_xyz},
                                                       {"xyz_to_ntsc_rgb", xyz_to_ntsc_rgb}};
    expect_conversion_contracts(bytes);

    const NamedConversion<uint8_t, float> forward[] = {
        {"xyz_to_xyy", xyz_to_xyy},         {"xyz_to_uvy", xyz_to_uvy},
        {"xyz_to_uvw", xyz_to_uvw},         {"xyz_to_uvw_star", xyz_to_uvw_star},
        {"xyz_to_sthetaw", xyz_to_sthetaw}, {"xyz_to_lab", xyz_to_lab},
        {"xyz_to_luv", xyz_to_luv}};
    expect_conversion_contracts(forward);

    const NamedConversion<float, uint8_t> inverse[] = {
        {"xyy_to_xyz", xyy_to_xyz},         {"uvy_to_xyz", uvy_to_xyz},
        {"uvw_to_xyz", uvw_to_xyz},         {"uvw_star_to_xyz", uvw_star_to_xyz},
        {"sthetaw_to_xyz", sthetaw_to_xyz}, {"lab_to_xyz", lab_to_xyz},
        {"luv_to_xyz", luv_to_xyz}};
    expect_conversion_contracts(inverse);
}

TEST(Colorimetric, RgbPairsTruncateAndLimit) {
    // Many figures have a fraction of a half or more, so rounding instead of truncating would
    // show: 60.55 has to give 60 and 228.69 has to give 228. White tests the edge, since a sum
    // landing just below 255 would truncate to 254.
    const ByteCase cases[] = {
        // Row sums 1.0, 1.001 and 1.0: Y = 255.255 is limited.
        {"cie white", cie_rgb_to_xyz, {255, 255, 255}, {255, 255, 255}},
        {"cie halves", cie_rgb_to_xyz, {100, 50, 200}, {104, 60, 198}},  // 104.5, 60.55, 198.5
        // -3.57 truncated toward zero and limited.
        {"cie from green", xyz_to_cie_rgb, {0, 255, 0}, {0, 255, 0}},
        {"cie from mixed", xyz_to_cie_rgb, {10, 200, 30}, {0, 255, 27}},    // -169.59, 282.49, 27.52
        {"ntsc white", ntsc_rgb_to_xyz, {255, 255, 255}, {250, 255, 255}},  // 250.41, 255, 301.67
        {"ntsc from blue", xyz_to_ntsc_rgb, {0, 0, 255}, {0, 0, 228}},      // 228.69 truncated
        {"ntsc from mixed", xyz_to_ntsc_rgb, {10, 200, 30}, {0, 255, 3}},   // -96.3, 389.0, 3.87
        {"ntsc black", xyz_to_ntsc_rgb, {0, 0, 0}, {0, 0, 0}},
    };
    expect_byte_pixels(cases);
}

// One pixel with its expected planes. The figures are kept in double so that they are not rounded
// before the comparison, and the tolerance is absolute.
struct ForwardCase {
    const char* name;
    ToFloat f;
    uint8_t in[3];
    double out[3];
    double tolerance;
};

TEST(Colorimetric, ForwardFigures) {
    const double third = 1.0 / 3.0;
    // White does not land on zero chroma because 0.21 and 0.316 are rounded: 4/19 - 0.21 = 0.01/19
    // and 6/19 - 0.316 = -0.004/19. With W* = 99.03972 this gives U* = 0.6776 and V* = -0.2711,
    // hence theta = atan(-0.4) = -0.3805. Black in L*a*b* has fY = 0.21544 from the 0.01 floor, so
    // a* = -500 x 0.21544.
    const ForwardCase cases[] = {
        {"xyY white", xyz_to_xyy, {255, 255, 255}, {third, third, 1.0}, 1e-7},
        {"xyY red primary", xyz_to_xyy, {255, 0, 0}, {1.0, 0.0, 0.0}, 0},
        {"uvY white", xyz_to_uvy, {255, 255, 255}, {4.0 / 19, 6.0 / 19, 1.0}, 1e-7},
        {"uvY only Z", xyz_to_uvy, {0, 0, 255}, {0.0, 0.0, 0.0}, 0},
        // U = 0.666666666 held as a 32-bit real.
        {"UVW white", xyz_to_uvw, {255, 255, 255}, {0.6666667, 1.0, 1.5}, 1e-7},
        {"UVW only X", xyz_to_uvw, {255, 0, 0}, {0.6666667, 0.0, -0.5}, 1e-7},
        {"U*V*W* white", xyz_to_uvw_star, {255, 255, 255}, {0.67764020, -0.27105608, 99.039721}, 1e-5},
        {"S theta W* white", xyz_to_sthetaw, {255, 255, 255}, {0.72984082, -0.38050638, 99.03972}, 1e-5},
        {"Lab white", xyz_to_lab, {255, 255, 255}, {100.04, 0.0, 0.0}, 1e-5},
        // Y is limited to 0.01; X and Z are 0.
        {"Lab black", xyz_to_lab, {0, 0, 0}, {9.0000602, -107.72173, 43.088694}, 1e-4},
        {"Luv white", xyz_to_luv, {255, 255, 255}, {100.04, 0.68448421, -0.41069053}, 1e-5},
    };
    for (const auto& c : cases) {
        const Pixel3<float> got = convert_pixel(c.f, c.in[0], c.in[1], c.in[2]);
        // The relative 1e-7 covers the rounding to a 32-bit real, which is at most about 6e-8 of
        // the value. It vanishes for an expected 0, so a case with tolerance 0 demands an exact 0
        // there.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got.v[k], c.out[k], c.tolerance + 1e-7 * std::fabs(c.out[k]))
                << c.name << " plane " << k;
    }
}

TEST(Colorimetric, InverseFiguresAndSingularPixels) {
    const float third = 1.0f / 3.0f;
    // Inputs are 32-bit reals, so their rounding decides bytes at a whole level. 100.04f lies
    // slightly above 100.04, which keeps L*a*b* white at 255, whereas the uvY case computes Z =
    // 255 x 2 x (2 - 0.1 - 1.5) just below 204 and yields 203. In the -inf case Z adds -inf and
    // +inf, which is NaN and therefore 0, while Y = 510 is limited to 255.
    const InverseCase cases[] = {
        {"Lab white", lab_to_xyz, {100.04f, 0, 0}, {255, 255, 255}},
        {"Lab below zero", lab_to_xyz, {-16.0f, -50.0f, 50.0f}, {0, 0, 0}},
        // 382.5 x 0.6666667 = 255.0000076; 1.5U - 3V + 2W is negative.
        {"UVW", uvw_to_xyz, {0.6666667f, 1.0f, 0.5f}, {255, 255, 0}},
        // The 32-bit thirds leave Z at 254.99998, truncated.
        {"xyY white", xyy_to_xyz, {third, third, 1.0f}, {255, 255, 254}},
        {"xyY y = 0", xyy_to_xyz, {0.3f, 0.0f, 0.5f}, {0, 0, 0}},
        {"uvY v = 0", uvy_to_xyz, {0.2f, 0.0f, 0.5f}, {0, 0, 0}},
        {"uvY", uvy_to_xyz, {0.2f, 0.3f, 0.6f}, {153, 153, 203}},  // Z = 203.99997
        {"U*V*W* W* = 0", uvw_star_to_xyz, {1.0f, 1.0f, 0.0f}, {0, 0, 0}},
        {"S theta W* W* = 0", sthetaw_to_xyz, {0.5f, 1.0f, 0.0f}, {0, 0, 0}},
        {"Luv L* = 0", luv_to_xyz, {0.0f, 1.0f, 1.0f}, {0, 0, 0}},
        // Not-a-number and infinities reach the 8-bit rule as 0 and 255.
        {"UVW NaN", uvw_to_xyz, {kNaN, 1.0f, 0.5f}, {0, 255, 0}},
        {"UVW +inf", uvw_to_xyz, {kInf, 1.0f, 0.5f}, {255, 255, 255}},
        {"UVW -inf", uvw_to_xyz, {-kInf, 2.0f, kInf}, {0, 255, 0}},
        {"Lab NaN", lab_to_xyz, {kNaN, 0, 0}, {0, 0, 0}},
        {"Lab +inf", lab_to_xyz, {kInf, 0, 0}, {255, 255, 255}},
        {"uvY NaN v", uvy_to_xyz, {0.2f, kNaN, 0.5f}, {0, 127, 0}},
    };
    expect_byte_pixels(cases);
}

TEST(Colorimetric, SingularPixelsDoNotStopTheScan) {
    // A black pixel between two coloured ones: 0 on every plane of xyY and
    // uvY, and its neighbours are converted.
    TestMatrix<uint8_t> x({{10, 0, 255}}), y({{20, 0, 255}}), z({{30, 0, 255}});
    // The planes start at 5 so that a 0 in the middle proves the routine wrote the singular pixel
    // instead of skipping it.
    TestMatrix<float> a(1, 3, 5.0f), b(1, 3, 5.0f), c(1, 3, 5.0f);
    ASSERT_EQ(xyz_to_xyy(x.rows_ptr(), y.rows_ptr(), z.rows_ptr(), a.rows_ptr(), b.rows_ptr(), c.rows_ptr(),
                         0, 0, 1, 3),
              kOk);
    // The division by 255 cancels in a ratio, so raw byte values can be used: 10 / (10 + 20 + 30).
    EXPECT_FLOAT_EQ(a.at(0, 0), 10.0f / 60.0f);
    EXPECT_EQ(a.at(0, 1), 0.0f);
    EXPECT_EQ(b.at(0, 1), 0.0f);
    EXPECT_EQ(c.at(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(b.at(0, 2), 1.0f / 3.0f);

    ASSERT_EQ(xyz_to_uvy(x.rows_ptr(), y.rows_ptr(), z.rows_ptr(), a.rows_ptr(), b.rows_ptr(), c.rows_ptr(),
                         0, 0, 1, 3),
              kOk);
    // Here d = 10 + 15 x 20 + 3 x 30 = 400 and 4X = 40.
    EXPECT_FLOAT_EQ(a.at(0, 0), 40.0f / 400.0f);
    EXPECT_EQ(a.at(0, 1) + b.at(0, 1) + c.at(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(b.at(0, 2), 6.0f / 19.0f);

    // The inverse: y = 0 in the middle.
    TestMatrix<float> cx({{0.3f, 0.3f, 0.3f}}), cy({{0.3f, 0.0f, 0.3f}}), lum({{0.5f, 0.5f, 0.5f}});
    TestMatrix<uint8_t> xo(1, 3, 9), yo(1, 3, 9), zo(1, 3, 9);
    ASSERT_EQ(xyy_to_xyz(cx.rows_ptr(), cy.rows_ptr(), lum.rows_ptr(), xo.rows_ptr(), yo.rows_ptr(),
                         zo.rows_ptr(), 0, 0, 1, 3),
              kOk);
    // For the outer pixels Y/y = 0.5/0.3, so X = Y = 127.5 truncates to 127. Z = 0.4 x 1.6667 x
    // 255 falls just short of 170 in 32-bit inputs and gives 169.
    EXPECT_EQ(xo, TestMatrix<uint8_t>({{127, 0, 127}}));
    EXPECT_EQ(yo, TestMatrix<uint8_t>({{127, 0, 127}}));
    EXPECT_EQ(zo, TestMatrix<uint8_t>({{169, 0, 169}}));
}

TEST(Colorimetric, InverseLeavesItsInputsUnchanged) {
    PlaneSet<float, uint8_t> p(2, 5, 11);
    const auto before = p.in;
    ASSERT_EQ(p.run(luv_to_xyz, 0, 0, 2, 5), kOk);
    EXPECT_EQ(p.in[0], before[0]);
    EXPECT_EQ(p.in[1], before[1]);
    EXPECT_EQ(p.in[2], before[2]);
}

TEST(Colorimetric, PolarAngleQuadrantsAndAxes) {
    // The routine's own ten-digit value is needed here: EXPECT_DOUBLE_EQ accepts only 4 units in
    // the last place, and this constant is about 4e-10 away from the exact one.
    const double pi = 3.141592654;
    const struct {
        double x, y, angle;
    } cases[] = {
        {1, 1, std::atan(1.0)},
        {-1, 1, pi - std::atan(1.0)},
        {-1, -1, pi + std::atan(1.0)},
        {1, -1, -std::atan(1.0)},
        {0, 2, 1.570796327},
        {0, 0, 1.570796327},
        {0, -2, -1.570796327},
        {-1, 0, pi},
        {2, 0, 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(polar_angle(c.x, c.y), c.angle) << c.x << "," << c.y;
    // NaN fails both x > 0 and x < 0, so an implementation that treats the remainder as x = 0
    // would return a plausible quarter turn. This check rules that out.
    EXPECT_TRUE(std::isnan(polar_angle(std::nan(""), 1.0)));
}

// The direct formulas, with a logarithm and a power per pixel: the tabled
// routines must give the same floats, bit for bit.
double reference_root(double v) {
    // The exponent is the documented 0.333333333, not one third. Using std::cbrt instead could
    // change the last bit of a float and break the exact comparisons below.
    return v == 0.0 ? 0.0 : std::exp(0.333333333 * std::log(v));
}

TEST(Colorimetric, TabledConversionsMatchTheDirectFormulas) {
    std::mt19937 rng(7);
    const int n = 4096;
    TestMatrix<uint8_t> x(1, n), y(1, n), z(1, n);
    // The first 768 pixels sweep x, then y, then z through 0..255; pixel 300, for instance, has y
    // = 44 with random x and z.
    for (int j = 0; j < n; ++j) {
        // Every value of each component appears, among random partners.
        x.at(0, j) = uint8_t(j < 256 ? j : rng() % 256);
        y.at(0, j) = uint8_t(j >= 256 && j < 512 ? j - 256 : rng() % 256);
        z.at(0, j) = uint8_t(j >= 512 && j < 768 ? j - 512 : rng() % 256);
    }
    TestMatrix<float> o0(1, n), o1(1, n), o2(1, n);
    // ASSERT_EQ returns from the enclosing function, which must return void. A failed status
    // therefore leaves this lambda only, and the comparisons after the call still run.
    auto run = [&](ToFloat f) {
        ASSERT_EQ(f(x.rows_ptr(), y.rows_ptr(), z.rows_ptr(), o0.rows_ptr(), o1.rows_ptr(), o2.rows_ptr(), 0,
                    0, 1, int16_t(n)),
                  kOk);
    };
    // The reference is computed in double and narrowed once, at the end, then compared for
    // equality. Regrouping terms in a formula below may change the last bit, so keep the order of
    // operations.
    auto expect_same = [&](const char* name, int j, double a, double b, double c) {
        EXPECT_EQ(o0.at(0, j), float(a)) << name << " at " << j;
        EXPECT_EQ(o1.at(0, j), float(b)) << name << " at " << j;
        EXPECT_EQ(o2.at(0, j), float(c)) << name << " at " << j;
    };

    run(xyz_to_lab);
    for (int j = 0; j < n; ++j) {
        // The floor applies to Y alone and replaces bytes 0, 1 and 2, since 2/255 = 0.0078 and
        // 3/255 = 0.0118. It also keeps d at 0.15 or more, so the divisions in the starred spaces
        // need no zero test.
        const double X = x.at(0, j) / 255.0, Y = std::max(y.at(0, j) / 255.0, 0.01), Z = z.at(0, j) / 255.0;
        const double fx = reference_root(X), fy = reference_root(Y), fz = reference_root(Z);
        expect_same("lab", j, 116.04 * fy - 16, 500 * (fx - fy), 200 * (fy - fz));
    }
    run(xyz_to_luv);
    for (int j = 0; j < n; ++j) {
        const double X = x.at(0, j) / 255.0, Y = std::max(y.at(0, j) / 255.0, 0.01), Z = z.at(0, j) / 255.0;
        const double L = 116.04 * reference_root(Y) - 16, d = X + 15 * Y + 3 * Z;
        expect_same("luv", j, L, 13 * L * (4 * X / d - 0.21), 13 * L * (9 * Y / d - 1.5 * 0.316));
    }
    run(xyz_to_uvw_star);
    for (int j = 0; j < n; ++j) {
        const double X = x.at(0, j) / 255.0, Y = std::max(y.at(0, j) / 255.0, 0.01), Z = z.at(0, j) / 255.0;
        // This space uses a power with a longer exponent, not reference_root. S theta W* below has
        // the factor 116.03972, which is 25 times the cube root of 100, so the two W* formulas
        // agree closely but need not give identical floats.
        const double W = 25 * std::pow(100 * Y, 0.33333333333333) - 17, d = X + 15 * Y + 3 * Z;
        expect_same("uvw*", j, 13 * W * (4 * X / d - 0.21), 13 * W * (6 * Y / d - 0.316), W);
    }
    run(xyz_to_sthetaw);
    for (int j = 0; j < n; ++j) {
        const double X = x.at(0, j) / 255.0, Y = std::max(y.at(0, j) / 255.0, 0.01), Z = z.at(0, j) / 255.0;
        const double W = 116.03972 * reference_root(Y) - 17, d = X + 15 * Y + 3 * Z;
        const double U = 13 * W * (4 * X / d - 0.21), V = 13 * W * (6 * Y / d - 0.316);
        // S and theta come from the unrounded double U and V. The angle is taken from polar_angle
        // itself here; the test after this one compares it with the library arc tangent.
        expect_same("s theta w*", j, std::sqrt(U * U + V * V), polar_angle(U, V), W);
    }
}

// Meant for finite arguments: a NaN x would fall through to the last line and return a quarter
// turn.
double reference_polar_angle(double x, double y) {
    if (x > 0) return std::atan(y / x);
    if (x < 0) return 3.141592654 + std::atan(y / x);
    return y >= 0 ? 1.570796327 : -1.570796327;
}

TEST(Colorimetric, SThetaWAngleIsTheLibraryArcTangentForEveryPixel) {
    // Every 8-bit triple, one X level at a time.
    const int side = 256;
    TestMatrix<uint8_t> x(side, side), y(side, side), z(side, side);
    // Y is the row and Z the column for the whole test, and only the X plane changes per level.
    // Pixel (i, j) is thus the triple (level, i, j), which the reference below relies on.
    y.generate([](int i, int) { return uint8_t(i); });
    z.generate([](int, int j) { return uint8_t(j); });
    TestMatrix<float> s(side, side), theta(side, side), w(side, side);
    int mismatches = 0;
    for (int level = 0; level < 256; ++level) {
        x.generate([level](int, int) { return uint8_t(level); });
        ASSERT_EQ(xyz_to_sthetaw(x.rows_ptr(), y.rows_ptr(), z.rows_ptr(), s.rows_ptr(), theta.rows_ptr(),
                                 w.rows_ptr(), 0, 0, side, side),
                  kOk);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                const double X = level / 255.0, Y = std::max(i / 255.0, 0.01), Z = j / 255.0;
                const double W = 116.03972 * reference_root(Y) - 17, d = X + 15 * Y + 3 * Z;
                const double U = 13 * W * (4 * X / d - 0.21), V = 13 * W * (6 * Y / d - 0.316);
                // The counter advances only on a mismatch, because && skips it otherwise. The
                // first four are reported one by one and the rest only counted, which keeps the
                // output short over 16.7 million pixels.
                if (theta.at(i, j) != float(reference_polar_angle(U, V)) && ++mismatches < 5)
                    ADD_FAILURE() << "XYZ " << level << " " << i << " " << j;
            }
    }
    EXPECT_EQ(mismatches, 0);
}

// sthetaw_to_xyz as written, with the library sine and cosine.
Pixel3<uint8_t> reference_sthetaw_to_xyz(float s, float theta, float w) {
    // The test !(v > 0) catches NaN as well as zero and negatives. Both limits must come before
    // the cast, because converting NaN or an out-of-range value to int is undefined.
    auto byte = [](double v) { return uint8_t(!(v > 0) ? 0 : v >= 255 ? 255 : int(v)); };
    const double W = w, U = double(s) * std::cos(double(theta)), V = double(s) * std::sin(double(theta));
    // Inverts W* = 25(100Y)^(1/3) - 17, so t is the cube root of 100Y: W* = 8 gives t = 1 and Y =
    // 0.01, and W* = -17 gives 0.
    const double t = (W + 17) / 25, lum = t * t * t * 0.01;
    const double u = 0.21 + U / (13 * W), v = 0.316 + V / (13 * W), q = lum / v;
    // The divisions above may already have produced infinities or NaN for these pixels; returning
    // here discards them. A W* of -0 compares equal to 0 and is caught too.
    if (W == 0 || v == 0) return {{0, 0, 0}};
    return {{byte(382.5 * u * q), byte(255 * lum), byte(255 * q * (2 - 0.5 * u - 5 * v))}};
}

TEST(Colorimetric, SThetaWToXyzGivesTheBytesOfTheLibrarySineAndCosine) {
    // Round trips put many results within 1e-4 of a whole level; wide random
    // planes, angles at the quadrant ends and beyond the fast reduction,
    // W* of 0, -17 and denormal size, chroma vanishing at v = 0, non-finite
    // values and huge S take the other paths.
    std::mt19937 rng(22);
    const int side = 256;
    TestMatrix<uint8_t> p[3];
    for (auto& img : p) img = random_bytes(side, side, rng);
    TestMatrix<float> s(side, side), theta(side, side), w(side, side);
    // These planes are the base of the test. Rows 0..63 and the first eight pixels of row 64 are
    // overwritten below; the others keep round-trip values, where the smallest error in a sine can
    // move a result across a whole level and change its byte.
    ASSERT_EQ(xyz_to_sthetaw(p[0].rows_ptr(), p[1].rows_ptr(), p[2].rows_ptr(), s.rows_ptr(),
                             theta.rows_ptr(), w.rows_ptr(), 0, 0, side, side),
              kOk);
    std::uniform_real_distribution<float> angle(-10, 10), level(-200, 200);
    // The draws below use rng() % 17, which must match the number of entries here.
    const float odd[] = {0.0f,        -0.0f, 1.5707964f, -1.5707964f, 3.1415927f, 4.712389f,
                         99999992.0f, 1e8f,  -3e9f,      kNaN,        kInf,       -kInf,
                         1e-40f,      1e30f, -17.0f,     1.0f,        4.108f};
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < side; ++c) {
            // The row ranges overlap on purpose of coverage: rows 0..15 have ordinary S and
            // angles, 16..31 special S with ordinary angles, and 32..63 special values in both.
            // Every third row also takes W* from the special list.
            theta.at(r, c) = r < 32 ? angle(rng) : odd[rng() % 17];
            s.at(r, c) = r < 16 ? level(rng) : odd[rng() % 17];
            w.at(r, c) = r % 3 == 0 ? odd[rng() % 17] : level(rng);
        }
    // S = 4.108 at -pi/2 with W* = 1 puts v next to 0.
    for (int c = 0; c < 8; ++c) {
        // v = 0.316 - 4.108/13 would be exactly 0, but 4.108f is slightly smaller than 4.108 and
        // leaves about 1.5e-8. Dividing by it makes q huge without triggering the singular case.
        s.at(64, c) = 4.108f;
        theta.at(64, c) = -1.5707964f;
        w.at(64, c) = 1.0f;
    }
    TestMatrix<uint8_t> o[3] = {TestMatrix<uint8_t>(side, side), TestMatrix<uint8_t>(side, side),
                                TestMatrix<uint8_t>(side, side)};
    ASSERT_EQ(sthetaw_to_xyz(s.rows_ptr(), theta.rows_ptr(), w.rows_ptr(), o[0].rows_ptr(), o[1].rows_ptr(),
                             o[2].rows_ptr(), 0, 0, side, side),
              kOk);
    int mismatches = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const Pixel3<uint8_t> want = reference_sthetaw_to_xyz(s.at(r, c), theta.at(r, c), w.at(r, c));
            for (int k = 0; k < 3; ++k)
                if (o[k].at(r, c) != want.v[k] && ++mismatches < 5)
                    ADD_FAILURE() << "plane " << k << " S " << s.at(r, c) << " theta " << theta.at(r, c)
                                  << " W " << w.at(r, c);
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(Colorimetric, RoundTripsThroughTheFloatSpacesStayClose) {
    // The float spaces keep 24 bits and the way back truncates, so a pixel
    // may lose one grey level. Pixels with Y below the 0.01 floor are left
    // out (the floor changes them on purpose).
    std::mt19937 rng(3);
    const int n = 2000;
    TestMatrix<uint8_t> x(1, n), y(1, n), z(1, n), xo(1, n), yo(1, n), zo(1, n);
    for (int j = 0; j < n; ++j) {
        x.at(0, j) = uint8_t(rng() % 256);
        // Gives 3..255, and 3/255 is the first level above the floor. A nonzero Y also keeps y and
        // v away from 0, so no pixel becomes singular on the way back.
        y.at(0, j) = uint8_t(3 + rng() % 253);
        z.at(0, j) = uint8_t(rng() % 256);
    }
    TestMatrix<float> a(1, n), b(1, n), c(1, n);
    const struct {
        const char* name;
        ToFloat there;
        FromFloat back;
        int tolerance;
    } pairs[] = {{"xyY", xyz_to_xyy, xyy_to_xyz, 1},
                 {"uvY", xyz_to_uvy, uvy_to_xyz, 1},
                 {"UVW", xyz_to_uvw, uvw_to_xyz, 1},
                 {"U*V*W*", xyz_to_uvw_star, uvw_star_to_xyz, 1},
                 {"S theta W*", xyz_to_sthetaw, sthetaw_to_xyz, 1},
                 {"Lab", xyz_to_lab, lab_to_xyz, 1},
                 {"Luv", xyz_to_luv, luv_to_xyz, 1}};
    for (const auto& p : pairs) {
        ASSERT_EQ(p.there(x.rows_ptr(), y.rows_ptr(), z.rows_ptr(), a.rows_ptr(), b.rows_ptr(), c.rows_ptr(),
                          0, 0, 1, n),
                  kOk);
        ASSERT_EQ(p.back(a.rows_ptr(), b.rows_ptr(), c.rows_ptr(), xo.rows_ptr(), yo.rows_ptr(),
                         zo.rows_ptr(), 0, 0, 1, n),
                  kOk);
        // One worst difference is kept over all three planes, so a bad pair fails once under its
        // name instead of once per pixel.
        int worst = 0;
        for (int j = 0; j < n; ++j) {
            worst = std::max(worst, std::abs(int(xo.at(0, j)) - int(x.at(0, j))));
            worst = std::max(worst, std::abs(int(yo.at(0, j)) - int(y.at(0, j))));
            worst = std::max(worst, std::abs(int(zo.at(0, j)) - int(z.at(0, j))));
        }
        EXPECT_LE(worst, p.tolerance) << p.name;
    }
}

}  // namespace
