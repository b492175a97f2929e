// Run-length matrix and its statistics; see run_length.h.
//
// The counts are kept in a length-major table of 32-bit counters (length k
// outer, level g inner) while the region is walked: the short runs that make
// up most of an image then share a few cache lines, where the rows of M lie
// 2 K bytes apart and fall into a few cache sets. At the end the table is
// held at 32767 and transposed into M.
//
// Every pixel takes the same steps, without a branch on whether its run
// ends there: the counter of its run's length so far gets "ends" (0 or 1)
// added and the start of the run moves on when it ends. Lines across the
// rows (90, 45 and 135 degrees) are walked row by row, each line keeping the
// row its current run started on, so every step reads two neighbouring rows
// in order. The order in which runs are counted does not change a count.
#include "ops/segmentation/run_length.h"

#include <algorithm>
#include <cstddef>

#include "ops/contract.h"
#include "ops/work_memory.h"

namespace {

constexpr int kLevels = 256;
constexpr uint32_t kMaxCount = 32767;

// Direction 0: every row of the region is a line; t[(n - 1) * 256 + g]
// counts the runs of level g and length n.
void count_rows(uint8_t** src, int r0, int c0, int r1, int c1, uint32_t* t) {
    const int w = c1 - c0;
    for (int i = r0; i < r1; ++i) {
        const uint8_t* p = src[i] + c0;
        int32_t start = 0;
        for (int j = 0; j + 1 < w; ++j) {
            const uint32_t ends = p[j] != p[j + 1] ? 1u : 0u;
            t[(j - start) * kLevels + p[j]] += ends;
            start += int32_t(-ends & uint32_t(j + 1 - start));
        }
        ++t[(w - 1 - start) * kLevels + p[w - 1]];
    }
}

// Lines that cross the rows, walked downward: the pixel below (y, x) on the
// line is (y + 1, x + S): S = 0 for 90 degrees (columns), -1 for 45 and +1
// for 135 degrees (diagonals). `start` holds, for each line, the row (from
// r0) its current run started on: h + w - 1 diagonals, or w columns.
template <int S>
void count_lines(uint8_t** src, int r0, int c0, int r1, int c1, uint32_t* t, int32_t* start) {
    const int h = r1 - r0;
    const int w = c1 - c0;
    // Line d of a diagonal direction starts on row max(0, d - (w - 1)).
    const int lines = S == 0 ? w : h + w - 1;
    for (int d = 0; d < lines; ++d) start[d] = S == 0 ? 0 : std::max(0, d - (w - 1));
    // The pixel (y, x) is on line d = x (S = 0), y + x (S = -1) or
    // y - x + w - 1 (S = +1): st[x] or st[-x] below.
    constexpr int kSign = S > 0 ? -1 : 1;
    // The one pixel of a row whose neighbour below is outside: x = 0 for
    // 45 degrees, x = w - 1 for 135 degrees.
    const int x0 = S < 0 ? 1 : 0;
    const int x1 = S > 0 ? w - 1 : w;
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = src[r0 + y] + c0;
        int32_t* st = S == 0 ? start : (S < 0 ? start + y : start + y + (w - 1));
        auto end_run = [&](int x) {
            int32_t& s = st[kSign * x];
            ++t[(y - s) * kLevels + p[x]];
            s = y + 1;
        };
        if (y + 1 == h) {
            for (int x = 0; x < w; ++x) end_run(x);
            continue;
        }
        const uint8_t* below = src[r0 + y + 1] + c0;
        if (S < 0) end_run(0);
        for (int x = x0; x < x1; ++x) {
            const uint32_t ends = p[x] != below[x + S] ? 1u : 0u;
            int32_t& s = st[kSign * x];
            t[(y - s) * kLevels + p[x]] += ends;
            s += int32_t(-ends & uint32_t(y + 1 - s));
        }
        if (S > 0) end_run(w - 1);
    }
}

// The double sum and the four weighted sums, each in row-major order of
// the plain definition; blocks of zero counts are skipped, as their terms
// are zeros that change no sum.
struct RunSums {
    double s = 0, sre = 0, lre = 0, gld = 0, rld = 0;
};

