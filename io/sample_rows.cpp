// Rows of samples between interleaved, planar and YCbCr forms (see
// sample_rows.h).
#include "io/sample_rows.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target it compiles, so it must name
// this very file; the undef above clears a value set earlier.
#define HWY_TARGET_INCLUDE "io/sample_rows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

// Compiled once, whichever target this pass is for.
#ifndef VELTRA_SAMPLE_ROWS_SCALAR
#define VELTRA_SAMPLE_ROWS_SCALAR
namespace veltra_sample_rows {

// The coefficients times 2^15, and the scalar form of the vector arithmetic:
// mul_high(x, c) = (x * c) >> 16 of positive x and c.
constexpr int16_t kYr = 9798, kYg = 19235, kYb = 3736;
// The negative weights of each chroma value add up to kHalf: 5529 + 10855 and 13720 + 2664 are
// both 16384. Equal red, green and blue therefore cancel, and grey gives 128.
constexpr int16_t kHalf = 16384, kCbR = 5529, kCbG = 10855, kCrG = 13720, kCrB = 2664;

// Must round as hn::MulHigh does: the loops for leftover pixels use it, and a pixel's result must
// not depend on whether it fell into a full vector.
inline int mul_high(int x, int c) {
    return (x * c) >> 16;
}
// The scalar counterpart of the saturating DemoteTo in the vector loops.
inline uint8_t clamp8(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
// Y of one pixel: each term R * coefficient * 64, rounded down, then / 64.
inline uint8_t luma_of(int r, int g, int b) {
    // The shift by 7 is the largest that keeps 255 within a signed 16-bit lane (32640). White
    // gives 4879 + 9579 + 1860 + 32 = 16350, and 16350 >> 6 is 255.
    return clamp8((mul_high(r << 7, kYr) + mul_high(g << 7, kYg) + mul_high(b << 7, kYb) + 32) >> 6);
}
// Cb and Cr of the sums of four pixels: each term sum * coefficient * 8,
// then / 32 (the mean times the coefficient).
inline void chroma_of(int sr, int sg, int sb, uint8_t* cb, uint8_t* cr) {
    // Four samples sum to at most 1020, and 1020 * 16 = 16320 still fits 16 signed bits. The clamp
    // is needed: for pure blue b is 4080, (4080 + 16) >> 5 is 128, and 128 + 128 = 256 becomes
    // 255.
    const int r = mul_high(sr << 4, kHalf), g = mul_high(sg << 4, kCbG), b = mul_high(sb << 4, kHalf);
    *cb = clamp8(128 + ((b - mul_high(sr << 4, kCbR) - g + 16) >> 5));
    *cr = clamp8(128 + ((r - mul_high(sg << 4, kCrG) - mul_high(sb << 4, kCrB) + 16) >> 5));
}

}  // namespace veltra_sample_rows
#endif

// From here to HWY_AFTER_NAMESPACE the code is compiled once per target with that target's
// instructions. HWY_NAMESPACE has a different name each time, which keeps the copies apart.
HWY_BEFORE_NAMESPACE();
namespace veltra_sample_rows {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void split_rgb(const uint8_t* in, int n, uint8_t* r, uint8_t* g, uint8_t* b) {
    const hn::ScalableTag<uint8_t> d;
    const int lanes = int(hn::Lanes(d));
    int j = 0;
    // Runs only while a full vector is left, so nothing past 3 * n input bytes or n output bytes
    // is touched. The scalar loop finishes the rest, and does all the work when n is below lanes.
    for (; j + lanes <= n; j += lanes) {
        hn::Vec<decltype(d)> vr, vg, vb;
        hn::LoadInterleaved3(d, in + 3 * j, vr, vg, vb);
        hn::StoreU(vr, d, r + j);
        hn::StoreU(vg, d, g + j);
        hn::StoreU(vb, d, b + j);
    }
    for (; j < n; ++j) {
        r[j] = in[3 * j];
        g[j] = in[3 * j + 1];
        b[j] = in[3 * j + 2];
    }
}

void join_rgb(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, uint8_t* out) {
    const hn::ScalableTag<uint8_t> d;
    const int lanes = int(hn::Lanes(d));
    int j = 0;
    // Same split as in split_rgb: full vectors first, then single pixels, with no store beyond 3 *
    // n bytes.
    for (; j + lanes <= n; j += lanes)
        hn::StoreInterleaved3(hn::LoadU(d, r + j), hn::LoadU(d, g + j), hn::LoadU(d, b + j), d, out + 3 * j);
    for (; j < n; ++j) {
        out[3 * j] = r[j];
        out[3 * j + 1] = g[j];
        out[3 * j + 2] = b[j];
    }
}

void rgb_to_y(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, uint8_t* y) {
    const hn::ScalableTag<int16_t> di;
    // As many 8-bit lanes as di has 16-bit ones, so each load takes exactly the pixels that fit
    // after widening.
    const hn::Rebind<uint8_t, decltype(di)> d8;
    const int lanes = int(hn::Lanes(di));
    auto term = [&](const uint8_t* p, int j, int16_t c) {
        return hn::MulHigh(hn::ShiftLeft<7>(hn::PromoteTo(di, hn::LoadU(d8, p + j))), hn::Set(di, c));
    };
    int j = 0;
    for (; j + lanes <= n; j += lanes) {
        // The sum stays at or below 16350, so the signed 16-bit additions cannot overflow. The 32
        // rounds the division by 64 to nearest, as in luma_of.
        auto sum =
            hn::Add(hn::Add(term(r, j, kYr), term(g, j, kYg)), hn::Add(term(b, j, kYb), hn::Set(di, 32)));
        hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<6>(sum)), d8, y + j);
    }
    for (; j < n; ++j) y[j] = luma_of(r[j], g[j], b[j]);
}

