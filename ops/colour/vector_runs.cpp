// Vector run kernels of the colour conversions; see vector_runs.h.
//
// All arithmetic is in double precision with the operations of the plain
// formulas in the same order (no fused multiply-adds: -ffp-contract=off), so
// a lane computes what the plain code computes for its pixel.
#include "ops/colour/vector_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ops/colour/colour_rules.h"
#include "ops/colour/pixel_formulas.h"
#include "ops/colour/trig.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/colour/vector_runs.cpp"
#include "hwy/cache_control.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace colour_vector {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

HWY_INLINE V load_floats(D d, const float* p) {
    const hn::Rebind<float, D> df;
    return hn::PromoteTo(d, hn::LoadU(df, p));
}

// The limits of the 8-bit output rule for a finite real (a lane that may
// hold NaN is redone or replaced).
HWY_INLINE V limited(D d, V v) {
    return hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255.0));
}

// Stores the bytes of limited reals (the conversion drops the fraction).
HWY_INLINE void store_bytes(D /* d */, V limited_v, uint8_t* p) {
    const hn::Rebind<int32_t, D> di;
    const hn::Rebind<uint8_t, D> du;
    hn::StoreU(hn::DemoteTo(du, hn::DemoteTo(di, limited_v)), du, p);
}

// True where two limited reals give different bytes.
HWY_INLINE M bytes_differ(V a, V b) {
    return hn::Ne(hn::Trunc(a), hn::Trunc(b));
}

// Lanes to redo: one byte of mask bits for each vector of a run.
struct RedoLanes {
    uint8_t bits[kColourRun];
};

// Calls redo(k) for every flagged pixel k < n.
template <typename Redo>
HWY_INLINE void redo_lanes(const RedoLanes& flags, int lanes, int n, Redo redo) {
    for (int v = 0; v * lanes < n; ++v) {
        if (flags.bits[v] == 0) continue;
        for (int l = 0; l < lanes; ++l)
            if (((flags.bits[v] >> l) & 1) != 0 && v * lanes + l < n) redo(v * lanes + l);
    }
}

// sine_cosine_reduced of trig.h, lane by lane.
HWY_INLINE void sine_cosine(D d, V x, V& s, V& c) {
    const V zero = hn::Zero(d);
    const V ax = hn::Abs(x);
    const V a = hn::IfThenElseZero(hn::Lt(ax, hn::Set(d, 1e8)), ax);
    // The octant (exact in doubles below 2^53), rounded up to even, and its
    // remainder modulo 8.
    V y = hn::Trunc(hn::Mul(a, hn::Set(d, 1.27323954473516268615)));
    const V half = hn::Floor(hn::Mul(y, hn::Set(d, 0.5)));
    y = hn::Add(y, hn::IfThenElseZero(hn::Ne(y, hn::Add(half, half)), hn::Set(d, 1.0)));
    const V octant = hn::Sub(y, hn::Mul(hn::Floor(hn::Mul(y, hn::Set(d, 0.125))), hn::Set(d, 8.0)));
    const V z = hn::Sub(hn::Sub(hn::Sub(a, hn::Mul(y, hn::Set(d, 7.85398125648498535156e-1))),
                                hn::Mul(y, hn::Set(d, 3.77489470793079817668e-8))),
                        hn::Mul(y, hn::Set(d, 2.69515142907905952645e-15)));
    const V zz = hn::Mul(z, z);
    V ps =
        hn::Sub(hn::Mul(hn::Set(d, 1.58962301576546568060e-10), zz), hn::Set(d, 2.50507477628578072866e-8));
    ps = hn::Add(hn::Mul(ps, zz), hn::Set(d, 2.75573136213857245213e-6));
    ps = hn::Sub(hn::Mul(ps, zz), hn::Set(d, 1.98412698295895385996e-4));
    ps = hn::Add(hn::Mul(ps, zz), hn::Set(d, 8.33333333332211858878e-3));
    ps = hn::Sub(hn::Mul(ps, zz), hn::Set(d, 1.66666666666666307295e-1));
    const V sp = hn::Add(z, hn::Mul(hn::Mul(z, zz), ps));
    V pc =
        hn::Add(hn::Mul(hn::Set(d, -1.13585365213876817300e-11), zz), hn::Set(d, 2.08757008419747316778e-9));
    pc = hn::Sub(hn::Mul(pc, zz), hn::Set(d, 2.75573141792967388112e-7));
    pc = hn::Add(hn::Mul(pc, zz), hn::Set(d, 2.48015872888517045348e-5));
    pc = hn::Sub(hn::Mul(pc, zz), hn::Set(d, 1.38888888888730564116e-3));
    pc = hn::Add(hn::Mul(pc, zz), hn::Set(d, 4.16666666666665929218e-2));
    const V cp =
        hn::Add(hn::Sub(hn::Set(d, 1.0), hn::Mul(hn::Set(d, 0.5), zz)), hn::Mul(hn::Mul(zz, zz), pc));
    const M two = hn::Eq(octant, hn::Set(d, 2.0));
    const M four = hn::Eq(octant, hn::Set(d, 4.0));
    const M swap = hn::Or(two, hn::Eq(octant, hn::Set(d, 6.0)));
    const V s_abs = hn::IfThenElse(swap, cp, sp);
    const V c_abs = hn::IfThenElse(swap, sp, cp);
    const V sv = hn::IfThenElse(hn::Ge(octant, hn::Set(d, 4.0)), hn::Neg(s_abs), s_abs);
    s = hn::IfThenElse(hn::Lt(x, zero), hn::Neg(sv), sv);
    c = hn::IfThenElse(hn::Or(two, four), hn::Neg(c_abs), c_abs);
}

