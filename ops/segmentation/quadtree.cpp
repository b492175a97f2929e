/*
 * Quarters a region of a grey image depth first into blocks of small spread, then paints each
 * block with its mean or merges it with a neighbouring region of similar grey. The splitter hands
 * every leaf and its source sum to a callback, where all merging happens. A merging leaf examines
 * the ring of pixels around it, so the visiting order is part of the result. When labels are kept,
 * one callback repaints the images at every merge, and the other links leaves in a union-find and
 * paints once after the split.
 */
#include "ops/segmentation/quadtree.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ops/contract.h"
#include "ops/work_memory.h"

namespace {

// Half-open on both axes. Leaves are never empty: the callers turn away empty regions, and only
// sides of 2 or more are halved.
struct Block {
    int r0, c0, r1, c1;
    int rows() const { return r1 - r0; }
    int cols() const { return c1 - c0; }
};

// |max - min| < t over the block, stopping at the first row where the spread
// reaches t (it can only grow). On a homogeneous block `sum` receives the
// source sum.
bool homogeneous(uint8_t** src, const Block& b, int t, int64_t* sum) {
    int hi = 0, lo = 255;
    int64_t s = 0;
    for (int r = b.r0; r < b.r1; ++r) {
        const uint8_t* p = src[r];
        uint8_t rhi = 0, rlo = 255;
        uint32_t rs = 0;
        for (int c = b.c0; c < b.c1; ++c) {
            rhi = std::max(rhi, p[c]);
            rlo = std::min(rlo, p[c]);
            rs += p[c];
        }
        hi = std::max(hi, int(rhi));
        lo = std::min(lo, int(rlo));
        s += rs;
        if (hi - lo >= t) return false;
    }
    *sum = s;
    // Once a pixel has been seen the spread is known to be below t, so this test matters only for
    // an empty block. There hi - lo is 0 - 255, and the answer is true just when t > 255.
    return std::abs(hi - lo) < t;
}

int64_t block_sum(uint8_t** src, const Block& b) {
    int64_t s = 0;
    for (int r = b.r0; r < b.r1; ++r) {
        const uint8_t* p = src[r];
        uint32_t rs = 0;
        for (int c = b.c0; c < b.c1; ++c) rs += p[c];
        s += rs;
    }
    return s;
}

void paint(uint8_t** dst, const Block& b, uint8_t v) {
    for (int r = b.r0; r < b.r1; ++r) std::memset(dst[r] + b.c0, v, std::size_t(b.cols()));
}

uint8_t mean_of(const Block& b, int64_t sum) {
    // The division truncates: pixels 10 and 11 give 21 / 2 = 10. The block must hold at least one
    // pixel, or this divides by zero.
    return uint8_t(sum / (int64_t(b.rows()) * b.cols()));
}

// Splits depth first and hands every leaf with its source sum to `leaf`.
template <typename Leaf>
void split(uint8_t** src, const Block& b, int t, Leaf& leaf) {
    int64_t sum = 0;
    if (b.rows() >= 2 && b.cols() >= 2 && !homogeneous(src, b, t, &sum)) {
        const int rm = b.r0 + b.rows() / 2, cm = b.c0 + b.cols() / 2;
        // The quarters go upper left, lower left, upper right, lower right. Merging depends on
        // this order, since a leaf compares itself with what the earlier ones left.
        split(src, {b.r0, b.c0, rm, cm}, t, leaf);
        split(src, {rm, b.c0, b.r1, cm}, t, leaf);
        split(src, {b.r0, cm, rm, b.c1}, t, leaf);
        split(src, {rm, cm, b.r1, b.c1}, t, leaf);
        return;
    }
    if (b.rows() < 2 || b.cols() < 2) sum = block_sum(src, b);
    leaf(b, sum);
}

// Visits the ring of leaf b in ring order, clipped to the region g of the call.
template <typename Visit>
void for_ring(const Block& b, const Block& g, Visit visit) {
    // The row and the column passes both visit the corners: a 2 x 2 leaf away from the edges gets
    // 16 visits for 12 pixels. The callers replace a candidate only by a strictly closer one, so
    // repeats change nothing and the first visited wins a tie.
    const int c_lo = std::max(b.c0 - 1, g.c0), c_hi = std::min(b.c1, g.c1 - 1);
    const int r_lo = std::max(b.r0 - 1, g.r0), r_hi = std::min(b.r1, g.r1 - 1);
    if (b.r0 - 1 >= g.r0)
        for (int c = c_lo; c <= c_hi; ++c) visit(b.r0 - 1, c);
    if (b.r1 < g.r1)
        for (int c = c_lo; c <= c_hi; ++c) visit(b.r1, c);
    if (b.c0 - 1 >= g.c0)
        for (int r = r_lo; r <= r_hi; ++r) visit(r, b.c0 - 1);
    if (b.c1 < g.c1)
        for (int r = r_lo; r <= r_hi; ++r) visit(r, b.c1);
}

// ---- Labels form, as written: every merge rescans the region. Used when the
// label matrix already holds labels 1..f inside the region, which then take
// part in merges.

struct LiteralLabels {
    uint8_t** src;
    uint8_t** dst;
    uint8_t* means;
    int16_t** labels;
    Block g;
    int32_t n;
    int t, f;
    int16_t status = kOk;