RunSums run_sums(int16_t** M) {
    const int K = run_length_columns();
    RunSums r;
    constexpr int kBlock = 16;
    for (int g = 0; g < kLevels; ++g) {
        const int16_t* m = M[g];
        int64_t row = 0;
        int k0 = 0;
        for (; k0 + kBlock <= K; k0 += kBlock) {
            int32_t any = 0, sum = 0;
            for (int k = k0; k < k0 + kBlock; ++k) {
                any |= m[k];
                sum += m[k];
            }
            if (any == 0) continue;
            row += sum;
            for (int k = k0; k < k0 + kBlock; ++k) {
                const double v = m[k];
                const double n2 = double(int64_t(k + 1) * (k + 1));
                r.sre = r.sre + v / n2;
                r.lre = r.lre + v * n2;
            }
        }
        for (int k = k0; k < K; ++k) {
            const double v = m[k];
            const double n2 = double(int64_t(k + 1) * (k + 1));
            row += m[k];
            r.sre = r.sre + v / n2;
            r.lre = r.lre + v * n2;
        }
        r.s = r.s + double(row);
        r.gld = r.gld + double(row) * double(row);
    }
    // Column sums, a block of columns at a time down all rows.
    constexpr int kColumns = 1024;
    int32_t column[kColumns];
    for (int k0 = 0; k0 < K; k0 += kColumns) {
        const int n = std::min(kColumns, K - k0);
        std::fill(column, column + n, 0);
        for (int g = 0; g < kLevels; ++g) {
            const int16_t* m = M[g] + k0;
            for (int k = 0; k < n; ++k) column[k] += m[k];
        }
        for (int k = 0; k < n; ++k) r.rld = r.rld + double(column[k]) * double(column[k]);
    }
    return r;
}

}  // namespace

int run_length_columns() {
    const OperationLimits& lim = operation_limits();
    return std::max<int>(lim.rows, lim.cols);
}

int16_t run_length_matrix(uint8_t** src, int16_t** M, int16_t direction, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1) {
    if (src == nullptr || M == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (direction != 0 && direction != 45 && direction != 90 && direction != 135) return kValueOutsideSet;
    const int h = r1 - r0;
    const int w = c1 - c0;
    const bool empty = h == 0 || w == 0;
    // The longest run the region holds in this direction.
    const int longest = empty ? 0 : direction == 0 ? w : direction == 90 ? h : std::min(h, w);
    const int lines = direction == 0 ? 0 : direction == 90 ? w : h + w - 1;
    const std::size_t cells = std::size_t(longest) * kLevels;
    WorkArray<uint32_t> table(cells + 1);
    WorkArray<int32_t> starts(std::size_t(lines) + 1);
    if (!table || !starts) return kNoWorkMemory;
    uint32_t* t = table.get();
    int32_t* start = starts.get();
    std::fill(t, t + cells, 0u);
    if (!empty) {
        switch (direction) {
            case 0:
                count_rows(src, r0, c0, r1, c1, t);
                break;
            case 90:
                count_lines<0>(src, r0, c0, r1, c1, t, start);
                break;
            case 45:
                count_lines<-1>(src, r0, c0, r1, c1, t, start);
                break;
            default:
                count_lines<1>(src, r0, c0, r1, c1, t, start);
                break;
        }
    }
    // Held at 32767 and transposed, 16 levels at a time so that each
    // counter row of the table is read once.
    const int K = run_length_columns();
    bool saturated = false;
    constexpr int kTile = 16;
    for (int g0 = 0; g0 < kLevels; g0 += kTile) {
        for (int k = 0; k < longest; ++k) {
            const uint32_t* counts = t + std::size_t(k) * kLevels + g0;
            for (int q = 0; q < kTile; ++q) {
                const uint32_t v = counts[q];
                saturated |= v > kMaxCount;
                M[g0 + q][k] = int16_t(std::min(v, kMaxCount));
            }
        }
    }
    for (int g = 0; g < kLevels; ++g) std::fill(M[g] + longest, M[g] + K, int16_t(0));
    return saturated ? kRunCountSaturated : kOk;
}

double rl_double_sum(int16_t** M) {
    return run_sums(M).s;
}

void rl_parameters(int16_t** M, double out[6]) {
    const RunSums r = run_sums(M);
    const OperationLimits& lim = operation_limits();
    const double pixels = double(lim.cols) * double(lim.rows);
    const bool none = r.s == 0.0;
    out[0] = r.s;
    out[1] = none ? 0.0 : r.sre / r.s;
    out[2] = none ? 0.0 : r.lre / r.s;
    out[3] = none ? 0.0 : r.gld / r.s;
    out[4] = none ? 0.0 : r.rld / r.s;
    out[5] = none || pixels == 0.0 ? 0.0 : r.s / pixels;
}

namespace {

double rl_one(int16_t** M, int which) {
    double out[6];
    rl_parameters(M, out);
    return out[which];
}

}  // namespace

double rl_short_run_emphasis(int16_t** M) {
    return rl_one(M, 1);
}
double rl_long_run_emphasis(int16_t** M) {
    return rl_one(M, 2);
}
double rl_grey_level_distribution(int16_t** M) {
    return rl_one(M, 3);
}
double rl_run_length_distribution(int16_t** M) {
    return rl_one(M, 4);
}
double rl_run_percentage(int16_t** M) {
    return rl_one(M, 5);
}
