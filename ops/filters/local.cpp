// Local linear filters: moving average, mask correlation, sharpening.
//
// The plain procedures follow the definition pixel by pixel and serve the
// in-place case (the recursive filter). Distinct buffers take fast methods
// with the same pixels:
//   - moving average: running column sums down the rows (vectors of 16-bit
//     sums) and a running sum along each row, so the cost does not depend on
//     the window; the exact integer sum is divided by a reciprocal multiply
//     that equals truncating division for every sum that can occur;
//   - mask correlation: one output pixel per single-precision vector lane,
//     each lane adding the same products in the same row-major order as the
//     plain procedure, hence bit-exact under -ffp-contract=off.
#include "ops/filters/local.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "ops/contract.h"
#include "ops/filters/rank.h"
#include "ops/parallel.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/filters/local.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_local {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// sums[x] += add[x] - sub[x] (sub may be null) for x < n, 16-bit lanes.
HWY_INLINE void column_update(uint16_t* sums, const uint8_t* add, const uint8_t* sub, int n) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const int lanes = int(hn::Lanes(d16));
    int x = 0;
    for (; x + lanes <= n; x += lanes) {
        auto s = hn::Add(hn::LoadU(d16, sums + x), hn::PromoteTo(d16, hn::LoadU(d8, add + x)));
        if (sub != nullptr) s = hn::Sub(s, hn::PromoteTo(d16, hn::LoadU(d8, sub + x)));
        hn::StoreU(s, d16, sums + x);
    }
    for (; x < n; ++x) sums[x] = uint16_t(sums[x] + add[x] - (sub != nullptr ? sub[x] : 0));
}

// Moving average for distinct buffers; colsum holds c1 - c0 16-bit sums.
// Requires 255 * H < 65536 and 255 * H * W * H * W < 2^40 (see `divide`).
void moving_average_fast(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1,
                         uint16_t* colsum) {
    const int cols = c1 - c0;
    const int top = h / 2;
    const int left = w / 2;
    const int out_cols = cols - 2 * left;
    const uint64_t n = uint64_t(h) * uint64_t(w);
    // floor(s / n) == (s * m) >> 40 with m = floor(2^40 / n) + 1 whenever
    // s * n < 2^40: the error s * (m - 2^40 / n) / 2^40 stays below 1 / n.
    const uint64_t m = (uint64_t(1) << 40) / n + 1;
    std::memset(colsum, 0, std::size_t(cols) * sizeof(uint16_t));
    for (int i = r0 + top; i < r1 - top; ++i) {
        const int a = i - top;
        if (i == r0 + top) {
            for (int p = 0; p < h; ++p) column_update(colsum, src[a + p] + c0, nullptr, cols);
        } else {
            column_update(colsum, src[a + h - 1] + c0, src[a - 1] + c0, cols);
        }
        uint32_t s = 0;
        for (int q = 0; q < w; ++q) s += colsum[q];
        uint8_t* out = dst[i] + c0 + left;
        out[0] = uint8_t((uint64_t(s) * m) >> 40);
        for (int x = 1; x < out_cols; ++x) {
            s += uint32_t(colsum[x + w - 1]) - uint32_t(colsum[x - 1]);
            out[x] = uint8_t((uint64_t(s) * m) >> 40);
        }
    }
}

