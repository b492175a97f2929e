// Non-linear filters: weighted and shaped medians, order-statistics filters,
// the harmonic mean, the local adaptive and S.A.M filters.
//
// Methods (distinct buffers; a destination sharing rows with a source reads
// a copy of the source's region, so the results are the same):
//   - sorted windows: a sorting network on whole vectors of output pixels
//     (unrolled for the 3 x 3 and 5 x 5 windows, built at run time for any
//     other of up to 64 pixels, a plain sort beyond) leaves each output
//     row's windows sorted, rank by rank, in planes; the weighted median
//     (two ranks and the centre), the alpha-trimmed mean, the S.A.M filter
//     and the L-filters read those;
//   - line medians (max, hybrid, multistage): selection networks on the
//     vectors of the row, column and diagonal pixels, unrolled for 3 x 3
//     and 5 x 5;
//   - separable median: the row medians of each region row into a ring of H
//     rows, then the column medians, both through selection networks;
//   - adaptive weighted median: per pixel, the weights of each distance
//     from the window's exact sums, then a bit-by-bit search of the weighted
//     median on vectors of pixels;
//   - harmonic mean, local adaptive filter: running column and row sums (of
//     fixed-point reciprocals, of values and squares), exact in integers;
//   - adaptive L-filter: per row, what does not depend on the coefficients
//     (the centre's place among the sorted values, the sums of squares) a
//     vector of pixels at a time, the neighbours turned pixel after pixel in
//     16 x 16 tiles, then the sequential updates with the coefficients held
//     in registers, so that one pixel's chain of dependent operations is
//     all that is left between pixels.
#include "ops/filters/nonlinear.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ops/contract.h"
#include "ops/filters/filter_frame.h"
#include "ops/filters/rank.h"
#include "ops/filters/rank_network.h"
#include "ops/work_memory.h"

#ifndef VELTRA_NONLINEAR_ONCE
#define VELTRA_NONLINEAR_ONCE
namespace veltra_nonlinear {

using veltra_rank::build_network;
using veltra_rank::Network;

// The median of N values (the upper middle for even N): the line medians
// and the separable median unroll these for N up to kUnrolledMedian.
template <int N>
inline constexpr Network kMedianOf = build_network(N, N / 2, N / 2);
constexpr int kUnrolledMedian = 15;

// The adaptive L-filter counts the values below the centre in bytes for
// windows of up to this many values, works on chunks of this many output
// pixels, and holds up to this many blocks of four coefficients in registers.
constexpr int kAdaptiveLCountMax = 255;
constexpr int kAdaptiveLChunk = 128;
constexpr int kAdaptiveLHeldBlocks = 16;

// A real result as a pixel: rounded, halves up, limited to 0..255 (NaN
// gives 0).
inline uint8_t round_pixel(double y) {
    if (!(y > 0.0)) return 0;
    if (y >= 255.0) return 255;
    return uint8_t(std::floor(y + 0.5));
}

// What the line-median kernel makes of the four line medians.
enum class LineKind : int { Max = 0, Hybrid = 1, Multistage = 2 };

}  // namespace veltra_nonlinear
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/filters/nonlinear.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "ops/filters/rank_simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_nonlinear {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using veltra_rank::CompareOp;
using veltra_rank::kNetworkMaxInputs;
using veltra_rank::kSort25;
using veltra_rank::kSort9;
using veltra_rank::HWY_NAMESPACE::load_window;
using veltra_rank::HWY_NAMESPACE::run_unrolled;
using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

// Runs a network built at run time on the vectors v.
HWY_INLINE void run_network(const Network& net, V8* v) {
    for (int o = 0; o < net.count; ++o) {
        const CompareOp op = net.ops[std::size_t(o)];
        const V8 a = v[op.a];
        const V8 b = v[op.b];
        v[op.a] = hn::Min(a, b);
        v[op.b] = hn::Max(a, b);
    }
}

template <int N>
HWY_INLINE void run_median(V8* v) {
    run_unrolled<kMedianOf<N>>(v, std::make_index_sequence<std::size_t(kMedianOf<N>.count)>());
}

// Calls body(x) for output columns x = 0, lanes, 2 lanes, ... of a row of
// n_out >= lanes outputs; the last call starts at n_out - lanes, overlapping
// the one before.
template <class Body>
HWY_INLINE void for_vectors(int n_out, int lanes, Body&& body) {
    for (int x = 0;; x += lanes) {
        if (x + lanes > n_out) x = n_out - lanes;
        body(x);
        if (x + lanes >= n_out) break;
    }
}

// The sorted windows of one output row: planes[m * stride + x] = sorted[m]
// of the window of output x, whose window row p starts at rows[p] + x.
// net sorts n = h * w <= kNetworkMaxInputs values (unused for 9 and 25);
// larger windows and rows narrower than a vector are sorted one by one in
// scratch (n bytes).
void sort_row(const uint8_t* const* rows, int h, int w, int n_out, const Network* net, uint8_t* planes,
              int stride, uint8_t* scratch) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    const int n = h * w;
    if (n > kNetworkMaxInputs || n_out < lanes) {
        uint8_t* v = scratch;
        for (int x = 0; x < n_out; ++x) {
            int k = 0;
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) v[k++] = rows[p][x + q];
            std::sort(v, v + n);
            for (int m = 0; m < n; ++m) planes[std::size_t(m) * stride + x] = v[m];
        }
        return;
    }
    V8 v[kNetworkMaxInputs];
    for_vectors(n_out, lanes, [&](int x) {
        load_window(rows, h, w, x, v);
        const uint8_t* slot;
        if (n == 9) {
            run_unrolled<kSort9>(v, std::make_index_sequence<std::size_t(kSort9.count)>());
            slot = kSort9.slot_of_rank.data();
        } else if (n == 25) {
            run_unrolled<kSort25>(v, std::make_index_sequence<std::size_t(kSort25.count)>());
            slot = kSort25.slot_of_rank.data();
        } else {
            run_network(*net, v);
            slot = net->slot_of_rank.data();
        }
        for (int m = 0; m < n; ++m) hn::StoreU(v[slot[m]], d, planes + std::size_t(m) * stride + x);
    });
}

template <int N>
void median_line(const uint8_t* const* rows, int h, int w, int n_out, uint8_t* out) {
    const D8 d;
    V8 v[N];
    for_vectors(n_out, int(hn::Lanes(d)), [&](int x) {
        load_window(rows, h, w, x, v);
        run_median<N>(v);
        hn::StoreU(v[kMedianOf<N>.slot_of_rank[N / 2]], d, out + x);
    });
}

template <std::size_t... N>
void median_line_of(std::index_sequence<N...>, int n, const uint8_t* const* rows, int h, int w, int n_out,
                    uint8_t* out) {
    using Fn = void (*)(const uint8_t* const*, int, int, int, uint8_t*);
    static constexpr Fn kTable[] = {(N < 3 ? nullptr : &median_line<int(N < 3 ? 3 : N)>)...};
    kTable[n](rows, h, w, n_out, out);
}

// Sorts the vectors of a window with the full network of its size.
template <class Done>
HWY_INLINE void sorted_vectors(V8* v, int n, const Network* net, Done&& done) {
    if (n == 9) {
        run_unrolled<kSort9>(v, std::make_index_sequence<std::size_t(kSort9.count)>());
        done(kSort9.slot_of_rank.data());
    } else if (n == 25) {
        run_unrolled<kSort25>(v, std::make_index_sequence<std::size_t(kSort25.count)>());
        done(kSort25.slot_of_rank.data());
    } else {
        run_network(*net, v);
        done(net->slot_of_rank.data());
    }
}

// The centre of each window limited to sorted[lo] .. sorted[hi] (lo < 0 or
// hi >= n: no limit on that side), the weighted median with the centre
// counted several times. False, nothing written, when the window is larger
// than a network or the row narrower than a vector.
bool clamp_row(const uint8_t* const* rows, int h, int w, int n_out, const Network* net, int lo, int hi,
               uint8_t* out) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    const int n = h * w;
    if (n > kNetworkMaxInputs || n_out < lanes) return false;
    V8 v[kNetworkMaxInputs];
    const uint8_t* centre = rows[h / 2] + w / 2;
    for_vectors(n_out, lanes, [&](int x) {
        load_window(rows, h, w, x, v);
        V8 c = hn::LoadU(d, centre + x);
        sorted_vectors(v, n, net, [&](const uint8_t* slot) {
            if (lo >= 0) c = hn::Max(c, v[slot[lo]]);
            if (hi < n) c = hn::Min(c, v[slot[hi]]);
        });
        hn::StoreU(c, d, out + x);
    });
    return true;
}

