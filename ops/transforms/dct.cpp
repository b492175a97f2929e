// Two-dimensional DCT of a square block, its inverse, and the block-wise
// transforms of an image (see dct.h).
#include "ops/transforms/dct.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/fft_engine.h"
#include "ops/work_memory.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// rho(i): where the even-odd reordering takes element i from.
inline int rho(int i, int n) {
    return 2 * i < n ? 2 * i : 2 * (n - i) - 1;
}

int16_t check_block(float** x, const float* c, const float* s, int16_t rows, int16_t cols) {
    if (!x || !c || !s) return kNullMatrix;
    if (rows != cols) return kNotSquare;
    const OperationLimits& lim = operation_limits();
    if (rows > lim.rows || rows > lim.cols) return kBadRegion;
    if (!fft_size_valid(rows)) return kNotPowerOfTwo;
    return kOk;
}

// A row-pointer float matrix of its own, for the work of the even-odd
// routines; ok() is false when it could not be allocated.
struct WorkMatrix {
    WorkArray<float> data;
    WorkArray<float*> rows;
    WorkMatrix(int n_rows, int n_cols)
        : data(std::size_t(n_rows) * std::size_t(n_cols)), rows(std::size_t(n_rows)) {
        if (!ok()) return;
        std::memset(data.get(), 0, sizeof(float) * std::size_t(n_rows) * std::size_t(n_cols));
        for (int i = 0; i < n_rows; ++i) rows[std::size_t(i)] = data.get() + std::size_t(i) * n_cols;
    }
    bool ok() const { return data && rows; }
    float** ptr() { return rows.get(); }
};

// Twiddles cos and sin of k pi / 2N in double precision, for k < count.
void quarter_twiddles(int n, int count, float* c, float* s) {
    for (int k = 0; k < count; ++k) {
        const double a = kPi * double(k) / (2.0 * n);
        c[k] = float(std::cos(a));
        s[k] = float(std::sin(a));
    }
}

// v(i, j) = x(rho(i), rho(j)) into the row-major array v.
void gather_reordered(float** x, int n, float* v) {
    const int h = n / 2;
    for (int i = 0; i < n; ++i) {
        const float* src = x[rho(i, n)];
        float* dst = v + std::size_t(i) * n;
        for (int j = 0; j < h; ++j) dst[j] = src[2 * j];
        for (int j = h; j < n; ++j) dst[j] = src[2 * (n - j) - 1];
    }
}

// x(rho(i), rho(j)) = v(i, j) * scale.
void scatter_reordered(const float* v, int n, float scale, float** x) {
    const int h = n / 2;
    for (int i = 0; i < n; ++i) {
        float* dst = x[rho(i, n)];
        const float* src = v + std::size_t(i) * n;
        for (int j = 0; j < h; ++j) dst[2 * j] = src[j] * scale;
        for (int j = h; j < n; ++j) dst[2 * (n - j) - 1] = src[j] * scale;
    }
}

}  // namespace

int16_t dct_twiddles(float* c, float* s, int16_t n) {
    if (!c || !s) return kNullMatrix;
    const double pi = double(3.1415927f);
    for (int k = 0; k < n; ++k) {
        const double a = double(k) * pi / (2.0 * n);
        c[k] = float(std::cos(a));
        s[k] = float(std::sin(a));
    }
    return kOk;
}

// --- the fast routines ----------------------------------------------------

