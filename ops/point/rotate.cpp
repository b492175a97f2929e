// Rotation of a grey-level image about a centre; see rotate.h.
#include "ops/point/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ops/parallel.h"
#include "ops/work_memory.h"

namespace {

// About the picoseconds per destination pixel on one thread, and per pixel
// of a copy.
constexpr int64_t kRotatePs = 800;
constexpr int64_t kCopyPs = 30;

}  // namespace

int16_t image_rotate(uint8_t** src, uint8_t** dst, float angle, int16_t src_row, int16_t src_col,
                     int16_t dst_row, int16_t dst_col, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int height = r1 - r0;
    const int width = c1 - c0;
    if (height == 0 || width == 0) return kOk;  // no source pixel can lie in the region
    // An angle that is not a finite number has no source position for any
    // pixel: nothing is fetched, so nothing is written.
    if (!std::isfinite(angle)) return kOk;

    // The fetch reads the region through one pointer and one row stride:
    // from the buffer itself where its rows lie at equal distances (one
    // allocation, as buffers are), else from a copy, the fetch then costing
    // one load instead of two. In place, the scan would fetch pixels it has
    // already overwritten: there too the region is read from a copy.
    const uint8_t* copy = nullptr;
    uint8_t* owned = nullptr;
    std::ptrdiff_t stride = width;
    bool even = src != dst;
    if (even && height > 1) {
        auto at = [src](int r) { return std::ptrdiff_t(reinterpret_cast<uintptr_t>(src[r])); };
        stride = at(r0 + 1) - at(r0);
        for (int r = r0 + 2; even && r < r1; ++r) even = at(r) - at(r - 1) == stride;
    }
    if (even) {
        copy = src[r0] + c0;
    } else {
        owned = work_array<uint8_t>(std::size_t(height) * std::size_t(width));
        if (owned == nullptr) return kNoWorkMemory;
        parallel_rows(0, height, work_ns(int64_t(height) * width, kCopyPs), [&](int first, int end) {
            for (int r = first; r < end; ++r)
                std::memcpy(owned + std::size_t(r) * width, src[r0 + r] + c0, width);
        });
        copy = owned;
        stride = width;
    }

    const double pi = 4.0 * std::atan(1.0);
    const double theta = double(angle) * pi / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const float hr = float(r0 - r1) / 2.0f;
    const float hc = float(c0 - c1) / 2.0f;
    const int n = int(std::sqrt(double(hr) * hr + double(hc) * hc)) + 1;

    const OperationLimits& lim = operation_limits();
    // Only destination pixels inside the frame are ever written, so the scan
    // is limited to them; the products are the same as in the full square.
    const int i_lo = std::max(-n, -int(dst_row));
    const int i_hi = std::min(n, lim.rows - dst_row);  // exclusive
    const int j_lo = std::max(-n, -int(dst_col));
    const int j_hi = std::min(n, lim.cols - dst_col);
    if (i_lo >= i_hi || j_lo >= j_hi) {
        work_free(owned);
        return kOk;
    }

    // The column products j s and j c, once per column; per row the source
    // coordinates of a run of columns (a loop the compiler vectorises;
    // converting to int drops the fraction toward zero, as trunc does), then
    // the fetch of the pixels whose source lies in the region.
    const std::size_t span = std::size_t(j_hi - j_lo);
    // Destination rows go in bands on all threads, each band with source
    // coordinates of its own; every destination pixel fetches from the
    // source (or its copy) only, unless the source shares rows with the
    // destination in some other way than being it.
    const bool bands = owned != nullptr || blocks_apart(src, r0, r1, c0, c1, dst, dst_row + i_lo,
                                                        dst_row + i_hi, dst_col + j_lo, dst_col + j_hi);
    const int band_total =
        bands ? band_count(i_hi - i_lo, work_ns(int64_t(i_hi - i_lo) * int64_t(span), kRotatePs)) : 1;
    double* js = work_array<double>(2 * span);
    int* rows = work_array<int>(2 * span * std::size_t(band_slots(band_total)));
    if (js == nullptr || rows == nullptr) {
        work_free(js);
        work_free(rows);
        work_free(owned);
        return kNoWorkMemory;
    }
    double* jc = js + span;
    for (int j = j_lo; j < j_hi; ++j) {
        js[std::size_t(j - j_lo)] = double(j) * s;
        jc[std::size_t(j - j_lo)] = double(j) * c;
    }

    const unsigned h = unsigned(height), w = unsigned(width);
    const int base_r = src_row - r0, base_c = src_col - c0;
    // Strips of destination columns, all rows of a strip before the next:
    // along a strip's rows the source moves by one pixel per row, so the
    // source lines a strip touches stay in cache whatever the angle.
    constexpr std::size_t kStrip = 64;
    run_bands(band_total, i_lo, i_hi, [&](int slot, int band_lo, int band_hi) {
        int* rows_of = rows + 2 * span * std::size_t(slot);
        int* cols = rows_of + span;
        for (std::size_t k0 = 0; k0 < span; k0 += kStrip) {
            const std::size_t k1 = std::min(span, k0 + kStrip);
            for (int i = band_lo; i < band_hi; ++i) {
                const double ic = double(i) * c;
                const double is = double(i) * s;
                // Offsets from the region's corner; out of range wraps to a
                // large unsigned value, so one compare per axis tests both ends.
                for (std::size_t k = k0; k < k1; ++k) {
                    rows_of[k] = base_r + int(ic + js[k]);
                    cols[k] = base_c + int(jc[k] - is);
                }
                uint8_t* out = dst[dst_row + i] + dst_col + j_lo;
                for (std::size_t k = k0; k < k1; ++k) {
                    const unsigned sr = unsigned(rows_of[k]), sc = unsigned(cols[k]);
                    if (sr < h && sc < w) out[k] = copy[std::ptrdiff_t(sr) * stride + sc];
                }
            }
        }
    });
    work_free(rows);
    work_free(js);
    work_free(owned);
    return kOk;
}