    void operator()(const Block& b, int64_t sum) {
        const uint8_t m = mean_of(b, sum);
        // Once n has reached f, this and all later leaves are refused and stay unpainted, because
        // n no longer goes down. The split itself runs to its end.
        if (++n > f) {
            --n;
            status = kTooManyRegions;
            return;
        }
        paint(dst, b, m);
        for (int r = b.r0; r < b.r1; ++r)
            for (int c = b.c0; c < b.c1; ++c) labels[r][c] = int16_t(n);
        // The table is indexed by label here, so it needs f + 1 entries and entry 0 is not used.
        means[n] = m;
        if (n <= 1) return;
        int best = 255, cand = 0;
        for_ring(b, g, [&](int r, int c) {
            const int v = dst[r][c];
            const int k = labels[r][c];
            if (v == 0 || k < 1 || k > n) return;
            const int d = std::abs(v - int(means[n]));
            if (d < best) best = d, cand = k;
        });
        if (cand == 0 || best >= t) return;
        // Summing over the whole region also catches pixels that carried the label cand before the
        // call.
        int64_t total = 0, count = 0;
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c)
                if (labels[r][c] == n || labels[r][c] == cand) total += src[r][c], ++count;
        const uint8_t mean = uint8_t(total / count);
        for (int r = g.r0; r < g.r1; ++r)
            for (int c = g.c0; c < g.c1; ++c)
                if (labels[r][c] == n || labels[r][c] == cand) dst[r][c] = mean, labels[r][c] = int16_t(cand);
        means[cand] = mean;
        --n;
    }
};

// ---- Labels form with regions as linked leaves: each leaf points to its
// region (union-find), whose root keeps the label, the grey value and the
// source sum and count of all its pixels. The ring reads leaf numbers from a
// work matrix; the images are painted from the regions at the end.

struct Region {
    // Only a root's sum, count, label and value are current. A merged entry keeps stale ones, but
    // its leaf block stays valid for the final painting.
    int64_t sum;
    int32_t parent;
    int32_t count;
    int16_t label;
    uint8_t value;
    Block leaf;  // the leaf this entry was made for
};

// A list in work storage that doubles when full; false when it cannot.
template <typename T>
class WorkList {
  public:
    WorkList() = default;
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;
    ~WorkList() { work_free(items_); }
    bool push(const T& v) {
        if (size_ == capacity_) {
            // Capacities go 256, 512, 1024 and so on. Elements move by memcpy, so T must be
            // trivially copyable, and a push can invalidate references into the list.
            const std::size_t more = capacity_ != 0 ? 2 * capacity_ : 256;
            T* bigger = work_array<T>(more);
            if (bigger == nullptr) return false;
            if (size_ != 0) std::memcpy(static_cast<void*>(bigger), items_, size_ * sizeof(T));
            work_free(items_);
            items_ = bigger;
            capacity_ = more;
        }
        items_[size_++] = v;
        return true;
    }
    T& operator[](std::size_t i) { return items_[i]; }
    std::size_t size() const { return size_; }

