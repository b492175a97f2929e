// Edge following: the greedy follower and the two searches (see edge_follow.h).
#include "ops/edges/edge_follow.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "ops/contract.h"
#include "ops/limits.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/edges/edge_follow.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef VELTRA_EDGE_FOLLOW_SHARED
#define VELTRA_EDGE_FOLLOW_SHARED
namespace veltra_edge_follow {

// The eight neighbours of a pixel are eight lanes, in slot order (rows -1,
// 0, +1 outer, columns -1, 0, +1 inner, the pixel itself left out). A lane's
// code is 4 (dr + 1) + (dc + 1): it grows with the slot, and gives the
// offsets by shifts.
constexpr uint16_t kCode[8] = {0, 1, 2, 4, 6, 8, 9, 10};

// A candidate's key is (k << 4) | code, k an 8-bit stand-in for its cost in
// the same order: keys are distinct, and sorting them keeps equal costs in
// slot order. The cost itself is offset + k. From the cost base (the value of
// the previous triple) per step, with w a candidate's value:
//   heuristic: cost min(base + w, 2^31 - 1) = base + min(w, L),
//              L = min(2^31 - 1 - base, 255)
//   minimum cost, base >= 0: cost |base - w| = max(base - 255, 0) + |B - w|,
//              B = min(base, 255)
//   minimum cost, base < 0: cost min(w - base, 2^31 - 1) = -base + min(w, L),
//              L = min(2^31 - 1 + base, 255); for base = -2^31, L = 0 and the
//              offset is 2^31 - 1 (every cost is held)
// so that k = min(|w - B|, L) in every case.
struct CostMap {
    uint16_t b, l;
    int32_t offset;
};

template <bool kMinCost>
inline CostMap cost_map(int32_t base) {
    const auto clamp255 = [](int64_t x) { return uint16_t(std::clamp<int64_t>(x, 0, 255)); };
    if constexpr (!kMinCost) {
        return {0, clamp255(int64_t(INT32_MAX) - base), base};
    } else {
        if (base >= 0) return {uint16_t(std::min(base, 255)), 255, std::max(base - 255, 0)};
        return {0, clamp255(int64_t(INT32_MAX) + base), base == INT32_MIN ? INT32_MAX : -base};
    }
}

inline uint32_t key_of(int w, uint32_t code, const CostMap& m) {
    const int k = std::min(std::abs(w - int(m.b)), int(m.l));
    return uint32_t(k) << 4 | code;
}

// Whether the neighbours of codes a and b touch (or are the same pixel).
constexpr bool codes_touch(uint32_t a, uint32_t b) {
    const int dr = int(a >> 2) - int(b >> 2), dc = int(a & 3) - int(b & 3);
    return dr >= -1 && dr <= 1 && dc >= -1 && dc <= 1;
}

// What the candidates of one pixel give: the number of them, the key of the
// one entered next (when there is one), and how many of the others were
// written to the open stack as triples in push order (eight are written in
// all). Left out are those that touch the pixel entered next: when it is
// entered each of them is a candidate there again (or is entered itself), so
// its entry here lies below a newer one of the same pixel and is passed over
// by any pop that reaches it.
struct Expansion {
    int candidates;
    uint32_t next_key;
    int pushed;
};
constexpr uint32_t kNoKey = UINT32_MAX;  // no straight-on candidate

}  // namespace veltra_edge_follow
#endif

