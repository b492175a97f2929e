// Colorimetric conversions to and from CIE XYZ; see colorimetric.h.
//
// Conversions from 8-bit XYZ look up every per-component quantity (X / 255,
// the floored Y', the cube roots and W*) in tables of 256 doubles built with
// the same expressions the per-pixel formulas use, so the results are the
// ones a direct evaluation gives, bit for bit, without a logarithm per pixel.
#include "ops/colour/colorimetric.h"

// Comparisons may be turned into vector selects: the conversions never test
// floating-point exception flags. (Results are the same either way.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-trapping-math")
#endif

#include <cmath>

#include "ops/colour/colour_rules.h"
#include "ops/colour/trig.h"

namespace {

// Chromaticity of the reference white in the CIE 1960 UCS.
constexpr double kWhiteU = 0.21;
constexpr double kWhiteV = 0.316;

double cube(double t) {
    return t * t * t;
}

// exp(0.333333333 ln v), and 0 for v = 0.
double log_cube_root(double v) {
    return v == 0.0 ? 0.0 : std::exp(0.333333333 * std::log(v));
}

struct XyzTables {
    double unit[256];          // k / 255
    double floored[256];       // Y' = max(k / 255, 0.01)
    double root[256];          // cube root of k / 255
    double floored_root[256];  // cube root of Y'
    double w_star[256];        // 25 (100 Y')^0.33333333333333 - 17
};

const XyzTables& xyz_tables() {
    static const XyzTables t = [] {
        XyzTables m;
        for (int k = 0; k < 256; ++k) {
            const double v = double(k) / 255.0;
            m.unit[k] = v;
            m.floored[k] = std::max(v, 0.01);
            m.root[k] = log_cube_root(v);
            m.floored_root[k] = log_cube_root(m.floored[k]);
            m.w_star[k] = 25.0 * std::pow(100.0 * m.floored[k], 0.33333333333333) - 17.0;
        }
        return m;
    }();
    return t;
}

// The linear RGB pairs, on 0..255 values.
constexpr ColourMatrix kCieRgbToXyz{{{0.49, 0.31, 0.2}, {0.177, 0.813, 0.011}, {0.0, 0.01, 0.99}}};
constexpr ColourMatrix kXyzToCieRgb{
    {{2.365, -0.896, -0.468}, {-0.515, 1.425, 0.088}, {0.005, -0.014, 1.009}}};
constexpr ColourMatrix kNtscRgbToXyz{{{0.607, 0.174, 0.201}, {0.299, 0.587, 0.114}, {0.0, 0.066, 1.117}}};
constexpr ColourMatrix kXyzToNtscRgb{
    {{1.910364, -0.533748, -0.289289}, {-0.984377, 1.998384, -0.026818}, {0.058164, -0.118078, 0.89684}}};

// 8-bit X, Y, Z from the 1960 UCS chromaticity (u, v) and the 0..1
// luminance; v = 0 is singular and gives 0 on all three planes.
void xyz_from_uvy(double u, double v, double lum, uint8_t& x, uint8_t& y, uint8_t& z) {
    const double q = lum / v;
    const bool singular = v == 0.0;
    const uint8_t bx = byte_from_real(382.5 * u * q);
    const uint8_t by = byte_from_real(255.0 * lum);
    const uint8_t bz = byte_from_real(255.0 * q * (2.0 - 0.5 * u - 5.0 * v));
    x = singular ? 0 : bx;
    y = singular ? 0 : by;
    z = singular ? 0 : bz;
}

// U*V*W* (or the L* of L*u*v*, which shares the lightness scale) back to
// 8-bit XYZ: lum is the 0..1 luminance, (u, v) the 1960 chromaticity; a zero
// lightness is singular.
void xyz_from_starred(double lightness, double lum, double u, double v, uint8_t& x, uint8_t& y, uint8_t& z) {
    xyz_from_uvy(u, v, lum, x, y, z);
    if (lightness == 0.0) x = y = z = 0;
}

void uvw_star_pixel(double us, double vs, double ws, uint8_t& x, uint8_t& y, uint8_t& z) {
    const double lum = cube((ws + 17.0) / 25.0) * 0.01;
    const double u = kWhiteU + us / (13.0 * ws);
    const double v = kWhiteV + vs / (13.0 * ws);
    xyz_from_starred(ws, lum, u, v, x, y, z);
}

// U* and V* of the starred 1964 space for the table index of each component
// and the given W*.
void starred_chroma(const XyzTables& t, uint8_t xi, uint8_t yi, uint8_t zi, double ws, double& us,
                    double& vs) {
    const double x = t.unit[xi];
    const double yp = t.floored[yi];
    const double z = t.unit[zi];
    const double d = x + 15.0 * yp + 3.0 * z;
    us = 13.0 * ws * (4.0 * x / d - kWhiteU);
    vs = 13.0 * ws * (6.0 * yp / d - kWhiteV);
}

}  // namespace

double polar_angle(double x, double y) {
    return polar_angle_inline(x, y);
}

