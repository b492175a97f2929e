#include "ops/edges/hough.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/edges/hough.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef VELTRA_HOUGH_SHARED
#define VELTRA_HOUGH_SHARED
namespace veltra_hough {

// The constants of one vote: rho = b x + a y, then
// j = floor((rho + d) / two_d * scale + 0.5), scale = R - 1, limited to 0 .. last.
struct Vote {
    float a, b, d, two_d, scale;
    int32_t last;
};

// floor of this is the bin, before it is limited.
inline float vote_value(const Vote& v, float x, float y) {
    const float rho = v.b * x + v.a * y;
    return (rho + v.d) / v.two_d * v.scale + 0.5f;
}

// One vote in scalar arithmetic, the operations in the order the vector code
// does them.
inline int32_t vote_bin(const Vote& v, float x, float y) {
    const float t = vote_value(v, x, y);
    if (!(t >= 0.0f)) return 0;
    if (t >= float(v.last)) return v.last;
    return int32_t(t);
}

}  // namespace veltra_hough
#endif

HWY_BEFORE_NAMESPACE();
namespace veltra_hough {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The bins of n pixels for one angle; limited to 0 .. last unless the caller
// knows them to lie there.
void vote_bins(const Vote& v, const float* xs, const float* ys, int n, int32_t* bins, bool limit) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const int lanes = int(hn::Lanes(df));
    const auto a = hn::Set(df, v.a), b = hn::Set(df, v.b), d = hn::Set(df, v.d), two_d = hn::Set(df, v.two_d);
    const auto scale = hn::Set(df, v.scale), half = hn::Set(df, 0.5f), zero = hn::Zero(df);
    const auto last = hn::Set(df, float(v.last));
    auto value = [&](int k) {
        const auto rho = hn::Add(hn::Mul(b, hn::LoadU(df, xs + k)), hn::Mul(a, hn::LoadU(df, ys + k)));
        return hn::Add(hn::Mul(hn::Div(hn::Add(rho, d), two_d), scale), half);
    };
    if (limit) {
        for (; i + lanes <= n; i += lanes) {
            // Limited before converting, as the scalar vote is; a NaN goes to 0.
            const auto t = value(i);
            hn::StoreU(hn::ConvertTo(di, hn::IfThenElse(hn::Ge(t, zero), hn::Min(t, last), zero)), di,
                       bins + i);
        }
    } else {
        for (; i + lanes <= n; i += lanes) hn::StoreU(hn::ConvertTo(di, value(i)), di, bins + i);
    }
#else
    (void)limit;
#endif
    for (; i < n; ++i) bins[i] = vote_bin(v, xs[i], ys[i]);
}

// The coordinates of the pixels equal to 1, rows first, into xs and ys (null:
// only counted). Returns their number.
std::size_t gather_ones(uint8_t** image, int rows, int cols, float* xs, float* ys) {
    std::size_t n = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = image[y];
        int x = 0;
#if HWY_TARGET != HWY_SCALAR
        // 64 pixels at a time: their mask bits in one word.
        const hn::ScalableTag<uint8_t> d8;
        const int lanes = int(hn::Lanes(d8));
        const auto one = hn::Set(d8, uint8_t(1));
        if (lanes <= 64) {
            for (; x + 64 <= cols; x += 64) {
                uint8_t bits[8];
                for (int g = 0; g < 64; g += lanes)
                    hn::StoreMaskBits(d8, hn::Eq(hn::LoadU(d8, row + x + g), one), bits + g / 8);
                uint64_t word;
                std::memcpy(&word, bits, sizeof word);
                if (xs == nullptr) {
                    n += std::size_t(__builtin_popcountll(word));
                    continue;
                }
                for (; word != 0; word &= word - 1) {
                    xs[n] = float(x + __builtin_ctzll(word));
                    ys[n] = float(y);
                    ++n;
                }
            }
        }
#endif
        for (; x < cols; ++x) {
            if (row[x] != 1) continue;
            if (xs != nullptr) {
                xs[n] = float(x);
                ys[n] = float(y);
            }
            ++n;
        }
    }
    return n;
}

