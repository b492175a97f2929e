// Grey-level difference histogram and co-occurrence matrix, and their
// parameters.
//
// Both builders count pairs exactly in 32-bit integers (a region holds
// fewer than 2^31 pairs) and divide once at the end. Up to 2^24 pairs these
// are the running single-precision counts of the definition; beyond, where
// a 32-bit real stops counting at 2^24, they stay the counts:
//   - the difference histogram takes the absolute differences of a row pair
//     with vector operations and counts the bytes in four interleaved tables;
//   - the co-occurrence matrix forms the pair indices a * 256 + b of a row
//     pair with vector operations, then counts them in two interleaved
//     tables of 256 x 256 counters (512 K bytes, which stay in a second-level
//     cache), so that runs of one pair (a constant region) do not serialise
//     on one counter; at the end it adds the tables and divides in one pass.
// The parameters of P keep each sum an ordered chain in single precision
// (the results are those of the plain sums bit for bit) and go over P once:
// the terms of a row are formed with vector operations, the chains add them
// in column order, blocks of zero elements are skipped (each of their terms
// is a zero, which changes no sum) and the entropy terms, which need a
// logarithm, are kept by value, as the elements of a matrix built here take
// few distinct values.
#include "ops/segmentation/texture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ops/byte_counts.h"
#include "ops/contract.h"
#include "ops/segmentation/histogram_params.h"
#include "ops/work_memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/segmentation/texture.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_texture {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[j] = |a[j] - b[j]| for j < n.
void abs_diff_row(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
    const hn::ScalableTag<uint8_t> d;
    const int lanes = int(hn::Lanes(d));
    int j = 0;
    for (; j + lanes <= n; j += lanes) {
        const auto x = hn::LoadU(d, a + j);
        const auto y = hn::LoadU(d, b + j);
        hn::StoreU(hn::Or(hn::SaturatedSub(x, y), hn::SaturatedSub(y, x)), d, out + j);
    }
    for (; j < n; ++j) out[j] = uint8_t(a[j] > b[j] ? a[j] - b[j] : b[j] - a[j]);
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_texture
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_texture {
HWY_EXPORT(abs_diff_row);

namespace {

constexpr int kCells = kGreyLevels * kGreyLevels;
constexpr int kPairTables = 2;
constexpr float kEntropyFloor = 0.00001f;

// The pairs of a displacement in a region: rows i0..i1-1 (each with row
// i + dy), n columns from j0 (each with column j + dx).
struct Pairs {
    int i0, i1, j0, n;
    int32_t count;
};

// False when the region or the displacement is refused (-21).
bool pairs_of(int dx, int dy, int r0, int c0, int r1, int c1, Pairs& p) {
    if (region_invalid(int16_t(r0), int16_t(c0), int16_t(r1), int16_t(c1))) return false;
    if (std::abs(dx) >= c1 - c0 || std::abs(dy) >= r1 - r0) return false;
    p.i0 = r0 + (dy < 0 ? -dy : 0);
    p.i1 = r1 - (dy > 0 ? dy : 0);
    p.j0 = c0 + (dx < 0 ? -dx : 0);
    p.n = c1 - c0 - std::abs(dx);
    p.count = int32_t(p.i1 - p.i0) * p.n;
    return true;
}

// Counts the pairs (a[j], b[j]), j < n, at index a * 256 + b of the tables
// (kPairTables consecutive blocks of kCells), taking the tables in turn;
// idx holds n indices of work.
void count_pairs(const uint8_t* a, const uint8_t* b, int n, uint32_t* t, uint16_t* idx) {
    for (int j = 0; j < n; ++j) idx[j] = uint16_t(a[j] << 8 | b[j]);
    uint32_t* t0 = t;
    uint32_t* t1 = t + kCells;
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        ++t0[idx[j]];
        ++t1[idx[j + 1]];
        ++t0[idx[j + 2]];
        ++t1[idx[j + 3]];
    }
    for (; j < n; ++j) ++t0[idx[j]];
}

// The entropy term p ln p of the definition (in double, p a 32-bit real),
// kept by value in a small direct-mapped table.
class EntropyTerms {
  public:
    double operator()(float p) {
        uint32_t bits;
        std::memcpy(&bits, &p, 4);
        Entry& e = table_[(bits * 2654435761u) >> (32 - kBits)];
        if (!e.used || e.bits != bits) {
            e = {bits, true, double(p) * std::log(double(p))};
        }
        return e.term;
    }

  private:
    static constexpr int kBits = 8;
    struct Entry {
        uint32_t bits = 0;
        bool used = false;
        double term = 0.0;
    };
    Entry table_[1 << kBits];
};

// True when the 16 elements from p are all zero (of either sign).
bool zero_block(const float* p) {
    uint32_t any = 0;
    for (int k = 0; k < 16; ++k) {
        uint32_t bits;
        std::memcpy(&bits, p + k, 4);
        any |= bits & 0x7FFFFFFFu;
    }
    return any == 0;
}

}  // namespace
}  // namespace veltra_texture