// The two ends of S times a library sine or cosine near t.
HWY_INLINE void product_bounds(D d, V S, V t, V& lo, V& hi) {
    const V e = hn::Set(d, kTrigBound);
    const V a = hn::Mul(S, hn::Sub(t, e));
    const V b = hn::Mul(S, hn::Add(t, e));
    lo = hn::Min(a, b);
    hi = hn::Max(a, b);
}

// Lanes whose angle sine_cosine leaves alone or whose other planes are not
// finite: the interval argument needs finite reals throughout.
HWY_INLINE M angle_lane_rare(D d, V angle, V p, V q) {
    // |x| < inf is false for NaN and the infinities alone.
    const V inf = hn::Set(d, HUGE_VAL);
    const M plain = hn::And(hn::Lt(hn::Abs(angle), hn::Set(d, 1e8)),
                            hn::And(hn::Lt(hn::Abs(p), inf), hn::Lt(hn::Abs(q), inf)));
    return hn::Not(plain);
}

void hsi_run(const float* h, const float* s, const float* in, uint8_t* r, uint8_t* g, uint8_t* b, int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    RedoLanes flags;
    M any = hn::MaskFromVec(hn::Zero(d));
    const V k_mean = hn::Set(d, 0.57735), k_red = hn::Set(d, 0.816496), k_cos = hn::Set(d, 0.7071),
            k_sin = hn::Set(d, 0.40824);
    // The sines and cosines first: short loop bodies overlap better.
    HWY_ALIGN double sines[kColourRun], cosines[kColourRun];
    for (int k = 0; k < n; k += lanes) {
        V sine, cosine;
        sine_cosine(d, load_floats(d, h + k), sine, cosine);
        hn::Store(sine, d, sines + k);
        hn::Store(cosine, d, cosines + k);
    }
    for (int k = 0; k < n; k += lanes) {
        const V H = load_floats(d, h + k), S = load_floats(d, s + k), I = load_floats(d, in + k);
        const V sine = hn::Load(d, sines + k), cosine = hn::Load(d, cosines + k);
        V sn_lo, sn_hi, cs_lo, cs_hi;
        product_bounds(d, S, sine, sn_lo, sn_hi);
        product_bounds(d, S, cosine, cs_lo, cs_hi);
        // R rises with S sin H; G and B rise with their cosine term and fall
        // with the sine term.
        const V m = hn::Mul(k_mean, I);
        const V r_lo = hn::Add(m, hn::Mul(k_red, sn_lo));
        const V r_hi = hn::Add(m, hn::Mul(k_red, sn_hi));
        const V g_lo = hn::Sub(hn::Add(m, hn::Mul(k_cos, cs_lo)), hn::Mul(k_sin, sn_hi));
        const V g_hi = hn::Sub(hn::Add(m, hn::Mul(k_cos, cs_hi)), hn::Mul(k_sin, sn_lo));
        const V b_lo = hn::Sub(hn::Sub(m, hn::Mul(k_cos, cs_hi)), hn::Mul(k_sin, sn_hi));
        const V b_hi = hn::Sub(hn::Sub(m, hn::Mul(k_cos, cs_lo)), hn::Mul(k_sin, sn_lo));
        const V rl = limited(d, r_lo), gl = limited(d, g_lo), bl = limited(d, b_lo);
        const M again =
            hn::Or(hn::Or(angle_lane_rare(d, H, S, I), bytes_differ(rl, limited(d, r_hi))),
                   hn::Or(bytes_differ(gl, limited(d, g_hi)), bytes_differ(bl, limited(d, b_hi))));
        store_bytes(d, rl, r + k);
        store_bytes(d, gl, g + k);
        store_bytes(d, bl, b + k);
        hn::StoreMaskBits(d, again, flags.bits + k / lanes);
        any = hn::Or(any, again);
    }
    if (hn::AllFalse(d, any)) return;
    redo_lanes(flags, lanes, n, [&](int k) {
        const double angle = h[k];
        colour_pixels::hsi_pixel(s[k], in[k], std::sin(angle), std::cos(angle), r[k], g[k], b[k]);
    });
}

