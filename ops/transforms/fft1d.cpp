// One-dimensional complex FFTs of a vector pair (see fft1d.h).
#include "ops/transforms/fft1d.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/work_memory.h"

namespace {

constexpr double kTwoPi = 6.28318530717959;

void scale_pair(float* re, float* im, int n) {
    // n is a power of two: multiplying by 1/n rounds as dividing does.
    const float k = 1.0f / float(n);
    for (int i = 0; i < n; ++i) {
        re[i] *= k;
        im[i] *= k;
    }
}

}  // namespace

bool fft1d_size_valid(int n) {
    return n >= 1 && n <= (1 << 30) && (n & (n - 1)) == 0;
}

void fft1d_bit_reverse(float* re, float* im, int n) {
    // j runs through the bit-reversed counter: clear its leading ones from
    // the top, then set the first zero.
    int j = 0;
    for (int i = 1; i < n - 1; ++i) {
        int b = n;
        do b >>= 1;
        while (j + b >= n);
        j = b + (j & (b - 1));  // j mod b, b a power of two
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
}

int16_t fft1d_table(float* re, float* im, int n, const float* cos_table, const float* sin_table,
                    int16_t scale) {
    if (!re || !im || !cos_table || !sin_table) return kNullMatrix;
    if (!fft1d_size_valid(n)) return kNotPowerOfTwo;
    fft1d_bit_reverse(re, im, n);
    fft_radix2(re, im, n, cos_table, sin_table);
    if (scale) scale_pair(re, im, n);
    return kOk;
}

int16_t fft1d(float* re, float* im, int n, int16_t a) {
    if (!re || !im) return kNullMatrix;
    if (!fft1d_size_valid(n)) return kNotPowerOfTwo;
    if (a != 1 && a != -1) return kValueOutsideSet;
    const std::size_t half = std::size_t(n / 2 + 1);
    WorkArray<float> c(half), s(half);
    if (!c || !s) return kNoWorkMemory;
    for (std::size_t k = 0; k < half; ++k) {
        const double angle = kTwoPi * double(k) / double(n);
        c[k] = float(std::cos(angle));
        s[k] = float(double(a) * std::sin(angle));
    }
    fft1d_bit_reverse(re, im, n);
    fft_radix2(re, im, n, c.get(), s.get());
    if (a == -1) scale_pair(re, im, n);
    return kOk;
}
