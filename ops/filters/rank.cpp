// Rank-order filters: maximum, minimum, median, order statistic, L-filter.
//
// Every routine has two procedures that give the same pixels. The plain one
// follows the definition pixel by pixel (max/min by comparing every window
// pixel, the rank filters by sorting the window with adjacent exchanges) and
// is the one used in place, where each window must see the pixels already
// replaced above and to the left. Distinct buffers take the fast methods:
//   - max/min: separable; the vertical pass by van Herk/Gil-Werman block
//     prefix/suffix extremes, the horizontal pass by doubling spans (the max
//     of two overlapping spans is the max of their union);
//   - median/order of small windows: a comparator network (Batcher's odd-even
//     merge sort, padded to a power of two and pruned to the wanted rank) run
//     on whole vectors of output pixels; every rank of the 3x3 and 5x5
//     windows has an unrolled copy of its network;
//   - median/order of large windows: a running histogram with one histogram
//     per column (coarse 16 bins and fine 256 bins) and lazily refreshed fine
//     buckets, so the cost per pixel does not grow with the window;
//   - L-filter: the fully sorting network, then the single-precision sum in
//     ascending rank order, one output pixel per vector lane.
// A comparator network selects exactly the value that sorting does, and the
// per-lane sums perform the same single-precision operations in the same
// order as the plain procedure, so the results are bit-exact.
#include "ops/filters/rank.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ops/contract.h"
#include "ops/filters/rank_network.h"
#include "ops/parallel.h"
#include "ops/work_memory.h"

#ifndef VELTRA_RANK_NETWORK_ONCE
#define VELTRA_RANK_NETWORK_ONCE
namespace veltra_rank {

// One selection network per rank for the 3 x 3 and 5 x 5 windows, unrolled
// into straight-line vector code.
template <int N>
constexpr std::array<Network, N> build_rank_networks() {
    std::array<Network, N> nets{};
    for (int r = 0; r < N; ++r) nets[std::size_t(r)] = build_network(N, r, r);
    return nets;
}
inline constexpr std::array<Network, 9> kRanks9 = build_rank_networks<9>();
inline constexpr std::array<Network, 25> kRanks25 = build_rank_networks<25>();

// Max/min windows of at most this many rows compare the rows directly,
// sharing the comparisons of two overlapping windows ((h - 2) / 2 + 1 steps
// per row), instead of through block prefix and suffix extremes (3 steps and
// two image-sized arrays).
constexpr int kDirectRows = 6;

// Work storage of the running-histogram method, for the columns of a region.
struct ColumnHistograms {
    int cols = 0;
    uint16_t* fine = nullptr;    // 16 buckets x cols x 16 counts (bucket-major)
    uint16_t* coarse = nullptr;  // cols x 16 counts (value >> 4)
};

}  // namespace veltra_rank
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/filters/rank.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "ops/filters/rank_simd-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_rank {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ---------------------------------------------------------------- max / min

// Vertical extremes of two overlapping windows of h rows, in one pass over
// the columns: v0[x] over rows[0 .. h - 1], and when v1 is not null v1[x]
// over rows[1 .. h]; the h - 1 rows they share are compared once.
template <bool kMax>
void vertical_pair(const uint8_t* const* rows, int h, int n, uint8_t* v0, uint8_t* v1) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    auto at = [&](int x) {
        V8 m = hn::LoadU(d, rows[1] + x);
        for (int p = 2; p < h; ++p) m = pick<kMax>(m, hn::LoadU(d, rows[p] + x));
        hn::StoreU(pick<kMax>(m, hn::LoadU(d, rows[0] + x)), d, v0 + x);
        if (v1 != nullptr) hn::StoreU(pick<kMax>(m, hn::LoadU(d, rows[h] + x)), d, v1 + x);
    };
    int x = 0;
    for (; x + lanes <= n; x += lanes) at(x);
    if (x < n && n >= lanes) {
        at(n - lanes);  // the last columns again, as in horizontal_extreme
        return;
    }
    for (; x < n; ++x) {
        uint8_t m = rows[1][x];
        for (int p = 2; p < h; ++p) m = pick1<kMax>(m, rows[p][x]);
        v0[x] = pick1<kMax>(m, rows[0][x]);
        if (v1 != nullptr) v1[x] = pick1<kMax>(m, rows[h][x]);
    }
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Bytes k .. k + 63 of the 128 bytes lo, hi (0 < k <= 16): one block move
// and one in-block byte shift.
template <int kShift>
HWY_INLINE __m512i bytes_from(__m512i lo, __m512i hi) {
    return _mm512_alignr_epi8(_mm512_alignr_epi64(hi, lo, 2), lo, kShift);
}

template <bool kMax>
HWY_INLINE __m512i pick512(__m512i a, __m512i b) {
    return kMax ? _mm512_max_epu8(a, b) : _mm512_min_epu8(a, b);
}

// pick of lo at offsets 0 .. W - 1 (the bytes past 63 from hi).
template <bool kMax, int W, int K = 1>
HWY_INLINE __m512i across(__m512i lo, __m512i hi, __m512i m) {
    if constexpr (K >= W) {
        return m;
    } else {
        return across<kMax, W, K + 1>(lo, hi, pick512<kMax>(m, bytes_from<K>(lo, hi)));
    }
}