void sthetaw_run(const float* s, const float* theta, const float* w, uint8_t* x, uint8_t* y, uint8_t* z,
                 int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    RedoLanes flags;
    M any = hn::MaskFromVec(hn::Zero(d));
    const V zero = hn::Zero(d);
    HWY_ALIGN double sines[kColourRun], cosines[kColourRun];
    for (int k = 0; k < n; k += lanes) {
        V sine, cosine;
        sine_cosine(d, load_floats(d, theta + k), sine, cosine);
        hn::Store(sine, d, sines + k);
        hn::Store(cosine, d, cosines + k);
    }
    // Then the chromaticity intervals, then the outputs.
    HWY_ALIGN double u_low[kColourRun], u_high[kColourRun], v_low[kColourRun], v_high[kColourRun];
    for (int k = 0; k < n; k += lanes) {
        const V S = load_floats(d, s + k), W = load_floats(d, w + k);
        const V sine = hn::Load(d, sines + k), cosine = hn::Load(d, cosines + k);
        // uvw_star_pixel with U* = S cos theta, V* = S sin theta in intervals.
        const V scale = hn::Mul(hn::Set(d, 13.0), W);
        V us_lo, us_hi, vs_lo, vs_hi;
        product_bounds(d, S, cosine, us_lo, us_hi);
        product_bounds(d, S, sine, vs_lo, vs_hi);
        const V ua = hn::Div(us_lo, scale), ub = hn::Div(us_hi, scale);
        const V va = hn::Div(vs_lo, scale), vb = hn::Div(vs_hi, scale);
        hn::Store(hn::Add(hn::Set(d, colour_pixels::kWhiteU), hn::Min(ua, ub)), d, u_low + k);
        hn::Store(hn::Add(hn::Set(d, colour_pixels::kWhiteU), hn::Max(ua, ub)), d, u_high + k);
        hn::Store(hn::Add(hn::Set(d, colour_pixels::kWhiteV), hn::Min(va, vb)), d, v_low + k);
        hn::Store(hn::Add(hn::Set(d, colour_pixels::kWhiteV), hn::Max(va, vb)), d, v_high + k);
    }
    for (int k = 0; k < n; k += lanes) {
        const V S = load_floats(d, s + k), T = load_floats(d, theta + k), W = load_floats(d, w + k);
        const V t = hn::Div(hn::Add(W, hn::Set(d, 17.0)), hn::Set(d, 25.0));
        const V lum = hn::Mul(hn::Mul(hn::Mul(t, t), t), hn::Set(d, 0.01));
        const V u_lo = hn::Load(d, u_low + k), u_hi = hn::Load(d, u_high + k);
        const V v_lo = hn::Load(d, v_low + k), v_hi = hn::Load(d, v_high + k);
        // Y / v falls or rises over the whole interval when v keeps its sign;
        // the usual case of a positive quotient keeps the products below
        // monotonic in each factor's interval with one corner each.
        const M v_may_vanish = hn::And(hn::Le(v_lo, zero), hn::Ge(v_hi, zero));
        const V qa = hn::Div(lum, v_lo), qb = hn::Div(lum, v_hi);
        const V q_lo = hn::Min(qa, qb), q_hi = hn::Max(qa, qb);
        const M q_not_positive = hn::Not(hn::Gt(q_lo, zero));
        const V xa = hn::Mul(hn::Set(d, 382.5), u_lo), xb = hn::Mul(hn::Set(d, 382.5), u_hi);
        const V x_lo = hn::Min(hn::Mul(xa, q_lo), hn::Mul(xa, q_hi));
        const V x_hi = hn::Max(hn::Mul(xb, q_lo), hn::Mul(xb, q_hi));
        const V za = hn::Mul(hn::Set(d, 255.0), q_lo), zb = hn::Mul(hn::Set(d, 255.0), q_hi);
        const V two = hn::Set(d, 2.0), half = hn::Set(d, 0.5), five = hn::Set(d, 5.0);
        const V ea = hn::Sub(hn::Sub(two, hn::Mul(half, u_hi)), hn::Mul(five, v_hi));
        const V eb = hn::Sub(hn::Sub(two, hn::Mul(half, u_lo)), hn::Mul(five, v_lo));
        const V z_lo = hn::Min(hn::Mul(za, ea), hn::Mul(zb, ea));
        const V z_hi = hn::Max(hn::Mul(za, eb), hn::Mul(zb, eb));
        // W* = 0 gives black whatever the other planes hold.
        const M black = hn::Eq(W, zero);
        const V xl = limited(d, x_lo), zl = limited(d, z_lo);
        const M unsure =
            hn::Or(hn::Or(angle_lane_rare(d, T, S, W), hn::Or(v_may_vanish, q_not_positive)),
                   hn::Or(bytes_differ(xl, limited(d, x_hi)), bytes_differ(zl, limited(d, z_hi))));
        const M again = hn::AndNot(black, unsure);
        store_bytes(d, hn::IfThenZeroElse(black, xl), x + k);
        store_bytes(d, hn::IfThenZeroElse(black, limited(d, hn::Mul(hn::Set(d, 255.0), lum))), y + k);
        store_bytes(d, hn::IfThenZeroElse(black, zl), z + k);
        hn::StoreMaskBits(d, again, flags.bits + k / lanes);
        any = hn::Or(any, again);
    }
    if (hn::AllFalse(d, any)) return;
    redo_lanes(flags, lanes, n, [&](int k) {
        const double angle = theta[k];
        colour_pixels::uvw_star_pixel(double(s[k]) * std::cos(angle), double(s[k]) * std::sin(angle), w[k],
                                      x[k], y[k], z[k]);
    });
}

