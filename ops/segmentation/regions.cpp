#include "ops/segmentation/regions.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "ops/contract.h"
#include "ops/work_memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kLabels = 256;  // 8-bit labels; 0 is "no region"
constexpr uint64_t kLowBits = 0x0101010101010101ULL;

// ---- Region growing

// One growing call: the region, its interior (exclusive ends) and the
// per-label references, pixel counts and source sums.
struct Grow {
    uint8_t** src;
    uint8_t** dst;
    int r0, c0, r1, c1;
    int ir0, ic0, ir1, ic1;
    int t;
    uint8_t ref[kLabels];
    int64_t count[kLabels];
    int64_t sum[kLabels];

    bool interior(int r, int c) const { return r >= ir0 && r < ir1 && c >= ic0 && c < ic1; }
    bool accepts(int k, uint8_t v) const { return std::abs(int(v) - int(ref[k])) < t; }
    void claim(int k, int r, int c) {
        dst[r][c] = uint8_t(k);
        ++count[k];
        sum[k] += src[r][c];
    }
};

// The front of the exact growing: `cur` holds the pixels left over for this
// pass (region raster indices, ascending), `next` those claimed behind the
// visited pixel (for the next pass); `ahead` the columns claimed in the row
// below the visited one, `row_items` those of the row being visited.
struct Front {
    uint32_t* cur = nullptr;
    std::size_t ncur = 0;
    uint32_t* next = nullptr;
    std::size_t nnext = 0;
    int* ahead = nullptr;
    int nahead = 0;
    int* row_items = nullptr;
    int nrow = 0;
};

// Visits front pixel (r, c) of the interior: claims its acceptable 3 x 3
// neighbours in order and files those of the interior with the pass that will
// visit them. True when it claimed its right neighbour in the interior, which
// is then the very next pixel of this pass.
bool visit(Grow& g, Front& f, int r, int c) {
    const int k = g.dst[r][c];
    const int width = g.c1 - g.c0;
    bool right = false;
    for (int dr = -1; dr <= 1; ++dr) {
        const int nr = r + dr;
        const uint8_t* s = g.src[nr];
        const uint8_t* d = g.dst[nr];
        for (int dc = -1; dc <= 1; ++dc) {
            const int nc = c + dc;
            if (d[nc] != 0 || !g.accepts(k, s[nc])) continue;
            g.claim(k, nr, nc);
            if (!g.interior(nr, nc)) continue;  // ring pixels never grow
            if (dr < 0 || (dr == 0 && dc < 0))
                f.next[f.nnext++] = uint32_t((nr - g.r0) * width + (nc - g.c0));
            else if (dr == 0)
                right = true;
            else
                f.ahead[f.nahead++] = nc;
        }
    }
    return right;
}

// Growing in the order (pass, raster index) of the front pixels. A pass visits
// the rows that hold front pixels in ascending order: the pixels left for it
// from the pass before, those claimed below by the row above, and each right
// neighbour claimed by the pixel just visited.
void grow_exact(Grow& g, Front& f) {
    const int width = g.c1 - g.c0;
    auto row_of = [&](uint32_t i) { return g.r0 + int(i / uint32_t(width)); };
    auto col_of = [&](uint32_t i) { return g.c0 + int(i % uint32_t(width)); };
    while (f.ncur > 0) {
        f.nnext = 0;
        f.nahead = 0;
        std::size_t pos = 0;
        int row = -1;
        for (;;) {
            int r;
            if (f.nahead > 0)
                r = row + 1;
            else if (pos < f.ncur)
                r = row_of(f.cur[pos]);
            else
                break;
            std::swap(f.ahead, f.row_items);
            f.nrow = f.nahead;
            f.nahead = 0;
            std::sort(f.row_items, f.row_items + f.nrow);
            std::size_t end = pos;
            while (end < f.ncur && row_of(f.cur[end]) == r) ++end;
            // Merge the two sorted lists of this row; a pixel never appears in
            // both, as each pixel is claimed once.
            std::size_t i = pos;
            int j = 0;
            while (i < end || j < f.nrow) {
                int c;
                if (j >= f.nrow || (i < end && col_of(f.cur[i]) < f.row_items[j]))
                    c = col_of(f.cur[i++]);
                else
                    c = f.row_items[j++];
                while (visit(g, f, r, c)) ++c;
            }
            pos = end;
            row = r;
        }
        std::sort(f.next, f.next + f.nnext);
        std::swap(f.cur, f.next);
        f.ncur = f.nnext;
    }
}

struct Span {
    int16_t row, a, b;  // columns a..b; image coordinates fit 16 bits
};

