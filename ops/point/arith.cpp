// Point and logical operations on grey-level images; see arith.h.
//
// Each routine is one pass of a row kernel over the rows of the region: a
// vector loop (Highway, the widest instruction set the processor has) with
// the per-pixel formula for the last pixels of a row. The pixels depend on
// the pixel at the same place only, so the rows are cut into bands that run
// on all threads (ops/parallel.h), also in place.
#include "ops/point/arith.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "ops/byte_rows.h"
#include "ops/parallel.h"
#include "ops/vbmi_tables.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/point/arith.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_arith {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

// d[j] = vec(a[j]) / one(a[j]) over n pixels.
template <class Vec, class One>
HWY_INLINE void each1(const uint8_t* a, uint8_t* d, int n, Vec vec, One one) {
    const D8 d8;
    const int lanes = int(hn::Lanes(d8));
    int j = 0;
    // Four vectors a step: the loads of one run ahead of the stores of the last.
    for (; j + 4 * lanes <= n; j += 4 * lanes) {
        const V8 x0 = hn::LoadU(d8, a + j), x1 = hn::LoadU(d8, a + j + lanes);
        const V8 x2 = hn::LoadU(d8, a + j + 2 * lanes), x3 = hn::LoadU(d8, a + j + 3 * lanes);
        hn::StoreU(vec(x0), d8, d + j);
        hn::StoreU(vec(x1), d8, d + j + lanes);
        hn::StoreU(vec(x2), d8, d + j + 2 * lanes);
        hn::StoreU(vec(x3), d8, d + j + 3 * lanes);
    }
    for (; j + lanes <= n; j += lanes) hn::StoreU(vec(hn::LoadU(d8, a + j)), d8, d + j);
    for (; j < n; ++j) d[j] = one(a[j]);
}

template <class Vec, class One>
HWY_INLINE void each2(const uint8_t* a, const uint8_t* b, uint8_t* d, int n, Vec vec, One one) {
    const D8 d8;
    const int lanes = int(hn::Lanes(d8));
    int j = 0;
    for (; j + 2 * lanes <= n; j += 2 * lanes) {
        const V8 x0 = hn::LoadU(d8, a + j), y0 = hn::LoadU(d8, b + j);
        const V8 x1 = hn::LoadU(d8, a + j + lanes), y1 = hn::LoadU(d8, b + j + lanes);
        hn::StoreU(vec(x0, y0), d8, d + j);
        hn::StoreU(vec(x1, y1), d8, d + j + lanes);
    }
    for (; j + lanes <= n; j += lanes) hn::StoreU(vec(hn::LoadU(d8, a + j), hn::LoadU(d8, b + j)), d8, d + j);
    for (; j < n; ++j) d[j] = one(a[j], b[j]);
}