// The kernels below are the plain per-pixel loops; compiled here for each
// instruction set they vectorise over the widest doubles the processor has.
// Their arrays are the scan's distinct run buffers (hence restrict: without
// it the overlap checks are too many for the compiler to vectorise).

// Square roots of v[0..n-1] in place (the vector instruction is correctly
// rounded, as the library function is, without its errno branch).
HWY_INLINE void square_roots(double* v, int n) {
    const D d;
    for (int k = 0; k < n; k += int(hn::Lanes(d))) hn::Store(hn::Sqrt(hn::Load(d, v + k)), d, v + k);
}

void hsi_from_rgb_run(const uint8_t* HWY_RESTRICT rv, const uint8_t* HWY_RESTRICT gv,
                      const uint8_t* HWY_RESTRICT bv, float* HWY_RESTRICT ho, float* HWY_RESTRICT so,
                      float* HWY_RESTRICT io, int n) {
    HWY_ALIGN double squares[kColourRun];
    for (int k = 0; k < n; ++k) {
        const int R = rv[k], G = gv[k], B = bv[k];
        const double a = 0.7071 * double(G - B);
        const double c = 0.816496 * double(R) - 0.40824 * double(G + B);
        io[k] = float(0.57735 * double(R + G + B));
        squares[k] = a * a + c * c;
        ho[k] = float(polar_angle_inline(a, c));
    }
    square_roots(squares, n);
    for (int k = 0; k < n; ++k) so[k] = float(squares[k]);
}

void sthetaw_from_xyz_run(const uint8_t* HWY_RESTRICT xv, const uint8_t* HWY_RESTRICT yv,
                          const uint8_t* HWY_RESTRICT zv, float* HWY_RESTRICT so, float* HWY_RESTRICT to,
                          float* HWY_RESTRICT wo, int n) {
    const colour_pixels::XyzTables& t = colour_pixels::xyz_tables();
    // The table lookups first, then the angle and the root over plain
    // arrays, where they vectorise.
    HWY_ALIGN double us[kColourRun], vs[kColourRun], squares[kColourRun];
    for (int k = 0; k < n; ++k) {
        const double ws = 116.03972 * t.floored_root[yv[k]] - 17.0;
        colour_pixels::starred_chroma(t, xv[k], yv[k], zv[k], ws, us[k], vs[k]);
        wo[k] = float(ws);
    }
    for (int k = 0; k < n; ++k) {
        squares[k] = us[k] * us[k] + vs[k] * vs[k];
        to[k] = float(polar_angle_inline(us[k], vs[k]));
    }
    square_roots(squares, n);
    for (int k = 0; k < n; ++k) so[k] = float(squares[k]);
}

