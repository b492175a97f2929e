// Two-dimensional FFT of a real image with a packed half spectrum, and its
// unpacking into the full real and imaginary matrices.
//
// X is the forward 2-D DFT of the real N x M block at the top-left of x
// (the sign of fft2d, unscaled); X(N - u, M - v) = conj X(u, v), so half of
// it says everything. The packed layout, in the N x M block itself:
//   0 < v < M/2:      Re X(u, v) at (u, v), Im X(u, v) at ((N - u) mod N, M - v)
//   v = 0 and M/2:    Re X(u, v) at (u, v) for u = 0..N/2,
//                     Im X(u, v) at (N - u, v) for u = 1..N/2 - 1
// (the imaginary parts of X(0, 0), X(0, M/2), X(N/2, 0) and X(N/2, M/2) are 0
// and not stored).
//
//   fft2d_real_packed(x, N, M)
//       The block replaced by its packed spectrum, computed by FFTW (one real
//       N x M transform of the gathered rows, scattered into the layout).
//   fft2d_real_packed_two_pass(x, N, M)
//       The same by two passes of one-dimensional transforms (fft1d_table):
//       each row as a complex sequence of M/2 (even elements real, odd ones
//       imaginary) whose transform is split into the row's spectrum with
//       twiddles advanced by complex multiplication in double precision;
//       then the columns of that. The reference of the fast routine.
//   real_spectrum_unpack(x, im, N, M)
//       From the packed block of x: the real parts of the full N x M
//       spectrum in x (in place) and its imaginary parts in the block of im;
//       the result equals fft2d of the real image.
//
// Statuses, first failing check wins; on failure nothing is written:
//   -1  a matrix is null
//   -21 N < 4, M < 4, N > Y or M > X (the image size of the operation limits)
//   -33 N or M is not a power of two (at most 16384)
//   -36 real_spectrum_unpack: im is x
//   -10 the work storage cannot be allocated (the transforms)
//   0   success
#pragma once

#include <cstdint>

int16_t fft2d_real_packed(float** x, int16_t n, int16_t m);
int16_t fft2d_real_packed_two_pass(float** x, int16_t n, int16_t m);
int16_t real_spectrum_unpack(float** x, float** im, int16_t n, int16_t m);
