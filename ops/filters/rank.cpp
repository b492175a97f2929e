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

// Max/min windows of at most this many rows compare the rows directly instead
// of through block prefix and suffix extremes (h - 1 steps against 3).
constexpr int kDirectRows = 4;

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

// Separable extreme filter for distinct buffers. work holds 2 * rows * cols
// bytes for rows = r1 - r0 and cols = c1 - c0 (+ one row for the horizontal
// pass); windows of at most kDirectRows rows need only that one row.
template <bool kMax>
void extreme_filter(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1,
                    uint8_t* work) {
    const int rows = r1 - r0;
    const int cols = c1 - c0;
    const int top = h / 2;
    const int left = w / 2;
    const int out_rows = rows - 2 * top;
    const int out_cols = cols - 2 * left;
    uint8_t* prefix = work;                             // rows x cols
    uint8_t* suffix = work + std::size_t(rows) * cols;  // rows x cols
    uint8_t* line = suffix + std::size_t(rows) * cols;  // cols
    if (h <= kDirectRows) {
        // Few rows: comparing them directly costs no more than the block
        // extremes, and needs no image-sized work storage.
        for (int a = 0; a < out_rows; ++a) {
            pick_rows<kMax>(src[r0 + a] + c0, src[r0 + a + 1] + c0, work, cols);
            for (int p = 2; p < h; ++p) pick_rows<kMax>(work, src[r0 + a + p] + c0, work, cols);
            horizontal_extreme<kMax>(work, cols, w, dst[r0 + top + a] + c0 + left, out_cols);
        }
        return;
    }
    auto pre = [&](int r) { return prefix + std::size_t(r) * cols; };
    auto suf = [&](int r) { return suffix + std::size_t(r) * cols; };

    // Blocks of h region rows: prefix[r] is the extreme from the block's first
    // row to r, suffix[r] from r to the block's last row. The window starting
    // at row a of a block ends in the next block, so it is the extreme of
    // suffix[a] and prefix[a + h - 1].
    const int used = out_rows + h - 1;  // region rows any window touches
    for (int b = 0; b < used; b += h) {
        const int e = std::min(b + h, used);
        std::memcpy(pre(b), src[r0 + b] + c0, std::size_t(cols));
        for (int r = b + 1; r < e; ++r) pick_rows<kMax>(pre(r - 1), src[r0 + r] + c0, pre(r), cols);
        std::memcpy(suf(e - 1), src[r0 + e - 1] + c0, std::size_t(cols));
        for (int r = e - 2; r >= b; --r) pick_rows<kMax>(suf(r + 1), src[r0 + r] + c0, suf(r), cols);
    }
    for (int a = 0; a < out_rows; ++a) {
        if (a % h == 0)
            std::memcpy(line, suf(a), std::size_t(cols));
        else
            pick_rows<kMax>(suf(a), pre(a + h - 1), line, cols);
        horizontal_extreme<kMax>(line, cols, w, dst[r0 + top + a] + c0 + left, out_cols);
    }
}

