// Two-dimensional FFT: the FFTW-backed entry routine and the two radix-2
// algorithms it is checked against (see fft.h).
#include "ops/transforms/fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "ops/contract.h"
#include "ops/parallel.h"
#include "ops/transforms/complex_rows.h"
#include "ops/transforms/fft_engine.h"
#include "ops/work_memory.h"

namespace {

constexpr double kTwoPi = 6.28318530717959;
constexpr int kMaxSide = 16384;

// The checks shared by every transform entry, up to and including -36.
int16_t check_common(float** in_re, float** in_im, float** out_re, float** out_im, int16_t dr, int16_t dc,
                     int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    if (!in_re || !in_im || !out_re || !out_im) return kNullMatrix;
    if (region_invalid(r0, c0, r1, c1)) return kBadRegion;
    const OperationLimits& lim = operation_limits();
    const int rows = r1 - r0, cols = c1 - c0;
    if (dr < 0 || dc < 0 || dr + rows > lim.rows || dc + cols > lim.cols) return kBlockOutsideFrame;
    if (in_re == out_im || in_im == out_re) return kOverlappingCopy;
    // One matrix cannot hold both parts of the result.
    if (out_re == out_im) return kOverlappingCopy;
    if ((out_re == in_re || out_im == in_im) && (dr > r0 || dc > c0)) return kOverlappingCopy;
    return kOk;
}

// Copies the input block to the output block in row order (safe when the
// output lies above or left of the input in the same matrix), skipping a part
// whose output is its input at the same place.
void copy_block(float** in_re, float** in_im, float** out_re, float** out_im, int dr, int dc, int r0, int c0,
                int rows, int cols) {
    const bool same_place = dr == r0 && dc == c0;
    for (int pass = 0; pass < 2; ++pass) {
        float** src = pass ? in_im : in_re;
        float** dst = pass ? out_im : out_re;
        if (src == dst && same_place) continue;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) dst[dr + i][dc + j] = src[r0 + i][c0 + j];
    }
}

// Bit-reversal permutation of the block's columns, then of its rows.
void bit_reverse_block(float** re, float** im, int dr, int dc, int rows, int cols) {
    int jr = 0;
    for (int j = 0; j < cols; ++j) {
        if (j < jr) {
            for (int i = 0; i < rows; ++i) {
                std::swap(re[dr + i][dc + j], re[dr + i][dc + jr]);
                std::swap(im[dr + i][dc + j], im[dr + i][dc + jr]);
            }
        }
        int m = cols / 2;
        while (m > 0 && jr >= m) {
            jr -= m;
            m /= 2;
        }
        jr += m;
    }
    int ir = 0;
    for (int i = 0; i < rows; ++i) {
        if (i < ir) {
            for (int j = 0; j < cols; ++j) {
                std::swap(re[dr + i][dc + j], re[dr + ir][dc + j]);
                std::swap(im[dr + i][dc + j], im[dr + ir][dc + j]);
            }
        }
        int m = rows / 2;
        while (m > 0 && ir >= m) {
            ir -= m;
            m /= 2;
        }
        ir += m;
    }
}

// w(k) = cos(k*s*2pi/N) + i sin(k*s*2pi/N) for k = 0..count-1.
void make_twiddles(float* c, float* s, int n, int count, bool inverse) {
    const double sign = inverse ? 1.0 : -1.0;
    for (int k = 0; k < count; ++k) {
        const double a = double(k) * sign * kTwoPi / double(n);
        c[k] = float(std::cos(a));
        s[k] = float(std::sin(a));
    }
}

void scale_block(float** re, float** im, int dr, int dc, int rows, int cols) {
    const float n = float(rows * cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            re[dr + i][dc + j] /= n;
            im[dr + i][dc + j] /= n;
        }
}

// Complex product (xr + i xi)(c + i s), formed as the butterflies form it.
inline void twiddle(float xr, float xi, float c, float s, float& tr, float& ti) {
    tr = xr * c - xi * s;
    ti = xi * c + xr * s;
}

}  // namespace

bool fft_size_valid(int n) {
    return n >= 1 && n <= kMaxSide && (n & (n - 1)) == 0;
}