// Moving average of windows of at most 257 pixels, output rows i0 .. i1 - 1
// (region rows), every sum in 16-bit lanes: column sums of h rows (at most
// 255 h) kept up to date down the rows, the window sums (at most 255 N <
// 65536) from sums of 2, 4, 8, ... neighbouring columns, and the quotient
// floor(S / N) as q = (S m) >> 16 with m = floor(65536 / N), then q + 1 when
// S - q N >= N: S m / 65536 lies within S / 65536 < 1 below S / N, so q is
// floor(S / N) or one less, and the remainder tells which.
// work: (2 + levels) * cols 16-bit values, levels = bit length of w - 1.
void moving_average_fast16(uint8_t** src, uint8_t** dst, int h, int w, int r0, int c0, int r1, int c1, int i0,
                           int i1, uint16_t* work) {
    (void)r1;
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::RebindToSigned<decltype(d16)> di16;
    const int lanes = int(hn::Lanes(d16));
    const int cols = c1 - c0;
    const int top = h / 2;
    const int left = w / 2;
    const int out_cols = cols - 2 * left;
    const int n = h * w;
    const auto m = hn::Set(d16, uint16_t(65536 / n));
    const auto nn = hn::Set(d16, uint16_t(n));
    const auto below_n = hn::Set(d16, uint16_t(n - 1));
    uint16_t* colsum = work;
    uint16_t* sum = work + cols;
    // span[k]: sums of 2^k neighbouring column sums, k >= 1.
    uint16_t* span[16] = {colsum};
    int levels = 0;
    while ((2 << levels) <= w) {
        ++levels;
        span[levels] = work + std::size_t(cols) * std::size_t(levels + 1);
    }
    (void)r0;
    // Runs f(x) for x = 0, lanes, ... and a last vector ending at count,
    // over values written already (never read by f) when count is no
    // multiple of lanes; narrower rows one value at a time through g.
    auto each = [lanes](int count, auto f, auto g) {
        if (count < lanes) {
            for (int x = 0; x < count; ++x) g(x);
            return;
        }
        int x = 0;
        for (; x + lanes <= count; x += lanes) f(x);
        if (x < count) f(count - lanes);
    };
    std::memset(colsum, 0, std::size_t(cols) * sizeof(uint16_t));
    for (int i = i0; i < i1; ++i) {
        const int a = i - top;
        if (i == i0) {
            for (int p = 0; p < h; ++p) column_update(colsum, src[a + p] + c0, nullptr, cols);
        } else {
            column_update(colsum, src[a + h - 1] + c0, src[a - 1] + c0, cols);
        }
        for (int k = 1; k <= levels; ++k) {
            const uint16_t* in = span[k - 1];
            uint16_t* out = span[k];
            const int step = 1 << (k - 1);
            each(
                cols - (2 * step - 1),
                [&](int x) {
                    hn::StoreU(hn::Add(hn::LoadU(d16, in + x), hn::LoadU(d16, in + x + step)), d16, out + x);
                },
                [&](int x) { out[x] = uint16_t(in[x] + in[x + step]); });
        }
        // The window sum: one span per set bit of w, from the widest.
        auto window = [&](int x) {
            int at = 0;
            auto s = hn::Zero(d16);
            for (int k = levels; k >= 0; --k)
                if (w & (1 << k)) {
                    s = hn::Add(s, hn::LoadU(d16, span[k] + x + at));
                    at += 1 << k;
                }
            return s;
        };
        auto window1 = [&](int x) {
            int at = 0;
            uint32_t s = 0;
            for (int k = levels; k >= 0; --k)
                if (w & (1 << k)) {
                    s += span[k][x + at];
                    at += 1 << k;
                }
            return s;
        };
        uint8_t* out = dst[i] + c0 + left;
        each(
            out_cols,
            [&](int x) {
                const auto s = window(x);
                auto q = hn::MulHigh(s, m);
                const auto r = hn::Sub(s, hn::Mul(q, nn));
                q = hn::Add(q, hn::IfThenElseZero(hn::Gt(r, below_n), hn::Set(d16, uint16_t(1))));
                hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, q)), d8, out + x);
            },
            [&](int x) { out[x] = uint8_t(window1(x) / uint32_t(n)); });
        (void)sum;
    }
}

