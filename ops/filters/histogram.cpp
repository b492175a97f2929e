#include "ops/filters/histogram.h"

#include <cmath>
#include <cstring>

#include "ops/byte_counts.h"
#include "ops/contract.h"
#include "ops/work_memory.h"

namespace {

// dst[j] = map[src[j]] over one row, eight pixels per word where the rows do
// not overlap (in place the pixel written is the one read, so it is safe too).
void map_row(const uint8_t* s, uint8_t* d, int n, const uint8_t* map) {
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        uint64_t x;
        std::memcpy(&x, s + j, 8);
        uint64_t y = 0;
        for (int k = 0; k < 8; ++k) y |= uint64_t(map[(x >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(d + j, &y, 8);
    }
    for (; j < n; ++j) d[j] = map[s[j]];
}

// Adds one squared pixel difference to a single-precision running sum.
inline float add_square(float sum, int d) {
    return sum + float(int32_t(d * d));
}

}  // namespace

int16_t image_histogram(uint8_t** img, float* h, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (img == nullptr) return kNullMatrix;
    if (h == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int len = operation_limits().vector_length;
    uint32_t* counter = work_array<uint32_t>(len > 0 ? len : 1);
    if (counter == nullptr) return kNoWorkMemory;

    uint32_t sub[4][256];
    std::memset(sub, 0, sizeof sub);
    const int w = c1 - c0;
    for (int i = r0; i < r1; ++i) count_bytes_4(img[i] + c0, w, sub);
    for (int v = 0; v < len; ++v) counter[v] = v < 256 ? sub[0][v] + sub[1][v] + sub[2][v] + sub[3][v] : 0;

    const float n = float(int32_t(r1 - r0) * int32_t(c1 - c0));
    for (int v = 0; v < len; ++v) h[v] = n > 0.0f ? float(counter[v]) / n : 0.0f;
    work_free(counter);
    return kOk;
}

int16_t histogram_cdf(const float* h, float* c) {
    if (h == nullptr || c == nullptr) return kNullTable;
    const int len = operation_limits().vector_length;
    if (len <= 0) return kOk;
    float sum = h[0];
    c[0] = sum;
    for (int v = 1; v < len; ++v) {
        sum = sum + h[v];
        c[v] = sum;
    }
    return kOk;
}

int16_t image_equalize(uint8_t** src, uint8_t** dst, const float* c, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1) {
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (c == nullptr) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int len = operation_limits().vector_length;
    float* table = work_array<float>(len > 0 ? len : 1);
    if (table == nullptr) return kNoWorkMemory;
    for (int v = 0; v < len; ++v) table[v] = c[v] * 255.0f;

    // The per-pixel work is one byte lookup; values without a table entry map
    // to themselves so that they stay as they are.
    uint8_t map[256];
    bool identity_for_missing = false;
    for (int v = 0; v < 256; ++v) {
        if (v >= len) {
            identity_for_missing = true;
            map[v] = uint8_t(v);
            continue;
        }
        const float t = table[v];
        map[v] = !(t > 0.0f) ? 0 : t >= 255.0f ? 255 : uint8_t(int(t));
    }
    work_free(table);

    for (int i = r0; i < r1; ++i) {
        const uint8_t* s = src[i];
        uint8_t* d = dst[i];
        if (!identity_for_missing) {
            map_row(s + c0, d + c0, c1 - c0, map);
        } else {
            for (int j = c0; j < c1; ++j)
                if (s[j] < len) d[j] = map[s[j]];
        }
    }
    return kOk;
}

int16_t image_l2_error_norm(uint8_t** a, uint8_t** b, float* e, int16_t r0, int16_t c0, int16_t r1,
                            int16_t c1) {
    if (a == nullptr || b == nullptr || e == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    float sum = 0.0f;
    for (int i = r0; i < r1; ++i)
        for (int j = c0; j < c1; ++j) sum = add_square(sum, int(a[i][j]) - int(b[i][j]));
    const float n = float(int32_t(r1 - r0) * int32_t(c1 - c0));
    *e = n > 0.0f ? sum / n : 0.0f;
    return kOk;
}

int16_t image_l2_error_ratio(uint8_t** a, uint8_t** b, uint8_t** c, uint8_t** d, float* e, int16_t r0,
                             int16_t c0, int16_t r1, int16_t c1) {
    if (a == nullptr || b == nullptr || c == nullptr || d == nullptr || e == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    float e1 = 0.0f;
    float e2 = 0.0f;
    for (int i = r0; i < r1; ++i)
        for (int j = c0; j < c1; ++j) {
            e1 = add_square(e1, int(a[i][j]) - int(b[i][j]));
            e2 = add_square(e2, int(c[i][j]) - int(d[i][j]));
        }
    if (e1 == 0.0f || e2 == 0.0f) return kMetricUndefined;
    *e = float(std::log10(double(e1 / e2)));
    return kOk;
}

int16_t image_snr(uint8_t** a, uint8_t** b, float* e, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (a == nullptr || b == nullptr || e == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    float signal = 0.0f;
    float noise = 0.0f;
    for (int i = r0; i < r1; ++i)
        for (int j = c0; j < c1; ++j) {
            signal = add_square(signal, int(a[i][j]));
            noise = add_square(noise, int(a[i][j]) - int(b[i][j]));
        }
    if (signal == 0.0f || noise == 0.0f) return kMetricUndefined;
    *e = float(std::log10(double(signal / noise)));
    return kOk;
}