void add_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int n) {
    each2(
        a, b, d, n, [](V8 x, V8 y) { return hn::SaturatedAdd(x, y); },
        [](int x, int y) { return uint8_t(x + y > 255 ? 255 : x + y); });
}
void and_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int n) {
    each2(
        a, b, d, n, [](V8 x, V8 y) { return hn::And(x, y); }, [](int x, int y) { return uint8_t(x & y); });
}
void or_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int n) {
    each2(
        a, b, d, n, [](V8 x, V8 y) { return hn::Or(x, y); }, [](int x, int y) { return uint8_t(x | y); });
}
void xor_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int n) {
    each2(
        a, b, d, n, [](V8 x, V8 y) { return hn::Xor(x, y); }, [](int x, int y) { return uint8_t(x ^ y); });
}
void diff_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int n) {
    each2(
        a, b, d, n, [](V8 x, V8 y) { return hn::SaturatedSub(x, y); },
        [](int x, int y) { return uint8_t(x - y < 0 ? 0 : x - y); });
}
void not_row(const uint8_t* a, uint8_t* d, int n) {
    const D8 d8;
    each1(
        a, d, n, [d8](V8 x) { return hn::IfThenElseZero(hn::Eq(x, hn::Zero(d8)), hn::Set(d8, uint8_t(1))); },
        [](int x) { return uint8_t(x == 0 ? 1 : 0); });
}
void neg_row(const uint8_t* a, uint8_t* d, int n) {
    each1(
        a, d, n, [](V8 x) { return hn::Not(x); }, [](int x) { return uint8_t(255 - x); });
}
// k limited to -255..255 (a wider constant gives the same pixels).
void addc_row(const uint8_t* a, uint8_t* d, int n, int k) {
    const D8 d8;
    const auto up = hn::Set(d8, uint8_t(k > 0 ? k : 0));
    const auto down = hn::Set(d8, uint8_t(k < 0 ? -k : 0));
    each1(
        a, d, n, [up, down](V8 x) { return hn::SaturatedSub(hn::SaturatedAdd(x, up), down); },
        [k](int x) {
            return uint8_t(x + k < 0 ? 0 : x + k > 255 ? 255 : x + k);
        });
}
// t in 1..255: 1 where a >= t (t <= 0 and t > 255 are all 1 and all 0).
void threshold_row(const uint8_t* a, uint8_t* d, int n, int t) {
    const D8 d8;
    const auto below = hn::Set(d8, uint8_t(t - 1));
    const auto one = hn::Set(d8, uint8_t(1));
    each1(
        a, d, n, [below, one](V8 x) { return hn::IfThenElseZero(hn::Gt(x, below), one); },
        [t](int x) { return uint8_t(x >= t ? 1 : 0); });
}
void clip_row(const uint8_t* a, uint8_t* d, int n, int lo, int hi) {
    const D8 d8;
    const auto l = hn::Set(d8, uint8_t(lo));
    const auto h = hn::Set(d8, uint8_t(hi));
    each1(
        a, d, n, [l, h](V8 x) { return hn::Min(hn::Max(x, l), h); },
        [lo, hi](int x) { return uint8_t(x < lo ? lo : (x > hi ? hi : x)); });
}
// Mix through four byte tables (see image_mix): d = min(ip[a] + iq[b] +
// (rank[a] > thr[b]), 255), the sums saturating.
void mix_row(const uint8_t* a, const uint8_t* b, uint8_t* d, int n, const uint8_t* tables) {
    const uint8_t* ip = tables;
    const uint8_t* rank = tables + 256;
    const uint8_t* iq = tables + 512;
    const uint8_t* thr = tables + 768;
    int j = 0;
#if HWY_TARGET == HWY_AVX3
    if (vbmi_available()) j = vbmi_mix(a, b, d, n, tables);
#endif
    for (; j < n; ++j) {
        const int v = ip[a[j]] + iq[b[j]] + (rank[a[j]] > thr[b[j]] ? 1 : 0);
        d[j] = uint8_t(v > 255 ? 255 : v);
    }
}