// The 8-bit output rule on any real: NaN gives 0.
HWY_INLINE V limited_any(D d, V v) {
    const V zero = hn::Zero(d);
    return hn::Min(hn::IfThenElse(hn::Gt(v, zero), v, zero), hn::Set(d, 255.0));
}

void hsv_run(const float* h, const float* s, const float* v, uint8_t* r, uint8_t* g, uint8_t* b, int n) {
    // Hues in 0..360 (and -1) first, colour_pixels::hsv_pixel lane by lane
    // with its levels picked by selects; then the other hues.
    const D d;
    const int lanes = int(hn::Lanes(d));
    const V zero = hn::Zero(d), one = hn::Set(d, 1.0), minus_one = hn::Set(d, -1.0), full = hn::Set(d, 360.0),
            top = hn::Set(d, 255.0);
    M any = hn::MaskFromVec(zero);
    for (int k = 0; k < n; k += lanes) {
        const V hv = load_floats(d, h + k), S = load_floats(d, s + k), level = load_floats(d, v + k);
        const M plain = hn::Or(hn::And(hn::Ge(hv, zero), hn::Le(hv, full)), hn::Eq(hv, minus_one));
        any = hn::Or(any, hn::Not(plain));
        const V H = hn::IfThenElseZero(plain, hv);
        const V value =
            hn::IfThenElse(hn::Eq(S, zero), hn::IfThenElseZero(hn::Eq(H, minus_one), level), level);
        const V hh = hn::Div(hn::IfThenZeroElse(hn::Eq(H, full), H), hn::Set(d, 60.0));
        const V sector = hn::Trunc(hh);  // int(hh): 0..5
        const V f = hn::Sub(hh, sector);
        const V p = hn::Mul(value, hn::Sub(one, S));
        const V q = hn::Mul(value, hn::Sub(one, hn::Mul(S, f)));
        const V t = hn::Mul(value, hn::Sub(one, hn::Mul(S, hn::Sub(one, f))));
        const M s0 = hn::Eq(sector, zero), s1 = hn::Eq(sector, one), s2 = hn::Eq(sector, hn::Set(d, 2.0)),
                s3 = hn::Eq(sector, hn::Set(d, 3.0)), s4 = hn::Eq(sector, hn::Set(d, 4.0)),
                s5 = hn::Eq(sector, hn::Set(d, 5.0));
        const V rd = hn::IfThenElse(hn::Or(s0, s5), value, hn::IfThenElse(s1, q, hn::IfThenElse(s4, t, p)));
        const V gd = hn::IfThenElse(s0, t, hn::IfThenElse(hn::Or(s1, s2), value, hn::IfThenElse(s3, q, p)));
        const V bd = hn::IfThenElse(s2, t, hn::IfThenElse(hn::Or(s3, s4), value, hn::IfThenElse(s5, q, p)));
        store_bytes(d, limited_any(d, hn::Mul(rd, top)), r + k);
        store_bytes(d, limited_any(d, hn::Mul(gd, top)), g + k);
        store_bytes(d, limited_any(d, hn::Mul(bd, top)), b + k);
    }
    if (hn::AllFalse(d, any)) return;
    for (int k = 0; k < n; ++k) {
        if (colour_pixels::hue_is_plain(h[k])) continue;
        if (!std::isfinite(h[k])) {  // black, also when S = 0 (the hue is not -1)
            r[k] = g[k] = b[k] = 0;
            continue;
        }
        colour_pixels::hsv_pixel(colour_pixels::hue_in_circle(h[k]), s[k], v[k], r[k], g[k], b[k]);
    }
}