using namespace veltra_texture;

int16_t grey_difference_histogram(uint8_t** src, float* hist, int16_t dx, int16_t dy, int16_t r0, int16_t c0,
                                  int16_t r1, int16_t c1) {
    if (src == nullptr || hist == nullptr) return kNullMatrix;
    Pairs pairs{};
    if (!pairs_of(dx, dy, r0, c0, r1, c1, pairs)) return kBadRegion;
    // Four tables of 256 counts, then one row of differences.
    const std::size_t table_bytes = 4 * 256 * sizeof(uint32_t);
    WorkArray<unsigned char> storage(table_bytes + std::size_t(pairs.n));
    if (!storage) return kNoWorkMemory;
    unsigned char* work = storage.get();
    std::memset(work, 0, table_bytes);
    auto* sub = reinterpret_cast<uint32_t(*)[256]>(work);
    uint8_t* diff = work + table_bytes;
    const auto diff_row = HWY_DYNAMIC_DISPATCH(abs_diff_row);
    for (int i = pairs.i0; i < pairs.i1; ++i) {
        diff_row(src[i] + pairs.j0, src[i + dy] + pairs.j0 + dx, diff, pairs.n);
        count_bytes_4(diff, pairs.n, sub);
    }
    const float np = float(pairs.count);
    const int len = operation_limits().vector_length;
    for (int d = 0; d < len; ++d) {
        const uint32_t n = d < 256 ? sub[0][d] + sub[1][d] + sub[2][d] + sub[3][d] : 0;
        hist[d] = float(n) / np;
    }
    return kOk;
}

float gldh_contrast(const float* hist) {
    float sum = 0.0f;
    for (int d = 0; d < operation_limits().vector_length; ++d) sum = sum + float(int32_t(d * d)) * hist[d];
    return sum;
}

float gldh_angular_second_moment(const float* hist) {
    float sum = 0.0f;
    for (int d = 0; d < operation_limits().vector_length; ++d) sum = sum + hist[d] * hist[d];
    return sum;
}

float gldh_entropy(const float* hist) {
    return histogram_entropy(hist);
}

float gldh_mean(const float* hist) {
    return histogram_mean(hist);
}

int16_t co_occurrence_matrix(uint8_t** src, float** P, int16_t dx, int16_t dy, int16_t r0, int16_t c0,
                             int16_t r1, int16_t c1) {
    if (src == nullptr || P == nullptr) return kNullMatrix;
    Pairs pairs{};
    if (!pairs_of(dx, dy, r0, c0, r1, c1, pairs)) return kBadRegion;
    const std::size_t counters = std::size_t(kPairTables) * kCells;
    WorkArray<uint32_t> storage(counters + std::size_t(pairs.n) / 2 + 1);
    if (!storage) return kNoWorkMemory;
    uint32_t* t = storage.get();
    std::fill(t, t + counters, 0u);
    auto* idx = reinterpret_cast<uint16_t*>(t + counters);
    for (int i = pairs.i0; i < pairs.i1; ++i)
        count_pairs(src[i] + pairs.j0, src[i + dy] + pairs.j0 + dx, pairs.n, t, idx);
    // The sum of all counts is the number of pairs.
    const float total = float(pairs.count);
    for (int a = 0; a < kGreyLevels; ++a) {
        const uint32_t* row = t + a * kGreyLevels;
        float* out = P[a];
        for (int b = 0; b < kGreyLevels; ++b) {
            const uint32_t n = row[b] + row[b + kCells];
            out[b] = float(n) / total;
        }
    }
    return kOk;
}