// Windows of at most kDirectRows rows and W <= kDirectCols columns, output
// rows a0 .. a1 - 1, whole rows of output at least 64 wide: the vertical
// extremes of two overlapping windows stay in registers, and the horizontal
// pass takes them shifted across each pair of neighbouring vectors, so the
// only memory traffic is the source rows and the output. The last vector of
// a row overlaps the one before; bytes past the region's last column are
// never read (masked loads).
template <bool kMax, int W>
void extreme_direct(uint8_t** src, uint8_t** dst, int h, int r0, int c0, int c1, int a0, int a1) {
    const int cols = c1 - c0;
    const int top = h / 2;
    const int left = W / 2;
    const int out_cols = cols - 2 * left;
    const uint8_t* rows[kDirectRows + 1];
    // Vertical extremes at column x of rows[0 .. h-1] (v0) and rows[1 .. h] (v1).
    auto vertical = [&](int x, bool two, __m512i& v0, __m512i& v1) {
        const int valid = cols - x;
        const __mmask64 mask = valid >= 64 ? ~__mmask64(0) : valid <= 0 ? 0 : (__mmask64(1) << valid) - 1;
        auto load = [&](int p) { return _mm512_maskz_loadu_epi8(mask, rows[p] + x); };
        __m512i m = load(1);
        for (int p = 2; p < h; ++p) m = pick512<kMax>(m, load(p));
        v0 = pick512<kMax>(m, load(0));
        v1 = two ? pick512<kMax>(m, load(h)) : v0;
    };
    for (int a = a0; a < a1; a += 2) {
        const bool two = a + 1 < a1;
        for (int p = 0; p < h + (two ? 1 : 0); ++p) rows[p] = src[r0 + a + p] + c0;
        uint8_t* out0 = dst[r0 + top + a] + c0 + left;
        uint8_t* out1 = two ? dst[r0 + top + a + 1] + c0 + left : nullptr;
        __m512i cur0, cur1, next0, next1;
        vertical(0, two, cur0, cur1);
        int x = 0;
        for (;;) {
            vertical(x + 64, two, next0, next1);
            _mm512_storeu_si512(out0 + x, across<kMax, W>(cur0, next0, cur0));
            if (two) _mm512_storeu_si512(out1 + x, across<kMax, W>(cur1, next1, cur1));
            if (x + 64 >= out_cols) break;
            if (x + 128 <= out_cols) {
                x += 64;
                cur0 = next0;
                cur1 = next1;
            } else {
                x = out_cols - 64;
                vertical(x, two, cur0, cur1);
            }
        }
    }
}

// extreme_direct for the window width w: true when it took the rows.
template <bool kMax>
bool extreme_direct_of(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int c1, int a0, int a1) {
    if (h > kDirectRows || (c1 - c0) - 2 * (w / 2) < 64) return false;
    switch (w) {
        case 3:
            extreme_direct<kMax, 3>(src, dst, h, r0, c0, c1, a0, a1);
            return true;
        case 4:
            extreme_direct<kMax, 4>(src, dst, h, r0, c0, c1, a0, a1);
            return true;
        case 5:
            extreme_direct<kMax, 5>(src, dst, h, r0, c0, c1, a0, a1);
            return true;
        case 6:
            extreme_direct<kMax, 6>(src, dst, h, r0, c0, c1, a0, a1);
            return true;
        case 7:
            extreme_direct<kMax, 7>(src, dst, h, r0, c0, c1, a0, a1);
            return true;
        case 8:
            extreme_direct<kMax, 8>(src, dst, h, r0, c0, c1, a0, a1);
            return true;
        default:
            return false;
    }
}
#else
template <bool kMax>
bool extreme_direct_of(uint8_t**, uint8_t**, int, int, int, int, int, int, int) {
    return false;
}
#endif