// The pixels one label may still take in a row: unclaimed (dst 0) with a
// source value in lo..lo + range. Runs of them are found 16 at a time.
struct OpenTest {
    const uint8_t* s;
    const uint8_t* d;
    int lo;
    unsigned range;

    bool at(int c) const { return d[c] == 0 && unsigned(s[c] - lo) <= range; }
    // Bit i set when pixel c + i is open.
    unsigned sixteen(int c) const {
#if defined(__SSE2__)
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + c));
        const __m128i top = _mm_set1_epi8(char(range));
        const __m128i shifted = _mm_sub_epi8(vs, _mm_set1_epi8(char(lo)));
        const __m128i in = _mm_cmpeq_epi8(_mm_max_epu8(shifted, top), top);
        const __m128i free = _mm_cmpeq_epi8(vd, _mm_setzero_si128());
        return unsigned(_mm_movemask_epi8(_mm_and_si128(in, free)));
#else
        unsigned m = 0;
        for (int i = 0; i < 16; ++i) m |= unsigned(at(c + i)) << i;
        return m;
#endif
    }
    // The last column of the open run that continues right from c (open),
    // not past `last`.
    int run_end(int c, int last) const {
        ++c;
        for (; c + 16 <= last + 1; c += 16) {
            const unsigned m = sixteen(c);
            if (m != 0xFFFF) return c + std::countr_zero(~m) - 1;
        }
        while (c <= last && at(c)) ++c;
        return c - 1;
    }
    // The first column of the open run that continues left from c (open),
    // not before `first`.
    int run_start(int c, int first) const {
        --c;
        for (; c - 15 >= first; c -= 16) {
            const unsigned m = sixteen(c - 15);
            if (m != 0xFFFF) return c - 15 + (31 - std::countl_zero(~m & 0xFFFFu)) + 1;
        }
        while (c >= first && at(c)) --c;
        return c + 1;
    }
    // The first open column in c..last, or -1.
    int next_open(int c, int last) const {
        for (; c + 16 <= last + 1; c += 16)
            if (const unsigned m = sixteen(c)) return c + std::countr_zero(m);
        for (; c <= last; ++c)
            if (at(c)) return c;
        return -1;
    }
};

// Fills the pixels that the seed at (sr, sc) reaches alone: the 8-connected
// pixels of the interior that its label accepts, span by span. Only used when
// no other label accepts any of them, so claiming order does not matter.
void fill_spans(Grow& g, Span* stack, int sr, int sc) {
    const int k = g.dst[sr][sc];
    const int lo = std::max(0, int(g.ref[k]) - g.t + 1);
    const unsigned range = unsigned(std::min(255, int(g.ref[k]) + g.t - 1) - lo);
    auto mark = [&](int r, int a, int b) {
        const uint8_t* s = g.src[r];
        uint8_t* d = g.dst[r];
        uint64_t sum = 0;
        for (int c = a; c <= b; ++c) sum += s[c];
        std::memset(d + a, k, std::size_t(b - a + 1));
        g.sum[k] += int64_t(sum);
        g.count[k] += b - a + 1;
    };
    std::size_t top = 0;
    {
        const OpenTest open{g.src[sr], g.dst[sr], lo, range};
        const int a = sc > g.ic0 && open.at(sc - 1) ? open.run_start(sc - 1, g.ic0) : sc;
        const int b = sc + 1 < g.ic1 && open.at(sc + 1) ? open.run_end(sc + 1, g.ic1 - 1) : sc;
        // The seed itself is already counted.
        g.sum[k] -= g.src[sr][sc];
        g.count[k] -= 1;
        mark(sr, a, b);
        stack[top++] = {int16_t(sr), int16_t(a), int16_t(b)};
    }
    while (top > 0) {
        const Span sp = stack[--top];
        for (int nr = sp.row - 1; nr <= sp.row + 1; nr += 2) {
            if (nr < g.ir0 || nr >= g.ir1) continue;
            const OpenTest open{g.src[nr], g.dst[nr], lo, range};
            const int last = std::min(sp.b + 1, g.ic1 - 1);
            for (int x = std::max(sp.a - 1, g.ic0); x <= last;) {
                x = open.next_open(x, last);
                if (x < 0) break;
                const int a = open.run_start(x, g.ic0), b = open.run_end(x, g.ic1 - 1);
                mark(nr, a, b);
                stack[top++] = {int16_t(nr), int16_t(a), int16_t(b)};
                x = b + 2;
            }
        }
    }
}

