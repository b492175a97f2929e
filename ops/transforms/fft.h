// Two-dimensional discrete Fourier transform of a block of a complex float
// matrix pair (real part, imaginary part), forward and inverse.
//
//   X(u, v) = sum over m < R, n < C of x(m, n) * exp(s * 2*pi*i * (u*m/R + v*n/C))
//
// with s = -1 forward and s = +1 inverse; the inverse result is divided by
// R*C, the forward one is not scaled. The zero frequency sits at (0, 0) of
// the output block; nothing is centred.
//
// The block is rows r0..r1-1, columns c0..c1-1 of the input (checked against
// the image size Y x X); the result lands with its top-left element at
// (dr, dc) of the output. Input and output may be the same pair at the same
// place (in place), or the output may sit above / to the left of the input.
//
//   fft2d(in_re, in_im, out_re, out_im, inverse, dr, dc, r0, c0, r1, c1)
//       The transform, computed by FFTW (single precision), for blocks of
//       any size; an empty block writes nothing.
//   fft2d_vector_radix(same arguments)
//       2 x 2 vector-radix decimation in time, square blocks of a power of
//       two only (the reference of fft2d at those sizes).
//   fft2d_row_column(same arguments)
//       Rows then columns, each by fft_radix2 on a contiguous work vector;
//       sides that are powers of two only.
//   fft_radix2(re, im, N, cos_table, sin_table)
//       In-place 1-D radix-2 butterflies on data already in bit-reversed
//       order; the tables hold the N/2 twiddles w(k) = exp(s*2*pi*i*k/N).
//       Returns 0.
//
// Statuses, first failing check wins:
//   -1  a matrix is null
//   -21 the block fails the region check
//   -22 dr < 0, dc < 0, dr + R > Y or dc + C > X
//   -36 crossed pair (in_re is out_im, or in_im is out_re), both output parts
//       in one matrix, or an output matrix that is the input matrix of the
//       same role with the output block below or right of the input block
//       (dr > r0 or dc > c0)
//   -34 fft2d_vector_radix only: R != C
//   -33 the radix-2 routines only: R or C is not a power of two in 1..16384
//   -10 work storage unavailable (or no FFTW plan for the shape)
//   0   success; on any other status nothing is written.
//
// Planning: fft2d plans each shape and direction once and keeps the plan for
// the run. FFTW_ESTIMATE is the default; the program switches to measured
// plans at start-up and keeps the planner's wisdom in a file between runs.
#pragma once

#include <cstdint>

int16_t fft2d(float** in_re, float** in_im, float** out_re, float** out_im, int16_t inverse, int16_t dr,
              int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t fft2d_vector_radix(float** in_re, float** in_im, float** out_re, float** out_im, int16_t inverse,
                           int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t fft2d_row_column(float** in_re, float** in_im, float** out_re, float** out_im, int16_t inverse,
                         int16_t dr, int16_t dc, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t fft_radix2(float* re, float* im, int n, const float* cos_table, const float* sin_table);

// True when n is a power of two from 1 to 16384, the sizes the radix-2
// routines accept.
bool fft_size_valid(int n);

// Planner settings of the FFTW engine.
//   fft_set_measured_planning(true) makes later plans with FFTW_MEASURE
//   (slow to plan, fast to run); false returns to FFTW_ESTIMATE. Changing the
//   setting drops the plans made so far.
//   fft_wisdom_load / fft_wisdom_save read and write FFTW's wisdom at path:
//   0, -2 path null, -300 the file cannot be read or written.
//   fft_release_plans frees every kept plan and the kept work array.
void fft_set_measured_planning(bool measure);
int16_t fft_wisdom_load(const char* path);
int16_t fft_wisdom_save(const char* path);
void fft_release_plans();