// Separable extreme filter for distinct buffers, output rows a0 .. a1 - 1 of
// the region's inner rectangle (row a is region row a + h/2). Windows of at
// most kDirectRows rows compare their rows directly, two output rows at a
// time; work holds 4 * cols bytes. Taller windows take the block prefix and
// suffix extremes; work then holds 2 * h * cols + cols bytes.
template <bool kMax>
void extreme_filter(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1, int a0,
                    int a1, uint8_t* work) {
    (void)r1;
    const int cols = c1 - c0;
    const int top = h / 2;
    const int left = w / 2;
    const int out_cols = cols - 2 * left;
    if (extreme_direct_of<kMax>(src, dst, h, w, r0, c0, c1, a0, a1)) return;
    if (h <= kDirectRows) {
        // The vertical extremes of a pair of output rows go to one of two
        // pairs of row buffers while the horizontal pass reads the pair
        // before from the other: the unaligned loads of a row never wait
        // for stores still on their way to it.
        uint8_t* v[2][2] = {{work, work + cols}, {work + 2 * cols, work + 3 * cols}};
        const uint8_t* rows[kDirectRows + 1];
        auto horizontal = [&](int a, uint8_t* const* pair) {
            horizontal_extreme<kMax>(pair[0], cols, w, dst[r0 + top + a] + c0 + left, out_cols);
            if (a + 1 < a1)
                horizontal_extreme<kMax>(pair[1], cols, w, dst[r0 + top + a + 1] + c0 + left, out_cols);
        };
        int k = 0;
        for (int a = a0; a < a1; a += 2, k ^= 1) {
            const bool two = a + 1 < a1;
            for (int p = 0; p < h + (two ? 1 : 0); ++p) rows[p] = src[r0 + a + p] + c0;
            vertical_pair<kMax>(rows, h, cols, v[k][0], two ? v[k][1] : nullptr);
            if (a > a0) horizontal(a - 2, v[k ^ 1]);
        }
        const int last = a0 + ((a1 - a0 - 1) & ~1);
        if (a1 > a0) horizontal(last, v[k ^ 1]);
        return;
    }
    const int out_rows = a1 - a0;
    const int used = out_rows + h - 1;               // region rows any window of the band touches
    uint8_t* suffix = work;                          // h x cols: a block's suffix extremes
    uint8_t* prefix = work + std::size_t(h) * cols;  // h x cols: the next block's prefix extremes
    uint8_t* line = prefix + std::size_t(h) * cols;  // cols
    const int first = r0 + a0;                       // the band's first source row
    auto pre = [&](int r) { return prefix + std::size_t(r) * cols; };
    auto suf = [&](int r) { return suffix + std::size_t(r) * cols; };

    // Blocks of h rows from the band's first source row: suffix[r] is the
    // extreme from r to the block's last row, prefix[r] that of the next
    // block from its first row to r. The window starting at row a of a
    // block ends in the next block, so it is the extreme of suffix[a] and
    // prefix[a + h - 1]. One block and the next are held at a time, so the
    // rows stay in the cache.
    for (int b = 0; b < out_rows; b += h) {
        const int e = std::min(b + h, used);  // the block is rows b .. e - 1
        std::memcpy(suf(e - 1 - b), src[first + e - 1] + c0, std::size_t(cols));
        for (int r = e - 2; r >= b; --r)
            pick_rows<kMax>(suf(r + 1 - b), src[first + r] + c0, suf(r - b), cols);
        const int next_end = std::min(e + h, used);
        if (e < next_end) {
            std::memcpy(pre(0), src[first + e] + c0, std::size_t(cols));
            for (int r = e + 1; r < next_end; ++r)
                pick_rows<kMax>(pre(r - 1 - e), src[first + r] + c0, pre(r - e), cols);
        }
        const int block_out = std::min(b + h, out_rows);
        for (int a = b; a < block_out; ++a) {
            if (a == b)
                std::memcpy(line, suf(0), std::size_t(cols));
            else
                pick_rows<kMax>(suf(a - b), pre(a + h - 1 - e), line, cols);
            horizontal_extreme<kMax>(line, cols, w, dst[first + top + a] + c0 + left, out_cols);
        }
    }
}

void max_filter_fast(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1, int a0,
                     int a1, uint8_t* work) {
    extreme_filter<true>(src, dst, h, w, r0, c0, r1, c1, a0, a1, work);
}
void min_filter_fast(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1, int a0,
                     int a1, uint8_t* work) {
    extreme_filter<false>(src, dst, h, w, r0, c0, r1, c1, a0, a1, work);
}

// ---------------------------------------------------------- comparator networks

// Applies the selection network to every output pixel of the rectangle and
// stores the value of rank `rank`. Output columns that do not fill a vector
// are done by overlapping the last vector with the previous one; rows narrower
// than a vector go through `narrow` (one pixel at a time).
template <class Net>
HWY_INLINE void network_rows(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1,
                             Net&& net, int out_slot, uint8_t (*narrow)(uint8_t**, int, int, int, int, void*),
                             void* narrow_ctx) {
    const D8 d;
    const int lanes = int(hn::Lanes(d));
    const int top = h / 2;
    const int left = w / 2;
    const int i0 = r0 + top;
    const int i1 = r1 - top;
    const int j0 = c0 + left;
    const int j1 = c1 - left;
    const int n_out = j1 - j0;
    V8 v[kNetworkMaxInputs];
    const uint8_t* rows[kNetworkMaxInputs];
    for (int i = i0; i < i1; ++i) {
        for (int p = 0; p < h; ++p) rows[p] = src[i - top + p] + c0;
        uint8_t* out = dst[i] + j0;
        if (n_out < lanes) {
            for (int j = j0; j < j1; ++j) dst[i][j] = narrow(src, h, w, i, j, narrow_ctx);
            continue;
        }
        for (int x = 0;; x += lanes) {
            if (x + lanes > n_out) x = n_out - lanes;
            load_window(rows, h, w, x, v);
            net(v);
            hn::StoreU(v[out_slot], d, out + x);
            if (x + lanes >= n_out) break;
        }
    }
}

struct NarrowRank {
    int rank;
    uint8_t* scratch;
};

// One output pixel by sorting its window (rows narrower than a vector).
uint8_t rank_of_pixel(uint8_t** src, int h, int w, int i, int j, void* ctx) {
    const NarrowRank& nr = *static_cast<NarrowRank*>(ctx);
    int n = 0;
    for (int p = 0; p < h; ++p)
        for (int q = 0; q < w; ++q) nr.scratch[n++] = src[i - h / 2 + p][j - w / 2 + q];
    std::nth_element(nr.scratch, nr.scratch + nr.rank, nr.scratch + n);
    return nr.scratch[nr.rank];
}

template <const auto& kNets, std::size_t R, std::size_t... I>
HWY_INLINE void run_rank_network(V8* v, std::index_sequence<I...>) {
    (apply_op<kNets[R].ops[I]>(v), ...);
}

