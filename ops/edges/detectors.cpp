#include "ops/edges/detectors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "ops/contract.h"
#include "ops/parallel.h"

namespace {

using Mask = int[9];

const Mask kLaplace = {0, 1, 0, 1, -4, 1, 0, 1, 0};
const Mask kPoint = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
const Mask kCompass[4] = {
    {-1, -1, -1, 0, 0, 0, 1, 1, 1},
    {-1, -1, 0, -1, 0, 1, 0, 1, 1},
    {-1, 0, 1, -1, 0, 1, -1, 0, 1},
    {0, -1, -1, 1, 0, -1, 1, 1, 0},
};
const Mask kLine[4] = {
    {-1, -1, -1, 2, 2, 2, -1, -1, -1},
    {-1, -1, 2, -1, 2, -1, 2, -1, -1},
    {-1, 2, -1, -1, 2, -1, -1, 2, -1},
    {2, -1, -1, -1, 2, -1, -1, -1, 2},
};

inline uint8_t limit(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline uint8_t cap(int v) {
    return uint8_t(v > 255 ? 255 : v);
}

int16_t check(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    return kOk;
}

// Index of a direction in the mask tables, or -1.
int direction_index(int16_t direction) {
    switch (direction) {
        case 0:
            return 0;
        case 45:
            return 1;
        case 90:
            return 2;
        case 135:
            return 3;
        default:
            return -1;
    }
}

// About the picoseconds per pixel of a 3 x 3 detector and of the range on
// one thread, for the decision whether a region is worth cutting into bands.
constexpr int64_t kDetectorPs = 300;
constexpr int64_t kRangePs = 200;

// True when a row the routine writes may be a row it reads (the same
// buffer, maybe through another row-pointer array, or rows shared in any
// other way): the plain procedure then gives the result of the scan.
bool shares_rows(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1) {
    return !rows_apart(src, dst, r0, r1, c0, c1);
}

// One output row from three source rows none of which it overlaps: the
// compiler vectorises the loop with f inlined.
template <typename F>
void inner_row(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
               uint8_t* __restrict d, int j0, int j1, F f) {
    for (int j = j0; j < j1; ++j) d[j] = f(up, mid, down, j);
}

// Runs f(up, mid, down, j) -> pixel over the inner part of the region. With
// src == dst the rows are read afresh for every pixel, so a neighbourhood
// sees the pixels already replaced above and to the left. Between buffers
// that share no row, every row depends on the source only: the rows go in
// bands on all threads.
template <typename F>
void for_each_inner(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1, F f) {
    if (r1 - r0 < 3 || c1 - c0 < 3) return;
    if (!shares_rows(src, dst, r0, c0, r1, c1)) {
        parallel_rows(r0 + 1, r1 - 1, work_ns(int64_t(r1 - r0) * (c1 - c0), kDetectorPs),
                      [&](int i0, int i1) {
                          for (int i = i0; i < i1; ++i)
                              inner_row(src[i - 1], src[i], src[i + 1], dst[i], c0 + 1, c1 - 1, f);
                      });
        return;
    }
    for (int i = r0 + 1; i < r1 - 1; ++i) {
        const uint8_t* up = src[i - 1];
        const uint8_t* mid = src[i];
        const uint8_t* down = src[i + 1];
        uint8_t* d = dst[i];
        for (int j = c0 + 1; j < c1 - 1; ++j) d[j] = f(up, mid, down, j);
    }
}

inline int response(const Mask& m, const uint8_t* up, const uint8_t* mid, const uint8_t* down, int j) {
    return m[0] * up[j - 1] + m[1] * up[j] + m[2] * up[j + 1] + m[3] * mid[j - 1] + m[4] * mid[j] +
           m[5] * mid[j + 1] + m[6] * down[j - 1] + m[7] * down[j] + m[8] * down[j + 1];
}

// True when columns c0..c1-1 of two rows share memory. A fast path that
// handles an output row as a whole is exact only when its output row does not
// overlap the rows it reads; the plain scan serves the other rows.
bool rows_overlap(const uint8_t* a, const uint8_t* b, int c0, int c1) {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return x + std::uintptr_t(c0) < y + std::uintptr_t(c1) && y + std::uintptr_t(c0) < x + std::uintptr_t(c1);
}

// Sobel over one output row with no aliasing between the rows: the
// derivatives are formed in 16-bit lanes, which the compiler vectorises.
void sobel_row(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
               uint8_t* __restrict d, int j0, int j1) {
    for (int j = j0; j < j1; ++j) {
        const int16_t gy =
            int16_t((down[j - 1] + 2 * down[j] + down[j + 1]) - (up[j - 1] + 2 * up[j] + up[j + 1]));
        const int16_t gx =
            int16_t((up[j + 1] - up[j - 1]) + 2 * (mid[j + 1] - mid[j - 1]) + (down[j + 1] - down[j - 1]));
        const int16_t ax = int16_t(gx < 0 ? -gx : gx);
        const int16_t ay = int16_t(gy < 0 ? -gy : gy);
        const int16_t s = int16_t(ax + ay);
        d[j] = uint8_t(s > 255 ? 255 : s);
    }
}

// Range of one window in the plain order: start from the centre pixel and
// run over the whole window.
inline uint8_t window_range(uint8_t** src, int i, int j, int h, int w) {
    uint8_t mx = src[i][j];
    uint8_t mn = mx;
    const int top = i - h / 2;
    const int left = j - w / 2;
    for (int p = top; p < top + h; ++p)
        for (int q = left; q < left + w; ++q) {
            const uint8_t v = src[p][q];
            if (v > mx) mx = v;
            if (v < mn) mn = v;
        }
    return uint8_t(mx - mn);
}

// Range row by row: the column maxima and minima over the window's rows
// first, then the maxima and minima of W of them. The same window values are
// compared, so the result equals the plain procedure's. Returns false, leaving
// the work to the plain scan, when the column storage cannot be had.
bool range_separable(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1) {
    const int n = c1 - c0;
    // Between buffers that share no row, bands of rows on all threads, each
    // with column storage of its own.
    const bool apart = !shares_rows(src, dst, r0, c0, r1, c1);
    const int first = r0 + h / 2, end = r1 - h / 2;
    const int bands = apart ? band_count(end - first, work_ns(int64_t(end - first) * n, kRangePs)) : 1;
    uint8_t* columns = new (std::nothrow) uint8_t[2 * std::size_t(n) * std::size_t(band_slots(bands))];
    if (columns == nullptr) return false;
    run_bands(bands, first, end, [&](int slot, int i0, int i1) {
        uint8_t* colmax = columns + 2 * std::size_t(n) * std::size_t(slot);
        uint8_t* colmin = colmax + n;
        for (int i = i0; i < i1; ++i) {
            const int top = i - h / 2;
            uint8_t* d = dst[i];
            bool overlap = false;
            for (int p = top; p < top + h; ++p) overlap = overlap || rows_overlap(d, src[p], c0, c1);
            if (overlap) {
                for (int j = c0 + w / 2; j < c1 - w / 2; ++j) d[j] = window_range(src, i, j, h, w);
                continue;
            }
            for (int k = 0; k < n; ++k) colmax[k] = colmin[k] = src[top][c0 + k];
            for (int p = top + 1; p < top + h; ++p) {
                const uint8_t* s = src[p] + c0;
                for (int k = 0; k < n; ++k) {
                    colmax[k] = std::max(colmax[k], s[k]);
                    colmin[k] = std::min(colmin[k], s[k]);
                }
            }
            for (int j = c0 + w / 2; j < c1 - w / 2; ++j) {
                const int left = j - w / 2 - c0;
                uint8_t mx = colmax[left];
                uint8_t mn = colmin[left];
                for (int q = left + 1; q < left + w; ++q) {
                    mx = std::max(mx, colmax[q]);
                    mn = std::min(mn, colmin[q]);
                }
                d[j] = uint8_t(mx - mn);
            }
        }
    });
    delete[] columns;
    return true;
}

template <typename F>
int16_t run_3x3(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1, F f) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    for_each_inner(src, dst, r0, c0, r1, c1, f);
    return kOk;
}

}  // namespace