// (sum of sorted[t .. n - 1 - t]) / (n - 2t), truncated: the sums in 16-bit
// lanes (n <= 257), the quotient by multiplying with the divisor's
// reciprocal (Granlund and Montgomery: exact for every 16-bit sum). False,
// nothing written, as for clamp_row.
bool trimmed_row(const uint8_t* const* rows, int h, int w, int n_out, const Network* net, int t,
                 uint8_t* out) {
#if HWY_TARGET == HWY_SCALAR
    (void)rows, (void)h, (void)w, (void)n_out, (void)net, (void)t, (void)out;
    return false;  // one lane has no halves
#else
    const D8 d;
    const hn::Half<D8> dh;
    const hn::RepartitionToWide<D8> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const int lanes = int(hn::Lanes(d));
    const int n = h * w;
    if (n > kNetworkMaxInputs || n_out < lanes) return false;
    const int count = n - 2 * t;
    int shift = 0;
    while ((1 << shift) < count) ++shift;
    const auto magic = hn::Set(
        d16,
        uint16_t((uint32_t(1) << 16) * ((uint32_t(1) << shift) - uint32_t(count)) / uint32_t(count) + 1));
    const int sh1 = shift > 0 ? 1 : 0;
    const int sh2 = shift > 0 ? shift - 1 : 0;
    auto divide = [&](hn::Vec<decltype(d16)> s) {
        const auto t1 = hn::MulHigh(s, magic);
        const auto q = hn::ShiftRightSame(hn::Add(t1, hn::ShiftRightSame(hn::Sub(s, t1), sh1)), sh2);
        return hn::DemoteTo(dh, hn::BitCast(di16, q));
    };
    V8 v[kNetworkMaxInputs];
    for_vectors(n_out, lanes, [&](int x) {
        load_window(rows, h, w, x, v);
        sorted_vectors(v, n, net, [&](const uint8_t* slot) {
            auto lo = hn::Zero(d16), hi = hn::Zero(d16);
            for (int m = t; m < n - t; ++m) {
                lo = hn::Add(lo, hn::PromoteTo(d16, hn::LowerHalf(dh, v[slot[m]])));
                hi = hn::Add(hi, hn::PromoteTo(d16, hn::UpperHalf(dh, v[slot[m]])));
            }
            hn::StoreU(divide(lo), dh, out + x);
            hn::StoreU(divide(hi), dh, out + x + lanes / 2);
        });
    });
    return true;
#endif
}

// One rank of every window of a row (window row p of output x at rows[p] + x)
// through net (n = h * w <= kNetworkMaxInputs), into out[0 .. n_out).
void rank_row(const uint8_t* const* rows, int h, int w, int n_out, const Network* net, int rank,
              uint8_t* out) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    const int n = h * w;
    if (n_out < lanes) {
        uint8_t v[kNetworkMaxInputs];
        for (int x = 0; x < n_out; ++x) {
            int k = 0;
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) v[k++] = rows[p][x + q];
            std::nth_element(v, v + rank, v + n);
            out[x] = v[rank];
        }
        return;
    }
    V8 v[kNetworkMaxInputs];
    if ((h == 1 || w == 1) && rank == n / 2 && n <= kUnrolledMedian) {
        // The medians of a row or a column, unrolled for the usual lengths.
        median_line_of(std::make_index_sequence<kUnrolledMedian + 1>(), n, rows, h, w, n_out, out);
        return;
    }
    const int slot = net->slot_of_rank[std::size_t(rank)];
    for_vectors(n_out, lanes, [&](int x) {
        load_window(rows, h, w, x, v);
        run_network(*net, v);
        hn::StoreU(v[slot], d, out + x);
    });
}

HWY_INLINE V8 median3(V8 a, V8 b, V8 c) {
    return hn::Max(hn::Min(a, b), hn::Min(hn::Max(a, b), c));
}

// The line medians of odd square windows of side n, for output columns
// j0 .. j0 + n_out - 1 of row i; the result by kind. Med(v) leaves the
// median of n values in v[med_slot], Med2(v) that of 2n - 1 in v[med2_slot].
template <class Med, class Med2>
HWY_INLINE void line_medians(uint8_t* const* src, int i, int n, int j0, int n_out, LineKind kind, Med med,
                             int med_slot, Med2 med2, int med2_slot, uint8_t* out) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    const int k = n / 2;
    const uint8_t* rows[kNetworkMaxInputs];
    for (int p = 0; p < n; ++p) rows[p] = src[i - k + p] + j0 - k;
    V8 v[kNetworkMaxInputs];
    for_vectors(n_out, lanes, [&](int x) {
        const V8 centre = hn::LoadU(d, rows[k] + x + k);
        if (kind == LineKind::Hybrid) {
            // Row and column (centre once), then both diagonals (centre once).
            for (int q = 0; q < n; ++q) v[q] = hn::LoadU(d, rows[k] + x + q);
            for (int p = 0, e = n; p < n; ++p)
                if (p != k) v[e++] = hn::LoadU(d, rows[p] + x + k);
            med2(v);
            const V8 plus = v[med2_slot];
            for (int p = 0; p < n; ++p) v[p] = hn::LoadU(d, rows[p] + x + p);
            for (int p = 0, e = n; p < n; ++p)
                if (p != k) v[e++] = hn::LoadU(d, rows[p] + x + n - 1 - p);
            med2(v);
            hn::StoreU(median3(plus, v[med2_slot], centre), d, out + x);
            return;
        }
        V8 z[4];
        for (int line = 0; line < 4; ++line) {
            for (int p = 0; p < n; ++p) {
                const uint8_t* at = line == 0   ? rows[k] + x + p
                                    : line == 1 ? rows[p] + x + k
                                    : line == 2 ? rows[p] + x + p
                                                : rows[p] + x + n - 1 - p;
                v[p] = hn::LoadU(d, at);
            }
            med(v);
            z[line] = v[med_slot];
        }
        const V8 hi = hn::Max(hn::Max(z[0], z[1]), hn::Max(z[2], z[3]));
        if (kind == LineKind::Max) {
            hn::StoreU(hi, d, out + x);
        } else {
            const V8 lo = hn::Min(hn::Min(z[0], z[1]), hn::Min(z[2], z[3]));
            hn::StoreU(median3(centre, hi, lo), d, out + x);
        }
    });
}

// Line medians of side n (odd, 2n - 1 <= kNetworkMaxInputs); line and onion
// select the median of n and of 2n - 1 values (unused for n = 3 and 5).
// False, with nothing written, when the row is narrower than a vector.
bool line_median_row(uint8_t* const* src, int i, int n, int j0, int n_out, int kind, const Network* line,
                     const Network* onion, uint8_t* out) {
    if (n_out < int(hn::Lanes(D8()))) return false;
    const auto lk = static_cast<LineKind>(kind);
    if (n == 3) {
        line_medians(
            src, i, n, j0, n_out, lk, [](V8* v) { run_median<3>(v); }, kMedianOf<3>.slot_of_rank[1],
            [](V8* v) { run_median<5>(v); }, kMedianOf<5>.slot_of_rank[2], out);
    } else if (n == 5) {
        line_medians(
            src, i, n, j0, n_out, lk, [](V8* v) { run_median<5>(v); }, kMedianOf<5>.slot_of_rank[2],
            [](V8* v) { run_median<9>(v); }, kMedianOf<9>.slot_of_rank[4], out);
    } else {
        line_medians(
            src, i, n, j0, n_out, lk, [line](V8* v) { run_network(*line, v); },
            line->slot_of_rank[std::size_t(n / 2)], [onion](V8* v) { run_network(*onion, v); },
            onion->slot_of_rank[std::size_t(n - 1)], out);
    }
    return true;
}

// The weighted median of each window of a row: window pixel k (row-major)
// weighs weights[at[k] + x] for output x, total[x] > 0 the sum;
// the smallest value whose cumulative weight exceeds half the total, found
// bit by bit on vectors of 32-bit lanes. Rows narrower than a vector go one
// pixel at a time.
void weighted_median_row(const uint8_t* const* rows, int h, int w, int n_out, const std::size_t* at,
                         const int32_t* weights, const int32_t* total, uint8_t* out) {
    using D32 = hn::ScalableTag<int32_t>;
    using D8Q = hn::Rebind<uint8_t, D32>;
    const D32 d32;
    const D8Q d8q;
    const int lanes = int(hn::Lanes(d32));
    auto one_pixel = [&](int x) {
        int value = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const int y = value + (1 << bit) - 1;
            int64_t cum = 0;
            for (int p = 0, k = 0; p < h; ++p)
                for (int q = 0; q < w; ++q, ++k)
                    if (rows[p][x + q] <= y) cum += weights[at[k] + x];
            if (2 * cum <= total[x]) value += 1 << bit;
        }
        out[x] = uint8_t(value);
    };
    if (n_out < lanes) {
        for (int x = 0; x < n_out; ++x) one_pixel(x);
        return;
    }
    for_vectors(n_out, lanes, [&](int x) {
        auto value = hn::Zero(d32);
        const auto all = hn::LoadU(d32, total + x);
        for (int bit = 7; bit >= 0; --bit) {
            // v <= y is v < y + 1: the largest value with the bits so far and this one clear.
            const auto above = hn::Add(value, hn::Set(d32, 1 << bit));
            auto cum = hn::Zero(d32);
            for (int p = 0, k = 0; p < h; ++p)
                for (int q = 0; q < w; ++q, ++k) {
                    const auto v = hn::PromoteTo(d32, hn::LoadU(d8q, rows[p] + x + q));
                    const auto wt = hn::LoadU(d32, weights + at[k] + x);
                    cum = hn::Add(cum, hn::IfThenElseZero(hn::Lt(v, above), wt));
                }
            // Over half already: the weighted median is at most y; else above.
            value = hn::IfThenElse(hn::Gt(hn::Add(cum, cum), all), value, above);
        }
        alignas(64) int32_t got[64];
        hn::StoreU(value, d32, got);
        for (int l = 0; l < lanes; ++l) out[x + l] = uint8_t(got[l]);
    });
}