// colour_pixels::hls_level lane by lane.
HWY_INLINE V hls_level(D d, V p, V q, V h) {
    const V full = hn::Set(d, 360.0), sixty = hn::Set(d, 60.0);
    const V once = hn::IfThenElse(hn::Gt(h, full), hn::Sub(h, full), h);
    const V hh = hn::IfThenElse(hn::Lt(once, hn::Zero(d)), hn::Add(once, full), once);
    const M rising = hn::Lt(hh, sixty);
    const V ramp = hn::IfThenElse(rising, hh, hn::Sub(hn::Set(d, 240.0), hh));
    const V edge = hn::Add(p, hn::Div(hn::Mul(hn::Sub(q, p), ramp), sixty));
    return hn::IfThenElse(rising, edge,
                          hn::IfThenElse(hn::Lt(hh, hn::Set(d, 180.0)), q,
                                         hn::IfThenElse(hn::Lt(hh, hn::Set(d, 240.0)), edge, p)));
}

void hls_run(const float* h, const float* l, const float* s, uint8_t* r, uint8_t* g, uint8_t* b, int n) {
    // The pixel of hls_to_rgb in models.h lane by lane: with S = 0 both
    // levels are the grey (L for a hue of -1, else black) and hls_level
    // gives it for every hue.
    const D d;
    const int lanes = int(hn::Lanes(d));
    const V zero = hn::Zero(d), one = hn::Set(d, 1.0), half = hn::Set(d, 0.5), third = hn::Set(d, 120.0),
            top = hn::Set(d, 255.0);
    for (int k = 0; k < n; k += lanes) {
        const V H = load_floats(d, h + k), L = load_floats(d, l + k), S = load_floats(d, s + k);
        const V m2 = hn::IfThenElse(hn::Le(L, half), hn::Mul(L, hn::Add(one, S)),
                                    hn::Sub(hn::Add(L, S), hn::Mul(L, S)));
        const V m1 = hn::Sub(hn::Mul(hn::Set(d, 2.0), L), m2);
        const M achromatic = hn::Eq(S, zero);
        const V grey = hn::IfThenElseZero(hn::Eq(H, hn::Set(d, -1.0)), L);
        const V low = hn::IfThenElse(achromatic, grey, m1);
        const V high = hn::IfThenElse(achromatic, grey, m2);
        store_bytes(d, limited_any(d, hn::Mul(hls_level(d, low, high, hn::Add(H, third)), top)), r + k);
        store_bytes(d, limited_any(d, hn::Mul(hls_level(d, low, high, H), top)), g + k);
        store_bytes(d, limited_any(d, hn::Mul(hls_level(d, low, high, hn::Sub(H, third)), top)), b + k);
    }
}

// v / 255.0 for a byte v held as a real. With fused multiply-adds, as
// v * h + v * l with h = 1/255 rounded and l what it misses: the same real
// as the division for each of the 256 bytes (the tests go through them),
// and much cheaper; without them, the division.
HWY_INLINE V unit_of_byte(D d, V v) {
#if HWY_NATIVE_FMA
    const double h = 1.0 / 255.0;
    const double l = std::fma(-h, 255.0, 1.0) / 255.0;
    return hn::MulAdd(v, hn::Set(d, h), hn::Mul(v, hn::Set(d, l)));
#else
    return hn::Div(v, hn::Set(d, 255.0));
#endif
}

HWY_INLINE V load_unit(D d, const uint8_t* p) {
    const hn::Rebind<uint8_t, D> du;
    const hn::Rebind<int32_t, D> di;
    return unit_of_byte(d, hn::PromoteTo(d, hn::PromoteTo(di, hn::LoadU(du, p))));
}

HWY_INLINE void store_float(D /* d */, V v, float* p) {
    const hn::Rebind<float, D> df;
    hn::StoreU(hn::DemoteTo(df, v), df, p);
}

// The hue of hsv_from_rgb / hls_from_rgb (hue_degrees of pixel_formulas.h).
HWY_INLINE V hue_of(D d, V r, V g, V b, V mx, V spread) {
    const V zero = hn::Zero(d);
    const M red = hn::Eq(r, mx);
    const M green = hn::AndNot(red, hn::Eq(g, mx));
    const V num = hn::IfThenElse(red, hn::Sub(g, b), hn::IfThenElse(green, hn::Sub(b, r), hn::Sub(r, g)));
    const V offset = hn::IfThenElse(red, zero, hn::IfThenElse(green, hn::Set(d, 2.0), hn::Set(d, 4.0)));
    const V h = hn::Mul(hn::Set(d, 60.0), hn::Add(offset, hn::Div(num, spread)));
    return hn::IfThenElse(hn::Lt(h, zero), hn::Add(h, hn::Set(d, 360.0)), h);
}

