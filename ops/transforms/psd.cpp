// Blackman-Tukey and autoregressive spectral estimates (see psd.h).
#include "ops/transforms/psd.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "ops/contract.h"
#include "ops/transforms/fft.h"
#include "ops/transforms/fft_engine.h"
#include "ops/transforms/padded.h"
#include "ops/work_memory.h"

namespace {

// Lag of index i in FFT order over n.
inline int fft_lag(int i, int n) {
    // With n = 8, index 3 is lag 3, index 4 is lag -4 and index 7 is lag -1.
    return i < n / 2 ? i : -(n - i);
}

// Argument checks shared by the autoregressive entry points, with the null test first so that it
// wins over a bad size. The product is the order of the full normal matrix; with ny 3, nxr 2 and
// nxl 2 it is 4 * 5 = 20 positions. An empty block passes, so callers deal with it themselves.
int16_t check_ar(uint8_t** src, int16_t rows, int16_t cols, int16_t ny, int16_t nxr, int16_t nxl) {
    if (!src) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    if (rows < 0 || cols < 0 || rows > lim.rows || cols > lim.cols) return kBadRegion;
    if (ny < 0 || nxr < 0 || nxl < 0) return kValueOutsideSet;
    const long positions = long(ny + 1) * long(nxl + nxr + 1);
    if (positions > lim.vector_length) return kOrderOutOfRange;
    return kOk;
}

// Row-pointer view of a contiguous rows x cols array.
float** row_view(float* data, int rows, int cols) {
    // At least one pointer is requested, even for zero rows. The table does not own the floats it
    // points to; the caller releases it with work_free, and gets null when the allocation fails.
    float** p = work_array<float*>(std::size_t(rows > 0 ? rows : 1));
    if (p)
        for (int i = 0; i < rows; ++i) p[i] = data + std::size_t(i) * cols;
    return p;
}

}  // namespace

double autocorrelation_lag(uint8_t** a, uint8_t** b, int rows, int cols, int k, int l) {
    if (!a || !b) return 0.0;
    // The bounds keep both (i, j) and (i + k, j + l) inside the corner. For a 2 x 3 block with k =
    // 1 and l = -1, i is 0 and j runs over 1..2. A row lag of rows or more leaves no i at all, and
    // the sum stays 0.
    const int i0 = k < 0 ? -k : 0, i1 = k > 0 ? rows - k : rows;
    const int j0 = l < 0 ? -l : 0, j1 = l > 0 ? cols - l : cols;
    float sum = 0.0f;
    for (int i = i0; i < i1; ++i) {
        const uint8_t* pa = a[i];
        const uint8_t* pb = b[i + k] + l;
        for (int j = j0; j < j1; ++j) sum += float(int(pa[j]) * int(pb[j]));
    }
    // The divisor is the whole block, not the overlap, so distant lags shrink towards zero. This
    // taper is what makes the estimate biased.
    return double(sum) / (double(rows) * double(cols));
}

int16_t solve_gauss_pivot(float** a, float* rhs, float* x, int first, int last) {
    if (!a || !rhs || !x) return kNullMatrix;
    if (first >= last) return kOk;
    for (int i = first; i < last - 1; ++i) {
        int p = i;
        // The largest magnitude in the column becomes the pivot, which limits rounding growth and
        // gets past a zero on the diagonal.
        for (int j = i + 1; j < last; ++j)
            if (std::fabs(a[j][i]) > std::fabs(a[p][i])) p = j;
        if (p != i) {
            // The exchange can start at column i because both rows already hold zeros between
            // first and i.
            for (int k = i; k < last; ++k) {
                const float t = a[i][k];
                a[i][k] = a[p][k];
                a[p][k] = t;
            }
            const float t = rhs[i];
            rhs[i] = rhs[p];
            rhs[p] = t;
        }
        const float pivot = a[i][i];
        // Checked before any division by it. A NaN also ends here, since it loses every comparison
        // in the pivot search and stays where it is.
        if (pivot == 0.0f || !std::isfinite(pivot)) return kModelNotFittable;
        for (int j = i + 1; j < last; ++j) {
            const float aji = a[j][i];
            for (int k = i + 1; k < last; ++k) a[j][k] -= a[i][k] * aji / pivot;
            rhs[j] -= aji / pivot * rhs[i];
            a[j][i] = 0.0f;
        }
    }
    // The loop above stops one row short, so the last pivot needs its own test. Nothing goes into
    // x until all pivots have passed, which lets back substitution divide by the diagonal without
    // testing again.
    const float lastp = a[last - 1][last - 1];
    if (lastp == 0.0f || !std::isfinite(lastp)) return kModelNotFittable;
    x[last - 1] = rhs[last - 1] / lastp;
    for (int j = last - 2; j >= first; --j) {
        float s = 0.0f;
        for (int k = j + 1; k < last; ++k) s += a[j][k] * x[k];
        x[j] = (rhs[j] - s) / a[j][j];
    }
    return kOk;
}