// sum a[x] * b[x] for x < n (n * 255^2 below 2^31 per lane group).
int64_t dot_bytes(const uint8_t* a, const uint8_t* b, int n) {
    using D16 = hn::ScalableTag<int16_t>;
    using D32 = hn::RepartitionToWide<D16>;
    using D8H = hn::Rebind<uint8_t, D16>;
    const D16 d16;
    const D32 d32;
    const D8H d8;
    const int lanes = int(hn::Lanes(d16));
    auto sum0 = hn::Zero(d32), sum1 = hn::Zero(d32);
    int x = 0;
    for (; x + lanes <= n; x += lanes) {
        const auto va = hn::BitCast(d16, hn::PromoteTo(hn::RebindToUnsigned<D16>(), hn::LoadU(d8, a + x)));
        const auto vb = hn::BitCast(d16, hn::PromoteTo(hn::RebindToUnsigned<D16>(), hn::LoadU(d8, b + x)));
        sum0 = hn::ReorderWidenMulAccumulate(d32, va, vb, sum0, sum1);
    }
    int64_t total = hn::GetLane(hn::SumOfLanes(d32, hn::Add(sum0, sum1)));
    for (; x < n; ++x) total += int32_t(a[x]) * b[x];
    return total;
}

// y[x] = sum over m of a[m] * planes[m * stride + x], m ascending, in double.
void weigh_planes(const uint8_t* planes, int stride, int n, const double* a, int n_out, double* y) {
    using DF = hn::ScalableTag<double>;
    using DI = hn::Rebind<int32_t, DF>;
    using D8Q = hn::Rebind<uint8_t, DF>;
    const DF df;
    const DI di;
    const D8Q d8;
    const int lanes = int(hn::Lanes(df));
    int x = 0;
    for (; x + lanes <= n_out; x += lanes) {
        auto acc = hn::Zero(df);
        for (int m = 0; m < n; ++m) {
            const auto v =
                hn::PromoteTo(df, hn::PromoteTo(di, hn::LoadU(d8, planes + std::size_t(m) * stride + x)));
            acc = hn::Add(acc, hn::Mul(hn::Set(df, a[m]), v));
        }
        hn::StoreU(acc, df, y + x);
    }
    for (; x < n_out; ++x) {
        double acc = 0.0;
        for (int m = 0; m < n; ++m) acc += a[m] * planes[std::size_t(m) * stride + x];
        y[x] = acc;
    }
}

// The adaptive L-filter's inputs of one output row that do not depend on
// the coefficients, a vector of output pixels at a time: denom[x] = 1 + the
// sum of the squares of the neighbours, and (n <= kAdaptiveLCountMax)
// below[x] = the number of window values smaller than the centre, which is
// where one instance of the centre sits in the sorted window.
void adaptive_l_inputs(const uint8_t* planes, int stride, int n, const uint8_t* centre, int n_out,
                       uint8_t* below, double* denom) {
    using DF = hn::ScalableTag<double>;
    using DI = hn::Rebind<int32_t, DF>;
    using D8Q = hn::Rebind<uint8_t, DF>;
    const D8 d;
    const DF df;
    const DI di;
    const D8Q d8q;
    auto plane = [&](int m) { return planes + std::size_t(m) * stride; };
    const int lanes = int(hn::Lanes(d));
    const int lanes_f = int(hn::Lanes(df));
    // Squares of at most 256 values (the vector path) stay below 2^31.
    if (n > kAdaptiveLCountMax || n_out < lanes) {
        for (int x = 0; x < n_out; ++x) {
            const int xc = centre[x];
            int64_t sts = -int64_t(xc) * xc;
            int count = 0;
            for (int m = 0; m < n; ++m) {
                const int value = plane(m)[x];
                count += value < xc ? 1 : 0;
                sts += int64_t(value) * value;
            }
            if (n <= kAdaptiveLCountMax) below[x] = uint8_t(count);
            denom[x] = 1.0 + double(sts);
        }
        return;
    }
    for_vectors(n_out, lanes, [&](int x) {
        const V8 c = hn::LoadU(d, centre + x);
        V8 count = hn::Zero(d);
        for (int m = 0; m < n; ++m)
            count = hn::Sub(count, hn::VecFromMask(d, hn::Lt(hn::LoadU(d, plane(m) + x), c)));
        hn::StoreU(count, d, below + x);
    });
    for_vectors(n_out, lanes_f, [&](int x) {
        const auto c = hn::PromoteTo(di, hn::LoadU(d8q, centre + x));
        auto sts = hn::Neg(hn::Mul(c, c));
        for (int m = 0; m < n; ++m) {
            const auto v = hn::PromoteTo(di, hn::LoadU(d8q, plane(m) + x));
            sts = hn::Add(sts, hn::Mul(v, v));
        }
        hn::StoreU(hn::Add(hn::Set(df, 1.0), hn::PromoteTo(df, sts)), df, denom + x);
    });
}

#if HWY_TARGET != HWY_SCALAR
// Sixteen vectors of sixteen bytes transposed: lane p of v[m] becomes lane
// m of v[j] with p the bit reversal of j (four interleaving steps of bytes,
// then pairs, fours and eights).
HWY_INLINE void transpose_16x16(hn::Vec<hn::Full128<uint8_t>>* v) {
    const hn::Full128<uint8_t> d8;
    auto step = [&](auto dw) {
        hn::Vec<hn::Full128<uint8_t>> w[16];
        for (int k = 0; k < 8; ++k) {
            const auto a = hn::BitCast(dw, v[2 * k]);
            const auto b = hn::BitCast(dw, v[2 * k + 1]);
            w[k] = hn::BitCast(d8, hn::InterleaveLower(dw, a, b));
            w[k + 8] = hn::BitCast(d8, hn::InterleaveUpper(dw, a, b));
        }
        for (int k = 0; k < 16; ++k) v[k] = w[k];
    };
    step(d8);
    step(hn::Full128<uint16_t>());
    step(hn::Full128<uint32_t>());
    step(hn::Full128<uint64_t>());
}
#endif

// The neighbours of outputs x0 .. x0 + count - 1 pixel after pixel:
// nb[(x - x0) * row + m] = s[m] of output x for m < n - 1 (the sorted
// window without one instance of the centre), zero from there to row (a
// multiple of 16). Tiles of 16 pixels and 16 ranks: each rank's plane or
// the next one's, as the centre's place says, then transposed; the last tile
// of a chunk ends at its last pixel, storing only the chunk's pixels.
void adaptive_l_neighbours(const uint8_t* planes, int stride, int n, const uint8_t* centre,
                           const uint8_t* below, [[maybe_unused]] int n_out, int x0, int count, int row,
                           uint8_t* nb) {
    auto plane = [&](int m) { return planes + std::size_t(m) * stride; };
    const int nn = n - 1;
#if HWY_TARGET != HWY_SCALAR
    if (n <= kAdaptiveLCountMax && n_out >= 16) {
        const hn::Full128<uint8_t> d;
        hn::Vec<decltype(d)> v[16];
        for (int t = 0; t < count; t += 16) {
            const int x = std::max(0, x0 + std::min(t, count - 16));  // the tile's first pixel
            const auto b = hn::LoadU(d, below + x);
            for (int m0 = 0; m0 < row; m0 += 16) {
                for (int k = 0; k < 16; ++k) {
                    const int m = m0 + k;
                    v[k] = m < nn ? hn::IfThenElse(hn::Gt(b, hn::Set(d, uint8_t(m))),
                                                   hn::LoadU(d, plane(m) + x), hn::LoadU(d, plane(m + 1) + x))
                                  : hn::Zero(d);
                }
                transpose_16x16(v);
                for (int j = 0; j < 16; ++j) {
                    const int p = ((j & 1) << 3) | ((j & 2) << 1) | ((j & 4) >> 1) | ((j & 8) >> 3);
                    const int k = x + p - x0;
                    if (k >= 0 && k < count) hn::StoreU(v[j], d, nb + std::size_t(k) * row + m0);
                }
            }
        }
        return;
    }
#endif
    for (int k = 0; k < count; ++k) {
        const int x = x0 + k;
        int b;
        if (n <= kAdaptiveLCountMax) {
            b = below[x];
        } else {
            b = 0;
            for (int m = 0; m < n; ++m) b += plane(m)[x] < centre[x] ? 1 : 0;
        }
        uint8_t* o = nb + std::size_t(k) * row;
        for (int m = 0; m < b; ++m) o[m] = plane(m)[x];
        for (int m = b; m < nn; ++m) o[m] = plane(m + 1)[x];
    }
}