// Rank R of the kSide x kSide window through the unrolled network; with the
// window size known here, the window loads unroll too and the values can
// stay in registers.
template <const auto& kNets, int kSide, std::size_t R>
void unrolled_rank(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1, uint8_t* scratch) {
    NarrowRank nr{int(R), scratch};
    network_rows(
        src, dst, kSide, kSide, r0, c0, r1, c1,
        [](V8* v) { run_rank_network<kNets, R>(v, std::make_index_sequence<std::size_t(kNets[R].count)>()); },
        kNets[R].slot_of_rank[R], rank_of_pixel, &nr);
}

template <const auto& kNets, int kSide, std::size_t... R>
void unrolled_rank_of(int rank, uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1,
                      uint8_t* scratch, std::index_sequence<R...>) {
    using Fn = void (*)(uint8_t**, uint8_t**, int, int, int, int, uint8_t*);
    static constexpr Fn kTable[] = {&unrolled_rank<kNets, kSide, R>...};
    kTable[rank](src, dst, r0, c0, r1, c1, scratch);
}

// Any rank of a 3 x 3 or 5 x 5 window.
void rank_square_fast(uint8_t** src, uint8_t** dst, int rank, int side, int r0, int c0, int r1, int c1,
                      uint8_t* scratch) {
    if (side == 3)
        unrolled_rank_of<kRanks9, 3>(rank, src, dst, r0, c0, r1, c1, scratch, std::make_index_sequence<9>());
    else
        unrolled_rank_of<kRanks25, 5>(rank, src, dst, r0, c0, r1, c1, scratch,
                                      std::make_index_sequence<25>());
}

// Any rank of a window of at most kNetworkMaxInputs pixels, network built at run time.
void rank_network_fast(uint8_t** src, uint8_t** dst, int rank, int h, int w, int r0, int c0, int r1, int c1,
                       const Network* net, uint8_t* scratch) {
    NarrowRank nr{rank, scratch};
    const CompareOp* ops = net->ops.data();
    const int count = net->count;
    network_rows(
        src, dst, h, w, r0, c0, r1, c1,
        [ops, count](V8* v) {
            // Both results are always stored: a result the pruning marked as
            // unneeded is never read again, and no branch depends on the kind.
            for (int o = 0; o < count; ++o) {
                const CompareOp op = ops[o];
                const V8 a = v[op.a];
                const V8 b = v[op.b];
                v[op.a] = hn::Min(a, b);
                v[op.b] = hn::Max(a, b);
            }
        },
        net->slot_of_rank[std::size_t(rank)], rank_of_pixel, &nr);
}

// ------------------------------------------------------------- L-filter

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using D8Q = hn::Rebind<uint8_t, DF>;

// L-filter of windows of at most kNetworkMaxInputs pixels: the sorting
// network on a vector of pixels, then for each float-sized group of lanes the
// single-precision sum over ascending ranks. sorted holds n * lanes bytes.
// Bytes per vector over floats per vector: four wherever vectors are wider
// than one lane.
constexpr int kGroups = HWY_TARGET == HWY_SCALAR ? 1 : 4;

template <class Sort>
HWY_INLINE void l_filter_rows(uint8_t** src, uint8_t** dst, const float* coef, int h, int w, int r0, int c0,
                              int r1, int c1, Sort&& sort, const uint8_t* slot_of_rank, uint8_t* sorted) {
    const D8 d;
    const DF df;
    const DI di;
    const D8Q d8q;
    const int lanes = int(hn::Lanes(d));
    const int flanes = int(hn::Lanes(df));
    const int n = h * w;
    const int top = h / 2;
    const int left = w / 2;
    const int j0 = c0 + left;
    const int n_out = c1 - left - j0;
    V8 v[kNetworkMaxInputs];
    const uint8_t* rows[kNetworkMaxInputs];
    auto sum_one = [&](int m_lane, uint8_t* out) {
        float y = 0.0f;
        for (int m = 0; m < n; ++m) y += float(sorted[std::size_t(m) * lanes + m_lane]) * coef[m];
        *out = !(y > 0.0f) ? 0 : y > 255.0f ? 255 : uint8_t(int(y));
    };
    for (int i = r0 + top; i < r1 - top; ++i) {
        for (int p = 0; p < h; ++p) rows[p] = src[i - top + p] + c0;
        uint8_t* out = dst[i] + j0;
        for (int x = 0; x < n_out; x += lanes) {
            // A last vector that does not fill up overlaps the one before
            // (its pixels again, with the same values), where there is one.
            if (n_out - x < lanes && n_out >= lanes) x = n_out - lanes;
            const int valid = std::min(lanes, n_out - x);
            if (valid == lanes) {
                load_window(rows, h, w, x, v);
            } else {
                // Partial vector: gather the remaining windows lane by lane.
                alignas(64) uint8_t tmp[256];
                for (int p = 0; p < h; ++p)
                    for (int q = 0; q < w; ++q) {
                        for (int l = 0; l < lanes; ++l) tmp[l] = l < valid ? rows[p][x + l + q] : 0;
                        v[p * w + q] = hn::LoadU(d, tmp);
                    }
            }
            sort(v);
            for (int m = 0; m < n; ++m) hn::StoreU(v[slot_of_rank[m]], d, sorted + std::size_t(m) * lanes);
            int l = 0;
            if (valid == lanes && lanes == kGroups * flanes) {
                // kGroups independent sums side by side; each lane still adds
                // its products one after the other in ascending rank.
                hn::Vec<DF> y[kGroups];
                for (int g = 0; g < kGroups; ++g) y[g] = hn::Zero(df);
                for (int m = 0; m < n; ++m) {
                    const auto c = hn::Set(df, coef[m]);
                    const uint8_t* row = sorted + std::size_t(m) * lanes;
                    for (int g = 0; g < kGroups; ++g) {
                        const auto px =
                            hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8q, row + g * flanes)));
                        y[g] = hn::Add(y[g], hn::Mul(px, c));
                    }
                }
                for (int g = 0; g < kGroups; ++g) {
                    // y > 0 also sends NaN to 0; above 255 is limited, then truncated.
                    const auto lim =
                        hn::IfThenElseZero(y[g] > hn::Zero(df), hn::Min(y[g], hn::Set(df, 255.0f)));
                    hn::StoreU(hn::DemoteTo(d8q, hn::ConvertTo(di, lim)), d8q, out + x + g * flanes);
                }
                l = lanes;
            }
            for (; l < valid; ++l) sum_one(l, out + x + l);
        }
    }
}

