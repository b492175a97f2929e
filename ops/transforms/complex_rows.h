// Rows of a complex matrix pair (real part, imaginary part) to and from
// FFTW's interleaved complex arrays, in vector loops.
//
//   complex_rows_gather(re, im, out, n)              out[j] = (re[j], im[j])
//   complex_rows_scatter(in, re, im, n, scale)       (re[j], im[j]) = in[j], scaled:
//       kScaleNone, kScaleMultiply (each part times factor), kScaleDivide (each part
//       divided by factor, one rounding per part as a division rounds)
//
// Internal to ops/transforms.
#pragma once

#include <fftw3.h>

enum ComplexScale { kScaleNone, kScaleMultiply, kScaleDivide };

void complex_rows_gather(const float* re, const float* im, fftwf_complex* out, int n);
void complex_rows_scatter(const fftwf_complex* in, float* re, float* im, int n, ComplexScale scale,
                          float factor);
