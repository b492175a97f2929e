#include "ops/structure/thinning.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "ops/contract.h"
#include "ops/work_memory.h"

namespace {

// What a pixel equal to 1 is, from its ring: removable, and whether it then
// passes the test of sub-iteration 1 or of sub-iteration 0.
constexpr uint8_t kRemovable = 1;
constexpr uint8_t kPassesOne = 2;
constexpr uint8_t kPassesZero = 4;

// Ring positions: bit k of a ring mask is neighbour k of NW N NE E SE S SW W.
constexpr int kNorth = 1;
constexpr int kEast = 3;
constexpr int kSouth = 5;
constexpr int kWest = 7;

constexpr int bits_set(unsigned v) {
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

// `ones` marks the neighbours equal to 1, `zeros` those equal to 0.
constexpr uint8_t classify(unsigned ones, unsigned zeros) {
    // Pair k is (neighbour k, neighbour k + 1): x == 0 and y == 1.
    const unsigned next_one = ((ones >> 1) | (ones << 7)) & 0xFFu;
    const int b = bits_set(ones) + 1;
    if (b <= 2 || b >= 8 || bits_set(zeros & next_one) != 1) return 0;
    const unsigned set = ~zeros & 0xFFu;
    const bool n = (set >> kNorth) & 1u, e = (set >> kEast) & 1u, s = (set >> kSouth) & 1u,
               w = (set >> kWest) & 1u;
    uint8_t c = kRemovable;
    if (!(n && w && (e || s))) c |= kPassesOne;
    if (!(e && s && (n || w))) c |= kPassesZero;
    return c;
}

// The classes of every ring of 0s and 1s, by the mask of its 1s.
constexpr std::array<uint8_t, 256> binary_classes() {
    std::array<uint8_t, 256> t{};
    for (unsigned ones = 0; ones < 256; ++ones) t[ones] = classify(ones, ~ones & 0xFFu);
    return t;
}
constexpr std::array<uint8_t, 256> kBinaryClass = binary_classes();

// The class of the pixel (i, j), which must be 1.
inline uint8_t pixel_class(uint8_t** m, int i, int j) {
    const uint8_t* u = m[i - 1];
    const uint8_t* c = m[i];
    const uint8_t* d = m[i + 1];
    const uint8_t ring[8] = {u[j - 1], u[j], u[j + 1], c[j + 1], d[j + 1], d[j], d[j - 1], c[j - 1]};
    unsigned ones = 0, other = 0;
    for (int k = 0; k < 8; ++k) {
        ones |= unsigned(ring[k] == 1) << k;
        other |= unsigned(ring[k] > 1) << k;
    }
    if (other == 0) return kBinaryClass[ones];
    return classify(ones, ~(ones | other) & 0xFFu);
}

// The inner part of a region: rows i0..i1 and columns j0..j1, inclusive.
struct Inner {
    int r0, c0;  // the region's origin
    int i0, i1, j0, j1;
    int words;  // 64-bit words of a row of marks (the region's width)

    bool holds(int i, int j) const { return i >= i0 && i <= i1 && j >= j0 && j <= j1; }
};

Inner inner_of(int r0, int c0, int r1, int c1) {
    return {r0, c0, r0 + 1, r1 - 2, c0 + 1, c1 - 2, (c1 - c0 + 63) / 64};
}

// Visits the marked pixels of rows i0..i1 in scan order, clearing each mark
// before calling f(i, j). Marks that f sets further on in the scan are
// visited in the same pass.
template <typename F>
void for_each_mark(uint64_t* marks, const Inner& in, F f) {
    for (int i = in.i0; i <= in.i1; ++i) {
        uint64_t* row = marks + std::size_t(i - in.r0) * std::size_t(in.words);
        for (int w = 0; w < in.words; ++w) {
            while (row[w] != 0) {
                const int b = __builtin_ctzll(row[w]);
                row[w] &= row[w] - 1;
                f(i, in.c0 + w * 64 + b);
            }
        }
    }
}

// Marks columns j .. j + count - 1 (count 1 to 3, inside the region) of row i
// of a mark map. Marks may fall on the region's first or last column; those
// are never looked at.
inline void mark_columns(uint64_t* marks, const Inner& in, int i, int j, int count) {
    if (i < in.i0 || i > in.i1) return;
    const int b = j - in.c0;
    const uint64_t bits = (uint64_t{1} << count) - 1;
    uint64_t* row = marks + std::size_t(i - in.r0) * std::size_t(in.words) + std::size_t(b >> 6);
    row[0] |= bits << (b & 63);
    if ((b & 63) > 64 - count) row[1] |= bits >> (64 - (b & 63));
}

// ---- What a pixel is

// Reads the ring of every pixel from the image.
struct ImageRings {
    uint8_t** m;
    uint8_t operator()(int i, int j) const { return pixel_class(m, i, j); }
    void removed(int, int) const {}
};

// Neighbour k of a pixel sits at (kRingRow[k], kRingCol[k]) from it; the
// pixel is neighbour (k + 4) % 8 of that neighbour.
constexpr int kRingRow[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int kRingCol[8] = {-1, 0, 1, 1, 1, 0, -1, -1};

// For a region of 0s and 1s: the mask of each inner pixel's neighbours equal
// to 1, kept up to date as pixels are deleted, so a pixel's class is one
// table look-up.
struct CodedRings {
    const Inner* in;
    uint8_t* codes;  // the region's width per row
    int cols;

    uint8_t& code(int i, int j) const {
        return codes[std::size_t(i - in->r0) * std::size_t(cols) + std::size_t(j - in->c0)];
    }
    uint8_t operator()(int i, int j) const { return kBinaryClass[code(i, j)]; }
    void removed(int i, int j) const {
        for (int k = 0; k < 8; ++k) {
            const int y = i + kRingRow[k], x = j + kRingCol[k];
            if (in->holds(y, x)) code(y, x) &= uint8_t(~(1u << ((k + 4) & 7)));
        }
    }
};

// True when every pixel of the region is 0 or 1.
bool region_binary(uint8_t** m, int r0, int c0, int r1, int c1) {
    for (int i = r0; i < r1; ++i) {
        uint8_t any = 0;
        for (int j = c0; j < c1; ++j) any |= m[i][j];
        if (any <= 1) continue;
        for (int j = c0; j < c1; ++j)
            if (m[i][j] > 1) return false;
    }
    return true;
}

// The codes of the inner pixels equal to 1 (the others are never read).
void fill_codes(uint8_t** m, const CodedRings& rings) {
    const Inner& in = *rings.in;
    for (int i = in.i0; i <= in.i1; ++i) {
        const uint8_t* u = m[i - 1];
        const uint8_t* c = m[i];
        const uint8_t* d = m[i + 1];
        for (int j = in.j0; j <= in.j1; ++j) {
            if (c[j] != 1) continue;
            rings.code(i, j) = uint8_t(u[j - 1] | u[j] << 1 | u[j + 1] << 2 | c[j + 1] << 3 | d[j + 1] << 4 |
                                       d[j] << 5 | d[j - 1] << 6 | c[j - 1] << 7);
        }
    }
}

// ---- One pass

// A pixel's removability changes only when a neighbour changes, so after the
// first scan only the neighbours of deletions are looked at again: those the
// scan has already passed in the next scan, those still ahead in this one.
// The pixels deleted, and their order, are those of full scans. False when the
// marks cannot be had.
template <typename Rings>
bool one_pass_marked(uint8_t** m, const Inner& in, int rows, const Rings& rings) {
    const std::size_t n = std::size_t(rows) * std::size_t(in.words);
    uint64_t* store = new (std::nothrow) uint64_t[2 * n]();
    if (store == nullptr) return false;
    uint64_t* ahead = store;      // this scan
    uint64_t* again = store + n;  // the next scan
    auto remove = [&](int i, int j, bool later_too) {
        m[i][j] = 0;
        rings.removed(i, j);
        mark_columns(again, in, i - 1, j - 1, 3);
        mark_columns(again, in, i, j - 1, 1);
        if (!later_too) return;
        mark_columns(ahead, in, i, j + 1, 1);
        mark_columns(ahead, in, i + 1, j - 1, 3);
    };
    bool deleted = false;
    for (int i = in.i0; i <= in.i1; ++i) {
        const uint8_t* row = m[i];
        for (int j = in.j0; j <= in.j1; ++j) {
            if (row[j] == 1 && (rings(i, j) & kRemovable)) {
                remove(i, j, false);
                deleted = true;
            }
        }
    }
    while (deleted) {
        std::swap(ahead, again);  // `again` is empty: every mark of a scan is consumed
        deleted = false;
        for_each_mark(ahead, in, [&](int i, int j) {
            if (j >= in.j0 && j <= in.j1 && m[i][j] == 1 && (rings(i, j) & kRemovable)) {
                remove(i, j, true);
                deleted = true;
            }
        });
    }
    delete[] store;
    return true;
}

void one_pass_plain(uint8_t** m, const Inner& in) {
    bool deleted = true;
    while (deleted) {
        deleted = false;
        for (int i = in.i0; i <= in.i1; ++i)
            for (int j = in.j0; j <= in.j1; ++j)
                if (m[i][j] == 1 && (pixel_class(m, i, j) & kRemovable)) {
                    m[i][j] = 0;
                    deleted = true;
                }
    }
}

// ---- Two pass

uint8_t sub_iteration_test(int sub) {
    return sub == 1 ? kPassesOne : kPassesZero;
}

// A pixel looked at in a scan is looked at with the same test two scans
// later; it can only come out differently when a pixel of its 3 x 3 block was
// deleted by one of the two scans in between. So the first two scans look at
// every pixel and each later one at the blocks of the last two scans'
// deletions, marked as the deletions are made. A scan lists what it marks as
// (row << 16 | column) offsets in the region before deleting.
// False when the work storage cannot be had.
template <typename Rings>
bool two_pass_marked(uint8_t** m, const Inner& in, int rows, const Rings& rings) {
    std::size_t objects = 0;
    for (int i = in.i0; i <= in.i1; ++i)
        for (int j = in.j0; j <= in.j1; ++j) objects += m[i][j] == 1;
    if (objects == 0) return true;
    // Marks for the scans ahead: scan s reads map s % 3, and a deletion in
    // scan s marks its block in the maps of scans s + 1 and s + 2.
    const std::size_t n = std::size_t(rows) * std::size_t(in.words);
    uint64_t* marks = new (std::nothrow) uint64_t[3 * n]();
    uint32_t* now = new (std::nothrow) uint32_t[objects];
    if (marks == nullptr || now == nullptr) {
        delete[] marks;
        delete[] now;
        return false;
    }
    auto map = [&](int scan) { return marks + std::size_t(scan % 3) * n; };
    for (int scan = 0, sub = 1;; ++scan, sub ^= 1) {
        const uint8_t test = sub_iteration_test(sub);
        std::size_t count = 0;
        auto look = [&](int i, int j) {
            if (j >= in.j0 && j <= in.j1 && m[i][j] == 1 && (rings(i, j) & test))
                now[count++] = uint32_t(i - in.r0) << 16 | uint32_t(j - in.c0);
        };
        if (scan < 2) {
            for (int i = in.i0; i <= in.i1; ++i)
                for (int j = in.j0; j <= in.j1; ++j) look(i, j);
            // The first scan's deletions marked this scan's map too.
            if (scan == 1) std::memset(map(1), 0, n * sizeof(uint64_t));
        } else {
            for_each_mark(map(scan), in, look);
        }
        if (count == 0) break;
        uint64_t* next = map(scan + 1);
        uint64_t* after = map(scan + 2);
        for (std::size_t k = 0; k < count; ++k) {
            const int i = in.r0 + int(now[k] >> 16), j = in.c0 + int(now[k] & 0xFFFFu);
            m[i][j] = 0;
            rings.removed(i, j);
            for (int y = i - 1; y <= i + 1; ++y) {
                mark_columns(next, in, y, j - 1, 3);
                mark_columns(after, in, y, j - 1, 3);
            }
        }
    }
    delete[] marks;
    delete[] now;
    return true;
}

// The procedure with a marker matrix of the region's size. False when the
// marker matrix cannot be had.
bool two_pass_plain(uint8_t** m, const Inner& in, int rows, int cols) {
    WorkArray<uint8_t> marker(std::size_t(rows) * std::size_t(cols));
    if (!marker) return false;
    for (int sub = 1;; sub ^= 1) {
        const uint8_t test = sub_iteration_test(sub);
        bool marked = false;
        for (std::size_t k = 0; k < std::size_t(rows) * std::size_t(cols); ++k) marker[k] = 0;
        for (int i = in.i0; i <= in.i1; ++i)
            for (int j = in.j0; j <= in.j1; ++j)
                if (m[i][j] == 1 && (pixel_class(m, i, j) & test)) {
                    marker[std::size_t(i - in.r0) * std::size_t(cols) + std::size_t(j - in.c0)] = 1;
                    marked = true;
                }
        if (!marked) break;
        for (int i = in.i0; i <= in.i1; ++i)
            for (int j = in.j0; j <= in.j1; ++j)
                if (marker[std::size_t(i - in.r0) * std::size_t(cols) + std::size_t(j - in.c0)]) m[i][j] = 0;
    }
    return true;
}

// Runs f with coded rings for a region of 0s and 1s (when their storage can
// be had), else with rings read from the image.
template <typename F>
void with_rings(uint8_t** m, const Inner& in, int rows, int cols, F f) {
    uint8_t* codes = nullptr;
    if (in.i0 <= in.i1 && in.j0 <= in.j1 && region_binary(m, in.r0, in.c0, in.r0 + rows, in.c0 + cols))
        codes = new (std::nothrow) uint8_t[std::size_t(rows) * std::size_t(cols)];
    if (codes == nullptr) {
        f(ImageRings{m});
        return;
    }
    const CodedRings rings{&in, codes, cols};
    fill_codes(m, rings);
    f(rings);
    delete[] codes;
}

}  // namespace

int16_t image_thin_one_pass(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const Inner in = inner_of(r0, c0, r1, c1);
    if (in.i0 > in.i1 || in.j0 > in.j1) return kOk;
    bool done = false;
    with_rings(image, in, r1 - r0, c1 - c0,
               [&](const auto& rings) { done = one_pass_marked(image, in, r1 - r0, rings); });
    if (!done) one_pass_plain(image, in);
    return kOk;
}

int16_t image_thin_two_pass(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const Inner in = inner_of(r0, c0, r1, c1);
    bool done = false;
    with_rings(image, in, r1 - r0, c1 - c0,
               [&](const auto& rings) { done = two_pass_marked(image, in, r1 - r0, rings); });
    if (done) return kOk;
    return two_pass_plain(image, in, r1 - r0, c1 - c0) ? kOk : kNoWorkMemory;
}
