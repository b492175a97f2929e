// The 2-D DFT by the polynomial transform (see polynomial_dft.h).
#include "ops/transforms/polynomial_dft.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/work_memory.h"

namespace {

int16_t check(float** re, float** im, int16_t n, int16_t m) {
    if (!re || !im) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    if (n > lim.rows || m > lim.cols) return kBadRegion;
    return kOk;
}

// Reverses the low `bits` bits of i.
int bit_reversed(int i, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

int log2_of(int n) {
    int b = 0;
    while ((1 << b) < n) ++b;
    return b;
}

// The butterflies of the polynomial transform on rows already in
// bit-reversed order (rows[] are the block's row pointers in that order). wr
// and wi hold M reals each.
void butterflies(float** re, float** im, int n, int m, float* wr, float* wi) {
    for (int h = 1; h < n; h *= 2) {
        const int d = n / h;
        for (int i = 0; i < h; ++i) {
            // z^(d i) modulo z^M + 1: z^M = -1 and z^(2M) = 1.
            int t = (d * i) % (2 * m);
            float sign = 1.0f;
            if (t >= m) {
                t -= m;
                sign = -1.0f;
            }
            for (int e = i; e < n; e += 2 * h) {
                float* ar = re[e];
                float* ai = im[e];
                float* br = re[e + h];
                float* bi = im[e + h];
                if (i == 0) {
                    for (int k = 0; k < m; ++k) {
                        const float xr = ar[k], xi = ai[k], yr = br[k], yi = bi[k];
                        ar[k] = xr + yr;
                        ai[k] = xi + yi;
                        br[k] = xr - yr;
                        bi[k] = xi - yi;
                    }
                    continue;
                }
                std::memcpy(wr, br, sizeof(float) * std::size_t(m));
                std::memcpy(wi, bi, sizeof(float) * std::size_t(m));
                // The product b z^t: element k - t, the wrapped ones (k < t)
                // with their sign changed.
                for (int k = 0; k < t; ++k) {
                    const float qr = -sign * wr[k - t + m], qi = -sign * wi[k - t + m];
                    br[k] = ar[k] - qr;
                    bi[k] = ai[k] - qi;
                    ar[k] = ar[k] + qr;
                    ai[k] = ai[k] + qi;
                }
                for (int k = t; k < m; ++k) {
                    const float qr = sign * wr[k - t], qi = sign * wi[k - t];
                    br[k] = ar[k] - qr;
                    bi[k] = ai[k] - qi;
                    ar[k] = ar[k] + qr;
                    ai[k] = ai[k] + qi;
                }
            }
        }
    }
}

// Multiplies element k of the row by (c[k], sign * s[k]).
void turn_row(float* re, float* im, int m, const float* c, const float* s, float sign) {
    for (int k = 0; k < m; ++k) {
        const float sk = sign * s[k];
        const float xr = re[k], xi = im[k];
        re[k] = xr * c[k] - xi * sk;
        im[k] = xi * c[k] + xr * sk;
    }
}

}  // namespace

int16_t polynomial_transform_rows(float** re, float** im, int16_t n, int16_t m) {
    int16_t st = check(re, im, n, m);
    if (st) return st;
    if (!fft_size_valid(n) || !fft_size_valid(m)) return kNotPowerOfTwo;
    WorkArray<float> work(2 * std::size_t(m));
    if (!work) return kNoWorkMemory;
    float* wr = work.get();
    float* wi = wr + m;
    // The rows in bit-reversed order, moved through the work vectors.
    const int bits = log2_of(n);
    for (int i = 0; i < n; ++i) {
        const int j = bit_reversed(i, bits);
        if (i >= j) continue;
        for (float** part : {re, im}) {
            std::memcpy(wr, part[i], sizeof(float) * std::size_t(m));
            std::memcpy(part[i], part[j], sizeof(float) * std::size_t(m));
            std::memcpy(part[j], wr, sizeof(float) * std::size_t(m));
        }
    }
    butterflies(re, im, n, m, wr, wi);
    return kOk;
}

int16_t fft2d_polynomial(float** re, float** im, int16_t inverse, int16_t n, int16_t m) {
    int16_t st = check(re, im, n, m);
    if (st) return st;
    if (n != m) return kNotSquare;
    if (!fft_size_valid(n)) return kNotPowerOfTwo;

    // Work: row tables of our own (the rows are reordered by their
    // pointers here and put back in place at the end), the twiddles of theta
    // and of 2 theta, two work vectors, and a tile of columns for the last
    // permutation.
    constexpr int kTile = 16;
    const std::size_t mm = std::size_t(m);
    WorkArray<float*> tables(2 * std::size_t(n));
    WorkArray<float> work(6 * mm + 2 * std::size_t(n) * kTile);
    WorkArray<int> reversed(mm);
    if (!tables || !work || !reversed) return kNoWorkMemory;
    float** lre = tables.get();
    float** lim = lre + n;
    float* tc = work.get();  // cos and sin of k theta, k < M
    float* ts = tc + mm;
    float* fc = ts + mm;  // cos and sin of 2 k theta, k < M/2
    float* fs = fc + mm / 2 + 1;
    float* wr = fs + mm / 2 + 1;
    float* wi = wr + mm;
    float* tile = wi + mm;

    const double pi = std::atan(1.0) * 4.0;
    const double theta = (inverse ? 1.0 : -1.0) * pi / double(m);
    for (int k = 0; k < m; ++k) {
        tc[k] = float(std::cos(double(k) * theta));
        ts[k] = float(std::sin(double(k) * theta));
    }
    for (int k = 0; k < m / 2; ++k) {
        fc[k] = float(std::cos(2.0 * double(k) * theta));
        fs[k] = float(std::sin(2.0 * double(k) * theta));
    }
    if (m == 1) fc[0] = 1.0f, fs[0] = 0.0f;

    const int bits = log2_of(n);
    for (int i = 0; i < n; ++i) {
        turn_row(re[i], im[i], m, tc, ts, -1.0f);
        lre[bit_reversed(i, bits)] = re[i];
        lim[bit_reversed(i, bits)] = im[i];
    }
    butterflies(lre, lim, n, m, wr, wi);
    // The rows' transforms: the column permutation made once for all rows.
    const int col_bits = log2_of(m);
    for (int k = 0; k < m; ++k) reversed[k] = bit_reversed(k, col_bits);
    for (int i = 0; i < n; ++i) {
        float* r = lre[i];
        float* q = lim[i];
        turn_row(r, q, m, tc, ts, 1.0f);
        for (int k = 0; k < m; ++k) {
            const int j = reversed[k];
            if (k < j) {
                std::swap(r[k], r[j]);
                std::swap(q[k], q[j]);
            }
        }
        fft_radix2(r, q, m, fc, fs);
    }

    // Row j of column k holds X((j (2k + 1)) mod N, k): gather a tile of
    // columns, then put every value in its row of the caller's table (and
    // scale the inverse by 1/(N M), a power of two).
    const float scale = inverse ? 1.0f / (float(n) * float(m)) : 1.0f;
    for (int k0 = 0; k0 < m; k0 += kTile) {
        const int kn = m - k0 < kTile ? m - k0 : kTile;
        float* tr = tile;
        float* ti = tile + std::size_t(n) * kTile;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < kn; ++k) {
                tr[std::size_t(j) * kTile + k] = lre[j][k0 + k];
                ti[std::size_t(j) * kTile + k] = lim[j][k0 + k];
            }
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < kn; ++k) {
                const int u = int((std::size_t(j) * std::size_t(2 * (k0 + k) + 1)) % std::size_t(n));
                re[u][k0 + k] = tr[std::size_t(j) * kTile + k] * scale;
                im[u][k0 + k] = ti[std::size_t(j) * kTile + k] * scale;
            }
    }
    return kOk;
}