void max_filter_fast(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1,
                     uint8_t* work) {
    extreme_filter<true>(src, dst, h, w, r0, c0, r1, c1, work);
}
void min_filter_fast(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1,
                     uint8_t* work) {
    extreme_filter<false>(src, dst, h, w, r0, c0, r1, c1, work);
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
                    alignas(64) int32_t qi[64];
                    hn::StoreU(hn::ConvertTo(di, lim), di, qi);
                    for (int t = 0; t < flanes; ++t) out[x + g * flanes + t] = uint8_t(qi[t]);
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

// True when any row of the region is shared by source and destination; the
// routines then take the plain, recursive procedure.
bool shares_rows(uint8_t** src, uint8_t** dst, int r0, int r1) {
    if (src == dst) return true;
    for (int r = r0; r < r1; ++r)
        if (src[r] == dst[r]) return true;
    return false;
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

int16_t extreme_filter(bool is_max, uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    if (!shares_rows(src, dst, r0, r1)) {
        const std::size_t cells = h <= kDirectRows ? 0 : std::size_t(r1 - r0) * std::size_t(c1 - c0);
        uint8_t* work = new (std::nothrow) uint8_t[2 * cells + std::size_t(c1 - c0) + 64];
        if (work != nullptr) {
            if (is_max)
                HWY_DYNAMIC_DISPATCH(max_filter_fast)(src, dst, h, w, r0, c0, r1, c1, work);
            else
                HWY_DYNAMIC_DISPATCH(min_filter_fast)(src, dst, h, w, r0, c0, r1, c1, work);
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
    if (shares_rows(src, dst, r0, r1)) {
        int16_t* buf = work_array<int16_t>(std::size_t(n));
        if (buf == nullptr) return kNoWorkMemory;
        rank_plain(src, dst, h, w, r0, c0, r1, c1, buf,
                   [rank](const int16_t* s) { return uint8_t(s[rank]); });
        work_free(buf);
        return kOk;
    }
    uint8_t* scratch = work_array<uint8_t>(std::size_t(n));
    if (scratch == nullptr) return kNoWorkMemory;
    if (h == w && (h == 3 || h == 5)) {
        HWY_DYNAMIC_DISPATCH(rank_square_fast)(src, dst, rank, h, r0, c0, r1, c1, scratch);
    } else if (n <= kNetworkRankLimit) {
        Network* net = new (std::nothrow) Network(build_network(n, rank, rank));
        if (net == nullptr) {
            work_memory_failed();
            work_free(scratch);
            return kNoWorkMemory;
        }
        HWY_DYNAMIC_DISPATCH(rank_network_fast)(src, dst, rank, h, w, r0, c0, r1, c1, net, scratch);
        delete net;
    } else {
        ColumnHistograms hist;
        hist.cols = c1 - c0;
        hist.fine = new (std::nothrow) uint16_t[std::size_t(hist.cols) * 256];
        hist.coarse = new (std::nothrow) uint16_t[std::size_t(hist.cols) * 16];
        if (hist.fine == nullptr || hist.coarse == nullptr || n > 32767) {
            delete[] hist.fine;
            delete[] hist.coarse;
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
        HWY_DYNAMIC_DISPATCH(rank_histogram_fast)(src, dst, rank, h, w, r0, c0, r1, c1, &hist);
        delete[] hist.fine;
        delete[] hist.coarse;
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
    if (!veltra_rank::shares_rows(src, dst, r0, r1) && n <= kNetworkMaxInputs) {
        auto* net = new (std::nothrow) veltra_rank::Network(veltra_rank::build_network(n, 0, n - 1));
        if (net == nullptr) work_memory_failed();
        uint8_t* sorted = net != nullptr ? work_array<uint8_t>(std::size_t(n) * 256) : nullptr;
        if (net == nullptr || sorted == nullptr) {
            delete net;
            return kNoWorkMemory;
        }
        if (h == w && (h == 3 || h == 5)) HWY_DYNAMIC_DISPATCH(veltra_rank::l_filter_square_fast)
        (src, dst, coef, h, r0, c0, r1, c1, sorted);
        else HWY_DYNAMIC_DISPATCH(veltra_rank::l_filter_network_fast)(src, dst, coef, h, w, r0, c0, r1, c1,
                                                                      net, sorted);
        delete net;
        work_free(sorted);
        return kOk;
    }
    int16_t* buf = work_array<int16_t>(std::size_t(n));
    if (buf == nullptr) return kNoWorkMemory;
    if (veltra_rank::shares_rows(src, dst, r0, r1)) {
        veltra_rank::rank_plain(src, dst, h, w, r0, c0, r1, c1, buf, weigh);
    } else {
        // Large windows: the same sorted values, sorted faster.
        const int top = h / 2;
        const int left = w / 2;
        for (int i = r0 + top; i < r1 - top; ++i)
            for (int j = c0 + left; j < c1 - left; ++j) {
                for (int p = 0; p < h; ++p)
                    for (int q = 0; q < w; ++q) buf[p * w + q] = src[i - top + p][j - left + q];
                std::sort(buf, buf + n);
                dst[i][j] = weigh(buf);
            }
    }
    work_free(buf);
    return kOk;
}
#endif  // HWY_ONCE