void l_filter_network_fast(uint8_t** src, uint8_t** dst, const float* coef, int h, int w, int r0, int c0,
                           int r1, int c1, const Network* net, uint8_t* sorted) {
    const CompareOp* ops = net->ops.data();
    const int count = net->count;
    l_filter_rows(
        src, dst, coef, h, w, r0, c0, r1, c1,
        [ops, count](V8* v) {
            for (int o = 0; o < count; ++o) {
                const CompareOp op = ops[o];
                const V8 a = v[op.a];
                const V8 b = v[op.b];
                v[op.a] = hn::Min(a, b);
                v[op.b] = hn::Max(a, b);
            }
        },
        net->slot_of_rank.data(), sorted);
}

// L-filter of the 3 x 3 and 5 x 5 windows through unrolled sorting networks.
void l_filter_square_fast(uint8_t** src, uint8_t** dst, const float* coef, int side, int r0, int c0, int r1,
                          int c1, uint8_t* sorted) {
    if (side == 3)
        l_filter_rows(
            src, dst, coef, 3, 3, r0, c0, r1, c1,
            [](V8* v) { run_unrolled<kSort9>(v, std::make_index_sequence<std::size_t(kSort9.count)>()); },
            kSort9.slot_of_rank.data(), sorted);
    else
        l_filter_rows(
            src, dst, coef, 5, 5, r0, c0, r1, c1,
            [](V8* v) { run_unrolled<kSort25>(v, std::make_index_sequence<std::size_t(kSort25.count)>()); },
            kSort25.slot_of_rank.data(), sorted);
}

// ------------------------------------------------------ running histogram

using D16 = hn::CappedTag<uint16_t, 16>;

// acc[0..16) += add[0..16) - sub[0..16)
HWY_INLINE void bucket_slide(uint16_t* acc, const uint16_t* add, const uint16_t* sub) {
    const D16 d;
    for (int k = 0; k < 16; k += int(hn::Lanes(d)))
        hn::StoreU(hn::Sub(hn::Add(hn::LoadU(d, acc + k), hn::LoadU(d, add + k)), hn::LoadU(d, sub + k)), d,
                   acc + k);
}

// acc[0..16) = sum over c of col[c * stride .. + 16)
HWY_INLINE void bucket_sum(uint16_t* acc, const uint16_t* col, int count, int stride) {
    const D16 d;
    for (int k = 0; k < 16; k += int(hn::Lanes(d))) {
        auto s = hn::Zero(d);
        for (int c = 0; c < count; ++c) s = hn::Add(s, hn::LoadU(d, col + std::size_t(c) * stride + k));
        hn::StoreU(s, d, acc + k);
    }
}

// Position in counts[0..16) of the entry where the running sum first exceeds
// t, and in *below the sum of the entries before it (counts and t below
// 32768). Branch-free: on noisy images the position is unpredictable, and a
// mispredicted exit from a search loop costs more than the whole scan.
HWY_INLINE int select16(const uint16_t* counts, int t, int* below) {
    alignas(32) int16_t prefix[17 + 15];
    prefix[0] = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::CappedTag<int16_t, 16> d;
    if constexpr (hn::MaxLanes(d) == 16) {
        // Running sums within each 128-bit block, then the lower block's
        // total carried into the upper one.
        auto x = hn::BitCast(d, hn::LoadU(hn::RebindToUnsigned<decltype(d)>(), counts));
        x = hn::Add(x, hn::ShiftLeftLanes<1>(d, x));
        x = hn::Add(x, hn::ShiftLeftLanes<2>(d, x));
        x = hn::Add(x, hn::ShiftLeftLanes<4>(d, x));
        x = hn::Add(x, hn::ConcatLowerLower(d, hn::Broadcast<7>(x), hn::Zero(d)));
        hn::StoreU(x, d, prefix + 1);
        const int idx = int(hn::CountTrue(d, hn::Lt(x, hn::Set(d, int16_t(t + 1)))));
        *below = prefix[idx];
        return idx;
    }
#endif
    {
        int idx = 0;
        for (int k = 0; k < 16; ++k) {
            prefix[k + 1] = int16_t(prefix[k] + counts[k]);
            idx += int(prefix[k + 1] <= t);
        }
        *below = prefix[idx];
        return idx;
    }
}