// hsv_from_rgb of pixel_formulas.h on whole vectors: the same operations in
// the same order, each lane one pixel.
void hsv_from_rgb_run(const uint8_t* HWY_RESTRICT rv, const uint8_t* HWY_RESTRICT gv,
                      const uint8_t* HWY_RESTRICT bv, float* HWY_RESTRICT ho, float* HWY_RESTRICT so,
                      float* HWY_RESTRICT vo, int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    const V zero = hn::Zero(d);
    for (int k = 0; k < n; k += lanes) {
        const V r = load_unit(d, rv + k), g = load_unit(d, gv + k), b = load_unit(d, bv + k);
        const V mx = hn::Max(r, hn::Max(g, b));
        const V mn = hn::Min(r, hn::Min(g, b));
        const V spread = hn::Sub(mx, mn);
        const V sat = hn::IfThenElse(hn::Eq(mx, zero), zero, hn::Div(spread, mx));
        store_float(d, hn::IfThenElse(hn::Eq(sat, zero), hn::Set(d, -1.0), hue_of(d, r, g, b, mx, spread)),
                    ho + k);
        store_float(d, sat, so + k);
        store_float(d, mx, vo + k);
    }
}

// hls_from_rgb of pixel_formulas.h on whole vectors, as hsv_from_rgb_run.
void hls_from_rgb_run(const uint8_t* HWY_RESTRICT rv, const uint8_t* HWY_RESTRICT gv,
                      const uint8_t* HWY_RESTRICT bv, float* HWY_RESTRICT ho, float* HWY_RESTRICT lo,
                      float* HWY_RESTRICT so, int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    const V zero = hn::Zero(d);
    for (int k = 0; k < n; k += lanes) {
        const V r = load_unit(d, rv + k), g = load_unit(d, gv + k), b = load_unit(d, bv + k);
        const V mx = hn::Max(r, hn::Max(g, b));
        const V mn = hn::Min(r, hn::Min(g, b));
        const V spread = hn::Sub(mx, mn);
        const V sum = hn::Add(mx, mn);
        const V lum = hn::Div(sum, hn::Set(d, 2.0));
        const M grey = hn::Eq(mx, mn);
        const V sat = hn::IfThenElse(hn::Lt(lum, hn::Set(d, 0.5)), hn::Div(spread, sum),
                                     hn::Div(spread, hn::Sub(hn::Sub(hn::Set(d, 2.0), mx), mn)));
        store_float(d, hn::IfThenElse(grey, hn::Set(d, -1.0), hue_of(d, r, g, b, mx, spread)), ho + k);
        store_float(d, lum, lo + k);
        store_float(d, hn::IfThenElse(grey, zero, sat), so + k);
    }
}

void uvw_star_run(const float* HWY_RESTRICT u, const float* HWY_RESTRICT v, const float* HWY_RESTRICT w,
                  uint8_t* HWY_RESTRICT x, uint8_t* HWY_RESTRICT y, uint8_t* HWY_RESTRICT z, int n) {
    for (int k = 0; k < n; ++k) colour_pixels::uvw_star_pixel(u[k], v[k], w[k], x[k], y[k], z[k]);
}

void luv_run(const float* HWY_RESTRICT l, const float* HWY_RESTRICT u, const float* HWY_RESTRICT v,
             uint8_t* HWY_RESTRICT x, uint8_t* HWY_RESTRICT y, uint8_t* HWY_RESTRICT z, int n) {
    for (int k = 0; k < n; ++k) colour_pixels::luv_star_pixel(l[k], u[k], v[k], x[k], y[k], z[k]);
}

void sine_cosine_values(const double* x, double* s, double* c, int n) {
    const D d;
    const int lanes = int(hn::Lanes(d));
    int k = 0;
    for (; k + lanes <= n; k += lanes) {
        V sv, cv;
        sine_cosine(d, hn::LoadU(d, x + k), sv, cv);
        hn::StoreU(sv, d, s + k);
        hn::StoreU(cv, d, c + k);
    }
    if (k < n) {
        constexpr int kMost = HWY_MAX_BYTES / sizeof(double);
        HWY_ALIGN double xs[kMost] = {}, ss[kMost], cs[kMost];
        std::memcpy(xs, x + k, sizeof(double) * std::size_t(n - k));
        V sv, cv;
        sine_cosine(d, hn::Load(d, xs), sv, cv);
        hn::Store(sv, d, ss);
        hn::Store(cv, d, cs);
        std::memcpy(s + k, ss, sizeof(double) * std::size_t(n - k));
        std::memcpy(c + k, cs, sizeof(double) * std::size_t(n - k));
    }
}