HWY_BEFORE_NAMESPACE();
namespace veltra_edge_follow {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The eight neighbours' values w (lanes of 16 bits, low lanes in lo) give
// their candidates (w > t, t >= 0: a zero is never one): the heuristic
// enters the largest key, the minimum-cost search the straight-on key when
// straight_key is not kNoKey (it is then a candidate), else the smallest. The
// others go to dst, ascending (heuristic) or descending (minimum cost), as
// (row, column, offset + k) about the pixel (r, c).
template <bool kMinCost>
HWY_INLINE Expansion expand(uint64_t lo, uint64_t hi, int16_t t, const CostMap& m, uint32_t straight_key,
                            int r, int c, Triple* dst) {
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<uint16_t> du;
    const hn::Full128<int16_t> di;
    const hn::Full128<int32_t> d32;
    const hn::Full128<uint64_t> d64;
    const hn::Full64<uint64_t> d64h;
    const hn::Full64<int16_t> dih;
    HWY_ALIGN static constexpr uint16_t codes[8] = {kCode[0], kCode[1], kCode[2], kCode[3],
                                                    kCode[4], kCode[5], kCode[6], kCode[7]};
    const auto w = hn::BitCast(du, hn::Combine(d64, hn::Set(d64h, hi), hn::Set(d64h, lo)));
    const auto valid = hn::RebindMask(du, hn::Gt(hn::BitCast(di, w), hn::Set(di, t)));
    const auto b = hn::Set(du, m.b);
    const auto k = hn::Min(hn::Or(hn::SaturatedSub(w, b), hn::SaturatedSub(b, w)), hn::Set(du, m.l));
    const auto key = hn::Or(hn::ShiftLeft<4>(k), hn::Load(du, codes));
    const int n = int(hn::CountTrue(du, valid));
    uint32_t next_key;
    if constexpr (!kMinCost)
        next_key = hn::GetLane(hn::MaxOfLanes(du, hn::IfThenElseZero(valid, key)));
    else
        next_key = straight_key != kNoKey
                       ? straight_key
                       : hn::GetLane(hn::MinOfLanes(du, hn::IfThenElse(valid, key, hn::Set(du, 0xFFFF))));
    // The lanes that touch each code's neighbour, by code.
    HWY_ALIGN static constexpr auto touching = [] {
        std::array<std::array<int16_t, 8>, 16> t{};
        for (uint32_t a = 0; a < 16; ++a)
            for (int i = 0; i < 8; ++i) t[a][std::size_t(i)] = codes_touch(a, kCode[i]) ? -1 : 0;
        return t;
    }();
    const auto kept =
        hn::AndNot(hn::RebindMask(du, hn::MaskFromVec(hn::Load(di, touching[next_key & 15].data()))), valid);
    const int pushed = n == 0 ? 0 : int(hn::CountTrue(du, kept));
    // Ascending keys (heuristic), or descending by ascending 0x7FFE - key.
    const auto sort_in =
        hn::IfThenElse(kept, kMinCost ? hn::Sub(hn::Set(du, 0x7FFE), key) : key, hn::Set(du, 0x7FFF));
    // A bitonic network of six layers: each lane meets the lane whose index
    // differs in one bit and keeps the smaller key, or the larger where the
    // layer's flip is -1. The keys are held flipped (x ^ flip, which reverses
    // the order of the flipped lanes) so that one minimum does both: the
    // partner of a lane, flipped the other way, is ~shuffle(u).
    HWY_ALIGN static constexpr uint8_t partner[3][16] = {
        {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13},  // index ^ 1
        {4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11},  // index ^ 2
        {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},  // index ^ 4
    };
    // Per layer the change of flip from the layer before (the first from
    // none), and the last layer's flip.
    HWY_ALIGN static constexpr int16_t change[6][8] = {
        {0, -1, -1, 0, 0, -1, -1, 0}, {0, -1, 0, -1, -1, 0, -1, 0}, {0, -1, -1, 0, 0, -1, -1, 0},
        {0, -1, 0, -1, 0, -1, 0, -1}, {0, 0, -1, -1, -1, -1, 0, 0}, {0, -1, -1, 0, 0, -1, -1, 0},
    };
    HWY_ALIGN static constexpr int16_t last_flip[8] = {0, -1, 0, -1, 0, -1, 0, -1};
    static constexpr int layer_partner[6] = {0, 1, 0, 2, 1, 0};
    const hn::Full128<uint8_t> d8;
    auto v = hn::BitCast(di, sort_in);
    for (int i = 0; i < 6; ++i) {
        const auto c = hn::Load(di, change[i]);
        const auto t = hn::Xor(v, c);
        const auto nt = hn::Xor(v, hn::Not(c));
        v = hn::Min(t, hn::TableLookupBytes(nt, hn::BitCast(di, hn::Load(d8, partner[layer_partner[i]]))));
    }
    v = hn::Xor(v, hn::Load(di, last_flip));
    const auto sorted = kMinCost ? hn::Sub(hn::Set(di, 0x7FFE), v) : v;
    const auto code = hn::And(sorted, hn::Set(di, 15));
    const auto rows = hn::Add(hn::Set(di, int16_t(r - 1)), hn::ShiftRight<2>(code));
    const auto cols = hn::Add(hn::Set(di, int16_t(c - 1)), hn::And(code, hn::Set(di, 3)));
    const auto kk = hn::ShiftRight<4>(sorted);
    const auto offset = hn::Set(d32, m.offset);
    const auto cost_lo = hn::Add(offset, hn::PromoteTo(d32, hn::LowerHalf(dih, kk)));
    const auto cost_hi = hn::Add(offset, hn::PromoteTo(d32, hn::UpperHalf(dih, kk)));
    const auto rc_lo = hn::BitCast(d32, hn::InterleaveLower(di, rows, cols));
    const auto rc_hi = hn::BitCast(d32, hn::InterleaveUpper(di, rows, cols));
    int32_t* out = reinterpret_cast<int32_t*>(dst);
    hn::StoreU(hn::InterleaveLower(d32, rc_lo, cost_lo), d32, out);
    hn::StoreU(hn::InterleaveUpper(d32, rc_lo, cost_lo), d32, out + 4);
    hn::StoreU(hn::InterleaveLower(d32, rc_hi, cost_hi), d32, out + 8);
    hn::StoreU(hn::InterleaveUpper(d32, rc_hi, cost_hi), d32, out + 12);
    return {n, next_key, pushed};
#else
    // One lane at a time, the same keys sorted by insertion.
    uint32_t keys[8];
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        const int w = int(((i < 4 ? lo : hi) >> (16 * (i & 3))) & 0xFFFF);
        if (w > t) keys[n++] = key_of(w, kCode[i], m);
    }
    uint32_t next_key = 0;
    if (n > 0) {
        if constexpr (!kMinCost)
            next_key = *std::max_element(keys, keys + n);
        else
            next_key = straight_key != kNoKey ? straight_key : *std::min_element(keys, keys + n);
    }
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (!codes_touch(keys[i] & 15, next_key & 15)) keys[kept++] = keys[i];
    // Ascending (heuristic) or descending keys, by insertion.
    for (int i = 1; i < kept; ++i)
        for (int j = i; j > 0 && (kMinCost ? keys[j - 1] < keys[j] : keys[j - 1] > keys[j]); --j)
            std::swap(keys[j - 1], keys[j]);
    for (int i = 0; i < kept; ++i) {
        const uint32_t code = keys[i] & 15;
        dst[i] = {int16_t(r - 1 + int(code >> 2)), int16_t(c - 1 + int(code & 3)),
                  m.offset + int32_t(keys[i] >> 4)};
    }
    return {n, next_key, kept};
#endif
}