void overmix_row(const uint8_t* a, const uint8_t* b, const uint8_t* m, uint8_t* d, int n) {
    const D8 d8;
    const int lanes = int(hn::Lanes(d8));
    int j = 0;
    for (; j + lanes <= n; j += lanes) {
        const auto is_set = hn::Ne(hn::LoadU(d8, m + j), hn::Zero(d8));
        hn::StoreU(hn::IfThenElse(is_set, hn::LoadU(d8, b + j), hn::LoadU(d8, a + j)), d8, d + j);
    }
    for (; j < n; ++j) d[j] = m[j] != 0 ? b[j] : a[j];
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_arith
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_arith {
HWY_EXPORT(add_row);
HWY_EXPORT(and_row);
HWY_EXPORT(or_row);
HWY_EXPORT(xor_row);
HWY_EXPORT(diff_row);
HWY_EXPORT(not_row);
HWY_EXPORT(neg_row);
HWY_EXPORT(addc_row);
HWY_EXPORT(threshold_row);
HWY_EXPORT(clip_row);
HWY_EXPORT(overmix_row);
HWY_EXPORT(mix_row);
}  // namespace veltra_arith

namespace {

// About the picoseconds per pixel of these passes on one thread, for the
// decision whether a region is worth cutting into bands.
constexpr int64_t kPointPs = 30;

inline uint8_t clamp_byte(int v) {
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Drops the fraction of a real and limits it to 0..255. Reals outside the
// byte range are limited before the conversion, so nothing overflows; a
// value that is not a number gives 0.
inline uint8_t trunc_to_byte(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 255.0) return 255;
    return uint8_t(int(v));
}

// Regions from this many pixels up take the table form of Mix: building the
// tables costs about what the plain formula costs on as many pixels.
constexpr int64_t kMixTablePixels = 4096;

constexpr double kTwoTo43 = 8796093022208.0;

// floor(v) for a finite v >= 0 (reals from 2^52 up are whole already).
inline double floor_not_negative(double v) {
    return v >= 4503599627370496.0 ? v : double(int64_t(v));
}

// The exponent of the lowest set bit of a finite, non-zero real.
int lowest_bit_exponent(double v) {
    int e = 0;
    double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1), v = m 2^e
    // 53 bits at most: shift the mantissa until it is a whole number.
    int shift = 0;
    while (m != std::floor(m)) {
        m *= 2.0;
        ++shift;
    }
    return e - shift;
}

// Mix as four byte tables, when the weights allow it (both finite and not
// negative, each zero or not below 2^-20 in the place of its last bit).
//
// With P = a w1 and Q = b w2, both exact in double (8 bits times 24), let
// ip, iq be their integer parts and fp, fq their fractions: floor(P + Q) =
// ip + iq + (fp + fq >= 1). The sum the plain formula takes, P + Q rounded
// to double, drops the fraction of the same integer: every P and Q is a
// multiple of 2^-43 at the finest, so a sum below a whole number K <= 511
// lies at least 2^-43 below it, more than half a unit in the last place of
// a double of that size, and cannot round up to K; sums of 512 and more
// give 255 either way. The carry test fp[a] >= 1 - fq[b] (1 - fq exact) is
// one byte comparison on ranks: rank[a] counts the distinct fp below fp[a],
// thr counts those below 1 - fq[b], and fp[a] >= 1 - fq[b] exactly when
// rank[a] >= thr. fp[0] = 0 is always below 1 - fq, so thr >= 1 and the
// table holds thr - 1 for the test rank > thr - 1. Whole parts above 255
// are held at 255, which changes no limited sum.
bool mix_tables(float w1, float w2, uint8_t* tables) {
    const double u = w1, w = w2;
    if (!std::isfinite(u) || !std::isfinite(w) || u < 0.0 || w < 0.0) return false;
    for (double v : {u, w})
        if (v != 0.0 && lowest_bit_exponent(v) < -43) return false;
    uint8_t* ip = tables;
    uint8_t* rank = tables + 256;
    uint8_t* iq = tables + 512;
    uint8_t* thr = tables + 768;
    // Fractions as whole multiples of 2^-43 (exact), each with its pixel
    // value in the low byte, sorted: the distinct fractions in order, and
    // the thresholds 1 - fq in order, walked together.
    uint64_t fp[256], limit[256];
    for (int v = 0; v < 256; ++v) {
        const double p = double(v) * u, q = double(v) * w;
        const double pi = floor_not_negative(p), qi = floor_not_negative(q);
        ip[v] = uint8_t(pi > 255.0 ? 255 : int(pi));
        iq[v] = uint8_t(qi > 255.0 ? 255 : int(qi));
        fp[v] = uint64_t((p - pi) * kTwoTo43) << 8 | uint64_t(v);
        limit[v] = uint64_t((1.0 - (q - qi)) * kTwoTo43) << 8 | uint64_t(v);
    }
    std::sort(fp, fp + 256);
    std::sort(limit, limit + 256);
    int distinct_below = 0;  // distinct fractions before fp[k]
    int k = 0;
    for (int t = 0; t < 256; ++t) {
        const uint64_t bound = limit[t] >> 8;
        for (; k < 256 && (fp[k] >> 8) < bound; ++k) {
            if (k == 0 || (fp[k] >> 8) != (fp[k - 1] >> 8)) ++distinct_below;
            rank[fp[k] & 255] = uint8_t(distinct_below - 1);
        }
        thr[limit[t] & 255] = uint8_t(distinct_below - 1);
    }
    for (; k < 256; ++k) {
        if (k == 0 || (fp[k] >> 8) != (fp[k - 1] >> 8)) ++distinct_below;
        rank[fp[k] & 255] = uint8_t(distinct_below - 1);
    }
    return true;
}

// How many of the rows i .. limit - 1 lie one after the other in every
// matrix: row i + k starting n bytes after row i + k - 1 (the region spans
// whole rows of one allocation, as a buffer's rows are), so that a run of
// them is one row of pixels to the kernels.
template <typename... M>
int rows_joined(int i, int limit, int n, M... m) {
    int k = 1;
    while (i + k < limit && ((m[i + k] == m[i + k - 1] + n) && ...)) ++k;
    return k;
}

// row(i, c0, n) for every row i of the region (n the pixels from column c0),
// in bands on all threads; rows that joined(i, end) finds one after the
// other in memory go as one row of their pixels together. With `bands`
// false (rows written that other rows read), row by row in scan order on
// the calling thread.
template <class Row, class Joined>
void each_row(int r0, int c0, int r1, int c1, int64_t ps, Row row, bool bands, Joined joined) {
    const int n = c1 - c0;
    if (n <= 0) return;
    if (!bands) {
        for (int i = r0; i < r1; ++i) row(i, c0, n);
        return;
    }
    parallel_rows(r0, r1, work_ns(int64_t(r1 - r0) * n, ps), [&](int first, int end) {
        for (int i = first; i < end;) {
            const int k = joined(i, end);
            row(i, c0, n * k);
            i += k;
        }
    });
}

template <class Row>
void each_row(int r0, int c0, int r1, int c1, int64_t ps, Row row, bool bands = true) {
    each_row(r0, c0, r1, c1, ps, row, bands, [](int, int) { return 1; });
}

// joined for the rows of these matrices, n pixels each.
template <typename... M>
auto joined_of(int n, M... m) {
    return [=](int i, int end) { return rows_joined(i, end, n, m...); };
}

// True when the rows of the region may go in bands: no row written is a row
// read at another place (at the same place is the in-place call, which
// reads only what it writes).
bool bands_apart(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1) {
    return rows_apart_but_in_place(src, dst, r0, r1, c0, c1);
}

// One pass over the region with a one-source row kernel.
void map1(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1,
          void (*kernel)(const uint8_t*, uint8_t*, int)) {
    each_row(
        r0, c0, r1, c1, kPointPs, [=](int i, int c, int n) { kernel(src[i] + c, dst[i] + c, n); },
        bands_apart(src, dst, r0, c0, r1, c1), joined_of(c1 - c0, src, dst));
}

// One pass over the region with a two-source row kernel.
void map2(uint8_t** a, uint8_t** b, uint8_t** dst, int r0, int c0, int r1, int c1,
          void (*kernel)(const uint8_t*, const uint8_t*, uint8_t*, int)) {
    each_row(
        r0, c0, r1, c1, kPointPs, [=](int i, int c, int n) { kernel(a[i] + c, b[i] + c, dst[i] + c, n); },
        true, joined_of(c1 - c0, a, b, dst));
}

// dst = table[src] over the region.
void map_table(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1, const uint8_t* table) {
    each_row(
        r0, c0, r1, c1, kPointPs,
        [=](int i, int c, int n) { bytes_lookup(src[i] + c, dst[i] + c, n, table); }, true,
        joined_of(c1 - c0, src, dst));
}

// Common checks of a routine with one source.
inline int16_t check1(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    return kOk;
}

// Common checks of a routine with two sources.
inline int16_t check2(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1) {
    if (a == nullptr || b == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    return kOk;
}

}  // namespace

int16_t image_clear(uint8_t** dst, int16_t v, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const uint8_t value = clamp_byte(v);
    each_row(
        r0, c0, r1, c1, kPointPs / 2,
        [=](int i, int c, int n) { std::memset(dst[i] + c, value, std::size_t(n)); }, true,
        joined_of(c1 - c0, dst));
    return kOk;
}

int16_t image_copy(uint8_t** src, uint8_t** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    const OperationLimits& lim = operation_limits();
    if (dr < 0 || dc < 0 || dr + (r1 - r0) > lim.rows || dc + (c1 - c0) > lim.cols) return kBlockOutsideFrame;
    const int rows = r1 - r0;
    const std::size_t width = std::size_t(c1 - c0);
    if (rows == 0 || width == 0) return kOk;
    // Within one matrix a block moved down is copied from its last row up,
    // and every row moves as a whole, so an overlapping block arrives intact.
    // Between different matrices this is the plain top-down copy.
    // Between matrices that share no row the rows go in bands on all threads.
    if (src == dst && dr > r0) {
        for (int k = rows - 1; k >= 0; --k) std::memmove(dst[dr + k] + dc, src[r0 + k] + c0, width);
    } else if (!block_apart(src, dst, dr, dc, r0, c0, r1, c1)) {
        for (int k = 0; k < rows; ++k) std::memmove(dst[dr + k] + dc, src[r0 + k] + c0, width);
    } else {
        const int shift = dr - r0;  // row i of src lands on row i + shift of dst
        const int n = c1 - c0;
        each_row(
            r0, c0, r1, c1, kPointPs / 2,
            [=](int i, int c, int len) { std::memcpy(dst[i + shift] + dc, src[i] + c, std::size_t(len)); },
            true,
            [=](int i, int end) {
                int k = 1;
                while (i + k < end && src[i + k] == src[i + k - 1] + n &&
                       dst[i + k + shift] == dst[i + k - 1 + shift] + n)
                    ++k;
                return k;
            });
    }
    return kOk;
}

int16_t image_add(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, HWY_DYNAMIC_DISPATCH(veltra_arith::add_row));
    return kOk;
}

