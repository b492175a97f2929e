// Boundary tracing, chain codes, polygons, Fourier descriptors and boundary
// features (see contours.h).
#include "ops/structure/contours.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ops/contract.h"
#include "ops/transforms/fft1d.h"
#include "ops/work_memory.h"

namespace {

static_assert(std::endian::native == std::endian::little, "the start search reads bytes as words");

// Row and column step of each direction code.
constexpr int kDr[4] = {0, -1, 0, 1};
constexpr int kDc[4] = {1, 0, -1, 0};

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Bit 7 of each byte of x that is zero is set; the lowest set bit marks the
// first zero byte (bits above it may be set wrongly, below it never).
inline uint64_t zero_bytes(uint64_t x) {
    return (x - kOnes) & ~x & kHighs;
}

inline uint64_t load8(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

// Bit 7 set in the bytes of x that are object: non-zero, or equal to 1.
template <bool kOnlyOnes>
inline uint64_t object_bytes(uint64_t x) {
    if constexpr (kOnlyOnes)
        return zero_bytes(x ^ kOnes);
    else
        return x;
}

template <bool kOnlyOnes>
inline bool is_object(uint8_t v) {
    if constexpr (kOnlyOnes)
        return v == 1;
    else
        return v != 0;
}

// The first object pixel of the row in columns c0..c1-1, or -1. Thirty-two
// bytes are tested at a time, then eight, then one.
template <bool kOnlyOnes>
int first_object_in_row(const uint8_t* row, int c0, int c1) {
    int c = c0;
    for (; c + 32 <= c1; c += 32) {
        const uint64_t a = object_bytes<kOnlyOnes>(load8(row + c));
        const uint64_t b = object_bytes<kOnlyOnes>(load8(row + c + 8));
        const uint64_t d = object_bytes<kOnlyOnes>(load8(row + c + 16));
        const uint64_t e = object_bytes<kOnlyOnes>(load8(row + c + 24));
        if ((a | b | d | e) != 0) break;
    }
    for (; c + 8 <= c1; c += 8) {
        const uint64_t x = object_bytes<kOnlyOnes>(load8(row + c));
        if (x != 0) return c + std::countr_zero(x) / 8;
    }
    for (; c < c1; ++c)
        if (is_object<kOnlyOnes>(row[c])) return c;
    return -1;
}

// The region's first object pixel in raster order.
template <bool kOnlyOnes>
bool find_start(uint8_t** image, int r0, int c0, int r1, int c1, int* sr, int* sc) {
    for (int r = r0; r < r1; ++r) {
        const int c = first_object_in_row<kOnlyOnes>(image[r], c0, c1);
        if (c >= 0) {
            *sr = r;
            *sc = c;
            return true;
        }
    }
    return false;
}

struct NoVisit {
    int16_t operator()(int, int) const { return 0; }
};

// The square-tracing walk from the start pixel (sr, sc). on_object(r, c)
// runs on every object pixel stood on, before the turn; on_step(d, r, c)
// after every step with its code and the pixel reached. A non-zero status
// from either ends the walk with that status.
template <bool kOnlyOnes, typename OnObject, typename OnStep>
int16_t walk(uint8_t** image, int r0, int c0, int r1, int c1, int sr, int sc, OnObject on_object,
             OnStep on_step) {
    const unsigned h = unsigned(r1 - r0), w = unsigned(c1 - c0);
    auto object = [&](int r, int c) {
        return unsigned(r - r0) < h && unsigned(c - c0) < w && is_object<kOnlyOnes>(image[r][c]);
    };
    const bool below = object(sr + 1, sc);
    int r = sr, c = sc, d = 0;
    for (;;) {
        // A branch, not a select: turns along a boundary follow patterns the
        // branch predictor learns, so the next pixel is read before this one
        // has arrived (the empty asm keeps the compiler from making the
        // branch a select).
        if (object(r, c)) {
            const int16_t st = on_object(r, c);
            if (st != kOk) return st;
            d = (d + 1) & 3;
            __asm__("" : "+r"(d));
        } else {
            d = (d + 3) & 3;
        }
        // kDr[d] and kDc[d] from two-bit fields of constants: shorter than a
        // table load on the walk's chain of dependent steps.
        r += int((0x91u >> (2 * d)) & 3) - 1;
        c += int((0x46u >> (2 * d)) & 3) - 1;
        // The ring around the region is the walk's frame.
        if (unsigned(r - r0 + 1) > h + 1 || unsigned(c - c0 + 1) > w + 1) return kTraceLeavesFrame;
        const int16_t st = on_step(d, r, c);
        if (st != kOk) return st;
        if (r == sr && c == sc && (d != 2 || !below)) return kOk;
    }
}

// The number of steps of the walk from (sr, sc), stopping early (with
// kTooManyPoints) once it reaches `limit`.
template <bool kOnlyOnes>
int16_t count_steps(uint8_t** image, int r0, int c0, int r1, int c1, int sr, int sc, int64_t limit,
                    int64_t* steps) {
    int64_t n = 0;
    const int16_t st =
        walk<kOnlyOnes>(image, r0, c0, r1, c1, sr, sc, NoVisit{},
                        [&](int, int, int) -> int16_t { return ++n >= limit ? kTooManyPoints : kOk; });
    *steps = n;
    return st;
}

}  // namespace

int16_t boundary_chain_code(uint8_t** image, CodeList* codes, int16_t* start_row, int16_t* start_col,
                            int32_t capacity, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (codes == nullptr || start_row == nullptr || start_col == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    list_clear(codes);
    int sr, sc;
    if (!find_start<false>(image, r0, c0, r1, c1, &sr, &sc)) return kNoObject;
    ListAppender<CodeNode> out(codes);
    if (!out.start()) return kNoWorkMemory;
    // The codes gather in a small buffer that goes into the list a run at a
    // time, so that making nodes stays off the walk's chain of steps.
    uint8_t run[256];
    int k = 0;
    auto flush = [&] {
        const bool ok = out.append_run(run, k);
        k = 0;
        return ok;
    };
    int64_t steps = 0;
    int16_t st = walk<false>(image, r0, c0, r1, c1, sr, sc, NoVisit{}, [&](int d, int, int) -> int16_t {
        if (++steps > capacity) return kTooManySteps;
        run[k++] = uint8_t(d);
        return k < 256 || flush() ? kOk : kNoWorkMemory;
    });
    if (st == kOk && !flush()) st = kNoWorkMemory;
    out.done();
    if (st != kOk) {
        list_free(codes);
        return st;
    }
    *start_row = int16_t(sr);
    *start_col = int16_t(sc);
    return kOk;
}

int16_t chain_code_draw(uint8_t** image, const CodeNode* first, const CodeNode* end, int16_t start_row,
                        int16_t start_col, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    auto in_frame = [&](int r, int c) { return r >= r0 - 1 && r <= r1 && c >= c0 - 1 && c <= c1; };
    if (!in_frame(start_row, start_col)) return kTraceLeavesFrame;
    int r = start_row, c = start_col;
    for (const CodeNode* n = first; n != nullptr && n != end; n = n->next) {
        if (n->value > 3) return kValueOutsideSet;
        r += kDr[n->value];
        c += kDc[n->value];
        if (!in_frame(r, c)) return kTraceLeavesFrame;
    }
    r = start_row;
    c = start_col;
    for (const CodeNode* n = first; n != nullptr && n != end; n = n->next) {
        r += kDr[n->value];
        c += kDc[n->value];
        if (r >= r0 && r < r1 && c >= c0 && c < c1) image[r][c] = 1;
    }
    return kOk;
}

int16_t chain_code_pack(const CodeNode* first, const CodeNode* end, CodeList* packed) {
    if (packed == nullptr) return kNullTable;
    list_clear(packed);
    unsigned byte = 0, k = 0;
    for (const CodeNode* n = first; n != nullptr && n != end; n = n->next) {
        byte |= unsigned(n->value & 3) << (2 * k);
        if (++k == 4) {
            if (list_append(packed, byte) != kOk) return kNoWorkMemory;
            byte = 0;
            k = 0;
        }
    }
    return kOk;
}

int16_t chain_code_unpack(const CodeNode* first, const CodeNode* end, CodeList* codes) {
    if (codes == nullptr) return kNullTable;
    list_clear(codes);
    for (const CodeNode* n = first; n != nullptr && n != end; n = n->next)
        for (int k = 0; k < 4; ++k)
            if (list_append(codes, (n->value >> (2 * k)) & 3) != kOk) return kNoWorkMemory;
    return kOk;
}

int16_t boundary_to_points(uint8_t** image, int32_t* points, int32_t* count, int32_t capacity, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (points == nullptr || count == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    int sr, sc;
    if (!find_start<false>(image, r0, c0, r1, c1, &sr, &sc)) return kNoObject;
    // Counted first, so that an array too small is refused before it is written.
    int64_t n = 0;
    const int16_t st = count_steps<false>(image, r0, c0, r1, c1, sr, sc, capacity, &n);
    if (st != kOk) return st;
    int32_t k = 0;
    walk<false>(image, r0, c0, r1, c1, sr, sc, NoVisit{}, [&](int, int r, int c) -> int16_t {
        points[++k] = point_of(r, c);
        return kOk;
    });
    *count = k;
    return kOk;
}

int16_t boundary_point_list(uint8_t** image, PointList* list, int16_t r0, int16_t c0, int16_t r1,
                            int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (list == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    list_clear(list);
    int sr, sc;
    if (!find_start<true>(image, r0, c0, r1, c1, &sr, &sc)) return kNoObject;
    ListAppender<PointNode> out(list);
    if (!out.start()) return kNoWorkMemory;
    const int16_t st = walk<true>(
        image, r0, c0, r1, c1, sr, sc,
        [&](int r, int c) -> int16_t { return out.append(point_of(r, c)) ? kOk : kNoWorkMemory; },
        [](int, int, int) -> int16_t { return kOk; });
    out.done();
    if (st != kOk) list_free(list);
    return st;
}

double point_line_distance(int32_t a, int32_t b, int32_t c) {
    const double ux = point_col(b) - point_col(a), uy = point_row(b) - point_row(a);
    const double vx = point_col(c) - point_col(a), vy = point_row(c) - point_row(a);
    const double dot = std::fabs(ux * vx + uy * vy);
    const double nu = std::sqrt(ux * ux + uy * uy);
    const double l = nu * std::sqrt(vx * vx + vy * vy);
    if (l == 0) return 0;
    if (dot / l > 1.0) return 0;
    return nu * std::cos(std::asin(dot / l));
}

int16_t polygon_split(const int32_t* points, PointList* list, int32_t n, double threshold) {
    if (points == nullptr || list == nullptr) return kNullTable;
    // Pending work in the order of the recursion: a run of points (first
    // index, length) to subdivide, or (index, 0), a point to append.
    struct Item {
        int32_t first, length;
    };
    WorkArray<Item> pending(n >= 5 ? std::size_t(n) + 2 : 0);
    if (n >= 5 && !pending) return kNoWorkMemory;
    if (n >= 1 && list->size == 0 && list_append(list, points[1]) != kOk) return kNoWorkMemory;
    if (n < 5) return kOk;
    std::size_t top = 0;
    pending[top++] = {1, n};
    while (top > 0) {
        const Item it = pending[--top];
        if (it.length == 0) {
            if (list_append(list, points[it.first]) != kOk) return kNoWorkMemory;
            continue;
        }
        // Points 3..length-2 of the run, against the line through its ends.
        const int32_t* p = points + it.first - 1;  // p[1..length]
        const int32_t a = p[1], c = p[it.length];
        double best = threshold;
        int32_t k = 0;
        for (int32_t i = 3; i <= it.length - 2; ++i) {
            const double dist = point_line_distance(a, p[i], c);
            if (dist > best) {  // the first of the furthest
                best = dist;
                k = i;
            }
        }
        if (k == 0) continue;
        // Subdivide 1..k, append k, subdivide k+1..length: pushed in reverse.
        if (it.length - k >= 5) pending[top++] = {it.first + k, it.length - k};
        pending[top++] = {it.first + k - 1, 0};
        if (k >= 5) pending[top++] = {it.first, k};
    }
    return kOk;
}

int16_t polygon_sequential(const int32_t* points, PointList* list, int32_t n, double threshold) {
    if (points == nullptr || list == nullptr) return kNullTable;
    if (n >= 1 && list->size == 0 && list_append(list, points[1]) != kOk) return kNoWorkMemory;
    for (int32_t s = 1; s < n;) {
        int32_t p = s + 1;
        for (;; ++p) {
            double largest = 0;
            for (int32_t i = s + 1; i < p; ++i)
                largest = std::max(largest, point_line_distance(points[s], points[i], points[p]));
            if (largest > threshold || p == n) break;
        }
        if (list_append(list, points[p]) != kOk) return kNoWorkMemory;
        s = p;
    }
    return kOk;
}

int16_t boundary_fourier(uint8_t** image, float* re, float* im, int32_t* count, int32_t m, int16_t r0,
                         int16_t c0, int16_t r1, int16_t c1) {
    if (image == nullptr || re == nullptr || im == nullptr) return kNullMatrix;
    if (count == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (m < 1 || m > kMaxFourierLength || !fft1d_size_valid(m)) return kNotPowerOfTwo;
    int sr, sc;
    if (!find_start<false>(image, r0, c0, r1, c1, &sr, &sc)) return kNoObject;
    int64_t n = 0;
    const int16_t st = count_steps<false>(image, r0, c0, r1, c1, sr, sc, int64_t(m) + 1, &n);
    if (st != kOk) return st;
    int32_t k = 0;
    walk<false>(image, r0, c0, r1, c1, sr, sc, NoVisit{}, [&](int, int r, int c) -> int16_t {
        re[k] = float(r);
        im[k] = float(c);
        ++k;
        return kOk;
    });
    for (int32_t i = k; i < m; ++i) re[i] = im[i] = 0.0f;
    const int16_t ft = fft1d(re, im, m, 1);
    if (ft != kOk) return ft;
    *count = k;
    return kOk;
}

int16_t boundary_from_fourier(float* re, float* im, uint8_t** image, int32_t count, int32_t m, int16_t r0,
                              int16_t c0, int16_t r1, int16_t c1) {
    if (re == nullptr || im == nullptr || image == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (m < 1 || m > kMaxFourierLength || !fft1d_size_valid(m)) return kNotPowerOfTwo;
    const int16_t st = fft1d(re, im, m, -1);
    if (st != kOk) return st;
    const int32_t n = std::clamp(count, int32_t(0), m);
    for (int32_t k = 0; k < n; ++k) {
        const double row = std::floor(double(re[k]) + 0.5), col = std::floor(double(im[k]) + 0.5);
        // Also false for NaN.
        if (row >= r0 && row < r1 && col >= c0 && col < c1) image[int(row)][int(col)] = 1;
    }
    return kOk;
}

double boundary_perimeter(const PointNode* first, const PointNode* end) {
    double sum = 0;
    if (first == nullptr || first == end) return 0;
    for (const PointNode* p = first; p->next != nullptr && p->next != end; p = p->next) {
        const double dr = point_row(p->next->value) - point_row(p->value);
        const double dc = point_col(p->next->value) - point_col(p->value);
        sum += std::sqrt(dr * dr + dc * dc);
    }
    return sum;
}

double boundary_bending_energy(const PointNode* first, const PointNode* end) {
    double sum = 0;
    if (first == nullptr || first == end) return 0;
    for (const PointNode* p = first; p->next != nullptr && p->next != end; p = p->next) {
        const PointNode* q = p->next;
        if (q->next == nullptr || q->next == end) break;
        const PointNode* r = q->next;
        const double dr = double(point_row(p->value)) + point_row(r->value) - 2.0 * point_row(q->value);
        const double dc = double(point_col(p->value)) + point_col(r->value) - 2.0 * point_col(q->value);
        sum += dr * dr + dc * dc;
    }
    return sum;
}

int16_t boundary_features(const PointNode* first, const PointNode* end, float* perimeter, float* bending,
                          float* norm_bending, float* compactness, float* norm_compactness, double area) {
    if (perimeter == nullptr || bending == nullptr || norm_bending == nullptr || compactness == nullptr ||
        norm_compactness == nullptr)
        return kNullTable;
    const double p = boundary_perimeter(first, end);
    const double e = boundary_bending_energy(first, end);
    const double c = area != 0 ? p * p / (area * 12.56636) : 0.0;
    *perimeter = float(p);
    *bending = p != 0 ? float(e / p) : 0.0f;
    *norm_bending = e * p != 0 ? float(1.0 - 39.4783509124 / (e * p)) : 0.0f;
    *compactness = float(c);
    *norm_compactness = c != 0 ? float(1.0 - 1.0 / c) : 0.0f;
    return kOk;
}
