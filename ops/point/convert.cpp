// Conversions between images and float matrices; see convert.h.
//
// Every element depends on the element at its place only, so the rows go in
// bands on all threads (ops/parallel.h) wherever no row written is a row read
// at another place.
#include "ops/point/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ops/byte_rows.h"
#include "ops/parallel.h"

namespace {

// About the picoseconds per element of these passes on one thread.
constexpr int64_t kConvertPs = 60;

// f(first, end) over bands of the rows r0..r1-1 of a region c1 - c0 wide,
// or over all of them at once on the calling thread when `bands` is false.
template <typename F>
void rows_of(int r0, int c0, int r1, int c1, bool bands, F f) {
    if (!bands || c1 <= c0) {
        f(r0, r1);
        return;
    }
    parallel_rows(r0, r1, work_ns(int64_t(r1 - r0) * (c1 - c0), kConvertPs), f);
}

bool offset_outside_frame(int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    const OperationLimits& lim = operation_limits();
    return dr < 0 || dc < 0 || dr + (r1 - r0) > lim.rows || dc + (c1 - c0) > lim.cols;
}

// Copies whole rows as bytes. Within one matrix the caller has refused a
// block that moves down or right of its place, so copying from the top row
// down never reads an element already overwritten; memmove covers a row that
// shifts left within itself.
template <typename T>
void copy_block(T** src, T** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    const std::size_t bytes = std::size_t(c1 - c0) * sizeof(T);
    if (bytes == 0) return;
    rows_of(r0, c0, r1, c1, block_apart(src, dst, dr, dc, r0, c0, r1, c1), [&](int first, int end) {
        for (int i = first; i < end; ++i) std::memmove(dst[dr + i - r0] + dc, src[i] + c0, bytes);
    });
}

template <typename T>
int16_t copy_32(T** src, T** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    static_assert(sizeof(T) == 4);
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (offset_outside_frame(dr, dc, r0, c0, r1, c1)) return kBlockOutsideFrame;
    if (src == dst && (dr > r0 || dc > c0)) return kOverlappingCopy;
    copy_block(src, dst, dr, dc, r0, c0, r1, c1);
    return kOk;
}

template <typename T>
int16_t fill_32(T** m, T value, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    static_assert(sizeof(T) == 4);
    if (m == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    rows_of(r0, c0, r1, c1, true, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            unsigned char* row = reinterpret_cast<unsigned char*>(m[i] + c0);
            for (int j = 0; j < c1 - c0; ++j) std::memcpy(row + 4 * std::size_t(j), &bits, 4);
        }
    });
    return kOk;
}

// Low 8 bits of the integer part of a table entry.
uint8_t table_byte(float v) {
    if (!(std::fabs(v) < 2147483648.0f)) return 0;  // NaN, infinities, multiples of 256
    return uint8_t(uint32_t(int32_t(v)) & 0xFFu);
}

}  // namespace

int16_t matrix_fill(float** m, float value, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return fill_32(m, value, r0, c0, r1, c1);
}

int16_t matrix_fill(uint32_t** m, uint32_t value, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return fill_32(m, value, r0, c0, r1, c1);
}

int16_t matrix_copy_32(float** src, float** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1) {
    return copy_32(src, dst, dr, dc, r0, c0, r1, c1);
}

int16_t matrix_copy_32(uint32_t** src, uint32_t** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                       int16_t r1, int16_t c1) {
    return copy_32(src, dst, dr, dc, r0, c0, r1, c1);
}

int16_t image_to_float(uint8_t** src, float** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (offset_outside_frame(dr, dc, r0, c0, r1, c1)) return kBlockOutsideFrameFloat;
    // Bytes in, floats out: only a matrix of another type in disguise could
    // share rows, and then the one-thread scan keeps its order.
    const bool bands = uintptr_t(dst) != uintptr_t(src);
    rows_of(r0, c0, r1, c1, bands, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const uint8_t* in = src[i] + c0;
            float* out = dst[dr + i - r0] + dc;
            for (int j = 0; j < c1 - c0; ++j) out[j] = float(in[j]);
        }
    });
    return kOk;
}

