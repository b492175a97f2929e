#include "ops/segmentation/labelling.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "ops/contract.h"
#include "ops/work_memory.h"

namespace {

constexpr uint64_t kLowBits = 0x0101010101010101ULL;

bool binary(uint8_t** src, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    for (int r = r0; r < r1; ++r) {
        const uint8_t* p = src[r];
        uint8_t any = 0;
        for (int c = c0; c < c1; ++c) any |= p[c];
        if (any > 1) return false;
    }
    return true;
}

// ---- Component labelling over runs

// The runs of 1s of the region, row by row (columns relative to c0, end
// exclusive), and a union-find forest over them in which every link points to
// an earlier run, so each root is the first run of its component. Storage is
// taken for the most runs the region can hold; pages never touched cost
// nothing.
struct Runs {
    explicit Runs(int rows, int cols)
        : start(most(rows, cols)),
          end(most(rows, cols)),
          parent(most(rows, cols)),
          row_first(std::size_t(rows) + 1),
          change(std::size_t(cols) + 9),
          work(std::size_t(cols) + 16) {}
    static std::size_t most(int rows, int cols) {
        return std::size_t(rows) * std::size_t((cols + 1) / 2) + 1;
    }
    bool ok() const { return start && end && parent && row_first && change && work; }

    WorkArray<int16_t> start, end;
    WorkArray<int32_t> parent;
    WorkArray<int32_t> row_first;  // first run of each row, then the total
    WorkArray<int16_t> change;     // transitions of one row
    WorkArray<uint8_t> work;       // labels of one row
    int32_t count = 0;

    int32_t root(int32_t i) {
        int32_t* p = parent.get();
        while (p[i] != i) {
            p[i] = p[p[i]];
            i = p[i];
        }
        return i;
    }
};

// Writes the places where a binary row changes value (relative to its first
// pixel, which is taken to follow a 0, and closing a run at the row's end)
// and returns their number, or -1 when the row is not binary.
int row_transitions(const uint8_t* p, int width, int16_t* out) {
    int n = 0;
    uint64_t seen = 0;
    uint8_t prev = 0;
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= width; x += 8) {
            uint64_t v;
            std::memcpy(&v, p + x, 8);
            seen |= v;
            uint64_t change = (v ^ ((v << 8) | prev)) & kLowBits;
            prev = uint8_t(v >> 56);
            if (change == 0) continue;
            // Every place is written and kept only where the row changes:
            // no branch per transition.
            for (int i = 0; i < 8; ++i) {
                out[n] = int16_t(x + i);
                n += int(change >> (8 * i)) & 1;
            }
        }
    }
    for (; x < width; ++x) {
        seen |= p[x];
        if ((p[x] & 1) != prev) out[n++] = int16_t(x);
        prev = p[x] & 1;
    }
    if (prev != 0) out[n++] = int16_t(width);
    return (seen & ~kLowBits) == 0 ? n : -1;
}

// Finds the runs of every row and joins each with the runs of the row above
// that overlap it or touch it at a corner. False when the region is not binary.
bool find_runs(uint8_t** src, int r0, int c0, int r1, int c1, Runs& runs) {
    int16_t* start = runs.start.get();
    int16_t* end = runs.end.get();
    int32_t* parent = runs.parent.get();
    int32_t above = 0;  // first run of the row above
    int32_t id = 0;
    // Runs above sharing a link share a root: the last link looked at and the
    // root its component has now save most walks to the root.
    int32_t seen_link = -1, seen_root = -1;
    for (int r = r0; r < r1; ++r) {
        const int n = row_transitions(src[r] + c0, c1 - c0, runs.change.get());
        if (n < 0) return false;
        const int32_t first = id;
        runs.row_first[std::size_t(r - r0)] = first;
        int32_t j = above;
        for (int k = 0; k + 1 < n; k += 2, ++id) {
            const int16_t s = runs.change[std::size_t(k)], e = runs.change[std::size_t(k + 1)];
            start[id] = s;
            end[id] = e;
            // Runs above ending before column s - 1 touch neither this run nor
            // any later one of this row.
            while (j < first && end[j] < s) ++j;
            int32_t top = id;
            for (int32_t q = j; q < first && start[q] <= e; ++q) {
                const int32_t link = parent[q];
                const int32_t rq = link == seen_link ? seen_root : runs.root(q);
                if (rq < top) {
                    if (top != id) parent[top] = rq;
                    top = rq;
                } else if (rq > top) {
                    parent[rq] = top;
                }
                seen_link = link;
                seen_root = top;
            }
            parent[id] = top;
        }
        above = first;
    }
    runs.row_first[std::size_t(r1 - r0)] = id;
    runs.count = id;
    return true;
}