// Mask correlation for distinct buffers, one output pixel per float lane,
// output rows i0 .. i1 - 1.
void mask_convolve_fast(uint8_t** src, uint8_t** dst, float** mask, int h, int w, int c0, int c1, int i0,
                        int i1) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const int lanes = int(hn::Lanes(df));
    const int top = h / 2;
    const int left = w / 2;
    const int j0 = c0 + left;
    const int n_out = c1 - left - j0;
    alignas(64) int32_t qi[64];
    for (int i = i0; i < i1; ++i) {
        int x = 0;
        for (; x + lanes <= n_out; x += lanes) {
            auto y = hn::Zero(df);
            for (int p = 0; p < h; ++p) {
                const uint8_t* row = src[i - top + p] + c0 + x;
                for (int q = 0; q < w; ++q) {
                    const auto px = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, row + q)));
                    y = hn::Add(y, hn::Mul(px, hn::Set(df, mask[p][q])));
                }
            }
            // y > 0 also sends NaN to 0; above 255 is limited, then truncated.
            const auto lim = hn::IfThenElseZero(y > hn::Zero(df), hn::Min(y, hn::Set(df, 255.0f)));
            hn::StoreU(hn::ConvertTo(di, lim), di, qi);
            uint8_t* out = dst[i] + j0 + x;
            for (int t = 0; t < lanes; ++t) out[t] = uint8_t(qi[t]);
        }
        for (; x < n_out; ++x) {
            float y = 0.0f;
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) y += float(src[i - top + p][c0 + x + q]) * mask[p][q];
            dst[i][j0 + x] = !(y > 0.0f) ? 0 : y > 255.0f ? 255 : uint8_t(int(y));
        }
    }
}

