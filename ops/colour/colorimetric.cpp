// Colorimetric conversions to and from CIE XYZ; see colorimetric.h.
//
// Conversions from 8-bit XYZ look up every per-component quantity (X / 255,
// the floored Y', the cube roots and W*) in tables of 256 doubles built with
// the same expressions the per-pixel formulas use, so the results are the
// ones a direct evaluation gives, bit for bit, without a logarithm per pixel.
#include "ops/colour/colorimetric.h"

#include <cmath>

#include "ops/colour/colour_rules.h"
#include "ops/colour/pixel_formulas.h"
#include "ops/colour/trig.h"
#include "ops/colour/vector_runs.h"

namespace {

using namespace colour_pixels;

// The linear RGB pairs, on 0..255 values.
constexpr ColourMatrix kCieRgbToXyz{{{0.49, 0.31, 0.2}, {0.177, 0.813, 0.011}, {0.0, 0.01, 0.99}}};
// Inverse of kCieRgbToXyz to three decimals, so a round trip is only close: the first row times
// the first column of the forward matrix gives 1.00026, not 1. Changing one matrix means
// recomputing the other.
constexpr ColourMatrix kXyzToCieRgb{
    {{2.365, -0.896, -0.468}, {-0.515, 1.425, 0.088}, {0.005, -0.014, 1.009}}};
// The second row sums to 1, so a grey keeps its value as Y. The third sums to 1.183: white (255,
// 255, 255) gives Z = 301.665, more than a byte holds, so the brightest colours cannot survive a
// round trip exactly.
constexpr ColourMatrix kNtscRgbToXyz{{{0.607, 0.174, 0.201}, {0.299, 0.587, 0.114}, {0.0, 0.066, 1.117}}};
// Inverse of kNtscRgbToXyz, carried to about six decimals; the two have to be changed together.
constexpr ColourMatrix kXyzToNtscRgb{
    {{1.910364, -0.533748, -0.289289}, {-0.984377, 1.998384, -0.026818}, {0.058164, -0.118078, 0.89684}}};

}  // namespace

// Out-of-line entry to the inline form, so callers that link to it and loops that inline it share
// one definition of the angle.
double polar_angle(double x, double y) {
    return polar_angle_inline(x, y);
}

int16_t cie_rgb_to_xyz(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** x, uint8_t** y, uint8_t** z,
                       int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    // The matrix is a template argument, which is why it has to be constexpr; each conversion gets
    // its own instantiation. The status of the helper is returned unchanged, here and in the other
    // conversions.
    return convert_by_matrix<kCieRgbToXyz>(r, g, b, x, y, z, r0, c0, r1, c1);
}

int16_t xyz_to_cie_rgb(uint8_t** x, uint8_t** y, uint8_t** z, uint8_t** r, uint8_t** g, uint8_t** b,
                       int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return convert_by_matrix<kXyzToCieRgb>(x, y, z, r, g, b, r0, c0, r1, c1);
}

int16_t ntsc_rgb_to_xyz(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** x, uint8_t** y, uint8_t** z,
                        int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return convert_by_matrix<kNtscRgbToXyz>(r, g, b, x, y, z, r0, c0, r1, c1);
}

int16_t xyz_to_ntsc_rgb(uint8_t** x, uint8_t** y, uint8_t** z, uint8_t** r, uint8_t** g, uint8_t** b,
                        int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return convert_by_matrix<kXyzToNtscRgb>(x, y, z, r, g, b, r0, c0, r1, c1);
}

int16_t xyz_to_xyy(uint8_t** x, uint8_t** y, uint8_t** z, float** cx, float** cy, float** lum, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    // Fetched once before the pixels are visited; the lambda holds only a reference, which stays
    // valid because the conversion finishes before this function returns.
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, cx, cy, lum, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& xo, float& yo, float& lo) {
                                    const double X = t.unit[xv], Y = t.unit[yv], Z = t.unit[zv];
                                    // The entries are byte / 255 and never negative, so the sum is
                                    // zero only when all three bytes are. Bytes (51, 102, 102)
                                    // give 0.2 + 0.4 + 0.4 = 1, hence x = 0.2, y = 0.4 and
                                    // luminance 0.4.
                                    const double s = X + Y + Z;
                                    const bool singular = s == 0.0;
                                    // Black has no chromaticity; the selection skips the 0 / 0 and
                                    // stores zeros, which xyy_to_xyz turns back into black.
                                    xo = singular ? 0.0f : float(X / s);
                                    yo = singular ? 0.0f : float(Y / s);
                                    lo = singular ? 0.0f : float(Y);
                                });
}

