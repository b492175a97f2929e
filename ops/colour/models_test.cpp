/*
 * Checks the colour model conversions against hand-worked pixels, against slower formulas written
 * out in this file, and against their own inverses. Small tables of cases go to shared helpers,
 * while the larger tests fill whole planes, convert them in one call and compare each pixel with a
 * double-precision calculation. Forward conversions often supply the input of the inverse ones, so
 * realistic values are tested before rows of odd values replace part of the planes. Thread count,
 * operation limits and vector target are settings outside the image data, and a test that changes
 * them has to do so before the calls they should affect.
 */
#include "ops/colour/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "hwy/targets.h"
#include "ops/colour/colorimetric.h"
#include "ops/colour/conversion_checks.h"
#include "ops/test_threads.h"

namespace {

using Image = TestMatrix<uint8_t>;
using Floats = TestMatrix<float>;

TEST(Models, EveryThreePlaneRoutineKeepsTheContractOnAnyThreadCount) {
    // The routines are split over three arrays because NamedConversion fixes one input and one
    // output element type; here both sides are bytes.
    const NamedConversion<uint8_t, uint8_t> bytes[] = {{"rgb_to_cmy", rgb_to_cmy},
                                                       {"cmy_to_rgb", cmy_to_rgb},
                                                       {"rgb_to_yiq", rgb_to_yiq},
                                                       {"yiq_to_rgb", yiq_to_rgb}};
    expect_conversion_contracts(bytes);
    const NamedConversion<uint8_t, float> forward[] = {
        {"rgb_to_hsi", rgb_to_hsi}, {"rgb_to_hsv", rgb_to_hsv}, {"rgb_to_hls", rgb_to_hls}};
    expect_conversion_contracts(forward);
    const NamedConversion<float, uint8_t> inverse[] = {
        {"hsi_to_rgb", hsi_to_rgb}, {"hsv_to_rgb", hsv_to_rgb}, {"hls_to_rgb", hls_to_rgb}};
    expect_conversion_contracts(inverse);
}

TEST(Models, LargeRegionsGiveTheBitsOfTheirRowsOnEveryCore) {
    // xyz_to_sthetaw can join the RGB routines because it too takes three byte planes and gives
    // three float planes.
    const NamedConversion<uint8_t, float> forward[] = {{"rgb_to_hsi", rgb_to_hsi},
                                                       {"rgb_to_hsv", rgb_to_hsv},
                                                       {"rgb_to_hls", rgb_to_hls},
                                                       {"xyz_to_sthetaw", xyz_to_sthetaw}};
    expect_large_regions_as_rows(forward);
}

TEST(Models, CmyAndYiqFigures) {
    // Expected levels are truncated, not rounded: the blue of 78.8 is 78 and the red plane value
    // of 53.805 is 53. Results below 0 give 0 and those above 255 give 255.
    const ByteCase cases[] = {
        {"cmy", rgb_to_cmy, {255, 0, 10}, {0, 255, 245}},
        {"cmy back", cmy_to_rgb, {0, 255, 245}, {255, 0, 10}},
        // 149.685 truncated; I and Q negative.
        {"yiq green", rgb_to_yiq, {0, 255, 0}, {149, 0, 0}},
        {"yiq red", rgb_to_yiq, {255, 0, 0}, {76, 151, 53}},  // 76.245, 151.98, 53.805
        {"yiq white", rgb_to_yiq, {255, 255, 255}, {255, 0, 0}},
        {"rgb from yiq", yiq_to_rgb, {100, 50, 20}, {160, 73, 78}},  // 160.22, 73.41, 78.8
        {"rgb from yiq limited", yiq_to_rgb, {200, 255, 0}, {255, 130, 0}},
    };
    expect_byte_pixels(cases);
}

TEST(Models, CmykFiguresAndWrap) {
    Image r({{200, 0, 255, 7}}), g({{100, 0, 255, 7}}), b({{50, 0, 255, 7}});
    Image c(1, 4), m(1, 4), y(1, 4), k(1, 4);
    ASSERT_EQ(rgb_to_cmyk(r.rows_ptr(), g.rows_ptr(), b.rows_ptr(), c.rows_ptr(), m.rows_ptr(), y.rows_ptr(),
                          k.rows_ptr(), 0, 0, 1, 4),
              kOk);
    // K is 255 minus the largest component, and the other inks are what remains. For (200, 100,
    // 50), K = 55, so C = 255 - 200 - 55 = 0, M = 255 - 100 - 55 = 100 and Y = 255 - 50 - 55 =
    // 150. On a grey pixel such as (7, 7, 7) only K = 248 is left.
    EXPECT_EQ(c, Image({{0, 0, 0, 0}}));
    EXPECT_EQ(m, Image({{100, 0, 0, 0}}));
    EXPECT_EQ(y, Image({{150, 0, 0, 0}}));
    EXPECT_EQ(k, Image({{55, 255, 0, 248}}));

    Image ro(1, 4), go(1, 4), bo(1, 4);
    ASSERT_EQ(cmyk_to_rgb(c.rows_ptr(), m.rows_ptr(), y.rows_ptr(), k.rows_ptr(), ro.rows_ptr(),
                          go.rows_ptr(), bo.rows_ptr(), 0, 0, 1, 4),
              kOk);
    // The way back is 255 - (C + K). Planes made by rgb_to_cmyk have C + K = 255 - R, which is at
    // most 255, so the sum cannot wrap and the original returns exactly.
    EXPECT_EQ(ro, r);
    EXPECT_EQ(go, g);
    EXPECT_EQ(bo, b);

    // Planes that do not come from rgb_to_cmyk: C + K is taken modulo 256.
    Image c2({{200, 255}}), m2({{0, 1}}), y2({{56, 0}}), k2({{100, 1}}), r2(1, 2), g2(1, 2), b2(1, 2);
    ASSERT_EQ(cmyk_to_rgb(c2.rows_ptr(), m2.rows_ptr(), y2.rows_ptr(), k2.rows_ptr(), r2.rows_ptr(),
                          g2.rows_ptr(), b2.rows_ptr(), 0, 0, 1, 2),
              kOk);
    EXPECT_EQ(r2, Image({{211, 255}}));  // 300 mod 256 = 44; 256 mod 256 = 0
    // These sums stay below 256 and do not wrap: 0 + 100 gives 155, and 1 + 1 gives 253.
    EXPECT_EQ(g2, Image({{155, 253}}));
    EXPECT_EQ(b2, Image({{99, 254}}));
}

TEST(Models, CmykPairKeepsTheContractOnAnyThreadCount) {
    // Set before any conversion and kept until the last call of the test, so the rejected, partial
    // and in-place calls all run under the same limits.
    set_operation_limits(2, 2, 15, 15, 256);
    std::mt19937 rng(9);
    const int rows = 3, cols = 600;
    Image r = random_bytes(rows, cols, rng), g = random_bytes(rows, cols, rng),
          b = random_bytes(rows, cols, rng), k0 = random_bytes(rows, cols, rng);
    // The filler 77 makes a write visible: a plane or pixel that a call must leave alone still
    // holds it afterwards.
    Image c(rows, cols, 77), m(rows, cols, 77), y(rows, cols, 77), k(rows, cols, 77);
    const Image untouched(rows, cols, 77);
    uint8_t** rgb[3] = {r.rows_ptr(), g.rows_ptr(), b.rows_ptr()};
    uint8_t** cmyk[4] = {c.rows_ptr(), m.rows_ptr(), y.rows_ptr(), k.rows_ptr()};
    // Each of the seven pointers is null once. The same array serves both directions, with the
    // first three as inputs and the last four as outputs for rgb_to_cmyk and the roles swapped for
    // cmyk_to_rgb, so a null is tried in each position of both.
    for (int n = 0; n < 7; ++n) {
        uint8_t** p[7] = {rgb[0], rgb[1], rgb[2], cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
        p[n] = nullptr;
        EXPECT_EQ(rgb_to_cmyk(p[0], p[1], p[2], p[3], p[4], p[5], p[6], 0, 0, 1, 1), kNullMatrix) << n;
        EXPECT_EQ(cmyk_to_rgb(p[3], p[4], p[5], p[6], p[0], p[1], p[2], 0, 0, 1, 1), kNullMatrix) << n;
    }
    // The region is first row, first column, end row, end column, with the ends excluded. Here
    // column 2 starts past end column 1; the later calls try a negative row, a row past its end
    // and a negative column.
    EXPECT_EQ(rgb_to_cmyk(rgb[0], rgb[1], rgb[2], cmyk[0], cmyk[1], cmyk[2], cmyk[3], 0, 2, 1, 1),
              kBadRegion);
    EXPECT_EQ(rgb_to_cmyk(rgb[0], rgb[1], rgb[2], cmyk[0], cmyk[1], cmyk[2], cmyk[3], -1, 0, 1, 1),
              kBadRegion);
    EXPECT_EQ(cmyk_to_rgb(cmyk[0], cmyk[1], cmyk[2], cmyk[3], rgb[0], rgb[1], rgb[2], 2, 0, 1, 1),
              kBadRegion);
    EXPECT_EQ(cmyk_to_rgb(cmyk[0], cmyk[1], cmyk[2], cmyk[3], rgb[0], rgb[1], rgb[2], 0, -1, 1, 1),
              kBadRegion);
    // A call that returns an error must not have written anything, so the planes still equal the
    // filler.
    EXPECT_EQ(c, untouched);
    EXPECT_EQ(k, untouched);

    // A region beyond the image size, over several scan runs; in place the
    // black plane overwrites the fourth input and the colours the first.
    // Both on all threads (two bands of rows here).
    ThreadsForTest use(machine_thread_count());
    // Covers rows 1 and 2 and columns 2 to 598, leaving a border at the top, left and right that
    // must keep 77.
    ASSERT_EQ(rgb_to_cmyk(rgb[0], rgb[1], rgb[2], cmyk[0], cmyk[1], cmyk[2], cmyk[3], 1, 2, 3, cols - 1),
              kOk);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const bool inside = i >= 1 && j >= 2 && j < cols - 1;
            // Recomputed from the source planes with int arithmetic, so the expected value does
            // not depend on the k plane under test.
            const int black = 255 - std::max({r.at(i, j), g.at(i, j), b.at(i, j)});
            ASSERT_EQ(int(k.at(i, j)), inside ? black : 77) << i << "," << j;
            ASSERT_EQ(int(c.at(i, j)), inside ? 255 - r.at(i, j) - black : 77) << i << "," << j;
        }
    // The black plane is the random k0, not the k computed above, so C + K also passes 255 and the
    // modulo path is used. Copies are taken because the in-place call destroys its inputs.
    Image c_in = c, m_in = m, y_in = y, k_in = k0;
    Image back_r(rows, cols), back_g(rows, cols), back_b(rows, cols);
    ASSERT_EQ(cmyk_to_rgb(c.rows_ptr(), m.rows_ptr(), y.rows_ptr(), k0.rows_ptr(), back_r.rows_ptr(),
                          back_g.rows_ptr(), back_b.rows_ptr(), 0, 0, rows, cols),
              kOk);
    // Red is written over K, green over C and blue over M. A kernel that stored red before it had
    // read K for green and blue would differ from the separate-plane result above.
    ASSERT_EQ(cmyk_to_rgb(c_in.rows_ptr(), m_in.rows_ptr(), y_in.rows_ptr(), k_in.rows_ptr(), k_in.rows_ptr(),
                          c_in.rows_ptr(), m_in.rows_ptr(), 0, 0, rows, cols),
              kOk);
    EXPECT_EQ(k_in, back_r);
    EXPECT_EQ(c_in, back_g);
    EXPECT_EQ(m_in, back_b);
    // Comes after the last conversion, because the limits chosen at the start must hold for the
    // in-place call too.
    set_operation_limits(-1, -1, -1, -1, -1);
}

struct ForwardCase {
    const char* name;
    ToFloat f;
    uint8_t in[3];
    double out[3];
};

TEST(Models, HsiHsvHlsFigures) {
    const double grey = 128.0 / 255.0;
    // A hue of -1 means that the pixel has none. For (100, 0, 50) red is largest and the spread is
    // 100, so the hue is 60 x (0 - 50) / 100 = -30, which becomes 330. For HSI the hue is an angle
    // in radians, and a pixel with G = B takes plus or minus a quarter turn.
    const ForwardCase cases[] = {
        {"hls grey", rgb_to_hls, {128, 128, 128}, {-1, grey, 0}},
        {"hls red", rgb_to_hls, {255, 0, 0}, {0, 0.5, 1}},
        {"hls green", rgb_to_hls, {0, 255, 0}, {120, 0.5, 1}},
        // L above 0.5: S = d / (2 - max - min).
        {"hls pale blue", rgb_to_hls, {204, 204, 255}, {240, 229.5 / 255, 51.0 / 51}},
        {"hls magenta dark", rgb_to_hls, {100, 0, 50}, {330, 50.0 / 255, 1}},
        {"hsv red", rgb_to_hsv, {255, 0, 0}, {0, 1, 1}},
        {"hsv blue", rgb_to_hsv, {0, 0, 255}, {240, 1, 1}},
        {"hsv black", rgb_to_hsv, {0, 0, 0}, {-1, 0, 0}},
        {"hsv grey", rgb_to_hsv, {9, 9, 9}, {-1, 0, 9.0 / 255}},
        {"hsv red to magenta", rgb_to_hsv, {200, 100, 150}, {330, 0.5, 200.0 / 255}},
        // The rounded coefficients leave b = 0.002 on the grey axis.
        {"hsi grey", rgb_to_hsi, {128, 128, 128}, {1.570796327, 0.002048, 221.7024}},
        {"hsi black", rgb_to_hsi, {0, 0, 0}, {1.570796327, 0, 0}},
        {"hsi green", rgb_to_hsi, {0, 255, 0}, {std::atan(-104.1012 / 180.3105), 208.20407, 147.22425}},
    };
    for (const auto& c : cases) {
        const Pixel3<float> got = convert_pixel(c.f, c.in[0], c.in[1], c.in[2]);
        // The tolerance is absolute up to 1 and relative above it: 2e-6 for a saturation of 0.5,
        // but about 4.4e-4 for an intensity of 221.7, since a float has fewer decimals left there.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got.v[k], c.out[k], 2e-6 * std::max(1.0, std::fabs(c.out[k])))
                << c.name << " plane " << k;
    }
}

TEST(Models, InverseFiguresAndHueRules) {
    // In sector 3 the planes are p, q and V. A hue of 210 with S = 0.5 gives f = 0.5, p = 0.5 and
    // q = 0.75, so the bytes are 127, 191 and 255. With an infinite V and S = 1, p and t are
    // infinity times 0, which is NaN and becomes 0, while V itself is limited to 255.
    const InverseCase cases[] = {
        // 0.50196 x 255 = 128.0
        {"hls grey", hls_to_rgb, {-1, 128.0f / 255, 0}, {128, 128, 128}},
        {"hls S = 0, hue not -1", hls_to_rgb, {0, 0.5f, 0}, {0, 0, 0}},
        {"hls red", hls_to_rgb, {0, 0.5f, 1}, {255, 0, 0}},
        {"hls green", hls_to_rgb, {120, 0.5f, 1}, {0, 255, 0}},
        {"hls light", hls_to_rgb, {240, 0.75f, 1}, {127, 127, 255}},
        {"hls ramp", hls_to_rgb, {30, 0.5f, 1}, {255, 127, 0}},
        {"hsv 360 is 0", hsv_to_rgb, {360, 1, 1}, {255, 0, 0}},
        {"hsv grey", hsv_to_rgb, {-1, 0, 0.5f}, {127, 127, 127}},
        {"hsv S = 0, hue not -1", hsv_to_rgb, {10, 0, 0.5f}, {0, 0, 0}},
        {"hsv sector 1", hsv_to_rgb, {90, 1, 1}, {127, 255, 0}},
        {"hsv sector 3", hsv_to_rgb, {210, 0.5f, 1}, {127, 191, 255}},
        {"hsv sector 5", hsv_to_rgb, {330, 1, 1}, {255, 0, 127}},
        // Hues outside 0..360 are taken modulo 360.
        {"hsv 840", hsv_to_rgb, {840, 1, 1}, {0, 255, 0}},
        {"hsv -240", hsv_to_rgb, {-240, 1, 1}, {0, 255, 0}},
        {"hsv -720", hsv_to_rgb, {-720, 1, 1}, {255, 0, 0}},
        {"hsv just below 0", hsv_to_rgb, {-1e-6f, 1, 1}, {255, 0, 0}},
        {"hsv NaN hue", hsv_to_rgb, {kNaN, 1, 1}, {0, 0, 0}},
        {"hsv infinite hue", hsv_to_rgb, {kInf, 1, 1}, {0, 0, 0}},
        {"hsv NaN value", hsv_to_rgb, {0, 1, kNaN}, {0, 0, 0}},
        {"hsv infinite value", hsv_to_rgb, {0, 1, kInf}, {255, 0, 0}},
        // m = 254.9998 is truncated.
        {"hsi white", hsi_to_rgb, {0, 0, float(0.57735 * 765)}, {254, 254, 254}},
        {"hsi red", hsi_to_rgb, {1.570796327f, 208.1578f, 147.22425f}, {254, 0, 0}},
        {"hsi NaN", hsi_to_rgb, {kNaN, 1, 100}, {0, 0, 0}},
    };
    // Ramp values end in a half surprisingly often, and truncation decides them: 0.5 x 255 = 127.5
    // gives 127.
    expect_byte_pixels(cases);
}

TEST(Models, RareHuesAmongPlainOnesGetTheirOwnResults) {
    // Hues outside the circle and angles beyond the fast reduction are
    // redone after the run; each pixel must still equal its one-pixel call.
    const float hues[] = {10, 400, kNaN, -30, 360, -1, 1e9f, -kInf, 200, -1e9f, 359.5f};
    // The hue, saturation and value patterns have periods 11, 7 and 5, so a combination repeats
    // only after 385 pixels. With 300 pixels each is different, and a result stored at the wrong
    // place is more likely to show.
    const int n = 300;
    Floats h(1, n), s(1, n), v(1, n);
    for (int j = 0; j < n; ++j) {
        h.at(0, j) = hues[j % 11];
        // Zero saturation falls on each seventh pixel, so the grey-or-black rule meets both
        // ordinary and rare hues within the same run.
        s.at(0, j) = (j % 7) ? 0.75f : 0.0f;
        v.at(0, j) = 0.5f + float(j % 5) / 10.0f;
    }
    // The same planes go through both routines although HSV reads the hue in degrees and HSI in
    // radians; 1e9 and the infinities are out of the ordinary for both.
    for (FromFloat f : {hsv_to_rgb, hsi_to_rgb}) {
        Image r(1, n), g(1, n), b(1, n);
        ASSERT_EQ(
            f(h.rows_ptr(), s.rows_ptr(), v.rows_ptr(), r.rows_ptr(), g.rows_ptr(), b.rows_ptr(), 0, 0, 1, n),
            kOk);
        for (int j = 0; j < n; ++j) {
            // The one-pixel call is the yardstick, so this shows that position in the run and
            // neighbouring pixels do not matter, not that the value itself is right.
            const Pixel3<uint8_t> want = convert_pixel(f, h.at(0, j), s.at(0, j), v.at(0, j));
            ASSERT_EQ(r.at(0, j), want.v[0]) << j;
            ASSERT_EQ(g.at(0, j), want.v[1]) << j;
            ASSERT_EQ(b.at(0, j), want.v[2]) << j;
        }
    }
    // The modulo rule itself: 400 is 40, -30 is 330.
    auto hsv = [](float hue, float sat, float val) {
        return convert_pixel(FromFloat(hsv_to_rgb), hue, sat, val);
    };
    // The plane compared is the one that varies with hue in its sector: green carries t at 40
    // degrees, and blue carries q at 330. Red is the full value in both and would prove nothing.
    EXPECT_EQ(hsv(400, 1, 1).v[1], hsv(40, 1, 1).v[1]);
    EXPECT_EQ(hsv(-30, 1, 1).v[2], hsv(330, 1, 1).v[2]);
    // A hue of -1 with S other than 0 is used as it stands: sector 0 with
    // f = -1/60, so t = 1 - 0.5 (1 + 1/60) and the green plane is 125.
    const Pixel3<uint8_t> odd = hsv(-1, 0.5f, 1);
    // Converting -1/60 to int truncates towards 0, which is why the sector is 0 and not -1. Then t
    // = 0.49167 gives 125.375, and p = 0.5 gives 127.5.
    EXPECT_EQ(int(odd.v[0]), 255);
    EXPECT_EQ(int(odd.v[1]), 125);
    EXPECT_EQ(int(odd.v[2]), 127);
}

// hsi_to_rgb as written, with the library sine and cosine.
Pixel3<uint8_t> reference_hsi_to_rgb(float h, float s, float i) {
    // Written as !(v > 0) so that NaN, which fails the comparison, becomes 0 together with the
    // negative values.
    auto byte = [](double v) { return uint8_t(!(v > 0) ? 0 : v >= 255 ? 255 : int(v)); };
    // The angle is widened to double first so that the double-precision sine and cosine are used.
    const double m = 0.57735 * i, sn = s * std::sin(double(h)), cs = s * std::cos(double(h));
    return {{byte(m + 0.816496 * sn), byte(m + 0.7071 * cs - 0.40824 * sn),
             byte(m - 0.7071 * cs - 0.40824 * sn)}};
}

TEST(Models, HsiToRgbGivesTheBytesOfTheLibrarySineAndCosine) {
    // Round trips put many results within 1e-4 of a whole level; wide random
    // planes, angles at the quadrant ends and beyond the fast reduction,
    // non-finite values and huge saturations take the other paths.
    std::mt19937 rng(21);
    const int side = 256;
    Image p[3];
    for (auto& img : p) img = random_bytes(side, side, rng);
    Floats h(side, side), s(side, side), in(side, side);
    // The hue, saturation and intensity of random pixels fill the planes first; only the first 64
    // rows are replaced below, so 192 rows remain a true round trip.
    ASSERT_EQ(rgb_to_hsi(p[0].rows_ptr(), p[1].rows_ptr(), p[2].rows_ptr(), h.rows_ptr(), s.rows_ptr(),
                         in.rows_ptr(), 0, 0, side, side),
              kOk);
    std::uniform_real_distribution<float> angle(-10, 10), level(-300, 600);
    const float odd[] = {0.0f,        -0.0f, 1.5707964f, -1.5707964f, 3.1415927f, 4.712389f,
                         99999992.0f, 1e8f,  -3e9f,      kNaN,        kInf,       -kInf,
                         1e-40f,      1e30f, -1e30f,     255.0f,      0.5f};
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < side; ++c) {
            // Rows 0 to 15 have random angles and saturations, rows 16 to 31 random angles with
            // odd saturations, and rows 32 to 63 odd values in both. The index 17 is the length of
            // the odd array.
            h.at(r, c) = r < 32 ? angle(rng) : odd[rng() % 17];
            s.at(r, c) = r < 16 ? level(rng) : odd[rng() % 17];
            // Each third row takes odd intensities, so NaN and infinity also arrive through m
            // while the angle is an ordinary one.
            in.at(r, c) = r % 3 == 0 ? odd[rng() % 17] : level(rng);
        }
    Image o[3] = {Image(side, side), Image(side, side), Image(side, side)};
    ASSERT_EQ(hsi_to_rgb(h.rows_ptr(), s.rows_ptr(), in.rows_ptr(), o[0].rows_ptr(), o[1].rows_ptr(),
                         o[2].rows_ptr(), 0, 0, side, side),
              kOk);
    int mismatches = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const Pixel3<uint8_t> want = reference_hsi_to_rgb(h.at(r, c), s.at(r, c), in.at(r, c));
            // The counter rises only on a mismatch, because && stops at the first false operand,
            // and it keeps counting after the fourth printed failure.
            for (int k = 0; k < 3; ++k)
                if (o[k].at(r, c) != want.v[k] && ++mismatches < 5)
                    ADD_FAILURE() << "plane " << k << " H " << h.at(r, c) << " S " << s.at(r, c) << " I "
                                  << in.at(r, c);
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(Models, RgbToHsiIsTheLibraryArcTangentAndRootForEveryPixel) {
    // Every 8-bit triple, one red level at a time.
    const int side = 256;
    Image r(side, side), g(side, side), b(side, side);
    // Green is the row and blue the column, so one image holds the 65536 pairs for a red level,
    // and 256 passes cover 16777216 triples.
    g.generate([](int i, int) { return uint8_t(i); });
    b.generate([](int, int j) { return uint8_t(j); });
    Floats h(side, side), s(side, side), in(side, side);
    int mismatches = 0;
    for (int red = 0; red < 256; ++red) {
        r.generate([red](int, int) { return uint8_t(red); });
        ASSERT_EQ(rgb_to_hsi(r.rows_ptr(), g.rows_ptr(), b.rows_ptr(), h.rows_ptr(), s.rows_ptr(),
                             in.rows_ptr(), 0, 0, side, side),
                  kOk);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                // The differences and sums are formed in int and are exact before the
                // multiplication, so a is zero exactly where green equals blue.
                const double a = 0.7071 * double(i - j), c = 0.816496 * red - 0.40824 * double(i + j);
                // The arc tangent only covers half a turn; adding pi for a < 0 gives the other
                // half, and the hue runs from -pi/2 to 3pi/2. With a = 0 the quotient is undefined
                // and the sign of c decides: red 0 with green and blue 255 gives -pi/2.
                const double want = a > 0   ? std::atan(c / a)
                                    : a < 0 ? 3.141592654 + std::atan(c / a)
                                            : (c >= 0 ? 1.570796327 : -1.570796327);
                // The comparison is exact after narrowing to float, so one unit in the last place
                // counts as a mismatch.
                const bool same = h.at(i, j) == float(want) &&
                                  s.at(i, j) == float(std::sqrt(a * a + c * c)) &&
                                  in.at(i, j) == float(0.57735 * double(red + i + j));
                if (!same && ++mismatches < 5) ADD_FAILURE() << "RGB " << red << " " << i << " " << j;
            }
    }
    EXPECT_EQ(mismatches, 0);
}

