// Vector pieces shared by the rank filters (ops/filters/rank.cpp) and the
// non-linear filters and morphology (ops/filters/nonlinear.cpp,
// ops/filters/morphology.cpp), compiled once per instruction set with the
// file that includes it (Highway's foreach_target):
//   pick / pick1 / pick_rows     lane-wise maximum or minimum
//   horizontal_extreme           extreme of every w consecutive values: shifted loads for
//                                windows of at most kDirectCols columns, doubling spans
//                                for wider ones
//   apply_op / run_unrolled      a comparator network unrolled at compile time
//   load_window                  the window values of a vector of output pixels
// Per-target include guard, as Highway's -inl.h headers have it.
#if defined(VELTRA_OPS_FILTERS_RANK_SIMD_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VELTRA_OPS_FILTERS_RANK_SIMD_INL_H_
#undef VELTRA_OPS_FILTERS_RANK_SIMD_INL_H_
#else
#define VELTRA_OPS_FILTERS_RANK_SIMD_INL_H_
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "hwy/highway.h"
#include "ops/filters/rank_network.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_rank {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

template <bool kMax>
HWY_INLINE V8 pick(V8 a, V8 b) {
    if constexpr (kMax)
        return hn::Max(a, b);
    else
        return hn::Min(a, b);
}

template <bool kMax>
HWY_INLINE uint8_t pick1(uint8_t a, uint8_t b) {
    return kMax ? std::max(a, b) : std::min(a, b);
}

// out[x] = pick(a[x], b[x]) for x < n (out may be a).
template <bool kMax>
void pick_rows(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    int x = 0;
    for (; x + lanes <= n; x += lanes)
        hn::StoreU(pick<kMax>(hn::LoadU(d, a + x), hn::LoadU(d, b + x)), d, out + x);
    if (x >= n) return;
    // The rest through a vector of copies (out may be a, so the last vector
    // cannot simply overlap the previous one).
    HWY_ALIGN uint8_t ta[HWY_MAX_BYTES] = {}, tb[HWY_MAX_BYTES] = {};
    const std::size_t rest = std::min(std::size_t(n - x), sizeof ta);
    std::memcpy(ta, a + x, rest);
    std::memcpy(tb, b + x, rest);
    hn::Store(pick<kMax>(hn::Load(d, ta), hn::Load(d, tb)), d, ta);
    std::memcpy(out + x, ta, rest);
}

// Windows of at most this many columns compare shifted loads (w - 1 steps)
// instead of doubling spans.
constexpr int kDirectCols = 8;

// Extreme of every w consecutive values of v[0..n): out[x] for x < out_n
// (out_n <= n - w + 1); out does not overlap v. v is overwritten by the
// doubling passes.
template <bool kMax>
void horizontal_extreme(uint8_t* v, int n, int w, uint8_t* out, int out_n) {
    if (w <= kDirectCols) {
        const D8 d;
        const int lanes = int(hn::Lanes(d));
        auto at = [&](int x) {
            V8 m = hn::LoadU(d, v + x);
            for (int q = 1; q < w; ++q) m = pick<kMax>(m, hn::LoadU(d, v + x + q));
            hn::StoreU(m, d, out + x);
        };
        int x = 0;
        for (; x + lanes <= out_n; x += lanes) at(x);
        // The last pixels: one more vector ending at the row's end, over
        // pixels already written with the same values.
        if (x < out_n && out_n >= lanes) {
            at(out_n - lanes);
            return;
        }
        for (; x < out_n; ++x) {
            uint8_t m = v[x];
            for (int q = 1; q < w; ++q) m = pick1<kMax>(m, v[x + q]);
            out[x] = m;
        }
        return;
    }
    int span = 1;
    int len = n;  // v[x] is the extreme of v[x .. x + span - 1] for x < len
    while (2 * span <= w) {
        len -= span;
        pick_rows<kMax>(v, v + span, v, len);  // ascending, so v[x + span] is still old
        span *= 2;
    }
    pick_rows<kMax>(v, v + (w - span), out, out_n);
}

template <CompareOp kOp>
HWY_INLINE void apply_op(V8* v) {
    const V8 a = v[kOp.a];
    const V8 b = v[kOp.b];
    if constexpr ((kOp.kind & 1) != 0) v[kOp.a] = hn::Min(a, b);
    if constexpr ((kOp.kind & 2) != 0) v[kOp.b] = hn::Max(a, b);
}

template <const Network& kNet, std::size_t... I>
HWY_INLINE void run_unrolled(V8* v, std::index_sequence<I...>) {
    (apply_op<kNet.ops[I]>(v), ...);
}

// Loads the window values of output pixels x .. x + lanes - 1 of one output
// row into v (row-major window order); rows[p] points at window row p,
// already offset to the window's first column for output x = 0.
HWY_INLINE void load_window(const uint8_t* const* rows, int h, int w, int x, V8* v) {
    const D8 d;
    for (int p = 0; p < h; ++p)
        for (int q = 0; q < w; ++q) v[p * w + q] = hn::LoadU(d, rows[p] + x + q);
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_rank
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