inline bool adjacent(const Triple& a, const Triple& b) {
    return std::abs(a.row - b.row) <= 1 && std::abs(a.col - b.col) <= 1;
}

// The values of the eight neighbours of (r, c) in 16-bit lanes, 0 outside
// the frame. Byte by byte: a wider load over a pixel zeroed a step before
// would wait for that store.
HWY_INLINE void neighbours(uint8_t** work, int r, int c, int rows, int cols, uint64_t* lo, uint64_t* hi) {
    uint64_t w[9];
    if (r > 0 && r + 1 < rows && c > 0 && c + 1 < cols) {
        const uint8_t* up = work[r - 1] + c;
        const uint8_t* mid = work[r] + c;
        const uint8_t* down = work[r + 1] + c;
        w[0] = up[-1], w[1] = up[0], w[2] = up[1], w[3] = mid[-1];
        w[5] = mid[1], w[6] = down[-1], w[7] = down[0], w[8] = down[1];
    } else {
        for (int s = 0; s < 9; ++s) {
            const int nr = r + s / 3 - 1, nc = c + s % 3 - 1;
            w[s] =
                s != 4 && unsigned(nr) < unsigned(rows) && unsigned(nc) < unsigned(cols) ? work[nr][nc] : 0;
        }
    }
    *lo = w[0] | w[1] << 16 | w[2] << 32 | w[3] << 48;
    *hi = w[5] | w[6] << 16 | w[7] << 32 | w[8] << 48;
}