// hsv_to_rgb and hls_to_rgb step by step as the models define them.
uint8_t reference_byte(double v) {
    // The limits are tested before the conversion because turning a double outside the int range
    // into int is undefined in C++.
    return uint8_t(!(v > 0) ? 0 : v >= 255 ? 255 : int(v));
}

Pixel3<uint8_t> reference_hsv_to_rgb(float hf, float sf, float vf) {
    double H = hf;
    const double S = sf, V = vf;
    // A hue that is NaN or infinite gives black before fmod or the sector index can see it.
    if (!std::isfinite(H)) return {{0, 0, 0}};
    // -1 is exempt because it marks a pixel without hue. fmod keeps the sign of its operand, so a
    // negative remainder needs one more turn: -30 becomes 330, 840 becomes 120, and -720 becomes
    // -0, which needs none.
    if (H != -1 && (H < 0 || H > 360)) H = std::fmod(H, 360.0) + (std::fmod(H, 360.0) < 0 ? 360 : 0);
    double rgb[3];
    if (S == 0) {
        rgb[0] = rgb[1] = rgb[2] = H == -1 ? V : 0;
    } else {
        // Without this, 360 would give sector 6, past the six rows of the table. It also catches a
        // tiny negative hue whose sum with 360 rounds to 360.
        if (H == 360) H = 0;
        const double hh = H / 60;
        const int i = int(hh);
        // f is the position within the sector. p is the lowest level, q falls from V to p as f
        // grows, and t rises from p to V.
        const double f = hh - i, p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
        const double table[6][3] = {{V, t, p}, {q, V, p}, {p, V, t}, {p, q, V}, {t, p, V}, {V, p, q}};
        for (int k = 0; k < 3; ++k) rgb[k] = table[i][k];
    }
    return {{reference_byte(rgb[0] * 255), reference_byte(rgb[1] * 255), reference_byte(rgb[2] * 255)}};
}

