// Edge following: the greedy follower and the two searches (see edge_follow.h).
#include "ops/edges/edge_follow.h"

#include <algorithm>
#include <cstdlib>

#include "ops/contract.h"
#include "ops/limits.h"

namespace {

// Neighbour offsets by slot 3 (dr + 1) + (dc + 1); slot 4 is the pixel itself.
constexpr int kSlotDr[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
constexpr int kSlotDc[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};

bool inside_frame(int r, int c) {
    const OperationLimits& lim = operation_limits();
    return r >= 0 && r < lim.rows && c >= 0 && c < lim.cols;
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

namespace {

// A candidate's sort key: empty slots are their slot number (below every
// filled one); a filled slot is its cost, mapped to an unsigned order and
// offset by 1, above four bits of slot number. Keys are distinct, so a sort
// keeps equal costs in slot order.
inline uint64_t filled_key(int32_t cost, int slot) {
    return ((uint64_t(uint32_t(cost) ^ 0x80000000u) + 1) << 4) | uint64_t(slot);
}
constexpr uint64_t kFilled = 16;  // the smallest filled key

// a, b in ascending order, by selects rather than a branch (the order is
// random data).
inline void order(uint64_t& a, uint64_t& b) {
    const bool swap = b < a;
    const uint64_t lo = swap ? b : a, hi = swap ? a : b;
    a = lo;
    b = hi;
}

// The keys of the eight neighbours in ascending order, by a fixed network
// of 19 exchanges (the centre, slot 4, is never a candidate).
inline void sort_eight(uint64_t* k) {
    order(k[0], k[2]), order(k[1], k[3]), order(k[4], k[6]), order(k[5], k[7]);
    order(k[0], k[4]), order(k[1], k[5]), order(k[2], k[6]), order(k[3], k[7]);
    order(k[0], k[1]), order(k[2], k[3]), order(k[4], k[5]), order(k[6], k[7]);
    order(k[2], k[4]), order(k[3], k[5]);
    order(k[1], k[4]), order(k[3], k[6]);
    order(k[1], k[2]), order(k[3], k[4]), order(k[5], k[6]);
}

// The cost of a candidate of value w from the cost base: the sum (held at
// 2^31 - 1) or the distance.
template <bool kMinCost>
inline int32_t candidate_cost(int32_t base, int w) {
    if constexpr (kMinCost)
        return int32_t(std::min<int64_t>(std::abs(int64_t(base) - w), INT32_MAX));
    else
        return int32_t(std::min<int64_t>(int64_t(base) + w, INT32_MAX));
}

inline bool adjacent(const Triple& a, const Triple& b) {
    return std::abs(a.row - b.row) <= 1 && std::abs(a.col - b.col) <= 1;
}

template <bool kMinCost>
int16_t search(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row, int16_t end_col,
               uint8_t** work, int16_t t, TripleStack* path) {
    if (work == nullptr) return kNullMatrix;
    if (path == nullptr) return kNullTable;
    if (!inside_frame(start_row, start_col) || !inside_frame(end_row, end_col)) return kPixelOutsideImage;
    path->count = 0;
    if (start_row == end_row && start_col == end_col) return kOk;

    const OperationLimits& lim = operation_limits();
    const int rows = lim.rows, cols = lim.cols;
    TripleStack open;
    open.limit = path->limit;
    struct Freed {
        TripleStack* st;
        ~Freed() { triple_stack_free(st); }
    } freed{&open};

    Triple prev{start_row, start_col, start_cost};
    if (triple_push(path, prev) != kOk) return kNoWorkMemory;
    work[start_row][start_col] = 0;
    Triple cur = prev;
    bool at_start = true;
    for (;;) {
        const int r = cur.row, c = cur.col;
        // The candidate table: the values of the neighbours and the slots
        // that may hold a candidate (inside the frame, not the pixel itself,
        // not the previous pixel).
        int w[9];
        unsigned allowed;
        if (r > 0 && r + 1 < rows && c > 0 && c + 1 < cols) {
            const uint8_t* up = work[r - 1] + c;
            const uint8_t* mid = work[r] + c;
            const uint8_t* down = work[r + 1] + c;
            w[0] = up[-1], w[1] = up[0], w[2] = up[1];
            w[3] = mid[-1], w[4] = 0, w[5] = mid[1];
            w[6] = down[-1], w[7] = down[0], w[8] = down[1];
            allowed = 0x1EF;
        } else {
            allowed = 0;
            for (int s = 0; s < 9; ++s) {
                const int nr = r + kSlotDr[s], nc = c + kSlotDc[s];
                const bool in = s != 4 && unsigned(nr) < unsigned(rows) && unsigned(nc) < unsigned(cols);
                w[s] = in ? work[nr][nc] : 0;
                allowed |= unsigned(in) << s;
            }
        }
        const int dr = r - prev.row, dc = c - prev.col;
        if (std::abs(dr) <= 1 && std::abs(dc) <= 1) allowed &= ~(1u << (3 * (1 - dr) + (1 - dc)));
        const int32_t base = prev.value;
        uint64_t keys[9];
        int filled = 0;
        // The heuristic's costs, base + w, are in the order of the values
        // as long as no sum is held at 2^31 - 1: then the value itself is
        // the key, and the cost is formed only for the pushed triples.
        const bool by_value = !kMinCost && base <= INT32_MAX - 255;
        for (int s = 0; s < 9; ++s) {
            const bool ok = ((allowed >> s) & 1) != 0 && w[s] > t;
            const uint64_t mask = uint64_t(0) - uint64_t(ok);
            const uint64_t key = by_value ? ((uint64_t(w[s]) + 1) << 4) | uint64_t(s)
                                          : filled_key(candidate_cost<kMinCost>(base, w[s]), s);
            keys[s] = (key & mask) | (uint64_t(s) & ~mask);
            filled += ok;
        }
        // The neighbour straight on from the last step (none at the start).
        const int straight = 3 * (dr + 1) + (dc + 1);
        const bool straight_on = kMinCost && straight != 4 && keys[straight] >= kFilled && w[straight] != 0;
        prev = cur;
        if (at_start && filled == 0) return kMinCost ? kSearchExhausted : kNoStartCandidate;
        at_start = false;
        // The pixel entered next: the strongest (heuristic), or the one
        // straight on, else the cheapest not yet entered (minimum cost),
        // which is the last or the first filled key of the sorted table.
        // It is found from the table as it stands, by a tree of comparisons
        // that the next step waits for less long than for the sort.
        int next_slot = -1;
        if constexpr (!kMinCost) {
            const uint64_t best = std::max(std::max(std::max(keys[0], keys[1]), std::max(keys[2], keys[3])),
                                           std::max(std::max(keys[5], keys[6]), std::max(keys[7], keys[8])));
            if (best >= kFilled && w[best & 15] != 0) next_slot = int(best & 15);
        } else if (straight_on) {
            next_slot = straight;
        } else {
            uint64_t k[9];
            for (int i = 0; i < 9; ++i) k[i] = keys[i] >= kFilled && w[i] != 0 ? keys[i] : UINT64_MAX;
            const uint64_t best = std::min(std::min(std::min(k[0], k[1]), std::min(k[2], k[3])),
                                           std::min(std::min(k[5], k[6]), std::min(k[7], k[8])));
            if (best != UINT64_MAX) next_slot = int(best & 15);
        }
        const bool found = next_slot >= 0;

        // The eight neighbours' keys sorted into keys[1..8]; the filled ones
        // are the last `filled`.
        keys[4] = keys[0];
        sort_eight(keys + 1);
        const int first = 9 - filled;
        const Triple next = found ? Triple{int16_t(r + kSlotDr[next_slot]), int16_t(c + kSlotDc[next_slot]),
                                           candidate_cost<kMinCost>(base, w[next_slot])}
                                  : Triple{};

        // The candidates go on the open stack, ascending (heuristic) or
        // descending (minimum cost). Left out are those a pop would pass
        // over: the one entered now and any of value 0 (with t < 0), which
        // can never be entered.
        const std::size_t need = std::size_t(filled);
        if (open.capacity - open.count < need || open.count + need > open.limit) {
            for (std::size_t i = 0; i < need; ++i)
                if (triple_push(&open, {}) != kOk) return kNoWorkMemory;
            open.count -= need;
        }
        Triple* top = open.items + open.count;
        auto push = [&](uint64_t key) {
            const int slot = int(key & 15);
            *top = {int16_t(r + kSlotDr[slot]), int16_t(c + kSlotDc[slot]),
                    candidate_cost<kMinCost>(base, w[slot])};
            top += slot != next_slot && w[slot] != 0;
        };
        if constexpr (!kMinCost) {
            for (int i = first; i < 9; ++i) push(keys[i]);
        } else {
            for (int i = 8; i >= first; --i) push(keys[i]);
        }
        open.count = std::size_t(top - open.items);

        if (found) {
            cur = next;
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

}  // namespace

int16_t edge_follow_heuristic(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                              int16_t end_col, uint8_t** work, int16_t t, TripleStack* path) {
    return search<false>(start_row, start_col, start_cost, end_row, end_col, work, t, path);
}

int16_t edge_follow_min_cost(int16_t start_row, int16_t start_col, int32_t start_cost, int16_t end_row,
                             int16_t end_col, uint8_t** work, int16_t t, TripleStack* path) {
    return search<true>(start_row, start_col, start_cost, end_row, end_col, work, t, path);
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