int16_t image_laplace(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return run_3x3(src, dst, r0, c0, r1, c1, [](const uint8_t* u, const uint8_t* m, const uint8_t* d, int j) {
        return limit(response(kLaplace, u, m, d, j));
    });
}

int16_t image_point_detect(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return run_3x3(src, dst, r0, c0, r1, c1, [](const uint8_t* u, const uint8_t* m, const uint8_t* d, int j) {
        return limit(response(kPoint, u, m, d, j));
    });
}

int16_t image_prewitt(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return run_3x3(src, dst, r0, c0, r1, c1, [](const uint8_t* u, const uint8_t* m, const uint8_t* d, int j) {
        return cap(std::abs(response(kCompass[0], u, m, d, j)) + std::abs(response(kCompass[2], u, m, d, j)));
    });
}

int16_t image_roberts(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return run_3x3(src, dst, r0, c0, r1, c1, [](const uint8_t*, const uint8_t* m, const uint8_t* d, int j) {
        return cap(std::abs(m[j] - d[j + 1]) + std::abs(m[j + 1] - d[j]));
    });
}

int16_t image_sobel(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    if (r1 - r0 >= 3 && !shares_rows(src, dst, r0, c0, r1, c1)) {
        parallel_rows(r0 + 1, r1 - 1, work_ns(int64_t(r1 - r0) * (c1 - c0), kDetectorPs),
                      [&](int i0, int i1) {
                          for (int i = i0; i < i1; ++i)
                              sobel_row(src[i - 1], src[i], src[i + 1], dst[i], c0 + 1, c1 - 1);
                      });
        return kOk;
    }
    for (int i = r0 + 1; i < r1 - 1; ++i) {
        const uint8_t* up = src[i - 1];
        const uint8_t* mid = src[i];
        const uint8_t* down = src[i + 1];
        uint8_t* d = dst[i];
        if (rows_overlap(d, up, c0, c1) || rows_overlap(d, mid, c0, c1) || rows_overlap(d, down, c0, c1)) {
            for (int j = c0 + 1; j < c1 - 1; ++j) d[j] = sobel_pixel(up, mid, down, j);
        } else {
            sobel_row(up, mid, down, d, c0 + 1, c1 - 1);
        }
    }
    return kOk;
}

