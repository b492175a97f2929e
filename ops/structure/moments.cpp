#include "ops/structure/moments.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "ops/contract.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/structure/moments.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef VELTRA_MOMENTS_SHARED
#define VELTRA_MOMENTS_SHARED
namespace veltra_moments {

// Exact sums over the object pixels of a region: their count, columns x,
// rows y, x^2, y^2, x y and values.
struct Sums {
    int64_t n = 0, x = 0, y = 0, xx = 0, yy = 0, xy = 0, mass = 0;
};

// The object pixels are those with lo <= value <= lo + span.
inline bool is_object(uint8_t v, int lo, int span) {
    return unsigned(v - lo) <= unsigned(span);
}

// Per-column counts of a region kept as bytes for at most this many rows,
// then added into wider totals.
constexpr int kByteRows = 255;

// Columns per word of object bits in the central moment.
constexpr int kWord = 64;

}  // namespace veltra_moments
#endif

HWY_BEFORE_NAMESPACE();
namespace veltra_moments {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The sums of a region in one pass. Every row gives its count n and the sum
// of its object columns (for sum y, y^2, x y); sum x and x^2 come at the end
// from per-column counts, which rows add to as bytes (`bytes`, `totals`:
// the region's width each). Within a row of blocks of V pixels the column sum
// is c0 n + V sum_b b n_b + sum of lane numbers, sum_b b n_b from running
// counts: B T - sum_b T_b with T_b the count up to block b.
void region_sums(uint8_t** image, int r0, int c0, int r1, int c1, int lo, int span, uint8_t* bytes,
                 uint32_t* totals, Sums* out) {
    const int cols = c1 - c0;
    Sums s;
    std::memset(totals, 0, std::size_t(cols) * sizeof(uint32_t));
    int full = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint64_t, decltype(d8)> d64;
    const int lanes = int(hn::Lanes(d8));
    const int blocks = cols / lanes;
    full = blocks * lanes;
    const auto lo8 = hn::Set(d8, uint8_t(lo)), span8 = hn::Set(d8, uint8_t(span));
    const auto one = hn::Set(d8, uint8_t(1)), lane = hn::Iota(d8, 0);
    std::memset(bytes, 0, std::size_t(full));
#endif
    int pending = 0;
    for (int i = r0; i < r1; ++i) {
        const uint8_t* row = image[i] + c0;
        int64_t n = 0, sx = 0, mass = 0;
#if HWY_TARGET != HWY_SCALAR
        auto t = hn::Zero(d64), running = hn::Zero(d64), k = hn::Zero(d64), m = hn::Zero(d64);
        for (int b = 0; b < blocks; ++b) {
            const auto v = hn::LoadU(d8, row + b * lanes);
            const auto d = hn::Sub(v, lo8);
            const auto in = hn::VecFromMask(d8, hn::Eq(hn::Min(d, span8), d));
            t = hn::Add(t, hn::SumsOf8(hn::And(in, one)));
            running = hn::Add(running, t);
            k = hn::Add(k, hn::SumsOf8(hn::And(in, lane)));
            m = hn::Add(m, hn::SumsOf8(hn::And(in, v)));
            uint8_t* counts = bytes + b * lanes;
            hn::StoreU(hn::Sub(hn::LoadU(d8, counts), in), d8, counts);
        }
        n = int64_t(hn::GetLane(hn::SumOfLanes(d64, t)));
        const int64_t block_sum = int64_t(blocks) * n - int64_t(hn::GetLane(hn::SumOfLanes(d64, running)));
        sx = int64_t(c0) * n + int64_t(lanes) * block_sum + int64_t(hn::GetLane(hn::SumOfLanes(d64, k)));
        mass = int64_t(hn::GetLane(hn::SumOfLanes(d64, m)));
#endif
        for (int j = full; j < cols; ++j) {
            if (!is_object(row[j], lo, span)) continue;
            ++n;
            sx += c0 + j;
            mass += row[j];
            ++totals[j];
        }
        s.n += n;
        s.mass += mass;
        s.y += n * i;
        s.yy += n * int64_t(i) * i;
        s.xy += sx * i;
        if (++pending == kByteRows || i == r1 - 1) {
            for (int j = 0; j < full; ++j) totals[j] += bytes[j];
            std::memset(bytes, 0, std::size_t(full));
            pending = 0;
        }
    }
    for (int j = 0; j < cols; ++j) {
        const int64_t x = c0 + j;
        s.x += x * totals[j];
        s.xx += x * x * totals[j];
    }
    *out = s;
}

// The sum of column[j] over the pixels of row[0 .. n) equal to 1. Words of
// 64 pixels with no such pixel add nothing, words of 64 such pixels add their
// sum (word_sums), the others add their columns through masks.
double row_moment(const uint8_t* row, int n, const double* column, const double* word_sums) {
    double sum = 0.0;
    int j = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::ScalableTag<double> df;
    const int lanes8 = int(hn::Lanes(d8)), lanes = int(hn::Lanes(df));
    const auto one = hn::Set(d8, uint8_t(1));
    auto acc = hn::Zero(df);
    for (; j + kWord <= n; j += kWord) {
        alignas(8) uint8_t bits[kWord / 8];
        for (int g = 0; g < kWord; g += lanes8)
            hn::StoreMaskBits(d8, hn::Eq(hn::LoadU(d8, row + j + g), one), bits + g / 8);
        uint64_t word;
        std::memcpy(&word, bits, sizeof word);
        if (word == 0) continue;
        if (word == ~uint64_t{0}) {
            sum += word_sums[j / kWord];
            continue;
        }
        for (int q = 0; q < kWord / 8; ++q) {
            if (bits[q] == 0) continue;
            for (int g = 0; g < 8; g += lanes) {
                const uint8_t part = uint8_t(bits[q] >> g);
                const auto mask = hn::LoadMaskBits(df, &part);
                acc = hn::Add(acc, hn::IfThenElseZero(mask, hn::LoadU(df, column + j + 8 * q + g)));
            }
        }
    }
    sum += hn::GetLane(hn::SumOfLanes(df, acc));
#endif
    (void)word_sums;  // the scalar target has no words
    for (; j < n; ++j)
        if (row[j] == 1) sum += column[j];
    return sum;
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_moments
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_moments {
HWY_EXPORT(region_sums);
HWY_EXPORT(row_moment);
}  // namespace veltra_moments

namespace {

using veltra_moments::is_object;
using veltra_moments::Sums;

// The sums of the pixels lo .. lo + span of a region: the vector pass with its
// column counts, or without memory for them a plain pass.
Sums region_sums(uint8_t** image, int lo, int span, int r0, int c0, int r1, int c1) {
    const std::size_t cols = std::size_t(c1 - c0);
    uint32_t* totals = new (std::nothrow) uint32_t[cols + 1];
    uint8_t* bytes = new (std::nothrow) uint8_t[cols + 1];
    Sums s;
    if (totals != nullptr && bytes != nullptr) {
        HWY_DYNAMIC_DISPATCH(veltra_moments::region_sums)(image, r0, c0, r1, c1, lo, span, bytes, totals, &s);
    } else {
        for (int i = r0; i < r1; ++i)
            for (int j = c0; j < c1; ++j) {
                if (!is_object(image[i][j], lo, span)) continue;
                s.n += 1;
                s.x += j;
                s.y += i;
                s.xx += int64_t(j) * j;
                s.yy += int64_t(i) * i;
                s.xy += int64_t(i) * j;
                s.mass += image[i][j];
            }
    }
    delete[] totals;
    delete[] bytes;
    return s;
}

using Wide = __int128;

// Second moments about a centre.
struct Second {
    double mu20, mu02, mu11;
};

// About the integer centre (cx, cy): sum (x - cx)^2 = sum x^2 - 2 cx sum x + n cx^2, and so on,
// in integers.
Second about_point(const Sums& s, int64_t cx, int64_t cy) {
    const Wide n = s.n;
    const Wide mu20 = Wide(s.xx) - 2 * Wide(cx) * s.x + n * cx * cx;
    const Wide mu02 = Wide(s.yy) - 2 * Wide(cy) * s.y + n * cy * cy;
    const Wide mu11 = Wide(s.xy) - Wide(cx) * s.y - Wide(cy) * s.x + n * cx * cy;
    return {double(mu20), double(mu02), double(mu11)};
}

// About the centroid (sum x / n, sum y / n): n mu20 = n sum x^2 - (sum x)^2, and so on, in
// integers; one division at the end.
Second about_centroid(const Sums& s) {
    const Wide n = s.n;
    const double dn = double(s.n);
    return {double(n * s.xx - Wide(s.x) * s.x) / dn, double(n * s.yy - Wide(s.y) * s.y) / dn,
            double(n * s.xy - Wide(s.x) * s.y) / dn};
}

// (v)^k by k multiplications from 1.
double power(double v, int k) {
    double r = 1.0;
    for (int i = 0; i < k; ++i) r *= v;
    return r;
}

}  // namespace

int16_t image_find_characteristics(uint8_t** image, int16_t t, float* area, float* x, float* y,
                                   float* orientation, float* mass, int16_t r0, int16_t c0, int16_t r1,
                                   int16_t c1) {
    if (image == nullptr) return kNullMatrix;
    if (!area || !x || !y || !orientation || !mass) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    *area = *x = *y = *orientation = *mass = 0.0f;
    if (t >= 255) return kOk;
    const int lo = t < 0 ? 0 : t + 1;
    const Sums s = region_sums(image, lo, 255 - lo, r0, c0, r1, c1);
    if (s.n == 0) return kOk;
    const int64_t cx = s.x / s.n;
    const int64_t cy = s.y / s.n;
    const Second m = about_point(s, cx, cy);
    const double pi = 4.0 * std::atan(1.0);
    *area = float(s.n);
    *x = float(cx);
    *y = float(cy);
    *orientation = float(0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02) / pi * 180.0);
    *mass = float(s.mass);
    return kOk;
}

double image_central_moment(uint8_t** image, int16_t p, int16_t q, int16_t r0, int16_t c0, int16_t r1,
                            int16_t c1, double xc, double yc) {
    if (image == nullptr) return -1.0;
    if (region_invalid(r0, c0, r1, c1)) return -21.0;
    const int cols = c1 - c0;
    const int words = cols / veltra_moments::kWord;
    // The column factors once per column (and their sums per word of 64);
    // each row sums them over its object pixels and applies its own factor.
    double* column = new (std::nothrow) double[std::size_t(cols) + std::size_t(words) + 1];
    double total = 0.0;
    if (column == nullptr) {
        for (int i = r0; i < r1; ++i)
            for (int j = c0; j < c1; ++j)
                if (image[i][j] == 1) total += power(j - xc, p) * power(i - yc, q);
        return total;
    }
    double* word_sums = column + cols;
    for (int j = 0; j < cols; ++j) column[j] = power(c0 + j - xc, p);
    for (int w = 0; w < words; ++w) {
        double sum = 0.0;
        for (int j = 0; j < veltra_moments::kWord; ++j) sum += column[w * veltra_moments::kWord + j];
        word_sums[w] = sum;
    }
    for (int i = r0; i < r1; ++i) {
        const uint8_t* row = image[i] + c0;
        if (std::memchr(row, 1, std::size_t(cols)) == nullptr) continue;
        total +=
            HWY_DYNAMIC_DISPATCH(veltra_moments::row_moment)(row, cols, column, word_sums) * power(i - yc, q);
    }
    delete[] column;
    return total;
}

int16_t image_moment_features(uint8_t** image, int16_t r0, int16_t c0, int16_t r1, int16_t c1, float* area,
                              float* x, float* y, float* orientation, float* eccentricity1,
                              float* eccentricity2, float* spread) {
    if (image == nullptr) return kNullMatrix;
    if (!area || !x || !y || !orientation || !eccentricity1 || !eccentricity2 || !spread) return kNullTable;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    *area = *x = *y = *orientation = *eccentricity1 = *eccentricity2 = *spread = 0.0f;
    const Sums s = region_sums(image, 1, 0, r0, c0, r1, c1);
    if (s.n == 0) return kOk;
    const Second m = about_centroid(s);
    const double theta =
        m.mu11 == 0.0 && m.mu02 - m.mu20 == 0.0 ? 0.0 : 0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02);
    const double c = std::cos(theta), sn = std::sin(theta);
    const double a = m.mu02 * c * c + m.mu20 * sn * sn - m.mu11 * std::sin(2.0 * theta);
    const double b = m.mu02 * sn * sn + m.mu20 * c * c + m.mu11 * std::cos(2.0 * theta);
    const double n = double(s.n);
    *area = float(n);
    *x = float(double(s.x) / n);
    *y = float(double(s.y) / n);
    *orientation = float(theta);
    *eccentricity1 = b > 0.0 && a > 0.0 ? float(std::sqrt(a / b)) : 0.0f;
    *eccentricity2 = float(((m.mu02 - m.mu20) * (m.mu02 - m.mu20) + 4.0 * m.mu11) / n);
    *spread = float(m.mu20 + m.mu02);
    return kOk;
}

#endif  // HWY_ONCE
