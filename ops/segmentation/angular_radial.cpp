// Angular-radial distribution; see angular_radial.h.
//
// The definition takes one square root and one double-precision arc tangent
// per element. Here the rows are walked only over the chord inside the
// circle, and the ring and sector of each element come from single-precision
// vector arithmetic: the ring from an integer square root (a float root
// corrected against the exact squares), the sector from an arc tangent
// polynomial whose error, with every rounding after it, stays below
// 7e-5 in units of sectors. Where theta * k lies closer than kMargin to a
// whole number, and on the vertical axis, the sector is taken again with the
// library's atan2 exactly as defined, so every element lands in the sector
// of the definition. The sums then add each row's elements in column order,
// keeping the running value of the current ring and sector in a register
// while it repeats, which is the same sequence of single-precision additions.
#include "ops/segmentation/angular_radial.h"

#include <algorithm>
#include <cmath>

#include "ops/contract.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/segmentation/angular_radial.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#ifndef VELTRA_ANGULAR_RADIAL_ONCE
#define VELTRA_ANGULAR_RADIAL_ONCE
namespace veltra_angular {

// A chunk of one row's chord, processed with arrays on the stack.
constexpr int kChunk = 1024;
// Distance of theta * k to a whole number below which the sector is redone
// with the library; far above the 7e-5 the estimate can be off.
constexpr float kMargin = 1.0f / 1024.0f;
// Marks an element whose sector is redone with the library.
constexpr int32_t kRedo = -1;

}  // namespace veltra_angular
#endif

