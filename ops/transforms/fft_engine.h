// The FFTW engine behind the transform routines: plans made once per shape,
// kind and direction and kept for the run, over contiguous work arrays that
// the callers allocate with fft_work_alloc (FFTW's aligned allocator, so every
// array has the alignment the plans were made for).
//
// Internal to the operations (ops/transforms and the homomorphic filter of
// ops/filters): the public routines gather the row-pointer blocks into these
// arrays and scatter the results back.
#pragma once

#include <fftw3.h>

#include <cstddef>

// Aligned work storage; nullptr when it cannot be had. Free with fft_work_free.
float* fft_work_alloc_real(std::size_t n);
fftwf_complex* fft_work_alloc_complex(std::size_t n);
void fft_work_free(void* p);

// The complex work array of fft2d. Blocks up to kKeptWorkElements elements
// share one array that is kept for the run (like the plans) and grows as
// needed, so a repeated transform neither allocates nor faults in fresh
// pages; larger blocks get an array of their own. Return it with
// fft_work_return. nullptr when the storage cannot be had.
// 2048 x 2048 and the padding of fft2d's rows (at most 16 elements each).
constexpr std::size_t kKeptWorkElements = std::size_t(2048) * (2048 + 16);  // 32 MB
fftwf_complex* fft_work_borrow(std::size_t n);
void fft_work_return(fftwf_complex* p);

// Plans, made on the given arrays the first time a shape is asked for and
// kept for the run; nullptr when FFTW cannot plan the shape. A new plan made
// with FFTW_MEASURE overwrites the arrays, so ask for the plan before filling
// them, then run it with FFTW's new-array execute functions on arrays from
// fft_work_alloc_* (in place for the complex one, out of place for the real
// ones).
//   fft_plan_dft: complex R x C (row-major) in place, unscaled; sign is
//       FFTW_FORWARD (-1) or FFTW_BACKWARD (+1).
//   fft_plan_dft_apart: the same from one array into another.
//   fft_plan_r2c: real R x C to its half spectrum R x (C/2 + 1), unscaled.
//   fft_plan_c2r: half spectrum back to real R x C, unscaled; overwrites its
//       input.
fftwf_plan fft_plan_dft(fftwf_complex* data, int rows, int cols, int sign);
fftwf_plan fft_plan_dft_apart(fftwf_complex* in, fftwf_complex* out, int rows, int cols, int sign);
fftwf_plan fft_plan_r2c(float* in, fftwf_complex* out, int rows, int cols);
fftwf_plan fft_plan_c2r(fftwf_complex* in, float* out, int rows, int cols);
//   fft_plan_r2c_in_place: real R x C in place to its half spectrum: the
//       reals of row i at element i * (C/2 + 1) of the complex array (each
//       row padded to 2 (C/2 + 1) reals), the spectrum over them.
fftwf_plan fft_plan_r2c_in_place(fftwf_complex* data, int rows, int cols);

// Plans over several transforms in one array (FFTW's advanced and guru
// interfaces), kept like the others, by kind and shape.
//   fft_plan_r2r_blocks: `count` blocks of rows x cols laid side by side in a
//       row-major array of rows x (count * cols) floats, each transformed in
//       place by the two-dimensional real-to-real `kind` in both directions:
//       FFTW_REDFT10 (the type-II DCT, 4 * sum x cos cos) or FFTW_REDFT01 (its
//       inverse times 4 * rows * cols).
//   fft_plan_split_rows: `count` complex rows of n elements in `data`, the
//       real parts (a row-major count x n array) followed by the imaginary
//       parts (another), each row transformed in place with the sign given
//       (FFTW_FORWARD or FFTW_BACKWARD). Run it with fft_execute_split_rows
//       on an array of the same layout.
//   fft_plan_dft_lines: `count` complex transforms of n elements in place in
//       `data`, element k of line t at data[t * dist + k * stride], with the
//       sign given; FFTW on the calling thread only, so that the caller may
//       run it on several lines of an array at once from its own threads
//       (fftwf_execute_dft on arrays with the alignment of `data`).
fftwf_plan fft_plan_dft_lines(fftwf_complex* data, int n, int count, int stride, int dist, int sign);
fftwf_plan fft_plan_r2r_blocks(float* data, int rows, int cols, int count, fftwf_r2r_kind kind);
fftwf_plan fft_plan_split_rows(float* data, int n, int count, int sign);
void fft_execute_split_rows(fftwf_plan plan, float* data, int n, int count, int sign);

// The work of a real rows x cols transform: the real array and its half
// spectrum rows x (cols/2 + 1), carved from one borrowed work array
// (fft_work_borrow) with the alignment of its own, returned at the end of
// the scope. base is null when the storage cannot be had.
struct RealHalfWork {
    fftwf_complex* base = nullptr;
    float* real = nullptr;
    fftwf_complex* half = nullptr;
    RealHalfWork(int rows, int cols);
    ~RealHalfWork();
    RealHalfWork(const RealHalfWork&) = delete;
    RealHalfWork& operator=(const RealHalfWork&) = delete;
};
