// Rotation of a grey-level image about a centre; see rotate.h.
#include "ops/point/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

int16_t image_rotate(uint8_t** src, uint8_t** dst, float angle, int16_t src_row, int16_t src_col,
                     int16_t dst_row, int16_t dst_col, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int height = r1 - r0;
    const int width = c1 - c0;
    if (height == 0 || width == 0) return kOk;  // no source pixel can lie in the region

    // In place, the scan would fetch pixels it has already overwritten:
    // read the region from a copy instead.
    const uint8_t* copy = nullptr;
    uint8_t* owned = nullptr;
    if (src == dst) {
        owned = new (std::nothrow) uint8_t[std::size_t(height) * std::size_t(width)];
        if (owned == nullptr) return kNoWorkMemory;
        for (int r = 0; r < height; ++r) std::memcpy(owned + std::size_t(r) * width, src[r0 + r] + c0, width);
        copy = owned;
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
        delete[] owned;
        return kOk;
    }

    // The column products j s and j c, once per column.
    const std::size_t span = std::size_t(j_hi - j_lo);
    double* js = new (std::nothrow) double[2 * span];
    if (js == nullptr) {
        delete[] owned;
        return kNoWorkMemory;
    }
    double* jc = js + span;
    for (int j = j_lo; j < j_hi; ++j) {
        js[std::size_t(j - j_lo)] = double(j) * s;
        jc[std::size_t(j - j_lo)] = double(j) * c;
    }

    for (int i = i_lo; i < i_hi; ++i) {
        const double ic = double(i) * c;
        const double is = double(i) * s;
        uint8_t* out = dst[dst_row + i] + dst_col;
        for (int j = j_lo; j < j_hi; ++j) {
            const std::size_t k = std::size_t(j - j_lo);
            const int sr = src_row + int(std::trunc(ic + js[k]));
            const int sc = src_col + int(std::trunc(jc[k] - is));
            if (sr < r0 || sr >= r1 || sc < c0 || sc >= c1) continue;
            out[j] =
                copy != nullptr ? copy[std::size_t(sr - r0) * width + std::size_t(sc - c0)] : src[sr][sc];
        }
    }
    delete[] js;
    delete[] owned;
    return kOk;
}