#if HWY_TARGET != HWY_SCALAR
// The sequential part of the adaptive L-filter over count outputs: for each,
// y = the coefficients times the neighbours (nb, row values a pixel) as
// four partial sums of every fourth m added (p0 + p1) + (p2 + p3), the output
// round(y), then the coefficients (nn of them, zero-padded to blocks of
// four) move by g = mu (centre - y) / denom. kBlocks > 0 is the number of
// blocks, held in registers across the pixels; 0 reads any number from coef.
template <int kBlocks>
void adaptive_l_updates(const uint8_t* nb, int row, int padded, int nn, const uint8_t* centre,
                        const double* denom, int count, double mu, double* coef, uint8_t* out) {
    const hn::CappedTag<double, 4> d4;
    const hn::Half<decltype(d4)> d2;
    const hn::Rebind<int32_t, decltype(d4)> di;
    const hn::Rebind<uint8_t, decltype(d4)> d8q;
    using V4 = hn::Vec<decltype(d4)>;
    const int blocks = kBlocks > 0 ? kBlocks : padded / 4;
    // The padded coefficients stay zero, whatever g is.
    const auto used = hn::FirstN(d4, std::size_t(nn - 4 * (blocks - 1)));
    constexpr int kHeld = kBlocks > 0 ? kBlocks : 1;
    V4 held[kHeld];
    if (kBlocks > 0)
        for (int k = 0; k < kBlocks; ++k) held[k] = hn::LoadU(d4, coef + 4 * k);
    auto c_at = [&](int k) { return kBlocks > 0 ? held[k] : hn::LoadU(d4, coef + 4 * k); };
    auto set_c = [&](int k, V4 v) {
        if (kBlocks > 0)
            held[k] = v;
        else
            hn::StoreU(v, d4, coef + 4 * k);
    };
    auto neighbour = [&](const uint8_t* s, int k) {
        return hn::PromoteTo(d4, hn::PromoteTo(di, hn::LoadU(d8q, s + 4 * k)));
    };
    for (int x = 0; x < count; ++x) {
        const uint8_t* s = nb + std::size_t(x) * row;
        // Zero plus the first products is the first products (up to the
        // sign of a zero, which neither the output nor g sees).
        V4 acc = hn::Mul(c_at(0), neighbour(s, 0));
        for (int k = 1; k < blocks; ++k) acc = hn::Add(acc, hn::Mul(c_at(k), neighbour(s, k)));
        const V4 pairs = hn::Add(acc, hn::Reverse2(d4, acc));  // p0 + p1, ., p2 + p3, .
        const double y = hn::GetLane(pairs) + hn::GetLane(hn::UpperHalf(d2, pairs));
        out[x] = round_pixel(y);
        const V4 g = hn::Set(d4, mu * (double(centre[x]) - y) / denom[x]);
        for (int k = 0; k < blocks - 1; ++k) set_c(k, hn::Add(c_at(k), hn::Mul(g, neighbour(s, k))));
        const V4 last = c_at(blocks - 1);
        set_c(blocks - 1, hn::IfThenElse(used, hn::Add(last, hn::Mul(g, neighbour(s, blocks - 1))), last));
    }
    if (kBlocks > 0)
        for (int k = 0; k < kBlocks; ++k) hn::StoreU(held[k], d4, coef + 4 * k);
}

#endif

// The same with the four partial sums one by one (targets whose vectors
// hold fewer than four doubles).
void adaptive_l_updates_scalar(const uint8_t* nb, int row, int padded, int nn, const uint8_t* centre,
                               const double* denom, int count, double mu, double* coef, uint8_t* out) {
    for (int x = 0; x < count; ++x) {
        const uint8_t* s = nb + std::size_t(x) * row;
        double part[4] = {0.0, 0.0, 0.0, 0.0};
        for (int m = 0; m < padded; m += 4)
            for (int k = 0; k < 4; ++k) part[k] += coef[m + k] * double(s[m + k]);
        const double y = (part[0] + part[1]) + (part[2] + part[3]);
        out[x] = round_pixel(y);
        const double g = mu * (double(centre[x]) - y) / denom[x];
        for (int m = 0; m < nn; ++m) coef[m] += g * double(s[m]);
    }
}

#if HWY_TARGET != HWY_SCALAR
template <int... kBlocks>
void adaptive_l_updates_of(std::integer_sequence<int, kBlocks...>, const uint8_t* nb, int row, int padded,
                           int nn, const uint8_t* centre, const double* denom, int count, double mu,
                           double* coef, uint8_t* out) {
    const int blocks = padded / 4;
    const bool held =
        ((blocks == kBlocks + 1 &&
          (adaptive_l_updates<kBlocks + 1>(nb, row, padded, nn, centre, denom, count, mu, coef, out),
           true)) ||
         ...);
    if (!held) adaptive_l_updates<0>(nb, row, padded, nn, centre, denom, count, mu, coef, out);
}

#endif