// Copies n floats to memory past the caches: ordinary stores up to the
// first whole vector of the destination, then whole vectors with streaming
// stores, then ordinary stores again for the rest.
void stream_float_values(float* HWY_RESTRICT to, const float* HWY_RESTRICT from, int n) {
    const hn::ScalableTag<float> d;
    const int lanes = int(hn::Lanes(d));
    const int off =
        int(reinterpret_cast<uintptr_t>(to) % (std::size_t(lanes) * sizeof(float)) / sizeof(float));
    const int head = off == 0 ? 0 : std::min(n, lanes - off);
    std::memcpy(to, from, std::size_t(head) * sizeof(float));
    int k = head;
    for (; k + lanes <= n; k += lanes) hn::Stream(hn::LoadU(d, from + k), d, to + k);
    std::memcpy(to + k, from + k, std::size_t(n - k) * sizeof(float));
}

}  // namespace HWY_NAMESPACE
}  // namespace colour_vector
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace colour_vector {
HWY_EXPORT(hsi_run);
HWY_EXPORT(sthetaw_run);
HWY_EXPORT(sine_cosine_values);
HWY_EXPORT(hsi_from_rgb_run);
HWY_EXPORT(sthetaw_from_xyz_run);
HWY_EXPORT(hsv_run);
HWY_EXPORT(hls_run);
HWY_EXPORT(hsv_from_rgb_run);
HWY_EXPORT(hls_from_rgb_run);
HWY_EXPORT(uvw_star_run);
HWY_EXPORT(luv_run);
HWY_EXPORT(stream_float_values);
}  // namespace colour_vector

void run_hsi_to_rgb(const float* h, const float* s, const float* i, uint8_t* r, uint8_t* g, uint8_t* b,
                    int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::hsi_run)(h, s, i, r, g, b, n);
}

void run_sthetaw_to_xyz(const float* s, const float* theta, const float* w, uint8_t* x, uint8_t* y,
                        uint8_t* z, int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::sthetaw_run)(s, theta, w, x, y, z, n);
}

void run_rgb_to_hsi(const uint8_t* r, const uint8_t* g, const uint8_t* b, float* h, float* s, float* i,
                    int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::hsi_from_rgb_run)(r, g, b, h, s, i, n);
}

void run_xyz_to_sthetaw(const uint8_t* x, const uint8_t* y, const uint8_t* z, float* s, float* theta,
                        float* w, int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::sthetaw_from_xyz_run)(x, y, z, s, theta, w, n);
}

void run_hsv_to_rgb(const float* h, const float* s, const float* v, uint8_t* r, uint8_t* g, uint8_t* b,
                    int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::hsv_run)(h, s, v, r, g, b, n);
}

void run_hls_to_rgb(const float* h, const float* l, const float* s, uint8_t* r, uint8_t* g, uint8_t* b,
                    int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::hls_run)(h, l, s, r, g, b, n);
}

void run_rgb_to_hsv(const uint8_t* r, const uint8_t* g, const uint8_t* b, float* h, float* s, float* v,
                    int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::hsv_from_rgb_run)(r, g, b, h, s, v, n);
}

void run_rgb_to_hls(const uint8_t* r, const uint8_t* g, const uint8_t* b, float* h, float* l, float* s,
                    int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::hls_from_rgb_run)(r, g, b, h, l, s, n);
}

void run_uvw_star_to_xyz(const float* u, const float* v, const float* w, uint8_t* x, uint8_t* y, uint8_t* z,
                         int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::uvw_star_run)(u, v, w, x, y, z, n);
}

void run_luv_to_xyz(const float* l, const float* u, const float* v, uint8_t* x, uint8_t* y, uint8_t* z,
                    int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::luv_run)(l, u, v, x, y, z, n);
}

void run_sine_cosine(const double* x, double* s, double* c, int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::sine_cosine_values)(x, s, c, n);
}

void stream_floats(float* to, const float* from, int n) {
    HWY_DYNAMIC_DISPATCH(colour_vector::stream_float_values)(to, from, n);
}

void streams_done() {
    hwy::FlushStream();
}
#endif  // HWY_ONCE