int16_t fft_radix2(float* re, float* im, int n, const float* cos_table, const float* sin_table) {
    for (int h = 1; h < n; h *= 2) {
        const int span = 2 * h, step = n / span;
        for (int i = 0; i < h; ++i) {
            const float c = cos_table[i * step], s = sin_table[i * step];
            for (int f = i; f < n; f += span) {
                float tr, ti;
                twiddle(re[f + h], im[f + h], c, s, tr, ti);
                re[f + h] = re[f] - tr;
                im[f + h] = im[f] - ti;
                re[f] = re[f] + tr;
                im[f] = im[f] + ti;
            }
        }
    }
    return kOk;
}

int16_t fft2d_row_column(float** in_re, float** in_im, float** out_re, float** out_im, int16_t inverse,
                         int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    int16_t st = check_common(in_re, in_im, out_re, out_im, dr, dc, r0, c0, r1, c1);
    if (st) return st;
    const int rows = r1 - r0, cols = c1 - c0;
    if (!fft_size_valid(rows) || !fft_size_valid(cols)) return kNotPowerOfTwo;

    const int longest = rows > cols ? rows : cols;
    float* vr = work_array<float>(std::size_t(longest));
    float* vi = work_array<float>(std::size_t(longest));
    float* tc = work_array<float>(std::size_t(longest / 2 + 1));
    float* ts = work_array<float>(std::size_t(longest / 2 + 1));
    if (!vr || !vi || !tc || !ts) {
        work_free(vr);
        work_free(vi);
        work_free(tc);
        work_free(ts);
        return kNoWorkMemory;
    }

    copy_block(in_re, in_im, out_re, out_im, dr, dc, r0, c0, rows, cols);
    bit_reverse_block(out_re, out_im, dr, dc, rows, cols);

    make_twiddles(tc, ts, cols, cols / 2, inverse != 0);
    for (int i = 0; i < rows; ++i) {
        float* pr = out_re[dr + i] + dc;
        float* pi = out_im[dr + i] + dc;
        for (int j = 0; j < cols; ++j) {
            vr[j] = pr[j];
            vi[j] = pi[j];
        }
        fft_radix2(vr, vi, cols, tc, ts);
        for (int j = 0; j < cols; ++j) {
            pr[j] = vr[j];
            pi[j] = vi[j];
        }
    }
    if (rows != cols) make_twiddles(tc, ts, rows, rows / 2, inverse != 0);
    for (int j = 0; j < cols; ++j) {
        for (int i = 0; i < rows; ++i) {
            vr[i] = out_re[dr + i][dc + j];
            vi[i] = out_im[dr + i][dc + j];
        }
        fft_radix2(vr, vi, rows, tc, ts);
        for (int i = 0; i < rows; ++i) {
            out_re[dr + i][dc + j] = vr[i];
            out_im[dr + i][dc + j] = vi[i];
        }
    }
    work_free(vr);
    work_free(vi);
    work_free(tc);
    work_free(ts);

    if (inverse) scale_block(out_re, out_im, dr, dc, rows, cols);
    return kOk;
}