// After span filling: each ring pixel left unclaimed goes to the label of an
// interior neighbour that accepts it (at most one label can).
void claim_ring(Grow& g) {
    auto try_pixel = [&](int r, int c) {
        if (g.dst[r][c] != 0) return;
        for (int nr = r - 1; nr <= r + 1; ++nr)
            for (int nc = c - 1; nc <= c + 1; ++nc) {
                if (!g.interior(nr, nc)) continue;
                const int k = g.dst[nr][nc];
                if (k != 0 && g.accepts(k, g.src[r][c])) {
                    g.claim(k, r, c);
                    return;
                }
            }
    };
    for (int c = g.c0; c < g.c1; ++c) {
        try_pixel(g.r0, c);
        try_pixel(g.r1 - 1, c);
    }
    for (int r = g.r0 + 1; r < g.r1 - 1; ++r) {
        try_pixel(r, g.c0);
        try_pixel(r, g.c1 - 1);
    }
}

// True when no two labels present can accept the same grey value and each
// label has one seed: then every seed grows alone.
bool seeds_apart(const int* seeds, const uint8_t* ref, int labels, int t) {
    if (t < 1) return true;  // nothing grows
    uint8_t present[kLabels];
    int np = 0;
    for (int k = 1; k <= labels; ++k) {
        if (seeds[k] > 1) return false;
        if (seeds[k] == 1) present[np++] = ref[k];
    }
    std::sort(present, present + np);
    for (int i = 1; i < np; ++i)
        if (int(present[i]) - int(present[i - 1]) < 2 * t - 1) return false;
    return true;
}

void paint_means(uint8_t** dst, const int64_t* count, const int64_t* sum, int labels, int r0, int c0, int r1,
                 int c1) {
    // After the seed scan the region holds 0 and labels 1..labels only.
    uint8_t lut[kLabels] = {};
    for (int k = 1; k <= labels; ++k)
        if (count[k] > 0) lut[k] = uint8_t(sum[k] / count[k]);
    for (int r = r0; r < r1; ++r) {
        uint8_t* d = dst[r];
        int c = c0;
        // Eight pixels of one label (most of a large region) in one store.
        for (; c + 8 <= c1; c += 8) {
            uint64_t v;
            std::memcpy(&v, d + c, 8);
            if (v == (v & 0xFF) * kLowBits) {
                v = uint64_t(lut[v & 0xFF]) * kLowBits;
                std::memcpy(d + c, &v, 8);
                continue;
            }
            for (int i = 0; i < 8; ++i) d[c + i] = lut[d[c + i]];
        }
        for (; c < c1; ++c) d[c] = lut[d[c]];
    }
}

// The first column in c..end-1 whose byte is not 0, or end.
int next_nonzero(const uint8_t* p, int c, int end) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; c + 8 <= end; c += 8) {
            uint64_t v;
            std::memcpy(&v, p + c, 8);
            if (v != 0) return c + (std::countr_zero(v) >> 3);
        }
    }
    while (c < end && p[c] == 0) ++c;
    return c;
}

}  // namespace

int16_t image_segment(uint8_t** src, uint8_t** dst, int16_t n, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (n < 1 || n > 256) return kValueOutsideSet;
    const int step = 256 / n;
    uint8_t lut[256];
    for (int a = 0; a < 256; ++a) lut[a] = uint8_t(step * (a / step));
    for (int r = r0; r < r1; ++r) {
        const uint8_t* s = src[r];
        uint8_t* d = dst[r];
        for (int c = c0; c < c1; ++c) d[c] = lut[s[c]];
    }
    return kOk;
}

