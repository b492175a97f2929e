// Rules every colour conversion shares: the status checks, the region test,
// the 8-bit output rule and the scan that reads each pixel of every input
// plane before any output plane is written at that place.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ops/colour/trig.h"
#include "ops/colour/vector_runs.h"
#include "ops/contract.h"
#include "ops/parallel.h"

// The conversions take the caller's word that the region lies inside all of
// their planes (they may be float matrices of any size), so only the signs
// and the order of the bounds are checked.
inline bool colour_region_invalid(int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return r0 < 0 || c0 < 0 || r1 < r0 || c1 < c0;
}

// The 8-bit output rule: the real is limited to 0..255 and its fraction
// dropped. NaN fails the first comparison and gives 0; +inf gives 255 and
// -inf 0, so the conversion to an integer is always defined. Both selects
// compile to a max and a min and the loops that use them stay vectorised.
inline uint8_t byte_from_real(double v) {
    const double lo = v > 0.0 ? v : 0.0;
    const double t = lo < 255.0 ? lo : 255.0;
    return uint8_t(int32_t(t));
}

// Pixels are taken in runs of this many: inputs of a run are copied into
// local arrays, converted, and the outputs copied back. An output plane may
// be an input plane of the same call; copying the inputs out first keeps the
// per-pixel order (read all inputs, then write the outputs in plane order)
// and lets the compiler vectorise the conversion over arrays it knows are
// distinct.
constexpr int kColourRun = 256;

// About the picoseconds per pixel of the dearest conversions on one thread,
// for the decision whether a region is worth cutting into bands.
constexpr int64_t kColourPs = 3000;

// True when the rows of the region may go in bands: no output row is a row
// of an input plane at another place (at the same place is an output plane
// that is an input plane, whose pixels are read before they are written).
template <typename In, typename Out>
bool planes_apart(In** const* in, int n_in, Out** const* out, int n_out, int16_t r0, int16_t c0, int16_t r1,
                  int16_t c1) {
    for (int q = 0; q < n_out; ++q) {
        for (int p = 0; p < n_in; ++p) {
            if constexpr (sizeof(In) == sizeof(Out)) {
                if (!rows_apart_but_in_place(in[p], out[q], r0, r1, c0, c1)) return false;
            } else if (static_cast<const void*>(in[p]) == static_cast<const void*>(out[q])) {
                return false;  // one row-pointer array taken as both types
            }
        }
        for (int p = 0; p < q; ++p)  // two output planes over the same rows: keep the plane order
            if (!rows_apart(out[p], out[q], r0, r1, c0, c1)) return false;
    }
    return true;
}

// rows(first, end) over bands of the region's rows on all threads when the
// planes allow it, else over all rows at once.
template <typename In, typename Out, typename Rows>
void colour_bands(In** const* in, int n_in, Out** const* out, int n_out, int16_t r0, int16_t c0, int16_t r1,
                  int16_t c1, Rows rows) {
    if (r1 - r0 < 2 || c1 <= c0 || !planes_apart(in, n_in, out, n_out, r0, c0, r1, c1)) {
        rows(int(r0), int(r1));
        return;
    }
    parallel_rows(r0, r1, work_ns(int64_t(r1 - r0) * (c1 - c0), kColourPs), rows);
}

// Calls kernel(a, x, n) for runs of the region, rows r0..r1-1 in order and
// columns c0..c1-1 in order: a[p] holds n values of input plane p, x[p]
// receives the n outputs of output plane p. Bands of rows run on all
// threads (colour_bands), each with run buffers of its own.
template <int NIn, int NOut, typename In, typename Out, typename K>
void scan_plane_runs(In** const (&in)[NIn], Out** const (&out)[NOut], int16_t r0, int16_t c0, int16_t r1,
                     int16_t c1, K kernel) {
    colour_bands(in, NIn, out, NOut, r0, c0, r1, c1, [&](int first, int end) {
        In a[NIn][kColourRun];
        Out x[NOut][kColourRun];
        for (int i = first; i < end; ++i) {
            for (int j0 = c0; j0 < c1; j0 += kColourRun) {
                const int n = std::min(kColourRun, c1 - j0);
                const std::size_t in_bytes = std::size_t(n) * sizeof(In);
                const std::size_t out_bytes = std::size_t(n) * sizeof(Out);
                for (int p = 0; p < NIn; ++p) std::memcpy(a[p], in[p][i] + j0, in_bytes);
                kernel(a, x, n);
                for (int p = 0; p < NOut; ++p) std::memcpy(out[p][i] + j0, x[p], out_bytes);
            }
        }
    });
}