int16_t xyy_to_xyz(float** cx, float** cy, float** lum, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(cx, cy, lum, x, y, z, r0, c0, r1, c1,
                                [](float xv, float yv, float lv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
                                    const double cxd = xv, cyd = yv, Y = lv;
                                    // Y / y recovers the sum X + Y + Z that the forward conversion
                                    // divided by. With (0.2, 0.4, 0.4) the ratio is 1, and the
                                    // bytes come from about 51, 102 and 102.
                                    const double ratio = Y / cyd;
                                    const bool singular = cyd == 0.0;
                                    // The three bytes are computed before the singular case is
                                    // selected, so with cyd = 0 byte_from_real is handed
                                    // infinities or NaN. It has to accept them; the results are
                                    // then discarded.
                                    const uint8_t bx = byte_from_real(cxd * ratio * 255.0);
                                    const uint8_t by = byte_from_real(Y * 255.0);
                                    const uint8_t bz = byte_from_real(ratio * (1.0 - cxd - cyd) * 255.0);
                                    xo = singular ? 0 : bx;
                                    yo = singular ? 0 : by;
                                    zo = singular ? 0 : bz;
                                });
}

int16_t xyz_to_uvy(uint8_t** x, uint8_t** y, uint8_t** z, float** u, float** v, float** lum, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, u, v, lum, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& uo, float& vo, float& lo) {
                                    const double X = t.unit[xv], Y = t.unit[yv], Z = t.unit[zv];
                                    // Zero only for black, as no term can be negative. X = Y = Z =
                                    // 1 gives d = 19, u = 4 / 19 and v = 6 / 19. The factor for v
                                    // is 6 here, while xyz_to_luv uses 9.
                                    const double d = X + 15.0 * Y + 3.0 * Z;
                                    const bool singular = d == 0.0;
                                    uo = singular ? 0.0f : float(4.0 * X / d);
                                    vo = singular ? 0.0f : float(6.0 * Y / d);
                                    lo = singular ? 0.0f : float(Y);
                                });
}

int16_t uvy_to_xyz(float** u, float** v, float** lum, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(u, v, lum, x, y, z, r0, c0, r1, c1,
                                [](float uv, float vv, float lv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
                                    xyz_from_uvy(uv, vv, lv, xo, yo, zo);
                                });
}

int16_t xyz_to_uvw(uint8_t** x, uint8_t** y, uint8_t** z, float** u, float** v, float** w, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, u, v, w, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& uo, float& vo, float& wo) {
                                    const double X = t.unit[xv], Y = t.unit[yv], Z = t.unit[zv];
                                    // Two thirds cut to nine digits. Writing 2.0 / 3.0 instead
                                    // could change the last bit of some outputs.
                                    uo = float(0.666666666 * X);
                                    vo = float(Y);
                                    // W can be negative: X = 1 with Y = Z = 0 gives -0.5. The
                                    // conversion is linear, so black needs no special case.
                                    wo = float(-0.5 * X + 1.5 * Y + 0.5 * Z);
                                });
}

int16_t uvw_to_xyz(float** u, float** v, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(u, v, w, x, y, z, r0, c0, r1, c1,
                                [](float uv, float vv, float wv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
                                    const double U = uv, V = vv, W = wv;
                                    // 382.5 is 255 * 1.5, undoing the two thirds on X.
                                    xo = byte_from_real(382.5 * U);
                                    yo = byte_from_real(255.0 * V);
                                    // Solves the forward W for Z: Z = 2 W + X - 3 Y, with X = 1.5
                                    // U. For U = 2/3, V = 1, W = 1.5 this is 1 - 3 + 3 = 1, which
                                    // is byte 255.
                                    zo = byte_from_real(255.0 * (1.5 * U - 3.0 * V + 2.0 * W));
                                });
}