void fill_bytes(uint8_t* p, int n, uint8_t v) {
    if (n > 16) {
        std::memset(p, v, std::size_t(n));
        return;
    }
    for (int i = 0; i < n; ++i) p[i] = v;
}

// ---- Majority filter

// Counts of the values 1..255 in a window, with the values of each count kept
// as a 256-bit set, so the most frequent value (the largest on ties) is the
// top set bit of the highest non-empty count.
struct ModeCounter {
    int count[256] = {};
    uint64_t* level = nullptr;  // 4 words per count 0..cells
    int top = 0;

    static void set(uint64_t* s, int v) { s[v >> 6] |= uint64_t(1) << (v & 63); }
    static void clear(uint64_t* s, int v) { s[v >> 6] &= ~(uint64_t(1) << (v & 63)); }
    void add(int v) {
        const int c = count[v]++;
        clear(level + 4 * c, v);
        set(level + 4 * (c + 1), v);
        if (c + 1 > top) top = c + 1;
    }
    void remove(int v) {
        const int c = count[v]--;
        uint64_t* s = level + 4 * c;
        clear(s, v);
        if (c > 1) set(level + 4 * (c - 1), v);
        if (c == top && (s[0] | s[1] | s[2] | s[3]) == 0) top = c - 1;
    }
    int mode() const {
        if (top == 0) return 0;
        const uint64_t* s = level + 4 * top;
        for (int i = 3; i >= 0; --i)
            if (s[i] != 0) return 64 * i + 63 - std::countl_zero(s[i]);
        return 0;
    }
    void reset(int cells) {
        std::memset(count, 0, sizeof count);
        std::memset(level, 0, sizeof(uint64_t) * 4 * std::size_t(cells + 1));
        top = 0;
    }
};

}  // namespace

int16_t label_components(uint8_t** src, uint8_t** labels, int16_t* count, float* sizes, int16_t max,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || labels == nullptr) return kNullMatrix;
    if (count == nullptr || sizes == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1) || max < 0 || max > 254 || max >= operation_limits().vector_length)
        return kBadRegion;
    Runs runs(r1 - r0, c1 - c0);
    if (!runs.ok()) return kNoWorkMemory;
    if (!find_runs(src, r0, c0, r1, c1, runs)) return kNotBinary;

    // Number the roots in run order (the order of their first pixels); runs
    // of components past max + 1 get 0 and are left alone. Every run ends up
    // pointing at its root, and a root's link is replaced by minus its label
    // (-256 for none).
    int32_t* parent = runs.parent.get();
    int b = 0;
    auto label_of = [&](int32_t i) {
        const int32_t p = parent[i];
        if (p == i) {
            parent[i] = b <= max ? -(++b) : -256;
            return parent[i];
        }
        const int32_t root = parent[p] < 0 ? p : parent[p];  // earlier runs point at their roots
        parent[i] = root;
        return parent[root];
    };

    // A row whose runs are all labelled is drawn into a work row 16 bytes at
    // a time (what spills past a run's end is overwritten by the next run or
    // left out by the merge) and merged into the label row where the source
    // is 1; other rows are written run by run.
    const int width = c1 - c0;
    int64_t pixels[256] = {};
    uint8_t* work = runs.work.get();
    for (int r = r0; r < r1; ++r) {
        const int32_t first = runs.row_first[std::size_t(r - r0)],
                      last = runs.row_first[std::size_t(r - r0 + 1)];
        if (first == last) continue;
        uint8_t* s = src[r] + c0;
        uint8_t* d = labels[r] + c0;
        bool whole_row = true;
        for (int32_t i = first; i < last; ++i) whole_row &= label_of(i) != -256;
        for (int32_t i = first; i < last; ++i) {
            const int32_t own = parent[i];
            const int k = -(own < 0 ? own : parent[own]);
            if (k == 256) continue;
            const int a = runs.start[std::size_t(i)], e = runs.end[std::size_t(i)];
            pixels[k] += e - a;
            if (whole_row) {
                const uint64_t v = uint64_t(k) * kLowBits;
                for (int x = a; x < e; x += 16) {
                    std::memcpy(work + x, &v, 8);
                    std::memcpy(work + x + 8, &v, 8);
                }
            } else {
                fill_bytes(s + a, e - a, 0);
                fill_bytes(d + a, e - a, uint8_t(k));
            }
        }
        if (!whole_row) continue;
        for (int c = 0; c < width; ++c) {
            const uint8_t m = uint8_t(0 - s[c]);
            d[c] = uint8_t((work[c] & m) | (d[c] & ~m));
        }
        if (s != d) std::memset(s, 0, std::size_t(width));
    }
    for (int k = 0; k <= max; ++k) sizes[k] = 0.0f;
    for (int k = 1; k <= b; ++k) sizes[k - 1] = float(pixels[k]);
    *count = int16_t(b);
    return kOk;
}