// Calls kernel(a, b, c, x, y, z, n) for runs of the region in scan order:
// a, b, c hold n values of the three input planes, x, y, z receive the n
// outputs. This is scan_plane_runs for three planes in and out, written with
// six named arrays: the compiler then knows the kernel's arrays are distinct
// and compiles its loops without overlap checks, which makes the cheapest
// conversions about 7% faster than through the general scan.
template <typename In, typename Out, typename K>
void scan_three_plane_runs(In** in0, In** in1, In** in2, Out** out0, Out** out1, Out** out2, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1, K kernel) {
    In** const in[3] = {in0, in1, in2};
    Out** const out[3] = {out0, out1, out2};
    colour_bands(in, 3, out, 3, r0, c0, r1, c1, [&](int first, int end) {
        In a[kColourRun], b[kColourRun], c[kColourRun];
        Out x[kColourRun], y[kColourRun], z[kColourRun];
        for (int i = first; i < end; ++i) {
            for (int j0 = c0; j0 < c1; j0 += kColourRun) {
                const int n = std::min(kColourRun, c1 - j0);
                const std::size_t in_bytes = std::size_t(n) * sizeof(In);
                const std::size_t out_bytes = std::size_t(n) * sizeof(Out);
                std::memcpy(a, in0[i] + j0, in_bytes);
                std::memcpy(b, in1[i] + j0, in_bytes);
                std::memcpy(c, in2[i] + j0, in_bytes);
                if (n < kColourRun) {
                    // Vector kernels may convert whole vectors past n (see vector_runs.h).
                    const std::size_t rest = std::size_t(kColourRun - n) * sizeof(In);
                    std::memset(a + n, 0, rest);
                    std::memset(b + n, 0, rest);
                    std::memset(c + n, 0, rest);
                }
                kernel(a, b, c, x, y, z, n);
                std::memcpy(out0[i] + j0, x, out_bytes);
                std::memcpy(out1[i] + j0, y, out_bytes);
                std::memcpy(out2[i] + j0, z, out_bytes);
            }
        }
    });
}

// Calls f(a, b, c, x, y, z) for every pixel of the region in scan order; a,
// b, c are the values of the three input planes and x, y, z references to
// the outputs.
template <typename In, typename Out, typename F>
void scan_three_planes(In** in0, In** in1, In** in2, Out** out0, Out** out1, Out** out2, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1, F f) {
    scan_three_plane_runs(in0, in1, in2, out0, out1, out2, r0, c0, r1, c1,
                          [&f](const In* a, const In* b, const In* c, Out* x, Out* y, Out* z, int n) {
                              for (int k = 0; k < n; ++k) f(a[k], b[k], c[k], x[k], y[k], z[k]);
                          });
}

// As scan_three_planes, with a second pass over each run: slow(a, b, c, x,
// y, z) replaces the result of fast for the pixels where rare(a, b, c)
// holds. fast must be defined (if meaningless) for every input; keeping the
// rare cases out of it keeps its loop free of branches and calls.
template <typename In, typename Out, typename Fast, typename Rare, typename Slow>
void scan_three_planes(In** in0, In** in1, In** in2, Out** out0, Out** out1, Out** out2, int16_t r0,
                       int16_t c0, int16_t r1, int16_t c1, Fast fast, Rare rare, Slow slow) {
    scan_three_plane_runs(in0, in1, in2, out0, out1, out2, r0, c0, r1, c1,
                          [&](const In* a, const In* b, const In* c, Out* x, Out* y, Out* z, int n) {
                              for (int k = 0; k < n; ++k) fast(a[k], b[k], c[k], x[k], y[k], z[k]);
                              for (int k = 0; k < n; ++k)
                                  if (rare(a[k], b[k], c[k])) slow(a[k], b[k], c[k], x[k], y[k], z[k]);
                          });
}