// Fits the model by tabulating the lags, building the normal matrix over the full rectangle and
// solving only the part after (0, 0). Both outputs are written at the very end, so a failure
// leaves them as they were. An empty block makes every lag 0/0, and the finite checks turn that
// into kModelNotFittable.
int16_t ar_fit_normal_equations(uint8_t** src, int16_t rows, int16_t cols, int16_t ny, int16_t nxr,
                                int16_t nxl, float* coefficients, float* noise_variance) {
    if (!coefficients || !noise_variance) return kNullMatrix;
    int16_t st = check_ar(src, rows, cols, ny, nxr, nxl);
    if (st) return st;

    const int width = nxl + nxr + 1;  // W + 1 column offsets -nxl..nxr
    const int n = (ny + 1) * width;
    const int lag_cols = 2 * width - 1;  // column lags -W..W
    float* g = work_array<float>(std::size_t(n) * n);
    float** gr = g ? row_view(g, n, n) : nullptr;
    float* rhs = work_array<float>(std::size_t(n));
    float* x = work_array<float>(std::size_t(n));
    // Entries of G depend only on position differences, so each lag is computed once. With ny = 1
    // and nxr = nxl = 1, G has 36 entries but only 3 + 5 = 8 lags are needed. Row 0 of the table
    // has its negative column lags left unset.
    double* lags = work_array<double>(std::size_t(ny + 1) * lag_cols);
    auto release = [&] {
        work_free(g);
        work_free(gr);
        work_free(rhs);
        work_free(x);
        work_free(lags);
    };
    if (!g || !gr || !rhs || !x || !lags) {
        release();
        return kNoWorkMemory;
    }

    // r(dk, dl) for dk = 1..ny, dl = -W..W and for dk = 0, dl = 0..W; the
    // rest follow from r(-dk, -dl) = r(dk, dl), which keeps G exactly
    // symmetric.
    for (int dk = 0; dk <= ny; ++dk)
        for (int dl = dk ? -(width - 1) : 0; dl <= width - 1; ++dl)
            lags[std::size_t(dk) * lag_cols + (dl + width - 1)] =
                autocorrelation_lag(src, src, rows, cols, dk, dl);
    auto r = [&](int dk, int dl) {
        // Folds a lag onto the stored half, for example (-1, 2) onto (1, -2). Without it the index
        // would be negative or hit the unset entries of row 0.
        if (dk < 0 || (dk == 0 && dl < 0)) {
            dk = -dk;
            dl = -dl;
        }
        return lags[std::size_t(dk) * lag_cols + (dl + width - 1)];
    };
    // G(t, t') = r(k' - k, l' - l) over the rectangle indexed row-major.
    for (int t = 0; t < n; ++t) {
        // l counts from 0 instead of -nxl; the offset cancels in the differences taken below.
        const int k = t / width, l = t % width;
        for (int u = 0; u < n; ++u) gr[t][u] = float(r(u / width - k, u % width - l));
    }

    // The nxl positions before the origin, (0, -nxl) to (0, -1), are outside the support. They
    // exist only to keep the indexing rectangular and take no part in the solution.
    const int origin = nxl;  // position of (0, 0)
    // a(0, 0) is fixed at 1, so its column moves to the right-hand side with its sign changed.
    for (int t = origin + 1; t < n; ++t) rhs[t] = -gr[t][origin];
    // The solver overwrites rows from origin + 1 on. Row origin is left intact, and the variance
    // sum below relies on that.
    st = solve_gauss_pivot(gr, rhs, x, origin + 1, n);
    if (st) {
        release();
        return st;
    }
    x[origin] = 1.0f;
    float variance = 0.0f;
    for (int t = origin; t < n; ++t) variance += gr[origin][t] * x[t];
    // Passing pivots do not rule out overflow in the solution, so the variance and each
    // coefficient are tested before anything is handed out.
    bool finite = std::isfinite(variance);
    for (int t = origin; t < n && finite; ++t) finite = std::isfinite(x[t]);
    if (!finite) {
        release();
        return kModelNotFittable;
    }
    for (int t = origin; t < n; ++t) coefficients[t - origin] = x[t];
    *noise_variance = variance;
    release();
    return kOk;
}