int16_t image_and(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, HWY_DYNAMIC_DISPATCH(veltra_arith::and_row));
    return kOk;
}

int16_t image_or(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, HWY_DYNAMIC_DISPATCH(veltra_arith::or_row));
    return kOk;
}

int16_t image_xor(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, HWY_DYNAMIC_DISPATCH(veltra_arith::xor_row));
    return kOk;
}

int16_t image_diff(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, HWY_DYNAMIC_DISPATCH(veltra_arith::diff_row));
    return kOk;
}

int16_t image_not(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    map1(src, dst, r0, c0, r1, c1, HWY_DYNAMIC_DISPATCH(veltra_arith::not_row));
    return kOk;
}

int16_t image_neg(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    map1(src, dst, r0, c0, r1, c1, HWY_DYNAMIC_DISPATCH(veltra_arith::neg_row));
    return kOk;
}

int16_t image_addc(uint8_t** src, uint8_t** dst, int16_t k, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    const int kk = k < -255 ? -255 : (k > 255 ? 255 : k);
    auto* row = HWY_DYNAMIC_DISPATCH(veltra_arith::addc_row);
    each_row(
        r0, c0, r1, c1, kPointPs, [=](int i, int c, int n) { row(src[i] + c, dst[i] + c, n, kk); },
        bands_apart(src, dst, r0, c0, r1, c1), joined_of(c1 - c0, src, dst));
    return kOk;
}