// The adaptive L-filter along one output row, in raster order: for output x
// the sorted window is planes[m * stride + x] (n values) and the centre
// centre[x]; coef (n - 1 coefficients, zero-padded to a multiple of 4)
// carries over from pixel to pixel and row to row. below and denom hold
// n_out values, nb kAdaptiveLChunk pixels of row values (zero past n - 1).
void adaptive_l_row(const uint8_t* planes, int stride, int n, const uint8_t* centre, int n_out, double mu,
                    double* coef, uint8_t* below, double* denom, uint8_t* nb, uint8_t* out) {
    const int nn = n - 1;
    const int padded = (nn + 3) / 4 * 4;
    const int row = (nn + 15) / 16 * 16;
    adaptive_l_inputs(planes, stride, n, centre, n_out, below, denom);
    for (int x0 = 0; x0 < n_out; x0 += kAdaptiveLChunk) {
        const int count = std::min(kAdaptiveLChunk, n_out - x0);
        adaptive_l_neighbours(planes, stride, n, centre, below, n_out, x0, count, row, nb);
#if HWY_TARGET != HWY_SCALAR
        if (hn::Lanes(hn::CappedTag<double, 4>()) == 4)
            adaptive_l_updates_of(std::make_integer_sequence<int, kAdaptiveLHeldBlocks>(), nb, row, padded,
                                  nn, centre + x0, denom + x0, count, mu, coef, out + x0);
        else
#endif
            adaptive_l_updates_scalar(nb, row, padded, nn, centre + x0, denom + x0, count, mu, coef,
                                      out + x0);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_nonlinear
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_nonlinear {
HWY_EXPORT(sort_row);
HWY_EXPORT(rank_row);
HWY_EXPORT(line_median_row);
HWY_EXPORT(weighted_median_row);
HWY_EXPORT(clamp_row);
HWY_EXPORT(trimmed_row);
HWY_EXPORT(dot_bytes);
HWY_EXPORT(weigh_planes);
HWY_EXPORT(adaptive_l_row);

namespace {

using veltra_filters::SourceView;
using veltra_filters::WorkBuffer;

// The frame of the windowed routines: window, output rectangle, region.
struct Frame {
    int h, w;
    int r0, c0, r1, c1;
    int top() const { return h / 2; }
    int left() const { return w / 2; }
    int i0() const { return r0 + h / 2; }  // output rows i0 .. i1 - 1
    int i1() const { return r1 - h / 2; }
    int j0() const { return c0 + w / 2; }  // output columns j0 .. j1 - 1
    int j1() const { return c1 - w / 2; }
    int n_out() const { return j1() - j0(); }
    int n() const { return h * w; }
};

int16_t check_images(uint8_t** src, uint8_t** dst) {
    return src == nullptr || dst == nullptr ? kNullMatrix : kOk;
}

// The checks every windowed routine makes before its own parameters.
int16_t check_frame(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1) {
    if (check_images(src, dst) != kOk) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    return kOk;
}

// The window rows of output row i at output column j0: rows[p] + x is
// window row p of output j0 + x.
void window_rows(uint8_t* const* s, const Frame& f, int i, const uint8_t** rows) {
    for (int p = 0; p < f.h; ++p) rows[p] = s[i - f.top() + p] + f.c0;
}

// ------------------------------------------------------------ sorted rows

// Each output row's windows sorted into planes, for the routines that read
// ranks: run(i, planes, stride) is called for every output row in order,
// the m-th smallest value of output column j0 + x at planes[m * stride + x].
class SortedRows {
  public:
    bool make(const Frame& f) {
        f_ = f;
        stride_ = f.n_out() + 64;
        if (f.n() <= veltra_rank::kNetworkMaxInputs && f.n() != 9 && f.n() != 25)
            net_ = build_network(f.n(), 0, f.n() - 1);
        return planes_.make(std::size_t(f.n()) * stride_) && rows_.make(std::size_t(f.h)) &&
               scratch_.make(std::size_t(f.n()));
    }
    template <class Run>
    void each_row(uint8_t* const* s, Run run) {
        for (int i = f_.i0(); i < f_.i1(); ++i) {
            window_rows(s, f_, i, rows_.get());
            HWY_DYNAMIC_DISPATCH(sort_row)
            (rows_.get(), f_.h, f_.w, f_.n_out(), &net_, planes_.get(), stride_, scratch_.get());
            run(i, static_cast<const uint8_t*>(planes_.get()), stride_);
        }
    }

  private:
    Frame f_{};
    int stride_ = 0;
    WorkBuffer<uint8_t> planes_, scratch_;
    WorkBuffer<const uint8_t*> rows_;
    Network net_{};
};

// Runs a sorted-rows routine: the source view, the planes, then
// run(s, i, planes, stride) for every output row, s the source's rows.
template <class Run>
int16_t with_sorted_rows(uint8_t** src, uint8_t** dst, const Frame& f, Run run) {
    SourceView view(src, dst, f.r0, f.c0, f.r1, f.c1);
    SortedRows sorted;
    if (!view.ok() || !sorted.make(f)) return kNoWorkMemory;
    uint8_t** s = view.rows();
    sorted.each_row(s, [&](int i, const uint8_t* planes, int stride) { run(s, i, planes, stride); });
    return kOk;
}

// ------------------------------------------------------- running sums

// Column sums of a window's rows over the region's columns, moved down one
// row at a time: value sums and sums of squares (64-bit), or the sums of the
// values through a table (map[v]) and the number of zeros, for the routines
// that need window sums.
class ColumnSums {
  public:
    bool make(const Frame& f) {
        f_ = f;
        const std::size_t cols = std::size_t(f.c1 - f.c0);
        return sum_.make(cols) && sq_.make(cols);
    }
    // Sums of the window rows of output row i (the first call, or i one
    // below the last).
    void move_to(uint8_t* const* s, int i, const int64_t* map) {
        const int cols = f_.c1 - f_.c0;
        const int top = i - f_.top();
        if (i == f_.i0()) {
            std::fill(sum_.get(), sum_.get() + cols, 0);
            std::fill(sq_.get(), sq_.get() + cols, 0);
            for (int p = 0; p < f_.h; ++p) add_row(s[top + p] + f_.c0, 1, map);
        } else {
            add_row(s[top - 1] + f_.c0, -1, map);
            add_row(s[top + f_.h - 1] + f_.c0, 1, map);
        }
    }
    // The window sums of output columns j0 .. j1 - 1: sum[x], sq[x] (with a
    // table, the zeros).
    void window_sums(int64_t* sum, int64_t* sq) const {
        int64_t a = 0, b = 0;
        for (int q = 0; q < f_.w; ++q) a += sum_[std::size_t(q)], b += sq_[std::size_t(q)];
        const int n_out = f_.n_out();
        for (int x = 0;; ++x) {
            sum[x] = a;
            sq[x] = b;
            if (x + 1 == n_out) break;
            a += sum_[std::size_t(x + f_.w)] - sum_[std::size_t(x)];
            b += sq_[std::size_t(x + f_.w)] - sq_[std::size_t(x)];
        }
    }

  private:
    void add_row(const uint8_t* row, int sign, const int64_t* map) {
        const int cols = f_.c1 - f_.c0;
        int64_t* sum = sum_.get();
        int64_t* sq = sq_.get();
        if (map != nullptr) {
            for (int c = 0; c < cols; ++c) sum[c] += sign * map[row[c]];
            // The zeros, found a vector at a time (images hold few).
            const uint8_t* end = row + cols;
            for (auto* z = static_cast<const uint8_t*>(std::memchr(row, 0, std::size_t(cols))); z != nullptr;
                 z = static_cast<const uint8_t*>(std::memchr(z + 1, 0, std::size_t(end - z - 1))))
                sq[z - row] += sign;
            return;
        }
        for (int c = 0; c < cols; ++c) {
            const int64_t v = row[c];
            sum[c] += sign * v;
            sq[c] += sign * v * v;
        }
    }

    Frame f_{};
    WorkBuffer<int64_t> sum_, sq_;
};

// n s2 and s^2 (at most 65025 n^2) pass 2^63 in windows of some 12 million
// pixels: from 2^23 pixels on the difference is formed in 128 bits.
double variance_of(int64_t n, int64_t s, int64_t s2) {
    if (n < (int64_t(1) << 23)) return double(n * s2 - s * s) / double(n * n);
    return double(__int128(n) * s2 - __int128(s) * s) / double(n * n);
}

// --------------------------------------------------------- the routines

// Runs kernel(rows, net, out) for every output row, rows the window rows of
// its first output and net the full sorting network of the window (null for
// 9 and 25); false when the kernel declines (it then declines on the first
// row, before writing anything) or storage is missing, the caller then
// taking the planes.
template <class Kernel>
bool fast_rows(uint8_t** src, uint8_t** dst, const Frame& f, Kernel kernel) {
    const int n = f.n();
    if (n > veltra_rank::kNetworkMaxInputs) return false;
    SourceView view(src, dst, f.r0, f.c0, f.r1, f.c1);
    WorkArray<const uint8_t*> rows{std::size_t(f.h)};
    Network net{};
    if (n != 9 && n != 25) net = build_network(n, 0, n - 1);
    if (!view.ok() || !rows) return false;
    for (int i = f.i0(); i < f.i1(); ++i) {
        window_rows(view.rows(), f, i, rows.get());
        if (!kernel(rows.get(), &net, dst[i] + f.j0())) return false;
    }
    return true;
}

int16_t weighted_median(uint8_t** src, uint8_t** dst, int wc, const Frame& f) {
    // Centre counted wc times: with k = wc - 1 extra copies the output is the
    // rank floor((N + k) / 2) of the N + k values, which is the centre limited
    // to sorted[floor((N - k) / 2)] .. sorted[floor((N + k) / 2)].
    const int n = f.n();
    const int k = wc - 1;
    const int hi = (n + k) / 2;
    const int lo = (n - k) / 2;
    if (fast_rows(src, dst, f, [&](const uint8_t* const* rows, const Network* net, uint8_t* out) {
            return HWY_DYNAMIC_DISPATCH(clamp_row)(rows, f.h, f.w, f.n_out(), net, lo, hi, out);
        }))
        return kOk;
    return with_sorted_rows(src, dst, f, [&](uint8_t** s, int i, const uint8_t* planes, int stride) {
        const uint8_t* centre = s[i] + f.j0();
        uint8_t* out = dst[i] + f.j0();
        for (int x = 0; x < f.n_out(); ++x) {
            int v = centre[x];
            if (lo >= 0) v = std::max(v, int(planes[std::size_t(lo) * stride + x]));
            if (hi < n) v = std::min(v, int(planes[std::size_t(hi) * stride + x]));
            out[x] = uint8_t(v);
        }
    });
}

int16_t alpha_trimmed(uint8_t** src, uint8_t** dst, int t, const Frame& f) {
    const int n = f.n();
    const int count = n - 2 * t;
    if (n <= 257 && fast_rows(src, dst, f, [&](const uint8_t* const* rows, const Network* net, uint8_t* out) {
            return HWY_DYNAMIC_DISPATCH(trimmed_row)(rows, f.h, f.w, f.n_out(), net, t, out);
        }))
        return kOk;
    WorkArray<uint64_t> acc{std::size_t(f.n_out())};  // 2^32 is 16 million pixels of 255
    if (!acc) return kNoWorkMemory;
    return with_sorted_rows(src, dst, f, [&](uint8_t**, int i, const uint8_t* planes, int stride) {
        uint64_t* a = acc.get();
        std::fill(a, a + f.n_out(), uint64_t{0});
        for (int m = t; m < n - t; ++m) {
            const uint8_t* plane = planes + std::size_t(m) * stride;
            for (int x = 0; x < f.n_out(); ++x) a[x] += plane[x];
        }
        uint8_t* out = dst[i] + f.j0();
        for (int x = 0; x < f.n_out(); ++x) out[x] = uint8_t(a[x] / uint64_t(count));
    });
}

int16_t sam_filter(uint8_t** src, uint8_t** dst, const SamParameters& p, const Frame& f) {
    const int n = f.n();
    const double threshold = p.threshold, ca = p.ca, cb = p.cb, cc = p.cc, bt = p.bt;
    return with_sorted_rows(src, dst, f, [&](uint8_t** s, int i, const uint8_t* planes, int stride) {
        const uint8_t* centre = s[i] + f.j0();
        uint8_t* out = dst[i] + f.j0();
        for (int x = 0; x < f.n_out(); ++x) {
            auto at = [&](int m) { return int(planes[std::size_t(m) * stride + x]); };
            int first = 0;  // values <= Min are sorted[0 .. first)
            while (first < n && at(first) <= p.min) ++first;
            int last = n;  // values >= Max are sorted[last .. n)
            while (last > 0 && at(last - 1) >= p.max) --last;
            const int kept = std::max(0, last - first);
            int m;
            double var = 0.0;
            if (kept == 0) {
                m = at(n / 2);
            } else {
                m = at(first + kept / 2);
                int64_t sum = 0, sq = 0;
                for (int r = first; r < last; ++r) sum += at(r), sq += int64_t(at(r)) * at(r);
                var = variance_of(kept, sum, sq);
            }
            const int xc = centre[x];
            double y = m;
            if (xc > p.min && xc < p.max && !(std::fabs(double(xc - m)) > threshold)) {
                double gain = 0.0;
                if (!(var < bt) && var + cb > 0.0) gain = std::clamp(ca * (var - cc) / (var + cb), 0.0, 1.0);
                y = double(m) + gain * double(xc - m);
            }
            out[x] = round_pixel(y);
        }
    });
}

int16_t adaptive_l(uint8_t** src, uint8_t** dst, double mu, const Frame& f) {
    const int n = f.n();
    const int nn = n - 1;
    const int padded = (nn + 3) / 4 * 4;
    const std::size_t chunk = std::size_t(std::min(kAdaptiveLChunk, f.n_out()));
    WorkArray<double> a{std::size_t(padded)}, denom{std::size_t(f.n_out())};
    const std::size_t row = std::size_t(nn + 15) / 16 * 16;  // neighbours a pixel, zero-padded
    WorkArray<uint8_t> below{std::size_t(f.n_out())}, nb{chunk * row};
    if (!a || !denom || !below || !nb) return kNoWorkMemory;
    std::fill(a.get(), a.get() + padded, 0.0);
    std::fill(a.get(), a.get() + nn, 1.0 / double(nn));
    std::fill(nb.get(), nb.get() + chunk * row, uint8_t{0});
    return with_sorted_rows(src, dst, f, [&](uint8_t** v, int i, const uint8_t* planes, int stride) {
        HWY_DYNAMIC_DISPATCH(adaptive_l_row)
        (planes, stride, n, v[i] + f.j0(), f.n_out(), mu, a.get(), below.get(), denom.get(), nb.get(),
         dst[i] + f.j0());
    });
}

// Solves the symmetric positive definite system r a = p (n x n, row-major)
// by Cholesky factorisation and two steps of iterative refinement with
// residuals in extended precision; false when a pivot is not clearly
// positive (the system is singular for practical purposes).
bool solve_normal_equations(const std::vector<long double>& r, const std::vector<long double>& p, int n,
                            std::vector<double>& a) {
    std::vector<double> l(std::size_t(n) * n, 0.0);
    double largest = 0.0;
    for (int k = 0; k < n; ++k) largest = std::max(largest, double(r[std::size_t(k) * n + k]));
    if (!(largest > 0.0)) return false;
    for (int j = 0; j < n; ++j) {
        double diag = double(r[std::size_t(j) * n + j]);
        for (int k = 0; k < j; ++k) diag -= l[std::size_t(j) * n + k] * l[std::size_t(j) * n + k];
        if (!(diag > 1e-11 * largest)) return false;
        const double root = std::sqrt(diag);
        l[std::size_t(j) * n + j] = root;
        for (int i = j + 1; i < n; ++i) {
            double v = double(r[std::size_t(i) * n + j]);
            for (int k = 0; k < j; ++k) v -= l[std::size_t(i) * n + k] * l[std::size_t(j) * n + k];
            l[std::size_t(i) * n + j] = v / root;
        }
    }
    auto solve = [&](std::vector<double> b) {
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < i; ++k) b[std::size_t(i)] -= l[std::size_t(i) * n + k] * b[std::size_t(k)];
            b[std::size_t(i)] /= l[std::size_t(i) * n + i];
        }
        for (int i = n - 1; i >= 0; --i) {
            for (int k = i + 1; k < n; ++k)
                b[std::size_t(i)] -= l[std::size_t(k) * n + i] * b[std::size_t(k)];
            b[std::size_t(i)] /= l[std::size_t(i) * n + i];
        }
        return b;
    };
    std::vector<double> b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) b[std::size_t(i)] = double(p[std::size_t(i)]);
    a = solve(b);
    for (int step = 0; step < 2; ++step) {
        for (int i = 0; i < n; ++i) {
            long double res = p[std::size_t(i)];
            for (int k = 0; k < n; ++k) res -= r[std::size_t(i) * n + k] * (long double)a[std::size_t(k)];
            b[std::size_t(i)] = double(res);
        }
        const std::vector<double> delta = solve(b);
        for (int i = 0; i < n; ++i) a[std::size_t(i)] += delta[std::size_t(i)];
    }
    for (double v : a)
        if (!std::isfinite(v)) return false;
    return true;
}

int16_t optimal_l(uint8_t** src, uint8_t** ref, uint8_t** dst, float* coef, const Frame& f) {
    const int n = f.n();
    // The design reads the source and the reference before anything is
    // written; only the source must survive until the filter is applied.
    SourceView view(src, dst, f.r0, f.c0, f.r1, f.c1);
    SortedRows sorted;
    if (!view.ok() || !sorted.make(f)) return kNoWorkMemory;
    uint8_t** s = view.rows();
    WorkArray<int64_t> rr{std::size_t(n) * n}, pp{static_cast<std::size_t>(n)};
    WorkArray<double> y{std::size_t(f.n_out())};
    if (!rr || !pp || !y) return kNoWorkMemory;
    std::fill(rr.get(), rr.get() + std::size_t(n) * n, 0);
    std::fill(pp.get(), pp.get() + n, 0);
    sorted.each_row(s, [&](int i, const uint8_t* planes, int stride) {
        const uint8_t* target = ref[i] + f.j0();
        for (int m = 0; m < n; ++m) {
            const uint8_t* a = planes + std::size_t(m) * stride;
            for (int k = m; k < n; ++k)
                rr[std::size_t(m) * n + k] +=
                    HWY_DYNAMIC_DISPATCH(dot_bytes)(a, planes + std::size_t(k) * stride, f.n_out());
            pp[std::size_t(m)] += HWY_DYNAMIC_DISPATCH(dot_bytes)(a, target, f.n_out());
        }
    });
    std::vector<long double> r(std::size_t(n) * n), p(static_cast<std::size_t>(n));
    for (int m = 0; m < n; ++m) {
        p[std::size_t(m)] = (long double)pp[std::size_t(m)];
        for (int k = m; k < n; ++k)
            r[std::size_t(m) * n + k] = r[std::size_t(k) * n + m] = (long double)rr[std::size_t(m) * n + k];
    }
    std::vector<double> a;
    if (!solve_normal_equations(r, p, n, a)) return kSingularSystem;
    sorted.each_row(s, [&](int i, const uint8_t* planes, int stride) {
        HWY_DYNAMIC_DISPATCH(weigh_planes)(planes, stride, n, a.data(), f.n_out(), y.get());
        uint8_t* out = dst[i] + f.j0();
        for (int x = 0; x < f.n_out(); ++x) out[x] = round_pixel(y[std::size_t(x)]);
    });
    for (int m = 0; m < n; ++m) coef[m] = float(a[std::size_t(m)]);
    return kOk;
}

int16_t local_adaptive(uint8_t** src, uint8_t** dst, double noise, const Frame& f) {
    SourceView view(src, dst, f.r0, f.c0, f.r1, f.c1);
    ColumnSums sums;
    WorkArray<int64_t> s{std::size_t(f.n_out())}, s2{std::size_t(f.n_out())};
    if (!view.ok() || !sums.make(f) || !s || !s2) return kNoWorkMemory;
    uint8_t** v = view.rows();
    const int64_t n = f.n();
    for (int i = f.i0(); i < f.i1(); ++i) {
        sums.move_to(v, i, nullptr);
        sums.window_sums(s.get(), s2.get());
        const uint8_t* centre = v[i] + f.j0();
        uint8_t* out = dst[i] + f.j0();
        for (int x = 0; x < f.n_out(); ++x) {
            const double mean = double(s[std::size_t(x)]) / double(n);
            const double var = variance_of(n, s[std::size_t(x)], s2[std::size_t(x)]);
            const double xc = centre[x];
            out[x] = round_pixel(var > noise ? xc - (noise / var) * (xc - mean) : mean);
        }
    }
    return kOk;
}

// ---------------------------------------------------------- harmonic mean

// A natural number of any size, little-endian 32-bit limbs: what the exact
// comparison of a harmonic mean with a half-way point needs.
class Natural {
  public:
    explicit Natural(uint64_t v = 0) {
        while (v != 0) limbs_.push_back(uint32_t(v)), v >>= 32;
    }
    void multiply(uint32_t k) {
        uint64_t carry = 0;
        for (uint32_t& l : limbs_) {
            const uint64_t t = uint64_t(l) * k + carry;
            l = uint32_t(t);
            carry = t >> 32;
        }
        if (carry != 0) limbs_.push_back(uint32_t(carry));
        trim();
    }
    void add(const Natural& o) {
        uint64_t carry = 0;
        for (std::size_t i = 0; i < std::max(limbs_.size(), o.limbs_.size()) || carry != 0; ++i) {
            if (i == limbs_.size()) limbs_.push_back(0);
            const uint64_t t = uint64_t(limbs_[i]) + (i < o.limbs_.size() ? o.limbs_[i] : 0) + carry;
            limbs_[i] = uint32_t(t);
            carry = t >> 32;
        }
    }
    friend int compare(const Natural& a, const Natural& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

  private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }
    std::vector<uint32_t> limbs_;
};

// True when the harmonic mean n / sum(count[v] / v) is at least k + 1/2,
// that is 2n >= (2k + 1) sum(count[v] / v); both sides are multiplied by the
// least common multiple of the values present.
bool harmonic_at_least_half(const int* count, int n, int k) {
    int exponent[256] = {};  // of each prime in the common multiple
    auto each_prime_power = [](int v, auto&& f) {
        for (int p = 2; p * p <= v; ++p) {
            int e = 0;
            while (v % p == 0) v /= p, ++e;
            if (e > 0) f(p, e);
        }
        if (v > 1) f(v, 1);
    };
    for (int v = 1; v < 256; ++v)
        if (count[v] > 0) each_prime_power(v, [&](int p, int e) { exponent[p] = std::max(exponent[p], e); });
    Natural lhs(uint64_t(2) * uint64_t(n));  // 2n L
    for (int p = 2; p < 256; ++p)
        for (int e = 0; e < exponent[p]; ++e) lhs.multiply(uint32_t(p));
    Natural rhs;  // (2k + 1) sum count[v] L / v
    for (int v = 1; v < 256; ++v) {
        if (count[v] == 0) continue;
        int left[256] = {};
        std::copy(exponent, exponent + 256, left);
        each_prime_power(v, [&](int p, int e) { left[p] -= e; });
        Natural term(uint64_t(count[v]) * uint64_t(2 * k + 1));
        for (int p = 2; p < 256; ++p)
            for (int e = 0; e < left[p]; ++e) term.multiply(uint32_t(p));
        rhs.add(term);
    }
    return compare(lhs, rhs) >= 0;
}

int16_t harmonic_mean(uint8_t** src, uint8_t** dst, const Frame& f) {
    // Fixed-point reciprocals 2^F / v, with F such that n of the largest
    // (2^F, for v = 1) stay below 2^62; the zeros of a window are counted
    // apart. Each reciprocal is within half a unit, so the estimate is
    // within 127.5 / 2^F of the mean relatively, 32512.5 / 2^F absolutely,
    // and only closer than twice that (and 1e-6) to a half-way point does
    // the exact comparison decide.
    const int64_t n = f.n();
    int bits = 0;
    while ((int64_t(1) << bits) <= n) ++bits;
    const int fraction = std::min(44, 62 - bits);
    int64_t map[256];
    map[0] = 0;
    for (int v = 1; v < 256; ++v) map[v] = ((int64_t(1) << fraction) + v / 2) / v;
    const double margin = std::max(1e-6, std::ldexp(2 * 32512.5, -fraction));
    SourceView view(src, dst, f.r0, f.c0, f.r1, f.c1);
    ColumnSums sums;
    WorkArray<int64_t> s{std::size_t(f.n_out())}, zeros{std::size_t(f.n_out())};
    if (!view.ok() || !sums.make(f) || !s || !zeros) return kNoWorkMemory;
    uint8_t** v = view.rows();
    const double scaled_n = std::ldexp(double(n), fraction);
    for (int i = f.i0(); i < f.i1(); ++i) {
        sums.move_to(v, i, map);
        sums.window_sums(s.get(), zeros.get());
        uint8_t* out = dst[i] + f.j0();
        for (int x = 0; x < f.n_out(); ++x) {
            if (zeros[std::size_t(x)] != 0) {
                out[x] = 0;
                continue;
            }
            const double y = scaled_n / double(s[std::size_t(x)]);
            const double k = std::floor(y);
            if (std::fabs(y - k - 0.5) > margin) {
                out[x] = uint8_t(std::min(255.0, std::floor(y + 0.5)));
                continue;
            }
            int count[256] = {};
            for (int p = 0; p < f.h; ++p)
                for (int q = 0; q < f.w; ++q) ++count[v[i - f.top() + p][f.c0 + x + q]];
            out[x] = uint8_t(harmonic_at_least_half(count, int(n), int(k)) ? k + 1 : k);
        }
    }
    return kOk;
}

// ------------------------------------------------------- adaptive weighted

int16_t adaptive_weighted(uint8_t** src, uint8_t** dst, int wc, double b, const Frame& f) {
    const int n = f.n();
    const int n_out = f.n_out();
    // Distance classes: the window pixels at equal distance from the centre.
    std::vector<int> class_of_d2(std::size_t(f.h * f.h + f.w * f.w), -1);
    std::vector<double> bd;  // b * d of each class
    std::vector<int> members;
    // Where each window pixel's weights lie: the row of its class in the
    // weights (a large window has more than 2^16 classes).
    const int stride = n_out + 64;
    std::vector<std::size_t> at(static_cast<std::size_t>(n));
    for (int p = 0, k = 0; p < f.h; ++p)
        for (int q = 0; q < f.w; ++q, ++k) {
            const int dr = p - f.top(), dc = q - f.left();
            const int d2 = dr * dr + dc * dc;
            int& c = class_of_d2[std::size_t(d2)];
            if (c < 0) {
                c = int(bd.size());
                bd.push_back(b * std::sqrt(double(d2)));
                members.push_back(0);
            }
            at[std::size_t(k)] = std::size_t(c) * std::size_t(stride);
            ++members[std::size_t(c)];
        }
    const int classes = int(bd.size());
    const double limit = double(((int64_t(1) << 30) - 1) / n);
    WorkArray<int32_t> weights{std::size_t(classes) * stride}, total{std::size_t(stride)};
    WorkArray<int64_t> s{std::size_t(n_out)}, s2{std::size_t(n_out)};
    WorkArray<const uint8_t*> rows{std::size_t(f.h)};
    WorkArray<uint8_t> median_row{std::size_t(stride)}, window{std::size_t(n)};
    SourceView view(src, dst, f.r0, f.c0, f.r1, f.c1);
    ColumnSums sums;
    const bool networked = n <= veltra_rank::kNetworkMaxInputs;
    Network net{};
    if (networked) net = build_network(n, n / 2, n / 2);
    if (!weights || !total || !s || !s2 || !rows || !median_row || !window || !view.ok() || !sums.make(f))
        return kNoWorkMemory;
    uint8_t** v = view.rows();
    for (int i = f.i0(); i < f.i1(); ++i) {
        sums.move_to(v, i, nullptr);
        sums.window_sums(s.get(), s2.get());
        bool all_zero = false;
        for (int x = 0; x < n_out; ++x) {
            const double mean = double(s[std::size_t(x)]) / double(n);
            const double ratio =
                mean == 0.0 ? 0.0 : variance_of(n, s[std::size_t(x)], s2[std::size_t(x)]) / mean;
            int32_t t = 0;
            for (int c = 0; c < classes; ++c) {
                const double wt =
                    std::clamp(std::floor(double(wc) - bd[std::size_t(c)] * ratio + 0.5), 0.0, limit);
                const auto wi = int32_t(wt);
                weights[std::size_t(c) * stride + x] = wi;
                t += wi * members[std::size_t(c)];
            }
            total[std::size_t(x)] = t;
            all_zero = all_zero || t == 0;
        }
        window_rows(v, f, i, rows.get());
        uint8_t* out = dst[i] + f.j0();
        HWY_DYNAMIC_DISPATCH(weighted_median_row)
        (rows.get(), f.h, f.w, n_out, at.data(), weights.get(), total.get(), out);
        if (all_zero) {
            // Every weight 0: the plain median.
            if (networked) {
                HWY_DYNAMIC_DISPATCH(rank_row)(rows.get(), f.h, f.w, n_out, &net, n / 2, median_row.get());
            } else {
                uint8_t* win = window.get();
                for (int x = 0; x < n_out; ++x) {
                    for (int p = 0, k = 0; p < f.h; ++p)
                        for (int q = 0; q < f.w; ++q) win[k++] = rows[std::size_t(p)][x + q];
                    std::nth_element(win, win + n / 2, win + n);
                    median_row[std::size_t(x)] = win[n / 2];
                }
            }
            for (int x = 0; x < n_out; ++x)
                if (total[std::size_t(x)] == 0) out[x] = median_row[std::size_t(x)];
        }
    }
    return kOk;
}

// ------------------------------------------------------------ line medians

int16_t line_medians(uint8_t** src, uint8_t** dst, LineKind kind, int16_t h, int16_t w, int16_t r0,
                     int16_t c0, int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    if (h != w || h % 2 == 0) return kBadWindowSize;
    const Frame f{h, w, r0, c0, r1, c1};
    const int n = h;
    SourceView view(src, dst, r0, c0, r1, c1);
    if (!view.ok()) return kNoWorkMemory;
    uint8_t** s = view.rows();
    Network line{}, onion{};
    const bool vectors = 2 * n - 1 <= veltra_rank::kNetworkMaxInputs;
    if (vectors && n > 5) {
        line = build_network(n, n / 2, n / 2);
        onion = build_network(2 * n - 1, n - 1, n - 1);
    }
    WorkArray<int> values{std::size_t(2 * n)};
    if (!values) return kNoWorkMemory;
    // The values pushed since the last clear, and their median.
    int count = 0;
    auto clear = [&] { count = 0; };
    auto push = [&](int v) { values[std::size_t(count++)] = v; };
    auto median_of = [&] {
        std::nth_element(values.get(), values.get() + count / 2, values.get() + count);
        return values[std::size_t(count / 2)];
    };
    const int k = n / 2;
    for (int i = f.i0(); i < f.i1(); ++i) {
        if (vectors && HWY_DYNAMIC_DISPATCH(line_median_row)(s, i, n, f.j0(), f.n_out(), int(kind), &line,
                                                             &onion, dst[i] + f.j0()))
            continue;
        for (int j = f.j0(); j < f.j1(); ++j) {
            auto line_median = [&](int dr, int dc) {
                clear();
                for (int t = -k; t <= k; ++t) push(s[i + dr * t][j + dc * t]);
                return median_of();
            };
            const int centre = s[i][j];
            int out;
            if (kind == LineKind::Hybrid) {
                clear();
                for (int t = -k; t <= k; ++t) push(s[i][j + t]);
                for (int t = -k; t <= k; ++t)
                    if (t != 0) push(s[i + t][j]);
                const int plus = median_of();
                clear();
                for (int t = -k; t <= k; ++t) push(s[i + t][j + t]);
                for (int t = -k; t <= k; ++t)
                    if (t != 0) push(s[i + t][j - t]);
                const int cross = median_of();
                out = std::max(std::min(plus, cross), std::min(std::max(plus, cross), centre));
            } else {
                const int z[4] = {line_median(0, 1), line_median(1, 0), line_median(1, 1),
                                  line_median(1, -1)};
                const int hi = std::max({z[0], z[1], z[2], z[3]});
                const int lo = std::min({z[0], z[1], z[2], z[3]});
                out = kind == LineKind::Max
                          ? hi
                          : std::max(std::min(centre, hi), std::min(std::max(centre, hi), lo));
            }
            dst[i][j] = uint8_t(out);
        }
    }
    return kOk;
}

// ------------------------------------------------------ separable median

int16_t separable_median(uint8_t** src, uint8_t** dst, const Frame& f) {
    SourceView view(src, dst, f.r0, f.c0, f.r1, f.c1);
    const int n_out = f.n_out();
    const std::size_t row = std::size_t(n_out) + 64;
    WorkArray<uint8_t> ring{std::size_t(f.h) * row}, buf{std::size_t(std::max(f.h, f.w))};
    WorkArray<const uint8_t*> rows{std::size_t(f.h)};
    const bool wide = f.w > veltra_rank::kNetworkMaxInputs, high = f.h > veltra_rank::kNetworkMaxInputs;
    Network across{}, down{};
    if (!wide) across = build_network(f.w, f.w / 2, f.w / 2);
    if (!high) down = build_network(f.h, f.h / 2, f.h / 2);
    if (!view.ok() || !ring || !buf || !rows) return kNoWorkMemory;
    uint8_t** s = view.rows();
    // rank_row handles windows of up to kNetworkMaxInputs pixels; wider
    // lines are sorted one by one.
    auto median_line = [&](const uint8_t* const* lines, int h, int w, const Network* net, uint8_t* out) {
        if (net != nullptr) {
            HWY_DYNAMIC_DISPATCH(rank_row)(lines, h, w, n_out, net, (h * w) / 2, out);
            return;
        }
        uint8_t* b = buf.get();
        for (int x = 0; x < n_out; ++x) {
            for (int p = 0, k = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) b[k++] = lines[p][x + q];
            std::nth_element(b, b + (h * w) / 2, b + h * w);
            out[x] = b[(h * w) / 2];
        }
    };
    for (int r = f.r0; r < f.r1; ++r) {
        // Row r's medians go into ring row (r - r0) mod H; once H rows are
        // in, the column medians give output row r - H + 1 + H/2.
        uint8_t* line = ring.get() + std::size_t((r - f.r0) % f.h) * row;
        const uint8_t* from = s[r] + f.c0;
        median_line(&from, 1, f.w, wide ? nullptr : &across, line);
        if (r - f.r0 < f.h - 1) continue;
        const int first = r - f.h + 1;
        // Even heights reach one row further up than down: the last region
        // row is in no window then.
        if (first + f.top() >= f.i1()) break;
        for (int p = 0; p < f.h; ++p)
            rows[std::size_t(p)] = ring.get() + std::size_t((first + p - f.r0) % f.h) * row;
        median_line(rows.get(), f.h, 1, high ? nullptr : &down, dst[first + f.top()] + f.j0());
    }
    return kOk;
}

bool finite(double v) {
    return std::isfinite(v);
}

}  // namespace
}  // namespace veltra_nonlinear

