// Histogram, equalisation and error measures (see histogram.h).
//
// The histogram counts bands of rows on all threads, each into counts of its
// own, added in band order at the end (whole numbers: the same counts
// whatever the bands). Bands of many pixels count pairs of bytes
// (byte_counts.h) in tables of their own when the memory is there; without
// it, and on smaller bands, four interleaved tables of single bytes.
// Equalisation maps bands of rows through a table of 256 bytes.
#include "ops/filters/histogram.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ops/byte_counts.h"
#include "ops/byte_rows.h"
#include "ops/contract.h"
#include "ops/parallel.h"
#include "ops/work_memory.h"

namespace {

// Bands from this many pixels up count pairs: below it, clearing and folding
// the pair tables costs more than the halved increments save.
constexpr int64_t kPairPixels = 1 << 19;
// About the picoseconds per pixel of a count and of a table mapping.
constexpr int64_t kCountPs = 250;
constexpr int64_t kMapPs = 40;

// counts[v] += pixels of value v in rows first..end-1, columns c0..c1-1.
// pairs: pair tables to use (cleared here, on the band's own thread), or null.
void count_rows(uint8_t** img, int first, int end, int c0, int c1, uint32_t* counts, uint32_t* pairs) {
    const int w = c1 - c0;
    if (pairs != nullptr) {
        std::memset(pairs, 0, kPairCounters * sizeof(uint32_t));
        uint32_t rest[4][256] = {};
        for (int i = first; i < end; ++i) {
            const uint8_t* row = img[i] + c0;
            const int done = count_byte_pairs(row, w, pairs);
            count_bytes_4(row + done, w - done, rest);
        }
        fold_byte_pairs(pairs, counts);
        for (int v = 0; v < 256; ++v) counts[v] += rest[0][v] + rest[1][v] + rest[2][v] + rest[3][v];
        return;
    }
    uint32_t sub[4][256] = {};
    for (int i = first; i < end; ++i) count_bytes_4(img[i] + c0, w, sub);
    for (int v = 0; v < 256; ++v) counts[v] += sub[0][v] + sub[1][v] + sub[2][v] + sub[3][v];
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

    // One band per thread (the pair tables pay on large bands only), counts
    // of 256 per slot, then the optional pair tables of the slots.
    const int64_t pixels = int64_t(r1 - r0) * (c1 - c0);
    const int bands = band_slots(band_count(r1 - r0, work_ns(pixels, kCountPs)));
    const int slots = band_slots(bands);
    uint32_t* partial = work_array<uint32_t>(std::size_t(slots) * 256);
    if (partial == nullptr) {
        work_free(counter);
        return kNoWorkMemory;
    }
    std::memset(partial, 0, std::size_t(slots) * 256 * sizeof(uint32_t));
    uint32_t* pairs = nullptr;
    if (pixels / bands >= kPairPixels)
        pairs = static_cast<uint32_t*>(std::malloc(std::size_t(slots) * kPairCounters * sizeof(uint32_t)));
    run_bands(bands, r0, r1, [&](int slot, int first, int end) {
        count_rows(img, first, end, c0, c1, partial + std::size_t(slot) * 256,
                   pairs != nullptr ? pairs + std::size_t(slot) * kPairCounters : nullptr);
    });
    std::free(pairs);
    for (int v = 0; v < len; ++v) {
        uint32_t sum = 0;
        if (v < 256)
            for (int b = 0; b < slots; ++b) sum += partial[std::size_t(b) * 256 + v];
        counter[v] = sum;
    }
    work_free(partial);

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

    if (identity_for_missing) {
        for (int i = r0; i < r1; ++i)
            for (int j = c0; j < c1; ++j)
                if (src[i][j] < len) dst[i][j] = map[src[i][j]];
        return kOk;
    }
    // Every pixel depends on the pixel at its place only: bands on all
    // threads, also in place.
    parallel_rows(r0, r1, work_ns(int64_t(r1 - r0) * (c1 - c0), kMapPs), [&](int first, int end) {
        for (int i = first; i < end; ++i) bytes_lookup(src[i] + c0, dst[i] + c0, c1 - c0, map);
    });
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