int16_t xyz_to_uvw_star(uint8_t** x, uint8_t** y, uint8_t** z, float** u, float** v, float** w, int16_t r0,
                        int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, u, v, w, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& uo, float& vo, float& wo) {
                                    // W* depends on the Y byte alone. The same double goes into
                                    // starred_chroma and to the output, and is narrowed to float
                                    // only when stored.
                                    const double ws = t.w_star[yv];
                                    // Left unset here: starred_chroma has to assign both for every
                                    // pixel, black included.
                                    double us, vs;
                                    starred_chroma(t, xv, yv, zv, ws, us, vs);
                                    uo = float(us);
                                    vo = float(vs);
                                    wo = float(ws);
                                });
}

int16_t uvw_star_to_xyz(float** u, float** v, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                        int16_t c0, int16_t r1, int16_t c1) {
    // The arithmetic sits in the run function, not in a lambda here. It has to stay the inverse of
    // w_star and starred_chroma, so a change to either belongs in both places.
    return convert_three_plane_runs(u, v, w, x, y, z, r0, c0, r1, c1, run_uvw_star_to_xyz);
}

int16_t xyz_to_sthetaw(uint8_t** x, uint8_t** y, uint8_t** z, float** s, float** theta, float** w, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_plane_runs(x, y, z, s, theta, w, r0, c0, r1, c1, run_xyz_to_sthetaw);
}

int16_t sthetaw_to_xyz(float** s, float** theta, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_plane_runs(s, theta, w, x, y, z, r0, c0, r1, c1, run_sthetaw_to_xyz);
}

int16_t xyz_to_lab(uint8_t** x, uint8_t** y, uint8_t** z, float** l, float** a, float** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, l, a, b, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& lo, float& ao, float& bo) {
                                    // Only Y is taken from the floored table. Equal X, Y and Z
                                    // bytes therefore give a = b = 0 only where the floor leaves Y
                                    // unchanged.
                                    const double fx = t.root[xv], fy = t.floored_root[yv], fz = t.root[zv];
                                    // With fy = 1 this yields 100.04, not 100. lab_to_xyz divides
                                    // by the same 116.04, so the constant must change in both.
                                    lo = float(116.04 * fy - 16.0);
                                    ao = float(500.0 * (fx - fy));
                                    bo = float(200.0 * (fy - fz));
                                });
}

int16_t lab_to_xyz(float** l, float** a, float** b, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(l, a, b, x, y, z, r0, c0, r1, c1,
                                [](float lv, float av, float bv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
                                    // fy comes first because the other two roots are offsets from
                                    // it. L = 100.04 with a = b = 0 gives all three roots 1 and
                                    // three bytes from 255. A Y raised by the floor on the way out
                                    // returns as the floor, not as the original.
                                    const double fy = (double(lv) + 16.0) / 116.04;
                                    const double fx = double(av) / 500.0 + fy;
                                    const double fz = fy - double(bv) / 200.0;
                                    xo = byte_from_real(255.0 * cube(fx));
                                    yo = byte_from_real(255.0 * cube(fy));
                                    zo = byte_from_real(255.0 * cube(fz));
                                });
}

int16_t xyz_to_luv(uint8_t** x, uint8_t** y, uint8_t** z, float** l, float** u, float** v, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, l, u, v, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& lo, float& uo, float& vo) {
                                    // Y is the floored value both here and in the root behind L,
                                    // so a pixel's lightness and chroma rest on the same Y.
                                    const double X = t.unit[xv], Yp = t.floored[yv], Z = t.unit[zv];
                                    const double L = 116.04 * t.floored_root[yv] - 16.0;
                                    // There is no test for zero, unlike in xyz_to_uvy: a positive
                                    // floor on Y keeps d above zero even for a black pixel.
                                    const double d = X + 15.0 * Yp + 3.0 * Z;
                                    lo = float(L);
                                    uo = float(13.0 * L * (4.0 * X / d - kWhiteU));
                                    // The factor 9 is 1.5 times the 6 of xyz_to_uvy, so kWhiteV is
                                    // scaled by 1.5 to match. A pixel whose ratios equal the white
                                    // point's gets u = v = 0 at any L.
                                    vo = float(13.0 * L * (9.0 * Yp / d - 1.5 * kWhiteV));
                                });
}

int16_t luv_to_xyz(float** l, float** u, float** v, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    // The run function has to undo the constants used above: 116.04, 16, 13, kWhiteU and 1.5 *
    // kWhiteV.
    return convert_three_plane_runs(l, u, v, x, y, z, r0, c0, r1, c1, run_luv_to_xyz);
}