inline bool any_plane_null(const void* a, const void* b, const void* c, const void* d, const void* e,
                           const void* f) {
    return a == nullptr || b == nullptr || c == nullptr || d == nullptr || e == nullptr || f == nullptr;
}

// A whole three-plane conversion: the null planes (-1), then the region
// (-21), then scan_three_planes with the per-pixel function (or the fast,
// rare and slow functions) given.
template <typename In, typename Out, typename... Pixel>
int16_t convert_three_planes(In** in0, In** in1, In** in2, Out** out0, Out** out1, Out** out2, int16_t r0,
                             int16_t c0, int16_t r1, int16_t c1, Pixel... pixel) {
    if (any_plane_null(in0, in1, in2, out0, out1, out2)) return kNullMatrix;
    if (colour_region_invalid(r0, c0, r1, c1)) return kBadRegion;
    scan_three_planes(in0, in1, in2, out0, out1, out2, r0, c0, r1, c1, pixel...);
    return kOk;
}

// Float outputs of a call at least this large (all three planes) are
// written with streaming stores: they are far larger than the caches, so
// none of their lines would still be cached when read again, and ordinary
// stores would first read every line from memory before filling it. Below
// it the outputs stay in the caches for the next command.
constexpr int64_t kStreamedOutputBytes = int64_t(24) << 20;

// As scan_three_plane_runs for a kernel between 8-bit and float planes,
// whose outputs cannot share memory with its inputs: runs of a multiple of
// 8 pixels (whole vectors of any width) are converted where they lie, the
// last few pixels of a row through the padded local arrays.
template <typename In, typename Out, typename K>
void scan_three_plane_rows(In** in0, In** in1, In** in2, Out** out0, Out** out1, Out** out2, int16_t r0,
                           int16_t c0, int16_t r1, int16_t c1, K kernel) {
    static_assert(!std::is_same_v<In, Out>);
    In** const in[3] = {in0, in1, in2};
    Out** const out[3] = {out0, out1, out2};
    bool stream = false;
    if constexpr (std::is_same_v<Out, float>)
        stream = int64_t(r1 - r0) * (c1 - c0) * int64_t(3 * sizeof(Out)) >= kStreamedOutputBytes;
    colour_bands(in, 3, out, 3, r0, c0, r1, c1, [&](int first, int end) {
        In a[kColourRun] = {}, b[kColourRun] = {}, c[kColourRun] = {};
        Out x[kColourRun], y[kColourRun], z[kColourRun];
        if constexpr (std::is_same_v<Out, float>) {
            if (stream) {
                // Each run is converted into the local arrays (from the
                // planes for whole vectors, the padded copies for the last
                // few pixels of a row) and streamed out from there.
                for (int i = first; i < end; ++i) {
                    for (int j0 = c0; j0 < c1; j0 += kColourRun) {
                        const int n = std::min(kColourRun, c1 - j0);
                        const int whole = n & ~7;
                        if (whole > 0) kernel(in0[i] + j0, in1[i] + j0, in2[i] + j0, x, y, z, whole);
                        const int rest = n - whole;
                        if (rest > 0) {
                            const int j = j0 + whole;
                            std::memcpy(a, in0[i] + j, std::size_t(rest) * sizeof(In));
                            std::memcpy(b, in1[i] + j, std::size_t(rest) * sizeof(In));
                            std::memcpy(c, in2[i] + j, std::size_t(rest) * sizeof(In));
                            std::fill(a + rest, a + 8, In{});
                            std::fill(b + rest, b + 8, In{});
                            std::fill(c + rest, c + 8, In{});
                            kernel(a, b, c, x + whole, y + whole, z + whole, rest);
                        }
                        stream_floats(out0[i] + j0, x, n);
                        stream_floats(out1[i] + j0, y, n);
                        stream_floats(out2[i] + j0, z, n);
                    }
                }
                streams_done();  // the stores are seen by whoever waits for the band
                return;
            }
        }
        for (int i = first; i < end; ++i) {
            for (int j0 = c0; j0 < c1; j0 += kColourRun) {
                const int n = std::min(kColourRun, c1 - j0);
                const int whole = n & ~7;
                if (whole > 0)
                    kernel(in0[i] + j0, in1[i] + j0, in2[i] + j0, out0[i] + j0, out1[i] + j0, out2[i] + j0,
                           whole);
                const int rest = n - whole;
                if (rest == 0) continue;
                const int j = j0 + whole;
                std::memcpy(a, in0[i] + j, std::size_t(rest) * sizeof(In));
                std::memcpy(b, in1[i] + j, std::size_t(rest) * sizeof(In));
                std::memcpy(c, in2[i] + j, std::size_t(rest) * sizeof(In));
                std::fill(a + rest, a + 8, In{});
                std::fill(b + rest, b + 8, In{});
                std::fill(c + rest, c + 8, In{});
                kernel(a, b, c, x, y, z, rest);
                std::memcpy(out0[i] + j, x, std::size_t(rest) * sizeof(Out));
                std::memcpy(out1[i] + j, y, std::size_t(rest) * sizeof(Out));
                std::memcpy(out2[i] + j, z, std::size_t(rest) * sizeof(Out));
            }
        }
    });
}