  private:
    T* items_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

struct LinkedLabels {
    Block g;
    int32_t n;
    int t, f;
    int32_t* leaf_of;  // leaf number of each pixel of the region, -1 unpainted
    uint8_t* means;    // a copy of the caller's table, written back at the end
    int16_t status = kOk;
    bool out_of_memory = false;
    WorkList<Region> regions;

    int32_t root(int32_t i) {
        while (regions[std::size_t(i)].parent != i) {
            Region& r = regions[std::size_t(i)];
            // Path halving: the entry is linked to its grandparent. Where 5 points to 3 and 3 to
            // the root 1, a search from 5 relinks 5 to 1 and ends there.
            r.parent = regions[std::size_t(r.parent)].parent;
            i = r.parent;
        }
        return i;
    }
    int32_t& leaf_at(int r, int c) {
        return leaf_of[std::size_t(r - g.r0) * std::size_t(g.cols()) + std::size_t(c - g.c0)];
    }

    void operator()(const Block& b, int64_t sum) {
        if (out_of_memory) return;
        if (++n > f) {
            --n;
            status = kTooManyRegions;
            return;
        }
        const uint8_t m = mean_of(b, sum);
        const int32_t id = int32_t(regions.size());
        if (!regions.push({sum, id, b.rows() * b.cols(), int16_t(n), m, b})) {
            out_of_memory = true;
            return;
        }
        for (int r = b.r0; r < b.r1; ++r) std::fill_n(&leaf_at(r, b.c0), b.cols(), id);
        means[n] = m;
        if (n <= 1) return;
        int best = 255;
        int32_t cand = -1, last_leaf = -1, last_root = -1;
        for_ring(b, g, [&](int r, int c) {
            const int32_t leaf = leaf_at(r, c);
            if (leaf < 0) return;
            // Adjacent ring pixels often share a leaf, so the last root is remembered. No merge
            // happens during the walk, so it stays right.
            if (leaf != last_leaf) last_leaf = leaf, last_root = root(leaf);
            // The root's grey is what a repaint after each merge would have left in the image.
            const int v = regions[std::size_t(last_root)].value;
            if (v == 0) return;
            const int d = std::abs(v - int(m));
            if (d < best) best = d, cand = last_root;
        });
        if (cand < 0 || best >= t) return;
        // These references are taken after the push, which could have moved the list. The ring
        // lies outside the leaf, so cand and id differ.
        Region& into = regions[std::size_t(cand)];
        Region& leaf = regions[std::size_t(id)];
        // Merged values are computed before the first write, since kept is the same entry as into
        // or leaf. A region of 4 pixels with sum 40 and a leaf of 16 with sum 192 give 232 / 20 =
        // 11; the leaf becomes root under the region's label.
        const int64_t total = into.sum + leaf.sum;
        const int32_t count = into.count + leaf.count;
        const uint8_t mean = uint8_t(total / count);
        const int16_t label = into.label;
        // The larger tree stays the root and carries the merged region.
        const int32_t top = into.count >= leaf.count ? cand : id;
        Region& kept = regions[std::size_t(top)];
        regions[std::size_t(top == cand ? id : cand)].parent = top;
        kept.sum = total, kept.parent = top, kept.count = count, kept.label = label, kept.value = mean;
        means[label] = mean;
        --n;
    }
};

bool labels_in_use(int16_t** labels, const Block& g, int f) {
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c)
            if (labels[r][c] >= 1 && labels[r][c] <= f) return true;
    return false;
}

}  // namespace