template <bool kMinCost>
int16_t search(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row, int16_t end_col,
               uint8_t** work, int16_t t, TripleStack* path, int rows, int cols) {
    TripleStack open;
    open.limit = path->limit;
    struct Freed {
        TripleStack* st;
        ~Freed() { triple_stack_free(st); }
    } freed{&open};

    // A zero is never a candidate: it is a pixel entered, or one no pop
    // would take. Only the start tells the two apart (a zero with t < 0 is
    // a candidate there, so that the search runs out rather than finding
    // none). The previous pixel, which is never a candidate, is always one
    // entered, so no slot is left out for it.
    const int16_t above = std::max<int16_t>(t, 0);
    Triple prev{start_row, start_col, start_cost};
    if (triple_push(path, prev) != kOk) return kNoWorkMemory;
    work[start_row][start_col] = 0;
    Triple cur = prev;
    bool at_start = true;
    for (;;) {
        const int r = cur.row, c = cur.col;
        uint64_t lo, hi;
        neighbours(work, r, c, rows, cols, &lo, &hi);
        const CostMap m = cost_map<kMinCost>(prev.value);
        // The neighbour straight on from the last step (none at the start or
        // after a resume without a path), from the lanes: a candidate when
        // its value is above t (0 outside the frame). Selected, not branched
        // on: whether it was entered is random.
        uint32_t straight_key = kNoKey;
        if constexpr (kMinCost) {
            const int dr = r - prev.row, dc = c - prev.col;
            const int slot = 3 * (dr + 1) + (dc + 1), lane = slot - (slot > 4);
            const int w = int(((lane < 4 ? lo : hi) >> (16 * (lane & 3))) & 0xFFFF);
            const uint32_t key = key_of(w, uint32_t(4 * (dr + 1) + (dc + 1)), m);
            straight_key = slot != 4 && w > above ? key : kNoKey;
        }
        prev = cur;
        // The candidates write eight triples: on the open stack when it has
        // room, else aside, and the stack grows once there is a candidate
        // (as it did when pushed one by one), so that later steps write in
        // place.
        Triple spill[8];
        const bool room = open.capacity - open.count >= 8;
        const Expansion e =
            expand<kMinCost>(lo, hi, above, m, straight_key, r, c, room ? open.items + open.count : spill);
        if (at_start && e.candidates == 0) {
            if (kMinCost || t < 0) return kSearchExhausted;
            return kNoStartCandidate;
        }
        at_start = false;
        const bool found = e.candidates > 0;
        const std::size_t pushed = std::size_t(e.pushed);
        if (!room && found)
            while (open.capacity - open.count < 8 && open.capacity < open.limit)
                if (triple_stack_grow(&open) != kOk) return kNoWorkMemory;
        if (open.count + pushed > open.limit) return kNoWorkMemory;
        if (!room && pushed > 0) std::memcpy(open.items + open.count, spill, pushed * sizeof(Triple));
        open.count += pushed;

        if (found) {
            const uint32_t code = e.next_key & 15;
            cur = {int16_t(r - 1 + int(code >> 2)), int16_t(c - 1 + int(code & 3)),
                   m.offset + int32_t(e.next_key >> 4)};
        } else {
            // Dead end: resume at the last candidate not yet entered, joined
            // to the path where the path last touches it.
            Triple q;
            do {
                if (!triple_pop(&open, &q)) return kSearchExhausted;
            } while (work[q.row][q.col] == 0);
            while (path->count > 0 && !adjacent(path->items[path->count - 1], q)) --path->count;
            prev = path->count > 0 ? path->items[path->count - 1] : q;
            cur = q;
        }
        if (triple_push(path, cur) != kOk) return kNoWorkMemory;
        work[cur.row][cur.col] = 0;
        if (cur.row == end_row && cur.col == end_col) return kOk;
    }
}

