// Linear convolution of a large float image with a small float kernel by
// sectioned FFTs (overlap-add and overlap-save, real and complex), and the
// Wiener filter's transfer function.
//
// The image x is the region rows r0..r1-1, columns c0..c1-1 (0 outside it);
// the kernel h is the kr x kc block at the top-left of its matrix. The output
// y receives the full linear convolution over rows r0..r1+kr-2 and columns
// c0..c1+kc-2:
//
//   y(p, q) = sum over m < kr, n < kc of x(p - m, q - n) * h(m, n)
//
// and nothing else of y is written.
//
//   block_convolve_overlap_add(x, h, y, br, bc, r0, c0, r1, c1, kr, kc)
//       Blocks of br x bc image elements, each in a P x Q section, P and Q
//       the smallest powers of two >= br + kr - 1 and bc + kc - 1; the
//       sections' results are added into y (which is cleared first). A block
//       at the bottom or right that is not whole is padded with zeros, so
//       every region gives the full convolution.
//   block_convolve_overlap_save(x, h, y, br, bc, r0, c0, r1, c1, kr, kc)
//       Sections of exactly P = br + kr - 1 by Q = bc + kc - 1 elements of x
//       (which must be powers of two), overlapping by kr - 1 rows and kc - 1
//       columns; the wrapped first kr - 1 rows and kc - 1 columns of each
//       section's result are dropped and the rest written into y.
//   block_convolve_overlap_add_complex(x_re, x_im, h_re, h_im, y_re, y_im, ...)
//   block_convolve_overlap_save_complex(x_re, x_im, h_re, h_im, y_re, y_im, ...)
//       The same for complex x and h; both parts of y are written.
//
// The kernel's spectrum is computed once per call. Sections are work arrays
// of their own, so they may be larger than the image frame.
//
// Statuses, first failing check wins; on failure y is unchanged:
//   -1  a matrix is null
//   -21 overlap-add: r0 < 0, c0 < 0, kr <= 0, kc <= 0, br < 1, bc < 1,
//       r0 not a multiple of br, c0 not a multiple of bc, r1 < r0 or c1 < c0
//   -21 overlap-save: r0 < 0, c0 < 0, kr <= 0, kc <= 0 or br <= 1; bc <= 1
//   -33 overlap-save: P or Q is not a power of two
//   -21 overlap-save: r1 < r0 or c1 < c0
//   -21 both: r1 > Y, c1 > X, kr > Y or kc > X (the image size of the
//       operation limits)
//   -22 both: r1 + kr - 1 > Y or c1 + kc - 1 > X (y would leave the frame)
//   -33 both: P or Q above 16384
//   -36 y (a part of it) is a matrix of x or h, or y_re is y_im
//   -10 the work storage cannot be allocated
//   0   success
//
//   wiener_transfer_function(w_re, w_im, s, h_re, h_im, noise, rows, cols)
//       For every element (i, j), i < rows, j < cols:
//         t = S / (S (H_re^2 + H_im^2) + noise)   (a 32-bit real)
//         W_re = H_re t, W_im = -H_im t
//       that is W = conj(H) S / (|H|^2 S + noise), S the signal's power
//       spectrum and noise the noise power. Where the denominator is 0 (no
//       signal and no noise, or H = 0 and no noise) W is 0. Every input of an
//       element is read before its outputs are written, so W may replace H.
//       Statuses: -1 a matrix is null; -21 rows outside 0..Y or cols outside
//       0..X; 0.
#pragma once

#include <cstdint>

int16_t block_convolve_overlap_add(float** x, float** h, float** y, int16_t br, int16_t bc, int16_t r0,
                                   int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc);
int16_t block_convolve_overlap_add_complex(float** x_re, float** x_im, float** h_re, float** h_im,
                                           float** y_re, float** y_im, int16_t br, int16_t bc, int16_t r0,
                                           int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc);
int16_t block_convolve_overlap_save(float** x, float** h, float** y, int16_t br, int16_t bc, int16_t r0,
                                    int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc);
int16_t block_convolve_overlap_save_complex(float** x_re, float** x_im, float** h_re, float** h_im,
                                            float** y_re, float** y_im, int16_t br, int16_t bc, int16_t r0,
                                            int16_t c0, int16_t r1, int16_t c1, int16_t kr, int16_t kc);

int16_t wiener_transfer_function(float** w_re, float** w_im, float** s, float** h_re, float** h_im,
                                 double noise, int16_t rows, int16_t cols);
