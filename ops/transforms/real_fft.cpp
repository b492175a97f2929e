// The packed half spectrum of a real image (see real_fft.h).
#include "ops/transforms/real_fft.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/fft1d.h"
#include "ops/transforms/fft_engine.h"
#include "ops/work_memory.h"

namespace {

constexpr double kTwoPi = 6.28318530717959;

int16_t check(float** x, int16_t n, int16_t m) {
    if (!x) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    if (n < 4 || m < 4 || n > lim.rows || m > lim.cols) return kBadRegion;
    if (!fft_size_valid(n) || !fft_size_valid(m)) return kNotPowerOfTwo;
    return kOk;
}

// Twiddles cos and sin of -2 pi k / n for k < n/2, as fft1d_table takes them.
void forward_tables(int n, float* c, float* s) {
    for (int k = 0; k < n / 2; ++k) {
        const double a = -kTwoPi * double(k) / double(n);
        c[k] = float(std::cos(a));
        s[k] = float(std::sin(a));
    }
}

}  // namespace

int16_t fft2d_real_packed(float** x, int16_t n, int16_t m) {
    int16_t st = check(x, n, m);
    if (st) return st;
    // The rows gathered into the padded rows of the half spectrum, which
    // the in-place plan (found or made first: measuring overwrites the
    // array) turns into the spectrum.
    const int hw = m / 2 + 1;
    fftwf_complex* w = fft_work_borrow(std::size_t(n) * std::size_t(hw));
    if (!w) return kNoWorkMemory;
    fftwf_plan plan = fft_plan_r2c_in_place(w, n, m);
    if (!plan) {
        fft_work_return(w);
        return kNoWorkMemory;
    }
    for (int i = 0; i < n; ++i)
        std::memcpy(reinterpret_cast<float*>(w + std::size_t(i) * hw), x[i], sizeof(float) * std::size_t(m));
    fftwf_execute_dft_r2c(plan, reinterpret_cast<float*>(w), w);

    const int hm = m / 2, hn = n / 2;
    for (int u = 0; u < n; ++u) {
        const fftwf_complex* h = w + std::size_t(u) * hw;
        float* row = x[u];
        float* mirror = x[(n - u) % n] + m;  // mirror[-v] is column M - v of row N - u
        for (int v = 1; v < hm; ++v) row[v] = h[v][0];
        for (int v = 1; v < hm; ++v) mirror[-v] = h[v][1];
    }
    // Columns 0 and M/2: real parts down to N/2, imaginary parts of the
    // upper half in the lower rows.
    for (int v : {0, hm}) {
        for (int u = 0; u <= hn; ++u) x[u][v] = w[std::size_t(u) * hw + v][0];
        for (int u = 1; u < hn; ++u) x[n - u][v] = w[std::size_t(u) * hw + v][1];
    }
    fft_work_return(w);
    return kOk;
}

int16_t fft2d_real_packed_two_pass(float** x, int16_t n, int16_t m) {
    int16_t st = check(x, n, m);
    if (st) return st;
    const int hm = m / 2, hn = n / 2;
    // Work: a row as M/2 complex values (one more for Z(M/2)), the tables of
    // M/2 and of N, and a column pair.
    WorkArray<float> work(2 * std::size_t(hm + 1) + std::size_t(hm) + std::size_t(n) + 2 * std::size_t(n));
    if (!work) return kNoWorkMemory;
    float* zr = work.get();
    float* zi = zr + hm + 1;
    float* rc = zi + hm + 1;  // cos, sin of -2 pi k / (M/2)
    float* rs = rc + hm / 2;
    float* cc = rs + hm / 2;  // cos, sin of -2 pi k / N
    float* cs = cc + hn;
    float* vr = cs + hn;
    float* vi = vr + n;
    forward_tables(hm, rc, rs);
    forward_tables(n, cc, cs);

    // Rows: z(k) = x(2k) + i x(2k + 1); the row's spectrum from Z(k) and
    // Z(M/2 - k), with w(k) = exp(-2 pi i k / M) advanced step by step.
    const double step_r = std::cos(kTwoPi / m), step_i = -std::sin(kTwoPi / m);
    for (int i = 0; i < n; ++i) {
        float* row = x[i];
        for (int k = 0; k < hm; ++k) {
            zr[k] = row[2 * k];
            zi[k] = row[2 * k + 1];
        }
        fft1d_table(zr, zi, hm, rc, rs, 0);
        zr[hm] = zr[0];
        zi[hm] = zi[0];
        double wr = 1.0, wi = 0.0;
        for (int k = 0; k < hm; ++k) {
            const float sr = zr[k] + zr[hm - k], di = zi[k] - zi[hm - k];
            const float si = zi[k] + zi[hm - k], dr = zr[k] - zr[hm - k];
            row[k] = float(0.5 * (sr + wr * si + wi * dr));
            if (k > 0) row[m - k] = float(0.5 * (di + wi * si - wr * dr));
            const double t = wr * step_r - wi * step_i;
            wi = wr * step_i + wi * step_r;
            wr = t;
        }
        row[hm] = zr[0] - zi[0];
    }
    // Columns: v with M - v as the imaginary part (none for 0 and M/2).
    for (int v = 0; v <= hm; ++v) {
        const bool edge = v == 0 || v == hm;
        for (int u = 0; u < n; ++u) {
            vr[u] = x[u][v];
            vi[u] = edge ? 0.0f : x[u][m - v];
        }
        fft1d_table(vr, vi, n, cc, cs, 0);
        if (edge) {
            for (int u = 0; u <= hn; ++u) x[u][v] = vr[u];
            for (int u = 1; u < hn; ++u) x[n - u][v] = vi[u];
        } else {
            for (int u = 0; u < n; ++u) {
                x[u][v] = vr[u];
                x[(n - u) % n][m - v] = vi[u];
            }
        }
    }
    return kOk;
}

int16_t real_spectrum_unpack(float** x, float** im, int16_t n, int16_t m) {
    if (!x || !im) return kNullMatrix;
    int16_t st = check(x, n, m);
    if (st) return st;
    if (im == x) return kOverlappingCopy;
    const int hm = m / 2, hn = n / 2;
    // Rows u and N - u together: each element pair is read before either
    // is written, so x becomes the real parts in place.
    for (int u = 0; u <= hn; ++u) {
        const int u2 = (n - u) % n;
        float* xa = x[u];
        float* xb = x[u2];
        float* ia = im[u];
        float* ib = im[u2];
        for (int v = 1; v < hm; ++v) {
            const float a = xa[v], b = xa[m - v], c = xb[v], d = xb[m - v];
            // X(u, v) = a + i d, X(u, M - v) = c - i b, and row N - u likewise.
            ia[v] = d;
            ia[m - v] = -b;
            xa[m - v] = c;
            ib[v] = b;
            ib[m - v] = -d;
            xb[v] = c;
            xb[m - v] = a;
        }
        for (int v : {0, hm}) {
            if (u == 0 || u == hn) {
                ia[v] = 0.0f;
                continue;
            }
            const float e = xa[v], f = xb[v];
            ia[v] = f;
            xb[v] = e;
            ib[v] = -f;
        }
    }
    return kOk;
}