// The rank-th smallest (from 0) window value of every output pixel, for any
// window: per-column histograms follow the window down the rows, and along a
// row the window's coarse histogram is slid column by column while each fine
// bucket is brought up to date only when the selection needs it.
void rank_histogram_fast(uint8_t** src, uint8_t** dst, int rank, int h, int w, int r0, int c0, int r1, int c1,
                         ColumnHistograms* hist) {
    const int cols = c1 - c0;
    const int top = h / 2;
    const int left = w / 2;
    uint16_t* fine = hist->fine;
    uint16_t* coarse = hist->coarse;
    std::memset(fine, 0, std::size_t(cols) * 256 * sizeof(uint16_t));
    std::memset(coarse, 0, std::size_t(cols) * 16 * sizeof(uint16_t));
    auto add_row = [&](const uint8_t* row, int delta) {
        for (int c = 0; c < cols; ++c) {
            const unsigned v = row[c];
            uint16_t& f = fine[(std::size_t(v >> 4) * cols + c) * 16 + (v & 15)];
            f = uint16_t(f + delta);
            coarse[std::size_t(c) * 16 + (v >> 4)] = uint16_t(coarse[std::size_t(c) * 16 + (v >> 4)] + delta);
        }
    };
    alignas(64) uint16_t win_coarse[16];
    alignas(64) uint16_t win_fine[256];
    int stamp[16];
    for (int i = r0 + top; i < r1 - top; ++i) {
        const int a = i - top;
        if (i == r0 + top) {
            for (int p = 0; p < h; ++p) add_row(src[a + p] + c0, 1);
        } else {
            add_row(src[a - 1] + c0, -1);
            add_row(src[a + h - 1] + c0, 1);
        }
        bucket_sum(win_coarse, coarse, w, 16);
        for (int b = 0; b < 16; ++b) stamp[b] = -(1 << 20);
        uint8_t* out = dst[i];
        for (int l = 0; l < cols - 2 * left; ++l) {  // l: window's first column in the region
            if (l > 0)
                bucket_slide(win_coarse, coarse + std::size_t(l + w - 1) * 16,
                             coarse + std::size_t(l - 1) * 16);
            int below = 0;
            const int b = select16(win_coarse, rank, &below);
            uint16_t* bucket = win_fine + b * 16;
            const uint16_t* plane = fine + std::size_t(b) * cols * 16;  // bucket b of every column
            const int gap = l - stamp[b];
            if (2 * gap >= w) {
                bucket_sum(bucket, plane + std::size_t(l) * 16, w, 16);
            } else {
                for (int s = stamp[b] + 1; s <= l; ++s)
                    bucket_slide(bucket, plane + std::size_t(s + w - 1) * 16,
                                 plane + std::size_t(s - 1) * 16);
            }
            stamp[b] = l;
            int below_in_bucket = 0;
            const int v = select16(bucket, rank - below, &below_in_bucket);
            out[c0 + l + left] = uint8_t(b * 16 + v);
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_rank
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_rank {
HWY_EXPORT(max_filter_fast);
HWY_EXPORT(min_filter_fast);
HWY_EXPORT(rank_square_fast);
HWY_EXPORT(rank_network_fast);
HWY_EXPORT(l_filter_network_fast);
HWY_EXPORT(l_filter_square_fast);
HWY_EXPORT(rank_histogram_fast);

namespace {

// Windows up to this many pixels use a comparator network for any rank.
constexpr int kNetworkRankLimit = 49;

// About the picoseconds per output pixel on one thread, for the decision
// whether a region is worth cutting into bands.
constexpr int64_t kExtremePs = 70;
constexpr int64_t kRankSmallPs = 80;
constexpr int64_t kRankNetworkPs = 250;
constexpr int64_t kRankHistogramPs = 2000;
constexpr int64_t kLFilterPs = 2500;

// True when a row the routine writes may be a row it reads (the same
// buffer, maybe through another row-pointer array, or rows shared in any
// other way): the plain procedure then gives the result of the scan.
bool shares_rows(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1) {
    return !rows_apart(src, dst, r0, r1, c0, c1);
}

template <bool kMax>
void extreme_plain(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1) {
    const int top = h / 2;
    const int left = w / 2;
    for (int i = r0 + top; i < r1 - top; ++i)
        for (int j = c0 + left; j < c1 - left; ++j) {
            uint8_t best = src[i][j];
            for (int p = 0; p < h; ++p) {
                const uint8_t* row = src[i - top + p] + (j - left);
                for (int q = 0; q < w; ++q) best = kMax ? std::max(best, row[q]) : std::min(best, row[q]);
            }
            dst[i][j] = best;
        }
}

// Repeated adjacent-exchange passes until a pass exchanges nothing.
void exchange_sort(int16_t* v, int n) {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int m = 0; m + 1 < n; ++m)
            if (v[m] > v[m + 1]) {
                std::swap(v[m], v[m + 1]);
                swapped = true;
            }
    }
}

// The plain rank procedure: copy the window in row order, sort, then `take`.
template <class Take>
void rank_plain(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1, int16_t* buf,
                Take take) {
    const int top = h / 2;
    const int left = w / 2;
    const int n = h * w;
    for (int i = r0 + top; i < r1 - top; ++i)
        for (int j = c0 + left; j < c1 - left; ++j) {
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) buf[p * w + q] = src[i - top + p][j - left + q];
            exchange_sort(buf, n);
            dst[i][j] = take(buf);
        }
}

int16_t check_images(uint8_t** src, uint8_t** dst) {
    return (src == nullptr || dst == nullptr) ? kNullMatrix : kOk;
}

// The output rows of a moving-window routine cut into bands: band k is the
// region b0..b1-1 (columns as given) whose output rows are its share, as the
// windows of those rows reach h/2 rows above and below them. Every fast
// method restarts exactly at a region's first row, so a band gives the very
// pixels the whole region gives there.
struct WindowBands {
    int top, r0, out_rows, bands, slots;
    WindowBands(int h, int w, int r0_, int c0, int r1, int c1, int64_t ps)
        : top(h / 2), r0(r0_), out_rows((r1 - r0_) - 2 * (h / 2)) {
        const int64_t out_cols = (c1 - c0) - 2 * (w / 2);
        bands = window_band_count(out_rows, h, work_ns(int64_t(out_rows) * out_cols, ps));
        slots = band_slots(bands);
    }
    // body(slot, b0, b1) for every band, slot < slots.
    template <class Body>
    void run(Body&& body) const {
        run_bands(bands, 0, out_rows,
                  [&](int slot, int a0, int a1) { body(slot, r0 + a0, r0 + a1 + 2 * top); });
    }
};

int16_t extreme_filter(bool is_max, uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    if (!shares_rows(src, dst, r0, c0, r1, c1)) {
        // Bands of output rows on all threads, each with work storage of its own.
        const int out_rows = (r1 - r0) - 2 * (h / 2);
        const std::size_t cols = std::size_t(c1 - c0);
        const int bands =
            window_band_count(out_rows, h, work_ns(int64_t(out_rows) * int64_t(cols), kExtremePs));
        const std::size_t per_band = h <= kDirectRows ? 4 * cols + 64 : 2 * std::size_t(h) * cols + cols + 64;
        uint8_t* work = new (std::nothrow) uint8_t[per_band * std::size_t(band_slots(bands))];
        if (work != nullptr) {
            auto* fast =
                is_max ? HWY_DYNAMIC_DISPATCH(max_filter_fast) : HWY_DYNAMIC_DISPATCH(min_filter_fast);
            run_bands(bands, 0, out_rows, [&](int slot, int a0, int a1) {
                fast(src, dst, h, w, r0, c0, r1, c1, a0, a1, work + per_band * std::size_t(slot));
            });
            delete[] work;
            return kOk;
        }
        // Without work storage the plain procedure gives the same pixels.
    }
    if (is_max)
        extreme_plain<true>(src, dst, h, w, r0, c0, r1, c1);
    else
        extreme_plain<false>(src, dst, h, w, r0, c0, r1, c1);
    return kOk;
}

// The rank-th smallest value (from 0) of every window; checks are done.
int16_t rank_filter(uint8_t** src, uint8_t** dst, int rank, int h, int w, int r0, int c0, int r1, int c1) {
    const int n = h * w;
    if (shares_rows(src, dst, r0, c0, r1, c1)) {
        int16_t* buf = work_array<int16_t>(std::size_t(n));
        if (buf == nullptr) return kNoWorkMemory;
        rank_plain(src, dst, h, w, r0, c0, r1, c1, buf,
                   [rank](const int16_t* s) { return uint8_t(s[rank]); });
        work_free(buf);
        return kOk;
    }
    // Bands of output rows on all threads, each a region of its own that
    // reaches h/2 rows past its output rows on either side, with scratch
    // storage of its own.
    const int cols = c1 - c0;
    const int64_t ps = n <= 9 ? kRankSmallPs : n <= kNetworkRankLimit ? kRankNetworkPs : kRankHistogramPs;
    const WindowBands wb(h, w, r0, c0, r1, c1, ps);
    uint8_t* scratch = work_array<uint8_t>(std::size_t(n) * std::size_t(wb.slots));
    if (scratch == nullptr) return kNoWorkMemory;
    auto scratch_of = [&](int slot) { return scratch + std::size_t(n) * std::size_t(slot); };
    if (h == w && (h == 3 || h == 5)) {
        auto* fast = HWY_DYNAMIC_DISPATCH(rank_square_fast);
        wb.run([&](int slot, int b0, int b1) { fast(src, dst, rank, h, b0, c0, b1, c1, scratch_of(slot)); });
    } else if (n <= kNetworkRankLimit) {
        Network* net = new (std::nothrow) Network(build_network(n, rank, rank));
        if (net == nullptr) {
            work_memory_failed();
            work_free(scratch);
            return kNoWorkMemory;
        }
        auto* fast = HWY_DYNAMIC_DISPATCH(rank_network_fast);
        wb.run([&](int slot, int b0, int b1) {
            fast(src, dst, rank, h, w, b0, c0, b1, c1, net, scratch_of(slot));
        });
        delete net;
    } else {
        const std::size_t fine = std::size_t(cols) * 256, coarse = std::size_t(cols) * 16;
        uint16_t* counts =
            n > 32767 ? nullptr : new (std::nothrow) uint16_t[(fine + coarse) * std::size_t(wb.slots)];
        if (counts == nullptr) {
            work_free(scratch);
            // Counts up to 32767 fit the histograms; beyond that (or without
            // memory for them) the plain procedure still gives the result.
            int16_t* buf = work_array<int16_t>(std::size_t(n));
            if (buf == nullptr) return kNoWorkMemory;
            rank_plain(src, dst, h, w, r0, c0, r1, c1, buf,
                       [rank](const int16_t* s) { return uint8_t(s[rank]); });
            work_free(buf);
            return kOk;
        }
        auto* fast = HWY_DYNAMIC_DISPATCH(rank_histogram_fast);
        wb.run([&](int slot, int b0, int b1) {
            ColumnHistograms hist;
            hist.cols = cols;
            hist.fine = counts + (fine + coarse) * std::size_t(slot);
            hist.coarse = hist.fine + fine;
            fast(src, dst, rank, h, w, b0, c0, b1, c1, &hist);
        });
        delete[] counts;
    }
    work_free(scratch);
    return kOk;
}

}  // namespace
}  // namespace veltra_rank

