// The homomorphic filter (declared in ops/filters/nonlinear.h): the image's
// logarithm, a high-frequency emphasis in the frequency domain, the
// exponential, and a linear stretch to 0..255.
//
// The region's R x C pixels become ln(1 + f) through a table, go through
// FFTW's real-to-half-spectrum transform (single precision, the plans of
// the FFT engine), each frequency (u, v) is multiplied by
// gl + (gh - gl)(1 - exp(-c D^2 / D0^2)) with D^2 = du^2 + dv^2, du =
// min(u, R - u), dv = min(v, C - v) (the exponential is the product of one
// table per axis), the half spectrum goes back, divided by R C, and
// exp(g) - 1, its minimum and its maximum come from vector code. Values
// that overflow (an extreme gh, a negative c) count as the largest.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ops/contract.h"
#include "ops/filters/nonlinear.h"
#include "ops/transforms/fft_engine.h"
#include "ops/work_memory.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/filters/homomorphic.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
// After highway.h, once per target.
#include "hwy/contrib/math/math-inl.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_homomorphic {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// v[k] = exp(v[k] * scale) - 1 for k < n, with the smallest and the largest
// result (NaN counts as the largest, as an overflow does).
void expm1_scaled(float* v, std::size_t n, float scale, float* lo, float* hi) {
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto inf = hn::Set(d, INFINITY);
    auto vlo = inf, vhi = hn::Neg(inf);
    const auto s = hn::Set(d, scale);
    std::size_t k = 0;
    for (; k + lanes <= n; k += lanes) {
        auto x = hn::Expm1(d, hn::Mul(hn::LoadU(d, v + k), s));
        x = hn::IfThenElse(hn::Eq(x, x), x, inf);
        hn::StoreU(x, d, v + k);
        vlo = hn::Min(vlo, x);
        vhi = hn::Max(vhi, x);
    }
    alignas(64) float a[64], b[64];
    hn::StoreU(vlo, d, a);
    hn::StoreU(vhi, d, b);
    float l = a[0], h = b[0];
    for (std::size_t i = 1; i < lanes; ++i) l = std::min(l, a[i]), h = std::max(h, b[i]);
    for (; k < n; ++k) {
        float x = std::expm1(v[k] * scale);
        if (std::isnan(x)) x = INFINITY;
        v[k] = x;
        l = std::min(l, x);
        h = std::max(h, x);
    }
    *lo = l;
    *hi = h;
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_homomorphic
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_homomorphic {
HWY_EXPORT(expm1_scaled);

namespace {

bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Work arrays of FFTW's allocator.
struct FftFree {
    void operator()(void* p) const { fft_work_free(p); }
};

}  // namespace
}  // namespace veltra_homomorphic

int16_t image_homomorphic_filter(uint8_t** src, uint8_t** dst, float gamma_low, float gamma_high, float d0,
                                 float c, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    using veltra_homomorphic::FftFree;
    if (src == nullptr || dst == nullptr) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const int rows = r1 - r0, cols = c1 - c0;
    if (!veltra_homomorphic::power_of_two(rows) || !veltra_homomorphic::power_of_two(cols))
        return kNotPowerOfTwo;
    for (float v : {gamma_low, gamma_high, d0, c})
        if (!std::isfinite(v)) return kValueOutsideSet;
    if (!(d0 > 0.0f)) return kValueOutsideSet;

    const int half = cols / 2 + 1;
    const std::size_t pixels = std::size_t(rows) * std::size_t(cols);
    std::unique_ptr<float, FftFree> real(fft_work_alloc_real(pixels));
    std::unique_ptr<fftwf_complex, FftFree> spectrum(fft_work_alloc_complex(std::size_t(rows) * half));
    WorkArray<float> across(static_cast<std::size_t>(half)), down(static_cast<std::size_t>(rows));
    if (!real || !spectrum || !across || !down) return kNoWorkMemory;
    // Plans first: measuring a new plan overwrites its arrays.
    fftwf_plan forward = fft_plan_r2c(real.get(), spectrum.get(), rows, cols);
    fftwf_plan backward = fft_plan_c2r(spectrum.get(), real.get(), rows, cols);
    if (forward == nullptr || backward == nullptr) return kNoWorkMemory;

    float log_of[256];
    for (int v = 0; v < 256; ++v) log_of[v] = float(std::log1p(double(v)));
    for (int i = 0; i < rows; ++i) {
        const uint8_t* s = src[r0 + i] + c0;
        float* d = real.get() + std::size_t(i) * cols;
        for (int j = 0; j < cols; ++j) d[j] = log_of[s[j]];
    }
    fftwf_execute_dft_r2c(forward, real.get(), spectrum.get());

    // exp(-c (du^2 + dv^2) / D0^2) = exp(-c du^2 / D0^2) exp(-c dv^2 / D0^2).
    const double k = double(c) / (double(d0) * double(d0));
    for (int v = 0; v < half; ++v) across[std::size_t(v)] = float(std::exp(-k * double(v) * double(v)));
    for (int u = 0; u < rows; ++u) {
        const double du = std::min(u, rows - u);
        down[std::size_t(u)] = float(std::exp(-k * du * du));
    }
    const float gl = gamma_low, gh = gamma_high;
    for (int u = 0; u < rows; ++u) {
        float* z = &spectrum.get()[std::size_t(u) * half][0];
        const float e = down[std::size_t(u)];
        for (int v = 0; v < half; ++v) {
            const float h = gh - (gh - gl) * (e * across[std::size_t(v)]);
            z[2 * v] *= h;
            z[2 * v + 1] *= h;
        }
    }
    fftwf_execute_dft_c2r(backward, spectrum.get(), real.get());

    float lo = 0.0f, hi = 0.0f;
    HWY_DYNAMIC_DISPATCH(veltra_homomorphic::expm1_scaled)
    (real.get(), pixels, 1.0f / float(pixels), &lo, &hi);
    if (std::isinf(hi)) {
        // Overflowed values become 255; the others stretch up to the largest finite one.
        hi = lo;
        for (std::size_t p = 0; p < pixels; ++p)
            if (std::isfinite(real.get()[p])) hi = std::max(hi, real.get()[p]);
    }
    // The stretch: lo to 0, hi to 255. A result flat to within the
    // transforms' rounding (a flat image) gives 0 rather than its noise.
    const double range = double(hi) - double(lo);
    const double size = std::max({1.0, std::fabs(double(lo)), std::fabs(double(hi))});
    const bool flat = !(range > 1e-5 * size);
    const double scale = flat ? 0.0 : 255.0 / range;
    for (int i = 0; i < rows; ++i) {
        const float* s = real.get() + std::size_t(i) * cols;
        uint8_t* d = dst[r0 + i] + c0;
        for (int j = 0; j < cols; ++j) {
            const double y = (double(s[j]) - double(lo)) * scale;
            d[j] = std::isinf(s[j]) ? 255 : y >= 255.0 ? 255 : y > 0.0 ? uint8_t(std::floor(y + 0.5)) : 0;
        }
    }
    return kOk;
}
#endif  // HWY_ONCE