void rgb_to_cbcr(const uint8_t* r0, const uint8_t* g0, const uint8_t* b0, const uint8_t* r1,
                 const uint8_t* g1, const uint8_t* b1, int n, uint8_t* cb, uint8_t* cr) {
    // i counts chroma samples, each covering two columns of both rows; the scalar loop goes on
    // from where the vector loop stopped.
    int i = 0;
#if HWY_TARGET != HWY_SCALAR  // a lane holds two pixels: not in one-lane vectors
    const hn::ScalableTag<uint16_t> du;
    const hn::ScalableTag<int16_t> di;
    const hn::Repartition<uint8_t, decltype(du)> d8;  // two pixels a lane
    const hn::Rebind<uint8_t, decltype(di)> out8;
    const int lanes = int(hn::Lanes(du));
    const auto low = hn::Set(du, 0xFF);
    // The four pixels of each block summed, times 16.
    auto block_sums = [&](const uint8_t* a, const uint8_t* c, int i) {
        // Each 16-bit lane holds two neighbouring pixels; the mask takes one and the shift the
        // other. They are added, so it does not matter which of them the host's byte order puts
        // low.
        const auto x = hn::BitCast(du, hn::LoadU(d8, a + 2 * i));
        const auto z = hn::BitCast(du, hn::LoadU(d8, c + 2 * i));
        const auto s = hn::Add(hn::Add(hn::And(x, low), hn::ShiftRight<8>(x)),
                               hn::Add(hn::And(z, low), hn::ShiftRight<8>(z)));
        // At most 16320, so the value is the same when the lane is read as signed.
        return hn::BitCast(di, hn::ShiftLeft<4>(s));
    };
    auto times = [&](hn::Vec<decltype(di)> s, int16_t c) { return hn::MulHigh(s, hn::Set(di, c)); };
    const auto bias = hn::Set(di, 16), centre = hn::Set(di, 128);
    for (; 2 * (i + lanes) <= n; i += lanes) {
        const auto sr = block_sums(r0, r1, i), sg = block_sums(g0, g1, i), sb = block_sums(b0, b1, i);
        // Subtracting (green term - 16) adds the rounding 16, so this equals the sum in chroma_of
        // while needing only three subtractions.
        const auto vcb = hn::Sub(hn::Sub(times(sb, kHalf), times(sr, kCbR)), hn::Sub(times(sg, kCbG), bias));
        const auto vcr = hn::Sub(hn::Sub(times(sr, kHalf), times(sg, kCrG)), hn::Sub(times(sb, kCrB), bias));
        hn::StoreU(hn::DemoteTo(out8, hn::Add(centre, hn::ShiftRight<5>(vcb))), out8, cb + i);
        hn::StoreU(hn::DemoteTo(out8, hn::Add(centre, hn::ShiftRight<5>(vcr))), out8, cr + i);
    }
#endif
    for (; 2 * i < n; ++i) {
        // With an odd n the last column has no right neighbour and counts twice: for n = 5 and i =
        // 2 both a and c are 4. The outputs thus hold (n + 1) / 2 samples each.
        const int a = 2 * i, c = 2 * i + 1 < n ? 2 * i + 1 : 2 * i;
        chroma_of(r0[a] + r0[c] + r1[a] + r1[c], g0[a] + g0[c] + g1[a] + g1[c], b0[a] + b0[c] + b1[a] + b1[c],
                  cb + i, cr + i);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_sample_rows
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_sample_rows {
// Each export makes a table of the compiled versions of one function. It stands under HWY_ONCE
// because the file is passed over several times and the table may be defined only once.
HWY_EXPORT(split_rgb);
HWY_EXPORT(join_rgb);
HWY_EXPORT(rgb_to_y);
HWY_EXPORT(rgb_to_cbcr);
}  // namespace veltra_sample_rows

// The public functions pick from that table at run time the version for the best target the
// processor supports.
void split_rgb_row(const uint8_t* in, int n, uint8_t* r, uint8_t* g, uint8_t* b) {
    HWY_DYNAMIC_DISPATCH(veltra_sample_rows::split_rgb)(in, n, r, g, b);
}
void join_rgb_row(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(veltra_sample_rows::join_rgb)(r, g, b, n, out);
}
void rgb_to_y_row(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, uint8_t* y) {
    HWY_DYNAMIC_DISPATCH(veltra_sample_rows::rgb_to_y)(r, g, b, n, y);
}
void rgb_to_cbcr_rows(const uint8_t* r0, const uint8_t* g0, const uint8_t* b0, const uint8_t* r1,
                      const uint8_t* g1, const uint8_t* b1, int n, uint8_t* cb, uint8_t* cr) {
    HWY_DYNAMIC_DISPATCH(veltra_sample_rows::rgb_to_cbcr)(r0, g0, b0, r1, g1, b1, n, cb, cr);
}
#endif