int16_t cie_rgb_to_xyz(uint8_t** r, uint8_t** g, uint8_t** b, uint8_t** x, uint8_t** y, uint8_t** z,
                       int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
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
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, cx, cy, lum, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& xo, float& yo, float& lo) {
                                    const double X = t.unit[xv], Y = t.unit[yv], Z = t.unit[zv];
                                    const double s = X + Y + Z;
                                    const bool singular = s == 0.0;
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
                                    const double ratio = Y / cyd;
                                    const bool singular = cyd == 0.0;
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
                                    uo = float(0.666666666 * X);
                                    vo = float(Y);
                                    wo = float(-0.5 * X + 1.5 * Y + 0.5 * Z);
                                });
}

int16_t uvw_to_xyz(float** u, float** v, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(u, v, w, x, y, z, r0, c0, r1, c1,
                                [](float uv, float vv, float wv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
                                    const double U = uv, V = vv, W = wv;
                                    xo = byte_from_real(382.5 * U);
                                    yo = byte_from_real(255.0 * V);
                                    zo = byte_from_real(255.0 * (1.5 * U - 3.0 * V + 2.0 * W));
                                });
}

int16_t xyz_to_uvw_star(uint8_t** x, uint8_t** y, uint8_t** z, float** u, float** v, float** w, int16_t r0,
                        int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, u, v, w, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& uo, float& vo, float& wo) {
                                    const double ws = t.w_star[yv];
                                    double us, vs;
                                    starred_chroma(t, xv, yv, zv, ws, us, vs);
                                    uo = float(us);
                                    vo = float(vs);
                                    wo = float(ws);
                                });
}

int16_t uvw_star_to_xyz(float** u, float** v, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                        int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(u, v, w, x, y, z, r0, c0, r1, c1,
                                [](float uv, float vv, float wv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
                                    uvw_star_pixel(uv, vv, wv, xo, yo, zo);
                                });
}

int16_t xyz_to_sthetaw(uint8_t** x, uint8_t** y, uint8_t** z, float** s, float** theta, float** w, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_plane_runs(x, y, z, s, theta, w, r0, c0, r1, c1,
                                    [&t](const uint8_t* xv, const uint8_t* yv, const uint8_t* zv, float* so,
                                         float* to, float* wo, int n) {
                                        // The table lookups first, then the angle and the root over
                                        // plain arrays, where they vectorise.
                                        double us[kColourRun], vs[kColourRun], squares[kColourRun];
                                        for (int k = 0; k < n; ++k) {
                                            const double ws = 116.03972 * t.floored_root[yv[k]] - 17.0;
                                            starred_chroma(t, xv[k], yv[k], zv[k], ws, us[k], vs[k]);
                                            wo[k] = float(ws);
                                        }
                                        for (int k = 0; k < n; ++k) {
                                            squares[k] = us[k] * us[k] + vs[k] * vs[k];
                                            to[k] = float(polar_angle_inline(us[k], vs[k]));
                                        }
                                        square_roots(squares, n);
                                        for (int k = 0; k < n; ++k) so[k] = float(squares[k]);
                                    });
}

int16_t sthetaw_to_xyz(float** s, float** theta, float** w, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    return convert_by_angle<1>(
        s, theta, w, x, y, z, r0, c0, r1, c1,
        [](float sv, float, float wv, double sine, double cosine, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
            uvw_star_pixel(double(sv) * cosine, double(sv) * sine, wv, xo, yo, zo);
        });
}

int16_t xyz_to_lab(uint8_t** x, uint8_t** y, uint8_t** z, float** l, float** a, float** b, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    const XyzTables& t = xyz_tables();
    return convert_three_planes(x, y, z, l, a, b, r0, c0, r1, c1,
                                [&t](uint8_t xv, uint8_t yv, uint8_t zv, float& lo, float& ao, float& bo) {
                                    const double fx = t.root[xv], fy = t.floored_root[yv], fz = t.root[zv];
                                    lo = float(116.04 * fy - 16.0);
                                    ao = float(500.0 * (fx - fy));
                                    bo = float(200.0 * (fy - fz));
                                });
}

int16_t lab_to_xyz(float** l, float** a, float** b, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(l, a, b, x, y, z, r0, c0, r1, c1,
                                [](float lv, float av, float bv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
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
                                    const double X = t.unit[xv], Yp = t.floored[yv], Z = t.unit[zv];
                                    const double L = 116.04 * t.floored_root[yv] - 16.0;
                                    const double d = X + 15.0 * Yp + 3.0 * Z;
                                    lo = float(L);
                                    uo = float(13.0 * L * (4.0 * X / d - kWhiteU));
                                    vo = float(13.0 * L * (9.0 * Yp / d - 1.5 * kWhiteV));
                                });
}

int16_t luv_to_xyz(float** l, float** u, float** v, uint8_t** x, uint8_t** y, uint8_t** z, int16_t r0,
                   int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(l, u, v, x, y, z, r0, c0, r1, c1,
                                [](float lv, float uv, float vv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
                                    const double L = lv;
                                    const double lum = cube((L + 16.0) / 25.0) / 100.0;
                                    const double uc = kWhiteU + double(uv) / (13.0 * L);
                                    const double vc = (double(vv) / (13.0 * L) + 1.5 * kWhiteV) / 1.5;
                                    xyz_from_starred(L, lum, uc, vc, xo, yo, zo);
                                });
}