int16_t image_multc(uint8_t** src, uint8_t** dst, float k, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    const double factor = k < 0.0f ? 0.0 : double(k);
    // 256 possible pixels: compute each product once, exactly as the
    // per-pixel formula would, and map through the table.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = trunc_to_byte(double(v) * factor + 0.5);
    map_table(src, dst, r0, c0, r1, c1, table);
    return kOk;
}

int16_t image_threshold(uint8_t** src, uint8_t** dst, int16_t t, int16_t r0, int16_t c0, int16_t r1,
                        int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    if (t <= 0 || t > 255) {
        // Every pixel is at or above t, or every one below it.
        const uint8_t all = t <= 0 ? 1 : 0;
        each_row(r0, c0, r1, c1, kPointPs / 2,
                 [=](int i, int c, int n) { std::memset(dst[i] + c, all, std::size_t(n)); });
        return kOk;
    }
    auto* row = HWY_DYNAMIC_DISPATCH(veltra_arith::threshold_row);
    const int tt = t;
    each_row(
        r0, c0, r1, c1, kPointPs, [=](int i, int c, int n) { row(src[i] + c, dst[i] + c, n, tt); },
        bands_apart(src, dst, r0, c0, r1, c1), joined_of(c1 - c0, src, dst));
    return kOk;
}