// row[j] = the sum of the copies at j, and the copies cleared, for j in lo .. hi.
void combine_copies(int32_t* const* copies, int copy_count, int32_t* row, int lo, int hi) {
    int j = lo;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int32_t> di;
    const int lanes = int(hn::Lanes(di));
    const auto zero = hn::Zero(di);
    for (; j + lanes <= hi + 1; j += lanes) {
        auto sum = zero;
        for (int q = 0; q < copy_count; ++q) {
            sum = hn::Add(sum, hn::LoadU(di, copies[q] + j));
            hn::StoreU(zero, di, copies[q] + j);
        }
        hn::StoreU(sum, di, row + j);
    }
#endif
    for (; j <= hi; ++j) {
        int32_t sum = 0;
        for (int q = 0; q < copy_count; ++q) {
            sum += copies[q][j];
            copies[q][j] = 0;
        }
        row[j] = sum;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_hough
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_hough {
HWY_EXPORT(vote_bins);
HWY_EXPORT(gather_ones);
HWY_EXPORT(combine_copies);
}  // namespace veltra_hough

namespace {

using veltra_hough::Vote;

constexpr float kDegreeToRadian = 0.017453f;

float diagonal(int rows, int cols) {
    return float(std::sqrt(double(int64_t(rows) * rows + int64_t(cols) * cols)));
}

Vote vote_of(const float* a, const float* b, int k, int bins, float d) {
    return {a[k], b[k], d, 2.0f * d, float(bins - 1), bins - 1};
}

// Pixels gathered per block of the coordinate list, and the copies of an
// accumulator row the votes are spread over: neighbouring pixels often fall in
// the same bin, and increments of one counter in a row would wait on each other.
constexpr int kBlock = 1024;
constexpr int kCopies = 4;

// The bins an angle's votes can reach: those of the corners of the pixels'
// bounding box, since rho and the bin grow or shrink steadily with x and
// with y (every operation of a vote is monotonic, in single precision too).
// False when a corner's bin is not a number or lies outside 0 .. R-1 (tables
// not made by hough_tables): the votes are then limited one by one.
bool corner_bins(const Vote& v, float x0, float x1, float y0, float y1, int* lo, int* hi) {
    const float corner[4] = {veltra_hough::vote_value(v, x0, y0), veltra_hough::vote_value(v, x1, y0),
                             veltra_hough::vote_value(v, x0, y1), veltra_hough::vote_value(v, x1, y1)};
    float least = corner[0], most = corner[0];
    for (float t : corner) {
        if (!(t >= 0.0f && t < float(v.last + 1))) return false;
        least = t < least ? t : least;
        most = t > most ? t : most;
    }
    *lo = int(least);
    *hi = int(most);
    return true;
}

// The votes from a list of the object pixels' coordinates, angle by angle.
// False when the work storage cannot be had.
bool accumulate_listed(uint8_t** image, int32_t** acc, int angles, int bins, int rows, int cols,
                       const float* a, const float* b) {
    const std::size_t n =
        HWY_DYNAMIC_DISPATCH(veltra_hough::gather_ones)(image, rows, cols, nullptr, nullptr);
    float* coords = new (std::nothrow) float[2 * n + 1];
    int32_t* copies = new (std::nothrow) int32_t[std::size_t(kCopies) * std::size_t(bins)]();
    if (coords == nullptr || copies == nullptr) {
        delete[] coords;
        delete[] copies;
        return false;
    }
    float* xs = coords;
    float* ys = coords + n;
    HWY_DYNAMIC_DISPATCH(veltra_hough::gather_ones)(image, rows, cols, xs, ys);
    float x0 = 0, x1 = 0;
    for (std::size_t k = 0; k < n; ++k) {
        x0 = k == 0 || xs[k] < x0 ? xs[k] : x0;
        x1 = k == 0 || xs[k] > x1 ? xs[k] : x1;
    }
    const float y0 = n > 0 ? ys[0] : 0, y1 = n > 0 ? ys[n - 1] : 0;
    const float d = diagonal(rows, cols);
    int32_t block[kBlock];
    int32_t* c[kCopies];
    for (int q = 0; q < kCopies; ++q) c[q] = copies + std::size_t(q) * std::size_t(bins);
    for (int t = 0; t < angles; ++t) {
        const Vote v = vote_of(a, b, t, bins, d);
        int lo = 0, hi = bins - 1;
        const bool inside = corner_bins(v, x0, x1, y0, y1, &lo, &hi);
        if (!inside) lo = 0, hi = bins - 1;
        for (std::size_t i0 = 0; i0 < n; i0 += kBlock) {
            const int m = int(n - i0 < std::size_t(kBlock) ? n - i0 : std::size_t(kBlock));
            HWY_DYNAMIC_DISPATCH(veltra_hough::vote_bins)(v, xs + i0, ys + i0, m, block, !inside);
            int i = 0;
            for (; i + kCopies <= m; i += kCopies) {
                ++c[0][block[i]];
                ++c[1][block[i + 1]];
                ++c[2][block[i + 2]];
                ++c[3][block[i + 3]];
            }
            for (; i < m; ++i) ++c[0][block[i]];
        }
        int32_t* row = acc[t];
        if (n == 0) lo = 0, hi = -1;
        std::memset(row, 0, std::size_t(lo) * sizeof(int32_t));
        HWY_DYNAMIC_DISPATCH(veltra_hough::combine_copies)(c, kCopies, row, lo, hi);
        std::memset(row + hi + 1, 0, std::size_t(bins - 1 - hi) * sizeof(int32_t));
    }
    delete[] coords;
    delete[] copies;
    return true;
}

// Sets dst at (y, x) when the source pixel there is on the line: 1 in the
// source, or 2 when the source is the destination and the pixel is already
// on a line.
inline void draw_at(uint8_t** src, uint8_t** dst, int y, int x, uint8_t mark) {
    const uint8_t v = src[y][x];
    if (v == 1 || v == mark) dst[y][x] = mark;
}

}  // namespace

int16_t hough_tables(float* a, float* b, int16_t angles) {
    for (int k = 0; k < angles; ++k) {
        const double theta = (double(k) / double(angles - 1) * 180.0 - 90.0) * double(kDegreeToRadian);
        a[k] = float(std::cos(theta));
        b[k] = float(std::sin(double(float(theta))));
    }
    return 0;
}

int16_t hough_accumulate(uint8_t** image, int32_t** acc, int16_t angles, int16_t bins, int16_t rows,
                         int16_t cols, const float* a, const float* b) {
    if (accumulate_listed(image, acc, angles, bins, rows, cols, a, b)) return 0;
    // Without work storage: the votes straight from the image.
    for (int t = 0; t < angles; ++t) std::memset(acc[t], 0, std::size_t(bins) * sizeof(int32_t));
    const float d = diagonal(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (image[y][x] == 1)
                for (int t = 0; t < angles; ++t)
                    ++acc[t][vote_bin(vote_of(a, b, t, bins, d), float(x), float(y))];
    return 0;
}

int16_t hough_threshold(int32_t** acc, int16_t angles, int16_t bins, int16_t t) {
    for (int k = 0; k < angles; ++k) {
        int32_t* row = acc[k];
        for (int j = 0; j < bins; ++j) row[j] = row[j] > t ? 1 : 0;
    }
    return 0;
}

int16_t hough_draw_lines(uint8_t** src, uint8_t** dst, int32_t** acc, int16_t rows, int16_t cols,
                         int16_t angles, int16_t bins, const float* a, const float* b) {
    // In place the lines are marked 2 first, then the marks become 1 and all
    // else 0; with two images the destination is cleared and lines set to 1.
    const bool same = src == dst;
    const uint8_t mark = same ? 2 : 1;
    if (!same)
        for (int y = 0; y < rows; ++y) std::memset(dst[y], 0, std::size_t(cols));
    const double d = diagonal(rows, cols);
    for (int k = 0; k < angles; ++k) {
        const double ak = a[k], bk = b[k];
        for (int j = 0; j < bins; ++j) {
            if (acc[k][j] != 1) continue;
            const double rho = (double(j) / double(bins - 1) * 2.0 - 1.0) * d;
            if (std::fabs(bk) >= std::fabs(ak)) {
                for (int y = 0; y < rows; ++y) {
                    const double x = (rho - ak * y) / bk + 0.5;
                    if (x >= 0.0 && x < double(cols)) draw_at(src, dst, y, int(x), mark);
                }
            } else {
                for (int x = 0; x < cols; ++x) {
                    const double y = (rho - bk * x) / ak + 0.5;
                    if (y >= 0.0 && y < double(rows)) draw_at(src, dst, int(y), x, mark);
                }
            }
        }
    }
    if (same)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) dst[y][x] = dst[y][x] == 2 ? 1 : 0;
    return 0;
}

#endif  // HWY_ONCE