double reference_hls_value(double p, double q, double h) {
    // At most one turn is removed or added. A hue of 800 plus 120 is 920, becomes 560 and ends in
    // the last case as p, where a full modulo would have given 200 and the falling ramp.
    if (h > 360) h -= 360;
    if (h < 0) h += 360;
    if (h < 60) return p + (q - p) * h / 60;
    if (h < 180) return q;
    if (h < 240) return p + (q - p) * (240 - h) / 60;
    return p;
}

Pixel3<uint8_t> reference_hls_to_rgb(float hf, float lf, float sf) {
    const double H = hf, L = lf, S = sf;
    // Grey needs a separate case because it depends on the hue being -1; any other hue with S = 0
    // gives black, whatever L is.
    if (S == 0) {
        const uint8_t grey = reference_byte((H == -1 ? L : 0) * 255);
        return {{grey, grey, grey}};
    }
    // m2 is the highest level and m1 the lowest, placed evenly about L. For L = 0.75 and S = 1, m2
    // = 0.75 + 1 - 0.75 = 1 and m1 = 0.5, so a hue of 240 gives 127, 127, 255.
    const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S, m1 = 2 * L - m2;
    return {{reference_byte(reference_hls_value(m1, m2, H + 120) * 255),
             reference_byte(reference_hls_value(m1, m2, H) * 255),
             reference_byte(reference_hls_value(m1, m2, H - 120) * 255)}};
}