int16_t image_region_grow(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                          int16_t n, int16_t t) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int labels = std::clamp(int(n), 0, kLabels - 1);

    Grow g{};
    g.src = src;
    g.dst = dst;
    g.r0 = r0, g.c0 = c0, g.r1 = r1, g.c1 = c1;
    g.ir0 = r0 + 1, g.ic0 = c0 + 1, g.ir1 = r1 - 1, g.ic1 = c1 - 1;
    g.t = t;
    const bool has_interior = r1 - r0 >= 3 && c1 - c0 >= 3;

    // Seed scan: labels 1..n are the seeds; how often each occurs, and where
    // the last one of each is.
    int seeds[kLabels] = {};
    int seed_row[kLabels] = {}, seed_col[kLabels] = {};
    std::size_t interior_seeds = 0;
    bool strays = false;  // non-zero values that are not seeds
    for (int r = r0; r < r1; ++r)
        for (int c = next_nonzero(dst[r], c0, c1); c < c1; c = next_nonzero(dst[r], c + 1, c1)) {
            const int v = dst[r][c];
            if (v > labels) {
                strays = true;
                continue;
            }
            // The last pixel of a label sets its reference, sum and count.
            ++seeds[v];
            g.ref[v] = src[r][c];
            g.sum[v] = src[r][c];
            g.count[v] = 1;
            seed_row[v] = r, seed_col[v] = c;
            if (g.interior(r, c)) ++interior_seeds;
        }
    const bool apart = seeds_apart(seeds, g.ref, labels, t);

    // Work storage, all taken before the destination is touched.
    const std::size_t inner_rows = has_interior ? std::size_t(r1 - r0 - 2) : 0;
    const std::size_t inner_cols = has_interior ? std::size_t(c1 - c0 - 2) : 0;
    std::optional<WorkArray<Span>> stack;
    std::optional<WorkArray<uint32_t>> cur, next;
    std::optional<WorkArray<int>> ahead, row_items;
    if (has_interior && t >= 1 && interior_seeds > 0) {
        if (apart) {
            stack.emplace(inner_rows * ((inner_cols + 1) / 2));
            if (!*stack) return kNoWorkMemory;
        } else {
            cur.emplace(inner_rows * inner_cols);
            next.emplace(inner_rows * inner_cols);
            ahead.emplace(inner_cols);
            row_items.emplace(inner_cols);
            if (!*cur || !*next || !*ahead || !*row_items) return kNoWorkMemory;
        }
    }

    // Every other non-zero value leaves the region; the exact growing starts
    // from the interior seeds in raster order.
    Front f{};
    if (cur.has_value()) f = {cur->get(), 0, next->get(), 0, ahead->get(), 0, row_items->get(), 0};
    const int width = c1 - c0;
    for (int r = r0; r < r1 && (strays || cur.has_value()); ++r)
        for (int c = next_nonzero(dst[r], c0, c1); c < c1; c = next_nonzero(dst[r], c + 1, c1)) {
            const int v = dst[r][c];
            if (v > labels) {
                dst[r][c] = 0;
                continue;
            }
            if (cur.has_value() && g.interior(r, c)) f.cur[f.ncur++] = uint32_t((r - r0) * width + (c - c0));
        }

    if (stack.has_value()) {
        for (int k = 1; k <= labels; ++k)
            if (seeds[k] == 1 && g.interior(seed_row[k], seed_col[k]))
                fill_spans(g, stack->get(), seed_row[k], seed_col[k]);
        claim_ring(g);
    } else if (cur.has_value()) {
        grow_exact(g, f);
    }
    paint_means(dst, g.count, g.sum, labels, r0, c0, r1, c1);
    return kOk;
}

int16_t image_region_merge(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                           int16_t t, int16_t f) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (f < 1) return kValueOutsideSet;
    const int most = std::min(int(f), kLabels - 1);
    for (int r = r0; r < r1; ++r) std::memset(dst[r] + c0, 0, std::size_t(c1 - c0));
    if (r1 - r0 < 3 || c1 - c0 < 3) return 1;

    int64_t count[kLabels] = {}, sum[kLabels] = {};
    int mean[kLabels] = {};
    int s = 1;
    auto join = [&](int k, uint8_t* d, int a) {
        *d = uint8_t(k);
        ++count[k];
        sum[k] += a;
        mean[k] = int(sum[k] / count[k]);
    };
    for (int r = r0 + 1; r < r1 - 1; ++r) {
        const uint8_t* sr = src[r];
        const uint8_t* up = dst[r - 1];
        uint8_t* d = dst[r];
        for (int c = c0 + 1; c < c1 - 1; ++c) {
            const int a = sr[c];
            if (r == r0 + 1 && c == c0 + 1) {
                join(1, d + c, a);
                continue;
            }
            int best = 0, best_d = 0;
            for (const int k : {int(up[c - 1]), int(up[c]), int(up[c + 1]), int(d[c - 1])}) {
                if (k == 0) continue;
                const int dist = std::abs(a - mean[k]);
                if (dist < t && (best == 0 || dist < best_d)) best = k, best_d = dist;
            }
            if (best == 0) {
                for (int k = 1; k <= s; ++k)
                    if (std::abs(a - mean[k]) < t) {
                        best = k;
                        break;
                    }
            }
            if (best == 0) {
                if (s < most) join(++s, d + c, a);
                continue;
            }
            join(best, d + c, a);
        }
    }
    uint8_t lut[kLabels] = {};
    for (int k = 1; k <= s; ++k) lut[k] = uint8_t(mean[k]);
    for (int r = r0 + 1; r < r1 - 1; ++r) {
        uint8_t* d = dst[r];
        for (int c = c0 + 1; c < c1 - 1; ++c) d[c] = lut[d[c]];
    }
    return int16_t(s);
}