void glcm_parameters(float** P, const float* mean, const float* divisor, float out[5]) {
    const float m = *mean;
    // A zero element adds a zero term to every sum unless the deviations are
    // infinite (0 * inf); then every element is taken, as in the plain sums.
    const bool skip_zeros = std::isfinite(m);
    float contrast = 0.0f, asm_sum = 0.0f, idm = 0.0f, entropy = 0.0f, corr = 0.0f;
    EntropyTerms terms;
    alignas(64) float tc[kGreyLevels], ta[kGreyLevels], ti[kGreyLevels], tr[kGreyLevels];
    alignas(64) float db[kGreyLevels];
    for (int b = 0; b < kGreyLevels; ++b) db[b] = float(b) - m;
    for (int a = 0; a < kGreyLevels; ++a) {
        const float* p = P[a];
        const float da = float(a) - m;
        for (int b = 0; b < kGreyLevels; ++b) {
            const float w = float((a - b) * (a - b));
            tc[b] = w * p[b];
            ta[b] = p[b] * p[b];
            ti[b] = p[b] / (w + 1.0f);
            tr[b] = p[b] * da * db[b];
        }
        ti[a] = 0.0f;  // the diagonal is left out
        for (int b0 = 0; b0 < kGreyLevels; b0 += 16) {
            if (skip_zeros && zero_block(p + b0)) continue;
            for (int b = b0; b < b0 + 16; ++b) {
                contrast = contrast + tc[b];
                asm_sum = asm_sum + ta[b];
                idm = idm + ti[b];
                corr = corr + tr[b];
                if (p[b] > kEntropyFloor) entropy = float(double(entropy) + terms(p[b]));
            }
        }
    }
    out[0] = contrast;
    out[1] = asm_sum;
    out[2] = idm;
    out[3] = -entropy;
    out[4] = corr / *divisor;
}

namespace {

float glcm_one(float** P, int which) {
    const float mean = 0.0f, divisor = 1.0f;
    float out[5];
    glcm_parameters(P, &mean, &divisor, out);
    return out[which];
}

}  // namespace

float glcm_contrast(float** P) {
    return glcm_one(P, 0);
}
float glcm_angular_second_moment(float** P) {
    return glcm_one(P, 1);
}
float glcm_inverse_difference_moment(float** P) {
    return glcm_one(P, 2);
}
float glcm_entropy(float** P) {
    return glcm_one(P, 3);
}
float glcm_correlation(float** P, const float* mean, const float* divisor) {
    float out[5];
    glcm_parameters(P, mean, divisor, out);
    return out[4];
}

void glcm_row_marginal(float** P, double* mean, double* deviation) {
    double marginal[kGreyLevels];
    for (int a = 0; a < kGreyLevels; ++a) {
        double s = 0.0;
        for (int b = 0; b < kGreyLevels; ++b) s += double(P[a][b]);
        marginal[a] = s;
    }
    double m = 0.0;
    for (int a = 0; a < kGreyLevels; ++a) m += a * marginal[a];
    double v = 0.0;
    for (int a = 0; a < kGreyLevels; ++a) v += (a - m) * (a - m) * marginal[a];
    *mean = m;
    *deviation = std::sqrt(v > 0.0 ? v : 0.0);
}
#endif  // HWY_ONCE
