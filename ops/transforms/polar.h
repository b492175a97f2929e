// Conversions of a block of a complex float matrix pair between real and
// imaginary parts and magnitude and phase.
//
//   complex_to_polar(re, im, magnitude, phase, dr, dc, r0, c0, r1, c1)
//       magnitude = sqrt(re^2 + im^2); phase = atan2(im, re) when |re| >
//       1e-37, otherwise 1.570795 (the 32-bit real 1.5707950592) when im >= 0
//       and -1.570795 when im < 0.
//   polar_to_complex(magnitude, phase, re, im, dr, dc, r0, c0, r1, c1)
//       re = magnitude cos(phase), im = magnitude sin(phase).
//
// Computed in double precision and stored as 32-bit reals. The block is rows
// r0..r1-1, columns c0..c1-1 of the inputs; element (i, j) of it goes to
// (dr + i - r0, dc + j - c0) of the outputs. Both inputs of an element are
// read before either output is written, so the outputs may be the inputs (in
// either role) wherever -36 allows it, with the result of separate matrices.
//
// Statuses, first failing check wins; on failure nothing is written:
//   -1  a matrix is null
//   -21 the block fails the region check
//   -22 dr < 0, dc < 0, or the output block leaves the Y x X frame
//   -36 both outputs are one matrix, or an output is one of the inputs and
//       the output block starts below or right of the input block (dr > r0
//       or dc > c0)
//   0   success
#pragma once

#include <cstdint>

// The phase given for a real part of magnitude 1e-37 or less.
constexpr float kQuarterTurn = 1.570795f;

int16_t complex_to_polar(float** re, float** im, float** magnitude, float** phase, int16_t dr, int16_t dc,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t polar_to_complex(float** magnitude, float** phase, float** re, float** im, int16_t dr, int16_t dc,
                         int16_t r0, int16_t c0, int16_t r1, int16_t c1);