using veltra_nonlinear::check_frame;
using veltra_nonlinear::Frame;
using veltra_nonlinear::LineKind;

int16_t image_adaptive_weighted_median(uint8_t** src, uint8_t** dst, int16_t wc, float b, int16_t h,
                                       int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    if (!veltra_nonlinear::finite(b)) return kValueOutsideSet;
    return veltra_nonlinear::adaptive_weighted(src, dst, wc, b, {h, w, r0, c0, r1, c1});
}

int16_t image_weighted_median(uint8_t** src, uint8_t** dst, int16_t wc, int16_t h, int16_t w, int16_t r0,
                              int16_t c0, int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    if (wc < 1) return kOrderOutOfRange;
    return veltra_nonlinear::weighted_median(src, dst, wc, {h, w, r0, c0, r1, c1});
}

int16_t image_max_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                         int16_t r1, int16_t c1) {
    return veltra_nonlinear::line_medians(src, dst, LineKind::Max, h, w, r0, c0, r1, c1);
}

int16_t image_hybrid_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1) {
    return veltra_nonlinear::line_medians(src, dst, LineKind::Hybrid, h, w, r0, c0, r1, c1);
}

int16_t image_multistage_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                                int16_t r1, int16_t c1) {
    return veltra_nonlinear::line_medians(src, dst, LineKind::Multistage, h, w, r0, c0, r1, c1);
}