int16_t image_clip(uint8_t** src, uint8_t** dst, int16_t lo, int16_t hi, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    if (lo < 0 || hi > 255 || hi < lo) return kBadClipBounds;
    auto* row = HWY_DYNAMIC_DISPATCH(veltra_arith::clip_row);
    const int l = lo, h = hi;
    each_row(
        r0, c0, r1, c1, kPointPs, [=](int i, int c, int n) { row(src[i] + c, dst[i] + c, n, l, h); },
        bands_apart(src, dst, r0, c0, r1, c1), joined_of(c1 - c0, src, dst));
    return kOk;
}

int16_t image_mix(uint8_t** a, uint8_t** b, uint8_t** dst, float w1, float w2, int16_t r0, int16_t c0,
                  int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    const double u = w1, w = w2;
    const bool bands = bands_apart(a, dst, r0, c0, r1, c1) && bands_apart(b, dst, r0, c0, r1, c1);
    uint8_t tables[1024];
    if (int64_t(r1 - r0) * (c1 - c0) >= kMixTablePixels && mix_tables(w1, w2, tables)) {
        auto* row = HWY_DYNAMIC_DISPATCH(veltra_arith::mix_row);
        each_row(
            r0, c0, r1, c1, kPointPs,
            [&](int i, int c, int n) { row(a[i] + c, b[i] + c, dst[i] + c, n, tables); }, bands,
            joined_of(c1 - c0, a, b, dst));
        return kOk;
    }
    each_row(
        r0, c0, r1, c1, 1000,
        [=](int i, int c, int n) {
            const uint8_t* pa = a[i] + c;
            const uint8_t* pb = b[i] + c;
            uint8_t* d = dst[i] + c;
            for (int j = 0; j < n; ++j) d[j] = trunc_to_byte(double(pa[j]) * u + double(pb[j]) * w);
        },
        bands);
    return kOk;
}

int16_t image_check_binary(uint8_t** m, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (m == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    // Bands on all threads, each ending early once any has found a pixel
    // above 1; the answer is the same whichever finds it.
    std::atomic<bool> found{false};
    const int n = c1 - c0;
    parallel_rows(r0, r1, work_ns(int64_t(r1 - r0) * n, kPointPs / 2), [&](int first, int end) {
        for (int i = first; i < end && !found.load(std::memory_order_relaxed);) {
            const int k = n > 0 ? rows_joined(i, end, n, m) : end - i;
            if (n > 0 && bytes_first_above(m[i] + c0, n * k, 1) >= 0)
                found.store(true, std::memory_order_relaxed);
            i += k;
        }
    });
    return found.load() ? 1 : 0;
}

int16_t image_overmix(uint8_t** a, uint8_t** b, uint8_t** mask, uint8_t** dst, int16_t r0, int16_t c0,
                      int16_t r1, int16_t c1) {
    if (a == nullptr || b == nullptr || mask == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (image_check_binary(mask, r0, c0, r1, c1) == 1) return kNotBinary;
    auto* row = HWY_DYNAMIC_DISPATCH(veltra_arith::overmix_row);
    const bool bands = bands_apart(a, dst, r0, c0, r1, c1) && bands_apart(b, dst, r0, c0, r1, c1) &&
                       bands_apart(mask, dst, r0, c0, r1, c1);
    each_row(
        r0, c0, r1, c1, kPointPs,
        [=](int i, int c, int n) { row(a[i] + c, b[i] + c, mask[i] + c, dst[i] + c, n); }, bands,
        joined_of(c1 - c0, a, b, mask, dst));
    return kOk;
}
#endif  // HWY_ONCE
