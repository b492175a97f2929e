// Comparator networks that sort or select ranks of up to 64 values: Batcher's
// odd-even merge sort padded to a power of two and pruned to the wanted
// ranks. Built at compile time for fixed windows or at run time for any
// other; shared by the rank filters (ops/filters/rank.cpp) and the
// non-linear filters (ops/filters/nonlinear.cpp), which run them on whole
// vectors of output pixels (ops/filters/rank_simd-inl.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltra_rank {

// A compare-exchange on two slots: slot a receives the minimum, slot b the
// maximum; kind says which of the two results is still needed later.
struct CompareOp {
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t kind = 0;  // 1 minimum only, 2 maximum only, 3 both
};

constexpr int kNetworkMaxInputs = 64;
constexpr int kNetworkMaxOps = 544;  // Batcher's network on 64 wires has 543 comparators

struct Network {
    int inputs = 0;
    int count = 0;
    std::array<CompareOp, kNetworkMaxOps> ops{};
    std::array<uint8_t, kNetworkMaxInputs> slot_of_rank{};  // where sorted[m] ends up
};

// Builds a network that leaves sorted[m] of n inputs in slot_of_rank for
// every rank m whose bit is set in `ranks`. The inputs are padded with
// +infinity up to a power of two; comparators that touch a padding wire
// become no-ops or relabelings, and comparators whose results no wanted rank
// depends on are dropped.
constexpr Network build_network_of_ranks(int n, uint64_t ranks) {
    Network net;
    net.inputs = n;
    int p2 = 1;
    while (p2 < n) p2 *= 2;
    std::array<int, kNetworkMaxInputs> wire{};
    for (int i = 0; i < p2; ++i) wire[std::size_t(i)] = i < n ? i : -1;
    std::array<CompareOp, kNetworkMaxOps> all{};
    int total = 0;
    auto compare = [&](int x, int y) {
        if (wire[std::size_t(y)] < 0) return;
        if (wire[std::size_t(x)] < 0) {
            wire[std::size_t(x)] = wire[std::size_t(y)];
            wire[std::size_t(y)] = -1;
            return;
        }
        all[std::size_t(total++)] =
            CompareOp{uint8_t(wire[std::size_t(x)]), uint8_t(wire[std::size_t(y)]), 3};
    };
    for (int p = 1; p < p2; p *= 2)
        for (int k = p; k >= 1; k /= 2)
            for (int j = k % p; j + k < p2; j += 2 * k)
                for (int i = 0; i < k && i + j + k < p2; ++i)
                    if ((i + j) / (p * 2) == (i + j + k) / (p * 2)) compare(i + j, i + j + k);
    for (int m = 0; m < n; ++m) net.slot_of_rank[std::size_t(m)] = uint8_t(wire[std::size_t(m)]);

    std::array<bool, kNetworkMaxInputs> needed{};
    for (int m = 0; m < n; ++m)
        if (((ranks >> m) & 1) != 0) needed[net.slot_of_rank[std::size_t(m)]] = true;
    std::array<CompareOp, kNetworkMaxOps> kept{};
    int nkept = 0;
    for (int o = total - 1; o >= 0; --o) {
        CompareOp op = all[std::size_t(o)];
        const bool want_min = needed[op.a];
        const bool want_max = needed[op.b];
        if (!want_min && !want_max) continue;
        op.kind = uint8_t((want_min ? 1 : 0) | (want_max ? 2 : 0));
        needed[op.a] = needed[op.b] = true;
        kept[std::size_t(nkept++)] = op;
    }
    for (int o = 0; o < nkept; ++o) net.ops[std::size_t(o)] = kept[std::size_t(nkept - 1 - o)];
    net.count = nkept;
    return net;
}

// The same for the ranks lo..hi.
constexpr Network build_network(int n, int lo, int hi) {
    uint64_t ranks = 0;
    for (int m = lo; m <= hi; ++m) ranks |= uint64_t(1) << m;
    return build_network_of_ranks(n, ranks);
}

// Full sorting networks of the 3 x 3 and 5 x 5 windows.
inline constexpr Network kSort9 = build_network(9, 0, 8);
inline constexpr Network kSort25 = build_network(25, 0, 24);

}  // namespace veltra_rank
