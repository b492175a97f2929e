// Spectrum display, FFT convolution and FFT correlation (see spectrum.h).
//
// The padded operands are real, so their transforms are taken as half
// spectra (real-to-complex FFTs) and the real result comes back through one
// complex-to-real FFT: a third of the work of full complex transforms, with
// the same result up to rounding.
#include "ops/transforms/spectrum.h"

#include <cmath>
#include <cstddef>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/fft_engine.h"
#include "ops/transforms/padded.h"

namespace {

int16_t check_padded(float** a, float** b, float** out, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                     int16_t r1, int16_t c1) {
    if (!a || !b || !out) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const OperationLimits& lim = operation_limits();
    const int rows = r1 - r0, cols = c1 - c0;
    if (dr < 0 || dc < 0 || dr + 2 * rows > lim.rows || dc + 2 * cols > lim.cols) return kBlockOutsideFrame;
    if (!fft_size_valid(2 * rows) || !fft_size_valid(2 * cols)) return kNotPowerOfTwo;
    return kOk;
}

}  // namespace

int16_t spectrum_log_display(float** re, float** im, uint8_t** dst, int16_t dr, int16_t dc, int16_t r0,
                             int16_t c0, int16_t r1, int16_t c1) {
    if (!re || !im || !dst) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const OperationLimits& lim = operation_limits();
    const int rows = r1 - r0, cols = c1 - c0;
    if (dr < 0 || dc < 0 || dr + rows > lim.rows || dc + cols > lim.cols) return kBlockOutsideFrame;

    // The magnitudes are formed twice, once for the maximum and once for the
    // pixels, rather than kept in a block of their own; both passes compute
    // the same 32-bit values.
    float top = 0.0f;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const float x = re[r0 + i][c0 + j], y = im[r0 + i][c0 + j];
            const float m = std::sqrt(x * x + y * y);
            if (m > top) top = m;
        }
    // A transform that is zero everywhere (or too small to register in
    // ln(max + 1)) has no scale; it shows as all 0.
    const double denom = std::log(double(top) + 1.0);
    const float scale = denom > 0.0 ? float(255.0 / denom) : 0.0f;
    for (int i = 0; i < rows; ++i) {
        const int si = r0 + (i + rows / 2) % rows;
        uint8_t* d = dst[dr + i] + dc;
        for (int j = 0; j < cols; ++j) {
            const int sj = c0 + (j + cols / 2) % cols;
            const float x = re[si][sj], y = im[si][sj];
            const float m = std::sqrt(x * x + y * y);
            double v = double(scale) * std::log(double(m) + 1.0) + 0.5;
            // Infinite or undefined magnitudes (from a matrix holding them)
            // must still give a pixel.
            if (!(v >= 0.0)) v = 0.0;
            if (v > 255.0) v = 255.0;
            d[j] = uint8_t(v);
        }
    }
    return kOk;
}

int16_t fft_convolve(float** a, float** b, float** out, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                     int16_t r1, int16_t c1) {
    int16_t st = check_padded(a, b, out, dr, dc, r0, c0, r1, c1);
    if (st) return st;
    PaddedPair w(r1 - r0, c1 - c0);
    if (!w.ok()) return kNoWorkMemory;

    w.load(a, r0, c0);
    fftwf_execute_dft_r2c(w.forward, w.real, w.half_a);
    w.load(b, r0, c0);
    fftwf_execute_dft_r2c(w.forward, w.real, w.half_b);
    const std::size_t n = w.half_count();
    for (std::size_t k = 0; k < n; ++k) {
        const float ar = w.half_a[k][0], ai = w.half_a[k][1];
        const float br = w.half_b[k][0], bi = w.half_b[k][1];
        w.half_a[k][0] = ar * br - ai * bi;
        w.half_a[k][1] = ar * bi + br * ai;
    }
    fftwf_execute_dft_c2r(w.backward, w.half_a, w.real);
    w.store(out, dr, dc, 1.0f);
    return kOk;
}

int16_t fft_correlate(float** a, float** b, float** out, int16_t dr, int16_t dc, int16_t r0, int16_t c0,
                      int16_t r1, int16_t c1) {
    int16_t st = check_padded(a, b, out, dr, dc, r0, c0, r1, c1);
    if (st) return st;
    const bool autocorrelation = a == b;
    PaddedPair w(r1 - r0, c1 - c0, !autocorrelation);
    if (!w.ok()) return kNoWorkMemory;

    w.load(a, r0, c0);
    fftwf_execute_dft_r2c(w.forward, w.real, w.half_a);
    const std::size_t n = w.half_count();
    if (autocorrelation) {
        for (std::size_t k = 0; k < n; ++k) {
            const float xr = w.half_a[k][0], xi = w.half_a[k][1];
            w.half_a[k][0] = xr * xr + xi * xi;
            w.half_a[k][1] = 0.0f;
        }
    } else {
        w.load(b, r0, c0);
        fftwf_execute_dft_r2c(w.forward, w.real, w.half_b);
        for (std::size_t k = 0; k < n; ++k) {
            const float xr = w.half_a[k][0], xi = w.half_a[k][1];
            const float yr = w.half_b[k][0], yi = w.half_b[k][1];
            w.half_a[k][0] = yr * xr + xi * yi;
            w.half_a[k][1] = yr * xi - yi * xr;
        }
    }
    fftwf_execute_dft_c2r(w.backward, w.half_a, w.real);
    // R*C is a power of two: multiplying by its inverse is the division.
    w.store(out, dr, dc, 1.0f / float((r1 - r0) * (c1 - c0)));
    return kOk;
}