int16_t psd_autoregressive(uint8_t** src, float** out, int16_t rows, int16_t cols, int16_t ny, int16_t nxr,
                           int16_t nxl) {
    if (!out) return kNullMatrix;
    int16_t st = check_ar(src, rows, cols, ny, nxr, nxl);
    if (st) return st;
    // Any size: the transform of the coefficients is FFTW's. An empty block
    // has no spectrum to estimate.
    if (rows == 0 || cols == 0) return kOk;

    const int width = nxl + nxr + 1;
    // All positions of the rectangle less the nxl ones before (0, 0), matching what
    // ar_fit_normal_equations writes.
    const int count = (ny + 1) * width - nxl;
    float* coef = work_array<float>(std::size_t(count));
    fftwf_complex* w = fft_work_alloc_complex(std::size_t(rows) * cols);
    // The plan is obtained before w is filled, because FFTW may overwrite the array while
    // planning.
    fftwf_plan plan = w ? fft_plan_dft(w, rows, cols, FFTW_FORWARD) : nullptr;
    auto release = [&] {
        work_free(coef);
        fft_work_free(w);
    };
    if (!coef || !w || !plan) {
        release();
        return kNoWorkMemory;
    }
    float variance = 0.0f;
    st = ar_fit_normal_equations(src, rows, cols, ny, nxr, nxl, coef, &variance);
    if (st) {
        release();
        return st;
    }

    for (std::size_t k = 0; k < std::size_t(rows) * cols; ++k) w[k][0] = w[k][1] = 0.0f;
    // The coefficients sampled on the R x C frequency grid: a(k, l) goes to
    // (k mod R, l mod C), and a support wider than the grid folds onto it.
    auto place = [&](int k, int l, float a) {
        // k is never negative, so a plain remainder is enough. l can be: with cols = 4, l = -1
        // gives column 3, where % alone would give -1.
        const int i = k % rows;
        const int j = ((l % cols) + cols) % cols;
        w[std::size_t(i) * cols + j][0] += a;
    };
    // t follows the order in which the coefficients were written: the rest of row 0 from (0, 0),
    // then full rows from -nxl.
    int t = 0;
    for (int l = 0; l <= nxr; ++l) place(0, l, coef[t++]);
    for (int k = 1; k <= ny; ++k)
        for (int l = -nxl; l <= nxr; ++l) place(k, l, coef[t++]);
    fftwf_execute_dft(plan, w, w);

    // The estimate is formed in the work array and checked before any of it
    // reaches the output.
    bool finite = true;
    for (std::size_t k = 0; k < std::size_t(rows) * cols; ++k) {
        const float re = w[k][0], im = w[k][1];
        // A zero of A on the grid divides by zero; the infinity or NaN clears the flag, and the
        // whole estimate is refused.
        const float v = variance / (re * re + im * im);
        finite = finite && std::isfinite(v);
        w[k][0] = v;
    }
    if (!finite) {
        release();
        return kModelNotFittable;
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) out[i][j] = w[std::size_t(i) * cols + j][0];
    release();
    return kOk;
}

