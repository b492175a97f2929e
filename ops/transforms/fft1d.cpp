// One-dimensional complex FFTs of a vector pair (see fft1d.h).
#include "ops/transforms/fft1d.h"

#include <cstddef>
#include <utility>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/fft_engine.h"
#include "ops/work_memory.h"

namespace {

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
    if (n == 1) return kOk;
    // FFTW's plans, kept per length and direction, run out of place over the
    // two halves of the kept work array: the pair is interleaved into the
    // first half and taken back from the second (scaled for a = -1).
    const std::size_t points = std::size_t(n);
    fftwf_complex* w = fft_work_borrow(2 * points);
    if (!w) return kNoWorkMemory;
    fftwf_complex* t = w + points;
    fftwf_plan plan = fft_plan_dft_apart(w, t, 1, n, a == 1 ? FFTW_BACKWARD : FFTW_FORWARD);
    if (!plan) {
        fft_work_return(w);
        return kNoWorkMemory;
    }
    for (std::size_t i = 0; i < points; ++i) {
        w[i][0] = re[i];
        w[i][1] = im[i];
    }
    fftwf_execute_dft(plan, w, t);
    if (a == 1) {
        for (std::size_t i = 0; i < points; ++i) {
            re[i] = t[i][0];
            im[i] = t[i][1];
        }
    } else {
        // n is a power of two: multiplying by 1/n rounds as dividing does.
        const float k = 1.0f / float(n);
        for (std::size_t i = 0; i < points; ++i) {
            re[i] = t[i][0] * k;
            im[i] = t[i][1] * k;
        }
    }
    fft_work_return(w);
    return kOk;
}
