// Sectioned FFT convolution and the Wiener transfer function (see
// block_convolve.h).
#include "ops/transforms/block_convolve.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "ops/contract.h"
#include "ops/transforms/fft_engine.h"

namespace {

constexpr int kMaxSection = 16384;

// Doubles from 1 until n is reached, so 20 gives 32 and any n up to 1 gives 1. The callers pass
// sums of two int16_t sizes less 1, at most 65533, so p stops at 65536 and cannot overflow an int.
int next_power_of_two(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// n & (n - 1) clears the lowest set bit: 16 & 15 is 0, while 12 & 11 leaves 8. The n >= 1 test is
// needed because 0 would pass the bit test.
bool power_of_two(int n) {
    return n >= 1 && (n & (n - 1)) == 0;
}

// The entry points fill the first eight fields by a brace list in this order, so reordering them
// would silently mix up the arguments. P and Q stay 0 until check_add or check_save sets them.
struct Geometry {
    int br, bc, r0, c0, r1, c1, kr, kc;
    int P = 0, Q = 0;  // the section
};

// The checks after the methods' own: the region, the kernel and the output
// inside the frame, the section not too large.
int16_t check_frame(Geometry& g) {
    // Needs P and Q set and r0 <= r1, c0 <= c1 already checked. Sizes are tested one by one before
    // the sums, so only a region and kernel that each fit can give kBlockOutsideFrame: on 48 rows,
    // r1 = 46 with kr = 5 ends at 50.
    const OperationLimits& lim = operation_limits();
    if (g.r1 > lim.rows || g.c1 > lim.cols || g.kr > lim.rows || g.kc > lim.cols) return kBadRegion;
    if (g.r1 + g.kr - 1 > lim.rows || g.c1 + g.kc - 1 > lim.cols) return kBlockOutsideFrame;
    // For overlap-add P and Q are powers of two by construction, so there this status can only
    // mean size: br = 20000 with kr = 5 needs 20004 and rounds up to 32768.
    if (g.P > kMaxSection || g.Q > kMaxSection) return kNotPowerOfTwo;
    return kOk;
}

int16_t check_add(Geometry& g) {
    // br and bc are tested before the remainders, so the short circuit keeps a block size of 0
    // from dividing.
    if (g.r0 < 0 || g.c0 < 0 || g.kr <= 0 || g.kc <= 0 || g.br < 1 || g.bc < 1 || g.r0 % g.br != 0 ||
        g.c0 % g.bc != 0 || g.r1 < g.r0 || g.c1 < g.c0)
        return kBadRegion;
    // A block of br rows convolved with kr rows fills br + kr - 1 rows. A section at least that
    // long keeps the FFT's circular convolution from wrapping: 8 and 5 give 12, rounded up to 16.
    g.P = next_power_of_two(g.br + g.kr - 1);
    g.Q = next_power_of_two(g.bc + g.kc - 1);
    return check_frame(g);
}

// The section is taken as it comes, not rounded: br = 12 with kr = 5 gives 16, while br = 8 gives
// 12 and is refused. The order of the tests decides which status a call with several errors
// returns, so it must stay.
int16_t check_save(Geometry& g) {
    if (g.r0 < 0 || g.c0 < 0 || g.kr <= 0 || g.kc <= 0 || g.br <= 1) return kBadRegion;
    if (g.bc <= 1) return kBadRegion;
    g.P = g.br + g.kr - 1;
    g.Q = g.bc + g.kc - 1;
    if (!power_of_two(g.P) || !power_of_two(g.Q)) return kNotPowerOfTwo;
    if (g.r1 < g.r0 || g.c1 < g.c0) return kBadRegion;
    return check_frame(g);
}

// The output may not be one of the inputs: y is written while x and h are
// still to be read.
bool output_overlaps(std::initializer_list<float**> outputs, std::initializer_list<float**> inputs) {
    // Compares the row-pointer tables themselves, so what it finds is one matrix passed in two
    // roles. Outputs are not compared with each other; the complex entry points test that
    // separately.
    for (float** o : outputs)
        for (float** i : inputs)
            if (o == i) return true;
    return false;
}

// A real P x Q section and its half spectrum, with the kernel's spectrum
// (divided by P * Q, the inverse transform's factor).
struct RealSection {
    // A real row of Q values has a conjugate-symmetric spectrum, so Q / 2 + 1 columns hold it all:
    // 9 for Q = 16. spec and kern are P rows of half elements, sec is P rows of Q floats.
    int P, Q, half;
    float* sec = nullptr;
    fftwf_complex* spec = nullptr;
    fftwf_complex* kern = nullptr;
    fftwf_plan forward = nullptr, backward = nullptr;

    // A failed allocation returns early with both plans still null, which ok() reports. No other
    // method may be used before ok() has been found true.
    RealSection(int p, int q) : P(p), Q(q), half(q / 2 + 1) {
        sec = fft_work_alloc_real(std::size_t(P) * Q);
        spec = fft_work_alloc_complex(std::size_t(P) * half);
        kern = fft_work_alloc_complex(std::size_t(P) * half);
        if (!sec || !spec || !kern) return;
        // Plans before the arrays are filled: measuring overwrites them.
        forward = fft_plan_r2c(sec, spec, P, Q);
        // Made only when forward exists, so a non-null backward proves that the arrays and both
        // plans are there.
        backward = forward ? fft_plan_c2r(spec, sec, P, Q) : nullptr;
    }
    ~RealSection() {
        fft_work_free(sec);
        fft_work_free(spec);
        fft_work_free(kern);
    }
    // A copy would hold the same three arrays and free them a second time.
    RealSection(const RealSection&) = delete;
    RealSection& operator=(const RealSection&) = delete;
    bool ok() const { return backward != nullptr; }

    // Needed before every block, since convolve() leaves its result in sec and the zeros around
    // the data are the padding.
    void clear() { std::memset(sec, 0, sizeof(float) * std::size_t(P) * Q); }
    // The unnamed last parameter takes the imaginary row, null here, so that the templates can
    // call both section types alike. v + n must not exceed Q, or the row would run into the next.
    void put(int u, int v, int n, const float* re, const float*) {
        std::memcpy(sec + std::size_t(u) * Q + v, re, sizeof(float) * std::size_t(n));
    }
    // Uses sec as scratch space, so it must run before the first block is put there. The forward
    // plan was made for sec and spec; FFTW lets it run on another output of the same layout and
    // alignment, which is why kern is allocated just as spec is.
    void kernel(float** h, float**, int kr, int kc) {
        clear();
        for (int m = 0; m < kr; ++m) put(m, 0, kc, h[m], nullptr);
        fftwf_execute_dft_r2c(forward, sec, kern);
        // FFTW does not normalise: forward and backward together multiply by P * Q, 256 for a 16 x
        // 16 section. Scaling the kernel once spares a pass over every block.
        const float scale = 1.0f / (float(P) * float(Q));
        for (std::size_t k = 0; k < std::size_t(P) * half; ++k) {
            kern[k][0] *= scale;
            kern[k][1] *= scale;
        }
    }
    void convolve() {
        fftwf_execute_dft_r2c(forward, sec, spec);
        const std::size_t n = std::size_t(P) * half;
        for (std::size_t k = 0; k < n; ++k) {
            // Both parts are copied out first because each new part needs both old ones.
            const float ar = spec[k][0], ai = spec[k][1];
            const float br = kern[k][0], bi = kern[k][1];
            spec[k][0] = ar * br - ai * bi;
            spec[k][1] = ar * bi + ai * br;
        }
        // This transform may destroy spec, which is harmless as the next call fills it anew; kern
        // stays intact for all blocks.
        fftwf_execute_dft_c2r(backward, spec, sec);
    }
    // Overlap-add accumulates, since neighbouring results share rows and columns of y;
    // overlap-save copies, since its blocks of y do not meet.
    void get(int u, int v, int n, float* re, float*, bool add) const {
        const float* s = sec + std::size_t(u) * Q + v;
        if (add)
            for (int j = 0; j < n; ++j) re[j] += s[j];
        else
            std::memcpy(re, s, sizeof(float) * std::size_t(n));
    }
};

// The same for complex data: a complex P x Q section and the kernel's
// spectrum of the same size.
struct ComplexSection {
    // Complex data has no conjugate symmetry to exploit, so all Q columns of the spectrum are
    // kept. sec serves as samples, spectrum and result in turn.
    int P, Q;
    fftwf_complex* sec = nullptr;
    fftwf_complex* kern = nullptr;
    fftwf_plan forward = nullptr, backward = nullptr;

    ComplexSection(int p, int q) : P(p), Q(q) {
        sec = fft_work_alloc_complex(std::size_t(P) * Q);
        kern = fft_work_alloc_complex(std::size_t(P) * Q);
        if (!sec || !kern) return;
        forward = fft_plan_dft(sec, P, Q, FFTW_FORWARD);
        backward = forward ? fft_plan_dft(sec, P, Q, FFTW_BACKWARD) : nullptr;
    }
    ~ComplexSection() {
        fft_work_free(sec);
        fft_work_free(kern);
    }
    ComplexSection(const ComplexSection&) = delete;
    ComplexSection& operator=(const ComplexSection&) = delete;
    bool ok() const { return backward != nullptr; }

    void clear() { std::memset(sec, 0, sizeof(fftwf_complex) * std::size_t(P) * Q); }
    // Interleaves the two separate rows into FFTW's pairs, real part first; get() splits them
    // again.
    void put(int u, int v, int n, const float* re, const float* im) {
        fftwf_complex* d = sec + std::size_t(u) * Q + v;
        for (int j = 0; j < n; ++j) {
            d[j][0] = re[j];
            d[j][1] = im[j];
        }
    }
    void kernel(float** h_re, float** h_im, int kr, int kc) {
        clear();
        for (int m = 0; m < kr; ++m) put(m, 0, kc, h_re[m], h_im[m]);
        fftwf_execute_dft(forward, sec, kern);
        const float scale = 1.0f / (float(P) * float(Q));
        for (std::size_t k = 0; k < std::size_t(P) * Q; ++k) {
            kern[k][0] *= scale;
            kern[k][1] *= scale;
        }
    }
    void convolve() {
        // The spectrum replaces the samples and the inverse then replaces the spectrum, so the
        // block is gone after the call.
        fftwf_execute_dft(forward, sec, sec);
        const std::size_t n = std::size_t(P) * Q;
        for (std::size_t k = 0; k < n; ++k) {
            const float ar = sec[k][0], ai = sec[k][1];
            const float br = kern[k][0], bi = kern[k][1];
            sec[k][0] = ar * br - ai * bi;
            sec[k][1] = ar * bi + ai * br;
        }
        fftwf_execute_dft(backward, sec, sec);
    }
    void get(int u, int v, int n, float* re, float* im, bool add) const {
        const fftwf_complex* s = sec + std::size_t(u) * Q + v;
        if (add) {
            for (int j = 0; j < n; ++j) {
                re[j] += s[j][0];
                im[j] += s[j][1];
            }
        } else {
            for (int j = 0; j < n; ++j) {
                re[j] = s[j][0];
                im[j] = s[j][1];
            }
        }
    }
};

// Row pointers of a part that may be absent (the imaginary part of real data).
inline float* row_of(float** m, int r, int c) {
    // Lets the templates pass a null table on as a null row without indexing it; RealSection
    // ignores that argument.
    return m ? m[r] + c : nullptr;
}

template <typename Section>
int16_t overlap_add(const Geometry& g, float** x_re, float** x_im, float** h_re, float** h_im, float** y_re,
                    float** y_im) {
    Section e(g.P, g.Q);
    // Must come before y is touched, so that a refused allocation leaves y unchanged.
    if (!e.ok()) return kNoWorkMemory;
    e.kernel(h_re, h_im, g.kr, g.kc);

    const int out_cols = g.c1 - g.c0 + g.kc - 1;
    for (int r = g.r0; r < g.r1 + g.kr - 1; ++r) {
        // The blocks add into y, so old contents would remain in the sums. A region without rows
        // or columns runs no block and leaves just these zeros.
        std::memset(y_re[r] + g.c0, 0, sizeof(float) * std::size_t(out_cols));
        if (y_im) std::memset(y_im[r] + g.c0, 0, sizeof(float) * std::size_t(out_cols));
    }
    // Blocks from (r0, c0), the last ones in each direction as large as what
    // is left of the region.
    for (int rb = g.r0; rb < g.r1; rb += g.br) {
        // Region rows 0..32 with br = 16 give heights 16, 16 and 1; clear() has already zeroed the
        // rest of a short section.
        const int h = std::min(g.br, g.r1 - rb);
        for (int cb = g.c0; cb < g.c1; cb += g.bc) {
            const int w = std::min(g.bc, g.c1 - cb);
            e.clear();
            for (int u = 0; u < h; ++u) e.put(u, 0, w, row_of(x_re, rb + u, cb), row_of(x_im, rb + u, cb));
            e.convolve();
            // Each result spills kr - 1 rows past its block. With br = 8 and kr = 3 the block at 0
            // adds to rows 0..9 and the one at 8 from row 8 on, so rows 8 and 9 are sums of both.
            // As rb + h <= r1, no row passes r1 + kr - 2.
            for (int u = 0; u < h + g.kr - 1; ++u)
                e.get(u, 0, w + g.kc - 1, row_of(y_re, rb + u, cb), row_of(y_im, rb + u, cb), true);
        }
    }
    return kOk;
}

template <typename Section>
int16_t overlap_save(const Geometry& g, float** x_re, float** x_im, float** h_re, float** h_im, float** y_re,
                     float** y_im) {
    Section e(g.P, g.Q);
    if (!e.ok()) return kNoWorkMemory;
    e.kernel(h_re, h_im, g.kr, g.kc);

    const int last_row = g.r1 + g.kr - 1, last_col = g.c1 + g.kc - 1;  // one past y's extent
    for (int yr = g.r0; yr < last_row; yr += g.br) {
        // Reaches kr - 1 rows back, so it can lie before the region or below 0: yr = 0 with kr = 5
        // gives -4.
        const int xr = yr - g.kr + 1;  // the section's first image row
        for (int yc = g.c0; yc < last_col; yc += g.bc) {
            const int xc = yc - g.kc + 1;
            e.clear();
            // Section columns v0..v1 - 1 are those inside the region. With kc = 5, Q = 16 and c0 =
            // 0, c1 = 16, the section at yc = 0 has xc = -4 and takes 4..15; at yc = 12, xc = 8
            // and it takes 0..7. They are empty only for a region without columns.
            const int v0 = std::max(0, g.c0 - xc), v1 = std::min(g.Q, g.c1 - xc);
            for (int u = std::max(0, g.r0 - xr); u < g.P && xr + u < g.r1; ++u)
                if (v1 > v0)
                    e.put(u, v0, v1 - v0, row_of(x_re, xr + u, xc + v0), row_of(x_im, xr + u, xc + v0));
            e.convolve();
            // The first kr - 1 rows and kc - 1 columns wrapped around.
            const int rows = std::min(g.br, last_row - yr), cols = std::min(g.bc, last_col - yc);
            // Row kr - 1 is the first whose sum needs no row before the section. With P = 16 and
            // kr = 5, rows 4..15 hold the 12 good ones, exactly br. Each element of y is written
            // once, so y needs no clearing.
            for (int u = 0; u < rows; ++u)
                e.get(g.kr - 1 + u, g.kc - 1, cols, row_of(y_re, yr + u, yc), row_of(y_im, yr + u, yc),
                      false);
        }
    }
    return kOk;
}

}  // namespace

int16_t block_convolve_overlap_add(float** x, float** h, float** y, int16_t br, int16_t bc, int16_t r0,
                                   int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc) {
    if (!x || !h || !y) return kNullMatrix;
    Geometry g{br, bc, r0, c0, r1, c1, kr, kc};
    int16_t st = check_add(g);
    if (st) return st;
    if (output_overlaps({y}, {x, h})) return kOverlappingCopy;
    return overlap_add<RealSection>(g, x, nullptr, h, nullptr, y, nullptr);
}

int16_t block_convolve_overlap_add_complex(float** x_re, float** x_im, float** h_re, float** h_im,
                                           float** y_re, float** y_im, int16_t br, int16_t bc, int16_t r0,
                                           int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc) {
    if (!x_re || !x_im || !h_re || !h_im || !y_re || !y_im) return kNullMatrix;
    Geometry g{br, bc, r0, c0, r1, c1, kr, kc};
    int16_t st = check_add(g);
    if (st) return st;
    // output_overlaps compares outputs with inputs only, so equal output parts need their own
    // test.
    if (y_re == y_im || output_overlaps({y_re, y_im}, {x_re, x_im, h_re, h_im})) return kOverlappingCopy;
    return overlap_add<ComplexSection>(g, x_re, x_im, h_re, h_im, y_re, y_im);
}

int16_t block_convolve_overlap_save(float** x, float** h, float** y, int16_t br, int16_t bc, int16_t r0,
                                    int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc) {
    if (!x || !h || !y) return kNullMatrix;
    Geometry g{br, bc, r0, c0, r1, c1, kr, kc};
    int16_t st = check_save(g);
    if (st) return st;
    if (output_overlaps({y}, {x, h})) return kOverlappingCopy;
    return overlap_save<RealSection>(g, x, nullptr, h, nullptr, y, nullptr);
}

int16_t block_convolve_overlap_save_complex(float** x_re, float** x_im, float** h_re, float** h_im,
                                            float** y_re, float** y_im, int16_t br, int16_t bc, int16_t r0,
                                            int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc) {
    if (!x_re || !x_im || !h_re || !h_im || !y_re || !y_im) return kNullMatrix;
    Geometry g{br, bc, r0, c0, r1, c1, kr, kc};
    int16_t st = check_save(g);
    if (st) return st;
    if (y_re == y_im || output_overlaps({y_re, y_im}, {x_re, x_im, h_re, h_im})) return kOverlappingCopy;
    return overlap_save<ComplexSection>(g, x_re, x_im, h_re, h_im, y_re, y_im);
}

int16_t wiener_transfer_function(float** w_re, float** w_im, float** s, float** h_re, float** h_im,
                                 double noise, int16_t rows, int16_t cols) {
    if (!w_re || !w_im || !s || !h_re || !h_im) return kNullMatrix;
    const OperationLimits& lim = operation_limits();
    // Zero rows or columns are accepted: nothing is written and the call succeeds.
    if (rows < 0 || cols < 0 || rows > lim.rows || cols > lim.cols) return kBadRegion;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const float sv = s[i][j], hr = h_re[i][j], hi = h_im[i][j];
            // The product is formed in float and the noise added in double. For S = 2, H = 1 + i
            // and noise 1 it is 2 * 2 + 1 = 5, so t = 0.4 and W = 0.4 - 0.4i.
            const double den = double(sv * (hr * hr + hi * hi)) + noise;
            // Only an exact 0 is caught; a tiny denominator still divides.
            const float t = den != 0.0 ? float(double(sv) / den) : 0.0f;
            w_re[i][j] = hr * t;
            w_im[i][j] = -hi * t;
        }
    return kOk;
}