int16_t fft2d_vector_radix(float** in_re, float** in_im, float** out_re, float** out_im, int16_t inverse,
                           int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    int16_t st = check_common(in_re, in_im, out_re, out_im, dr, dc, r0, c0, r1, c1);
    if (st) return st;
    const int n = r1 - r0;
    if (n != c1 - c0) return kNotSquare;
    if (!fft_size_valid(n)) return kNotPowerOfTwo;

    float* tc = work_array<float>(std::size_t(n / 2 + 1));
    float* ts = work_array<float>(std::size_t(n / 2 + 1));
    if (!tc || !ts) {
        work_free(tc);
        work_free(ts);
        return kNoWorkMemory;
    }

    copy_block(in_re, in_im, out_re, out_im, dr, dc, r0, c0, n, n);
    bit_reverse_block(out_re, out_im, dr, dc, n, n);
    make_twiddles(tc, ts, n, n / 2 + 1, inverse != 0);

    float** xr = out_re;
    float** xi = out_im;
    if (n > 1) {
        for (int i = 0; i < n; i += 2) {
            for (int j = 0; j < n; j += 2) {
                float* r0p = xr[dr + i] + dc;
                float* r1p = xr[dr + i + 1] + dc;
                float* i0p = xi[dr + i] + dc;
                float* i1p = xi[dr + i + 1] + dc;
                const float ar = r0p[j], ai = i0p[j], br = r0p[j + 1], bi = i0p[j + 1];
                const float cr = r1p[j], ci = i1p[j], qr = r1p[j + 1], qi = i1p[j + 1];
                r0p[j] = (ar + br) + (cr + qr);
                i0p[j] = (ai + bi) + (ci + qi);
                r1p[j] = (ar + br) - (cr + qr);
                i1p[j] = (ai + bi) - (ci + qi);
                r0p[j + 1] = (ar - br) + (cr - qr);
                i0p[j + 1] = (ai - bi) + (ci - qi);
                r1p[j + 1] = (ar - br) - (cr - qr);
                i1p[j + 1] = (ai - bi) - (ci - qi);
            }
        }
    }
    for (int h = 2; h < n; h *= 2) {
        const int span = 2 * h, step = n / span;
        for (int i = 0; i < h; ++i) {
            const float wic = tc[i * step], wis = ts[i * step];
            for (int j = 0; j < h; ++j) {
                const float wjc = tc[j * step], wjs = ts[j * step];
                float wdc, wds;
                if (i + j <= h) {
                    wdc = tc[(i + j) * step];
                    wds = ts[(i + j) * step];
                } else {
                    wdc = tc[(span - i - j) * step];
                    wds = -ts[(span - i - j) * step];
                }
                for (int o = i; o < n; o += span) {
                    float* ra = xr[dr + o] + dc;
                    float* ia = xi[dr + o] + dc;
                    float* rc = xr[dr + o + h] + dc;
                    float* ic = xi[dr + o + h] + dc;
                    for (int p = j; p < n; p += span) {
                        const float ar = ra[p], ai = ia[p];
                        float br, bi, cr, ci, qr, qi;
                        twiddle(ra[p + h], ia[p + h], wjc, wjs, br, bi);
                        twiddle(rc[p], ic[p], wic, wis, cr, ci);
                        twiddle(rc[p + h], ic[p + h], wdc, wds, qr, qi);
                        ra[p] = (ar + br) + (cr + qr);
                        ia[p] = (ai + bi) + (ci + qi);
                        rc[p] = (ar + br) - (cr + qr);
                        ic[p] = (ai + bi) - (ci + qi);
                        ra[p + h] = (ar - br) + (cr - qr);
                        ia[p + h] = (ai - bi) + (ci - qi);
                        rc[p + h] = (ar - br) - (cr - qr);
                        ic[p + h] = (ai - bi) - (ci - qi);
                    }
                }
            }
        }
    }
    work_free(tc);
    work_free(ts);

    if (inverse) scale_block(out_re, out_im, dr, dc, n, n);
    return kOk;
}

namespace {

// About the picoseconds per element of the row pass (a gather and a row
// transform) and of the column pass (a column transform and a scatter) on
// one thread.
constexpr int64_t kRowPassPs = 3000;
constexpr int64_t kColumnPassPs = 3000;

// The distance in elements between rows of fft2d's work array: whole 64-byte
// lines (every row then starts at the alignment of the first, which FFTW's
// plans ask of the arrays they run on), an odd number of them, so that the
// elements of a column fall in every cache set instead of a few.
int work_row_stride(int cols) {
    int stride = (cols + 7) / 8 * 8;
    if (stride / 8 % 2 == 0) stride += 8;
    return stride;
}

// The columns transformed together: a multiple of 8 (whole lines) whose
// strip of rows x strip elements stays within about 256 KB (the cache of
// one core), 8 to 64; all of them when they are fewer.
int column_strip(int rows, int cols) {
    int strip = std::clamp((int(32768 / std::max(rows, 1))) / 8 * 8, 8, 64);
    return std::min(strip, cols);
}

// The rows gathered and transformed together: as many as fill about 32 KB
// (a core's first cache), 1 to 16.
int row_group(int rows, int cols) {
    return std::clamp(4096 / std::max(cols, 1), 1, std::min(16, rows));
}

}  // namespace