TEST(Models, HsvAndHlsToRgbFollowTheStepByStepDefinitions) {
    // Round trips from every hue sector, then random reals over and beyond
    // the ranges with the special hues, zero saturations and non-finite
    // values among them.
    std::mt19937 rng(23);
    const int side = 256;
    Image p[3];
    for (auto& img : p) img = random_bytes(side, side, rng);
    // The reference takes its three values in plane order, so the HLS one receives lightness
    // before saturation, just as rgb_to_hls writes them.
    const struct {
        const char* name;
        ToFloat there;
        FromFloat back;
        Pixel3<uint8_t> (*reference)(float, float, float);
    } pairs[] = {{"hsv", rgb_to_hsv, hsv_to_rgb, reference_hsv_to_rgb},
                 {"hls", rgb_to_hls, hls_to_rgb, reference_hls_to_rgb}};
    std::uniform_real_distribution<float> hue(-800, 800), unit(-0.5f, 1.5f);
    const float odd[] = {-1.0f,      0.0f,   -0.0f,  60.0f, 120.0f, 180.0f, 240.0f, 300.0f, 360.0f,
                         359.99997f, -1e-6f, 720.0f, kNaN,  kInf,   -kInf,  1e30f,  0.5f,   1.0f};
    for (const auto& pair : pairs) {
        // New planes for each pair, so the odd values written for HSV do not reach the HLS round
        // trip.
        Floats m[3] = {Floats(side, side), Floats(side, side), Floats(side, side)};
        ASSERT_EQ(pair.there(p[0].rows_ptr(), p[1].rows_ptr(), p[2].rows_ptr(), m[0].rows_ptr(),
                             m[1].rows_ptr(), m[2].rows_ptr(), 0, 0, side, side),
                  kOk);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < side; ++c)
                for (int k = 0; k < 3; ++k) {
                    const bool is_hue = k == 0;
                    // About a quarter of the values come from the odd list on each plane, not only
                    // on the hue, so saturations of exactly 0 and non-finite values or lightnesses
                    // occur as well. The index 18 is the length of that list.
                    m[k].at(r, c) = rng() % 4 == 0 ? odd[rng() % 18] : (is_hue ? hue(rng) : unit(rng));
                }
        Image o[3] = {Image(side, side), Image(side, side), Image(side, side)};
        ASSERT_EQ(pair.back(m[0].rows_ptr(), m[1].rows_ptr(), m[2].rows_ptr(), o[0].rows_ptr(),
                            o[1].rows_ptr(), o[2].rows_ptr(), 0, 0, side, side),
                  kOk);
        int mismatches = 0;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const Pixel3<uint8_t> want = pair.reference(m[0].at(r, c), m[1].at(r, c), m[2].at(r, c));
                for (int k = 0; k < 3; ++k)
                    if (o[k].at(r, c) != want.v[k] && ++mismatches < 5)
                        ADD_FAILURE() << pair.name << " plane " << k << " in " << m[0].at(r, c) << " "
                                      << m[1].at(r, c) << " " << m[2].at(r, c);
            }
        EXPECT_EQ(mismatches, 0) << pair.name;
    }
}