int16_t lag_window_bartlett(float** in, float** out, int16_t wy, int16_t wx, int n, int m) {
    if (!in || !out) return kNullMatrix;
    if (wy == 0 || wx == 0) return kBadWindowSize;
    for (int i = 0; i < n; ++i) {
        double wr = 1.0 - std::abs(fft_lag(i, n)) / double(wy);
        // The row factor is clamped before the product, or two negative factors would give a
        // positive weight. With both half-widths 2, lag (3, 3) would get -0.5 * -0.5 = 0.25
        // instead of 0. The column factor needs no clamp, as the test on w covers it.
        const float row_weight = wr < 0.0 ? 0.0f : float(wr);
        for (int j = 0; j < m; ++j) {
            const float w = float(double(row_weight) * (1.0 - std::abs(fft_lag(j, m)) / double(wx)));
            out[i][j] = w > 0.0f ? in[i][j] * w : 0.0f;
        }
    }
    return kOk;
}

int16_t psd_blackman_tukey(uint8_t** src, float** out, int16_t wy, int16_t wx, int16_t rows, int16_t cols) {
    if (!src || !out) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    if (rows < 0 || cols < 0 || rows > lim.rows || cols > lim.cols) return kBadRegion;
    // The padded transform and the output are twice the block in each direction, so the doubled
    // size must also fit the limits.
    if (2 * rows > lim.rows || 2 * cols > lim.cols) return kBlockOutsideFrame;
    if (wy == 0 || wx == 0) return kBadWindowSize;
    // Any size: the padded transforms are FFTW's real ones.
    if (rows == 0 || cols == 0) return kOk;

    PaddedPair w(rows, cols, false);
    // These row pointers lead into w.real itself, so storing and windowing the lags through them
    // leaves the data where the second forward transform reads it.
    float** lag_rows = w.ok() ? row_view(w.real, w.prows, w.pcols) : nullptr;
    if (!lag_rows) return kNoWorkMemory;

    // Biased auto-correlation of the block, lags in FFT order.
    w.load(src, 0, 0);
    fftwf_execute_dft_r2c(w.forward, w.real, w.half_a);
    const std::size_t half = w.half_count();
    for (std::size_t k = 0; k < half; ++k) {
        const float xr = w.half_a[k][0], xi = w.half_a[k][1];
        // The inverse transform of |X|^2 is the circular auto-correlation. Zero padding to twice
        // the block keeps opposite ends from wrapping onto each other.
        w.half_a[k][0] = xr * xr + xi * xi;
        w.half_a[k][1] = 0.0f;
    }
    fftwf_execute_dft_c2r(w.backward, w.half_a, w.real);
    w.store(lag_rows, 0, 0, 1.0f / float(rows * cols));

    lag_window_bartlett(lag_rows, lag_rows, wy, wx, w.prows, w.pcols);

    // Real part of the forward transform; the upper half of the columns comes
    // from the Hermitian symmetry of a real input's transform.
    fftwf_execute_dft_r2c(w.forward, w.real, w.half_a);
    const int pr = w.prows, pc = w.pcols, hc = cols + 1;
    for (int u = 0; u < pr; ++u) {
        float* d = out[u];
        const fftwf_complex* h = w.half_a + std::size_t(u) * hc;
        // Column v past the half is the conjugate of column pc - v in row -u, and row 0 mirrors
        // itself through the remainder. With cols = 4, column 5 is read from column 3. Only real
        // parts are kept, so no sign changes.
        const fftwf_complex* mirror = w.half_a + std::size_t((pr - u) % pr) * hc;
        for (int v = 0; v < hc && v < pc; ++v) d[v] = h[v][0];
        for (int v = hc; v < pc; ++v) d[v] = mirror[pc - v][0];
    }
    work_free(lag_rows);
    return kOk;
}
