// Two-dimensional FFTs of complex matrices held in files, for matrices
// larger than memory.
//
// A matrix is two files, one of real parts and one of imaginary parts, each
// as a float matrix file: 4-byte IEEE reals in the machine's order (little
// endian), row after row, row r at byte 4 * cols * r. The caller opens both
// for reading and writing ("rb+" or "wb+") and closes them; the routines
// position them as they need and flush what they wrote. The transform has the
// sign and scaling of fft2d: forward unscaled, inverse divided by the number
// of elements.
//
//   fft2d_disk_eklundh(re_file, im_file, N, inverse)
//       An N x N matrix: every row transformed, the matrix transposed in
//       place by Eklundh's exchanges of sub-blocks between pairs of rows
//       (log2 N passes over the files), every row transformed again. The
//       result is left transposed: element (u, v) holds X(v, u).
//   fft2d_disk_blocked(re_file, im_file, N, M, B, inverse)
//       An N x M matrix with at most B rows of each part in memory
//       (2 <= B <= N): the rows are read in pairs (r, bit-reversed r),
//       transformed and written back exchanged; then the column transform
//       by radix-2 stages, as many per pass over the files as a group of
//       P rows (P the largest power of two <= B, rows 2^L apart) completes.
//       The result is in natural order: element (u, v) holds X(u, v).
//
// The Eklundh form keeps up to 1 MB of rows of each part in memory at a
// time (at least four rows), so that a pass reads long runs of rows.
//
// Statuses, first failing check wins:
//   -1  a file is null
//   -33 N or M is not a power of two in 1..16384
//   -21 fft2d_disk_blocked: B < 2 or B > N
//   -10 the work storage cannot be allocated
//   -300 a file is shorter than the matrix (checked before anything is
//       written: the files are then unchanged), or a read or a write fails
//       (the files may then be partly transformed)
//   0   success
#pragma once

#include <cstdint>
#include <cstdio>

int16_t fft2d_disk_eklundh(std::FILE* re_file, std::FILE* im_file, int16_t n, int16_t inverse);
int16_t fft2d_disk_blocked(std::FILE* re_file, std::FILE* im_file, int16_t n, int16_t m, int16_t b,
                           int16_t inverse);