int16_t object_sizes_by_hopping(uint8_t** src, int16_t* count, float* sizes, int16_t r0, int16_t c0,
                                int16_t r1, int16_t c1) {
    if (src == nullptr) return kNullMatrix;
    if (count == nullptr || sizes == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (!binary(src, r0, c0, r1, c1)) return kNotBinary;
    const int limit = operation_limits().vector_length;

    // The first 1 in the 5 x 5 window around (y, x), rows outer or columns
    // outer; it is cleared and becomes the walker's position.
    auto hop = [&](int& y, int& x, bool rows_outer) {
        const int ya = std::max(int(r0), y - 2), yb = std::min(int(r1) - 1, y + 2);
        const int xa = std::max(int(c0), x - 2), xb = std::min(int(c1) - 1, x + 2);
        if (rows_outer) {
            for (int i = ya; i <= yb; ++i)
                for (int j = xa; j <= xb; ++j)
                    if (src[i][j] != 0) return src[i][j] = 0, y = i, x = j, true;
        } else {
            for (int j = xa; j <= xb; ++j)
                for (int i = ya; i <= yb; ++i)
                    if (src[i][j] != 0) return src[i][j] = 0, y = i, x = j, true;
        }
        return false;
    };
    int found = 0;
    for (int r = r0; r < r1 && found < limit; ++r)
        for (int c = c0; c < c1 && found < limit; ++c) {
            if (src[r][c] == 0) continue;
            src[r][c] = 0;
            int64_t size = 1;
            int y1 = r, x1 = c, y2 = r, x2 = c;
            for (bool moved = true; moved;) {
                moved = false;
                if (hop(y1, x1, true)) ++size, moved = true;
                if (hop(y2, x2, false)) ++size, moved = true;
            }
            sizes[found++] = float(size);
        }
    *count = int16_t(found);
    return kOk;
}

int16_t label_majority_filter(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                              int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const OperationLimits& lim = operation_limits();
    if (h < 3 || w < 3 || h > (r1 - r0) / 2 || w > (c1 - c0) / 2 || h > lim.window_rows ||
        w > lim.window_cols)
        return kBadWindowSize;
    const int a = h / 2, b = w / 2;
    const int cells = (2 * a + 1) * (2 * b + 1);
    WorkArray<uint64_t> level(4 * std::size_t(cells + 1));
    if (!level) return kNoWorkMemory;
    ModeCounter m;
    m.level = level.get();
    const bool in_place = src == dst;
    for (int s = r0 + a; s < r1 - a; ++s) {
        m.reset(cells);
        const int t0 = c0 + b;
        for (int i = s - a; i <= s + a; ++i)
            for (int j = t0 - b; j <= t0 + b; ++j)
                if (src[i][j] != 0) m.add(src[i][j]);
        for (int t = t0; t < c1 - b; ++t) {
            const int out = m.mode();
            if (in_place) {
                // The written pixel stays in the window: count its new value.
                const int old = src[s][t];
                if (old != out) {
                    if (old != 0) m.remove(old);
                    if (out != 0) m.add(out);
                }
            }
            dst[s][t] = uint8_t(out);
            if (t + 1 >= c1 - b) break;
            for (int i = s - a; i <= s + a; ++i) {
                const uint8_t* row = src[i];
                const int leaving = row[t - b], entering = row[t + b + 1];
                if (leaving == entering) continue;
                if (leaving != 0) m.remove(leaving);
                if (entering != 0) m.add(entering);
            }
        }
    }
    return kOk;
}