int16_t heuristic_search(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                         int16_t end_col, uint8_t** work, int16_t t, TripleStack* path, int rows, int cols) {
    return search<false>(start_row, start_col, start_cost, end_row, end_col, work, t, path, rows, cols);
}

int16_t min_cost_search(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                        int16_t end_col, uint8_t** work, int16_t t, TripleStack* path, int rows, int cols) {
    return search<true>(start_row, start_col, start_cost, end_row, end_col, work, t, path, rows, cols);
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_edge_follow
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_edge_follow {
HWY_EXPORT(heuristic_search);
HWY_EXPORT(min_cost_search);
}  // namespace veltra_edge_follow

namespace {

// Neighbour offsets by slot 3 (dr + 1) + (dc + 1); slot 4 is the pixel itself.
constexpr int kSlotDr[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
constexpr int kSlotDc[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};

bool inside_frame(int r, int c) {
    const OperationLimits& lim = operation_limits();
    return r >= 0 && r < lim.rows && c >= 0 && c < lim.cols;
}

// The arguments both searches check, in order; 1 when the search is to run.
int16_t search_checks(int16_t start_row, int16_t start_col, int16_t end_row, int16_t end_col, uint8_t** work,
                      TripleStack* path) {
    if (work == nullptr) return kNullMatrix;
    if (path == nullptr) return kNullTable;
    if (!inside_frame(start_row, start_col) || !inside_frame(end_row, end_col)) return kPixelOutsideImage;
    path->count = 0;
    if (start_row == end_row && start_col == end_col) return kOk;
    return 1;
}

}  // namespace

int16_t edge_follow_simple(uint8_t** path, uint8_t** work, int16_t start_row, int16_t start_col, int16_t td,
                           int16_t t, int16_t k) {
    if (path == nullptr || work == nullptr) return kNullMatrix;
    if (!inside_frame(start_row, start_col)) return kPixelOutsideImage;
    int r = start_row, c = start_col, pr = r, pc = c;
    for (;;) {
        path[r][c] = 1;
        const int v = work[r][c];
        work[r][c] = 0;
        bool moved = false;
        for (int s = 0; s < 9 && !moved; ++s) {
            const int nr = r + kSlotDr[s], nc = c + kSlotDc[s];
            if (s == 4 || !inside_frame(nr, nc) || (nr == pr && nc == pc)) continue;
            const int w = work[nr][nc];
            const int diff = std::abs(v - w);
            // A zero is a pixel already entered (or no edge at all): never a step.
            if (w != 0 && w > t && diff < td && int32_t(k) * diff < 300) {
                pr = r;
                pc = c;
                r = nr;
                c = nc;
                moved = true;
            }
        }
        if (!moved) return kOk;
    }
}

int16_t edge_follow_heuristic(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                              int16_t end_col, uint8_t** work, int16_t t, TripleStack* path) {
    const int16_t st = search_checks(start_row, start_col, end_row, end_col, work, path);
    if (st != 1) return st;
    const OperationLimits& lim = operation_limits();
    return HWY_DYNAMIC_DISPATCH(veltra_edge_follow::heuristic_search)(
        start_row, start_col, start_cost, end_row, end_col, work, t, path, lim.rows, lim.cols);
}

int16_t edge_follow_min_cost(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                             int16_t end_col, uint8_t** work, int16_t t, TripleStack* path) {
    const int16_t st = search_checks(start_row, start_col, end_row, end_col, work, path);
    if (st != 1) return st;
    const OperationLimits& lim = operation_limits();
    return HWY_DYNAMIC_DISPATCH(veltra_edge_follow::min_cost_search)(
        start_row, start_col, start_cost, end_row, end_col, work, t, path, lim.rows, lim.cols);
}

int16_t edge_path_draw(TripleStack* path, uint8_t** image) {
    if (image == nullptr) return kNullMatrix;
    if (path == nullptr) return kNullTable;
    const OperationLimits& lim = operation_limits();
    for (int r = 0; r < lim.rows; ++r) std::fill(image[r], image[r] + lim.cols, uint8_t(0));
    Triple x;
    while (triple_pop(path, &x))
        if (inside_frame(x.row, x.col)) image[x.row][x.col] = 1;
    return kOk;
}

#endif  // HWY_ONCE