int16_t dct2d(float** x, const float* c, const float* s, int16_t rows, int16_t cols) {
    int16_t st = check_block(x, c, s, rows, cols);
    if (st) return st;
    const int n = rows;
    if (n == 1) {
        x[0][0] *= 4.0f;
        return kOk;
    }
    RealHalfWork w(n, n);
    if (!w.base) return kNullMatrix;
    // The plan is found (or made) before the block is gathered: measuring a
    // new plan overwrites the arrays.
    fftwf_plan plan = fft_plan_r2c(w.real, w.half, n, n);
    if (!plan) return kNullMatrix;
    // cos and sin of k pi / 2N for k < N, and a row's mirrored half.
    WorkArray<float> tables(3 * std::size_t(n));
    if (!tables) return kNullMatrix;
    float* wc = tables.get();
    float* ws = wc + n;
    float* mirror = ws + n;
    quarter_twiddles(n, n, wc, ws);

    gather_reordered(x, n, w.real);
    fftwf_execute_dft_r2c(plan, w.real, w.half);

    // C(k1, k2) = 2 Re[e(k1) (e(k2) V(k1, k2) + conj e(k2) V(k1, N - k2))]
    // with e(k) = exp(-i pi k / 2N); the half spectrum holds V(k1, k2) for
    // k2 <= N/2, and V(k1, N - k2) = conj V(N - k1, k2).
    const int h = n / 2, hw = h + 1;
    for (int k1 = 0; k1 < n; ++k1) {
        const fftwf_complex* h1 = w.half + std::size_t(k1) * hw;
        const fftwf_complex* h2 = w.half + std::size_t((n - k1) % n) * hw;
        const float c1 = wc[k1], s1 = ws[k1];
        float* out = x[k1];
        // w + i t = V(k1, k2), v + i u = V(k1, N - k2).
        auto coef = [c1, s1](float wr, float t, float v, float u, float c2, float s2) {
            return 2.0f * (c1 * ((t - u) * s2 + (v + wr) * c2) + s1 * (c2 * (t + u) + s2 * (v - wr)));
        };
        out[0] = coef(h1[0][0], h1[0][1], h1[0][0], h1[0][1], 1.0f, 0.0f);
        out[h] = coef(h1[h][0], h1[h][1], h1[h][0], h1[h][1], wc[h], ws[h]);
        // Both outputs of a pair k2, N - k2 from the same two values; the
        // second, whose twiddles are cos(N - k2) = sin k2 and sin(N - k2) =
        // cos k2, goes to a forward-ordered row first so the loop vectorises.
        for (int k2 = 1; k2 < h; ++k2) {
            const float ar = h1[k2][0], ai = h1[k2][1];
            const float br = h2[k2][0], bi = -h2[k2][1];
            out[k2] = coef(ar, ai, br, bi, wc[k2], ws[k2]);
            mirror[k2] = coef(br, bi, ar, ai, ws[k2], wc[k2]);
        }
        for (int k2 = 1; k2 < h; ++k2) out[n - k2] = mirror[k2];
    }
    return kOk;
}

int16_t idct2d(float** x, const float* c, const float* s, int16_t rows, int16_t cols) {
    int16_t st = check_block(x, c, s, rows, cols);
    if (st) return st;
    const int n = rows;
    if (n == 1) {
        x[0][0] *= 0.25f;
        return kOk;
    }
    RealHalfWork w(n, n);
    if (!w.base) return kNullMatrix;
    fftwf_plan plan = fft_plan_c2r(w.half, w.real, n, n);
    if (!plan) return kNullMatrix;
    // cos and sin of (k1 + k2) pi / 2N for k1 + k2 < 2N.
    WorkArray<float> tables(4 * std::size_t(n));
    if (!tables) return kNullMatrix;
    float* tc = tables.get();
    float* ts = tc + 2 * n;
    quarter_twiddles(n, 2 * n, tc, ts);

    // The spectrum of the reordered block: with Q(k1, k2) the coefficients
    // (0 at index N),
    //   Z(k1, k2) = 1/4 exp(i (k1 + k2) pi / 2N)
    //               [Q(k1, k2) - Q(N - k1, N - k2) - i (Q(N - k1, k2) + Q(k1, N - k2))],
    // needed for k2 <= N/2 only, the rest being its conjugate.
    const int h = n / 2, hw = h + 1;
    for (int k1 = 0; k1 < n; ++k1) {
        const float* q = x[k1];
        const float* qm = k1 ? x[n - k1] : nullptr;  // row N - k1, none for k1 = 0
        fftwf_complex* z = w.half + std::size_t(k1) * hw;
        const float* g = ts + k1;
        const float* hc = tc + k1;
        {
            const float o = qm ? qm[0] : 0.0f;
            const float d = q[0];
            z[0][0] = 0.25f * (o * g[0] + d * hc[0]);
            z[0][1] = 0.25f * (g[0] * d - o * hc[0]);
        }
        if (qm) {
            for (int k2 = 1; k2 <= h; ++k2) {
                const float o = qm[k2] + q[n - k2];
                const float d = q[k2] - qm[n - k2];
                z[k2][0] = 0.25f * (o * g[k2] + d * hc[k2]);
                z[k2][1] = 0.25f * (g[k2] * d - o * hc[k2]);
            }
        } else {
            for (int k2 = 1; k2 <= h; ++k2) {
                const float o = q[n - k2];
                const float d = q[k2];
                z[k2][0] = 0.25f * (o * g[k2] + d * hc[k2]);
                z[k2][1] = 0.25f * (g[k2] * d - o * hc[k2]);
            }
        }
    }
    fftwf_execute_dft_c2r(plan, w.half, w.real);
    // N^2 is a power of two: multiplying by its inverse is the division.
    scatter_reordered(w.real, n, 1.0f / float(n * n), x);
    return kOk;
}