int16_t image_separable_median(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                               int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    return veltra_nonlinear::separable_median(src, dst, {h, w, r0, c0, r1, c1});
}

int16_t image_alpha_trimmed_mean(uint8_t** src, uint8_t** dst, int16_t t, int16_t h, int16_t w, int16_t r0,
                                 int16_t c0, int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    if (t < 0 || 2 * t >= h * w) return kOrderOutOfRange;
    return veltra_nonlinear::alpha_trimmed(src, dst, t, {h, w, r0, c0, r1, c1});
}

int16_t image_adaptive_l_filter(uint8_t** src, uint8_t** dst, float mu, int16_t n, int16_t r0, int16_t c0,
                                int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, n, n, r0, c0, r1, c1);
    if (status != kOk) return status;
    if (!(mu >= 0.0f && mu <= 2.0f)) return kValueOutsideSet;
    return veltra_nonlinear::adaptive_l(src, dst, mu, {n, n, r0, c0, r1, c1});
}

int16_t image_optimal_l_filter(uint8_t** src, uint8_t** ref, uint8_t** dst, float* coef, int16_t h, int16_t w,
                               int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || ref == nullptr || dst == nullptr) return kNullMatrix;
    if (coef == nullptr) return kNullTable;
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    if (h * w > operation_limits().vector_length) return kBadWindowSize;
    return veltra_nonlinear::optimal_l(src, ref, dst, coef, {h, w, r0, c0, r1, c1});
}

int16_t image_harmonic_mean(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    return veltra_nonlinear::harmonic_mean(src, dst, {h, w, r0, c0, r1, c1});
}

int16_t image_local_adaptive(uint8_t** src, uint8_t** dst, float noise, int16_t h, int16_t w, int16_t r0,
                             int16_t c0, int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    if (!(noise >= 0.0f)) return kBadNoiseParameter;
    return veltra_nonlinear::local_adaptive(src, dst, noise, {h, w, r0, c0, r1, c1});
}

int16_t image_sam_filter(uint8_t** src, uint8_t** dst, const SamParameters& sam, int16_t h, int16_t w,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    const int16_t status = check_frame(src, dst, h, w, r0, c0, r1, c1);
    if (status != kOk) return status;
    for (float v : {sam.threshold, sam.ca, sam.cb, sam.cc, sam.bt})
        if (!veltra_nonlinear::finite(v)) return kValueOutsideSet;
    return veltra_nonlinear::sam_filter(src, dst, sam, {h, w, r0, c0, r1, c1});
}
#endif  // HWY_ONCE