TEST(Models, RgbToHsvAndHlsFollowTheStepByStepDefinitionsForEveryPixel) {
    // Every 8-bit triple, one red level at a time, on every vector target
    // (with fused multiply-adds the run divides by 255 without dividing).
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    for (int64_t target : targets) {
        SCOPED_TRACE(hwy::TargetName(target));
        // Limits Highway's dispatch to one target, so each instruction set the machine supports is
        // run and not just the best one.
        hwy::SetSupportedTargetsForTest(target);
        const int side = 256;
        Image r(side, side), g(side, side), b(side, side);
        g.generate([](int i, int) { return uint8_t(i); });
        b.generate([](int, int j) { return uint8_t(j); });
        Floats hsv[3] = {Floats(side, side), Floats(side, side), Floats(side, side)};
        Floats hls[3] = {Floats(side, side), Floats(side, side), Floats(side, side)};
        int mismatches = 0;
        for (int red = 0; red < 256; ++red) {
            r.generate([red](int, int) { return uint8_t(red); });
            ASSERT_EQ(rgb_to_hsv(r.rows_ptr(), g.rows_ptr(), b.rows_ptr(), hsv[0].rows_ptr(),
                                 hsv[1].rows_ptr(), hsv[2].rows_ptr(), 0, 0, side, side),
                      kOk);
            ASSERT_EQ(rgb_to_hls(r.rows_ptr(), g.rows_ptr(), b.rows_ptr(), hls[0].rows_ptr(),
                                 hls[1].rows_ptr(), hls[2].rows_ptr(), 0, 0, side, side),
                      kOk);
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j) {
                    const double rr = red / 255.0, gg = i / 255.0, bb = j / 255.0;
                    const double mx = std::max({rr, gg, bb}), mn = std::min({rr, gg, bb}), d = mx - mn;
                    double hue = -1;
                    if (mx != mn) {
                        // Ties are settled in the order red, green, blue. Yellow (255, 255, 0)
                        // uses the red formula: (1 - 0) / 1 = 1, hence 60 degrees.
                        hue = rr == mx ? (gg - bb) / d : gg == mx ? 2 + (bb - rr) / d : 4 + (rr - gg) / d;
                        hue *= 60;
                        if (hue < 0) hue += 360;
                    }
                    const double l = (mx + mn) / 2;
                    // The two denominators agree at l = 0.5, where mx + mn = 1, so the choice of
                    // side there does not matter. Greys are taken out first because white would
                    // divide by 2 - 1 - 1 = 0.
                    const double hls_s = mx == mn ? 0 : l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
                    const double hsv_s = mx == 0 ? 0 : d / mx;
                    // Both hues are -1 on greys, but HSV gets there through a saturation of 0,
                    // which includes black, where d / mx would be 0 / 0.
                    const bool same = hsv[0].at(i, j) == float(hsv_s == 0 ? -1 : hue) &&
                                      hsv[1].at(i, j) == float(hsv_s) && hsv[2].at(i, j) == float(mx) &&
                                      hls[0].at(i, j) == float(hue) && hls[1].at(i, j) == float(l) &&
                                      hls[2].at(i, j) == float(hls_s);
                    if (!same && ++mismatches < 5) ADD_FAILURE() << "RGB " << red << " " << i << " " << j;
                }
        }
        EXPECT_EQ(mismatches, 0);
    }
    // Passing 0 removes the restriction, so tests that run later in this process get the normal
    // choice of target again.
    hwy::SetSupportedTargetsForTest(0);
}