// --- the even-odd reference -----------------------------------------------

int16_t dct2d_even_odd(float** x, const float* c, const float* s, int16_t rows, int16_t cols) {
    int16_t st = check_block(x, c, s, rows, cols);
    if (st) return st;
    const int n = rows;
    WorkMatrix vr(n + 1, n + 1), vi(n + 1, n + 1);
    if (!vr.ok() || !vi.ok()) return kNullMatrix;
    float** re = vr.ptr();
    float** im = vi.ptr();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) re[i][j] = x[rho(i, n)][rho(j, n)];
    st = fft2d_vector_radix(re, im, re, im, 0, 0, 0, 0, 0, int16_t(n), int16_t(n));
    if (st) return st;
    for (int i = 0; i < n; ++i) {
        re[i][n] = re[i][0];
        im[i][n] = im[i][0];
    }
    for (int k1 = 0; k1 < n; ++k1)
        for (int k2 = 0; k2 < n; ++k2) {
            const float w = re[k1][k2], t = im[k1][k2];
            const float v = re[k1][n - k2], u = im[k1][n - k2];
            x[k1][k2] = 2.0f * (c[k1] * ((t - u) * s[k2] + (v + w) * c[k2]) +
                                s[k1] * (c[k2] * (t + u) + s[k2] * (v - w)));
        }
    return kOk;
}

int16_t idct2d_even_odd(float** x, const float* c, const float* s, int16_t rows, int16_t cols) {
    int16_t st = check_block(x, c, s, rows, cols);
    if (st) return st;
    const int n = rows;
    WorkMatrix qm(n + 1, n + 1), zr(n, n), zi(n, n);
    if (!qm.ok() || !zr.ok() || !zi.ok()) return kNullMatrix;
    float** q = qm.ptr();
    for (int i = 0; i < n; ++i) std::memcpy(q[i], x[i], sizeof(float) * std::size_t(n));
    float** re = zr.ptr();
    float** im = zi.ptr();
    for (int k1 = 0; k1 < n; ++k1)
        for (int k2 = 0; k2 < n; ++k2) {
            const float o = q[n - k1][k2] + q[k1][n - k2];
            const float d = q[k1][k2] - q[n - k1][n - k2];
            const float g = s[k1] * c[k2] + s[k2] * c[k1];
            const float h = c[k2] * c[k1] - s[k2] * s[k1];
            re[k1][k2] = 0.25f * (o * g + d * h);
            im[k1][k2] = 0.25f * (g * d - o * h);
        }
    st = fft2d_vector_radix(re, im, re, im, 1, 0, 0, 0, 0, int16_t(n), int16_t(n));
    if (st) return st;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) x[rho(i, n)][rho(j, n)] = re[i][j];
    return kOk;
}

// --- blocks of an image ---------------------------------------------------