int16_t block_is_homogeneous(uint8_t** src, int16_t r0, int16_t c0, int16_t r1, int16_t c1, int16_t t) {
    if (src == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    int64_t sum = 0;
    return homogeneous(src, {r0, c0, r1, c1}, t, &sum) ? 1 : 0;
}

int16_t image_region_split(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1,
                           int32_t* n, int16_t t) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (n == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (r0 == r1 || c0 == c1) return kOk;
    auto leaf = [&](const Block& b, int64_t sum) {
        // The caller's count is increased, not reset, so several calls add up.
        ++*n;
        paint(dst, b, mean_of(b, sum));
    };
    split(src, {r0, c0, r1, c1}, t, leaf);
    return kOk;
}

int16_t image_split_merge(uint8_t** src, uint8_t** dst, uint8_t* means, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1, int32_t* n, int16_t t, int16_t f) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (n == nullptr || means == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (*n < 0) return kValueOutsideSet;
    if (r0 == r1 || c0 == c1) return kOk;
    const Block g{r0, c0, r1, c1};
    int16_t status = kOk;
    auto leaf = [&](const Block& b, int64_t sum) {
        const uint8_t m = mean_of(b, sum);
        if (++*n > f) {
            --*n;
            status = kTooManyRegions;
            return;
        }
        // Entry n - 1, not n: this table is 0-based, unlike that of the labels form.
        means[*n - 1] = m;
        uint8_t value = m;
        if (*n > 1) {
            // best is a grey value, with -1 for none yet. Non-zero greys that dst held before the
            // call take part as well. With m = 100, t = 10 and ring greys 95 and 104, the leaf
            // takes 104.
            int best = -1, best_d = 0;
            for_ring(b, g, [&](int r, int c) {
                const int v = dst[r][c];
                const int d = std::abs(v - int(m));
                if (v != 0 && d < t && (best < 0 || d < best_d)) best = v, best_d = d;
            });
            if (best >= 0) {
                value = uint8_t(best);
                // The leaf takes over the neighbour's grey unchanged and gives its number back, so
                // the next new region overwrites its entry in means.
                --*n;
            }
        }
        paint(dst, b, value);
    };
    split(src, g, t, leaf);
    return status;
}

int16_t image_split_merge_labels(uint8_t** src, uint8_t** dst, uint8_t* means, int16_t** labels, int16_t r0,
                                 int16_t c0, int16_t r1, int16_t c1, int32_t* n, int16_t t, int16_t f) {
    if (src == nullptr || dst == nullptr || labels == nullptr) return kNullMatrix;
    if (n == nullptr || means == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (*n < 0) return kValueOutsideSet;
    if (r0 == r1 || c0 == c1) return kOk;
    const Block g{r0, c0, r1, c1};

    if (labels_in_use(labels, g, f)) {
        LiteralLabels lit{src, dst, means, labels, g, *n, t, f};
        split(src, g, t, lit);
        *n = lit.n;
        return lit.status;
    }

    const std::size_t pixels = std::size_t(g.rows()) * std::size_t(g.cols());
    const std::size_t entries = std::size_t(std::max(0, f + 1));
    WorkArray<int32_t> leaf_of(pixels);
    WorkArray<uint8_t> table(std::max<std::size_t>(entries, 1));
    if (!leaf_of || !table) return kNoWorkMemory;
    std::fill_n(leaf_of.get(), pixels, -1);
    std::copy_n(means, entries, table.get());
    LinkedLabels linked{g, *n, t, f, leaf_of.get(), table.get(), kOk, false, {}};
    split(src, g, t, linked);
    // Only work storage has changed so far, so this failure leaves the images, the table and *n as
    // they were.
    if (linked.out_of_memory) return kNoWorkMemory;
    // Each leaf block takes the grey and label of its root, so the images are written once however
    // many merges took place. Refused leaves have no entry and keep their old pixels.
    for (std::size_t i = 0; i < linked.regions.size(); ++i) {
        const Region& region = linked.regions[std::size_t(linked.root(int32_t(i)))];
        const Block& b = linked.regions[i].leaf;
        paint(dst, b, region.value);
        for (int r = b.r0; r < b.r1; ++r) std::fill_n(labels[r] + b.c0, b.cols(), region.label);
    }
    std::copy_n(table.get(), entries, means);
    *n = linked.n;
    return linked.status;
}
