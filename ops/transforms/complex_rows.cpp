// Rows of a complex matrix pair to and from interleaved complex arrays (see
// complex_rows.h), one vector of real parts and one of imaginary parts at a
// time; the last elements of a row one by one.
#include "ops/transforms/complex_rows.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "ops/transforms/complex_rows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace veltra_complex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void gather(const float* re, const float* im, fftwf_complex* out, int n) {
    const hn::ScalableTag<float> d;
    const int lanes = int(hn::Lanes(d));
    float* o = reinterpret_cast<float*>(out);
    int j = 0;
    for (; j + lanes <= n; j += lanes)
        hn::StoreInterleaved2(hn::LoadU(d, re + j), hn::LoadU(d, im + j), d, o + 2 * j);
    for (; j < n; ++j) {
        out[j][0] = re[j];
        out[j][1] = im[j];
    }
}

void scatter(const fftwf_complex* in, float* re, float* im, int n, int scale, float factor) {
    const hn::ScalableTag<float> d;
    const int lanes = int(hn::Lanes(d));
    const float* p = reinterpret_cast<const float*>(in);
    const auto f = hn::Set(d, factor);
    int j = 0;
    for (; j + lanes <= n; j += lanes) {
        hn::Vec<decltype(d)> r, i;
        hn::LoadInterleaved2(d, p + 2 * j, r, i);
        if (scale == kScaleMultiply) {
            r = hn::Mul(r, f);
            i = hn::Mul(i, f);
        } else if (scale == kScaleDivide) {
            r = hn::Div(r, f);
            i = hn::Div(i, f);
        }
        hn::StoreU(r, d, re + j);
        hn::StoreU(i, d, im + j);
    }
    for (; j < n; ++j) {
        float r = in[j][0], i = in[j][1];
        if (scale == kScaleMultiply) {
            r *= factor;
            i *= factor;
        } else if (scale == kScaleDivide) {
            r /= factor;
            i /= factor;
        }
        re[j] = r;
        im[j] = i;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace veltra_complex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace veltra_complex {
HWY_EXPORT(gather);
HWY_EXPORT(scatter);
}  // namespace veltra_complex

void complex_rows_gather(const float* re, const float* im, fftwf_complex* out, int n) {
    HWY_DYNAMIC_DISPATCH(veltra_complex::gather)(re, im, out, n);
}

void complex_rows_scatter(const fftwf_complex* in, float* re, float* im, int n, ComplexScale scale,
                          float factor) {
    HWY_DYNAMIC_DISPATCH(veltra_complex::scatter)(in, re, im, n, int(scale), factor);
}
#endif  // HWY_ONCE