// As convert_three_planes, with a kernel over runs (see scan_three_plane_runs);
// between 8-bit and float planes, the kernel reads and writes three distinct
// output planes in place (scan_three_plane_rows).
template <typename In, typename Out, typename K>
int16_t convert_three_plane_runs(In** in0, In** in1, In** in2, Out** out0, Out** out1, Out** out2, int16_t r0,
                                 int16_t c0, int16_t r1, int16_t c1, K kernel) {
    if (any_plane_null(in0, in1, in2, out0, out1, out2)) return kNullMatrix;
    if (colour_region_invalid(r0, c0, r1, c1)) return kBadRegion;
    if constexpr (!std::is_same_v<In, Out>) {
        if (out0 != out1 && out1 != out2 && out0 != out2) {
            scan_three_plane_rows(in0, in1, in2, out0, out1, out2, r0, c0, r1, c1, kernel);
            return kOk;
        }
    }
    scan_three_plane_runs(in0, in1, in2, out0, out1, out2, r0, c0, r1, c1, kernel);
    return kOk;
}

// Coefficients of a linear 8-bit to 8-bit conversion: output p is
// m[p][0] a + m[p][1] b + m[p][2] c on the 0..255 input values, summed left
// to right in double precision, then stored by the 8-bit output rule. A
// missing term has the coefficient 0 (adding +0 changes no sum) and a lone
// component the coefficient 1.
struct ColourMatrix {
    double m[3][3];
};

template <const ColourMatrix& M>
int16_t convert_by_matrix(uint8_t** in0, uint8_t** in1, uint8_t** in2, uint8_t** out0, uint8_t** out1,
                          uint8_t** out2, int16_t r0, int16_t c0, int16_t r1, int16_t c1) {
    return convert_three_planes(
        in0, in1, in2, out0, out1, out2, r0, c0, r1, c1,
        [](uint8_t av, uint8_t bv, uint8_t cv, uint8_t& xo, uint8_t& yo, uint8_t& zo) {
            const double A = av, B = bv, C = cv;
            xo = byte_from_real(M.m[0][0] * A + M.m[0][1] * B + M.m[0][2] * C);
            yo = byte_from_real(M.m[1][0] * A + M.m[1][1] * B + M.m[1][2] * C);
            zo = byte_from_real(M.m[2][0] * A + M.m[2][1] * B + M.m[2][2] * C);
        });
}
