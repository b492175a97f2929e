#include "ops/structure/thinning.h"

#include <array>
#include <cstddef>
#include <cstdint>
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
    std::size_t word(int i, int j) const {
        return std::size_t(i - r0) * std::size_t(words) + std::size_t((j - c0) >> 6);
    }
    uint64_t bit(int j) const { return uint64_t{1} << ((j - c0) & 63); }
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

// ---- One pass

// A pixel's removability changes only when a neighbour changes, so after the
// first scan only the neighbours of deletions are looked at again: those the
// scan has already passed in the next scan, those still ahead in this one.
// The pixels deleted, and their order, are those of full scans. False when the
// marks cannot be had.
bool one_pass_marked(uint8_t** m, const Inner& in, int rows) {
    const std::size_t n = std::size_t(rows) * std::size_t(in.words);
    uint64_t* store = new (std::nothrow) uint64_t[2 * n]();
    if (store == nullptr) return false;
    uint64_t* ahead = store;      // this scan
    uint64_t* again = store + n;  // the next scan
    auto mark = [&](uint64_t* marks, int i, int j) {
        if (in.holds(i, j) && m[i][j] == 1) marks[in.word(i, j)] |= in.bit(j);
    };
    auto remove = [&](int i, int j, bool later_too) {
        m[i][j] = 0;
        mark(again, i - 1, j - 1);
        mark(again, i - 1, j);
        mark(again, i - 1, j + 1);
        mark(again, i, j - 1);
        if (!later_too) return;
        mark(ahead, i, j + 1);
        mark(ahead, i + 1, j - 1);
        mark(ahead, i + 1, j);
        mark(ahead, i + 1, j + 1);
    };
    bool deleted = false;
    for (int i = in.i0; i <= in.i1; ++i) {
        const uint8_t* row = m[i];
        for (int j = in.j0; j <= in.j1; ++j) {
            if (row[j] == 1 && (pixel_class(m, i, j) & kRemovable)) {
                remove(i, j, false);
                deleted = true;
            }
        }
    }
    while (deleted) {
        std::swap(ahead, again);  // `again` is empty: every mark of a scan is consumed
        deleted = false;
        for_each_mark(ahead, in, [&](int i, int j) {
            if (m[i][j] == 1 && (pixel_class(m, i, j) & kRemovable)) {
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
// deletions. Deletions are kept as (row << 16 | column) offsets in the region.
// False when the work storage cannot be had.
bool two_pass_marked(uint8_t** m, const Inner& in, int rows) {
    std::size_t objects = 0;
    for (int i = in.i0; i <= in.i1; ++i)
        for (int j = in.j0; j <= in.j1; ++j) objects += m[i][j] == 1;
    if (objects == 0) return true;
    const std::size_t n = std::size_t(rows) * std::size_t(in.words);
    uint64_t* marks = new (std::nothrow) uint64_t[n]();
    uint32_t* lists = new (std::nothrow) uint32_t[3 * objects];
    if (marks == nullptr || lists == nullptr) {
        delete[] marks;
        delete[] lists;
        return false;
    }
    uint32_t* older = lists;           // deletions two scans back
    uint32_t* last = lists + objects;  // deletions of the scan before
    uint32_t* now = lists + 2 * objects;
    std::size_t older_count = 0, last_count = 0;
    auto mark_block = [&](uint32_t p) {
        const int i = in.r0 + int(p >> 16), j = in.c0 + int(p & 0xFFFFu);
        for (int y = i - 1; y <= i + 1; ++y)
            for (int x = j - 1; x <= j + 1; ++x)
                if (in.holds(y, x) && m[y][x] == 1) marks[in.word(y, x)] |= in.bit(x);
    };
    for (int scan = 0, sub = 1;; ++scan, sub ^= 1) {
        const uint8_t test = sub_iteration_test(sub);
        std::size_t count = 0;
        auto look = [&](int i, int j) {
            if (m[i][j] == 1 && (pixel_class(m, i, j) & test))
                now[count++] = uint32_t(i - in.r0) << 16 | uint32_t(j - in.c0);
        };
        if (scan < 2) {
            for (int i = in.i0; i <= in.i1; ++i)
                for (int j = in.j0; j <= in.j1; ++j) look(i, j);
        } else {
            for (std::size_t k = 0; k < older_count; ++k) mark_block(older[k]);
            for (std::size_t k = 0; k < last_count; ++k) mark_block(last[k]);
            for_each_mark(marks, in, look);
        }
        if (count == 0) break;
        for (std::size_t k = 0; k < count; ++k)
            m[in.r0 + int(now[k] >> 16)][in.c0 + int(now[k] & 0xFFFFu)] = 0;
        uint32_t* spare = older;
        older = last;
        older_count = last_count;
        last = now;
        last_count = count;
        now = spare;
    }
    delete[] marks;
    delete[] lists;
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

}  // namespace

int16_t image_thin_one_pass(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const Inner in = inner_of(r0, c0, r1, c1);
    if (in.i0 > in.i1 || in.j0 > in.j1) return kOk;
    if (!one_pass_marked(image, in, r1 - r0)) one_pass_plain(image, in);
    return kOk;
}

int16_t image_thin_two_pass(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const Inner in = inner_of(r0, c0, r1, c1);
    if (two_pass_marked(image, in, r1 - r0)) return kOk;
    return two_pass_plain(image, in, r1 - r0, c1 - c0) ? kOk : kNoWorkMemory;
}