TEST(Models, HlsValueBringsTheHueIntoTheCircleOnce) {
    // With p = 0.2 and q = 0.8, a hue of 30 is halfway up the rising ramp and 210 halfway down the
    // falling one, so both give 0.5. 480 becomes 120 and gives q; 720 becomes 360, which falls in
    // the last case and gives p.
    const struct {
        double h, value;
    } cases[] = {{-330, 0.5}, {-120, 0.2}, {0, 0.2},   {30, 0.5},  {60, 0.8},  {179, 0.8},
                 {210, 0.5},  {240, 0.2},  {359, 0.2}, {390, 0.5}, {480, 0.8}, {720, 0.2}};
    for (const auto& c : cases) EXPECT_NEAR(hls_value(0.2, 0.8, c.h), c.value, 1e-12) << c.h;
}

// Largest difference between a random image and its round trip.
template <typename Mid>
int round_trip_error(Conversion<uint8_t, Mid> there, Conversion<Mid, uint8_t> back, unsigned seed) {
    // The template parameter is the element type of the intermediate planes, float or byte, so one
    // function serves HSV, HLS, HSI and CMY. The fixed seed makes a failure repeatable.
    const int side = 256;
    std::mt19937 rng(seed);
    Image p[3];
    for (auto& img : p) img = random_bytes(side, side, rng);
    // A few greys and primaries among the random pixels.
    for (int v = 0; v < 256; ++v) p[0].at(0, v) = p[1].at(0, v) = p[2].at(0, v) = uint8_t(v);
    // Row 1 runs from pure blue at (0, 0, 255) to magenta at (255, 0, 255), with green held at its
    // lowest.
    for (int v = 0; v < 256; ++v) p[0].at(1, v) = uint8_t(v), p[1].at(1, v) = 0, p[2].at(1, v) = 255;
    TestMatrix<Mid> m[3] = {TestMatrix<Mid>(side, side), TestMatrix<Mid>(side, side),
                            TestMatrix<Mid>(side, side)};
    Image q[3] = {Image(side, side), Image(side, side), Image(side, side)};
    // EXPECT is used because the fatal ASSERT macros can only stand in functions that return void,
    // and this one returns the error.
    EXPECT_EQ(there(p[0].rows_ptr(), p[1].rows_ptr(), p[2].rows_ptr(), m[0].rows_ptr(), m[1].rows_ptr(),
                    m[2].rows_ptr(), 0, 0, side, side),
              kOk);
    EXPECT_EQ(back(m[0].rows_ptr(), m[1].rows_ptr(), m[2].rows_ptr(), q[0].rows_ptr(), q[1].rows_ptr(),
                   q[2].rows_ptr(), 0, 0, side, side),
              kOk);
    int worst = 0;
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < p[k].data.size(); ++i)
            worst = std::max(worst, std::abs(int(p[k].data[i]) - int(q[k].data[i])));
    return worst;
}

