// Per-pixel formulas of the colour conversions that both the plain scans
// (models.cpp, colorimetric.cpp) and the vector run kernels (vector_runs.cpp)
// evaluate: the fallback of a vector kernel must give the pixel the plain
// formula gives, so there is one copy of each.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ops/colour/colour_rules.h"

namespace colour_pixels {

// Chromaticity of the reference white in the CIE 1960 UCS.
constexpr double kWhiteU = 0.21;
constexpr double kWhiteV = 0.316;

inline double cube(double t) {
    return t * t * t;
}

// exp(0.333333333 ln v), and 0 for v = 0.
inline double log_cube_root(double v) {
    return v == 0.0 ? 0.0 : std::exp(0.333333333 * std::log(v));
}

struct XyzTables {
    double unit[256];          // k / 255
    double floored[256];       // Y' = max(k / 255, 0.01)
    double root[256];          // cube root of k / 255
    double floored_root[256];  // cube root of Y'
    double w_star[256];        // 25 (100 Y')^0.33333333333333 - 17
};

inline const XyzTables& xyz_tables() {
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

// 8-bit X, Y, Z from the 1960 UCS chromaticity (u, v) and the 0..1
// luminance; v = 0 is singular and gives 0 on all three planes.
inline void xyz_from_uvy(double u, double v, double lum, uint8_t& x, uint8_t& y, uint8_t& z) {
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
inline void xyz_from_starred(double lightness, double lum, double u, double v, uint8_t& x, uint8_t& y,
                             uint8_t& z) {
    xyz_from_uvy(u, v, lum, x, y, z);
    if (lightness == 0.0) x = y = z = 0;
}

inline void uvw_star_pixel(double us, double vs, double ws, uint8_t& x, uint8_t& y, uint8_t& z) {
    const double lum = cube((ws + 17.0) / 25.0) * 0.01;
    const double u = kWhiteU + us / (13.0 * ws);
    const double v = kWhiteV + vs / (13.0 * ws);
    xyz_from_starred(ws, lum, u, v, x, y, z);
}

// U* and V* of the starred 1964 space for the table index of each component
// and the given W*.
inline void starred_chroma(const XyzTables& t, uint8_t xi, uint8_t yi, uint8_t zi, double ws, double& us,
                           double& vs) {
    const double x = t.unit[xi];
    const double yp = t.floored[yi];
    const double z = t.unit[zi];
    const double d = x + 15.0 * yp + 3.0 * z;
    us = 13.0 * ws * (4.0 * x / d - kWhiteU);
    vs = 13.0 * ws * (6.0 * yp / d - kWhiteV);
}

[[gnu::always_inline]] inline void hsi_pixel(double S, double I, double sine, double cosine, uint8_t& r,
                                             uint8_t& g, uint8_t& b) {
    const double m = 0.57735 * I;
    const double sn = S * sine;
    const double cs = S * cosine;
    r = byte_from_real(m + 0.816496 * sn);
    g = byte_from_real(m + 0.7071 * cs - 0.40824 * sn);
    b = byte_from_real(m - 0.7071 * cs - 0.40824 * sn);
}

// A hue of hsv_to_rgb other than -1 brought into 0..360 (360 excluded).
inline double hue_in_circle(double h) {
    if (h == -1.0) return h;
    if (h < 0.0 || h > 360.0) {
        h = std::fmod(h, 360.0);
        if (h < 0.0) h += 360.0;
    }
    return h == 360.0 ? 0.0 : h;
}

// Bitwise operators keep the test free of branches.
inline bool hue_is_plain(double h) {
    return ((h >= 0.0) & (h <= 360.0)) | (h == -1.0);
}

[[gnu::always_inline]] inline double hls_level(double p, double q, double h) {
    // Every case is computed and one value kept, so the loops of hls_to_rgb
    // stay free of branches.
    const double once = h > 360.0 ? h - 360.0 : h;
    const double hh = once < 0.0 ? once + 360.0 : once;
    // The rising ramp below 60 and the falling one from 180 to 240 share one
    // quotient: only its operand differs.
    const double ramp = hh < 60.0 ? hh : 240.0 - hh;
    const double edge = p + (q - p) * ramp / 60.0;
    return hh < 60.0 ? edge : (hh < 180.0 ? q : (hh < 240.0 ? edge : p));
}

// One pixel of hsv_to_rgb for a hue in -1 .. 360 (where a hue of 360 is 0
// and S = 0 decides between grey and black before the hue is looked at).
[[gnu::always_inline]] inline void hsv_pixel(double H, double S, double V, uint8_t& r, uint8_t& g,
                                             uint8_t& b) {
    // With S = 0, p, q and t all equal the value, so grey (or black for a
    // hue other than -1) comes out of the sector choice by itself; putting
    // that value in V keeps the loop free of branches.
    const double value = S == 0.0 ? (H == -1.0 ? V : 0.0) : V;
    const double hh = (H == 360.0 ? 0.0 : H) / 60.0;
    const int sector = int(hh);  // 0..5, as the hue lies in -1 .. 360
    const double f = hh - sector;
    const double p = value * (1.0 - S);
    const double q = value * (1.0 - S * f);
    const double t = value * (1.0 - S * (1.0 - f));
    // Sectors 0..5 give (V, t, p), (q, V, p), (p, V, t), (p, q, V), (t, p, V),
    // (V, p, q): indices into {V, p, q, t}. Loading by index keeps the pixel
    // free of hard-to-predict branches.
    static constexpr uint8_t kRed[6] = {0, 2, 1, 1, 3, 0};
    static constexpr uint8_t kGreen[6] = {3, 0, 0, 2, 1, 1};
    static constexpr uint8_t kBlue[6] = {1, 1, 3, 0, 0, 2};
    const double levels[4] = {value, p, q, t};
    const double rd = levels[kRed[sector]];
    const double gd = levels[kGreen[sector]];
    const double bd = levels[kBlue[sector]];
    r = byte_from_real(rd * 255.0);
    g = byte_from_real(gd * 255.0);
    b = byte_from_real(bd * 255.0);
}

// Hue of HSV and HLS in degrees from the 0..1 components, their largest and
// the spread d = max - min > 0. The sector offset (0, 2 or 4) is added to
// the quotient as the formula does; adding 0 leaves (g - b)/d unchanged, as
// the numerator is never -0.
inline double hue_degrees(double r, double g, double b, double mx, double d) {
    const bool red = r == mx;
    const bool green = !red && g == mx;
    const double num = red ? g - b : (green ? b - r : r - g);
    const double offset = red ? 0.0 : (green ? 2.0 : 4.0);
    double h = 60.0 * (offset + num / d);
    if (h < 0.0) h += 360.0;
    return h;
}

// The 0..1 components of an 8-bit RGB pixel with their largest and smallest.
struct UnitRgb {
    double r, g, b, mx, mn;
};

[[gnu::always_inline]] inline UnitRgb unit_rgb(uint8_t rv, uint8_t gv, uint8_t bv) {
    const double r = rv / 255.0, g = gv / 255.0, b = bv / 255.0;
    return {r, g, b, std::max(r, std::max(g, b)), std::min(r, std::min(g, b))};
}

// rgb_to_hsv and rgb_to_hls of one pixel.
[[gnu::always_inline]] inline void hsv_from_rgb(uint8_t rv, uint8_t gv, uint8_t bv, float& ho, float& so,
                                                float& vo) {
    const UnitRgb p = unit_rgb(rv, gv, bv);
    const double mx = p.mx, d = p.mx - p.mn;
    const double sat = mx == 0.0 ? 0.0 : d / mx;
    ho = float(sat == 0.0 ? -1.0 : hue_degrees(p.r, p.g, p.b, mx, d));
    so = float(sat);
    vo = float(mx);
}

[[gnu::always_inline]] inline void hls_from_rgb(uint8_t rv, uint8_t gv, uint8_t bv, float& ho, float& lo,
                                                float& so) {
    const UnitRgb p = unit_rgb(rv, gv, bv);
    const double mx = p.mx, mn = p.mn, d = p.mx - p.mn;
    const double lum = (mx + mn) / 2.0;
    const bool grey = mx == mn;
    const double sat = lum < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    ho = float(grey ? -1.0 : hue_degrees(p.r, p.g, p.b, mx, d));
    lo = float(lum);
    so = float(grey ? 0.0 : sat);
}

// luv_to_xyz of one pixel.
[[gnu::always_inline]] inline void luv_star_pixel(double L, double us, double vs, uint8_t& x, uint8_t& y,
                                                  uint8_t& z) {
    const double lum = cube((L + 16.0) / 25.0) / 100.0;
    const double uc = kWhiteU + us / (13.0 * L);
    const double vc = (vs / (13.0 * L) + 1.5 * kWhiteV) / 1.5;
    xyz_from_starred(L, lum, uc, vc, x, y, z);
}

}  // namespace colour_pixels