int16_t image_compass(uint8_t** src, uint8_t** dst, int16_t direction, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    const int k = direction_index(direction);
    if (k < 0) return kBadDirection;
    const Mask& mask = kCompass[k];
    for_each_inner(src, dst, r0, c0, r1, c1,
                   [&](const uint8_t* u, const uint8_t* m, const uint8_t* d, int j) {
                       return cap(std::abs(response(mask, u, m, d, j)));
                   });
    return kOk;
}

int16_t image_line_detect(uint8_t** src, uint8_t** dst, int16_t direction, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    const int k = direction_index(direction);
    if (k < 0) return kBadDirection;
    const Mask& mask = kLine[k];
    for_each_inner(src, dst, r0, c0, r1, c1,
                   [&](const uint8_t* u, const uint8_t* m, const uint8_t* d, int j) {
                       return limit(response(mask, u, m, d, j));
                   });
    return kOk;
}

int16_t image_range(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0, int16_t r1,
                    int16_t c1) {
    if (int16_t s = check(src, dst, r0, c0, r1, c1)) return s;
    const OperationLimits& lim = operation_limits();
    if (h < 3 || w < 3 || (r1 - r0) / 2 < h || (c1 - c0) / 2 < w || h > lim.window_rows ||
        w > lim.window_cols)
        return kBadWindowSize;
    if (range_separable(src, dst, h, w, r0, c0, r1, c1)) return kOk;
    for (int i = r0 + h / 2; i < r1 - h / 2; ++i)
        for (int j = c0 + w / 2; j < c1 - w / 2; ++j) dst[i][j] = window_range(src, i, j, h, w);
    return kOk;
}
