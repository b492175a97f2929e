// Synthetic noise: additive Gaussian, Laplacian and uniform, multiplicative
// Gaussian and uniform, and impulsive (salt-and-pepper) noise.
//
// Every generator draws from one process-wide uniform source, so the whole
// noise sequence of a run is fixed from start-up and two calls in a row give
// different noise. Pixels are visited row by row, column by column, and each
// pixel draws its numbers in a fixed order. src may be dst.
//
// Except for impulsive noise, each pixel s becomes t = s + noise, written as
// the integer part of t + 0.5 limited to 0..255 (g standard normal, l
// Laplacian, u uniform in [0, 1)):
//
//   image_add_gauss(src, dst, sigma, region)     s + sigma*g          sigma > 0
//   image_add_laplace(src, dst, a, region)       s + a*l              a > 0
//   image_add_uniform(src, dst, range, region)   s + R*(u - 0.5)      R > 0
//   image_mult_gauss(src, dst, sigma, region)    s + sigma*g*s        sigma > 0
//   image_mult_uniform(src, dst, range, region)  s + R*s*(u - 0.5)    R > 0
//   image_add_impulsive(src, dst, p, v_min, v_max, region)
//       copies the region to dst, then writes floor(p * region size) impulses,
//       alternately v_max and v_min (low 8 bits), at positions drawn with
//       replacement; the region's last row and column never receive one.
//       0 < p <= 1.
//
// Statuses: 0; -1 a matrix null; -21 region; -80 parameter out of range.
#pragma once

#include <cstdint>

// Next value of the shared source: a multiple of 1/32768 in [0, 1).
float random_uniform();

// Puts the shared source back into its start-up state, so the next draw is
// the first of a run. For start-up and tests.
void random_reset();

int16_t image_add_gauss(uint8_t** src, uint8_t** dst, float sigma, int16_t r0, int16_t c0, int16_t r1,
                        int16_t c1);
int16_t image_add_laplace(uint8_t** src, uint8_t** dst, float a, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1);
int16_t image_add_uniform(uint8_t** src, uint8_t** dst, float range, int16_t r0, int16_t c0, int16_t r1,
                          int16_t c1);
int16_t image_mult_gauss(uint8_t** src, uint8_t** dst, float sigma, int16_t r0, int16_t c0, int16_t r1,
                         int16_t c1);
int16_t image_mult_uniform(uint8_t** src, uint8_t** dst, float range, int16_t r0, int16_t c0, int16_t r1,
                           int16_t c1);
int16_t image_add_impulsive(uint8_t** src, uint8_t** dst, float p, int16_t v_min, int16_t v_max, int16_t r0,
                            int16_t c0, int16_t r1, int16_t c1);
