// Halftone cells and ordered dither; see halftone.h.
#include "ops/point/halftone.h"

#include <cmath>
#include <cstring>

int16_t dither_matrix(int16_t size, uint8_t* m) {
    if (size < 2 || size > 16) return kBadDitherSize;
    const int n = size;
    std::memset(m, 0, std::size_t(n) * n);
    int t = 0;
    while ((2 << t) <= n) ++t;  // floor(log2 n), exactly
    for (int k = 0, d = 2; k < t; ++k, d *= 2) {
        const int h = d / 2;
        for (int p = 0; p < h; ++p)
            for (int q = 0; q < h; ++q) {
                uint8_t& e = m[p * n + q];
                e = uint8_t(4 * e);
                m[(p + h) * n + q] = uint8_t(e + 3);
                m[p * n + q + h] = uint8_t(e + 2);
                m[(p + h) * n + q + h] = uint8_t(e + 1);
            }
    }
    int top = 0;
    for (int k = 0; k < n * n; ++k) top = m[k] > top ? m[k] : top;
    const float factor = 255.0f / float(top);
    for (int k = 0; k < n * n; ++k) m[k] = uint8_t(int(float(m[k]) * factor));
    return kOk;
}

int16_t image_halftone(uint8_t** src, uint8_t** dst, int16_t n, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (n < 4 || n > 16) return kBadLevelCount;
    const int s = int(std::sqrt(double(n)) + 0.001);
    const int g = 256 / n;
    const int cells = s * s;
    const int full_rows = r0 + (r1 - r0) / s * s;  // end of the last whole cell row
    const int full_cols = c0 + (c1 - c0) / s * s;

    // Each cell reads its top-left pixel before writing any of its own
    // pixels, and no cell writes another's top-left, so this also holds in
    // place; the pixels outside whole cells are cleared afterwards.
    for (int R = r0; R < full_rows; R += s) {
        for (int C = c0; C < full_cols; C += s) {
            const int dots = src[R][C] / g;
            const int k = dots < cells ? dots : cells;
            for (int idx = 0; idx < cells; ++idx) dst[R + idx / s][C + idx % s] = idx < k ? 1 : 0;
        }
        if (full_cols < c1) {
            for (int r = R; r < R + s; ++r) std::memset(dst[r] + full_cols, 0, std::size_t(c1 - full_cols));
        }
    }
    for (int r = full_rows; r < r1; ++r) std::memset(dst[r] + c0, 0, std::size_t(c1 - c0));
    return kOk;
}

int16_t image_dither(uint8_t** src, uint8_t** dst, int16_t size, int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    uint8_t m[16 * 16];
    if (int16_t st = dither_matrix(size, m)) return st;
    const int n = size;

    // The region first, reading each source pixel before its destination
    // pixel is written, then the rest of the frame to 0: the same image as
    // clearing first, and in place the source survives until it is read.
    for (int i = r0; i < r1; ++i) {
        const uint8_t* in = src[i];
        uint8_t* out = dst[i];
        const uint8_t* row = m + (i % n) * n;
        for (int j = c0; j < c1; ++j) out[j] = in[j] > row[j % n] ? 255 : 0;
    }
    const OperationLimits& lim = operation_limits();
    for (int i = 0; i < lim.rows; ++i) {
        if (i >= r0 && i < r1) {
            std::memset(dst[i], 0, std::size_t(c0));
            std::memset(dst[i] + c1, 0, std::size_t(lim.cols - c1));
        } else {
            std::memset(dst[i], 0, std::size_t(lim.cols));
        }
    }
    return kOk;
}
