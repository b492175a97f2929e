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

// One vote in scalar arithmetic, the operations in the order the vector code
// does them.
inline int32_t vote_bin(const Vote& v, float x, float y) {
    const float rho = v.b * x + v.a * y;
    const float t = (rho + v.d) / v.two_d * v.scale + 0.5f;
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

// The bins of n pixels for one angle.
void vote_bins(const Vote& v, const float* xs, const float* ys, int n, int32_t* bins) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const int lanes = int(hn::Lanes(df));
    const auto a = hn::Set(df, v.a), b = hn::Set(df, v.b), d = hn::Set(df, v.d), two_d = hn::Set(df, v.two_d);
    const auto scale = hn::Set(df, v.scale), half = hn::Set(df, 0.5f), zero = hn::Zero(df);
    const auto last = hn::Set(df, float(v.last));
    for (; i + lanes <= n; i += lanes) {
        const auto rho = hn::Add(hn::Mul(b, hn::LoadU(df, xs + i)), hn::Mul(a, hn::LoadU(df, ys + i)));
        auto t = hn::Add(hn::Mul(hn::Div(hn::Add(rho, d), two_d), scale), half);
        // Limited before converting, as the scalar vote is; a NaN goes to 0.
        t = hn::IfThenElse(hn::Ge(t, zero), hn::Min(t, last), zero);
        hn::StoreU(hn::ConvertTo(di, t), di, bins + i);
    }
#endif
    for (; i < n; ++i) bins[i] = vote_bin(v, xs[i], ys[i]);
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_hough
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_hough {
HWY_EXPORT(vote_bins);
}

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

// The votes from a list of the object pixels' coordinates, angle by angle.
// False when the work storage cannot be had.
bool accumulate_listed(uint8_t** image, int32_t** acc, int angles, int bins, int rows, int cols,
                       const float* a, const float* b) {
    std::size_t n = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) n += image[y][x] == 1;
    float* coords = new (std::nothrow) float[2 * n + 1];
    int32_t* copies = new (std::nothrow) int32_t[std::size_t(kCopies) * std::size_t(bins)]();
    if (coords == nullptr || copies == nullptr) {
        delete[] coords;
        delete[] copies;
        return false;
    }
    float* xs = coords;
    float* ys = coords + n;
    std::size_t k = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (image[y][x] == 1) {
                xs[k] = float(x);
                ys[k] = float(y);
                ++k;
            }
    const float d = diagonal(rows, cols);
    int32_t block[kBlock];
    int32_t* c[kCopies];
    for (int q = 0; q < kCopies; ++q) c[q] = copies + std::size_t(q) * std::size_t(bins);
    for (int t = 0; t < angles; ++t) {
        const Vote v = vote_of(a, b, t, bins, d);
        for (std::size_t i0 = 0; i0 < n; i0 += kBlock) {
            const int m = int(n - i0 < std::size_t(kBlock) ? n - i0 : std::size_t(kBlock));
            HWY_DYNAMIC_DISPATCH(veltra_hough::vote_bins)(v, xs + i0, ys + i0, m, block);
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
        for (int j = 0; j < bins; ++j) {
            row[j] = c[0][j] + c[1][j] + c[2][j] + c[3][j];
            c[0][j] = c[1][j] = c[2][j] = c[3][j] = 0;
        }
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
