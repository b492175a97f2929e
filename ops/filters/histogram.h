// Grey-level histogram of a region, its cumulative form, histogram
// equalisation and three error measures between images.
//
// The histogram and its cumulative form are float vectors of the configured
// vector length L (operation_limits().vector_length); bins at and above 256
// are always 0. Sums are held in single precision and rounded after every
// addition, as the results must come out the same on every machine.
//
//   image_histogram(img, h, r0, c0, r1, c1)
//       h[v] = fraction of region pixels of value v, v = 0..L-1.
//       0; -1 image null; -2 vector null; -21 region; -10 no memory.
//       An empty region gives an all-zero vector. With L < 256, pixels of
//       value L or more have no bin and are not counted (the divisor is still
//       the region's pixel count).
//   histogram_cdf(h, c)
//       c[0] = h[0], c[v] = c[v-1] + h[v]; h and c may be the same vector.
//       0; -2 when either vector is null.
//   image_equalize(src, dst, c, r0, c0, r1, c1)
//       dst = integer part of c[src] * 255 (limited to 0..255, so a vector that
//       is not a cumulative histogram cannot overflow a pixel). Pixels of value
//       L or more, which have no table entry, are left as they are in dst.
//       src may be dst. 0; -1 an image null; -2 vector null; -21; -10.
//   image_l2_error_norm(a, b, e, r0, c0, r1, c1)
//       *e = sum (a - b)^2 / pixel count; 0 for an empty region.
//       0; -1 an image or e null; -21.
//   image_l2_error_ratio(a, b, c, d, e, r0, c0, r1, c1)
//       *e = log10(E1 / E2), E1 = sum (a - b)^2, E2 = sum (c - d)^2.
//       0; -1; -21; -87 when E1 or E2 is 0 (e not written).
//   image_snr(a, b, e, r0, c0, r1, c1)
//       *e = log10(S / N), S = sum a^2, N = sum (a - b)^2.
//       0; -1; -21; -87 when S or N is 0 (e not written).
#pragma once

#include <cstdint>

enum : int16_t {
    kMetricUndefined = -87,  // an energy in the ratio is 0
};

int16_t image_histogram(uint8_t** img, float* h, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
int16_t histogram_cdf(const float* h, float* c);
int16_t image_equalize(uint8_t** src, uint8_t** dst, const float* c, int16_t r0, int16_t c0, int16_t r1,
                       int16_t c1);
int16_t image_l2_error_norm(uint8_t** a, uint8_t** b, float* e, int16_t r0, int16_t c0, int16_t r1,
                            int16_t c1);
int16_t image_l2_error_ratio(uint8_t** a, uint8_t** b, uint8_t** c, uint8_t** d, float* e, int16_t r0,
                             int16_t c0, int16_t r1, int16_t c1);
int16_t image_snr(uint8_t** a, uint8_t** b, float* e, int16_t r0, int16_t c0, int16_t r1, int16_t c1);