TEST(Models, RoundTripsOnRandomImages) {
    // One level is allowed because the inverse truncates: a result of 254.9998 comes back as 254.
    // CMY is whole-number subtraction from 255 and has to return exactly.
    EXPECT_LE(round_trip_error(rgb_to_hsv, hsv_to_rgb, 1), 1);
    EXPECT_LE(round_trip_error(rgb_to_hls, hls_to_rgb, 2), 1);
    EXPECT_LE(round_trip_error(rgb_to_hsi, hsi_to_rgb, 3), 1);
    EXPECT_EQ(round_trip_error(rgb_to_cmy, cmy_to_rgb, 4), 0);

    std::mt19937 rng(5);
    const int side = 256;
    Image r, g, b;
    for (Image* img : {&r, &g, &b}) *img = random_bytes(side, side, rng);
    Image c(side, side), m(side, side), y(side, side), k(side, side), r2(side, side), g2(side, side),
        b2(side, side);
    ASSERT_EQ(rgb_to_cmyk(r.rows_ptr(), g.rows_ptr(), b.rows_ptr(), c.rows_ptr(), m.rows_ptr(), y.rows_ptr(),
                          k.rows_ptr(), 0, 0, side, side),
              kOk);
    ASSERT_EQ(cmyk_to_rgb(c.rows_ptr(), m.rows_ptr(), y.rows_ptr(), k.rows_ptr(), r2.rows_ptr(),
                          g2.rows_ptr(), b2.rows_ptr(), 0, 0, side, side),
              kOk);
    EXPECT_EQ(r2, r);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(b2, b);
}

}  // namespace