// Sharpen for distinct buffers, output rows i0 .. i1 - 1: 5c - up - down -
// left - right in 16-bit lanes, limited to 0..255.
void sharpen_fast(uint8_t** src, uint8_t** dst, int c0, int c1, int i0, int i1) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const int lanes = int(hn::Lanes(d16));
    const int n = c1 - c0 - 2;  // columns c0 + 1 .. c1 - 2
    for (int i = i0; i < i1; ++i) {
        const uint8_t* up = src[i - 1] + c0 + 1;
        const uint8_t* mid = src[i] + c0 + 1;
        const uint8_t* down = src[i + 1] + c0 + 1;
        uint8_t* out = dst[i] + c0 + 1;
        auto at = [&](int x) {
            auto load = [&](const uint8_t* p) { return hn::PromoteTo(d16, hn::LoadU(d8, p)); };
            const auto c = load(mid + x);
            auto v = hn::Sub(hn::Add(hn::ShiftLeft<2>(c), c), hn::Add(load(up + x), load(down + x)));
            v = hn::Sub(v, hn::Add(load(mid + x - 1), load(mid + x + 1)));
            hn::StoreU(hn::DemoteTo(d8, v), d8, out + x);  // saturating: 0..255
        };
        int x = 0;
        if (n >= lanes) {
            for (; x + lanes <= n; x += lanes) at(x);
            if (x < n) at(n - lanes);
            continue;
        }
        for (; x < n; ++x) {
            const int v = 5 * mid[x] - up[x] - down[x] - mid[x - 1] - mid[x + 1];
            out[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_local
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_local {
HWY_EXPORT(moving_average_fast);
HWY_EXPORT(moving_average_fast16);
HWY_EXPORT(mask_convolve_fast);
HWY_EXPORT(sharpen_fast);

namespace {

// True when a row the routine writes may be a row it reads (the same
// buffer, maybe through another row-pointer array, or rows shared in any
// other way): the plain procedure then gives the result of the scan.
bool shares_rows(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1) {
    return !rows_apart(src, dst, r0, r1, c0, c1);
}

// About the picoseconds per output pixel of the moving average and the mask
// correlation (per window pixel) on one thread.
constexpr int64_t kAveragePs = 300;
constexpr int64_t kMaskPs = 60;
constexpr int64_t kSharpenPs = 60;

// Limits a single-precision sum to 0..255 and drops its fraction; a NaN sum gives 0.
uint8_t limit_sum(float y) {
    return !(y > 0.0f) ? 0 : y > 255.0f ? 255 : uint8_t(int(y));
}

}  // namespace
}  // namespace veltra_local

int16_t image_moving_average(uint8_t** src, uint8_t** dst, int16_t h, int16_t w, int16_t r0, int16_t c0,
                             int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    const int64_t n = int64_t(h) * w;
    if (n <= 257 && !veltra_local::shares_rows(src, dst, r0, c0, r1, c1)) {
        // Every sum fits 16 bits: bands of output rows on all threads.
        int levels = 0;
        while ((2 << levels) <= w) ++levels;
        const std::size_t per_band = std::size_t(c1 - c0) * std::size_t(2 + levels) + 64;
        const int top = h / 2;
        const int out_rows = (r1 - r0) - 2 * top;
        const int bands =
            window_band_count(out_rows, h, work_ns(int64_t(out_rows) * (c1 - c0), veltra_local::kAveragePs));
        uint16_t* work = new (std::nothrow) uint16_t[per_band * std::size_t(band_slots(bands))];
        if (work != nullptr) {
            auto* fast = HWY_DYNAMIC_DISPATCH(veltra_local::moving_average_fast16);
            run_bands(bands, r0 + top, r1 - top, [&](int slot, int i0, int i1) {
                fast(src, dst, h, w, r0, c0, r1, c1, i0, i1, work + per_band * std::size_t(slot));
            });
            delete[] work;
            return kOk;
        }
    }
    const bool fits = 255 * int64_t(h) < 65536 && 255 * n * n < (int64_t(1) << 40);
    if (fits && !veltra_local::shares_rows(src, dst, r0, c0, r1, c1)) {
        uint16_t* colsum = new (std::nothrow) uint16_t[std::size_t(c1 - c0)];
        if (colsum != nullptr) {
            HWY_DYNAMIC_DISPATCH(veltra_local::moving_average_fast)(src, dst, h, w, r0, c0, r1, c1, colsum);
            delete[] colsum;
            return kOk;
        }
    }
    const int top = h / 2;
    const int left = w / 2;
    for (int i = r0 + top; i < r1 - top; ++i)
        for (int j = c0 + left; j < c1 - left; ++j) {
            int64_t s = 0;  // windows of over 8 million pixels pass 2^31
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) s += src[i - top + p][j - left + q];
            dst[i][j] = uint8_t(int(double(s) / double(n)));
        }
    return kOk;
}

int16_t image_mask_convolve(uint8_t** src, uint8_t** dst, float** mask, int16_t h, int16_t w, int16_t r0,
                            int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (mask == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (moving_window_invalid(h, w, r0, c0, r1, c1)) return kBadWindowSize;
    if (!veltra_local::shares_rows(src, dst, r0, c0, r1, c1)) {
        const int top = h / 2;
        const int out_rows = (r1 - r0) - 2 * top;
        auto* fast = HWY_DYNAMIC_DISPATCH(veltra_local::mask_convolve_fast);
        parallel_rows(r0 + top, r1 - top,
                      work_ns(int64_t(out_rows) * (c1 - c0) * h * w, veltra_local::kMaskPs),
                      [&](int i0, int i1) { fast(src, dst, mask, h, w, c0, c1, i0, i1); });
        return kOk;
    }
    const int top = h / 2;
    const int left = w / 2;
    for (int i = r0 + top; i < r1 - top; ++i)
        for (int j = c0 + left; j < c1 - left; ++j) {
            float y = 0.0f;
            for (int p = 0; p < h; ++p)
                for (int q = 0; q < w; ++q) y += float(src[i - top + p][j - left + q]) * mask[p][q];
            dst[i][j] = veltra_local::limit_sum(y);
        }
    return kOk;
}

int16_t image_sharpen(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (r1 - r0 >= 3 && c1 - c0 >= 3 && !veltra_local::shares_rows(src, dst, r0, c0, r1, c1)) {
        auto* fast = HWY_DYNAMIC_DISPATCH(veltra_local::sharpen_fast);
        parallel_rows(r0 + 1, r1 - 1, work_ns(int64_t(r1 - r0) * (c1 - c0), veltra_local::kSharpenPs),
                      [&](int i0, int i1) { fast(src, dst, c0, c1, i0, i1); });
        return kOk;
    }
    for (int i = r0 + 1; i < r1 - 1; ++i)
        for (int j = c0 + 1; j < c1 - 1; ++j) {
            const int v = 5 * src[i][j] - src[i - 1][j] - src[i + 1][j] - src[i][j - 1] - src[i][j + 1];
            dst[i][j] = uint8_t(std::clamp(v, 0, 255));
        }
    return kOk;
}
#endif  // HWY_ONCE