HWY_BEFORE_NAMESPACE();
namespace veltra_angular {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Ring and sector of the elements dx = dx0 .. dx0 + n - 1 of the row dy
// (n <= kChunk): rho[x] = floor(sqrt(dx^2 + dy^2)), sector[x] the sector
// (0..c-1) or kRedo where the estimate is too close to a sector boundary
// or dx = 0; redo[v] is 1 when vector v (elements v * lanes ..) holds a
// kRedo. Returns the number of lanes.
int chunk_bins(int dx0, int dy, int n, float k, int c, int32_t* rho, int32_t* sector, uint8_t* redo_vectors) {
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const int lanes = int(hn::Lanes(df));
    const auto vdy = hn::Set(di, dy);
    const auto dy2 = hn::Mul(vdy, vdy);
    const auto fdy = hn::ConvertTo(df, vdy);
    const auto ay = hn::Abs(fdy);
    const auto dy_negative = hn::Lt(fdy, hn::Zero(df));
    const auto one_i = hn::Set(di, 1);
    const auto pi = hn::Set(df, 3.14159265358979f);
    const auto half_pi = hn::Set(df, 1.57079632679490f);
    const auto offset = hn::Set(df, 3.14159f);
    const auto vk = hn::Set(df, k);
    const auto low = hn::Set(df, kMargin);
    const auto high = hn::Set(df, 1.0f - kMargin);
    const auto vc = hn::Set(di, c);
    const auto redo = hn::Set(di, kRedo);
    const auto lane = hn::Iota(di, 0);
    // atan(q) / q as a polynomial in q^2 on 0 <= q <= 1, within 3.1e-7.
    const auto p0 = hn::Set(df, 0.9999999403953552f), p1 = hn::Set(df, -0.33332231640815735f),
               p2 = hn::Set(df, 0.19974029064178467f), p3 = hn::Set(df, -0.1404782235622406f),
               p4 = hn::Set(df, 0.100022092461586f), p5 = hn::Set(df, -0.06087455525994301f),
               p6 = hn::Set(df, 0.025331765413284302f), p7 = hn::Set(df, -0.0050210850313305855f);
    for (int x = 0; x < n; x += lanes) {
        const auto dxi = hn::Add(lane, hn::Set(di, dx0 + x));
        // Ring: the float root is within 0.003 of the true one, so one step
        // either way against the exact squares gives the integer root.
        const auto n2 = hn::Add(hn::Mul(dxi, dxi), dy2);
        auto r = hn::ConvertTo(di, hn::Sqrt(hn::ConvertTo(df, n2)));
        r = hn::IfThenElse(hn::Gt(hn::Mul(r, r), n2), hn::Sub(r, one_i), r);
        const auto r1 = hn::Add(r, one_i);
        r = hn::IfThenElse(hn::Gt(hn::Mul(r1, r1), n2), r, r1);
        // Sector: atan2(dy, dx) from the octant's arc tangent.
        const auto dx = hn::ConvertTo(df, dxi);
        const auto ax = hn::Abs(dx);
        const auto mx = hn::Max(hn::Max(ax, ay), hn::Set(df, 1.0f));
        const auto q = hn::Div(hn::Min(ax, ay), mx);
        const auto z = hn::Mul(q, q);
        auto poly = hn::Add(hn::Mul(p7, z), p6);
        poly = hn::Add(hn::Mul(poly, z), p5);
        poly = hn::Add(hn::Mul(poly, z), p4);
        poly = hn::Add(hn::Mul(poly, z), p3);
        poly = hn::Add(hn::Mul(poly, z), p2);
        poly = hn::Add(hn::Mul(poly, z), p1);
        poly = hn::Add(hn::Mul(poly, z), p0);
        auto a = hn::Mul(poly, q);
        a = hn::IfThenElse(hn::Gt(ay, ax), hn::Sub(half_pi, a), a);
        a = hn::IfThenElse(hn::Lt(dx, hn::Zero(df)), hn::Sub(pi, a), a);
        a = hn::IfThenElse(dy_negative, hn::Neg(a), a);
        const auto t = hn::Mul(hn::Add(a, offset), vk);
        const auto whole = hn::Floor(t);
        const auto frac = hn::Sub(t, whole);
        auto s = hn::ConvertTo(di, whole);
        s = hn::IfThenElse(hn::Lt(s, vc), s, hn::Zero(di));
        const auto unsure = hn::Or(hn::Lt(frac, low), hn::Gt(frac, high));
        const auto again = hn::Or(hn::RebindMask(di, unsure), hn::Eq(dxi, hn::Zero(di)));
        s = hn::IfThenElse(again, redo, s);
        redo_vectors[x / lanes] = hn::AllFalse(di, again) ? 0 : 1;
        // The arrays hold kChunk elements plus one vector, so the last
        // vector may be stored whole.
        hn::StoreU(r, di, rho + x);
        hn::StoreU(s, di, sector + x);
    }
    return lanes;
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_angular
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_angular {
HWY_EXPORT(chunk_bins);

namespace {

// The sector of the definition, with the library's atan2.
int32_t exact_sector(int dx, int dy, float k, int c) {
    double theta;
    if (dx != 0)
        theta = std::atan2(double(dy), double(dx)) + 3.14159;
    else
        theta = dy > 0 ? 4.712385 : 1.570796;
    const int32_t b = int32_t(std::floor(theta * double(k)));
    return b >= c || b < 0 ? 0 : b;
}

// v[x] added to radial[rho[x]] and to angular[sector[x]] for x < n, in
// order; the running value of a ring or sector that repeats stays in a
// register, and the two sums interleave.
void add_runs(const float* v, const int32_t* rho, const int32_t* sector, int n, float* radial,
              float* angular) {
    if (n <= 0) return;
    int32_t ring = rho[0], wedge = sector[0];
    float r = radial[ring], a = angular[wedge];
    for (int x = 0; x < n; ++x) {
        if (rho[x] != ring) {
            radial[ring] = r;
            ring = rho[x];
            r = radial[ring];
        }
        if (sector[x] != wedge) {
            angular[wedge] = a;
            wedge = sector[x];
            a = angular[wedge];
        }
        r = r + v[x];
        a = a + v[x];
    }
    radial[ring] = r;
    angular[wedge] = a;
}

// The same element by element through memory, for vectors that share
// entries, and for the centre row, whose centre adds to the rings only.
void add_each(const float* v, const int32_t* rho, const int32_t* sector, int n, int centre, float* radial,
              float* angular) {
    for (int x = 0; x < n; ++x) {
        radial[rho[x]] += v[x];
        if (x != centre) angular[sector[x]] += v[x];
    }
}

// Largest w >= 0 with w^2 <= m (m >= 0).
int isqrt(int64_t m) {
    auto w = int64_t(std::sqrt(double(m)));
    while (w * w > m) --w;
    while ((w + 1) * (w + 1) <= m) ++w;
    return int(w);
}

void centre_quadrants(float** m, int n) {
    const int h = n / 2;
    for (int i = 0; i < h; ++i) {
        std::swap_ranges(m[i], m[i] + h, m[i + h] + h);
        std::swap_ranges(m[i] + h, m[i] + n, m[i + h]);
    }
}

}  // namespace
}  // namespace veltra_angular

int16_t angular_radial_distribution(float** spectrum, float* radial, float* angular, int16_t rows,
                                    int16_t cols, int16_t c) {
    using namespace veltra_angular;
    if (spectrum == nullptr || radial == nullptr || angular == nullptr) return kNullMatrix;
    if (rows != cols) return kNotSquare;
    const int n = rows;
    if (n % 2 != 0) return kNotPowerOfTwo;
    const int len = operation_limits().vector_length;
    if (c < 1 || c > kMaxAngularSectors || c > len || n < 0 || n / 2 > len) return kValueOutsideSet;

    centre_quadrants(spectrum, n);
    std::fill(radial, radial + len, 0.0f);
    std::fill(angular, angular + len, 0.0f);

    const int h = n / 2;
    const float k = float(c * 0.1592356687898089);
    // When the vectors share entries the two sums must interleave element by
    // element, as the definition adds them.
    const bool shared = radial < angular + len && angular < radial + len;
    const auto bins = HWY_DYNAMIC_DISPATCH(chunk_bins);
    constexpr int kPad = 64;  // room for the last vector of a chunk
    int32_t rho[kChunk + kPad];
    int32_t sector[kChunk + kPad];
    uint8_t redo[kChunk + kPad];
    for (int i = 1; i < n; ++i) {
        const int dy = i - h;
        const int64_t room = int64_t(h) * h - int64_t(dy) * dy - 1;  // dx^2 <= room inside
        if (room < 0) continue;
        const int w = isqrt(room);
        const float* row = spectrum[i];
        for (int dx0 = -w; dx0 <= w; dx0 += kChunk) {
            const int count = std::min(kChunk, w - dx0 + 1);
            const int lanes = bins(dx0, dy, count, k, c, rho, sector, redo);
            for (int v = 0; v * lanes < count; ++v) {
                if (redo[v] == 0) continue;
                for (int x = v * lanes; x < std::min(count, (v + 1) * lanes); ++x)
                    if (sector[x] == kRedo) sector[x] = exact_sector(dx0 + x, dy, k, c);
            }
            const float* v = row + h + dx0;
            const int centre = dy == 0 ? -dx0 : -1;
            if (shared || (centre >= 0 && centre < count))
                add_each(v, rho, sector, count, centre, radial, angular);
            else
                add_runs(v, rho, sector, count, radial, angular);
        }
    }
    return kOk;
}

int16_t power_spectrum(float** re, float** im, int16_t rows, int16_t cols) {
    if (re == nullptr || im == nullptr) return kNullMatrix;
    for (int i = 0; i < rows; ++i) {
        float* a = re[i];
        const float* b = im[i];
        for (int j = 0; j < cols; ++j) a[j] = a[j] * a[j] + b[j] * b[j];
    }
    return kOk;
}
#endif  // HWY_ONCE
