// Arc tangent, sine and cosine in double precision for the per-pixel loops
// of the polar colour spaces (S theta W*, HSI). The conversions from an angle
// plane use the vector form of sine_cosine_reduced (vector_runs.cpp) and
// check each byte against the library; see vector_runs.h.
//
// The library functions cost 15 to 25 ns a call and stop the loops from
// being vectorised; these are written as straight-line code with selects
// instead of branches, within about one unit in the last place of the
// library results (the tests hold them to that), which is far below the
// 32-bit reals and 8-bit pixels the conversions store.
//
// arc_tangent: reduction to |x| <= 0.66 by atan(x) = pi/4 + atan((x-1)/(x+1))
// and atan(x) = pi/2 - atan(1/x), then an odd rational approximation of
// degree 4/5 in x^2 (the Cephes coefficients). Infinities give +-pi/2, NaN
// gives NaN.
//
// sine_cosine: reduction by multiples of pi/4 with pi/4 split in three parts
// (exact for |x| below 2^29 or so), then the sine and cosine polynomials on
// |z| <= pi/4. Arguments of magnitude 1e8 and above, infinities and NaN are
// handed to the library, which a pixel of a colour space never needs.
#pragma once

#include <cmath>
#include <cstdint>

namespace colour_trig {

inline double rational_atan(double x) {
    constexpr double p0 = -8.750608600031904122785e-1, p1 = -1.615753718733365076637e1,
                     p2 = -7.500855792314704667340e1, p3 = -1.228866684490136173410e2,
                     p4 = -6.485021904942025371773e1;
    constexpr double q0 = 2.485846490142306297962e1, q1 = 1.650270098316988542046e2,
                     q2 = 4.328810604912902668951e2, q3 = 4.853903996359136964868e2,
                     q4 = 1.945506571482613964425e2;
    const double z = x * x;
    const double p = (((p0 * z + p1) * z + p2) * z + p3) * z + p4;
    const double q = ((((z + q0) * z + q1) * z + q2) * z + q3) * z + q4;
    return x * (z * p / q) + x;
}

}  // namespace colour_trig

inline double arc_tangent(double x) {
    constexpr double kTan3PiBy8 = 2.41421356237309504880;
    constexpr double kPiBy2 = 1.57079632679489661923;
    constexpr double kPiBy4 = 0.78539816339744830962;
    constexpr double kMoreBits = 6.123233995736765886130e-17;  // pi/2 minus its double
    const double a = std::fabs(x);
    const bool large = a > kTan3PiBy8;
    const bool middle = !large && a > 0.66;
    // Every branch is computed and one is kept, so the loops stay branch-free;
    // the unused quotients may be infinite or NaN.
    const double reduced = large ? -1.0 / a : (middle ? (a - 1.0) / (a + 1.0) : a);
    const double base = large ? kPiBy2 : (middle ? kPiBy4 : 0.0);
    const double extra = large ? kMoreBits : (middle ? 0.5 * kMoreBits : 0.0);
    const double r = base + (colour_trig::rational_atan(reduced) + extra);
    return x != x ? x : std::copysign(r, x);
}

// True for the arguments sine_cosine hands to the library.
inline bool trig_argument_rare(double x) {
    return !(std::fabs(x) < 1e8);
}

// sine_cosine without the library branch, for |x| < 1e8; any other argument
// gives the values of 0, so a loop over it needs no branch.
inline void sine_cosine_reduced(double x, double& s, double& c) {
    constexpr double kFourByPi = 1.27323954473516268615;
    constexpr double dp1 = 7.85398125648498535156e-1, dp2 = 3.77489470793079817668e-8,
                     dp3 = 2.69515142907905952645e-15;
    const double a = trig_argument_rare(x) ? 0.0 : std::fabs(x);
    // Octant of |x|, rounded up to even so that z lies in -pi/4 .. pi/4.
    int32_t j = int32_t(a * kFourByPi);
    double y = double(j);
    const bool odd = (j & 1) != 0;
    j += odd ? 1 : 0;
    y += odd ? 1.0 : 0.0;
    const int octant = int(j & 7);
    const double z = ((a - y * dp1) - y * dp2) - y * dp3;
    const double zz = z * z;
    const double sp = z + z * zz *
                              (((((1.58962301576546568060e-10 * zz - 2.50507477628578072866e-8) * zz +
                                  2.75573136213857245213e-6) *
                                     zz -
                                 1.98412698295895385996e-4) *
                                    zz +
                                8.33333333332211858878e-3) *
                                   zz -
                               1.66666666666666307295e-1);
    const double cp = 1.0 - 0.5 * zz +
                      zz * zz *
                          (((((-1.13585365213876817300e-11 * zz + 2.08757008419747316778e-9) * zz -
                              2.75573141792967388112e-7) *
                                 zz +
                             2.48015872888517045348e-5) *
                                zz -
                            1.38888888888730564116e-3) *
                               zz +
                           4.16666666666665929218e-2);
    // Octants 0, 2, 4, 6 after rounding: (sin, cos) of |x| is (sp, cp),
    // (cp, -sp), (-sp, -cp), (-cp, sp).
    const bool swap = octant == 2 || octant == 6;
    const double s_abs = swap ? cp : sp;
    const double c_abs = swap ? sp : cp;
    const bool s_neg = octant >= 4;
    const bool c_neg = octant == 2 || octant == 4;
    const double sv = s_neg ? -s_abs : s_abs;
    s = x < 0.0 ? -sv : sv;
    c = c_neg ? -c_abs : c_abs;
}

inline void sine_cosine(double x, double& s, double& c) {
    if (trig_argument_rare(x)) {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    sine_cosine_reduced(x, s, c);
}

// polar_angle (colorimetric.h) for the loops: atan(y/x) for x > 0, pi +
// atan(y/x) for x < 0, +-pi/2 on the y axis with pi = 3.141592654, NaN for
// a NaN x; the unused quotient y/x of the axis may be infinite or NaN.
inline double polar_angle_inline(double x, double y) {
    constexpr double kPi = 3.141592654;
    constexpr double kHalfPi = 1.570796327;
    const double t = arc_tangent(y / x);
    const double axis = y >= 0.0 ? kHalfPi : (y < 0.0 ? -kHalfPi : y);
    const double angle = x > 0.0 ? t : (x < 0.0 ? kPi + t : axis);
    return x != x ? x : angle;
}