namespace {

// The byte float_to_image makes of a real (nearest level, limited to
// 0..255, NaN to 0), written so that the loop vectorises.
inline uint8_t nearest_level(float e) {
    float v = e + 0.5f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return uint8_t(int(v));
}

// One strip of h rows of the region: the full blocks side by side in `full`
// (h x count*B) and the partial block at the right in `part` (h x rest).
struct Strip {
    int h = 0, b = 0, count = 0, rest = 0;
    fftwf_plan full_plan = nullptr, part_plan = nullptr;
};

// Work arrays of the largest strip, and its plans made before anything is
// written into them.
struct BlockWork {
    float* full = nullptr;
    float* part = nullptr;
    bool ok = false;
    BlockWork(int rows, int full_cols, int rest) {
        full = fft_work_alloc_real(std::size_t(rows) * std::size_t(full_cols));
        part = fft_work_alloc_real(std::size_t(rows) * std::size_t(rest));
        ok = full && part;
    }
    ~BlockWork() {
        fft_work_free(full);
        fft_work_free(part);
    }
    BlockWork(const BlockWork&) = delete;
    BlockWork& operator=(const BlockWork&) = delete;
    bool plan(Strip& s, fftwf_r2r_kind kind) {
        if (s.count) s.full_plan = fft_plan_r2r_blocks(full, s.h, s.b, s.count, kind);
        if (s.rest) s.part_plan = fft_plan_r2r_blocks(part, s.h, s.rest, 1, kind);
        return (!s.count || s.full_plan) && (!s.rest || s.part_plan);
    }
};

int16_t check_blocks(const void* a, const void* b, int16_t block, int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1) {
    if (!a || !b) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if (!fft_size_valid(block)) return kNotPowerOfTwo;
    return kOk;
}

// Runs fn(strip, row) for the strips of the region: full ones of B rows, then
// the partial one at the bottom. False when a plan cannot be made.
template <typename Fn>
int16_t for_each_strip(int block, int r0, int c0, int r1, int c1, fftwf_r2r_kind kind, Fn fn) {
    const int width = c1 - c0, height = r1 - r0;
    const int count = width / block, rest = width % block;
    if (width == 0 || height == 0) return kOk;
    const int tall = height >= block ? block : height % block;
    BlockWork work(tall, count * block, rest);
    if (!work.ok) return kNoWorkMemory;
    Strip strips[2];
    int n_strips = 0;
    if (height >= block) strips[n_strips++] = {block, block, count, rest};
    if (height % block && height >= block) strips[n_strips++] = {height % block, block, count, rest};
    if (height < block) strips[n_strips++] = {height, block, count, rest};
    for (int k = 0; k < n_strips; ++k)
        if (!work.plan(strips[k], kind)) return kNoWorkMemory;
    for (int r = r0; r < r1; r += block) {
        const Strip& s = r + block <= r1 ? strips[0] : strips[n_strips - 1];
        fn(s, r, work);
    }
    return kOk;
}

// Blocks up to 16 x 16 are transformed by their matrices, separably: the
// columns of a whole strip at once (vectorised along the rows), then each
// block's rows. At these sizes that is several times faster than FFTW's
// real-to-real transforms, which have no kernels for them but the 8-point
// one. Larger blocks go to FFTW.
constexpr int kMatrixMax = 16;

// The n x n matrix of the one-dimensional transform, out(k) = sum over j of
// a[k n + j] in(j) (or, transposed, a[j n + k]): forward 2 cos(pi (2j + 1) k /
// 2n); inverse the matrix that undoes it, (1 for k = 0, else
// 2 cos(pi (2j' + 1) k / 2n)) / 2n with the roles of j' (output) and k
// (input) exchanged.
struct SmallMatrix {
    float a[kMatrixMax * kMatrixMax];
    SmallMatrix(int n, bool inverse, bool transpose) {
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j) {
                const double c = 2.0 * std::cos(kPi * double(2 * j + 1) * k / (2.0 * n));
                // Element (row, col) of the matrix before any transposition.
                const int row = inverse ? j : k, col = inverse ? k : j;
                const float v = inverse ? float((k ? c : 1.0) / (2.0 * n)) : float(c);
                a[transpose ? col * n + row : row * n + col] = v;
            }
    }
};