using veltra_rank::kNetworkMaxInputs;

bool moving_window_invalid(int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    const OperationLimits& lim = operation_limits();
    return h < 3 || w < 3 || (r1 - r0) / 2 < h || (c1 - c0) / 2 < w || h > lim.window_rows ||
           w > lim.window_cols;
}

int16_t image_max_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                         int16_t r1, int16_t c1) {
    return veltra_rank::extreme_filter(true, src, dst, h, w, r0, c0, r1, c1);
}

int16_t image_min_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                         int16_t r1, int16_t c1) {
    return veltra_rank::extreme_filter(false, src, dst, h, w, r0, c0, r1, c1);
}

int16_t image_median_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                            int16_t r1, int16_t c1) {
    if (veltra_rank::check_images(src, dst) != kOk) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    return veltra_rank::rank_filter(src, dst, (h * w) / 2, h, w, r0, c0, r1, c1);
}

int16_t image_order_filter(uint8_t** src, uint8_t** dst, int16_t k, int16_t h, int16_t w, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1) {
    if (veltra_rank::check_images(src, dst) != kOk) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    if (k <= 0 || k > h * w) return kOrderOutOfRange;
    return veltra_rank::rank_filter(src, dst, k - 1, h, w, r0, c0, r1, c1);
}

int16_t image_l_filter(uint8_t** src, uint8_t** dst, const float* coef, int16_t h, int16_t w, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    if (veltra_rank::check_images(src, dst) != kOk) return kNullMatrix;
    if (coef == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    const int n = h * w;
    auto weigh = [coef, n](const int16_t* s) {
        float y = 0.0f;
        for (int m = 0; m < n; ++m) y += float(s[m]) * coef[m];
        // !(y > 0) also sends a NaN sum to 0.
        return !(y > 0.0f) ? uint8_t(0) : y > 255.0f ? uint8_t(255) : uint8_t(int(y));
    };
    if (!veltra_rank::shares_rows(src, dst, r0, c0, r1, c1) && n <= kNetworkMaxInputs) {
        auto* net = new (std::nothrow) veltra_rank::Network(veltra_rank::build_network(n, 0, n - 1));
        if (net == nullptr) work_memory_failed();
        const veltra_rank::WindowBands wb(h, w, r0, c0, r1, c1, veltra_rank::kLFilterPs);
        const std::size_t per_band = std::size_t(n) * 256;
        uint8_t* sorted = net != nullptr ? work_array<uint8_t>(per_band * std::size_t(wb.slots)) : nullptr;
        if (net == nullptr || sorted == nullptr) {
            delete net;
            return kNoWorkMemory;
        }
        if (h == w && (h == 3 || h == 5)) {
            auto* fast = HWY_DYNAMIC_DISPATCH(veltra_rank::l_filter_square_fast);
            wb.run([&](int slot, int b0, int b1) {
                fast(src, dst, coef, h, b0, c0, b1, c1, sorted + per_band * std::size_t(slot));
            });
        } else {
            auto* fast = HWY_DYNAMIC_DISPATCH(veltra_rank::l_filter_network_fast);
            wb.run([&](int slot, int b0, int b1) {
                fast(src, dst, coef, h, w, b0, c0, b1, c1, net, sorted + per_band * std::size_t(slot));
            });
        }
        delete net;
        work_free(sorted);
        return kOk;
    }
    if (veltra_rank::shares_rows(src, dst, r0, c0, r1, c1)) {
        int16_t* buf = work_array<int16_t>(std::size_t(n));
        if (buf == nullptr) return kNoWorkMemory;
        veltra_rank::rank_plain(src, dst, h, w, r0, c0, r1, c1, buf, weigh);
        work_free(buf);
        return kOk;
    }
    // Large windows: the same sorted values, sorted faster, in bands.
    const veltra_rank::WindowBands wb(h, w, r0, c0, r1, c1, int64_t(n) * 40);
    int16_t* buf = work_array<int16_t>(std::size_t(n) * std::size_t(wb.slots));
    if (buf == nullptr) return kNoWorkMemory;
    const int top = h / 2;
    const int left = w / 2;
    wb.run([&](int slot, int b0, int b1) {
        int16_t* mine = buf + std::size_t(n) * std::size_t(slot);
        for (int i = b0 + top; i < b1 - top; ++i)
            for (int j = c0 + left; j < c1 - left; ++j) {
                for (int p = 0; p < h; ++p)
                    for (int q = 0; q < w; ++q) mine[p * w + q] = src[i - top + p][j - left + q];
                std::sort(mine, mine + n);
                dst[i][j] = weigh(mine);
            }
    });
    work_free(buf);
    return kOk;
}
#endif  // HWY_ONCE