uint8_t float_to_byte(float element) {
    const float v = element + 0.5f;
    if (std::isnan(v)) return 0;
    if (v < 0.0f) return 0;
    if (v > 255.0f) return 255;
    return uint8_t(int(v));
}

int16_t float_to_image(float** src, uint8_t** dst, int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (offset_outside_frame(dr, dc, r0, c0, r1, c1)) return kBlockOutsideFrame;
    const bool bands = uintptr_t(dst) != uintptr_t(src);
    rows_of(r0, c0, r1, c1, bands, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const float* in = src[i] + c0;
            uint8_t* out = dst[dr + i - r0] + dc;
            for (int j = 0; j < c1 - c0; ++j) out[j] = float_to_byte(in[j]);
        }
    });
    return kOk;
}

int16_t image_lookup(uint8_t** src, uint8_t** dst, const float* table, int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (table == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    uint8_t bytes[256];
    for (int v = 0; v < 256; ++v) bytes[v] = table_byte(table[v]);
    rows_of(r0, c0, r1, c1, rows_apart_but_in_place(src, dst, r0, r1, c0, c1), [&](int first, int end) {
        for (int i = first; i < end; ++i) bytes_lookup(src[i] + c0, dst[i] + c0, c1 - c0, bytes);
    });
    return kOk;
}

int16_t matrix_to_image(float** src, uint8_t** dst) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    const int rows = lim.rows;
    const int cols = lim.cols;

    // The least and the greatest finite element, in bands of rows taken
    // together at the end (the same two values in any order).
    struct Extremes {
        bool any = false;
        float lo = 0.0f, hi = 0.0f;
        void take(float x) {
            if (!any) {
                lo = hi = x;
                any = true;
            } else if (x < lo) {
                lo = x;
            } else if (x > hi) {
                hi = x;
            }
        }
    };
    constexpr int kMaxBands = 1024;
    Extremes band_extremes[kMaxBands];
    const int bands = std::min(kMaxBands, band_count(rows, work_ns(int64_t(rows) * cols, kConvertPs)));
    run_bands(bands, 0, rows, [&](int slot, int first, int end) {
        Extremes& e = band_extremes[slot];
        for (int i = first; i < end; ++i) {
            const float* row = src[i];
            for (int j = 0; j < cols; ++j)
                if (std::isfinite(row[j])) e.take(row[j]);
        }
    });
    Extremes all;
    for (int b = 0; b < band_slots(bands); ++b)
        if (band_extremes[b].any) {
            all.take(band_extremes[b].lo);
            all.take(band_extremes[b].hi);
        }
    const bool any_finite = all.any;
    const float lo = all.lo, hi = all.hi;

    const float range = hi - lo;
    const float step = range * (1.0f / 256.0f);
    // A range beyond the float range: the same scaling in double precision.
    const bool wide = any_finite && std::isinf(range);
    const double wide_min = lo;
    const double wide_step = (double(hi) - double(lo)) / 256.0;

    rows_of(0, 0, rows, cols, uintptr_t(dst) != uintptr_t(src), [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const float* in = src[i];
            uint8_t* out = dst[i];
            for (int j = 0; j < cols; ++j) {
                const float x = in[j];
                uint8_t p;
                if (std::isnan(x)) {
                    p = 0;
                } else if (!any_finite || std::isinf(x)) {
                    p = x > 0.0f ? 255 : 0;
                } else if (x == hi) {
                    p = 255;
                } else if (step == 0.0f) {
                    p = 0;  // max > min here, but the range is too small to divide
                } else {
                    const double q = wide ? (double(x) - wide_min) / wide_step : double((x - lo) / step);
                    p = q >= 255.0 ? 255 : (q > 0.0 ? uint8_t(int(q)) : 0);
                }
                out[j] = p;
            }
        }
    });
    return kOk;
}