// out row k = sum over n of a[k h + n] * in row n, for the h rows of width
// `width`, in column tiles that stay in the first-level cache.
void columns_pass(const float* in, float* out, int h, int width, const float* a) {
    constexpr int kTile = 512;
    for (int j0 = 0; j0 < width; j0 += kTile) {
        const int jn = std::min(kTile, width - j0);
        for (int k = 0; k < h; ++k) {
            float* o = out + std::size_t(k) * width + j0;
            const float* x = in + j0;
            const float m0 = a[std::size_t(k) * h];
            for (int j = 0; j < jn; ++j) o[j] = m0 * x[j];
            for (int n = 1; n < h; ++n) {
                const float m = a[std::size_t(k) * h + n];
                const float* xn = in + std::size_t(n) * width + j0;
                for (int j = 0; j < jn; ++j) o[j] += m * xn[j];
            }
        }
    }
}

// out(k) = sum over j of at[j n + k] * in(j), for one block row of length N:
// the outputs in vectors of four, each input broadcast.
using Float4 = float __attribute__((vector_size(16)));

template <int N>
inline void row_pass_fixed(const float* in, float* out, const float* at) {
    constexpr int kV = N / 4;
    Float4 acc[kV];
    for (int q = 0; q < kV; ++q) {
        Float4 m;
        std::memcpy(&m, at + 4 * q, sizeof m);
        acc[q] = in[0] * m;
    }
    for (int j = 1; j < N; ++j) {
        const float x = in[j];
        for (int q = 0; q < kV; ++q) {
            Float4 m;
            std::memcpy(&m, at + j * N + 4 * q, sizeof m);
            acc[q] += x * m;
        }
    }
    std::memcpy(out, acc, sizeof acc);
}

inline void row_pass(const float* in, float* out, int n, const float* at) {
    switch (n) {
        case 16:
            return row_pass_fixed<16>(in, out, at);
        case 8:
            return row_pass_fixed<8>(in, out, at);
        case 4:
            return row_pass_fixed<4>(in, out, at);
        default:
            break;
    }
    float acc[kMatrixMax];
    for (int k = 0; k < n; ++k) acc[k] = in[0] * at[k];
    for (int j = 1; j < n; ++j)
        for (int k = 0; k < n; ++k) acc[k] += in[j] * at[std::size_t(j) * n + k];
    for (int k = 0; k < n; ++k) out[k] = acc[k];
}

// The block transforms of a region by matrices (B <= 16). load(row, dst)
// fills one row of the region's width with reals; store(row, src) takes one
// transformed row.
template <typename Load, typename Store>
int16_t matrix_blocks(int block, int r0, int c0, int r1, int c1, bool inverse, Load load, Store store) {
    const int width = c1 - c0, height = r1 - r0;
    if (width == 0 || height == 0) return kOk;
    const int rest = width % block, split = width - rest;
    const int tall = std::min(block, height);
    float* a = fft_work_alloc_real(std::size_t(tall) * width);
    float* t = fft_work_alloc_real(std::size_t(tall) * width);
    float* row = fft_work_alloc_real(std::size_t(width));
    if (!a || !t || !row) {
        fft_work_free(a);
        fft_work_free(t);
        fft_work_free(row);
        return kNoWorkMemory;
    }
    // Matrices of the block side and of the partial sides (down the columns
    // as they are, along the rows transposed).
    const int low = height % block;
    const SmallMatrix side(block, inverse, false), side_t(block, inverse, true);
    const SmallMatrix rest_t(rest, inverse, true), low_side(low, inverse, false);
    for (int r = r0; r < r1; r += block) {
        const int h = std::min(block, r1 - r);
        for (int i = 0; i < h; ++i) load(r + i, a + std::size_t(i) * width);
        columns_pass(a, t, h, width, h == block ? side.a : low_side.a);
        for (int i = 0; i < h; ++i) {
            const float* in = t + std::size_t(i) * width;
            for (int c = 0; c < split; c += block) row_pass(in + c, row + c, block, side_t.a);
            if (rest) row_pass(in + split, row + split, rest, rest_t.a);
            store(r + i, row);
        }
    }
    fft_work_free(a);
    fft_work_free(t);
    fft_work_free(row);
    return kOk;
}

}  // namespace

