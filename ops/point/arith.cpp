// Point and logical operations on grey-level images; see arith.h.
#include "ops/point/arith.h"

#include <cstring>

namespace {

inline uint8_t clamp_byte(int v) {
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Drops the fraction of a real and limits it to 0..255. Reals outside the
// byte range are limited before the conversion, so nothing overflows; a
// value that is not a number gives 0.
inline uint8_t trunc_to_byte(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 255.0) return 255;
    return uint8_t(int(v));
}

// One pass over the region: dst[i][j] = op(a[i][j]).
template <typename Op>
void map1(uint8_t** src, uint8_t** dst, int r0, int c0, int r1, int c1, Op op) {
    for (int i = r0; i < r1; ++i) {
        const uint8_t* s = src[i];
        uint8_t* d = dst[i];
        for (int j = c0; j < c1; ++j) d[j] = op(s[j]);
    }
}

// One pass over the region: dst[i][j] = op(a[i][j], b[i][j]).
template <typename Op>
void map2(uint8_t** a, uint8_t** b, uint8_t** dst, int r0, int c0, int r1, int c1, Op op) {
    for (int i = r0; i < r1; ++i) {
        const uint8_t* pa = a[i];
        const uint8_t* pb = b[i];
        uint8_t* d = dst[i];
        for (int j = c0; j < c1; ++j) d[j] = op(pa[j], pb[j]);
    }
}

// Common checks of a routine with one source.
inline int16_t check1(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    return kOk;
}

// Common checks of a routine with two sources.
inline int16_t check2(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1,
                      int16_t c1) {
    if (a == nullptr || b == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    return kOk;
}

}  // namespace

int16_t image_clear(uint8_t** dst, int16_t v, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const uint8_t value = clamp_byte(v);
    for (int i = r0; i < r1; ++i) std::memset(dst[i] + c0, value, std::size_t(c1 - c0));
    return kOk;
}

int16_t image_copy(uint8_t** src, uint8_t** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    const OperationLimits& lim = operation_limits();
    if (dr < 0 || dc < 0 || dr + (r1 - r0) > lim.rows || dc + (c1 - c0) > lim.cols) return kBlockOutsideFrame;
    const int rows = r1 - r0;
    const std::size_t width = std::size_t(c1 - c0);
    if (rows == 0 || width == 0) return kOk;
    // Within one matrix a block moved down is copied from its last row up,
    // and every row moves as a whole, so an overlapping block arrives intact.
    // Between different matrices this is the plain top-down copy.
    if (src == dst && dr > r0) {
        for (int k = rows - 1; k >= 0; --k) std::memmove(dst[dr + k] + dc, src[r0 + k] + c0, width);
    } else {
        for (int k = 0; k < rows; ++k) std::memmove(dst[dr + k] + dc, src[r0 + k] + c0, width);
    }
    return kOk;
}

int16_t image_add(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, [](int x, int y) {
        const int v = x + y;
        return uint8_t(v > 255 ? 255 : v);
    });
    return kOk;
}

int16_t image_and(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, [](uint8_t x, uint8_t y) { return uint8_t(x & y); });
    return kOk;
}

int16_t image_or(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, [](uint8_t x, uint8_t y) { return uint8_t(x | y); });
    return kOk;
}

int16_t image_xor(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, [](uint8_t x, uint8_t y) { return uint8_t(x ^ y); });
    return kOk;
}

int16_t image_diff(uint8_t** a, uint8_t** b, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    map2(a, b, dst, r0, c0, r1, c1, [](int x, int y) {
        const int v = x - y;
        return uint8_t(v < 0 ? 0 : v);
    });
    return kOk;
}

int16_t image_not(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    map1(src, dst, r0, c0, r1, c1, [](uint8_t x) { return uint8_t(x == 0 ? 1 : 0); });
    return kOk;
}

int16_t image_neg(uint8_t** src, uint8_t** dst, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    map1(src, dst, r0, c0, r1, c1, [](uint8_t x) { return uint8_t(255 - x); });
    return kOk;
}

int16_t image_addc(uint8_t** src, uint8_t** dst, int16_t k, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    const int kk = k;
    map1(src, dst, r0, c0, r1, c1, [kk](int x) { return clamp_byte(x + kk); });
    return kOk;
}

int16_t image_multc(uint8_t** src, uint8_t** dst, float k, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    const double factor = k < 0.0f ? 0.0 : double(k);
    // 256 possible pixels: compute each product once, exactly as the
    // per-pixel formula would, and map through the table.
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = trunc_to_byte(double(v) * factor + 0.5);
    map1(src, dst, r0, c0, r1, c1, [&table](uint8_t x) { return table[x]; });
    return kOk;
}

int16_t image_threshold(uint8_t** src, uint8_t** dst, int16_t t, int16_t r0, int16_t c0, int16_t r1,
                        int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    const int tt = t;
    map1(src, dst, r0, c0, r1, c1, [tt](int x) { return uint8_t(x >= tt ? 1 : 0); });
    return kOk;
}

int16_t image_clip(uint8_t** src, uint8_t** dst, int16_t lo, int16_t hi, int16_t r0, int16_t c0, int16_t r1,
                   int16_t c1) {
    if (int16_t st = check1(src, dst, r0, c0, r1, c1)) return st;
    if (lo < 0 || hi > 255 || hi < lo) return kBadClipBounds;
    const int l = lo, h = hi;
    map1(src, dst, r0, c0, r1, c1, [l, h](int x) { return uint8_t(x < l ? l : (x > h ? h : x)); });
    return kOk;
}

int16_t image_mix(uint8_t** a, uint8_t** b, uint8_t** dst, float w1, float w2, int16_t r0, int16_t c0,
                  int16_t r1, int16_t c1) {
    if (int16_t st = check2(a, b, dst, r0, c0, r1, c1)) return st;
    const double u = w1, w = w2;
    map2(a, b, dst, r0, c0, r1, c1,
         [u, w](uint8_t x, uint8_t y) { return trunc_to_byte(double(x) * u + double(y) * w); });
    return kOk;
}

int16_t image_check_binary(uint8_t** m, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (m == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    for (int i = r0; i < r1; ++i) {
        const uint8_t* row = m[i];
        for (int j = c0; j < c1; ++j) {
            if (row[j] > 1) return 1;
        }
    }
    return 0;
}

int16_t image_overmix(uint8_t** a, uint8_t** b, uint8_t** mask, uint8_t** dst, int16_t r0, int16_t c0,
                      int16_t r1, int16_t c1) {
    if (a == nullptr || b == nullptr || mask == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (image_check_binary(mask, r0, c0, r1, c1) == 1) return kNotBinary;
    for (int i = r0; i < r1; ++i) {
        const uint8_t* pa = a[i];
        const uint8_t* pb = b[i];
        const uint8_t* pm = mask[i];
        uint8_t* d = dst[i];
        for (int j = c0; j < c1; ++j) d[j] = pm[j] != 0 ? pb[j] : pa[j];
    }
    return kOk;
}