int16_t fft2d(float** in_re, float** in_im, float** out_re, float** out_im, int16_t inverse, int16_t dr,
              int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    int16_t st = check_common(in_re, in_im, out_re, out_im, dr, dc, r0, c0, r1, c1);
    if (st) return st;
    const int rows = r1 - r0, cols = c1 - c0;
    // FFTW transforms any size; an empty block has nothing to transform.
    if (rows == 0 || cols == 0) return kOk;

    // Rows then columns, each pass fused with the move between the buffers
    // and the work array: a row is transformed as soon as it is gathered,
    // while it is in the cache, and a strip of columns is scattered as soon
    // as it is transformed. The work array is read and written once per
    // pass, as a bare two-dimensional plan reads and writes its own.
    const int stride = work_row_stride(cols);
    const int strip = column_strip(rows, cols);
    const int last = cols % strip;  // the columns of a narrower last strip
    fftwf_complex* w = fft_work_borrow(std::size_t(rows) * std::size_t(stride));
    if (!w) return kNoWorkMemory;
    const int sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
    // The plans are made (or found) before the block is gathered: measuring
    // a new plan overwrites the array.
    const int group = row_group(rows, cols);
    fftwf_plan row_plan = fft_plan_dft_lines(w, cols, 1, 1, stride, sign);
    fftwf_plan group_plan =
        group == 1 || !row_plan ? row_plan : fft_plan_dft_lines(w, cols, group, 1, stride, sign);
    fftwf_plan strip_plan = group_plan ? fft_plan_dft_lines(w, rows, strip, stride, 1, sign) : nullptr;
    fftwf_plan last_plan =
        last == 0 || !strip_plan ? strip_plan : fft_plan_dft_lines(w, rows, last, stride, 1, sign);
    if (!row_plan || !group_plan || !strip_plan || !last_plan) {
        fft_work_return(w);
        return kNoWorkMemory;
    }
    // Both passes go in bands on all threads, each band running the plans
    // on its own lines; the plans are the same whatever the number of
    // threads, so are the results. The whole input is gathered before
    // anything is scattered, so in place is the same as apart.
    // Rows go in groups counted from the block's first row, and columns in
    // strips from its first column, whatever the bands: a group of lines is
    // transformed by another plan than a single line, which may round
    // differently.
    const int groups = (rows + group - 1) / group;
    parallel_rows(0, groups, work_ns(int64_t(rows) * cols, kRowPassPs), [&](int first, int end) {
        for (int g = first; g < end; ++g) {
            const int i = g * group;
            const int n = std::min(group, rows - i);
            fftwf_complex* lines = w + std::size_t(i) * std::size_t(stride);
            for (int k = 0; k < n; ++k)
                complex_rows_gather(in_re[r0 + i + k] + c0, in_im[r0 + i + k] + c0,
                                    lines + std::size_t(k) * std::size_t(stride), cols);
            if (n == group) {
                fftwf_execute_dft(group_plan, lines, lines);
            } else {
                for (int k = 0; k < n; ++k) {
                    fftwf_complex* line = lines + std::size_t(k) * std::size_t(stride);
                    fftwf_execute_dft(row_plan, line, line);
                }
            }
        }
    });
    // The inverse is divided by R*C. When R*C is a power of two, multiplying
    // by its inverse rounds exactly as dividing does, and is faster.
    const float points = float(rows * cols);
    const bool power = fft_size_valid(rows) && fft_size_valid(cols);
    const ComplexScale how = !inverse ? kScaleNone : power ? kScaleMultiply : kScaleDivide;
    const float factor = power ? 1.0f / points : points;
    const int strips = (cols + strip - 1) / strip;
    parallel_rows(0, strips, work_ns(int64_t(rows) * cols, kColumnPassPs), [&](int first, int end) {
        for (int k = first; k < end; ++k) {
            const int c = k * strip;
            const int n = std::min(strip, cols - c);
            fftwf_execute_dft(n == strip ? strip_plan : last_plan, w + c, w + c);
            for (int i = 0; i < rows; ++i)
                complex_rows_scatter(w + std::size_t(i) * std::size_t(stride) + std::size_t(c),
                                     out_re[dr + i] + dc + c, out_im[dr + i] + dc + c, n, how, factor);
        }
    });
    fft_work_return(w);
    return kOk;
}