int16_t image_dct_blocks(uint8_t** src, float** coef, int16_t block, int16_t r0, int16_t c0, int16_t r1,
                         int16_t c1) {
    int16_t st = check_blocks(src, coef, block, r0, c0, r1, c1);
    if (st) return st;
    if (block <= kMatrixMax) {
        return matrix_blocks(
            block, r0, c0, r1, c1, false,
            [&](int r, float* dst) {
                const uint8_t* in = src[r] + c0;
                for (int j = 0; j < c1 - c0; ++j) dst[j] = float(in[j]);
            },
            [&](int r, const float* row) {
                std::memcpy(coef[r] + c0, row, sizeof(float) * std::size_t(c1 - c0));
            });
    }
    const int split = c0 + (c1 - c0) / block * block;  // first column of the partial block
    return for_each_strip(block, r0, c0, r1, c1, FFTW_REDFT10, [&](const Strip& s, int r, BlockWork& w) {
        const int fw = s.count * s.b;
        for (int i = 0; i < s.h; ++i) {
            const uint8_t* in = src[r + i];
            float* f = w.full + std::size_t(i) * fw;
            for (int j = 0; j < fw; ++j) f[j] = float(in[c0 + j]);
            float* p = w.part + std::size_t(i) * s.rest;
            for (int j = 0; j < s.rest; ++j) p[j] = float(in[split + j]);
        }
        // FFTW's REDFT10 in both dimensions is 4 * sum x cos cos: the
        // coefficients as they stand.
        if (s.full_plan) fftwf_execute_r2r(s.full_plan, w.full, w.full);
        if (s.part_plan) fftwf_execute_r2r(s.part_plan, w.part, w.part);
        for (int i = 0; i < s.h; ++i) {
            float* out = coef[r + i];
            std::memcpy(out + c0, w.full + std::size_t(i) * fw, sizeof(float) * std::size_t(fw));
            std::memcpy(out + split, w.part + std::size_t(i) * s.rest, sizeof(float) * std::size_t(s.rest));
        }
    });
}

int16_t image_idct_blocks(float** coef, uint8_t** dst, int16_t block, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1) {
    int16_t st = check_blocks(coef, dst, block, r0, c0, r1, c1);
    if (st) return st;
    if (block <= kMatrixMax) {
        return matrix_blocks(
            block, r0, c0, r1, c1, true,
            [&](int r, float* dst) { std::memcpy(dst, coef[r] + c0, sizeof(float) * std::size_t(c1 - c0)); },
            [&](int r, const float* row) {
                uint8_t* out = dst[r] + c0;
                for (int j = 0; j < c1 - c0; ++j) out[j] = nearest_level(row[j]);
            });
    }
    const int split = c0 + (c1 - c0) / block * block;
    return for_each_strip(block, r0, c0, r1, c1, FFTW_REDFT01, [&](const Strip& s, int r, BlockWork& w) {
        const int fw = s.count * s.b;
        for (int i = 0; i < s.h; ++i) {
            const float* in = coef[r + i];
            std::memcpy(w.full + std::size_t(i) * fw, in + c0, sizeof(float) * std::size_t(fw));
            std::memcpy(w.part + std::size_t(i) * s.rest, in + split, sizeof(float) * std::size_t(s.rest));
        }
        if (s.full_plan) fftwf_execute_r2r(s.full_plan, w.full, w.full);
        if (s.part_plan) fftwf_execute_r2r(s.part_plan, w.part, w.part);
        // REDFT01 after REDFT10 gives 4 h w times the block.
        const float full_scale = 1.0f / (4.0f * float(s.h) * float(s.b));
        const float part_scale = s.rest ? 1.0f / (4.0f * float(s.h) * float(s.rest)) : 0.0f;
        for (int i = 0; i < s.h; ++i) {
            uint8_t* out = dst[r + i];
            const float* f = w.full + std::size_t(i) * fw;
            for (int j = 0; j < fw; ++j) out[c0 + j] = nearest_level(f[j] * full_scale);
            const float* p = w.part + std::size_t(i) * s.rest;
            for (int j = 0; j < s.rest; ++j) out[split + j] = nearest_level(p[j] * part_scale);
        }
    });
}
